// The world's side of generation: splitting the combined mesh into navigation meshes, portals and
// jump links between them, box trees and routing tables, and the driver a level load runs.
#include "engine/navi/navi_abb_tree.h"
#include "engine/navi/navi_world.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "platform/log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

constexpr eErrorSite NAVI_GEN_SITE = eErrorSite::here("NaviWorld");
// Boundary numbers are stored in 16 bits in a triangle's ib; the highest number splitElements
// accepts is 65534.
constexpr int MAX_BOUNDARIES = 65535;
constexpr int MAX_PORTAL_SEARCH_DEPTH = 100;
// The cosine of 40 degrees: a unit normal with a smaller z belongs to a triangle tilted more than
// that from level.
constexpr float STEEP_NORMAL_Z = 0.76604444f;

ePoint3 at3(const ePoint4& p) {
    return ePoint3(p.x, p.y, p.z);
}

ePoint3 vertexOf(const eNaviMesh& mesh, int v) {
    return at3(mesh.vertex(v));
}

ePoint3 midpoint(const ePoint3& a, const ePoint3& b) {
    return (a + b) * 0.5f;
}

// The 2-D line of a boundary edge, positive outside the mesh.
eLine2 boundaryLine(const eNaviMesh& mesh, const NaviBoundary& b) {
    const ePoint3 s = vertexOf(mesh, b.startVertex), e = vertexOf(mesh, b.endVertex);
    // The end point is passed before the start point, and this order sets the sign.
    // genTracedPortals looks for positive values on both lines, so swapping the points would make
    // it reject the pairs it now accepts.
    return line2DFromPoints(ePoint2(e.x, e.y), ePoint2(s.x, s.y));
}

float valueAt(const eLine2& line, const ePoint3& p) {
    return line.a * p.x + line.b * p.y + line.c;
}

bool inRange(float v, float lo, float hi) {
    return v >= lo && v <= hi;
}

// The far side of a wall strip seen from source edge a-b.
struct WallCrossing {
    // Both numbers stay -1 until a floor triangle is reached. The edge is counted in that
    // triangle, and the landing point is the middle of the edge where the wall strip ends.
    int tri = -1;
    int edge = -1;
    ePoint3 landing;
};

// Walks depth first from one wall triangle to the next until it meets a floor triangle whose
// shared edge faces a-b, and takes the first one found in edge order. The reference normal stays
// that of the first wall throughout, so a strip that bends little by little cannot drift far from
// the starting direction.
bool findSecondPortalR(const NaviCombined& c, int wall, int from, const ePoint3& reference, const ePoint3& a,
                       const ePoint3& b, int depth, WallCrossing& out) {
    // Only the triangle just left is excluded, not those visited earlier, so a ring of walls could
    // be circled without end. The depth limit breaks such a loop, and the static flag keeps the
    // message to one per run.
    if (depth > MAX_PORTAL_SEARCH_DEPTH) {
        static bool warned = false;
        if (!warned) {
            warned = true;
            std::cout << colorRed << "WARNING: findSecondPortalR: possible inf recursion - BROKEN"
                      << colorDefault << "\n";
        }
        return false;
    }
    const NaviTri& w = c.tris[std::size_t(wall)];
    for (int l = 0; l < 3; ++l) {
        const int next = w.at[l];
        // A neighbour equal to the triangle itself marks an open edge, with nothing beyond it.
        if (next == from || next == wall)
            continue;
        if (c.isWall(next)) {
            // A dot product above 0.9 between unit normals allows a turn of about 25 degrees from
            // the first wall.
            if (c.plane(next).normal.dot(reference) > 0.9f &&
                findSecondPortalR(c, next, wall, reference, a, b, depth + 1, out))
                return true;
            continue;
        }
        const ePoint3 e0 = c.position(w.ia[l]), e1 = c.position(w.ia[(l + 1) % 3]);
        if (!naviFacing(e0, e1, a, b))
            continue;
        out.tri = next;
        // The far edge is the one through which the floor triangle links back to this wall. If
        // there is no such link the edge stays -1 and this call fails without trying its other
        // edges.
        out.edge = -1;
        for (int k = 0; k < 3; ++k)
            if (c.tris[std::size_t(next)].at[k] == wall)
                out.edge = k;
        out.landing = midpoint(e0, e1);
        return out.edge >= 0;
    }
    return false;
}

