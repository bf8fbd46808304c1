// Edits of a geometry set. Every array is made private before it changes: one that another holder
// shares, or that is the source of the same edit, is first replaced by its own clone.
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/geometry/geo_set_cow.h"
#include "engine/scene/geometry/tri_action.h"
#include "lang/math/matrix4.h"
#include "lang/math/srp.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Leaves the slot with an array of exactly n elements. An array that already has that length is
// not touched, shared or not, so a repeated call with the same n costs no clone and breaks no
// sharing.
template <class A>
void resizeOrCreate(eRef<A>& slot, int n) {
    if (!slot) {
        slot = new A(n);
        return;
    }
    if (slot->count != n)
        writableArray(slot)->resize(n);
}

template <class A>
void remapPrivately(eRef<A>& slot, const eGeoArray<ushort>& list) {
    if (slot && slot->count > 0)
        writableArray(slot)->remap(list);
}

// Passing other to writableArray covers a set appended to itself: slot and source are then the
// same array, and the clone keeps the elements being read apart from the array that grows.
template <class A>
void appendPrivately(eRef<A>& slot, const A* other) {
    if (slot && other && other->count > 0)
        writableArray(slot, other)->append(*other);
}

// n elements of value behind the array's own.
template <class A, class T>
void appendFilled(eRef<A>& slot, int n, const T& value) {
    if (!slot || n <= 0)
        return;
    // The old count is taken before the resize, so just the new tail is filled: 4 elements and n =
    // 2 set elements 4 and 5.
    A* array = writableArray(slot);
    int old = array->count;
    array->resize(old + n);
    for (int i = old; i < array->count; ++i)
        array->data[i] = value;
}

// t = 0 gives a and t = 1 gives b; t is not clamped, so values outside that range extrapolate. The
// overloads let interpolate work on whichever element type an array holds.
ePoint4 blend(const ePoint4& a, const ePoint4& b, float t) {
    float s = 1.0f - t;
    return ePoint4(s * a.x + t * b.x, s * a.y + t * b.y, s * a.z + t * b.z, s * a.w + t * b.w);
}
ePoint3 blend(const ePoint3& a, const ePoint3& b, float t) {
    float s = 1.0f - t;
    return ePoint3(s * a.x + t * b.x, s * a.y + t * b.y, s * a.z + t * b.z);
}
ePoint2 blend(const ePoint2& a, const ePoint2& b, float t) {
    float s = 1.0f - t;
    return ePoint2(s * a.x + t * b.x, s * a.y + t * b.y);
}

// Element `to` becomes the blend of elements a and b; vertices the array does not hold are left.
template <class A>
void interpolate(A* array, int a, int b, float t, int to) {
    // A stream whose flag is clear was not grown by setNumVertices, so `to` can lie behind its
    // end; such a stream is skipped.
    if (!array || a < 0 || b < 0 || a >= array->count || b >= array->count || to >= array->count)
        return;
    array->data[to] = blend(array->data[a], array->data[b], t);
}

} // namespace

// The flags decide which streams must exist: a set flag creates a missing array, a clear one
// leaves an existing array at its old length. Tangents and binormals have no flag and are resized
// just when present. Indices, strips and the skinning arrays are not changed here.
void eGeoSet::setNumVertices(int n) {
    numVertices = n;
    if (flags & NORMALS)
        resizeOrCreate(normals[0], n);
    if (flags & POSITIONS)
        resizeOrCreate(points[0], n);
    if (flags & COLORS)
        resizeOrCreate(colors, n);
    // The count is clamped to the size of the fixed table, so a larger numTexCoordArrays cannot
    // index past texCoords.
    if (flags & TEXCOORDS)
        for (int i = 0; i < std::min(numTexCoordArrays, int(MAX_TEXCOORD_ARRAYS)); ++i)
            resizeOrCreate(texCoords[i], n);
    // Private too: a tangent array shared with a set of another size must keep its length.
    if (tangents)
        resizeOrCreate(tangents, n);
    if (binormals)
        resizeOrCreate(binormals, n);
}

