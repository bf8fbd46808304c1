// eTriStripifier: turns an indexed triangle list into triangle strips, greedily and keeping every
// triangle's winding, at most 200 vertices per strip. Strips are not joined: each is drawn as its
// own strip whose odd triangles are reversed. Neighbours are every triangle sharing a vertex, in
// ascending order, found through per-vertex buckets. A plain object living for one call; the
// triangle list must outlive it. stripifyGeoSet rewrites a set's indices as strips.
#pragma once

#include "engine/scene/geometry/geo_array.h"

#include <cstdint>
#include <vector>

class eGeoSet;

// Every triangle's neighbours, ascending, one list after another: triangle t's are
// list[first[t]] .. list[first[t + 1] - 1].
struct eTriNeighbours {
    std::vector<std::int32_t> first;
    std::vector<std::int32_t> list;

    bool operator==(const eTriNeighbours&) const = default;
};

class eTriStripifier {
public:
    static constexpr int MAX_STRIP_VERTICES = 200;
    static constexpr int MAX_STRIP_TRIANGLES = MAX_STRIP_VERTICES - 2;

    struct Strip {
        std::int32_t numStripVertices = 0;
        std::int32_t numPrepended = 0;
        // Vertex k of the strip is ring[(k - numPrepended) mod 200].
        ushort ring[MAX_STRIP_VERTICES] = {};
        std::int32_t numStripTriangles = 0;
        std::int32_t stripTriangles[MAX_STRIP_TRIANGLES] = {};

        ushort vertex(int k) const;
    };

    // triangles: three indices per triangle.
    eTriStripifier(const ushort* triangles, int numTriangles, int numVertices);

    // Builds the neighbours, then the strips.
    void run();
    // The strips made from neighbours built elsewhere (which must list the same triangles).
    void run(eTriNeighbours neighbours);

    // Triangles sharing a vertex index, from per-vertex buckets of triangles.
    static eTriNeighbours buildNeighbours(const ushort* triangles, int numTriangles);

    const std::vector<Strip>& getStrips() const noexcept { return strips; }
    int getTotalVertices() const noexcept { return totalVertices; }

private:
    // The strip grown from triangle t in rotation r, into strip; leaves every triangle unused.
    void main(int t, int r, Strip& strip);
    bool growForward(Strip& strip, int current);
    bool growBackward(Strip& strip, int current);
    void rotation(int t, int r, ushort& a, ushort& b, ushort& w) const;

    const ushort* triangles;
    std::int32_t numTriangles;
    std::int32_t numVertices;
    eTriNeighbours neighbours;
    std::vector<std::uint8_t> used;
    std::vector<Strip> strips;
    std::int32_t totalVertices = 0;
};

// A set with indices and without strips gets its index list as strips: the new index list holds
// the vertices of every strip in strip order and the strip list their vertex counts. Any other set
// is left alone; a tree the set has or wants is built again. Returns whether the set changed.
bool stripifyGeoSet(eGeoSet& geoSet);