// Near 1 for a level triangle, near 0 for an upright one and negative for one turned over. The
// vertices are read from the mesh, so the result reflects boundaries already shrunk.
float planeNormalZ(const eNaviMesh& mesh, int tri) {
    const NaviTri& t = mesh.tri(tri);
    ePlane plane;
    planeFromPoints(plane, vertexOf(mesh, t.ia[0]), vertexOf(mesh, t.ia[1]), vertexOf(mesh, t.ia[2]));
    return plane.normal.z;
}

// Removes a portal by moving the last one into its slot.
void removePortal(std::vector<NaviPortal>& portals, std::size_t i) {
    // Order is not kept, and slot i now holds a portal the caller has not looked at, so a loop
    // must test the same slot again before moving on. The list must not be empty.
    portals[i] = portals.back();
    portals.pop_back();
}

// Returns a printf format. Some take the name and the ".Target" suffix, others the name alone; the
// caller passes both, and printf ignores arguments left over.
const char* linkLabel(int kind, bool target) {
    switch (kind) {
    case 2:
        return target ? "SpringTarget '%s%s'" : "SpringStart '%s'";
    case 3:
        return target ? "TeleporterTarget of '%s'" : "TeleporterStart '%s'";
    default:
        return target ? "JumpTarget '%s%s'" : "JumpPoint '%s'";
    }
}

} // namespace

