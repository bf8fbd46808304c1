// eGeoSet: the vertex and index data of a mesh: streams as geometry arrays, an optional
// triangle-strip description (strip lengths over the indices, or over the vertices in order),
// an optional packed copy of the vertices, and the draw layer's buffers made from it. This is
// the part the drawing code reads; meshes and models share sets by reference.
#pragma once

#include "engine/scene/geo_array.h"
#include "lang/ref.h"

#include <cstdint>

// The draw layer's vertex and index buffers of a set.
struct GeoSetBuffers;
class eGfxVertexBuffer;

class eGeoSet : public eRefCounter {
    E_CLASS(eGeoSet)

    static constexpr std::uint32_t POSITIONS = 0x1;
    static constexpr std::uint32_t NORMALS = 0x2;
    static constexpr std::uint32_t TEXCOORDS = 0x4;
    static constexpr std::uint32_t COLORS = 0x8;
    static constexpr std::uint32_t INSTANCED = 0x1000;
    static constexpr int MAX_TEXCOORD_ARRAYS = 4;

    // Live sets, for memory reports.
    static std::int32_t liveCount;

    eGeoSet();
    eGeoSet(const eGeoSet&) = delete;
    eGeoSet& operator=(const eGeoSet&) = delete;
    ~eGeoSet() override;

    // Frees the draw layer's buffers and forgets them.
    void destroy();
    // With strips: (the index count, or the vertex count without indices) minus twice the
    // strip count; without strips that count divided by 3.
    int getNumTriangles() const;

    std::uint32_t flags = 0;
    std::int32_t numVertices = 0;
    std::int32_t numTexCoordArrays = 1;
    eRef<eGeoArray<ushort>> strips;
    eRef<eGeoArray<ushort>> indices;
    eRef<eGeoArray<ePoint3>> tangents;
    eRef<eGeoArray<ePoint3>> binormals;
    eRef<e3fXArray> points[2];
    eRef<e3fXArray> normals[2];
    eRef<eGeoArray<ePoint2>> texCoords[MAX_TEXCOORD_ARRAYS];
    eRef<eGeoArray<ePoint4>> colors;
    std::int32_t texCoordGen[MAX_TEXCOORD_ARRAYS] = {};
    eGfxVertexBuffer* skinnedVertexBuffer = nullptr;
    GeoSetBuffers* staticBuffer = nullptr;
    std::uint8_t currentCopy = 0;
    std::uint8_t vertexFormat = 0;
    std::uint8_t packedStride = 0;
    std::int8_t positionBits = 0;
    std::uint8_t* packedVertices = nullptr;
};

// Installed by the draw layer, which owns the buffers' code: frees a set's buffers.
extern void (*freeGeoSetBuffersHook)(GeoSetBuffers* buffers);
