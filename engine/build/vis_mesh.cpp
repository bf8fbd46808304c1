/*
 * Cleans a triangle mesh in place and derives from it the tables of vertices, edges and triangles
 * that refer to each other by 16-bit numbers. eVisMesh::build welds, drops slivers, splits edges
 * at T-junctions, then welds and drops slivers again before it fills the tables. classifyEdges
 * must run after it, as it reads those tables and the positions shared with the geometry set.
 * pointOnSegment is the common test behind both sliver removal and T-junction search.
 */
#include "engine/build/vis_mesh.h"

#include "engine/scene/geometry/geo_set_cow.h"
#include "engine/scene/geometry/volume_data.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/math/plane.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <unordered_map>

namespace {

ePoint3 pointOf(const eGeoSet* set, int vertex) {
    const ePoint4& p = set->points[0]->data[vertex];
    return ePoint3(p.x, p.y, p.z);
}

float distance(const ePoint3& a, const ePoint3& b) {
    return (a - b).length();
}

int triangleCountOf(const eGeoSet* set) {
    return set->indices ? set->indices->count / 3 : 0;
}

void weld(eTriMesh* mesh, eGeoSet* set) {
    eWeldRequest request;
    request.mesh = set;
    request.skinned = isSkinningModifier(mesh->getModifier());
    request.tolerance = 2.0f;
    request.name = mesh->getName().c_str();
    weldVertices(request);
}

// Opposite normals count as equal because two triangles of one flat wall may be wound in opposite
// ways. The tolerance is per component: (0, 0, 1) matches (0, 0, -1), but not (0, 0.02, 0.9998).
bool sameOrOpposite(const ePoint3& a, const ePoint3& b) {
    auto near = [](const ePoint3& p, const ePoint3& q) {
        return std::fabs(p.x - q.x) <= 0.01f && std::fabs(p.y - q.y) <= 0.01f &&
               std::fabs(p.z - q.z) <= 0.01f;
    };
    return near(a, b) || near(a, -b);
}

} // namespace

// A value outside the list gives "UNKNOWN" and not null, so the result can be printed directly.
const char* visEdgeTypeName(std::int32_t type) {
    switch (type) {
    case VIS_EDGE_OPEN:
        return "OPEN";
    case VIS_EDGE_HIDDEN:
        return "HIDDEN";
    case VIS_EDGE_CORNER:
        return "CORNER";
    case VIS_EDGE_DUMMY:
        return "DUMMY";
    case VIS_EDGE_MULTI:
        return "MULTI";
    default:
        return "UNKNOWN";
    }
}

bool pointOnSegment(const ePoint3& a, const ePoint3& b, const ePoint3& c, float tolerance, float& fraction) {
    const float ab = distance(a, b);
    const float bc = distance(b, c);
    const float ac = distance(a, c);
    // Points within 1 of each other never match. removeTJunctions depends on this to stop finding
    // a vertex at which it has just split. The negated form also turns away NaN.
    if (!(ab > 1.0f && bc > 1.0f && ac > 1.0f))
        return false;
    if (!(std::fabs(ac - (ab + bc)) < tolerance))
        return false;
    const float f = ab / ac;
    // The detour test alone is loose on long segments: halfway along a length of 1000, a point 20
    // to the side adds only about 0.8. Hence the separate limit on the offset.
    const float off = distance(b, a + (c - a) * f);
    const bool on = off < 10.0f;
    std::cout << (on ? colorCyan : colorYellow) << "len = " << off << colorEndl;
    if (on)
        fraction = f;
    return on;
}

int removeDegenerates(eGeoSet* set, float tolerance) {
    int removed = 0;
    int count = triangleCountOf(set);
    for (int t = 0; t < count;) {
        const ushort* tri = set->indices->data + 3 * t;
        const ePoint3 p0 = pointOf(set, tri[0]);
        const ePoint3 p1 = pointOf(set, tri[1]);
        const ePoint3 p2 = pointOf(set, tri[2]);
        ePlane plane;
        float f = 0.0f;
        // Each corner in turn is tried as the middle point, so a sliver is caught whichever corner
        // lies on the opposite side.
        const bool degenerate =
            !planeFromPoints(plane, p0, p1, p2) || pointOnSegment(p0, p1, p2, tolerance, f) ||
            pointOnSegment(p1, p2, p0, tolerance, f) || pointOnSegment(p2, p0, p1, tolerance, f);
        if (!degenerate) {
            ++t;
            continue;
        }
        eGeoArray<ushort>* indices = writableArray(set->indices);
        --count;
        // The last triangle fills the gap and t stays put, so the moved one is tested next. With 5
        // triangles and number 1 bad, number 4 moves to slot 1 and 4 remain. Triangle order is not
        // kept.
        for (int k = 0; k < 3; ++k)
            indices->data[3 * t + k] = indices->data[3 * count + k];
        indices->resize(3 * count);
        ++removed;
    }
    return removed;
}

