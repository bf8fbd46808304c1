/*
 * Readies mesh geometry below a root in two separate passes. The first takes one primitive and one
 * texture layer at a time, moves the coordinates by whole units on private copies of the vertices,
 * and cuts strips whose coordinates spread too far. The second packs the vertex sets.
 * PrimitiveNormalizer judges and shifts one run of the index list, while normalizeArray chooses
 * the runs and calls splitStrip for a strip that is too wide. The first pass skips sets that have
 * packedVertices, so it has to run before the second.
 */
#include "engine/build/geometry_preparation.h"

#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/geometry/geo_set_cow.h"
#include "engine/scene/loading/scene_preparation.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/text_utils.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Indices are 16-bit: 65535 is the highest vertex one can name, so a set holds at most 65536.
constexpr int MAX_INDEXED_VERTICES = 0x10000;

// An array that is absent, or whose length differs from the vertex count, is left as it is.
template <class A>
void repeatVertex(eRef<A>& slot, int n, int count) {
    if (!slot || slot->count != count)
        return;
    A* array = writableArray(slot);
    array->resize(count + 1);
    array->data[count] = array->data[n];
}

// A new last vertex whose every per-vertex array repeats vertex n.
int appendVertexCopy(eGeoSet& set, int n) {
    const int count = set.numVertices;
    for (auto& slot : set.points)
        repeatVertex(slot, n, count);
    for (auto& slot : set.normals)
        repeatVertex(slot, n, count);
    for (auto& slot : set.texCoords)
        repeatVertex(slot, n, count);
    repeatVertex(set.colors, n, count);
    repeatVertex(set.tangents, n, count);
    repeatVertex(set.binormals, n, count);
    repeatVertex(set.physique, n, count);
    repeatVertex(set.skinPoints, n, count);
    repeatVertex(set.skinNormals, n, count);
    // Raised only after the arrays have grown, since repeatVertex compares their lengths with the
    // old count. With 100 vertices the copy lands at index 100 and the count becomes 101.
    set.numVertices = count + 1;
    return count;
}

// One coordinate array of one mesh, primitive by primitive (a run of the index list).
class PrimitiveNormalizer {
public:
    PrimitiveNormalizer(eTriMesh& mesh, eGeoSet& set, const eTexture& layer, int array)
        : _mesh(mesh), _set(set), _array(array) {
        _clampU = (layer.flags & eTexture::CLAMP_U) != 0;
        _clampV = (layer.flags & eTexture::CLAMP_V) != 0;
        // Without a transform both scales stay 1 and the limit is TEXCOORD_LIMIT itself.
        if (layer.transform) {
            _scaleU = layer.transform->getScaleU(0.0f);
            _scaleV = layer.transform->getScaleV(0.0f);
        }
    }

    enum Fit { FITS, SHIFTS, CANNOT };

    // Whether the run at [start, start + length) fits, fits after a shift by whole units, or not.
    Fit fit(int start, int length) {
        Base base = baseOf(start, length);
        return base.fit;
    }

    // Shifts the run when it needs and allows it; false when it cannot be normalised.
    bool normalize(int start, int length) {
        Base base = baseOf(start, length);
        if (base.fit == CANNOT)
            return false;
        if (base.fit == SHIFTS)
            shift(start, length, base.u, base.v);
        return true;
    }

    bool changed() const { return _changed; }

private:
    struct Base {
        Fit fit;
        float u, v;
    };