// With bits = 0 this adds no stream but brings the flagged ones to numVertices elements;
// expandIndices, transform and append start that way so that they work on streams of matching
// length.
void eGeoSet::addArrays(std::uint32_t bits) {
    flags |= bits;
    setNumVertices(numVertices);
}

// Three indices a triangle, so n = 4 gives 12. The strips stay as they are, so this is meant for a
// plain triangle list.
void eGeoSet::setNumTriangles(int n) {
    resizeOrCreate(indices, 3 * n);
}

int eGeoSet::addInterpolatedVertex(int a, int b, float t) {
    int to = numVertices;
    setNumVertices(numVertices + 1);
    // The arrays are fetched after the resize, because setNumVertices may have put a clone or a
    // new array into the slot.
    interpolate(normals[0].get(), a, b, t, to);
    interpolate(points[0].get(), a, b, t, to);
    interpolate(colors.get(), a, b, t, to);
    for (int i = 0; i < std::min(numTexCoordArrays, int(MAX_TEXCOORD_ARRAYS)); ++i)
        interpolate(texCoords[i].get(), a, b, t, to);
    interpolate(binormals.get(), a, b, t, to);
    interpolate(tangents.get(), a, b, t, to);
    return to;
}

namespace {

// The triangles of strips over a sequence (the index list, or the vertices in order): with a
// and b the strip's first two entries, every further entry c gives (a, b, c), then replaces a
// after an even position and b after an odd one. Strips that run past the sequence end there.
template <class Emit>
void walkStrips(const eGeoArray<ushort>& strips, const eGeoArray<ushort>* indices, int sequenceLength,
                Emit&& emit) {
    auto at = [&](int i) { return indices ? int(indices->data[i]) : i; };
    int start = 0;
    for (int s = 0; s < strips.count && start < sequenceLength; ++s) {
        // A strip is cut at the end of the sequence: with 10 entries and strips of 6 and 8, the
        // second starts at entry 6 and keeps 4 entries, hence 2 triangles.
        int length = std::min(int(strips.data[s]), sequenceLength - start);
        if (length >= 2) {
            int a = at(start);
            int b = at(start + 1);
            for (int k = 2; k < length; ++k) {
                int c = at(start + k);
                emit(a, b, c);
                // Replacing a and b in turn keeps the winding the same along the strip: entries 0
                // 1 2 3 4 give (0, 1, 2), (2, 1, 3), (2, 3, 4).
                if (k % 2 == 0)
                    a = c;
                else
                    b = c;
            }
        }
        // Advances by the declared length, not the cut one, so a strip that overruns the sequence
        // also ends the loop.
        start += strips.data[s];
    }
}

int sequenceLengthOf(const eGeoSet& set) {
    return set.indices ? set.indices->count : std::max(set.numVertices, 0);
}

} // namespace

// The triangles are collected in a separate list first, since the walk still reads the old strips
// and indices. The set ends up with an index list even if its strips ran over the vertices in
// order.
void eGeoSet::destripify() {
    if (!strips)
        return;
    std::vector<ushort> list;
    // The estimate can be negative, as for one strip over a single index (1 - 2 = -1); unclamped,
    // the cast would ask for an enormous reservation.
    list.reserve(std::size_t(std::max(getNumTriangles(), 0)) * 3);
    walkStrips(*strips, indices, sequenceLengthOf(*this), [&](int a, int b, int c) {
        list.push_back(ushort(a));
        list.push_back(ushort(b));
        list.push_back(ushort(c));
    });
    eGeoArray<ushort>* built = new eGeoArray<ushort>(int(list.size()));
    if (!list.empty())
        std::memcpy(built->data, list.data(), list.size() * sizeof(ushort));
    indices = built;
    strips = nullptr;
}

void eGeoSet::flipWinding() {
    if (!indices || numVertices < 1)
        return;
    // Strips go first, because swapping entries inside a strip would not reverse its triangles one
    // by one. In a list (0, 1, 2) simply becomes (2, 1, 0).
    destripify();
    eGeoArray<ushort>* list = writableArray(indices);
    for (int k = 0; k + 2 < list->count; k += 3)
        std::swap(list->data[k], list->data[k + 2]);
}

