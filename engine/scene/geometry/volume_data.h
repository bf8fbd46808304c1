// Triangle adjacency of an indexed mesh: for each triangle its three vertex indices after welding
// coincident positions, and the triangle across each edge. Shadow volumes take their silhouettes
// from it and navigation generation its neighbours. Load-time work, never per frame.
#pragma once

#include "lang/math/point.h"

#include <cstdint>
#include <vector>

struct eVolumeTri {
    std::int16_t vertex[3];
    // Across edge k (vertex k to vertex (k + 1) % 3); the triangle itself on an open edge.
    std::int16_t neighbour[3];
    // 0 after building; a shadow volume marks triangles turned from the light.
    std::uint8_t facing;
    std::uint8_t pad[3];
};
static_assert(sizeof(eVolumeTri) == 16);

// Merges positions whose components all lie within tolerance of an earlier one: every index names
// the first such position, and positions no index names are dropped, the rest keeping their order.
void weldPositions(std::vector<ePoint3>& positions, std::vector<std::uint16_t>& indices, float tolerance);

// One record per triangle of the index list (three indices a triangle), welded with tolerance 1.0.
// A neighbour is the triangle that walks the edge the other way; where more than two triangles share
// an edge, each keeps its last partner in pair order. At most 32767 triangles and positions: more is
// fatal, naming the mesh.
std::vector<eVolumeTri> buildVolumeData(std::vector<ePoint3>& positions, std::vector<std::uint16_t>& indices,
                                        const char* name);
