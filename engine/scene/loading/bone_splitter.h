// The bone splitter: a skinned mesh whose skin has more bones than the card's palette takes is cut
// into pieces of at most maxBonesPerMesh bones each, grouping triangles by the bones they use; the
// pieces take the source's place in its parent and the source leaves. Meshes named "shadow..." are
// hidden instead. Every refusal (pre-modifier, linear set, shared set or mesh, collision box, too
// many bones for one triangle, damaged skin records) is a fatal error naming the mesh. Main thread.
#pragma once

#include "engine/scene/core/traversal.h"
#include "engine/scene/geometry/tri_action.h"
#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"

#include <cstdint>
#include <vector>

class eTriMesh;

// One group of triangles and the bones they use.
class AssignBitmap : public eRefCounter {
public:
    static constexpr int MAX_BONES = 128;

    explicit AssignBitmap(int triangle) { triangles.push_back(triangle); }

    bool uses(int bone) const noexcept { return (bits[bone >> 6] >> (bone & 63)) & 1u; }
    void addBone(int bone) noexcept;
    // Every bone of other is one of ours.
    bool contains(const AssignBitmap& other) const noexcept;
    // Bones of other that we lack.
    int missing(const AssignBitmap& other) const noexcept;
    // Bone union; other's triangles appended.
    void absorb(const AssignBitmap& other);

    std::vector<int> triangles;
    std::uint64_t bits[2] = {};
    int boneCount = 0;
};

using AssignList = eArray<eRef<AssignBitmap>>;

// Groups whose bones are a subset of another's join it, in whole passes until none joins.
void absorbSubsets(AssignList& groups);
// Moves the working groups into final groups of at most maxBonesPerMesh bones: the group with the
// most bones takes the group that adds the fewest bones while it fits, until none fits.
void partitionBones(AssignList& working, AssignList& final, int maxBonesPerMesh);

// One group per triangle, with the bones of its three vertices' skin records.
class CountBonesToEachTri final : public eTriAction {
public:
    CountBonesToEachTri(const eTriMesh* mesh, AssignList& working, AssignList& final)
        : _mesh(mesh), _working(working), _final(final) {}
    void visitTriangleIndices(eGeoSet* geoSet, int index0, int index1, int index2) override;

    // Three source vertices a triangle, in triangle order.
    std::vector<int> corners;

private:
    const eTriMesh* _mesh;
    AssignList& _working;
    [[maybe_unused]] AssignList& _final;
    int _triangle = 0;
};

// The traversal form: a split mesh answers TRAVERSE_DETACH (already detached; the walk then visits
// the pieces standing in its place).
class BoneSplitter final : public eTraverseAction {
public:
    BoneSplitter(int maxBonesPerMesh, int maxBonesPerPrimitive)
        : maxBonesPerMesh(maxBonesPerMesh), maxBonesPerPrimitive(maxBonesPerPrimitive) {}
    int visit(eNode* node) override;

    std::int32_t maxBonesPerMesh;
    std::int32_t maxBonesPerPrimitive;
};

// The whole job for one mesh: split, pieces inserted at its place in its parent, the source
// detached. Answers the meshes that stand there now: the pieces, or the mesh itself when it is
// left whole (also without a parent to take pieces). heldByCaller: the references the caller holds
// besides the parent's, which the "mesh shared" check allows.
std::vector<eRef<eTriMesh>> splitSkinnedMesh(eTriMesh* mesh, int maxBonesPerMesh, int maxBonesPerPrimitive,
                                             int heldByCaller = 0);

void splitBones(eNode* root, int maxBonesPerMesh, int maxBonesPerPrimitive);
