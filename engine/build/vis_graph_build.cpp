/*
 * Divides the scene's visibility mesh into cells and the portals between them, and stores both in
 * the scene. buildVis3_buildGraph takes the helper meshes out of the scene and lets
 * eVisGraphBuild::run turn open edges into four-cornered portals, flood triangles into surfaces,
 * group edges by the surfaces they join, and walk those groups to collect cells. The steps pass
 * their results on through the builder's arrays, so their order is fixed. Once store has filled
 * the scene's portal list, the ant and exclude meshes add exclusions between portals, and
 * checkConvexity reports cells that bulge inwards.
 */
#include "engine/build/vis_graph_build.h"

#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/tracer.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>

namespace {

// The collision kind of the ant mesh's trace.
constexpr int ANT_TRACE_KIND = 56;
// As a cosine this allows about 18 degrees between a triangle and the portal's plane.
constexpr float PORTAL_PLANE_DOT = 0.95f;

// Every mesh of the scene whose name starts with prefix, baked into world space and detached, in
// one set: the last found takes the others' geometry. Null when there is none.
eRef<eTriMesh> takeMesh(eScene* scene, const char* prefix) {
    // Collected in full before the first detach, so the search does not run over a tree that is
    // being changed.
    eArray<eNode*> found;
    collectNodesByNameStartsWith(found, scene, eString(prefix), &eTriMesh::typeInfo);
    eRef<eTriMesh> taken;
    for (int i = found.count() - 1; i >= 0; --i) {
        eRef<eTriMesh> mesh(static_cast<eTriMesh*>(found[i]));
        // Baking needs the chain of parents, so it comes before detach. The eRef above keeps the
        // mesh alive once the tree lets go of it.
        mesh->bakeParentTransform();
        mesh->detach();
        if (!taken) {
            taken = mesh;
            continue;
        }
        if (taken->getGeoSet() && mesh->getGeoSet())
            taken->getGeoSet()->append(mesh->getGeoSet());
    }
    return taken;
}

ePoint3 pointOf(const eGeoSet* set, int vertex) {
    const ePoint4& p = set->points[0]->data[vertex];
    return ePoint3(p.x, p.y, p.z);
}

void addSegment(eScene* scene, const ePoint3& from, const ePoint3& to, float r, float g, float b, float a) {
    eVisDebugSegment segment;
    segment.color[0] = r;
    segment.color[1] = g;
    segment.color[2] = b;
    segment.color[3] = a;
    segment.from = from;
    segment.to = to;
    scene->debugSegments.push(segment);
}

void applyAntMesh(eScene* scene, eTriMesh* ant) {
    ant->setParentTransformCache(scene);
    eGeoSet* set = ant->getGeoSet();
    if (!set)
        return;
    if (!set->aabbTree)
        set->buildAABBTree();
    const int portals = scene->visPortals.count();
    // Each pair is traced once between the portal centres, four portals making six traces. A pair
    // whose line does not hit the ant mesh is excluded in both directions.
    for (int i = 0; i < portals; ++i)
        for (int j = i + 1; j < portals; ++j) {
            eClosestDistanceTracer tracer(ANT_TRACE_KIND);
            if (!tracer.traceNode(ant, scene->visPortals[i].centre(), scene->visPortals[j].centre())) {
                scene->visPortals[i].addExclusion(j);
                scene->visPortals[j].addExclusion(i);
            }
        }
    eVisMesh vis;
    vis.build(ant);
    vis.classifyEdges();
    // The points are kept for drawing as flat lists: two in a row form an edge, three in a row a
    // triangle.
    for (const eVisEdge& edge : vis.edges)
        if (edge.type != VIS_EDGE_HIDDEN) {
            scene->antEdgePoints.push(vis.position(edge.low));
            scene->antEdgePoints.push(vis.position(edge.high));
        }
    for (const eVisTriangle& tri : vis.triangles)
        for (std::uint16_t v : tri.vertices)
            scene->antTrianglePoints.push(vis.position(v));
}

// The portal whose corners lie nearest to v, measured as detours through v across its diagonals.
int nearestPortal(const eScene* scene, const ePoint3& v) {
    int best = -1;
    float bestValue = 0.0f;
    for (int p = 0; p < scene->visPortals.count(); ++p) {
        const ePoint3* c = scene->visPortals[p].corners;
        // Each diagonal adds the extra length of going through v instead of straight across. For a
        // square of side 10 the sum is 0 at the centre and about 5.86 at a corner. On a tie the
        // lower index stays, and without portals the answer is -1.
        float value = pointDistance(v, c[0]) + pointDistance(v, c[2]) - pointDistance(c[0], c[2]) +
                      pointDistance(v, c[1]) + pointDistance(v, c[3]) - pointDistance(c[1], c[3]);
        if (best < 0 || value < bestValue) {
            best = p;
            bestValue = value;
        }
    }
    return best;
}

void applyExcludeMesh(eScene* scene, eTriMesh* exclude) {
    eGeoSet* set = exclude->getGeoSet();
    if (!set || !set->points[0])
        return;
    // Done before counting, because the code below reads three indices, or three vertices when
    // there are none, as one triangle.
    set->destripify();
    const int triangles = set->indices ? set->indices->count / 3 : set->numVertices / 3;
    auto vertexAt = [&](int i) { return set->indices ? int(set->indices->data[i]) : i; };
    for (int t = 0; t < triangles; ++t)
        for (int k = 0; k < 3; ++k) {
            int a = vertexAt(3 * t + k);
            // The remainder closes the triangle: for t = 2 the edges are 6-7, 7-8 and 8-6.
            int b = vertexAt(3 * t + (k + 1) % 3);
            if (a >= set->points[0]->count || b >= set->points[0]->count)
                eErrorf("buildVis3_buildGraph: mesh '%s' - index beyond its %i vertices.",
                        exclude->getName().c_str(), set->points[0]->count);
            int pa = nearestPortal(scene, pointOf(set, a));
            int pb = nearestPortal(scene, pointOf(set, b));
            // Only an edge that leads from one portal to another says something. A triangle whose
            // corners fall to portals 1, 1 and 4 excludes 1 and 4 from each other, through two of
            // its edges.
            if (pa != pb && pa >= 0 && pb >= 0) {
                scene->visPortals[pa].addExclusion(pb);
                scene->visPortals[pb].addExclusion(pa);
            }
        }
}

} // namespace

