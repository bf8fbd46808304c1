/*
 * Cuts a skinned mesh with too many bones into smaller ones. splitSkinnedMesh runs the checks,
 * then CountBonesToEachTri makes one group per triangle and a flat list of corners. absorbSubsets
 * and partitionBones merge the groups, and buildPiece turns each final group into a mesh with its
 * own vertex and bone numbers. Groups name triangles by their position in the corner list, so both
 * must come from the same walk over the same set.
 */
#include "engine/scene/loading/bone_splitter.h"

#include "engine/scene/core/group.h"
#include "engine/scene/geometry/tri_stripifier.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <bit>

namespace {

// The static string keeps the returned pointer valid after the call, but the next call overwrites
// it: use it once per message.
const char* pathOf(const eTriMesh* mesh) {
    static eString path;
    path = mesh->getFullName();
    return path.c_str();
}

// Source vertex numbers in the order a piece numbers them, and the piece's index list.
struct VertexMap {
    std::vector<int> newToOld;
    std::vector<ushort> indices;
};

// Numbers vertices in the order they are first met, so a shared vertex is stored once. Triangles
// (7, 2, 9) and (9, 2, 4) give newToOld 7, 2, 9, 4 and indices 0, 1, 2, 2, 1, 3.
VertexMap mapVertices(const AssignBitmap& group, const std::vector<int>& corners, int sourceVertices) {
    VertexMap map;
    std::vector<int> oldToNew(std::size_t(sourceVertices), -1);
    map.indices.reserve(group.triangles.size() * 3);
    for (int triangle : group.triangles)
        for (int c = 0; c < 3; ++c) {
            const int old = corners[std::size_t(triangle) * 3 + std::size_t(c)];
            int& number = oldToNew[std::size_t(old)];
            if (number < 0) {
                number = int(map.newToOld.size());
                map.newToOld.push_back(old);
            }
            map.indices.push_back(ushort(number));
        }
    return map;
}

// Copies the listed elements into a new array in piece order. An absent source array stays absent
// in the piece. There is no range check here; checkVertexArrays must have passed before.
template <class Array>
Array* gather(const Array* source, const std::vector<int>& newToOld) {
    if (!source)
        return nullptr;
    auto* out = new Array(int(newToOld.size()));
    for (std::size_t i = 0; i < newToOld.size(); ++i)
        out->data[i] = source->data[newToOld[i]];
    return out;
}

// Every per-vertex array must cover the vertices the indices name; a shorter one is a damaged set.
void checkVertexArrays(const eTriMesh* mesh, const eGeoSet& set) {
    const int n = set.numVertices;
    auto check = [&](const auto* array, const char* what) {
        if (array && array->count < n)
            eErrorf("%s: the %s hold %i of the set's %i vertices.", pathOf(mesh), what, int(array->count), n);
    };
    // Positions and normals come in two copies, and the low bit of currentCopy picks the one that
    // buildPiece reads.
    check(set.points[set.currentCopy & 1].get(), "positions");
    check(set.normals[set.currentCopy & 1].get(), "normals");
    check(set.skinPoints.get(), "skin positions");
    check(set.skinNormals.get(), "skin normals");
    check(set.colors.get(), "colours");
    check(set.tangents.get(), "tangents");
    check(set.binormals.get(), "binormals");
    for (const auto& coords : set.texCoords)
        check(coords.get(), "texture coordinates");
    // Unlike the arrays above, the skin records may not be absent: the bone count and the pieces
    // both read them for each vertex.
    if (!set.physique || set.physique->count < n)
        eErrorf("%s: the skin records hold %i of the set's %i vertices.", pathOf(mesh),
                set.physique ? int(set.physique->count) : 0, n);
}

// Builds piece k from one final group: geometry first, then a skin with just the group's bones,
// then the skin records renumbered to that skin, and last the settings taken over from the source
// mesh.
eRef<eTriMesh> buildPiece(eTriMesh* source, const ePhyTriMesh& skin, const AssignBitmap& group,
                          const std::vector<int>& corners, int k) {
    const eGeoSet& from = *source->getGeoSet();
    VertexMap map = mapVertices(group, corners, from.numVertices);
    const int n = int(map.newToOld.size());

    eRef<eGeoSet> set(new eGeoSet());
    set->numTexCoordArrays = from.numTexCoordArrays;
    set->flags = from.flags & 0x1F;
    set->numVertices = n;
    set->indices = new eGeoArray<ushort>(int(map.indices.size()));
    std::copy(map.indices.begin(), map.indices.end(), set->indices->data);
    // Whichever copy the source has current goes into the piece's first slot.
    set->points[0] = gather(from.points[from.currentCopy & 1].get(), map.newToOld);
    set->normals[0] = gather(from.normals[from.currentCopy & 1].get(), map.newToOld);
    set->skinPoints = gather(from.skinPoints.get(), map.newToOld);
    set->skinNormals = gather(from.skinNormals.get(), map.newToOld);
    set->colors = gather(from.colors.get(), map.newToOld);
    // Not named among the skin's arrays, but dropping them would lose the shading frame.
    set->tangents = gather(from.tangents.get(), map.newToOld);
    set->binormals = gather(from.binormals.get(), map.newToOld);
    for (int t = 0; t < eGeoSet::MAX_TEXCOORD_ARRAYS; ++t) {
        set->texCoords[t] = gather(from.texCoords[t].get(), map.newToOld);
        set->texCoordGen[t] = from.texCoordGen[t];
    }

    eRef<eTriMesh> piece(new eTriMesh());
    piece->setGeoSet(set);
    auto* pieceSkin = new ePhyTriMesh(piece);
    piece->setModifier(pieceSkin);
    // Maps a source bone number to its number in the piece's skin, with -1 for bones the group
    // lacks. No record of this piece should meet a -1, because the group gathered the bones of all
    // its corners.
    int boneMap[AssignBitmap::MAX_BONES];
    const eArray<ePhyBone>& bones = skin.getBones();
    for (int b = 0; b < AssignBitmap::MAX_BONES; ++b)
        boneMap[b] = group.uses(b) ? pieceSkin->addBone(bones[b].node.get(), bones[b].offset) : -1;

    set->physique = gather(from.physique.get(), map.newToOld);
    for (int i = 0; i < n; ++i) {
        ePhyVertex& record = set->physique->data[i];
        // The limit of three links must match the one in visitTriangleIndices. A link counted here
        // but not there could name a bone outside the group, and its -1 would be stored as 255.
        // Unused slots are set to 0, so they hold no stale source numbers.
        const int links = std::min<int>(record.links, 3);
        for (int l = 0; l < 3; ++l)
            record.bone[l] = l < links ? std::uint8_t(boneMap[record.bone[l]]) : 0;
    }
    set->rebuildAABBTree();
    stripifyGeoSet(*set);

    // A source named "body" gives "body/0", "body/1" and so on.
    piece->setName(eString::format("%s/%i", source->getName().c_str(), k));
    piece->setNoCollideFlags(source->getNoCollideFlags());
    piece->setMaterial(source->getMaterial());
    // A shader's effect is chosen when the mesh is read; the pieces draw with the same one.
    piece->effect = source->effect;
    // Models pick meshes by layer; a piece must stay in its source's.
    piece->setLayerMask(source->getLayerMask());
    // An untextured source is given a texture of this colour later; its pieces must get the same.
    piece->setSurfaceMaterial(source->getSurfaceMaterial());
    piece->setLocalBox(source->getLocalBox());
    piece->setFlags(eNode::LOCAL_BOX_LOCKED, source->hasFlags(eNode::LOCAL_BOX_LOCKED));
    return piece;
}

void takeFromList(AssignList& groups, int index) {
    groups.removeAt(index);
}

} // namespace

