#include "engine/scene/nodes/phy_tri_mesh.h"

#include "engine/scene/core/transform.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/skin_blend.h"
#include "engine/scene/nodes/mesh_draw_link.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <cstring>
#include <utility>

E_TABLE_CLASS_RECORD(ePhyTriMesh, eModifier, eCreate<ePhyTriMesh>, noMsgHandler);

namespace {

constexpr int INNER_MODIFIER_VERSION = 123;

bool softwareSkinning = false;
// Overwritten by every skinned draw of a mesh and read only within it. Sized for every bone number
// a link can hold, so a link beyond the bones reads a stale entry, never past the palette.
eMatrix4 phyPalette[PALETTE_ENTRIES];

const char* ownerName(const eTriMesh* owner) {
    return owner ? owner->getName().c_str() : "";
}

} // namespace

void setSoftwareSkinning(bool on) {
    softwareSkinning = on;
}

bool isSoftwareSkinning() {
    return softwareSkinning;
}

ePhyTriMesh::ePhyTriMesh(const ePhyTriMesh& source, eCloner& cloner) : eModifier(source, cloner) {
    _owner = static_cast<eTriMesh*>(cloner.clone(source._owner));
    _bones.reserve(source._bones.count());
    for (const ePhyBone& bone : source._bones) {
        // A bone is often an ancestor of the mesh, whose clone is still in its group part's
        // constructor (cloning its children) and so not yet a transform to a checked cast. It
        // is one by the time the bone is used, and a transform begins with its object part.
        eObject* clone = cloner.clone(bone.node.get());
        _bones.push(ePhyBone{reinterpret_cast<eTransform*>(clone), bone.offset});
    }
    if (source._inner)
        _inner = static_cast<eModifier*>(cloner.clone(source._inner.get()));
}

ePhyTriMesh::~ePhyTriMesh() {
    _inner = nullptr;
    _bones.clear();
}

void ePhyTriMesh::serialize(Archive& archive) {
    eModifier::serialize(archive);
    std::int32_t count = _bones.count();
    // Each bone is at least a reference tag and its 64-byte offset.
    archive.serializeCount(count, 4 + 64);
    if (archive.isReading()) {
        _bones.clear();
        _bones.reserve(count);
    }
    for (int i = 0; i < count; ++i) {
        if (archive.isReading())
            _bones.push(ePhyBone{nullptr, eMatrix4::identity()});
        archive.serializeRef(_bones[i].node);
        archive.serializeBytes(_bones[i].offset.m, int(sizeof(eMatrix4)));
    }
    eObject* unused = nullptr;
    archive.serializeObject(unused);
    archive.serializeObject(_owner);
    if (archive.isReading() && count > MAX_BONES)
        eErrorf("%s: too many matrices %i [max %i]", ownerName(_owner), count, MAX_BONES);
    if (archive.version() >= INNER_MODIFIER_VERSION)
        archive.serializeRef(_inner);
    else if (archive.isReading())
        _inner = nullptr;
}

void ePhyTriMesh::apply(eGeoSet* geoSet) {
    if (_inner)
        _inner->apply(geoSet);
    eMatrix4 base = eMatrix4::identity();
    if (_owner)
        if (eTransform* parent = _owner->getParentTransform())
            base = parent->getWorldSRP().toInverseMatrix4();

    eMeshDrawLink& link = meshDrawLink();
    const bool onCard = !softwareSkinning && link.takesBonePalette();
    const int count = _bones.count();
    if (onCard && count > MAX_CARD_BONES)
        eErrorf("%s: %i bones are more than the %i of the skinned-mesh palette", ownerName(_owner), count,
                MAX_CARD_BONES);
    for (int i = 0; i < count; ++i) {
        const ePhyBone& bone = _bones[i];
        eMatrix4 world = bone.node ? bone.node->getWorldSRP().toMatrix4() : eMatrix4::identity();
        phyPalette[i] = rowProduct(rowProduct(bone.offset, world), base);
    }
    if (onCard)
        link.setBonePalette(_owner ? _owner->getEffect() : nullptr, phyPalette, count);
    else
        blend(geoSet, phyPalette);
}

void ePhyTriMesh::remapVertices(eGeoArray<ushort>* indexList) {
    if (_inner)
        _inner->remapVertices(indexList);
}

int ePhyTriMesh::addBone(eTransform* node, const eMatrix4& offset) {
    if (_bones.count() >= MAX_BONES)
        eErrorf("%s: too many matrices %i [max %i]", ownerName(_owner), _bones.count() + 1, MAX_BONES);
    return _bones.push(ePhyBone{node, offset});
}

int ePhyTriMesh::findBone(const eNode* node) const {
    for (int i = 0; i < _bones.count(); ++i)
        if (static_cast<const eNode*>(_bones[i].node.get()) == node)
            return i;
    return -1;
}

const ePhyBone* ePhyTriMesh::findBoneByName(const char* name) const {
    int index = findBoneIndexByName(name);
    return index < 0 ? nullptr : &_bones[index];
}

int ePhyTriMesh::findBoneIndexByName(const char* name) const {
    for (int i = 0; i < _bones.count(); ++i)
        if (_bones[i].node && std::strcmp(_bones[i].node->getName().c_str(), name) == 0)
            return i;
    return -1;
}

void ePhyTriMesh::sortLinks(ePhyVertex& vertex) {
    int links = vertex.links < 3 ? vertex.links : 3;
    for (int i = 1; i < links; ++i)
        for (int j = i; j > 0 && vertex.bone[j - 1] > vertex.bone[j]; --j) {
            std::swap(vertex.bone[j - 1], vertex.bone[j]);
            std::swap(vertex.weight[j - 1], vertex.weight[j]);
        }
}

void ePhyTriMesh::blend(eGeoSet* geoSet, const eMatrix4* palette) const {
    e3fXArray* points = geoSet->points[geoSet->currentCopy];
    e3fXArray* normals = geoSet->normals[geoSet->currentCopy];
    const e3fXArray* sourcePoints = geoSet->skinPoints && !_inner ? geoSet->skinPoints.get() : points;
    const e3fXArray* sourceNormals = geoSet->skinNormals && !_inner ? geoSet->skinNormals.get() : normals;
    SkinBlendArrays arrays;
    arrays.links = geoSet->physique ? geoSet->physique->data : nullptr;
    arrays.sourcePoints = sourcePoints ? sourcePoints->data : nullptr;
    arrays.points = points ? points->data : nullptr;
    arrays.sourceNormals = sourceNormals ? sourceNormals->data : nullptr;
    arrays.normals = normals ? normals->data : nullptr;
    // A set whose arrays are shorter than its link counts blends only the vertices all of them hold.
    int limit = geoSet->physique ? geoSet->physique->count : 0;
    limit = std::min(limit, points ? points->count : 0);
    limit = std::min(limit, sourcePoints ? sourcePoints->count : 0);
    if (arrays.normals)
        limit = std::min(limit, std::min(normals->count, sourceNormals->count));
    blendSkin(arrays, geoSet->influenceCounts, limit, palette);
}

void ePhyTriMesh::unrefPhysiqueBones(eNode* root) {
    ::releaseSkinBones(root);
}

// The mesh's side of it lives here, with the skin.
void eTriMesh::releaseSkinBones() {
    eModifier* modifier = getModifier();
    if (modifier && modifier->isKindOf(&ePhyTriMesh::typeInfo))
        static_cast<ePhyTriMesh*>(modifier)->clearBones();
}