ePlane eVisGraphBuild::trianglePlane(int triangle) const {
    const eVisTriangle& tri = mesh.triangles[std::size_t(triangle)];
    ePlane plane;
    planeFromPoints(plane, mesh.position(tri.vertices[0]), mesh.position(tri.vertices[1]),
                    mesh.position(tri.vertices[2]));
    return plane;
}

// The vertex must be one of the edge's two ends; for any other the answer is simply low.
int eVisGraphBuild::otherEnd(int edge, int vertex) const {
    const eVisEdge& e = mesh.edges[std::size_t(edge)];
    return e.low == vertex ? e.high : e.low;
}

// Side 1 keeps the stored plane and side 0 turns it round, so the inside of a cell is where normal
// * p + d is positive. With normal (0, 0, 1) and d = -3 the point (0, 0, 5) gives 2 on side 1 and
// -2 on side 0.
ePlane eVisGraphBuild::signedPlane(int surface, int side) const {
    const ePlane& plane = surfaces[std::size_t(surface)].plane;
    return side == 1 ? plane : ePlane(-plane.normal, -plane.d);
}

// Returns the first open edge at the vertex other than the one the loop came by, or -1. The mark
// is not looked at, so the loop may run back to its start.
int eVisGraphBuild::findOpenEdgeExpect(int vertex, int edge) const {
    const eVisVertex& v = mesh.vertices[std::size_t(vertex)];
    for (int k = 0; k < v.edgeCount; ++k)
        if (v.edges[k] != edge && mesh.edges[v.edges[k]].type == VIS_EDGE_OPEN)
            return v.edges[k];
    return -1;
}