// Gives each index entry a vertex of its own: indices 0 1 2 2 1 3 turn 4 vertices into 6, used in
// order. Strips remain valid, since their lengths now count vertices where they counted index
// entries. The skinning arrays follow the same list as the other streams.
void eGeoSet::expandIndices() {
    if (!indices)
        return;
    addArrays(0);
    // Held here: a remapped array could be the index list itself in a hostile set.
    eRef<eGeoArray<ushort>> list = indices;
    remapPrivately(points[0], *list);
    remapPrivately(normals[0], *list);
    remapPrivately(colors, *list);
    remapPrivately(tangents, *list);
    remapPrivately(binormals, *list);
    for (int i = 0; i < std::min(numTexCoordArrays, int(MAX_TEXCOORD_ARRAYS)); ++i)
        remapPrivately(texCoords[i], *list);
    remapPrivately(physique, *list);
    remapPrivately(skinPoints, *list);
    remapPrivately(skinNormals, *list);
    numVertices = list->count;
    indices = nullptr;
    rebuildAABBTree();
}

void eGeoSet::transform(const eSRP& srp) {
    addArrays(0);
    eMatrix4 matrix = srp.toMatrix4();
    if (e3fXArray* current = points[currentCopy]) {
        eCloner cloner;
        auto* moved = static_cast<e3fXArray*>(cloner.clone(current));
        for (int i = 0; i < moved->count; ++i) {
            ePoint4& p = moved->data[i];
            // w = 1 lets the translation act on positions; the normals below use w = 0, so they
            // are turned and scaled but not moved.
            p = matrix.transform(ePoint4(p.x, p.y, p.z, 1.0f));
        }
        points[0] = moved;
    }
    if (e3fXArray* current = normals[currentCopy]) {
        eCloner cloner;
        auto* turned = static_cast<e3fXArray*>(cloner.clone(current));
        for (int i = 0; i < turned->count; ++i) {
            ePoint4& n = turned->data[i];
            ePoint4 t = matrix.transform(ePoint4(n.x, n.y, n.z, 0.0f));
            // The scale in the matrix changes the length of a normal, so it is made a unit vector
            // again.
            ePoint3 unit = ePoint3(t.x, t.y, t.z).normalized();
            n = ePoint4(unit.x, unit.y, unit.z, t.w);
        }
        normals[0] = turned;
    }
    // A negative scale negates both edges of a triangle, which leaves their cross product as it
    // was, while the normals above were negated. Reversing the winding makes the two agree again.
    if (srp.scale < 0.0f)
        flipWinding();
    rebuildAABBTree();
}

