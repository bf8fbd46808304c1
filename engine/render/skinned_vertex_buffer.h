// The vertex buffer of a skinned geometry set: one 96-byte vertex per vertex (position, three bone
// weights, the bone indices in one word as index0 x 65536 + index1 x 256 + index2, normal, colour,
// three texture sets, tangent, binormal, 4 spare bytes), which the skinned-mesh effect deforms on
// the graphics card; its declaration reads the first 92 bytes, the indices as the word's bytes in
// memory order (index2, index1, index0, 0). Built from the rest-pose float arrays or from packed
// records (format 3). Buffer creation needs the device; the filling does not.
#pragma once

#include "engine/scene/geometry/geo_array.h"
#include "engine/scene/geometry/phy_vertex.h"

#include <cstdint>
#include <vector>

class eGeoSet;
class eGfxVertexBuffer;

struct SkinnedVertex {
    float position[3];
    float weights[3];
    std::uint32_t bones;
    float normal[3];
    std::uint32_t color;
    float tex[3][2];
    float tangent[3];
    float binormal[3];
    std::uint8_t spare[4];
};
static_assert(sizeof(SkinnedVertex) == 96);

// The skin data of a set: rest-pose positions and normals with their links (float sets), or the
// 20-byte records of format 3.
struct SkinSource {
    const e3fXArray* skinPoints = nullptr;
    const e3fXArray* skinNormals = nullptr;
    const ePhyVertex* links = nullptr;
    int linkCount = 0;
    const std::uint8_t* packedSkinVertices = nullptr;
};

// index0 x 65536 + index1 x 256 + index2, an index 255 counting as 0.
std::uint32_t skinnedBoneWord(std::uint8_t index0, std::uint8_t index1, std::uint8_t index2);

// The vertices of the set (numVertices of them). Float sets must have positions and normals (fatal
// otherwise, with the texts of the buffer build); tangents and binormals are filled for the vertices
// both they and the buffer have, any mismatch reported once as a warning. Unknown formats are fatal.
std::vector<SkinnedVertex> fillSkinnedVertices(const eGeoSet& set, const SkinSource& skin);
// The device buffer of those vertices, managed pool, write-only.
eGfxVertexBuffer* createSkinnedVertexBuffer(const eGeoSet& set, const SkinSource& skin);
