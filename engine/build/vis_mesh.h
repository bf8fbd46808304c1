// eVisMesh: a designer's visibility mesh (closed walls around each cell, holes where the portals
// are) turned into a welded, cleaned triangle list with explicit edge and vertex incidence, for the
// cell-portal graph builder. Building changes the mesh's geometry set in place: welded, without
// slivers and T-junctions, un-stripped. Records hold 16-bit indices, so a mesh of more than 65,535
// vertices, edges or triangles is refused, as are meshes without indices and incidences beyond the
// fixed lists (fatal errors naming the mesh). Main thread only; built on the stack.
#pragma once

#include "engine/scene/geometry/geo_array.h"
#include "lang/math/point.h"
#include "lang/ref.h"

#include <cstdint>
#include <vector>

class eGeoSet;
class eTriMesh;

constexpr int E_MAX_VIS_EDGE_INCIDENT_TRIS = 5;
constexpr int E_MAX_VIS_VERT_INCIDENT_EDGES = 20;
// The most vertices, edges or triangles a mesh may have; 0xFFFF marks a missing edge.
constexpr int MAX_VIS_MESH_ELEMENTS = 65535;
constexpr std::uint16_t NO_VIS_EDGE = 0xFFFF;

enum eVisEdgeType : std::int32_t {
    VIS_EDGE_UNCLASSIFIED = 0,
    VIS_EDGE_OPEN = 1,
    VIS_EDGE_HIDDEN = 2,
    VIS_EDGE_CORNER = 3,
    VIS_EDGE_DUMMY = 4,
    VIS_EDGE_MULTI = 5,
};

// "OPEN", "HIDDEN", ... as the build prints them.
const char* visEdgeTypeName(std::int32_t type);

struct eVisEdge {
    std::uint16_t low = 0;
    std::uint16_t high = 0;
    std::uint16_t triangleCount = 0;
    // In the order they were found.
    std::uint16_t triangles[E_MAX_VIS_EDGE_INCIDENT_TRIS] = {};
    std::int32_t type = VIS_EDGE_UNCLASSIFIED;
    std::uint8_t mark = 0;
};
static_assert(sizeof(eVisEdge) == 24);

struct eVisTriangle {
    std::uint16_t vertices[3];
    // Edge k joins vertex k and vertex (k + 1) % 3.
    std::uint16_t edges[3];
};
static_assert(sizeof(eVisTriangle) == 12);

struct eVisVertex {
    std::uint16_t edgeCount = 0;
    // In edge order.
    std::uint16_t edges[E_MAX_VIS_VERT_INCIDENT_EDGES] = {};
};
static_assert(sizeof(eVisVertex) == 42);

class eVisMesh {
public:
    // Cleans the mesh's set and fills the records from it.
    void build(eTriMesh* mesh);
    // OPEN for one triangle, HIDDEN for two in one plane (normals equal or opposite within 0.01 per
    // component), CORNER for two others, MULTI for more.
    void classifyEdges();

    ePoint3 position(int vertex) const;

    std::vector<eVisEdge> edges;
    std::vector<eVisTriangle> triangles;
    std::vector<eVisVertex> vertices;
    // The set's positions, shared.
    eRef<e3fXArray> positions;

private:
    // A stage of the cleaning, handed over for inspection; nothing is written.
    void dumpStage(const char* stage) { (void)stage; }
};

// b lies on the segment a-c: all three distances above 1.0, the detour through b shorter than
// tolerance and b within 10 of the point at fraction |a-b| / |a-c| along the segment (the fraction).
// Prints the distance to that point whenever the distance and detour tests pass.
bool pointOnSegment(const ePoint3& a, const ePoint3& b, const ePoint3& c, float tolerance, float& fraction);
// Triangles without a plane or with a corner on the opposite side are replaced by the list's last
// one. Answers how many went.
int removeDegenerates(eGeoSet* set, float tolerance);
// Splits the triangles whose edges pass through another vertex. Answers the number of splits;
// stops with a warning once the index list grew by more than 3000.
int removeTJunctions(eGeoSet* set, float tolerance);