void eGeoSet::append(eGeoSet* other) {
    addArrays(0);
    // Held for the whole edit: other may be this set.
    eRef<eGeoSet> keep = other;
    // Both counts are read before numVertices grows; when a set is appended to itself they would
    // otherwise change during the edit.
    const int offset = numVertices;
    const int added = std::max(other->numVertices, 0);
    // These references keep the source arrays alive and at their old contents while this set's
    // slots are replaced, and the extra holder makes writableArray clone a shared one.
    eRef<eGeoArray<ushort>> otherIndices = other->indices;
    eRef<e3fXArray> otherNormals = other->normals[0];
    eRef<e3fXArray> otherPoints = other->points[0];
    eRef<eGeoArray<ePoint4>> otherColors = other->colors;
    eRef<eGeoArray<ePoint3>> otherTangents = other->tangents;
    eRef<eGeoArray<ePoint3>> otherBinormals = other->binormals;
    eRef<eGeoArray<ushort>> otherStrips = other->strips;
    eRef<eGeoArray<ePoint2>> otherTexCoords[MAX_TEXCOORD_ARRAYS];
    for (int i = 0; i < std::min(other->numTexCoordArrays, int(MAX_TEXCOORD_ARRAYS)); ++i)
        otherTexCoords[i] = other->texCoords[i];

    if (indices) {
        eGeoArray<ushort>* list = writableArray(indices, otherIndices.get());
        if (otherIndices) {
            list->appendOffset(*otherIndices, offset);
        } else {
            // A set without an index list uses its vertices in order.
            int old = list->count;
            // With 8 vertices here and 3 added, the new entries are 8, 9 and 10.
            list->resize(old + added);
            for (int i = 0; i < added; ++i)
                list->data[old + i] = ushort(offset + i);
        }
    }
    numVertices += added;
    if (strips)
        appendPrivately(strips, otherStrips.get());
    appendPrivately(normals[0], otherNormals.get());
    appendPrivately(points[0], otherPoints.get());
    // A colour stream of this set must stay as long as its vertices, so a source without colours
    // contributes zeros; texture coordinates below are treated alike.
    if (colors) {
        if (otherColors)
            appendPrivately(colors, otherColors.get());
        else
            appendFilled(colors, added, ePoint4(0, 0, 0, 0));
    }
    if (tangents && otherTangents)
        appendPrivately(tangents, otherTangents.get());
    if (binormals && otherBinormals)
        appendPrivately(binormals, otherBinormals.get());
    for (int i = 0; i < std::min(numTexCoordArrays, int(MAX_TEXCOORD_ARRAYS)); ++i) {
        if (!texCoords[i])
            continue;
        if (otherTexCoords[i])
            appendPrivately(texCoords[i], otherTexCoords[i].get());
        else
            appendFilled(texCoords[i], added, ePoint2(0, 0));
    }
    rebuildAABBTree();
}

// Strips are tested first because the index list then holds strip entries, not triples. Without
// either, vertices are taken in threes and a remainder is dropped: 8 vertices give 2 triangles.
// The action must not replace the strips or indices during a strip walk, which refers to the
// arrays directly.
void eGeoSet::forEachTriangle(eTriAction& action) {
    if (strips) {
        walkStrips(*strips, indices, sequenceLengthOf(*this),
                   [&](int a, int b, int c) { action.visitTriangleIndices(this, a, b, c); });
        return;
    }
    if (indices) {
        for (int k = 0; k + 2 < indices->count; k += 3)
            action.visitTriangleIndices(this, indices->data[k], indices->data[k + 1], indices->data[k + 2]);
        return;
    }
    for (int k = 0; k < numVertices / 3; ++k)
        action.visitTriangleIndices(this, 3 * k, 3 * k + 1, 3 * k + 2);
}

void eGeoSet::repairTangentFrame() {
    const e3fXArray* normal = normals[currentCopy];
    if (!texCoords[0] || !normal || !tangents)
        return;
    // Noted before the array is created, since fresh elements say nothing about the side a
    // binormal was on.
    const bool hadBinormals = binormals;
    if (!binormals) {
        const e3fXArray* positions = points[currentCopy];
        binormals = new eGeoArray<ePoint3>(positions ? positions->count : tangents->count);
    }
    int n = std::min({int(tangents->count), int(normal->count), int(binormals->count)});
    for (int i = 0; i < n; ++i) {
        ePoint3 nv(normal->data[i].x, normal->data[i].y, normal->data[i].z);
        ePoint3 t = tangents->data[i];
        // Subtracts the part of the tangent along the normal, which presumes unit normals. Normal
        // (0, 0, 1) and tangent (0.6, 0, 0.8) give (0.6, 0, 0), then (1, 0, 0), and the binormal
        // (0, 1, 0). An old binormal of (0, -1, 0) has a negative dot product with that, so the
        // result is turned to (0, -1, 0), as mirrored texture mapping needs.
        ePoint3 repaired = (t - nv * nv.dot(t)).normalized();
        ePoint3 b = nv.cross(repaired);
        if (hadBinormals && binormals->data[i].dot(b) < 0.0f)
            b = -b;
        tangents->data[i] = repaired;
        binormals->data[i] = b.normalized();
    }
}
