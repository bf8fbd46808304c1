/*
 * Draws static world-space meshes in render-state order instead of tree order. Groups reached
 * during drawing land in groupBuffer; the pass-1 controller turns that buffer into two sorted mesh
 * lists, and drawing a list empties it. Order matters within a frame: a group drawn after the
 * pass-1 controller waits for the next collection, and the pass-2 controller draws what the pass-1
 * one left in list 1. The buffers hold bare pointers, so a dying group takes itself and its
 * children's entries out of them.
 */
#include "engine/scene/nodes/ws_group.h"

#include "engine/material/material.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/archive.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"
#include "platform/fatal_error.h"

#include <algorithm>

E_TABLE_CLASS_RECORD(eWSGroup, eGroup, eCreate<eWSGroup>, eWSGroup::meta);
E_TABLE_CLASS_RECORD(eWSGroupCtrl, eNode, eCreate<eWSGroupCtrl>, eWSGroupCtrl::meta);

namespace {

std::int32_t liveGroups = 0;

} // namespace

std::int32_t eWSGroup::liveCount() noexcept {
    return liveGroups;
}

namespace {

// Entries past count are stale, so emptying a list is just setting count to 0.
struct MeshList {
    eWSMeshEntry entries[WS_MESH_CAPACITY];
    int count = 0;
    const char* overrun;
};

eWSGroup* groupBuffer[WS_GROUP_CAPACITY];
int groupCount = 0;
MeshList meshLists[2] = {{{}, 0, "WS mesh buffer DP1 overrun."}, {{}, 0, "WS mesh buffer DP2 overrun."}};
std::uint32_t additions = 0;

// Thirteen bits, the width of each tag field in wsSortKey; a wider mask would spill one field into
// the next. Upload numbers 8192 apart share a tag, which affects the draw order alone.
constexpr std::uint32_t TAG_MASK = 0x1FFF;

std::uint32_t textureTag(const eTexture* texture) {
    if (!texture || !texture->bitmap)
        return 0;
    return texture->bitmap->getUploadNumber() & TAG_MASK;
}

// std::sort is not stable, so the addition number settles equal keys.
bool drawsFirst(const eWSMeshEntry& a, const eWSMeshEntry& b) {
    if (a.key != b.key)
        return a.key < b.key;
    return a.order < b.order;
}

// The kind test here is what makes the static_cast in collectWSMeshes valid.
bool takesPart(const eNode* child) {
    return child->isVisible() && child->isEnabled() && isInDrawnLayers(child->getLayerMask()) &&
           child->isKindOf(&eTriMesh::typeInfo);
}

// The child's view test: its sphere, then for a sphere crossing the view its local box.
bool isInView(eSceneDraw& context, eTriMesh* mesh) {
    int code = context.testSphere(mesh->getBound()) & 0xC0;
    if (code == eSceneDraw::OUTSIDE)
        return false;
    if (code == eSceneDraw::INSIDE)
        return true;
    // This overwrites the context's clipping word; collectWSMeshes puts the old one back after
    // each group.
    context.cullState = code;
    return (context.testBox(mesh->getLocalBox()) & 0xC0) != 0;
}

// Compacts each list in place, keeping the order, so a sorted list stays sorted: from A, B, C with
// B a child, C moves to slot 1 and count becomes 2. It needs the group's child list intact, which
// holds in the destructor body, before eGroup's destructor runs.
void dropEntriesOf(const eWSGroup* group) {
    for (MeshList& list : meshLists) {
        int kept = 0;
        for (int i = 0; i < list.count; ++i) {
            const eNode* mesh = list.entries[i].mesh;
            if (group->indexOfChild(mesh) < 0)
                list.entries[kept++] = list.entries[i];
        }
        list.count = kept;
    }
}

} // namespace

eWSGroup::eWSGroup() {
    setFlags(DRAW_PASS_1, true);
    ++liveGroups;
}

eWSGroup::~eWSGroup() {
    --liveGroups;
    // Closes the gap for every occurrence of this group; if it was not registered, the count stays
    // the same.
    groupCount = int(std::remove(groupBuffer, groupBuffer + groupCount, this) - groupBuffer);
    if (meshLists[0].count || meshLists[1].count)
        dropEntriesOf(this);
}

void eWSGroup::serialize(Archive& archive) {
    eGroup::serialize(archive);
    archive.serialize(_childPassFlags);
}

void eWSGroup::draw(eSceneDraw& context) {
    // Kept because collection happens later, when the context's word belongs to another node.
    _clipState = std::uint32_t(context.cullState);
    if (!(drawSwitches() & DRAW_SWITCH_WS_GROUPS))
        return;
    if (isDebugKeyToggled('R')) {
        eGroup::draw(context);
        return;
    }
    registerWSGroup(this);
}

