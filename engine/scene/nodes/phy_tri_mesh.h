// ePhyTriMesh: the skinning modifier of a triangle mesh. It holds the mesh's bones (the transform
// driving each and the inverse bind-pose offset) and, before each draw, computes one palette
// matrix per bone, mapping bind-pose vertices into the space of the owner's parent transform. The
// palette is blended on the CPU into the set's current positions and normals (software skinning
// on, or no draw context), else handed to the card, which takes at most 60 bones: more is fatal,
// naming the mesh. At most 128 bones. The palettes are single static buffers valid only during one
// skinned draw. Main thread only.
#pragma once

#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/modifier.h"
#include "lang/array.h"
#include "lang/math/matrix4.h"
#include "lang/ref.h"

class eNode;
class eTriMesh;

struct ePhyBone {
    eRef<eTransform> node;
    // The inverse of the bone's bind-pose matrix.
    eMatrix4 offset;
};
template <>
struct eRelocatable<ePhyBone> : std::true_type {};

class ePhyTriMesh : public eModifier {
    E_CLASS(ePhyTriMesh)

    static constexpr int MAX_BONES = 128;
    // The bone rows of the skinned-mesh effect.
    static constexpr int MAX_CARD_BONES = 60;

    explicit ePhyTriMesh(eTriMesh* owner = nullptr) : _owner(owner) {}
    // Bones: the cloner's counterparts of the bone nodes with their offsets; owner likewise; the
    // inner modifier cloned.
    ePhyTriMesh(const ePhyTriMesh& source, eCloner& cloner);
    ~ePhyTriMesh() override;

    eObject* clone(eCloner& cloner) override { return new ePhyTriMesh(*this, cloner); }
    // Bones (count, then node and the 16 offset floats each), a null reference, the owner, then
    // from version 123 the inner modifier. More than 128 bones is fatal.
    void serialize(Archive& archive) override;

    // The inner modifier first; then the palette, blended here or sent to the card.
    void apply(eGeoSet* geoSet) override;
    void remapVertices(eGeoArray<ushort>* indexList) override;
    bool sharesGeometry() const override { return true; }

    // Appends a bone; the 129th is fatal.
    int addBone(eTransform* node, const eMatrix4& offset);
    int findBone(const eNode* node) const;
    // Exact, case-sensitive match of the bone nodes' names.
    const ePhyBone* findBoneByName(const char* name) const;
    int findBoneIndexByName(const char* name) const;
    // Orders the links by ascending bone, the weights moving with them.
    static void sortLinks(ePhyVertex& vertex);

    // Blends the set's bind pose (or, under an inner modifier, what it wrote) into its current
    // positions and normals: three loops over the vertices sorted by link count, the weights as
    // stored, normals through the rotation part and not renormalised.
    void blend(eGeoSet* geoSet, const eMatrix4* palette) const;

    // Clears the bones of every skinning modifier of a mesh in the subtree, releasing the nodes.
    static void unrefPhysiqueBones(eNode* root);

    eTriMesh* getOwner() const noexcept { return _owner; }
    void setOwner(eTriMesh* owner) noexcept { _owner = owner; }
    eModifier* getInner() const noexcept { return _inner; }
    void setInner(eModifier* inner) { _inner = inner; }
    const eArray<ePhyBone>& getBones() const noexcept { return _bones; }
    void clearBones() { _bones.clear(); }

protected:
    // Not counted: the mesh holds the modifier.
    eTriMesh* _owner = nullptr;
    eArray<ePhyBone> _bones;
    eRef<eModifier> _inner;
};

// While on, skinned meshes blend on the CPU even with a draw context (the shadow code needs the
// skinned positions).
void setSoftwareSkinning(bool on);
bool isSoftwareSkinning();