    // Judges the run by its extreme coordinates. With scale 1 and U from 30.25 to 31.5, the
    // maximum exceeds 28.8 but lies only 1.5 above the base 30, so the run shifts by 30 and ends
    // up at 0.25 to 1.5. A scale of 2 would halve the limit to 14.4.
    Base baseOf(int start, int length) {
        const eGeoArray<ePoint2>& coords = *_set.texCoords[_array];
        float minU = 0, minV = 0, maxU = 0, maxV = 0;
        for (int p = start; p < start + length; ++p) {
            int vertex = vertexAt(p);
            if (vertex >= coords.count)
                eErrorf("normalizeIndexedTexCoords: %s - index %i beyond %i vertices.",
                        _mesh.getFullName().c_str(), vertex, coords.count);
            const ePoint2& c = coords.data[vertex];
            if (p == start) {
                minU = maxU = c.x;
                minV = maxV = c.y;
            }
            minU = std::min(minU, c.x);
            minV = std::min(minV, c.y);
            maxU = std::max(maxU, c.x);
            maxV = std::max(maxV, c.y);
        }
        // A repeating texture looks the same after a whole-unit move. On a clamped axis a move
        // would show, so its base stays 0.
        float baseU = _clampU ? 0.0f : std::floor(minU);
        float baseV = _clampV ? 0.0f : std::floor(minV);
        // Dividing by a scale this near zero would give a huge or infinite limit, so the run
        // simply counts as fitting.
        if (std::fabs(_scaleU) < 1e-6f || std::fabs(_scaleV) < 1e-6f)
            return {FITS, 0, 0};
        float limitU = TEXCOORD_LIMIT / _scaleU;
        float limitV = TEXCOORD_LIMIT / _scaleV;
        if (baseU >= -limitU && baseV >= -limitV && maxU <= limitU && maxV <= limitV)
            return {FITS, 0, 0};
        // Written so that a coordinate that is not a number cannot pass.
        if (!(std::fabs(maxU - baseU) < limitU) || !(std::fabs(maxV - baseV) < limitV))
            return {CANNOT, 0, 0};
        return {SHIFTS, baseU, baseV};
    }

    int vertexAt(int position) const { return _set.indices->data[position]; }

    // Every position of the run gets a copy of its vertex, moved by the base.
    void shift(int start, int length, float baseU, float baseV) {
        eGeoArray<ushort>* indices = writableArray(_set.indices);
        for (int p = start; p < start + length; ++p) {
            // Tested before the vertex is added, so the highest index handed out is 65535 and the
            // cast to ushort loses nothing.
            if (_set.numVertices >= MAX_INDEXED_VERTICES)
                eErrorf("normalizeIndexedTexCoords: %s - more than %i vertices.", _mesh.getFullName().c_str(),
                        MAX_INDEXED_VERTICES);
            // The old vertex is not altered because other primitives may still use it. A vertex
            // named twice in the run gets two copies.
            int copy = appendVertexCopy(_set, indices->data[p]);
            indices->data[p] = ushort(copy);
            // Looked up again for each position, because adding a vertex can replace or reallocate
            // the array.
            ePoint2& c = _set.texCoords[_array]->data[copy];
            c.x -= baseU;
            c.y -= baseV;
        }
        _changed = true;
    }

    eTriMesh& _mesh;
    eGeoSet& _set;
    int _array;
    bool _clampU = false;
    bool _clampV = false;
    float _scaleU = 1.0f;
    float _scaleV = 1.0f;
    bool _changed = false;
};

// Strip j, starting at start, cut after a prefix that fits: the prefix's last two indices start
// the remainder, so the triangles stay the same. Answers the prefix length.
int splitStrip(eGeoSet& set, PrimitiveNormalizer& normalizer, int j, int start, int length) {
    // Prefix lengths are even so that the remainder starts on an even triangle and keeps its
    // winding. Four is used even when it does not fit. Callers pass lengths above 4, so the
    // remainder is at least two indices shorter than the strip and repeated cutting comes to an
    // end.
    int prefix = 4;
    for (int tried = 4; tried < length && normalizer.fit(start, tried) != PrimitiveNormalizer::CANNOT;
         tried += 2)
        prefix = tried;
    eGeoArray<ushort>* strips = writableArray(set.strips);
    strips->resize(strips->count + 1);
    std::memmove(strips->data + j + 2, strips->data + j + 1,
                 std::size_t(strips->count - j - 2) * sizeof(ushort));
    strips->data[j] = ushort(prefix);
    // The repeated pair counts towards the remainder: a strip of 10 cut at 6 becomes 6 and 6,
    // which is 4 + 4 triangles, the same 8 as before.
    strips->data[j + 1] = ushort(length - prefix + 2);
    eGeoArray<ushort>* indices = writableArray(set.indices);
    const int at = start + prefix;
    indices->resize(indices->count + 2);
    std::memmove(indices->data + at + 2, indices->data + at,
                 std::size_t(indices->count - at - 2) * sizeof(ushort));
    indices->data[at] = indices->data[at - 2];
    indices->data[at + 1] = indices->data[at - 1];
    return prefix;
}

