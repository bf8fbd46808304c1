// The level's side of generation: the source meshes and designer links of the current scene, and
// the driver the level load runs (read the world file, or generate and write it).
#include "data/misc_ini.h"

#include "engine/material/material.h"
#include "engine/navi/navi_world.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/scene_root.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/tri_action.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "io/file_system.h"
#include "io/raw_file.h"
#include "lang/text_utils.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "platform/log.h"
#include "script/runtime/actor/actor.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// The node's placement in the world, composed from the local transforms above it; the scene's own
// world transforms are not yet updated while a level loads.
eSRP worldPlacement(eNode* node) {
    // The walk begins at the node itself, so a transform's own local placement counts, and parents
    // that are not transforms add nothing. The product is built from the leaf upwards, so the
    // order of the operands matters.
    eSRP world = eSRP::identity();
    for (eNode* at = node; at; at = at->getParent())
        if (at->isKindOf(&eTransform::typeInfo))
            world = world * static_cast<eTransform*>(at)->getLocalSRP();
    return world;
}

// Every triangle of a set in world space, three new positions each; welding joins them later.
struct CollectTriangles : eTriAction {
    NaviGenSource& source;
    eSRP srp;
    // Triangles seen so far. The caller reads it after the pass to append one kind and one source
    // number per triangle.
    int count = 0;

    CollectTriangles(NaviGenSource& s, const eSRP& placement) : source(s), srp(placement) {}
    void visitTriangle(eGeoSet*, const ePoint4* p0, const ePoint4* p1, const ePoint4* p2) override {
        for (const ePoint4* p : {p0, p1, p2}) {
            // The index is taken before the push, so it names the slot about to be filled: the
            // first triangle of an empty source gets 0, 1, 2 and the next 3, 4, 5.
            source.indices.push_back(std::uint16_t(source.positions.size()));
            source.positions.push_back(srp.transformPoint(ePoint3(p->x, p->y, p->z)));
        }
        ++count;
    }
};

} // namespace

// Works in three passes: walk the tree and gather nodes, pair link starts with their targets, then
// read the meshes and take them out of the scene. Detaching waits until the walk is over because
// the walk counts children while it recurses. Returns the number of source meshes, not of
// triangles; a null root gives 0.
int eNaviWorld::collectSourceMeshes(eNode* root, NaviGenSource& source) {
    std::vector<eNode*> starts, targets;
    std::vector<eTriMesh*> meshes;
    auto visit = [&](auto& self, eNode* node) -> void {
        // The type is compared exactly, so a class derived from Actor is not caught here and goes
        // on to the name tests below.
        if (node->getTypeInfo() == &Actor::typeInfo) {
            if (static_cast<Actor*>(node)->isScriptKindOf("springTrunk2"))
                starts.push_back(node);
            // Nothing below an actor is visited, so a target or source mesh placed under one is
            // not found.
            return;
        }
        const char* name = node->getName().c_str();
        if (node->isKindOf(&eTransform::typeInfo)) {
            // The suffix is tested before the prefix, so "JumpPoint3.Target" becomes a target and
            // not another start.
            if (strEndsWithNoCase(name, ".Target"))
                targets.push_back(node);
            else if (std::strncmp(name, "JumpPoint", 9) == 0)
                starts.push_back(node);
        } else if (node->isKindOf(&eTriMesh::typeInfo) && strStartsWithNoCase(name, "naviMesh")) {
            meshes.push_back(static_cast<eTriMesh*>(node));
        }
        // Descent depends on the node being a group, whatever the tests above made of it, so a
        // jump point that is also a group still has its children searched.
        if (node->isKindOf(&eGroup::typeInfo)) {
            auto* group = static_cast<eGroup*>(node);
            for (int i = 0; i < group->childCount(); ++i)
                self(self, group->child(i));
        }
    };
    if (root)
        visit(visit, root);

    bool warned = false;
    for (eNode* start : starts) {
        // A start named "JumpPoint3" needs a node named "JumpPoint3.Target". If several targets
        // carry that name, the last one met in the walk wins, since the loop below does not stop
        // at a match.
        const eString wanted = start->getName() + ".Target";
        eNode* target = nullptr;
        for (eNode* candidate : targets)
            if (candidate->getName() == wanted)
                target = candidate;
        if (!target) {
            // The line break is printed once, before the first warning, to leave whatever console
            // line is open.
            if (!warned) {
                warned = true;
                std::cout << "\n";
            }
            std::cout << colorRed << "WARNING: JumpPointTarget/SpringTarget '" << start->getName().c_str()
                      << "' not found.\n"
                      << colorDefault;
            continue;
        }
        // The triangle and mesh fields stay empty here; placeJumpLinks fills them once the
        // navigation meshes exist.
        NaviJumpLink link{};
        link.name = start->getName();
        // Kind 2 is a spring and 1 a jump point; linkLabel and the counts printed by generate use
        // the same numbers.
        link.kind = start->isKindOf(&Actor::typeInfo) ? 2 : 1;
        link.sourcePoint = worldPlacement(start).position;
        link.targetPoint = worldPlacement(target).position;
        source.links.push_back(link);
    }

    for (eTriMesh* mesh : meshes) {
        // The reference holds the mesh through the detach at the end of this pass, when the scene
        // lets go of it.
        eRef<eTriMesh> held(mesh);
        // Taken before the name is pushed, so it is the slot of this mesh's name. splitElements
        // uses it to look the name up again.
        const std::uint8_t number = std::uint8_t(source.names.size());
        const eMaterial* material = mesh->getMaterial();
        const std::uint8_t kind = material ? std::uint8_t(material->surface.kind & 0xFF) : 0;
        // The name is pushed even if the mesh has no geometry, which keeps the numbers in step
        // with the slots.
        source.names.push_back(mesh->getName());
        if (eGeoSet* set = mesh->getGeoSet()) {
            // The placement is read through the parents, so it has to be worked out before the
            // mesh is detached.
            CollectTriangles collect(source, worldPlacement(mesh));
            set->forEachTriangle(collect);
            source.kinds.insert(source.kinds.end(), std::size_t(collect.count), kind);
            source.sources.insert(source.sources.end(), std::size_t(collect.count), number);
        }
        mesh->detach();
    }
    return int(meshes.size());
}

