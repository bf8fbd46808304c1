#include "engine/build/level_build.h"

#include "engine/build/divide_meshes_into_cells.h"
#include "engine/build/make_worldspace_xformed.h"
#include "engine/build/snap_vertices.h"
#include "engine/build/vis_graph_build.h"
#include "engine/build/vis_graph_import.h"
#include "engine/navi/navi_world.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/loading/ws_group_build.h"
#include "engine/scene/nodes/mesh_actions.h"
#include "io/file_system.h"
#include "lang/archive.h"
#include "lang/text_utils.h"
#include "platform/fatal_error.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int STEPS = 6;
constexpr int OUTPUT_VERSION = 177;
constexpr int OLDEST_SOURCE_VERSION = 139;

eGenerateGrassFunction generateGrass = nullptr;

void report(eCompileCallback* callback, int step, const char* text) {
    if (callback)
        callback->progress(step, STEPS, text);
}

eScene* sceneOf(eNode* root) {
    return root && root->isKindOf(&eScene::typeInfo) ? static_cast<eScene*>(root) : eScene::current();
}

// The source folders, in the order they are tried.
const char* const SOURCE_FOLDERS[] = {"levels\\",    "objects\\", "fx\\",     "characters\\",
                                      "gpobjects\\", "powerup\\", "bullets\\"};
const char ANIMATIONS_FOLDER[] = "\\_animations";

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
    bool graph = importVisGraph(levelName.c_str());
    if (!graph)
        graph = buildVis3_buildGraph();
    if (graph)
        buildVis3_divideMeshesIntoCells();
    report(callback, 3, "stripify...");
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
    // Reading a scene makes it the current one; the previous one comes back whatever happens.
    struct CurrentSceneKept {
        eRef<eScene> previous = eRef<eScene>(eScene::current());
        ~CurrentSceneKept() { eScene::setCurrent(previous); }
    } kept;
    eObject* loaded = loadObjectFromArchive(source.c_str(), OLDEST_SOURCE_VERSION, OUTPUT_VERSION);
    eRef<eRefCounter> held(
        loaded && loaded->isKindOf(&eRefCounter::typeInfo) ? static_cast<eRefCounter*>(loaded) : nullptr);
    if (!loaded || !loaded->isKindOf(&eScene::typeInfo))
        eErrorf("rebuildLevel: '%s' holds no scene.", source.c_str());
    eRef<eScene> scene(static_cast<eScene*>(loaded));
    eScene::setCurrent(scene);
    compileLevel(scene, base, eString("[zub]"), nullptr);
    const eString name = base + "/_build/_output.ar";
    createDirectories(name.c_str());
    const eString output = getLocalCommonPath() + name;
    if (!saveObjectToArchive(output.c_str(), scene, OUTPUT_VERSION, false))
        eErrorf("rebuildLevel: cannot write '%s'.", output.c_str());
    theNaviWorld.genNaviMeshes(false, true, base.c_str());
}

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
    for (int i = path.length() - 1; i >= folderLength; --i)
        if (text[i] == '\\') {
            cut = i;
            break;
        }
    if (cut < 0)
        return eString();
    eString folder = path.left(cut);
    if (strEndsWithNoCase(folder.c_str(), ANIMATIONS_FOLDER))
        folder = folder.left(folder.length() - int(sizeof ANIMATIONS_FOLDER - 1));
    return folder;
}
