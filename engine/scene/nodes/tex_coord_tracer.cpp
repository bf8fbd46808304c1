/*
 * Turns the nearest triangle hit of a line trace into surface data: the mesh, its material,
 * texture coordinates, a normal and the hit point. The trace calls first reset the results and
 * then leave the search to eClosestDistanceTracer. onNearestHit() fills them in by weighting the
 * triangle's three corners, reading their attributes from whichever vertex format the set uses,
 * and carrying normal and point through nodeSRP. The results stay in the tracer until the next
 * trace, and only the first textureSetCount coordinates count.
 */
#include "engine/scene/nodes/tex_coord_tracer.h"

#include "engine/material/material.h"
#include "engine/scene/geometry/aabb_tree.h"
#include "engine/scene/geometry/packed_vertex.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/trash.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// What one vertex carries besides its position.
struct VertexAttributes {
    // Stays zero when the set has no normals, a case onNearestHit() allows for.
    ePoint3 normal{0.0f, 0.0f, 0.0f};
    ePoint2 texCoords[eTexCoordTracer::MAX_TEXTURE_SETS] = {};
};

// Copies the bytes out because a field in a packed record need not be aligned for T. The caller
// must keep offset and size within the record.
template <class T>
T readAt(const std::uint8_t* record, int offset) {
    T value;
    std::memcpy(&value, record + offset, sizeof(T));
    return value;
}

// The texture sets a vertex of this set can report: packed records hold one (two with a light map).
int readableTextureSets(const eGeoSet& set) {
    // The upper limit is also the size of the coordinate arrays, so the result can bound loops
    // over them. A set claiming three arrays reports up to three as floats, two with a light map
    // and one in other packed formats.
    int wanted = std::clamp(int(set.numTexCoordArrays), 0, eTexCoordTracer::MAX_TEXTURE_SETS);
    switch (set.vertexFormat) {
    case VERTEX_FORMAT_FLOAT:
        return wanted;
    case VERTEX_FORMAT_LIGHTMAP:
        return std::min(wanted, 2);
    default:
        return std::min(wanted, 1);
    }
}

// Data that is absent or too short leaves zeros instead of failing. The vertex must not be
// negative, and sets must come from readableTextureSets() for the same set.
VertexAttributes readVertex(const eGeoSet& set, int vertex, int sets) {
    VertexAttributes out;
    if (set.vertexFormat == VERTEX_FORMAT_FLOAT) {
        // Normals are taken from the set's current copy, while texture coordinates have one array
        // per texture set.
        if (const e3fXArray* normals = set.normals[set.currentCopy]; normals && vertex < normals->count) {
            const ePoint4& n = (*normals)[vertex];
            out.normal = ePoint3(n.x, n.y, n.z);
        }
        for (int k = 0; k < sets; ++k)
            if (const auto* coords = set.texCoords[k].get(); coords && vertex < coords->count)
                out.texCoords[k] = (*coords)[vertex];
        return out;
    }
    if (!set.packedVertices || vertex >= set.numVertices)
        return out;
    // Widened before multiplying, so a large set cannot overflow int.
    const std::uint8_t* record = set.packedVertices + std::size_t(vertex) * set.packedStride;
    if (set.vertexFormat == VERTEX_FORMAT_SKINNED) {
        // The skinned record holds only the coordinate; the rest pose keeps the normal.
        out.texCoords[0] = ePoint2(fixedS16ToFloat(readAt<std::int16_t>(record, 0), TEXCOORD_BITS),
                                   fixedS16ToFloat(readAt<std::int16_t>(record, 2), TEXCOORD_BITS));
        if (set.packedSkinVertices) {
            const std::uint8_t* skin =
                set.packedSkinVertices + std::size_t(vertex) * sizeof(ePackedSkinRecord);
            out.normal = ePoint3(fixedS16ToFloat(readAt<std::int16_t>(skin, 6), SKIN_NORMAL_BITS),
                                 fixedS16ToFloat(readAt<std::int16_t>(skin, 8), SKIN_NORMAL_BITS),
                                 fixedS16ToFloat(readAt<std::int16_t>(skin, 10), SKIN_NORMAL_BITS));
        }
        return out;
    }
    // Signed bytes in steps of 1/64: 64 reads as 1.0 and -32 as -0.5. Coordinates are in steps of
    // 1/1024, so 512 is 0.5, and set 1 starts four bytes after set 0, at byte 14.
    out.normal = ePoint3(readAt<std::int8_t>(record, 6) / 64.0f, readAt<std::int8_t>(record, 7) / 64.0f,
                         readAt<std::int8_t>(record, 8) / 64.0f);
    for (int k = 0; k < sets; ++k)
        out.texCoords[k] = ePoint2(readAt<std::int16_t>(record, 10 + 4 * k) / 1024.0f,
                                   readAt<std::int16_t>(record, 12 + 4 * k) / 1024.0f);
    return out;
}

} // namespace