// Flood-fills the floor triangles across shared edges into connected elements, with walls as the
// separators, and makes one mesh of each. It leaves meshOf and the local triangle numbers in the
// combined mesh, which genConnectedPortals needs, so it must run first.
void eNaviWorld::splitElements(NaviCombined& c, const std::vector<eString>& names,
                               bool forceDefaultShrinking) {
    const int count = int(c.tris.size());
    for (NaviTri& t : c.tris) {
        t.region = 255;
        // Keeps the wall bit and sets the index bits to the mask; the floor triangles get their
        // real index below, once the elements are known.
        t.ib[0] = std::uint16_t((t.ib[0] & NaviCombined::WALL) | NaviCombined::INDEX_MASK);
    }
    c.meshOf.assign(std::size_t(count), -1);
    _firstNewMesh = int(_meshes.size());
    std::vector<std::vector<int>> elements;
    for (int seed = 0; seed < count; ++seed) {
        if (c.isWall(seed) || c.meshOf[std::size_t(seed)] >= 0)
            continue;
        // Meshes are pushed in the order of the elements, so this is also the slot the mesh will
        // have in _meshes.
        const int number = _firstNewMesh + int(elements.size());
        std::vector<int> members;
        std::vector<int> open{seed};
        // Marked when it is put on the stack, not when taken off, so no triangle can be stacked
        // twice.
        c.meshOf[std::size_t(seed)] = number;
        while (!open.empty()) {
            const int t = open.back();
            open.pop_back();
            members.push_back(t);
            for (int k = 0; k < 3; ++k) {
                const int n = c.tris[std::size_t(t)].at[k];
                if (n == t || c.isWall(n) || c.meshOf[std::size_t(n)] >= 0)
                    continue;
                c.meshOf[std::size_t(n)] = number;
                open.push_back(n);
            }
        }
        // The stack yields triangles in an order that depends on the links. Sorting gives them
        // back the order of the combined mesh, and the local numbers follow from it.
        std::sort(members.begin(), members.end());
        // Region 255 is left to the walls. Mesh 254 and any later one share 254, so a region does
        // not identify the mesh in a level with more.
        for (int t : members)
            c.tris[std::size_t(t)].region = std::uint8_t(number < 255 ? number : 254);
        elements.push_back(std::move(members));
    }

    // The meshes share one vertex array laid out like the combined one, so vertex numbers carry
    // over unchanged.
    eRef<eGeoArray<ePoint4>> shared(new eGeoArray<ePoint4>(int(c.vertices.size())));
    for (std::size_t v = 0; v < c.vertices.size(); ++v)
        (*shared)[int(v)] = c.vertices[v];
    for (const std::vector<int>& members : elements) {
        std::string name;
        // Adds a source name once per element, in the order of its triangles: two joined sources
        // give "naviMeshA + naviMeshB".
        std::vector<bool> named(names.size(), false);
        for (std::size_t i = 0; i < members.size(); ++i) {
            const int t = members[i];
            const std::size_t source = c.sources[std::size_t(t)];
            // The members need their local index before the loop that copies them, because that
            // loop asks newIndex for neighbours which may stand later in the list.
            c.tris[std::size_t(t)].ib[0] =
                std::uint16_t((c.tris[std::size_t(t)].ib[0] & NaviCombined::WALL) | std::uint16_t(i));
            if (source < names.size() && !named[source]) {
                named[source] = true;
                if (!name.empty())
                    name += " + ";
                name += names[source].c_str();
            }
        }
        eRef<eNaviMesh> mesh(new eNaviMesh);
        mesh->setName(eString(name.c_str()));
        mesh->setMeshIndex(int(_meshes.size()));
        mesh->setSharedVertices(shared.get());
        _meshes.push_back(mesh);

        // The boundary edges meeting at one vertex. On a proper outline there are exactly two, one
        // ending there and one starting there.
        struct VertexBoundaries {
            int count = 0;
            int boundary[2] = {-1, -1};
        };
        std::vector<VertexBoundaries> vtb(c.vertices.size());
        std::vector<NaviBoundary>& boundaries = mesh->boundaries();
        for (int t : members) {
            const NaviTri& source = c.tris[std::size_t(t)];
            NaviTri copy = source;
            const int self = c.newIndex(t);
            // In the mesh's own copy, ib holds a boundary number per edge. The combined triangle
            // keeps its wall bit and local index, as the portal search still reads them.
            copy.ib[0] = copy.ib[1] = copy.ib[2] = NAVI_NO_BOUNDARY;
            for (int k = 0; k < 3; ++k) {
                const int n = source.at[k];
                const bool open = n == t || c.isWall(n);
                // An edge that is open or meets a wall points back at its own triangle, which is
                // how the mesh marks that there is no neighbour.
                copy.at[k] = std::int16_t(open ? self : c.newIndex(n));
                if (!open)
                    continue;
                NaviBoundary b{};
                b.startVertex = source.ia[k];
                b.endVertex = source.ia[(k + 1) % 3];
                b.prev = b.next = -1;
                b.tri = self;
                b.edge = k;
                b._wi = -1;
                // Edge l of the wall runs from corner l to l + 1, so corner l + 2 is the one off
                // the shared edge. genTracedPortals builds the wall's plane from it; -1 means the
                // edge has no wall.
                if (n != t)
                    for (int l = 0; l < 3; ++l)
                        if (c.tris[std::size_t(n)].at[l] == t)
                            b._wi = c.tris[std::size_t(n)].ia[(l + 2) % 3];
                // The wall's third corner must differ from the corners of the floor triangle, or
                // the two triangles lie on the same three vertices. The message gives the position
                // and advises welding.
                if (b._wi >= 0 && (b._wi == source.ia[0] || b._wi == source.ia[1] || b._wi == source.ia[2])) {
                    const ePoint3 p = c.position(b._wi);
                    eLogf("\n\n$.pos = [%.1f, %.1f, %.1f]\n\n\n", double(p.x), double(p.y), double(p.z));
                    eErrorfAt(
                        NAVI_GEN_SITE,
                        "$.pos = [%.1f, %.1f, %.1f]\n\nnaviMesh generation: Wall triangle (b._wi=%i) "
                        "degenerated. Please use WELD op.\n\n\nWierzchołek znajdujący się w (%.1f,%.1f,%.1f) "
                        "(worldspace)\njest fragmentem zdegenerowanego trójkąta.\n\nUżyie operacji WELD "
                        "powinno pomóc.\n\nJeżeli to nie pomoże proszę użyć powyższych\nwspółrzędnych aby "
                        "zlokalizować to trefne miejsce w planszy.",
                        double(p.x), double(p.y), double(p.z), b._wi, double(p.x), double(p.y), double(p.z));
                }
                const int number = int(boundaries.size());
                if (number > MAX_BOUNDARIES - 1)
                    eErrorfAt(NAVI_GEN_SITE,
                              "Too many boundaries in single naviMesh. (max %i / ushort limit).",
                              MAX_BOUNDARIES);
                copy.ib[k] = std::uint16_t(number);
                for (int v : {b.startVertex, b.endVertex}) {
                    VertexBoundaries& entry = vtb[std::size_t(v)];
                    // A third edge at a vertex means that parts of the element touch there at a
                    // single point, so the outline has no clear next edge. The Polish text tells
                    // the designer to replace the point with a shared edge.
                    if (entry.count == 2) {
                        const ePoint3 p = c.position(v);
                        eErrorfAt(
                            NAVI_GEN_SITE,
                            "$.pos = [%.1f,%.1f,%.1f]\n\nnaviMesh generation: multiple boundary edges "
                            "conncected to single vertex\nev=%i, pt=(%.1f,%.1f,%.1f)\n\nConajmniej 4ry "
                            "krawędzie brzegowe są połączone do jednego wierzchołka naviMesh'a.\nZwykle jest "
                            "to spowodowane tym, że 2 trójkąty są połączone tylko jednym wierzchołkiem.\n\n"
                            "Może coś Ci powie jego położenie (pt) - ale czy to jest w 'world', czy 'local' "
                            "- "
                            "proszę nie pytaj...\n\n\t\tABY USUNĄĆ TEN BŁĄD:\n\nUtwórz z tych dwóch "
                            "trójkątów "
                            "dwa czworokąty, które będą stykać się jedną krawędzią\n- budując odcinek w "
                            "miejsce tego 'trefnego' wierzchołka (rozsuwając połączenie).\n",
                            double(p.x), double(p.y), double(p.z), v, double(p.x), double(p.y), double(p.z));
                    }
                    entry.boundary[entry.count++] = number;
                }
                boundaries.push_back(b);
            }
            mesh->tris().push_back(copy);
        }
        // Joins the boundaries into rings. If boundary 0 runs from vertex 4 to 7 and boundary 1
        // from 7 to 9, then at vertex 7 boundary 1 is the starting one: its prev becomes 0, and
        // the next of boundary 0 becomes 1.
        for (std::size_t v = 0; v < vtb.size(); ++v) {
            const VertexBoundaries& entry = vtb[v];
            if (entry.count == 0)
                continue;
            if (entry.count != 2)
                eErrorfAt(NAVI_GEN_SITE,
                          "naviMesh generation: vtb._count != 2\n vtb._count = %i, vertId = %i\n",
                          entry.count, int(v));
            const bool firstStarts = boundaries[std::size_t(entry.boundary[0])].startVertex == int(v);
            const int starting = entry.boundary[firstStarts ? 0 : 1];
            const int ending = entry.boundary[firstStarts ? 1 : 0];
            boundaries[std::size_t(starting)].prev = ending;
            boundaries[std::size_t(ending)].next = starting;
        }
        genMeshBoundaries(*mesh, forceDefaultShrinking);
    }
    // The portals over walls see the shrunk boundaries, as the meshes do.
    for (std::size_t v = 0; v < c.vertices.size(); ++v)
        c.vertices[v] = (*shared)[int(v)];
}