// Bone 70 is bit 6 of the second word: 70 >> 6 is 1 and 70 & 63 is 6. Numbers must lie in 0 to
// MAX_BONES - 1. Leaving early for a known bone keeps boneCount equal to the number of set bits.
void AssignBitmap::addBone(int bone) noexcept {
    if (uses(bone))
        return;
    bits[bone >> 6] |= std::uint64_t(1) << (bone & 63);
    ++boneCount;
}

bool AssignBitmap::contains(const AssignBitmap& other) const noexcept {
    return (other.bits[0] & ~bits[0]) == 0 && (other.bits[1] & ~bits[1]) == 0;
}

// With bones {1, 2} here and {2, 5, 9} in other the answer is 2, for 5 and 9.
int AssignBitmap::missing(const AssignBitmap& other) const noexcept {
    return std::popcount(other.bits[0] & ~bits[0]) + std::popcount(other.bits[1] & ~bits[1]);
}

// The count is taken afresh from the bits, since adding the two counts would count common bones
// twice. Triangles are not compared, so the two groups must not share one.
void AssignBitmap::absorb(const AssignBitmap& other) {
    bits[0] |= other.bits[0];
    bits[1] |= other.bits[1];
    boneCount = std::popcount(bits[0]) + std::popcount(bits[1]);
    triangles.insert(triangles.end(), other.triangles.begin(), other.triangles.end());
}

