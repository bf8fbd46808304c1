/*
 * Drives the build of a level from its source scene to the compiled archive, and from there to the
 * console variant; a skin has a shorter path of its own. rebuildLevel loads "_source.ar", runs
 * compileLevel on it and saves "_output.ar", the name that compileLevelToWii later loads before it
 * prepares and saves "_output_wii.ar". Several steps work on the current scene rather than on an
 * argument, so the scene being compiled must be current, and CurrentSceneKept restores the earlier
 * one afterwards.
 */
#include "engine/build/level_build.h"

#include "engine/build/divide_meshes_into_cells.h"
#include "engine/build/geometry_preparation.h"
#include "engine/build/make_worldspace_xformed.h"
#include "engine/build/snap_vertices.h"
#include "engine/build/vis_graph_build.h"
#include "engine/build/vis_graph_import.h"
#include "engine/model/base_and_clips.h"
#include "engine/navi/navi_world.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/loading/ws_group_build.h"
#include "engine/scene/nodes/mesh_actions.h"
#include "io/file_system.h"
#include "lang/archive.h"
#include "lang/text_utils.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// Steps are numbered from 0: compileLevel reports 0 to 4 itself and hands number 5 to the grass
// hook.
constexpr int STEPS = 6;
// Also passed as the upper version when archives are loaded, so what is saved here can be loaded
// again by the next stage.
constexpr int OUTPUT_VERSION = 177;
constexpr int OLDEST_SOURCE_VERSION = 139;

// While this is null, compileLevel leaves out the grass step.
eGenerateGrassFunction generateGrass = nullptr;

void report(eCompileCallback* callback, int step, const char* text) {
    if (callback)
        callback->progress(step, STEPS, text);
}

// May be null, when root is no scene and none is current.
eScene* sceneOf(eNode* root) {
    return root && root->isKindOf(&eScene::typeInfo) ? static_cast<eScene*>(root) : eScene::current();
}

// The source folders, in the order they are tried.
const char* const SOURCE_FOLDERS[] = {"levels\\",    "objects\\", "fx\\",     "characters\\",
                                      "gpobjects\\", "powerup\\", "bullets\\"};
const char ANIMATIONS_FOLDER[] = "\\_animations";
const char SEPARATOR[] = "// ----------------------------------------------------------------------------";

// Saves root under name in the per-user folder, making its folders first.
void saveInUserFolder(const eString& name, eObject* root) {
    createDirectories(name.c_str());
    const eString path = getLocalCommonPath() + name;
    if (!saveObjectToArchive(path.c_str(), root, OUTPUT_VERSION, false))
        eErrorf("cannot write '%s'.", path.c_str());
}

// Puts the current scene back when it leaves, however that happens.
struct CurrentSceneKept {
    eRef<eScene> previous = eRef<eScene>(eScene::current());
    ~CurrentSceneKept() { eScene::setCurrent(previous); }
};

void prepareForWii(eNode* root, const eString& tag) {
    // Coordinates must be normalised first, since sets with packed vertices are skipped by that
    // step.
    normalizeIndexedTexCoords(root);
    quantizeGeometry(root);
    if (root->isKindOf(&eScene::typeInfo))
        static_cast<eScene*>(root)->appendBuildNotes("." + tag + ".<wii>\r\n");
}

} // namespace

void setGenerateGrassHook(eGenerateGrassFunction generate) {
    generateGrass = generate;
}

void compileLevel(eNode* root, const eString& levelName, const eString& tag, eCompileCallback* callback) {
    report(callback, 0, "snapVertices...");
    snapVertices(root);
    report(callback, 1, "makeWorldspaceXformed...");
    makeWorldspaceXformed(root);
    report(callback, 2, "buildVis3...");
    // An imported graph takes precedence; one is computed only when the import yields none. If
    // both fail, the meshes stay undivided.
    bool graph = importVisGraph(levelName.c_str());
    if (!graph)
        graph = buildVis3_buildGraph();
    if (graph)
        buildVis3_divideMeshesIntoCells();
    report(callback, 3, "stripify...");
    // Follows the division into cells, so that the mesh pieces cut there are made into strips as
    // well.
    if (root->isKindOf(&eGroup::typeInfo))
        stripify(static_cast<eGroup*>(root));
    report(callback, 4, "createWSGroups...");
    createWSGroups(root);
    if (generateGrass)
        generateGrass(root, callback, 5, STEPS);
    if (eScene* scene = sceneOf(root))
        scene->appendBuildNotes("." + tag + ".psp.vis3.wsg\r\n");
}