// Solves h - p2 = w0 * (p0 - p2) + w1 * (p1 - p2) through dot products; the third weight makes the
// sum 1. With corners (1,0,0), (0,1,0), (0,0,0) and h = (0.25,0.5,0), d is 1 and the weights are
// 0.25, 0.5, 0.25. A point outside the triangle gets a negative weight.
ePoint3 barycentricWeights(const ePoint3& h, const ePoint3& p0, const ePoint3& p1, const ePoint3& p2) {
    ePoint3 a = p0 - p2, b = p1 - p2, w = h - p2;
    float e = b.dot(b), g = a.dot(a), k = a.dot(b);
    float d = e * g - k * k;
    // A triangle without area has d = 0 and gives its first corner full weight. Written as a
    // negation so that a NaN is caught too.
    if (!(std::fabs(d) > 0.0f))
        return ePoint3(1.0f, 0.0f, 0.0f);
    float w0 = (e * a.dot(w) - k * b.dot(w)) / d;
    float w1 = (g * b.dot(w) - k * a.dot(w)) / d;
    return ePoint3(w0, w1, 1.0f - w0 - w1);
}

// The weights are used as given, so they must sum to 1 or the result is scaled.
ePoint2 barycentricInterpolate(const ePoint3& w, const ePoint2& a, const ePoint2& b, const ePoint2& c) {
    return ePoint2(w.x * a.x + w.y * b.x + w.z * c.x, w.x * a.y + w.y * b.y + w.z * c.y);
}

ePoint3 barycentricInterpolate(const ePoint3& w, const ePoint3& a, const ePoint3& b, const ePoint3& c) {
    return a * w.x + b * w.y + c * w.z;
}

ePoint4 barycentricInterpolate(const ePoint3& w, const ePoint4& a, const ePoint4& b, const ePoint4& c) {
    return ePoint4(w.x * a.x + w.y * b.x + w.z * c.x, w.x * a.y + w.y * b.y + w.z * c.y,
                   w.x * a.z + w.y * b.z + w.z * c.z, w.x * a.w + w.y * b.w + w.z * c.w);
}

void eTexCoordTracer::resetResults() {
    hitNode = nullptr;
    hitMaterial = nullptr;
    textureSetCount = 0;
    texCoords[0] = ePoint2(0.0f, 0.0f);
    normal = ePoint3(0.0f, 0.0f, 1.0f);
    hitPoint = ePoint3(0.0f, 0.0f, 1.0f);
}

float eTexCoordTracer::traceDistance(eALBox* box, const ePoint3& from, const ePoint3& to) {
    // Must come before the search, which fills the results; after a miss hitNode is therefore
    // null.
    resetResults();
    return eClosestDistanceTracer::traceDistance(box, from, to);
}

bool eTexCoordTracer::trace(eALBox* box, const ePoint3& from, const ePoint3& to) {
    resetResults();
    return eClosestDistanceTracer::trace(box, from, to);
}

bool eTexCoordTracer::traceNode(eNode* node, const ePoint3& from, const ePoint3& to) {
    resetResults();
    return eClosestDistanceTracer::traceNode(node, from, to);
}

int eTexCoordTracer::onTriHit(const ePoint3& p, eTriMesh* mesh, int tri, const ePlane& plane) {
    // A hit without a triangle index is kept from the base class, as onNearestHit() needs a real
    // index to look up corners.
    if (tri < 0)
        return 1;
    return eClosestDistanceTracer::onTriHit(p, mesh, tri, plane);
}

int eTexCoordTracer::onNearestHit(const ePoint3& p, eTriMesh* mesh, int tri, const ePlane&) {
    // Debug shapes drawn from here on last one frame.
    theTrash.persistAll();
    theTrash.persistNone();
    // Set before the early returns, so a mesh without material layers is still reported, with
    // normal and hit point left at their reset values.
    hitNode = mesh;
    hitMaterial = mesh->getMaterial();
    if (!hitMaterial || hitMaterial->layers.count() == 0) {
        textureSetCount = 0;
        texCoords[0] = ePoint2(0.0f, 0.0f);
        return 2;
    }
    const eGeoSet& set = *mesh->getGeoSet();
    int vertices[3];
    ePoint3 corner[3];
    if (!getTriangleCorners(set, std::uint32_t(tri), vertices, corner))
        return 0;
    // The hit point and the corners are both in the mesh's own space here; only the results are
    // moved to the world.
    ePoint3 weights = barycentricWeights(p, corner[0], corner[1], corner[2]);

    textureSetCount = readableTextureSets(set);
    VertexAttributes at[3];
    for (int i = 0; i < 3; ++i)
        at[i] = readVertex(set, vertices[i], textureSetCount);
    for (int k = 0; k < textureSetCount; ++k)
        texCoords[k] =
            barycentricInterpolate(weights, at[0].texCoords[k], at[1].texCoords[k], at[2].texCoords[k]);

    ePoint3 n =
        barycentricInterpolate(weights, nodeSRP.rotation.rotate(at[0].normal),
                               nodeSRP.rotation.rotate(at[1].normal), nodeSRP.rotation.rotate(at[2].normal));
    // A blend of unit normals is shorter than 1, for instance about 0.71 halfway between two at
    // right angles, so it is rescaled. A zero normal is kept, avoiding a division by zero.
    float length = n.length();
    normal = length > 0.0f ? n / length : n;
    hitPoint = nodeSRP.transformPoint(p);
    return 0;
}