// Continues a portal outline across the mesh where no open edge leads on, and turns the chosen
// edge into a DUMMY one. That change matters later: flood crosses HIDDEN edges only, so the new
// edge becomes a border between surfaces.
int eVisGraphBuild::findHiddenEdgeThatLiesOnPlaneAndCanFormConvexPortal(int vertex, int previous, int edge,
                                                                        const ePlane& plane) {
    const ePoint3 at = mesh.position(vertex);
    // A frame at the vertex: x is the direction of travel, z the portal's normal, y the sideways
    // direction. Which side y points to depends on the sign of the plane handed in.
    const ePoint3 x = (at - mesh.position(previous)).normalized();
    const ePoint3 y = x.cross(plane.normal);
    const ePoint3& z = plane.normal;
    const eVisVertex& v = mesh.vertices[std::size_t(vertex)];
    int best = -1;
    float bestX = 1000.0f;
    for (int k = 0; k < v.edgeCount; ++k) {
        if (v.edges[k] == edge)
            continue;
        const ePoint3 d = mesh.position(otherEnd(v.edges[k], vertex)) - at;
        ePoint3 local(d.dot(x), d.dot(y), d.dot(z));
        // Measured before normalising, so these are distances in world units: the far end may be
        // up to 10 off the plane and at most 1 over to the positive y side.
        if (!(std::fabs(local.z) < 10.0f && local.y <= 1.0f))
            continue;
        local.normalize();
        // After normalising, x is the cosine of the turn. The smallest one is the sharpest turn
        // back towards the start, such as 0 for a right angle against 1 for straight on.
        if (local.x < bestX) {
            bestX = local.x;
            best = v.edges[k];
        }
    }
    if (best < 0)
        return -1;
    eVisEdge& chosen = mesh.edges[std::size_t(best)];
    if (chosen.type != VIS_EDGE_HIDDEN && chosen.type != VIS_EDGE_CORNER && chosen.type != VIS_EDGE_MULTI)
        eWarningf("portal extraction: Edge of type HIDDEN/CORNER/MULTI expected, got %i (%s).", chosen.type,
                  visEdgeTypeName(chosen.type));
    chosen.type = VIS_EDGE_DUMMY;
    return best;
}

