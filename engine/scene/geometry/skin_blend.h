// The CPU skin blend: positions and normals of vertices sorted by link count (every one-link
// vertex, then every two-link, then every three-link one) blended through a bone palette, one
// loop per link count with no per-vertex branching and no allocation. Source and destination may
// be the same arrays (blending in place). Positions take the full matrix and get w 1; normals the
// upper 3x3 and get w 0, not renormalised; weights are applied as stored.
#pragma once

#include "engine/scene/geometry/phy_vertex.h"
#include "lang/math/matrix4.h"

#include <cstdint>

// Palettes handed to the blend hold an entry for every bone number a link can name.
constexpr int PALETTE_ENTRIES = 256;

struct SkinBlendArrays {
    const ePhyVertex* links = nullptr;
    const ePoint4* sourcePoints = nullptr;
    ePoint4* points = nullptr;
    // Without destination normals only the positions are blended.
    const ePoint4* sourceNormals = nullptr;
    ePoint4* normals = nullptr;
};

// influenceCounts: the vertices with one, two and three links, in that order; no vertex at or
// beyond limit is touched.
void blendSkin(const SkinBlendArrays& arrays, const std::uint16_t influenceCounts[3], int limit,
               const eMatrix4* palette);

// The row-vector product first × second: first applies first.
inline eMatrix4 rowProduct(const eMatrix4& first, const eMatrix4& second) {
    return second * first;
}