// For a floor edge that meets a wall, searches through the wall strip for floor on the other side
// and adds a portal if height and distance allow it. One pass makes one direction; a way back
// comes from the far triangle's own turn.
void eNaviWorld::genConnectedPortals(const NaviCombined& c) {
    for (int t = 0; t < int(c.tris.size()); ++t) {
        if (c.isWall(t))
            continue;
        const NaviTri& source = c.tris[std::size_t(t)];
        for (int k = 0; k < 3; ++k) {
            const int wall = source.at[k];
            if (wall == t || !c.isWall(wall))
                continue;
            const ePoint3 a = c.position(source.ia[k]), b = c.position(source.ia[(k + 1) % 3]);
            const ePoint3 m = midpoint(a, b);
            WallCrossing far;
            if (!findSecondPortalR(c, wall, t, c.plane(wall).normal, a, b, 0, far))
                continue;
            const float dz = far.landing.z - m.z;
            const float h = distance2D(m, far.landing);
            const bool water = source.kind == NAVI_GIRAFFE_WATER;
            // A step within 30 units is taken at any distance. A deeper drop needs a horizontal
            // distance under 300, whatever its depth. A higher climb needs that too and must stay
            // below 410 unless it starts in water: with a distance of 200, a rise of 350 passes,
            // while 500 passes only from water.
            if (!(inRange(dz, -30.0f, 30.0f) || (dz < -30.0f && h < 300.0f) ||
                  (dz > 30.0f && (water || dz < 410.0f) && h < 300.0f)))
                continue;
            const ePoint3 centroid =
                (c.position(source.ia[0]) + c.position(source.ia[1]) + c.position(source.ia[2])) *
                0.33333334f;
            NaviPortal portal{};
            portal.targetMesh = c.meshOf[std::size_t(far.tri)];
            portal.targetTri = c.newIndex(far.tri);
            portal.targetEdge = far.edge;
            portal.targetPoint = far.landing;
            portal.sourceTri = c.newIndex(t);
            portal.sourceEdge = k;
            // Moved one eighth of the way from the edge towards the centroid, so the point lies
            // inside the triangle: an edge middle at x = 0 and a centroid at x = 80 give x = 10.
            portal.sourcePoint = m * 0.875f + centroid * 0.125f;
            // The ends of the source edge are recorded for portals over walls; genTracedPortals
            // does not fill them.
            portal.edgeA = a;
            portal.edgeB = b;
            _meshes[std::size_t(c.meshOf[std::size_t(t)])]->portals().push_back(portal);
        }
    }
}