// Looks for a vertex on an edge of triangle g, splits that edge in the triangles using it, and
// searches g again until its three edges are free. Edges are matched by vertex number, so
// coinciding vertices must be welded beforehand.
int removeTJunctions(eGeoSet* set, float tolerance) {
    const int startCount = set->indices ? set->indices->count : 0;
    int splits = 0;
    for (int g = 0; g < triangleCountOf(set);) {
        int c = 0, d = 0, tVertex = -1;
        float f = 0.0f;
        for (int k = 0; k < 3 && tVertex < 0; ++k) {
            c = set->indices->data[3 * g + k];
            d = set->indices->data[3 * g + (k + 1) % 3];
            for (int i = 0; i < set->numVertices && tVertex < 0; ++i)
                if (i != c && i != d &&
                    pointOnSegment(pointOf(set, c), pointOf(set, i), pointOf(set, d), tolerance, f))
                    tVertex = i;
        }
        if (tVertex < 0) {
            ++g;
            continue;
        }
        // The counts are of indices, so the loop gives up once more than 1000 triangles have been
        // added. Splits made so far stay in the mesh.
        if (set->indices->count > startCount + 3000) {
            eWarningf(
                "Nie udało się usunąć tjunction na mesh'u 'visibility'.\nAlgorytm wpadł prawdopodobnie w "
                "nieskończoną pętlę i został przerwany,\nabyś nie stracił swoich danych.\n\nZnaną przyczyną "
                "takiego problemu jest wolny verteks leżący na krawędzi bocznej\nniskiego trójkąt (długa "
                "podstawa, mała wysokość) trójkąta.\n");
            break;
        }
        const int n = set->addInterpolatedVertex(c, d, f);
        e3fXArray* points = writableArray(set->points[0]);
        // The stray vertex is moved exactly onto the new one, so that the next weld can join the
        // two and close the gap.
        points->data[tVertex] = points->data[n];
        points->data[tVertex].w = 1.0f;
        eGeoArray<ushort>* indices = writableArray(set->indices);
        // Triangles before g have already been through the search, so the scan starts at g.
        for (int t = g; t < indices->count / 3; ++t) {
            ushort* tri = indices->data + 3 * t;
            bool hasEdge = false;
            for (int k = 0; k < 3; ++k) {
                const int u = tri[k];
                const int v = tri[(k + 1) % 3];
                hasEdge = hasEdge || (u == c && v == d) || (u == d && v == c);
            }
            if (!hasEdge || tri[0] == n || tri[1] == n || tri[2] == n)
                continue;
            // Both halves keep the winding. Splitting edge 4-7 of (4, 7, 9) at new vertex 20
            // leaves (4, 20, 9) in place and appends (20, 7, 9).
            ushort kept[3] = {tri[0], tri[1], tri[2]};
            ushort added[3] = {tri[0], tri[1], tri[2]};
            for (int k = 0; k < 3; ++k) {
                if (kept[k] == d)
                    kept[k] = ushort(n);
                if (added[k] == c)
                    added[k] = ushort(n);
            }
            const int at = indices->count;
            indices->resize(at + 3);
            // Taken again because resize may have moved the index data.
            tri = indices->data + 3 * t;
            for (int k = 0; k < 3; ++k) {
                tri[k] = kept[k];
                indices->data[at + k] = added[k];
            }
        }
        ++splits;
        std::cout << colorRed << "   i3/ia->length() " << 100.0f * float(3 * g) / float(indices->count) << "%"
                  << colorEndl;
    }
    return splits;
}

ePoint3 eVisMesh::position(int vertex) const {
    const ePoint4& p = positions->data[vertex];
    return ePoint3(p.x, p.y, p.z);
}

