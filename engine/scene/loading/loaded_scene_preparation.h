// Fix-ups of content read from an archive before it is drawn or animated: skinned meshes split to
// the bone limit, meshes stripified, skinned vertices ordered by their bone sets, meshes without
// a material given one; and eReloadTextures, which fetches again the layer bitmaps that are still
// empty after loading (customisation textures get a placeholder). Each runs once per loaded
// subtree, before the subtree is prepared for drawing. Main thread only.
#pragma once

#include "engine/material/material_processor.h"
#include "engine/scene/core/traverse_action2.h"
#include "lang/array.h"
#include "lang/ref.h"

#include <vector>

class eBitmap;
class eGeoSet;
class eMaterial;
class eTriMesh;
template <class T>
class eGeoArray;
struct ePhyVertex;

// The fix-ups in their fixed order.
void prepareLoadedScene(eNode* root);
// Makes them the scene root's preparation of what eScene::loadXref reads (scene_load_link.h);
// bindSceneClasses installs it with the scene classes.
void installSceneLoadLink();

// Every skinned mesh's set reordered by its bone sets (eGeoSet::reorderBySkinning).
class eBoneReorder final : public eTraverseAction {
public:
    int visit(eNode* node) override;
};

// "numBones: ..." on the standard output: the runs of equal bone sets of a sorted array.
void numBones(const eGeoArray<ePhyVertex>* physique, int boneCount);

// Empty layer bitmaps (no pixels) with a name are fetched through the factory's shared lookup;
// a name in a "\_customization\" folder fetches "ui\gadgets\green.tga" instead. With skipActors,
// actors and their subtrees are passed over. The list of fetched bitmaps lives for one run.
class eReloadTextures final : public eTraverseAction2, public eMaterialProcessor {
public:
    explicit eReloadTextures(bool skipActors = false, bool secondFlag = false)
        : _skipActors(skipActors), _secondFlag(secondFlag) {}
    int visit(eNode* node) override;
    eMaterial* process(eMaterial* material) override;
    const eArray<eBitmap*>& fetched() const noexcept { return _fetched; }

private:
    eArray<eBitmap*> _fetched;
    bool _skipActors;
    // Stored for callers that pass it; it changes nothing.
    [[maybe_unused]] bool _secondFlag;
};

void reloadTextures(eNode* root);
// eReloadTextures over the current scene, then over the shared models' materials.
void reloadSceneTextures(bool skipActors, bool secondFlag);
// "INFO: not stripified: <source>" when the subtree's first mesh has no strips.
void reportNotStripified(eNode* root);

// The fix-ups for one mesh, for callers that hold a list of meshes instead of walking: the mesh
// split to the bone limit, then each mesh standing in its place stripified, reordered and given a
// material. Answers those meshes. heldByCaller: the caller's references to the mesh besides its
// parent's.
std::vector<eRef<eTriMesh>> prepareLoadedMesh(eTriMesh* mesh, int heldByCaller = 0);
// The steps after the split, for one mesh.
void finishLoadedMesh(eTriMesh* mesh);
