/*
 * Runs each loaded mesh through split, strips, bone order and default material, and separately
 * refetches layer bitmaps left without pixels. prepareLoadedScene sorts the IK limbs, gathers the
 * mesh list once and gives each mesh to prepareLoadedMesh, which passes on what the split leaves
 * to finishLoadedMesh. The installed link object leads scene loading into the same path. The
 * texture half is one traversal action: visit sets the search path for a geometry, process swaps
 * the bitmaps in its material, and the list of fetched bitmaps is shared by the whole run.
 */
#include "engine/scene/loading/loaded_scene_preparation.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/scene/core/ik_limb.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_load_link.h"
#include "engine/scene/loading/bone_splitter.h"
#include "engine/scene/loading/internal/preparation_steps.h"
#include "engine/scene/loading/loaded_meshes.h"
#include "engine/scene/loading/untextured_meshes.h"
#include "engine/scene/loading/xref.h"
#include "engine/scene/nodes/geometry.h"
#include "engine/scene/nodes/shared_materials.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "io/file_system.h"
#include "io/resource_cache.h"

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

constexpr int LOADED_SCENE_MAX_BONES = 60;
constexpr const char* CUSTOMIZATION_FOLDER = "\\_customization\\";
constexpr const char* CUSTOMIZATION_PLACEHOLDER = "ui\\gadgets\\green.tga";

class LoadedScenePreparation final : public eSceneLoadLink {
public:
    // The leading :: reaches the free function; without it the name would find this method and
    // call itself without end.
    void prepareLoadedScene(eGroup* root) override { ::prepareLoadedScene(root); }
};

LoadedScenePreparation theLoadedScenePreparation;

} // namespace

void installSceneLoadLink() {
    setSceneLoadLink(&theLoadedScenePreparation);
}

void finishLoadedMesh(eTriMesh* mesh) {
    mesh->stripify();
    // Called directly on the one mesh, with no traversal; unskinned meshes and those without a set
    // pass through unchanged.
    eBoneReorder().visit(mesh);
    convertNoMaterialToDiffuseTexture(mesh);
}

std::vector<eRef<eTriMesh>> prepareLoadedMesh(eTriMesh* mesh, int heldByCaller) {
    std::vector<eRef<eTriMesh>> standing =
        splitSkinnedMesh(mesh, LOADED_SCENE_MAX_BONES, LOADED_SCENE_MAX_BONES, heldByCaller);
    // Goes over the split's answer and not over the argument, so every mesh now standing in its
    // place is finished.
    for (const eRef<eTriMesh>& each : standing)
        finishLoadedMesh(each);
    return standing;
}

// The mesh list is complete before the first split, and its references last for the whole loop, so
// changes to the tree neither disturb the iteration nor free a mesh still to come.
void prepareLoadedScene(eNode* root) {
    if (!root)
        return;
    // Every step runs mesh by mesh over one list of the loaded meshes: a level has a great many nodes
    // and few meshes, so finding the meshes costs more than the work. Each step leaves a set it
    // already did as it is, so a set shared by several meshes ends as it would after one walk per
    // step.
    notePreparationStep("splitSkinnedMeshes");
    // Goals and poles are updated before the bones that reach for them.
    sortIKLimbs(root);
    // These three steps are noted once, ahead of the loop, because they run interleaved, mesh by
    // mesh.
    notePreparationStep("stripify");
    notePreparationStep("boneReorder");
    notePreparationStep("convertNoMaterialToDiffuseTexture");
    // The list holds each mesh once more while the splitter looks at it.
    for (const eRef<eTriMesh>& mesh : findLoadedMeshes(root))
        prepareLoadedMesh(mesh, 1);
}

int eBoneReorder::visit(eNode* node) {
    if (node->isKindOf(&eTriMesh::typeInfo)) {
        auto* mesh = static_cast<eTriMesh*>(node);
        if (mesh->isSkinned() && mesh->getGeoSet())
            mesh->getGeoSet()->reorderBySkinning();
    }
    return TRAVERSE_CONTINUE;
}