// One pass is not enough, because a slot can grow after it was compared. From {1}, {2}, {1, 2} the
// first pass puts {1, 2} in slot 0 after {2} was passed over, leaving {1, 2}, {2}; the second pass
// joins those.
void absorbSubsets(AssignList& groups) {
    bool merged = true;
    while (merged) {
        merged = false;
        for (int i = 0; i < groups.count(); ++i)
            for (int j = i + 1; j < groups.count();) {
                AssignBitmap& a = *groups[i];
                AssignBitmap& b = *groups[j];
                // The count comparison is a cheap early out: a group with fewer bones cannot
                // contain the other.
                if (a.boneCount >= b.boneCount && a.contains(b)) {
                    a.absorb(b);
                } else if (b.contains(a)) {
                    b.absorb(a);
                    // The larger group moves into slot i, so removing slot j below drops only its
                    // second entry. The reference a must not be used after this.
                    groups[i] = groups[j];
                } else {
                    ++j;
                    continue;
                }
                // j is not advanced, since the removal brings another group to this place.
                takeFromList(groups, j);
                merged = true;
            }
    }
}

// Each turn takes one group out of working, so the loop ends. With a limit of 4 and {1, 2, 3}, {3,
// 4}, {5, 6}, the first group takes {3, 4} for one added bone and reaches 4. {5, 6} would make 6,
// so the first group becomes final, and {5, 6} follows as the last one left.
void partitionBones(AssignList& working, AssignList& final, int maxBonesPerMesh) {
    while (!working.isEmpty()) {
        if (working.count() == 1) {
            final.push(working[0]);
            working.clear();
            break;
        }
        int taken = 0;
        // On equal counts the earlier group wins, here and in the search for the fewest added
        // bones, so the same input gives the same pieces.
        for (int i = 1; i < working.count(); ++i)
            if (working[i]->boneCount > working[taken]->boneCount)
                taken = i;
        AssignBitmap& group = *working[taken];
        int best = -1;
        int fewest = 0;
        for (int i = 0; i < working.count(); ++i) {
            if (i == taken)
                continue;
            const int added = group.missing(*working[i]);
            if (group.boneCount + added <= maxBonesPerMesh && (best < 0 || added < fewest)) {
                best = i;
                fewest = added;
            }
        }
        if (best >= 0) {
            group.absorb(*working[best]);
            takeFromList(working, best);
            // The grown group may now cover others completely; they join at no cost in bones.
            absorbSubsets(working);
        } else {
            // Pushing before removing keeps the group referenced throughout.
            final.push(working[taken]);
            takeFromList(working, taken);
        }
    }
}

// Appends three corners and one group per call, so triangle t has its corners at 3t to 3t + 2. The
// skin records must be known to cover the set's vertices. A bad vertex or bone number is fatal
// before it is used as an index.
void CountBonesToEachTri::visitTriangleIndices(eGeoSet* geoSet, int index0, int index1, int index2) {
    const auto* skin = static_cast<const ePhyTriMesh*>(_mesh->getModifier());
    eRef<AssignBitmap> group(new AssignBitmap(_triangle));
    for (int index : {index0, index1, index2}) {
        if (index < 0 || index >= geoSet->numVertices)
            eErrorf("%s: triangle %i names vertex %i of %i.", pathOf(_mesh), _triangle, index,
                    geoSet->numVertices);
        const ePhyVertex& record = geoSet->physique->data[index];
        // Three links on three vertices make at most 9 different bones per triangle.
        for (int l = 0; l < std::min<int>(record.links, 3); ++l) {
            if (record.bone[l] >= skin->getBones().count())
                eErrorf("%s: vertex %i uses bone %i of a skin of %i bones.", pathOf(_mesh), index,
                        record.bone[l], skin->getBones().count());
            group->addBone(record.bone[l]);
        }
        corners.push_back(index);
    }
    _working.push(group);
    ++_triangle;
}