void eVisGraphBuild::extractPortals(eScene* scene) {
    for (eVisEdge& edge : mesh.edges)
        edge.mark = 0;
    for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
        if (mesh.edges[e].type != VIS_EDGE_OPEN || mesh.edges[e].mark)
            continue;
        // Marked edges do not start an outline again, so the other open edges of a loop are not
        // used for a second portal.
        mesh.edges[e].mark = 1;
        const eVisEdge& start = mesh.edges[e];
        std::vector<std::uint16_t> loop = {start.low, start.high};
        std::vector<std::uint16_t> tris = {start.triangles[0]};
        ePlane reference = trianglePlane(start.triangles[0]);
        const eVisTriangle& t0 = mesh.triangles[start.triangles[0]];
        // If the triangle runs through the edge from low to high, the same way as the loop, the
        // plane is turned round. With start 4 to 9, triangle (4, 9, 12) flips it and (9, 4, 12)
        // does not. The search for a hidden edge depends on this sign.
        for (int k = 0; k < 3; ++k)
            if (t0.vertices[k] == start.low && t0.vertices[(k + 1) % 3] == start.high)
                reference = ePlane(-reference.normal, -reference.d);
        int current = start.high;
        int previous = start.low;
        int edge = int(e);
        bool closed = false;
        bool dropped = false;
        while (true) {
            int found = findOpenEdgeExpect(current, edge);
            if (found >= 0) {
                int triangle = mesh.edges[std::size_t(found)].triangles[0];
                // Taken in either facing, hence the absolute value. A triangle at a steeper angle
                // still lends its edge to the outline but does not join the portal's surface.
                if (std::fabs(trianglePlane(triangle).normal.dot(reference.normal)) >= PORTAL_PLANE_DOT)
                    tris.push_back(std::uint16_t(triangle));
            } else {
                found =
                    findHiddenEdgeThatLiesOnPlaneAndCanFormConvexPortal(current, previous, edge, reference);
            }
            if (found < 0) {
                std::printf(
                    "WARNING: buildVis3: both findOpenEdgeExpect & "
                    "findHiddenEdgeThatLiesOnPlaneAndCanFormConvexPortal: silently skiping this portal...\n");
                dropped = true;
                break;
            }
            mesh.edges[std::size_t(found)].mark = 1;
            previous = current;
            current = otherEnd(found, current);
            edge = found;
            // For a quad a, b, c, d the loop begins as a, b, gains c and d, and closes when a
            // comes up again, with four entries.
            if (current == loop[0]) {
                closed = true;
                break;
            }
            loop.push_back(std::uint16_t(current));
            // A fifth corner already rules out a portal, so the walk ends here, which also bounds
            // a path that never gets back to its start.
            if (loop.size() > 4)
                break;
        }
        // Outlines given up for want of a next edge are only printed. Those that end with another
        // number of corners than four are kept below for drawing.
        if (dropped)
            continue;
        if (closed && loop.size() == 4) {
            sourcePortals.push_back({loop, tris, -1});
            continue;
        }
        eArray<ePoint3> outline;
        for (std::uint16_t v : loop)
            outline.push(mesh.position(v));
        scene->badPortalOutlines.push(outline);
    }
    if (scene->badPortalOutlines.count() > 0)
        eWarningf(
            "PORTAL EXTRACTION ERRORS.\n\nAlgorytm budowania widoczności napotkał %i portal/portale,\nz "
            "którego/z których nie potrafił wygerować portalu do gry.\nJeżeli włączysz grę zobaczysz "
            "POMARAŃCZOWE portale na rysunku.\n\nNIE WOLNO Ci oddać tego levelu w tym stanie do Systemu "
            "Kontroli Wersji.\n",
            scene->badPortalOutlines.count());
}

void eVisGraphBuild::flood(int triangle, std::uint16_t from, std::uint16_t to) {
    // With equal numbers the test below would never reject a triangle and the loop would not end.
    if (from == to)
        return;
    // A stack of its own: a large surface would run a recursion out of stack.
    std::vector<int> pending = {triangle};
    while (!pending.empty()) {
        int t = pending.back();
        pending.pop_back();
        // A triangle can be pending several times, reached from different neighbours; after its
        // first turn it no longer carries the old number and is passed over.
        if (surfaceOfTriangle[std::size_t(t)] != from)
            continue;
        surfaceOfTriangle[std::size_t(t)] = to;
        for (std::uint16_t e : mesh.triangles[std::size_t(t)].edges) {
            const eVisEdge& edge = mesh.edges[e];
            if (edge.type != VIS_EDGE_HIDDEN)
                continue;
            for (int k = 0; k < edge.triangleCount; ++k)
                if (edge.triangles[k] != t)
                    pending.push_back(edge.triangles[k]);
        }
    }
}