// Compares the boundary edges of each pair of meshes, a mesh with itself included, and links edges
// that face each other across a gap. A pair of edges comes up twice, once in either order, so the
// link step has to recognise portals it has already made.
void eNaviWorld::genTracedPortals() {
    const int count = int(_meshes.size());
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < count; ++j) {
            eNaviMesh& mi = *_meshes[std::size_t(i)];
            eNaviMesh& mj = *_meshes[std::size_t(j)];
            for (const NaviBoundary& P : mj.boundaries())
                for (const NaviBoundary& Q : mi.boundaries()) {
                    const eLine2 lp = boundaryLine(mj, P), lq = boundaryLine(mi, Q);
                    const ePoint3 ps = vertexOf(mj, P.startVertex), pe = vertexOf(mj, P.endVertex);
                    const ePoint3 qs = vertexOf(mi, Q.startVertex), qe = vertexOf(mi, Q.endVertex);
                    // Each edge's ends are measured against the other edge's line, and the four
                    // values must fall in the same band. Values of 185, 190, 200 and 205 count as
                    // close; with 215 in place of 205 the pair fits neither band and is skipped.
                    const float d[4] = {valueAt(lp, qs), valueAt(lp, qe), valueAt(lq, ps), valueAt(lq, pe)};
                    bool close = true, far = true;
                    for (float v : d) {
                        close = close && inRange(v, 180.0f, 210.0f);
                        far = far && inRange(v, 390.0f, 810.0f);
                    }
                    if ((!close && !far) || !naviFacing(qs, qe, ps, pe))
                        continue;
                    const ePoint3 mp = midpoint(ps, pe), mq = midpoint(qs, qe);
                    if (far) {
                        // The wide gap is accepted only between two edges that both border walls,
                        // with each edge's middle on or in front of the other's wall plane. The
                        // close band skips this test.
                        if (P._wi < 0 || Q._wi < 0)
                            continue;
                        ePlane wallP, wallQ;
                        // The edge is given from end to start because the wall runs along it in
                        // the opposite direction to the floor; the other order would flip the
                        // normal and the test below.
                        planeFromPoints(wallP, pe, ps, vertexOf(mj, P._wi));
                        planeFromPoints(wallQ, qe, qs, vertexOf(mi, Q._wi));
                        if (wallP.normal.dot(mq) + wallP.d < 0.0f || wallQ.normal.dot(mp) + wallQ.d < 0.0f)
                            continue;
                    }
                    const float h = distance2D(mp, mq);
                    // Adds one direction. The height is taken from source to landing, so a pair
                    // may be linked downwards and refused upwards.
                    auto link = [&](eNaviMesh& from, const NaviBoundary& source, const ePoint3& sourcePoint,
                                    int target, const NaviBoundary& landing, const ePoint3& landingPoint) {
                        if (!naviJumpable(h, landingPoint.z - sourcePoint.z))
                            return;
                        // The list already holds the portals over walls from genConnectedPortals,
                        // so a traced portal joining the same two edges is dropped in favour of
                        // those too.
                        for (const NaviPortal& p : from.portals())
                            if (p.targetMesh == target && p.targetTri == landing.tri &&
                                p.targetEdge == landing.edge && p.sourceTri == source.tri &&
                                p.sourceEdge == source.edge)
                                return;
                        NaviPortal portal{};
                        portal.targetMesh = target;
                        portal.targetTri = landing.tri;
                        portal.targetEdge = landing.edge;
                        portal.targetPoint = landingPoint;
                        portal.sourceTri = source.tri;
                        portal.sourceEdge = source.edge;
                        portal.sourcePoint = sourcePoint;
                        from.portals().push_back(portal);
                    };
                    link(mi, Q, mq, j, P, mp);
                    link(mj, P, mp, i, Q, mq);
                }
        }
}