// The early returns leave the mesh whole and come before the fatal checks, so a mesh that needs no
// split is not refused for its form. Once the checks pass, the pieces are built and attached while
// the source is still in its parent, and the source leaves last.
std::vector<eRef<eTriMesh>> splitSkinnedMesh(eTriMesh* mesh, int maxBonesPerMesh, int maxBonesPerPrimitive,
                                             int heldByCaller) {
    std::vector<eRef<eTriMesh>> standing{eRef<eTriMesh>(mesh)};
    if (mesh->getName().startsWith("shadow")) {
        mesh->setFlags(eNode::VISIBLE | eTriMesh::HIDDEN_BY_MATERIAL, false);
        return standing;
    }
    eModifier* modifier = mesh->getModifier();
    if (!modifier || !modifier->isKindOf(&ePhyTriMesh::typeInfo))
        return standing;
    auto* skin = static_cast<ePhyTriMesh*>(modifier);
    if (skin->getBones().count() <= maxBonesPerMesh)
        return standing;

    if (eModifier* inner = skin->getInner())
        eErrorf("BoneSplitter: pre modifier not supported.\n(mesh: %s, preMod: %s).", pathOf(mesh),
                inner->getTypeInfo()->name());
    eGeoSet* set = mesh->getGeoSet();
    if (!set || !set->indices)
        eErrorf("BoneSplitter: linear geosets are not supported.\n(mesh: %s.)", pathOf(mesh));
    if (skin->getBones().count() > ePhyTriMesh::MAX_BONES)
        eErrorf("BoneSplitter: something went wrong: skinMod->numBones() = %i.\n(mesh: %s.)",
                skin->getBones().count(), pathOf(mesh));
    // The set is reworked in place below, which would reach any other holder.
    if (set->refCount() > 1)
        eErrorf("BoneSplitter: something went wrong: gs->getRefCount() = %i.\n(mesh: %s.)", set->refCount(),
                pathOf(mesh));
    eGroup* parent = mesh->getParent();
    // standing holds one reference of its own.
    if (mesh->refCount() > (parent ? 1 : 0) + heldByCaller + 1)
        eErrorf("BoneSplitter: something went wrong: mesh->getRefCount() = %i.\n(mesh: %s.)",
                mesh->refCount() - 1 - heldByCaller, pathOf(mesh));
    set->destripify();
    // Pieces are gathered from the plain arrays, so a set that already has built buffers or packed
    // vertices is refused.
    if (set->staticBuffer || set->skinnedVertexBuffer || set->packedVertices || set->packedSkinVertices)
        eErrorf("BoneSplitter: compiled.\n(mesh: %s.)", pathOf(mesh));
    checkVertexArrays(mesh, *set);

    AssignList working;
    AssignList final;
    CountBonesToEachTri count(mesh, working, final);
    set->forEachTriangle(count);
    int bonesPerPrimitive = 0;
    for (int i = 0; i < working.count(); ++i)
        bonesPerPrimitive = std::max(bonesPerPrimitive, working[i]->boneCount);
    if (bonesPerPrimitive > maxBonesPerPrimitive)
        eErrorf("%s: mesh has max %i bones per primitive, limit is %i.", pathOf(mesh), bonesPerPrimitive,
                maxBonesPerPrimitive);
    absorbSubsets(working);
    // Without triangles there is nothing to put in its place: the mesh stays as it is.
    if (working.isEmpty() || (bonesPerPrimitive > maxBonesPerMesh && working.count() == 1) || !parent) {
        // The set was destripified above; a mesh that stays whole gets its strips back.
        stripifyGeoSet(*set);
        return standing;
    }
    partitionBones(working, final, maxBonesPerMesh);
    if (mesh->getALBox())
        eErrorf("%s: albox with skinning.", pathOf(mesh));

    // This drops our reference to the source, which its parent still holds. A single final group
    // also becomes a new piece, its skin reduced to the bones its triangles use.
    standing.clear();
    const int place = parent->indexOfChild(mesh);
    for (int k = 0; k < final.count(); ++k) {
        standing.push_back(buildPiece(mesh, *skin, *final[k], count.corners, k));
        // With the source at place 2, three pieces go in at 2, 3 and 4 and keep their order, while
        // the source moves back to 5.
        parent->attachChild(standing.back(), place + k);
    }
    skin->clearBones();
    // The parent may hold the last reference; this one keeps the mesh alive until the function
    // returns.
    eRef<eTriMesh> keep(mesh);
    parent->detachChild(mesh);
    return standing;
}

int BoneSplitter::visit(eNode* node) {
    if (!node->isKindOf(&eTriMesh::typeInfo))
        return TRAVERSE_CONTINUE;
    auto* mesh = static_cast<eTriMesh*>(node);
    // The group walking the tree holds the mesh while it is visited.
    std::vector<eRef<eTriMesh>> standing = splitSkinnedMesh(mesh, maxBonesPerMesh, maxBonesPerPrimitive, 1);
    // The size alone does not tell a split, since a split can also yield one piece; the pointer
    // decides.
    return standing.size() == 1 && standing[0].get() == mesh ? TRAVERSE_CONTINUE : TRAVERSE_DETACH;
}

void splitBones(eNode* root, int maxBonesPerMesh, int maxBonesPerPrimitive) {
    if (!root)
        return;
    BoneSplitter splitter(maxBonesPerMesh, maxBonesPerPrimitive);
    root->traverse(splitter);
}