void normalizeArray(eTriMesh& mesh, eGeoSet& set, const eTexture& layer, int array, bool& changed) {
    if (!set.texCoords[array])
        return;
    PrimitiveNormalizer normalizer(mesh, set, layer, array);
    // Shifting rewrites indices in place, so a triangle list keeps its length. One or two indices
    // left over at the end are ignored.
    const int sequence = set.indices->count;
    if (!set.strips) {
        for (int start = 0; start + 3 <= sequence; start += 3)
            normalizer.normalize(start, 3);
    } else {
        int start = 0;
        // Both counts are read afresh each round because splitStrip lengthens the two arrays.
        for (int j = 0; j < set.strips->count && start < set.indices->count; ++j) {
            const int length = std::min(int(set.strips->data[j]), set.indices->count - start);
            if (!normalizer.normalize(start, length) && length > 4) {
                int prefix = splitStrip(set, normalizer, j, start, length);
                normalizer.normalize(start, prefix);
                // Advances by the prefix alone, so the next round begins at the repeated pair and
                // treats the remainder as strip j + 1, which may be cut again.
                start += prefix;
                continue;
            }
            start += length;
        }
    }
    changed = changed || normalizer.changed();
}

class NormalizeIndexedTexCoords final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (!node->isKindOf(&eTriMesh::typeInfo))
            return TRAVERSE_CONTINUE;
        auto* mesh = static_cast<eTriMesh*>(node);
        eMaterial* material = mesh->getMaterial();
        eGeoSet* set = mesh->getGeoSet();
        // Coordinate array k is paired with material layer k, which makes no sense when the counts
        // differ.
        if (!material || mesh->getModifier() || !set || set->packedVertices || !set->indices ||
            set->numTexCoordArrays != material->layers.count())
            return TRAVERSE_CONTINUE;
        bool changed = false;
        for (int k = 0; k < set->numTexCoordArrays && k < eGeoSet::MAX_TEXCOORD_ARRAYS; ++k)
            if (material->layers[k])
                normalizeArray(*mesh, *set, *material->layers[k], k, changed);
        if (changed)
            set->rebuildAABBTree();
        return TRAVERSE_CONTINUE;
    }
};

// A text shorter than the prefix fails at its terminating zero, so nothing beyond it is read. The
// casts keep negative values away from tolower.
bool strStartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix)
        if (std::tolower(static_cast<unsigned char>(*text)) !=
            std::tolower(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

class QG final : public eTraverseAction {
public:
    int visit(eNode* node) override {
        if (!node->isKindOf(&eTriMesh::typeInfo))
            return TRAVERSE_CONTINUE;
        auto* mesh = static_cast<eTriMesh*>(node);
        eModifier* modifier = mesh->getModifier();
        if (modifier && !modifier->isKindOf(&ePhyTriMesh::typeInfo))
            return TRAVERSE_CONTINUE;
        const char* name = mesh->getName().c_str();
        if (strStartsWithNoCase(name, "naviMesh") || strStartsWithNoCase(name, "shadow") ||
            strStartsWithNoCase(name, "+shadow"))
            return TRAVERSE_CONTINUE;
        // The result is dropped: the call is made for its effect on the mesh, ahead of the
        // packing.
        mesh->getLocalBox();
        if (eGeoSet* set = mesh->getGeoSet())
            set->pack(mesh->getMaterial());
        return TRAVERSE_CONTINUE;
    }
};

} // namespace

void normalizeIndexedTexCoords(eNode* root) {
    // Has to come first, because the limits are worked out from the scales still left in the
    // layers.
    unscaleTexCoords(root);
    NormalizeIndexedTexCoords action;
    root->traverse(action);
}

void quantizeGeometry(eNode* root) {
    QG action;
    root->traverse(action);
}