// Reduces the portals from one source edge to one target mesh to the shortest, then drops those
// that start on steep or swamp floor. Where two are equally long, the later one stays.
void eNaviWorld::optimizePortals() {
    for (const eRef<eNaviMesh>& mesh : _meshes) {
        std::vector<NaviPortal>& portals = mesh->portals();
        auto length = [](const NaviPortal& p) { return (p.targetPoint - p.sourcePoint).length(); };
        for (std::size_t i = 0; i < portals.size(); ++i)
            for (std::size_t j = i + 1; j < portals.size();) {
                const NaviPortal& a = portals[i];
                const NaviPortal& b = portals[j];
                if (a.targetMesh != b.targetMesh || a.sourceTri != b.sourceTri ||
                    a.sourceEdge != b.sourceEdge) {
                    ++j;
                    continue;
                }
                // With lengths 300, 200, 250, the first goes and 250 takes its slot; compared
                // again from the start it loses to 200, which is left alone.
                if (length(a) >= length(b)) {
                    // The earlier one goes; its slot's new portal is compared from the start again.
                    removePortal(portals, i);
                    j = i + 1;
                } else {
                    // j stays where it is, since the slot now holds the portal that was last.
                    removePortal(portals, j);
                }
            }
        for (std::size_t i = 0; i < portals.size();) {
            const int tri = portals[i].sourceTri;
            // The test looks at the triangle the portal leaves from, so a steep landing does not
            // remove it.
            if (planeNormalZ(*mesh, tri) < STEEP_NORMAL_Z || mesh->tri(tri).kind == NAVI_SWAMP_FLOOR)
                removePortal(portals, i);
            else
                ++i;
        }
    }
}

// Runs after the boundaries were shrunk, as that can turn triangles over. Inverted ones are added
// to numInvertedTris, which genNaviMeshes reports at the end; steep ones are printed and returned.
// The stored centroid is that of the last inverted triangle found.
int eNaviWorld::checkNegativeNormals() {
    int steep = 0;
    for (const eRef<eNaviMesh>& mesh : _meshes)
        for (int t = 0; t < mesh->numTris(); ++t) {
            const float z = planeNormalZ(*mesh, t);
            if (z < 0.0f) {
                ++numInvertedTris;
                const NaviTri& tri = mesh->tri(t);
                invertedTriCentroid =
                    (vertexOf(*mesh, tri.ia[0]) + vertexOf(*mesh, tri.ia[1]) + vertexOf(*mesh, tri.ia[2])) *
                    0.33333334f;
            } else if (z < STEEP_NORMAL_Z) {
                ++steep;
            }
        }
    std::cout << ", " << steep << " slt";
    std::cout.flush();
    return steep;
}

void eNaviWorld::buildAbbTrees() {
    for (const eRef<eNaviMesh>& mesh : _meshes)
        buildNaviAbbTree(*mesh);
}

