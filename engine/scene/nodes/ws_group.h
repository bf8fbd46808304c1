// World-space groups: static, unlit meshes already in world space, drawn across the whole scene in
// an order sorted by their render state instead of where they stand in the tree. An eWSGroup only
// registers itself when pass 1 reaches it; the pass-1 eWSGroupCtrl then gathers the meshes of every
// registered group that pass the view test into two lists (pass 1 and pass 2), sorts them by
// wsSortKey and draws the first; the pass-2 controller draws the second. The buffers are
// process-wide fixed arrays holding no references; overrunning one is fatal. Main thread only.
#pragma once

#include "engine/scene/core/group.h"

#include <cstdint>

class eMaterial;
class eTriMesh;

class eWSGroup : public eGroup {
    E_CLASS(eWSGroup)

    // Live groups: whether a scene already has world-space groups.
    static std::int32_t liveCount() noexcept;

    // A pass-1 node, whatever it holds.
    eWSGroup();
    // Leaves the buffers, so that a group destroyed between registration and drawing (a level
    // unloaded mid-frame) is never read again.
    ~eWSGroup() override;

    // The group's form, then the children's pass bits.
    void serialize(Archive& archive) override;
    // Never cloned: null.
    eObject* clone(eCloner&) override { return nullptr; }
    // Registers the group for the next collection, with the view-clipping word it is drawn under;
    // draws nothing while draw switch 0x100 is off, and draws as a plain group while the debug key
    // 'R' is toggled.
    void draw(eSceneDraw& context) override;
    // Only records the children's pass bits: the group's own stay pass 1 and the parent is not told.
    void updateDrawPassFlags() override;

    std::uint32_t getClipState() const noexcept { return _clipState; }
    std::uint32_t getChildPassFlags() const noexcept { return _childPassFlags; }

    static int meta(eObject* object, eMsg* msg) { return eGroup::meta(object, msg); }

private:
    std::uint32_t _clipState = 0;
    std::uint32_t _childPassFlags = 0;
};

class eWSGroupCtrl : public eNode {
    E_CLASS(eWSGroupCtrl)

    // The collecting controller (pass 1); pass 2 makes the one that draws the second list.
    eWSGroupCtrl();
    explicit eWSGroupCtrl(int pass);

    // Pass 1: collects, sorts and draws the first list; pass 2: draws the second.
    void draw(eSceneDraw& context) override;
    // Never culled: it has no bound.
    int cull(eSceneDraw&) override { return 0xC0; }

    static int meta(eObject* object, eMsg* msg) { return eNode::meta(object, msg); }
};

// The draw order key of a material: bit 30 set unless it is water (so water comes first), texture
// tags in bits 17-29 (A) and 4-16 (B), alpha test in bit 2, the transparency mode in bits 0-1.
// With two or more layers A is layer 0's tag and B layer 1's; with one, A is 0 and B layer 0's. A
// layer's tag is the low 13 bits of its bitmap's upload number (0 without a bitmap).
std::uint32_t wsSortKey(const eMaterial* material);

// The buffers, for the tests and the level teardown.
constexpr int WS_GROUP_CAPACITY = 256;
constexpr int WS_MESH_CAPACITY = 8192;
// Equal keys draw in the order the meshes were added (the tree's order), the same in every run.
struct eWSMeshEntry {
    eTriMesh* mesh;
    std::uint32_t key;
    std::uint32_t order;
};
int registeredWSGroupCount();
// List 0 holds pass-1 meshes, list 1 all others.
int wsMeshCount(int list);
const eWSMeshEntry* wsMeshes(int list);
void registerWSGroup(eWSGroup* group);
// A mesh hidden by its material is left out.
void addWSMesh(eTriMesh* mesh);
// The meshes of every registered group that pass the view test, both lists sorted; the groups
// are then forgotten.
void collectWSMeshes(eSceneDraw& context);
// The list in order, in the world space of the current scene; then the list is empty.
void drawWSMeshes(eSceneDraw& context, int list);
// Empties all three buffers.
void clearWSBuffers();