void rebuildLevel(const eString& base) {
    const eString source = base + "/_build/_source.ar";
    // Reading a scene makes it the current one.
    CurrentSceneKept kept;
    if (!fileExists(source.c_str()))
        eErrorf("rebuildLevel: the level has no source scene '%s'.", source.c_str());
    eObject* loaded = loadObjectFromArchive(source.c_str(), OLDEST_SOURCE_VERSION, OUTPUT_VERSION);
    // Takes hold of the loaded object before its type is checked. An object that is not reference
    // counted leaves this null and is then rejected as no scene.
    eRef<eRefCounter> held(
        loaded && loaded->isKindOf(&eRefCounter::typeInfo) ? static_cast<eRefCounter*>(loaded) : nullptr);
    if (!loaded || !loaded->isKindOf(&eScene::typeInfo))
        eErrorf("rebuildLevel: '%s' holds no scene.", source.c_str());
    eRef<eScene> scene(static_cast<eScene*>(loaded));
    // The mesh division inside compileLevel works on the current scene, so it has to be this one.
    eScene::setCurrent(scene);
    compileLevel(scene, base, eString("[zub]"), nullptr);
    saveInUserFolder(base + "/_build/_output.ar", scene);
    // Runs before kept is destroyed, while the rebuilt scene is still in place.
    theNaviWorld.genNaviMeshes(false, true, base.c_str());
}

void compileLevelToWii(const eString& levelName) {
    std::cout << colorYellow << SEPARATOR << colorEndl;
    std::cout << colorYellow << "compileLevelToWii: " << colorWhite << levelName.c_str() << colorEndl;
    {
        // The inner block puts the previous scene back before the closing separator is printed.
        CurrentSceneKept kept;
        const eString source = levelName + "/_build/_output.ar";
        eObject* loaded = loadObjectFromArchive(source.c_str(), OLDEST_SOURCE_VERSION, OUTPUT_VERSION);
        eRef<eRefCounter> held(
            loaded && loaded->isKindOf(&eRefCounter::typeInfo) ? static_cast<eRefCounter*>(loaded) : nullptr);
        if (!loaded || !loaded->isKindOf(&eScene::typeInfo))
            eErrorf("compileLevelToWii: '%s' holds no scene.", source.c_str());
        auto* scene = static_cast<eScene*>(loaded);
        prepareForWii(scene, eString("[zub]"));
        saveInUserFolder(levelName + "/_build/_output_wii.ar", scene);
    }
    std::cout << colorYellow << SEPARATOR << colorEndl;
}

void compileSkinToWii(const eString& skinName) {
    std::cout << colorYellow << SEPARATOR << colorEndl;
    std::cout << colorYellow << "compileSkinToWii: " << colorWhite << skinName.c_str() << colorEndl;
    eRef<Actor> actor = loadActorFromSingleBase(skinName.c_str());
    // When the actor cannot be loaded, nothing is written and no error is raised here. An actor
    // has no build notes, so the two steps are called directly, in the same order as in
    // prepareForWii.
    if (actor) {
        normalizeIndexedTexCoords(actor);
        quantizeGeometry(actor);
        saveInUserFolder(skinName + "\\_build\\zero_pos_wii.eskin", actor);
    }
    std::cout << colorYellow << SEPARATOR << colorEndl;
}

// Gives the folder that holds the source file, or an empty string when the path starts with no
// known folder or has no further backslash. For "levels\town\walk.max" the prefix is 7 long and
// the last backslash is at 11, which gives "levels\town"; "levels\town.max" gives an empty string.
eString levelFolderOfSourcePath(const eString& path) {
    const char* text = path.c_str();
    int folderLength = -1;
    for (const char* folder : SOURCE_FOLDERS)
        if (strStartsWithNoCase(text, folder)) {
            folderLength = int(std::strlen(folder));
            break;
        }
    if (folderLength < 0)
        return eString();
    int cut = -1;
    // Stops at folderLength so that the backslash of the source folder itself is not taken for the
    // cut.
    for (int i = path.length() - 1; i >= folderLength; --i)
        if (text[i] == '\\') {
            cut = i;
            break;
        }
    if (cut < 0)
        return eString();
    eString folder = path.left(cut);
    // Animation files count towards the folder above: "levels\town\_animations\walk.max" also
    // gives "levels\town". The sizeof includes the terminating zero, hence the 1 taken off.
    if (strEndsWithNoCase(folder.c_str(), ANIMATIONS_FOLDER))
        folder = folder.left(folder.length() - int(sizeof ANIMATIONS_FOLDER - 1));
    return folder;
}