// Puts both ends of a designer link onto the navigation meshes and stores the link with the mesh
// of its source. A link with either end off the meshes is reported and left out.
void eNaviWorld::placeJumpLinks(const std::vector<NaviJumpLink>& links) {
    // The maximum applies while the links are placed; buildMetaGraph later replaces it with the
    // number the triangle kinds call for.
    _numNaviTables = MAX_NAVI_TABLES;
    const int passages = (_currentNaviTable >= 0 ? _currentNaviTable : (_moveToBoundaryBits | 1)) & 7;
    bool newlineShown = false;
    for (const NaviJumpLink& link : links) {
        Location found[2];
        ePoint3 placed[2];
        bool accepted = true;
        // End 0 is the source and 1 the target. The loop stops at the first bad end, so a link
        // causes at most one warning.
        for (int end = 0; end < 2 && accepted; ++end) {
            const ePoint3& p = end == 0 ? link.sourcePoint : link.targetPoint;
            found[end] = moveToBoundaryS(placed[end], p, passages, false);
            const float dxy = distance2D(placed[end], p);
            const float dz = std::fabs(placed[end].z - p.z);
            // A point must lie over a mesh, with practically no sideways shift, but may be up to
            // 200 units above or below it. A marker 150 above the floor is accepted and brought
            // down to it; one 250 above is refused.
            if (found[end].mesh && dxy <= 0.001f && dz <= 200.0f)
                continue;
            accepted = false;
            if (!newlineShown) {
                newlineShown = true;
                std::cout << "\n";
            }
            char label[256];
            std::snprintf(label, sizeof label, linkLabel(link.kind, end == 1), link.name.c_str(), ".Target");
            if (dxy > 0.001f || !found[end].mesh)
                eWarningf("%s outside naviMesh (dxy=%.3f, max=%.3f).\n", label, double(dxy), 0.001);
            else
                eWarningf("%s outside naviMesh (dz=%.1f, max=%.1f).\n", label, double(dz), 200.0);
        }
        if (!accepted)
            continue;
        NaviJumpLink placedLink = link;
        placedLink.targetMesh = found[1].mesh->meshIndex();
        placedLink.targetTri = found[1].tri;
        placedLink.targetPoint = placed[1];
        placedLink.sourceTri = found[0].tri;
        placedLink.sourcePoint = placed[0];
        found[0].mesh->jumpLinks().push_back(placedLink);
    }
}

// Numbers the triangles of the meshes as nodes of one graph and fills, for each table, the first
// exit to take from any node towards any other. Neighbours come from the triangle links alone;
// portals and jump links are not part of this graph.
void eNaviWorld::buildMetaGraph() {
    int tables = 1;
    // The most demanding triangle kind in the level decides the number of tables, so a single
    // NAVI_NMESH_C triangle is enough for 8.
    for (const eRef<eNaviMesh>& mesh : _meshes)
        for (const NaviTri& t : mesh->tris())
            tables = std::max(tables, t.kind == NAVI_NMESH_C      ? 8
                                      : t.kind == NAVI_NMESH_B    ? 4
                                      : t.kind == NAVI_NMESH_SLIM ? 2
                                                                  : 1);
    _numNaviTables = tables;
    std::cout << ", " << tables << "x nt";
    std::cout.flush();
    int total = 0;
    for (const eRef<eNaviMesh>& mesh : _meshes) {
        // A mesh's first node is the running sum so far: meshes of 10, 20 and 5 triangles start at
        // 0, 10 and 30, with a total of 35.
        const int first = total;
        total += mesh->numTris();
        if (total > MAX_NAVI_TRIS)
            eErrorfAt(NAVI_GEN_SITE, "Too many naviTris %i. (MAX_TRIS = %i).", total, MAX_NAVI_TRIS);
        mesh->setNodeNumbering(first, 0);
    }
    // A second pass is needed because the total is known only after the last mesh, and it has to
    // be set before the tables are allocated.
    for (const eRef<eNaviMesh>& mesh : _meshes) {
        mesh->setNodeNumbering(mesh->firstNode(), total);
        mesh->allocateTables(tables);
    }
    eNaviMetaGraph graph;
    graph.nodes.resize(std::size_t(total));
    for (int j = 0; j < tables; ++j) {
        for (const eRef<eNaviMesh>& mesh : _meshes)
            for (int l = 0; l < mesh->numTris(); ++l) {
                const int node = mesh->firstNode() + l;
                NaviMetaNode& record = graph.nodes[std::size_t(node)];
                // The nodes are reused from one table to the next, so the record is cleared first.
                record = NaviMetaNode{};
                // A closed edge leads back to the node itself. The table number goes into the
                // passability test, so the same edge may be open in one table and closed in
                // another.
                for (int m = 0; m < 3; ++m)
                    record.nb[m] = std::int16_t(
                        naviEdgePassable(*mesh, l, m, j) ? mesh->firstNode() + mesh->tri(l).at[m] : node);
                // Crossing one NAVI_NMESH_FAT triangle costs as much as ten others, so a route
                // takes it when the way round is longer than that.
                record.cost = mesh->tri(l).kind == NAVI_NMESH_FAT ? 10 : 1;
            }
        const std::vector<std::uint8_t> table = graph.firstExitTable(false);
        for (const eRef<eNaviMesh>& mesh : _meshes)
            for (int l = 0; l < mesh->numTris(); ++l) {
                // The table is flat, one row of total entries per start node: with 35 nodes,
                // triangle 2 of a mesh starting at 10 is node 12, and its row begins at 420.
                const std::uint8_t* row = &table[std::size_t(mesh->firstNode() + l) * std::size_t(total)];
                for (int n = 0; n < total; ++n)
                    mesh->setTableEntry(j, l, n, row[n]);
            }
    }
}