// Gives each triangle a surface number, portals first so that the triangles of one portal share a
// number even where no hidden edge joins them. 0xFFFF stands for not yet numbered.
void eVisGraphBuild::numberSurfaces() {
    surfaceOfTriangle.assign(mesh.triangles.size(), 0xFFFF);
    std::uint16_t next = 0;
    for (SourcePortal& portal : sourcePortals) {
        std::uint16_t a = next;
        for (std::size_t i = 0; i < portal.triangles.size(); ++i) {
            const std::uint16_t t = portal.triangles[i];
            // A triangle already belongs to a lower surface, so the portal takes that number and
            // starts over; the index wraps to 0 on the loop's increment. If next is 3 and the
            // second triangle has 1, the first is flooded again from 3 to 1.
            if (surfaceOfTriangle[t] < a) {
                a = surfaceOfTriangle[t];
                i = std::size_t(-1);
                continue;
            }
            flood(t, surfaceOfTriangle[t], a);
        }
        portal.surface = a;
        // Used up only when the portal kept the new number, so the numbering has no gaps.
        if (a == next)
            ++next;
    }
    // The rest is flooded from whatever triangle is still unnumbered, one surface for each
    // connected patch.
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t)
        if (surfaceOfTriangle[t] == 0xFFFF) {
            flood(int(t), 0xFFFF, next);
            ++next;
        }
    surfaces.assign(next, Surface{});
}

// The centroid averages the corners of all triangles, so a shared vertex weighs more: in a quad of
// two triangles the ends of the diagonal count twice among six. The plane is that of the surface's
// first triangle and stands for all of it.
void eVisGraphBuild::buildSurfaces() {
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        Surface& surface = surfaces[surfaceOfTriangle[t]];
        for (std::uint16_t v : mesh.triangles[t].vertices)
            surface.centroid += mesh.position(v);
        surface.vertexReferences += 3;
        if (surface.firstTriangle < 0) {
            surface.firstTriangle = int(t);
            surface.plane = trianglePlane(int(t));
        }
    }
    for (Surface& surface : surfaces)
        if (surface.vertexReferences > 0)
            surface.centroid = surface.centroid / float(surface.vertexReferences);
}

// Puts CORNER and MULTI edges that join the same surfaces into one group, so the walk in buildVis3
// crosses from surface to surface and not from edge to edge.
void eVisGraphBuild::buildCellEdgeGroups() {
    std::map<std::vector<std::uint16_t>, std::size_t> groupOf;
    for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
        const eVisEdge& edge = mesh.edges[e];
        if (edge.type != VIS_EDGE_CORNER && edge.type != VIS_EDGE_MULTI)
            continue;
        std::vector<std::uint16_t> set;
        for (int k = 0; k < edge.triangleCount; ++k)
            set.push_back(surfaceOfTriangle[edge.triangles[k]]);
        // Sorted and without repeats, the set is a key that does not depend on triangle order: 5,
        // 2 and 2, 5 both become 2, 5. The binary search in buildVis3 needs this order too.
        std::sort(set.begin(), set.end());
        set.erase(std::unique(set.begin(), set.end()), set.end());
        auto found = groupOf.find(set);
        if (found == groupOf.end()) {
            found = groupOf.emplace(set, cellEdgeGroups.size()).first;
            for (std::uint16_t s : set)
                surfaces[s].cellEdgeGroups.push_back(std::uint16_t(cellEdgeGroups.size()));
            cellEdgeGroups.push_back({set, {}});
        }
        cellEdgeGroups[found->second].edges.push_back(int(e));
    }
}