// Only the first four bytes of neighbouring records are compared, so equal sets that are not
// adjacent count again: A A B B B A gives 6 records, 3 runs and 2.0 verts/set. A null array prints
// zeros.
void numBones(const eGeoArray<ePhyVertex>* physique, int boneCount) {
    const int records = physique ? physique->count : 0;
    int runs = 0;
    for (int i = 0; i < records; ++i)
        if (i == 0 || std::memcmp(&physique->data[i], &physique->data[i - 1], 4) != 0)
            ++runs;
    std::printf("numBones: %4i, numVerts: %4i, numSets: %4i, verts/set: %6.1f\n", boneCount, records, runs,
                runs ? double(records) / runs : 0.0);
    std::fflush(stdout);
}

int eReloadTextures::visit(eNode* node) {
    if (_skipActors && isActor(node))
        return TRAVERSE_SKIP_CHILDREN;
    eTraverseAction2::visit(node);
    if (node->isKindOf(&eGeometry::typeInfo)) {
        // Names are looked up relative to the geometry's own place while its material is
        // processed; the earlier path is put back straight after.
        eString previous = eFS::setSearchPath(node->getFullName().c_str());
        process(static_cast<eGeometry*>(node)->getMaterial());
        eFS::setSearchPath(previous.c_str());
    }
    // External-reference scenes hang below the manager only through their targets.
    if (node->isKindOf(&eXRefManager::typeInfo)) {
        // The same action walks each target's root, so the skipActors choice and the fetched list
        // carry over. Targets without a root are passed over.
        auto* manager = static_cast<eXRefManager*>(node);
        for (int i = 0; i < manager->targetCount(); ++i)
            if (eGroup* root = manager->target(i)->getRoot())
                root->traverse(*this);
    }
    return TRAVERSE_CONTINUE;
}

// Changes the layers in place and answers the same material, so everything sharing that material
// sees the new bitmaps.
eMaterial* eReloadTextures::process(eMaterial* material) {
    if (!material)
        return material;
    for (int i = 0; i < material->layers.count(); ++i) {
        eTexture* layer = material->layers[i];
        eBitmap* bitmap = layer ? layer->bitmap.get() : nullptr;
        // One zero dimension is enough to count as empty: a named 0 by 64 bitmap is fetched, a 64
        // by 64 one is kept. Without a name there is nothing to look up.
        if (!bitmap || (bitmap->getWidth() != 0 && bitmap->getHeight() != 0) || bitmap->getName().isEmpty())
            continue;
        eString name = bitmap->getName();
        if (std::strstr(name.c_str(), CUSTOMIZATION_FOLDER))
            name = CUSTOMIZATION_PLACEHOLDER;
        eRef<eRefCounter> shared = theFactory.getShared(name, eBitmap::factoryLoad);
        auto* fetched =
            shared && shared->isKindOf(&eBitmap::typeInfo) ? static_cast<eBitmap*>(shared.get()) : nullptr;
        // When the lookup gives nothing, or something that is not a bitmap, the layer keeps its
        // empty bitmap.
        if (!fetched)
            continue;
        // Several layers may receive the same shared bitmap, so the list is searched first and
        // holds each one once.
        bool known = false;
        for (int k = 0; k < _fetched.count() && !known; ++k)
            known = _fetched[k] == fetched;
        if (!known)
            _fetched.push(fetched);
        layer->bitmap = fetched;
    }
    return material;
}

void reloadTextures(eNode* root) {
    eReloadTextures action(false, false);
    root->traverse(action);
}

void reloadSceneTextures(bool skipActors, bool secondFlag) {
    eScene* scene = eScene::current();
    if (!scene)
        return;
    // One action serves both passes, so its list covers the scene and the shared materials
    // together.
    eReloadTextures action(skipActors, secondFlag);
    scene->traverse(action);
    processSharedMaterials(action);
}

// Only the first mesh found is judged. A subtree without meshes, or whose first mesh has no set,
// prints nothing.
void reportNotStripified(eNode* root) {
    eNode* found = findNode(root, &eTriMesh::typeInfo);
    if (!found)
        return;
    eGeoSet* set = static_cast<eTriMesh*>(found)->getGeoSet();
    if (!set || set->strips)
        return;
    const char* source = root->isKindOf(&eScene::typeInfo)
                             ? static_cast<eScene*>(root)->getSourceFileName().c_str()
                             : "<unknown source>";
    std::cout << "INFO: not stripified: " << source << std::flush;
}
