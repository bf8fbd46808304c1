// Hostile geometry through the visibility mesh's build and edge classification: byte 0 gives the
// vertex count (1 to 64), then three signed bytes a vertex (8 units a step, so that welding,
// slivers and T-junctions all occur), then one byte a triangle corner (taken modulo the count).
// A fatal report naming the mesh is fine; broken incidence records are not.
#include "engine/build/vis_mesh.h"
#include "engine/scene/loading/scene_classes.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "testing/fuzz_setup.h"
#include "testing/leaks_ignored.h"

#include <cstddef>
#include <cstdint>

namespace {

// Keep this a multiple of three: the cut comes after rounding to whole triangles, and 600 corners
// make 200 triangles.
constexpr int MAX_CORNERS = 600;

// A trap cannot be swallowed by the eException handler around the checks, so a broken record
// always stops the run.
void check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// Checks that the index links between triangles, edges and vertices stay in range, and that edge k
// of a triangle joins its corners k and k + 1, with corner 2 wrapping to 0. Each index is tested
// before it is used to read a record.
void checkRecords(const eVisMesh& vis) {
    for (const eVisTriangle& tri : vis.triangles)
        for (int k = 0; k < 3; ++k) {
            check(tri.edges[k] < vis.edges.size());
            const eVisEdge& edge = vis.edges[tri.edges[k]];
            const std::uint16_t a = tri.vertices[k];
            const std::uint16_t b = tri.vertices[(k + 1) % 3];
            // Either direction is accepted, because an edge stores its ends by order of index and
            // not by the triangle's winding.
            check((edge.low == a && edge.high == b) || (edge.low == b && edge.high == a));
        }
    for (const eVisEdge& edge : vis.edges) {
        // With low no greater than high, one bound covers both ends. Equal ends are allowed.
        check(edge.low <= edge.high && edge.high < vis.vertices.size());
        // The count must be checked before the loop below trusts it as a limit.
        check(edge.triangleCount >= 1 && edge.triangleCount <= E_MAX_VIS_EDGE_INCIDENT_TRIS);
        check(edge.type >= VIS_EDGE_OPEN && edge.type <= VIS_EDGE_MULTI);
        for (int t = 0; t < edge.triangleCount; ++t)
            check(edge.triangles[t] < vis.triangles.size());
    }
    for (const eVisVertex& vertex : vis.vertices) {
        // Zero edges is accepted here, unlike an edge without triangles.
        check(vertex.edgeCount <= E_MAX_VIS_VERT_INCIDENT_EDGES);
        for (int k = 0; k < vertex.edgeCount; ++k)
            check(vertex.edges[k] < vis.edges.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    bindSceneArchiveClasses();
    ClassTable::registerAll();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    if (size < 1)
        return 0;
    // The byte 63 gives 64 vertices, and 64 wraps round to 1, so the count is never zero and the
    // modulo on the corners is defined.
    const int count = data[0] % 64 + 1;
    if (size < 1 + std::size_t(count) * 3)
        return 0;
    const std::uint8_t* corners = data + 1 + count * 3;
    int cornerCount = int(size - 1 - std::size_t(count) * 3);
    // Leftover bytes are dropped. With 4 vertices and 20 bytes, 20 - 1 - 12 = 7 corners become 6,
    // two triangles; no corners at all is also passed on.
    cornerCount = cornerCount / 3 * 3;
    if (cornerCount > MAX_CORNERS)
        cornerCount = MAX_CORNERS;

    eRef<eTriMesh> mesh(new eTriMesh(eString("visibility"), nullptr, nullptr, 0, 0, 0, 1, 1, 1));
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS;
    set->numVertices = count;
    set->points[0] = new e3fXArray(count);
    for (int i = 0; i < count; ++i) {
        // Read as signed, the bytes put coordinates between -1024 and 1016 on both sides of the
        // origin.
        const auto* p = reinterpret_cast<const std::int8_t*>(data + 1 + 3 * i);
        set->points[0]->data[i] = ePoint4(8.0f * p[0], 8.0f * p[1], 8.0f * p[2], 1.0f);
    }
    set->indices = new eGeoArray<ushort>(cornerCount);
    // Corners of one triangle may coincide: with 5 vertices the bytes 3 and 8 both name vertex 3.
    for (int i = 0; i < cornerCount; ++i)
        set->indices->data[i] = ushort(corners[i] % count);
    mesh->geoSet = set;
    try {
        eVisMesh vis;
        vis.build(mesh);
        // Must come before checkRecords, which also tests the edge types.
        vis.classifyEdges();
        checkRecords(vis);
    } catch (const eException&) {
    }
    return 0;
}