// Gathers the navigation meshes under one new group, attached with its update and visible flags
// off. Does nothing when the root is missing or not a group, or when there are no meshes.
void eNaviWorld::attachMeshesToScene() {
    eNode* root = currentSceneRoot();
    if (!root || !root->isKindOf(&eGroup::typeInfo) || _meshes.empty())
        return;
    eRef<eGroup> group(new eGroup);
    group->setName(eString("#theNaviWorld"));
    group->setFlags(eNode::UPDATE | eNode::VISIBLE, false);
    static_cast<eGroup*>(root)->attachChild(group);
    for (const eRef<eNaviMesh>& mesh : _meshes)
        group->attachChild(mesh.get());
}

// An existing file is loaded and not rewritten; without one the meshes are generated and saved.
// The file name is appended to the path as it stands, so any separator has to be in levelPath
// already.
void eNaviWorld::genNaviMeshes(const char* levelPath) {
    const eString path = eString(levelPath) + FILE_NAME;
    const bool haveFile = eFS::isStreamOpen() ? RawFS::exists(path.c_str()) : fileExists(path.c_str());
    genNaviMeshes(haveFile, !haveFile, levelPath);
}

void eNaviWorld::genNaviMeshes(bool loadOnly, bool save, const char* levelPath) {
    const auto started = std::chrono::steady_clock::now();
    clear();
    const bool forceDefaultShrinking = theMiscINI.getBool("forceDefaultShrinkingNaviMeshBC", false);
    // These values feed placeJumpLinks: with no current table it builds its passage mask from the
    // boundary bits, here (6 | 1) & 7 = 7.
    _currentNaviTable = -1;
    _genWaypointBits = 0;
    _moveToBoundaryBits = 6;
    NaviGenSource source;
    eNode* root = currentSceneRoot();
    // Runs before the choice between loading and generating, so the source meshes leave the scene
    // in both cases.
    const int sourceCount = collectSourceMeshes(root, source);
    const eString path = eString(levelPath) + FILE_NAME;
    if (loadOnly) {
        load(path.c_str());
        return;
    }
    // A level without source meshes and without a file has no navigation: nothing is written.
    if (sourceCount == 0) {
        eLogf("NaviWorld: no '%s' and no source meshes; the level has no navigation meshes.\n", path.c_str());
        return;
    }
    std::cout << "theNaviWorld_genData:   ";
    std::cout.flush();
    if (!generate(source, forceDefaultShrinking))
        clear();
    // The member is called through this because the parameter of the same name hides it. The file
    // is declared only after a successful save.
    if (save && this->save(path.c_str()))
        eFS::declareFileUse(path.c_str(), 1);
    attachMeshesToScene();
    attachNaviPoints(root);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    // Ends the console line begun above, to which generate has added its own counts.
    char line[128];
    std::snprintf(line, sizeof line, "%.0f ms, %i in, %i nmesh(es)\n", ms, sourceCount, int(_meshes.size()));
    std::cout << line;
    std::cout.flush();
    if (numInvertedTris > 0) {
        std::cout << colorRed << "WARNING: navi mesh generation errors - " << numInvertedTris
                  << " inverted tri(s)." << colorDefault << "\n";
        // The Polish text tells the designer that shrinking the boundary edges turned triangles
        // over, usually narrow ones near the boundary, that they are unfit for navigation and that
        // they must be corrected.
        eWarningf(
            "WARNING: navi mesh generation errors - %i inverted tri(s).\n\n\n\nPodczas generacji naviMesh'ów "
            "w fazie skurczania krawędzi brzegowych\npowstały odwrócone trójkąty. Jest ich %i.\nTe trójkąty "
            "nie nadają się do navigacji i będą powodowały sytuacje nieprzewidziane.\n\n\t\t\tNależy je "
            "proprawić.\n\nZwykle takie błędy powstają wtedy, gdy algorytm natrafi na wąskie trójkąty,\n"
            "znajdujące się blisko brzegu.\n\nAby zobaczyć widok naviMeshów w grze - użyj klawisz '5'.\nAby "
            "schować planszę - użyj klawiszy 'R', 2x'|'.\nAby odłączyć kamerę od Postaci - użyj klawisza "
            "'*'.\n\nPatrz na CZERWONE sfery i CZERWONE linie.\n\n\t\tTeraz naciśnij OK i kontynuj grę.",
            numInvertedTris, numInvertedTris);
    }
}