void eVisMesh::build(eTriMesh* mesh) {
    eGeoSet* set = mesh->getGeoSet();
    const char* name = mesh->getName().c_str();
    if (!set || !set->indices)
        eErrorf("Only indexed meshes are supported.");
    if (!set->points[0])
        eErrorf("eVisMesh::build(): mesh '%s' has no positions.", name);
    // Everything below reads the indices as separate triples, so strips have to be undone first.
    set->destripify();
    dumpStage("01_clean");
    weld(mesh, set);
    dumpStage("02_post_weld1");
    // Slivers must go before the T-junction search, which would otherwise take a triangle's own
    // third corner for a stray vertex on the opposite edge.
    removeDegenerates(set, 1.0f);
    dumpStage("03_post_degen1");
    removeTJunctions(set, 1.0f);
    dumpStage("04_post_tj");
    // Joins each stray vertex with the split vertex placed at the same spot; the pass after it
    // drops triangles that have become flat.
    weld(mesh, set);
    dumpStage("05_post_weld2");
    removeDegenerates(set, 1.0f);
    dumpStage("06_post_degen2");

    const int triangleCount = triangleCountOf(set);
    if (set->numVertices > MAX_VIS_MESH_ELEMENTS || triangleCount > MAX_VIS_MESH_ELEMENTS)
        eErrorf("eVisMesh::build(): mesh '%s'\nToo many vertices (%i) or triangles (%i): at most %i.", name,
                set->numVertices, triangleCount, MAX_VIS_MESH_ELEMENTS);
    // Taken after the cleaning, since those steps write through writableArray and may leave a
    // different array in the set.
    positions = set->points[0];
    edges.clear();
    triangles.assign(std::size_t(triangleCount), eVisTriangle{});
    for (int i = 0; i < triangleCount; ++i)
        for (int k = 0; k < 3; ++k) {
            triangles[std::size_t(i)].vertices[k] = set->indices->data[3 * i + k];
            triangles[std::size_t(i)].edges[k] = NO_VIS_EDGE;
        }

    // The index by vertex pair finds what a walk over the edges in order would; edges keep the
    // order in which they were found.
    std::unordered_map<std::uint32_t, std::uint16_t> edgeOf;
    for (int i = 0; i < triangleCount; ++i) {
        eVisTriangle& tri = triangles[std::size_t(i)];
        for (int k = 0; k < 3; ++k) {
            std::uint16_t a = tri.vertices[k];
            std::uint16_t b = tri.vertices[(k + 1) % 3];
            // Sorting the ends gives both directions of an edge one key: 5-3 and 3-5 both become 3
            // * 65536 + 5 = 196613.
            if (b < a)
                std::swap(a, b);
            const std::uint32_t key = std::uint32_t(a) << 16 | b;
            auto found = edgeOf.find(key);
            if (found == edgeOf.end()) {
                if (edges.size() >= std::size_t(MAX_VIS_MESH_ELEMENTS))
                    eErrorf("eVisMesh::build(): mesh '%s'\nToo many edges: at most %i.", name,
                            MAX_VIS_MESH_ELEMENTS);
                eVisEdge edge;
                edge.low = a;
                edge.high = b;
                edge.triangleCount = 1;
                edge.triangles[0] = std::uint16_t(i);
                found = edgeOf.emplace(key, std::uint16_t(edges.size())).first;
                edges.push_back(edge);
            } else {
                eVisEdge& edge = edges[found->second];
                // A triangle that repeats a corner, such as (4, 7, 4), would meet edge 4-7 twice.
                // Counting it twice would make an open edge look shared.
                bool present = false;
                for (int t = 0; t < edge.triangleCount; ++t)
                    present = present || edge.triangles[t] == i;
                if (!present) {
                    if (edge.triangleCount >= E_MAX_VIS_EDGE_INCIDENT_TRIS)
                        eErrorf(
                            "eVisMesh::build(): mesh '%s'\nToo many faces connected to single edge.\nPlease "
                            "increase E_MAX_VIS_EDGE_INCIDENT_TRIS=%i.",
                            name, E_MAX_VIS_EDGE_INCIDENT_TRIS);
                    edge.triangles[edge.triangleCount++] = std::uint16_t(i);
                }
            }
            tri.edges[k] = found->second;
        }
    }

    vertices.assign(std::size_t(set->numVertices), eVisVertex{});
    for (std::size_t e = 0; e < edges.size(); ++e)
        for (std::uint16_t v : {edges[e].low, edges[e].high}) {
            if (v >= vertices.size())
                continue;
            eVisVertex& vertex = vertices[v];
            // An edge with the same vertex at both ends would come by twice, and must be listed
            // once.
            bool present = false;
            for (int k = 0; k < vertex.edgeCount; ++k)
                present = present || vertex.edges[k] == e;
            if (present)
                continue;
            if (vertex.edgeCount >= E_MAX_VIS_VERT_INCIDENT_EDGES)
                eErrorf("eVisMesh::build(): mesh '%s'\nToo many edges connected to single vertex.\nPlease "
                        "increase "
                        "E_MAX_VIS_VERT_INCIDENT_EDGES=%i.",
                        name, E_MAX_VIS_VERT_INCIDENT_EDGES);
            vertex.edges[vertex.edgeCount++] = std::uint16_t(e);
        }
}

// One triangle makes an edge open and three or more make it multi. With two, the normals decide:
// parallel ones make it hidden, inside a flat surface, others a corner.
void eVisMesh::classifyEdges() {
    for (eVisEdge& edge : edges) {
        if (edge.triangleCount == 1) {
            edge.type = VIS_EDGE_OPEN;
        } else if (edge.triangleCount == 2) {
            ePlane planes[2];
            for (int k = 0; k < 2; ++k) {
                const eVisTriangle& tri = triangles[edge.triangles[k]];
                // The result can go unread: the last sliver pass in build kept only triangles for
                // which this same call succeeded.
                planeFromPoints(planes[k], position(tri.vertices[0]), position(tri.vertices[1]),
                                position(tri.vertices[2]));
            }
            edge.type =
                sameOrOpposite(planes[0].normal, planes[1].normal) ? VIS_EDGE_HIDDEN : VIS_EDGE_CORNER;
        } else {
            edge.type = VIS_EDGE_MULTI;
        }
    }
}
