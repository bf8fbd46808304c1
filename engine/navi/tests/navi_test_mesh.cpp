/*
 * Builds small navigation meshes from plain vertex and triangle lists. The grid and the corridor
 * both end in makeTestNaviMesh, which fills the mesh, links neighbours and boundaries, writes the
 * routing tables and builds the box tree. The order matters, because the table search walks the
 * neighbour links. Meshes that are to share one world go through fillTestNaviTables once more,
 * together, to get a common numbering.
 */
#include "engine/navi/tests/navi_test_mesh.h"

#include "engine/navi/navi_abb_tree.h"
#include "lang/math/plane.h"

#include <cmath>
#include <deque>
#include <map>
#include <utility>

namespace {

ePoint2 xy(const ePoint4& p) {
    return ePoint2(p.x, p.y);
}

// The line through v along the sum of two outward normals, positive on the side of toward.
eLine2 bisector(const ePoint4& v, const eLine2& a, const eLine2& b, const ePoint4& toward) {
    // At the corridor's corner (0, 0) the outward normals (0, -1) and (-1, 0) add up to (-1, -1),
    // so the line is the diagonal x = y.
    float dx = a.a + b.a, dy = a.b + b.b;
    eLine2 line = line2DFromPoints(xy(v), ePoint2(v.x + dx, v.y + dy));
    // The sign is settled by testing the edge's other end. An edge's start line is thus positive
    // at its end and its end line at its start, so a point in front of the edge is positive on
    // both.
    if (line.a * toward.x + line.b * toward.y + line.c < 0)
        line = eLine2(-line.a, -line.b, -line.c);
    return line;
}

// A boundary line takes six floats here; the line fills the first three and the rest are zeroed.
void setLine(float* out, const eLine2& line) {
    out[0] = line.a;
    out[1] = line.b;
    out[2] = line.c;
    out[3] = out[4] = out[5] = 0.0f;
}

void linkNeighboursAndBoundaries(eNaviMesh& mesh) {
    // Directed edges, from vertex to vertex, each with its triangle and edge number. Triangles
    // wound the same way run a shared edge in opposite directions, so looking up the reversed pair
    // finds the neighbour. In the corridor, edge 2 of triangle 0 is 5 to 0 and edge 0 of triangle
    // 1 is 0 to 5. A triangle wound the other way would not be found.
    std::map<std::pair<int, int>, std::pair<int, int>> edges;
    for (int i = 0; i < mesh.numTris(); ++i)
        for (int k = 0; k < 3; ++k)
            edges[{mesh.tri(i).ia[k], mesh.tri(i).ia[(k + 1) % 3]}] = {i, k};
    std::vector<NaviBoundary>& boundaries = mesh.boundaries();
    boundaries.clear();
    for (int i = 0; i < mesh.numTris(); ++i) {
        NaviTri& t = mesh.tri(i);
        for (int k = 0; k < 3; ++k) {
            auto other = edges.find({t.ia[(k + 1) % 3], t.ia[k]});
            t.ib[k] = NAVI_NO_BOUNDARY;
            if (other != edges.end()) {
                t.at[k] = std::int16_t(other->second.first);
                continue;
            }
            // An open edge names its own triangle as neighbour. fillTestNaviTables relies on this
            // to skip open edges.
            t.at[k] = std::int16_t(i);
            t.ib[k] = std::uint16_t(boundaries.size());
            NaviBoundary b{};
            b.startVertex = t.ia[k];
            b.endVertex = t.ia[(k + 1) % 3];
            b.tri = i;
            b.edge = k;
            b._wi = -1;
            boundaries.push_back(b);
        }
    }
    // Consecutive open edges meet at a vertex.
    for (NaviBoundary& b : boundaries)
        for (std::size_t j = 0; j < boundaries.size(); ++j) {
            // Compares all pairs of open edges, which is fine for small meshes. Where two outlines
            // touch in one vertex, the last match is kept.
            if (boundaries[j].endVertex == b.startVertex)
                b.prev = int(j);
            if (boundaries[j].startVertex == b.endVertex)
                b.next = int(j);
        }
    // A pass of its own, because the bisectors need prev and next of the boundary already set.
    for (NaviBoundary& b : boundaries) {
        auto outward = [&](const NaviBoundary& e) {
            // The end vertex goes first, against the triangle's winding, to turn the normal
            // outwards.
            return line2DFromPoints(xy(mesh.vertex(e.endVertex)), xy(mesh.vertex(e.startVertex)));
        };
        const eLine2 self = outward(b);
        setLine(b.startLine, bisector(mesh.vertex(b.startVertex), outward(boundaries[std::size_t(b.prev)]),
                                      self, mesh.vertex(b.endVertex)));
        setLine(b.endLine, bisector(mesh.vertex(b.endVertex), self, outward(boundaries[std::size_t(b.next)]),
                                    mesh.vertex(b.startVertex)));
    }
}

} // namespace