// Looks for a cell on both sides of each surface. From a side without a cell it walks to
// neighbouring surfaces, claims their sides on the way, and keeps the result only if it closes.
// Claims are undone otherwise.
void eVisGraphBuild::buildVis3() {
    for (std::size_t s0 = 0; s0 < surfaces.size(); ++s0)
        for (int side0 = 0; side0 < 2; ++side0) {
            if (surfaces[s0].cell[side0] != -1)
                continue;
            // The index the cell gets if it is accepted. After a rejected walk the next one uses
            // the same number, as nothing was added to cells.
            const int k = int(cells.size());
            std::vector<bool> visited(surfaces.size(), false);
            std::vector<CellEntry> candidate;
            // The walk, depth first: each group of a surface leads on to its best neighbour.
            struct Frame {
                int surface, side;
                std::size_t group;
            };
            std::vector<Frame> stack;
            auto enter = [&](int s, int side) {
                // The test is per surface, not per side, so a cell cannot hold both sides of one
                // surface. A side that another cell owns is walked through but not claimed.
                if (visited[std::size_t(s)])
                    return;
                visited[std::size_t(s)] = true;
                if (surfaces[std::size_t(s)].cell[side] == -1) {
                    surfaces[std::size_t(s)].cell[side] = k;
                    candidate.push_back({s, side});
                }
                stack.push_back({s, side, 0});
            };
            enter(int(s0), side0);
            while (!stack.empty()) {
                Frame& frame = stack.back();
                const Surface& s = surfaces[std::size_t(frame.surface)];
                if (frame.group >= s.cellEdgeGroups.size()) {
                    stack.pop_back();
                    continue;
                }
                // The group index moves on before enter is called, because pushing a frame can
                // move the stack and leave the frame reference dangling.
                const CellEdgeGroup& group = cellEdgeGroups[s.cellEdgeGroups[frame.group++]];
                const ePlane own = signedPlane(frame.surface, frame.side);
                int winner = -1, winnerSide = 0;
                // Above any product of two unit normals, so the first neighbour that passes the
                // tests wins at the start.
                float best = 7.0f;
                for (std::uint16_t u : group.surfaces) {
                    if (u == frame.surface)
                        continue;
                    // The neighbour must lie in front of this side, since a surface behind it
                    // belongs to the space on the other side.
                    if (!(own.normal.dot(surfaces[u].centroid) + own.d > 0.0f))
                        continue;
                    const ePlane& uPlane = surfaces[u].plane;
                    // Picks the side of the neighbour that faces this surface; a centroid exactly
                    // on the plane counts as side 1.
                    int side = uPlane.normal.dot(s.centroid) + uPlane.d >= 0.0f ? 1 : 0;
                    float score = signedPlane(u, side).normal.dot(own.normal);
                    // The lowest product means the two inner sides face each other most, which is
                    // the tightest way round the edge. Below -0.95 they are almost opposite, and
                    // such a neighbour is not taken.
                    if (score > -0.95f && score < best) {
                        best = score;
                        winner = u;
                        winnerSide = side;
                    }
                }
                if (winner >= 0)
                    enter(winner, winnerSide);
            }
            bool closed = candidate.size() >= 2;
            // A group touched by just one surface of the candidate is an edge where the hull stays
            // open. For surfaces 0, 1, 2 the group 1, 2 counts two and passes, 5, 7 counts none
            // and passes, but 2, 7 counts one and rejects the candidate.
            for (std::size_t g = 0; closed && g < cellEdgeGroups.size(); ++g) {
                int adjacent = 0;
                for (const CellEntry& entry : candidate)
                    adjacent +=
                        std::binary_search(cellEdgeGroups[g].surfaces.begin(),
                                           cellEdgeGroups[g].surfaces.end(), std::uint16_t(entry.surface))
                            ? 1
                            : 0;
                closed = adjacent != 1;
            }
            if (!closed) {
                // Giving the sides back lets a walk from another surface claim them.
                for (const CellEntry& entry : candidate)
                    surfaces[std::size_t(entry.surface)].cell[entry.side] = -1;
                continue;
            }
            cells.push_back(candidate);
        }
    std::printf("buildVis3: source: %i verts + %i edges + %itris.\n", int(mesh.vertices.size()),
                int(mesh.edges.size()), int(mesh.triangles.size()));
    std::printf("buildVis3: cell-portal-graph: %i cells, %i portals (%i cell-edges, %i cell-surfs).\n",
                int(cells.size()), int(sourcePortals.size()), int(cellEdgeGroups.size()),
                int(surfaces.size()));
}