// Runs the steps in a fixed order, each building on what the earlier ones left in the combined
// mesh or in _meshes. Returns false only when a size limit is exceeded; a source without triangles
// is a success with no meshes.
bool eNaviWorld::generate(NaviGenSource& source, bool forceDefaultShrinking) {
    clear();
    const int numTris = int(source.indices.size() / 3);
    if (numTris > MAX_SOURCE_TRIS) {
        continuableErrorf("Too many triangles in all source meshes: %i (MAX_SOURCE_TRIS = %i).", numTris,
                          MAX_SOURCE_TRIS);
        return false;
    }
    if (numTris == 0)
        return true;
    NaviCombined combined = combineNaviSource(source);
    // Checked after combining, since the collector adds three positions per triangle and welding
    // brings their number down.
    if (int(combined.vertices.size()) > MAX_SOURCE_VERTS) {
        continuableErrorf("Too many verts in all source meshes: %i (MAX_SOURCE_VERTS = %i).",
                          int(combined.vertices.size()), MAX_SOURCE_VERTS);
        return false;
    }
    markWalls(combined);
    int water = 0, links[4] = {0, 0, 0, 0};
    for (const NaviTri& t : combined.tris)
        water += t.kind == NAVI_GIRAFFE_WATER;
    // Slots 1, 2 and 3 count jump points, springs and teleporters; the line below prints springs
    // first.
    for (const NaviJumpLink& link : source.links)
        ++links[link.kind & 3];
    char counts[128];
    std::snprintf(counts, sizeof counts, "%i t, %i wt, %i+%i+%i s+j+t, ", numTris, water, links[2], links[1],
                  links[3]);
    std::cout << counts;
    std::cout.flush();
    insertDummyTrisForSlopes(combined);
    // Marked anew because the slope step has changed the triangles since the first marking, and
    // splitElements relies on the marks to separate the elements.
    markWalls(combined);
    splitElements(combined, source.names, forceDefaultShrinking);
    genConnectedPortals(combined);
    // The later steps work on the finished meshes, so the combined mesh is released before the
    // graph tables take their memory.
    combined = NaviCombined{};
    genTracedPortals();
    optimizePortals();
    checkNegativeNormals();
    buildAbbTrees();
    // Must come before buildMetaGraph, which sets the final table count that this step overwrites
    // with the maximum.
    placeJumpLinks(source.links);
    buildMetaGraph();
    std::cout << ": ";
    std::cout.flush();
    return true;
}