eRef<eNaviMesh> makeTestNaviMesh(const char* name, const std::vector<ePoint3>& vertices,
                                 const std::vector<TestNaviTri>& tris, int tableCount) {
    eRef<eNaviMesh> mesh(new eNaviMesh);
    mesh->setName(eString(name));
    eRef<eGeoArray<ePoint4>> array(new eGeoArray<ePoint4>(int(vertices.size())));
    for (std::size_t i = 0; i < vertices.size(); ++i)
        (*array)[int(i)] = ePoint4(vertices[i].x, vertices[i].y, vertices[i].z, 1.0f);
    mesh->setSharedVertices(array.get());
    for (const TestNaviTri& t : tris) {
        NaviTri tri{};
        for (int k = 0; k < 3; ++k)
            tri.ia[k] = std::int16_t(t.corners[std::size_t(k)]);
        tri.kind = std::uint8_t(t.kind);
        mesh->tris().push_back(tri);
    }
    // Needs the vertices and triangles in place, and must come before the tables, whose search
    // follows the links made here.
    linkNeighboursAndBoundaries(*mesh);
    mesh->setNodeNumbering(0, mesh->numTris());
    fillTestNaviTables({mesh}, tableCount);
    buildNaviAbbTree(*mesh);
    return mesh;
}

eRef<eNaviMesh> makeTestNaviGrid(const char* name, int cols, int rows, float size, const ePoint3& origin,
                                 int tableCount) {
    std::vector<ePoint3> vertices;
    // Vertices go row by row, cols + 1 to a row, and the lambda at below depends on that order:
    // with two columns, vertex (1, 1) has index 1 * 3 + 1 = 4.
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c)
            vertices.push_back(ePoint3(origin.x + c * size, origin.y + r * size, origin.z));
    std::vector<TestNaviTri> tris;
    auto at = [cols](int c, int r) { return r * (cols + 1) + c; };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // The square is cut from lower left to upper right. Square (c, r) therefore owns
            // triangles 2 * (r * cols + c), below the diagonal, and the next one, above it.
            tris.push_back({{at(c, r), at(c + 1, r), at(c + 1, r + 1)}});
            tris.push_back({{at(c, r), at(c + 1, r + 1), at(c, r + 1)}});
        }
    return makeTestNaviMesh(name, vertices, tris, tableCount);
}

void fillTestNaviTables(const std::vector<eRef<eNaviMesh>>& meshes, int tableCount) {
    int total = 0;
    // The first pass hands out the first nodes, the second sets the total, which is known only
    // after the last mesh. Meshes of 10 and 2 triangles start at nodes 0 and 10 with a total of
    // 12.
    for (const eRef<eNaviMesh>& mesh : meshes) {
        mesh->setNodeNumbering(total, 0);
        total += mesh->numTris();
    }
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        eNaviMesh& mesh = *meshes[m];
        mesh.setMeshIndex(int(m));
        mesh.setNodeNumbering(mesh.firstNode(), total);
        mesh.allocateTables(tableCount);
        for (int t = 0; t < tableCount; ++t)
            for (int goal = 0; goal < mesh.numTris(); ++goal) {
                // Backwards from the goal: each triangle reached leaves through the edge it was reached over.
                std::deque<int> queue{goal};
                std::vector<bool> seen(std::size_t(mesh.numTris()), false);
                // The goal's entry for itself is not written, since there is no edge to leave by.
                seen[std::size_t(goal)] = true;
                while (!queue.empty()) {
                    int from = queue.front();
                    queue.pop_front();
                    for (int k = 0; k < 3; ++k) {
                        // The queue is first in, first out, so a triangle is first reached over
                        // the fewest triangles, not the shortest distance. Both sides of the edge
                        // must be passable for set t, so an impassable goal gets no entries at
                        // all.
                        int next = mesh.tri(from).at[k];
                        if (next == from || seen[std::size_t(next)] || !mesh.isTriPassable(next, t) ||
                            !mesh.isTriPassable(from, t))
                            continue;
                        seen[std::size_t(next)] = true;
                        // Finds the edge as next sees it. With goal 3, triangle 0 is reached first
                        // and leaves by its edge 1; triangle 1 is then reached from 0 and leaves
                        // by its edge 0.
                        for (int e = 0; e < 3; ++e)
                            if (mesh.tri(next).at[e] == from)
                                mesh.setTableEntry(t, next, mesh.firstNode() + goal, std::uint8_t(e));
                        queue.push_back(next);
                    }
                }
            }
    }
}

// Vertices 0 to 3 lie on y = 0 and 4 to 7 on y = 100; 8 to 11 form the upper arm. Vertex 6 at
// (200, 100) is the inner corner that routes bend around. The steering tests name triangles and
// coordinates directly, so the order here must not change.
eRef<eNaviMesh> makeTestNaviCorridor() {
    return makeTestNaviMesh("corridor",
                            {ePoint3(0, 0, 0), ePoint3(100, 0, 0), ePoint3(200, 0, 0), ePoint3(300, 0, 0),
                             ePoint3(0, 100, 0), ePoint3(100, 100, 0), ePoint3(200, 100, 0),
                             ePoint3(300, 100, 0), ePoint3(200, 200, 0), ePoint3(300, 200, 0),
                             ePoint3(200, 300, 0), ePoint3(300, 300, 0)},
                            {{{0, 1, 5}},
                             {{0, 5, 4}},
                             {{1, 2, 6}},
                             {{1, 6, 5}},
                             {{2, 3, 7}},
                             {{2, 7, 6}},
                             {{6, 7, 9}},
                             {{6, 9, 8}},
                             {{8, 9, 11}},
                             {{8, 11, 10}}});
}