// Turns cells and portals into the scene's records. Each cell gets one volume made of its inward
// planes, and each portal links the cells on the two sides of its surface.
void eVisGraphBuild::store(eScene* scene) {
    eArray<eVisCell> newCells;
    for (const std::vector<CellEntry>& entries : cells) {
        eVisCell cell;
        eConvexVolume volume;
        for (const CellEntry& entry : entries)
            volume.planes.push(signedPlane(entry.surface, entry.side));
        cell.volumes.push(volume);
        newCells.push(cell);
    }
    eArray<eVisPortal> newPortals;
    for (const SourcePortal& portal : sourcePortals) {
        const Surface& surface = surfaces[surfaceOfTriangle[portal.triangles[0]]];
        const int cellA = surface.cell[0];
        const int cellB = surface.cell[1];
        // A portal with no cell on one side leads nowhere and is left out, so stored indices can
        // be lower than those in sourcePortals.
        if (cellA < 0 || cellB < 0)
            continue;
        eVisPortal record;
        record.cellA = std::uint8_t(cellA);
        record.cellB = std::uint8_t(cellB);
        for (int k = 0; k < 4; ++k)
            record.corners[k] = mesh.position(portal.loop[std::size_t(k)]);
        // Cells list their portals as bytes, so 255 is the last index they can hold. Further
        // portals are still added to newPortals, which lets the limit message below give the full
        // number.
        if (newPortals.count() < 256) {
            newCells[cellA].portals.push(std::uint8_t(newPortals.count()));
            newCells[cellB].portals.push(std::uint8_t(newPortals.count()));
        }
        newPortals.push(record);
    }
    if (newCells.count() > MAX_VIS_CELLS)
        eErrorf("Nie można zbudować listy widoczności,\nponieważ scena jest podzielona aż na %i "
                "STREF.\nDopuszczalne "
                "maksimum to %i STREF.",
                newCells.count(), MAX_VIS_CELLS);
    if (newPortals.count() > MAX_VIS_PORTALS)
        eErrorf("Nie można zbudować listy widoczności,\nponieważ scena używa aż %i PORTALI.\nDopuszczalne "
                "maksimum "
                "to %i PORTALI.",
                newPortals.count(), MAX_VIS_PORTALS);
    scene->visCells = newCells;
    scene->visPortals = newPortals;
    for (const eVisEdge& edge : mesh.edges) {
        // The heights differ for the named edge types, so coloured lines over the same place do
        // not cover each other.
        float lift = 50.0f, r = 0.5f, g = 0.5f, b = 0.5f;
        switch (edge.type) {
        case VIS_EDGE_OPEN:
            lift = 10.0f, r = 1.0f, g = 0.0f, b = 0.0f;
            break;
        case VIS_EDGE_HIDDEN:
            lift = 30.0f, r = 0.3f, g = 0.3f, b = 0.3f;
            break;
        case VIS_EDGE_CORNER:
            lift = 20.0f, r = 0.0f, g = 0.0f, b = 1.0f;
            break;
        case VIS_EDGE_DUMMY:
            lift = 50.0f, r = 1.0f, g = 0.0f, b = 1.0f;
            break;
        case VIS_EDGE_MULTI:
            lift = 40.0f, r = 0.0f, g = 1.0f, b = 0.0f;
            break;
        default:
            break;
        }
        const ePoint3 up(0, 0, lift);
        addSegment(scene, mesh.position(edge.low) + up, mesh.position(edge.high) + up, r, g, b, 1.0f);
    }
}

