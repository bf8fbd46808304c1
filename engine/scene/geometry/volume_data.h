// Triangle adjacency of an indexed mesh: for each triangle its three vertex indices after welding
// coincident vertices, and the triangle across each edge. Shadow volumes take their silhouettes
// from it and navigation generation its neighbours; level building welds its meshes with
// weldVertices. Load-time work, never per frame; both give the plain pairwise searches' answers.
#pragma once

#include "lang/math/point.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

class eGeoSet;

struct eVolumeTri {
    std::int16_t vertex[3];
    // Across edge k (vertex k to vertex (k + 1) % 3); the triangle itself on an open edge.
    std::int16_t neighbour[3];
    // 0 after building; a shadow volume marks triangles turned from the light.
    std::uint8_t facing;
    std::uint8_t pad[3];
};
static_assert(sizeof(eVolumeTri) == 16);

// Records index vertices and neighbours in 16 bits.
constexpr int MAX_VOLUME_ELEMENTS = 32767;

struct eWeldRequest {
    eGeoSet* mesh = nullptr;
    // A skinned mesh: its rest positions are compared, and its skinning records must match too.
    // A caller whose skinning modifier already has its matrix table leaves the mesh alone.
    bool skinned = false;
    float tolerance = 1.0f;
    // Normals, tangents, binormals and colours within 0.001 and texture coordinates within 0.0001
    // as well as the positions.
    bool fullCompare = false;
    // For error reports.
    const char* name = "";
};

// Every index names the first earlier vertex that matches its own, vertices no index names are
// dropped and every vertex array keeps the rest in order. The mesh gets its own index list first,
// so sets sharing it are untouched. Without an index list nothing changes. An index at or beyond
// the vertex count, or a vertex array shorter than the count, is fatal, naming the mesh.
void weldVertices(const eWeldRequest& request);

// The mesh's triangle strips become a list, its vertices are welded with tolerance 1.0 (positions
// only), and each triangle gets its record. A mesh without an index list is fatal ("Only indexed
// meshes are supported."), and so is one with more than 32767 triangles or welded vertices,
// naming the mesh.
std::vector<eVolumeTri> buildVolumeData(eGeoSet* mesh, bool skinned, const char* name);

// Merges positions whose components all lie within tolerance of an earlier one: every index names
// the first such position, and positions no index names are dropped, the rest keeping their order.
void weldPositions(std::vector<ePoint3>& positions, std::vector<std::uint16_t>& indices, float tolerance);

// One record per triangle of the index list (three indices a triangle), welded with tolerance 1.0.
// A neighbour is the triangle that walks the edge the other way; where more than two triangles share
// an edge, each keeps its last partner in pair order. At most 32767 triangles and positions: more is
// fatal, naming the mesh.
std::vector<eVolumeTri> buildVolumeData(std::vector<ePoint3>& positions, std::vector<std::uint16_t>& indices,
                                        const char* name);

// A debugging aid: with verbose one line per record, then the triangle, edge, boundary-edge and
// active-edge counts (an active edge's neighbour has a lower index).
void describeVolumeData(const eVolumeTri* records, int count, bool verbose, std::ostream& out);