void eWSGroup::updateDrawPassFlags() {
    std::uint32_t passes = 0;
    for (int i = 0; i < childCount(); ++i)
        passes |= child(i)->getFlags() & DRAW_PASSES;
    _childPassFlags = passes;
}

eWSGroupCtrl::eWSGroupCtrl() : eWSGroupCtrl(1) {}

// Any value other than 1 makes a pass-2 controller.
eWSGroupCtrl::eWSGroupCtrl(int pass) {
    setFlags(UPDATE, false);
    setFlags(DRAW_PASS_ANY | (pass == 1 ? DRAW_PASS_1 : DRAW_PASS_2), true);
}

void eWSGroupCtrl::draw(eSceneDraw& context) {
    if (hasFlags(DRAW_PASS_1)) {
        collectWSMeshes(context);
        drawWSMeshes(context, 0);
    } else {
        drawWSMeshes(context, 1);
    }
}

// Example: a non-water material with two layers, upload numbers 5 and 8195, alpha test and
// transparency mode 1 has tags 5 and 3, so its key is 0x40000000 | 0xA0000 | 0x30 | 0x4 | 0x1 =
// 0x400A0035.
std::uint32_t wsSortKey(const eMaterial* material) {
    // The lowest key a non-water mesh can have: after water, before or level with the rest.
    if (!material)
        return 1u << 30;
    std::uint32_t key = (material->surface.kind & eSurfaceMaterial::WATER) ? 0 : 1u << 30;
    std::uint32_t tagA = 0;
    std::uint32_t tagB = 0;
    int layers = material->layers.count();
    if (layers >= 2) {
        tagA = textureTag(material->layers[0]);
        tagB = textureTag(material->layers[1]);
    } else if (layers == 1) {
        tagB = textureTag(material->layers[0]);
    }
    key |= tagA << 17 | tagB << 4;
    key |= (material->flags & eMaterial::ALPHA_TEST) ? 0x4 : 0;
    key |= std::uint32_t(material->getTranspMode());
    return key;
}

int registeredWSGroupCount() {
    return groupCount;
}

int wsMeshCount(int list) {
    return meshLists[list].count;
}

const eWSMeshEntry* wsMeshes(int list) {
    return meshLists[list].entries;
}

void registerWSGroup(eWSGroup* group) {
    if (groupCount == WS_GROUP_CAPACITY)
        eErrorf("WSGroup buffer overrun.");
    groupBuffer[groupCount++] = group;
}

void addWSMesh(eTriMesh* mesh) {
    if (mesh->hasFlags(eTriMesh::HIDDEN_BY_MATERIAL))
        return;
    MeshList& list = meshLists[mesh->hasFlags(eNode::DRAW_PASS_1) ? 0 : 1];
    if (list.count == WS_MESH_CAPACITY)
        eErrorf("%s", list.overrun);
    list.entries[list.count++] = {mesh, wsSortKey(mesh->getMaterial()), additions++};
}

void collectWSMeshes(eSceneDraw& context) {
    // Numbering restarts only with both lists empty. Entries still waiting in a list are kept and
    // sorted with the new ones, and must keep lower numbers than those.
    if (meshLists[0].count == 0 && meshLists[1].count == 0)
        additions = 0;
    for (int g = 0; g < groupCount; ++g) {
        eWSGroup* group = groupBuffer[g];
        // A group wholly in view spares its children their own view tests.
        bool inside = (group->getClipState() & 0xC0) == eSceneDraw::INSIDE;
        std::int32_t saved = context.cullState;
        for (int i = 0; i < group->childCount(); ++i) {
            eNode* child = group->child(i);
            if (!takesPart(child))
                continue;
            auto* mesh = static_cast<eTriMesh*>(child);
            if (inside || isInView(context, mesh))
                addWSMesh(mesh);
        }
        context.cullState = saved;
    }
    for (MeshList& list : meshLists)
        std::sort(list.entries, list.entries + list.count, drawsFirst);
    groupCount = 0;
}

void drawWSMeshes(eSceneDraw& context, int list) {
    MeshList& from = meshLists[list];
    if (context.wireframe)
        context.setFillMode(true);
    eTransform* saved = context.currentTransform;
    // The vertices are already in world space, so the scene's transform must be current, not that
    // of the controller's place in the tree.
    context.currentTransform = eScene::current();
    context.syncWorldMatrix();
    for (int i = 0; i < from.count; ++i) {
        eTriMesh* mesh = from.entries[i].mesh;
        mesh->drawDirect(context, mesh->getModifier());
    }
    from.count = 0;
    context.currentTransform = saved;
    if (context.wireframe)
        context.setFillMode(false);
}

void clearWSBuffers() {
    groupCount = 0;
    meshLists[0].count = 0;
    meshLists[1].count = 0;
}