void eVisGraphBuild::checkConvexity(eScene* scene) {
    // A negative radius stands for no sphere and clears the result of an earlier build.
    scene->nonConvexSphere.radius = -1.0f;
    int nonConvex = 0;
    for (const std::vector<CellEntry>& entries : cells) {
        std::vector<bool> inCell(surfaces.size(), false);
        for (const CellEntry& entry : entries)
            inCell[std::size_t(entry.surface)] = true;
        bool convex = true;
        for (std::size_t t = 0; convex && t < mesh.triangles.size(); ++t) {
            if (!inCell[surfaceOfTriangle[t]])
                continue;
            for (std::uint16_t v : mesh.triangles[t].vertices)
                for (const CellEntry& entry : entries) {
                    const ePlane plane = signedPlane(entry.surface, entry.side);
                    // Each corner of the cell's surfaces is tested against all of its planes. Up
                    // to 2 units behind a plane is tolerated, so slightly uneven surfaces do not
                    // count as a dent.
                    if (plane.normal.dot(mesh.position(v)) + plane.d < -2.0f)
                        convex = false;
                }
        }
        if (convex)
            continue;
        for (const CellEntry& entry : entries)
            for (std::uint16_t g : surfaces[std::size_t(entry.surface)].cellEdgeGroups)
                for (int e : cellEdgeGroups[g].edges)
                    addSegment(scene, mesh.position(mesh.edges[std::size_t(e)].low),
                               mesh.position(mesh.edges[std::size_t(e)].high), 1.0f, 0.0f, 1.0f, 5.0f);
        // The sphere marks the first such cell only; later ones are counted and drawn.
        if (nonConvex++ == 0) {
            eBox3 box(ePoint3(1, 1, 1), ePoint3(0, 0, 0));
            for (const CellEntry& entry : entries)
                box.extend(surfaces[std::size_t(entry.surface)].centroid);
            const ePoint3 centre = (box.minimum + box.maximum) * 0.5f;
            float farthest = 0.0f;
            for (const CellEntry& entry : entries)
                farthest =
                    std::max(farthest, pointDistance(centre, surfaces[std::size_t(entry.surface)].centroid));
            // The farthest centroid distance is enlarged by the factor, 100 becoming about 157, as
            // the corners of a surface lie beyond its centroid.
            scene->nonConvexSphere = eSphere(centre, 1.5707964f * farthest);
        }
    }
    if (nonConvex > 0)
        eWarningf(
            "NON-CONVEX CELL.\n\nAlgorytm budowania widoczności napotkał %i celkę/celki, która/które nie są "
            "wypukłe.\nJeżeli włączysz grę zobaczysz celki zaznaczone kolorem RÓZOWYM.\n\nNIE WOLNO Ci oddać "
            "tego levelu w tym stanie do Systemu Kontroli Wersji.\n",
            nonConvex);
}

// classifyEdges gives the types that the later steps branch on. Portals come before surfaces
// because they turn edges into DUMMY ones, which then stop the flood.
void eVisGraphBuild::run(eScene* scene) {
    mesh.classifyEdges();
    extractPortals(scene);
    numberSurfaces();
    buildSurfaces();
    buildCellEdgeGroups();
    buildVis3();
    store(scene);
}

bool buildVis3_buildGraph() {
    const auto started = std::chrono::steady_clock::now();
    eScene* scene = eScene::current();
    if (!scene)
        return false;
    // The helpers must be taken first: their names begin with "visibility" too, so the third call
    // would otherwise merge them into the visibility mesh.
    eRef<eTriMesh> exclude = takeMesh(scene, "visibility.exclude");
    eRef<eTriMesh> ant = takeMesh(scene, "visibility.ant");
    eRef<eTriMesh> visibility = takeMesh(scene, "visibility");
    // The helper meshes are already out of the scene at this point, also when the answer is false.
    if (!visibility)
        return false;
    {
        eVisMesh mesh;
        mesh.build(visibility);
        eVisGraphBuild build(mesh);
        build.run(scene);
        // Both helpers work on scene->visPortals, which run has just filled.
        if (ant)
            applyAntMesh(scene, ant);
        if (exclude)
            applyExcludeMesh(scene, exclude);
        build.checkConvexity(scene);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The colour goes through cout and the text through printf; they come out in this order
    // because the two streams are synchronised by default.
    std::cout << colorGreen;
    std::printf("buildVis3_buildGraph: %6.2f s\n", seconds);
    std::cout << colorDefault;
    return true;
}
