// The vertex and index buffers of a geometry set: its arrays or packed records converted to the
// one 80-byte vertex layout of the static-mesh effect, its triangle strips joined into a single
// strip, and, for instanced drawing, the whole set repeated 60 times so that up to 60 instances
// draw in one call (each copy's vertices carry its copy number). Draws go through the renderer's
// current effect. Made once per set (the device must exist), freed with the set.
#pragma once

#include "engine/scene/geometry/geo_array.h"

#include <cstdint>

class eGeoSet;
class eGfxIndexBuffer;
class eGfxVertexBuffer;

constexpr int E_MAX_GEOSET_INSTANCES = 60;
constexpr int E_MAX_JOINED_STRIPS = 4096;

struct GeoSetBuffers {
    eGeoSet* geoSet;
    eGfxVertexBuffer* vertexBuffer;
    eGfxIndexBuffer* indexBuffer;
    std::int32_t joinedIndexCount;
    std::uint8_t instanced;
};

struct GeoSetVertex {
    float position[3];
    float normal[3];
    std::uint32_t color;
    float tex0[2];
    float tex1[2];
    float tex2[2];
    float tangent[3];
    float binormal[3];
    std::uint8_t copy[4];
};
static_assert(sizeof(GeoSetVertex) == 80);

GeoSetBuffers* createGeoSetBuffers(eGeoSet* geoSet, bool instanced);
// The set's static buffers, made on first use (instanced when the set is flagged so).
GeoSetBuffers* staticBuffersOf(eGeoSet* geoSet);
void drawGeoSetBuffers(GeoSetBuffers* buffers, int instances);
void drawGeoSetBuffersFrom(GeoSetBuffers* buffers, eGfxVertexBuffer* vertexBuffer, int stride, int instances);
// Only the draw calls, for the pass that is open.
void issueGeoSetDraw(GeoSetBuffers* buffers, int instances);
void freeGeoSetBuffers(GeoSetBuffers* buffers);
// Makes this layer the one that frees sets' buffers and releases their skinned vertex buffers
// (eGeoSetBuffersLink); the makers of buffers call it.
void installGeoSetBuffersLink();

// The strips (lengths in stored order) over the indices as one strip, in the given order of
// strip numbers (stored order without one). Fatal above 4096 strips.
eGeoArray<ushort>* joinStrips(const eGeoArray<ushort>* strips, const eGeoArray<ushort>* indices,
                              const eGeoArray<ushort>* order);
// The strip repeated copies times, copy j's indices moved by j x vertexOffset (16-bit), joined
// by degenerate bridges. With one copy the strip itself.
eGeoArray<ushort>* replicateStrip(eGeoArray<ushort>* strip, int vertexOffset, int copies);
// One copy of the set's vertices; every vertex carries the copy number.
void fillGeoSetVertices(GeoSetVertex* destination, const eGeoSet* geoSet, int copyNumber);
