/*
 * Extends a world's routing tables so that they lead over jump links to other meshes. Sweeps over
 * the links repeat until one fills nothing, each building on entries already written to the same
 * tables. An entry is written only while it is unreachable, so the first link to supply a way
 * keeps it and the repetition must end.
 */
#include "tools/navbuild/link_routes.h"

#include "engine/navi/navi_world.h"

#include <cstddef>

namespace {

// A triangle reaches its own node whatever the table says.
bool reaches(const eNaviMesh& mesh, int table, int tri, int node) {
    return mesh.firstNode() + tri == node || mesh.tableEntry(table, tri, node) != NAVI_UNREACHABLE;
}

// One sweep over every link; true when some entry was filled.
bool fillOnce(eNaviWorld& world, int table, int& filled) {
    bool changed = false;
    const int nodes = world.meshCount() > 0 ? world.mesh(0)->tableRowSize() : 0;
    for (int m = 0; m < world.meshCount(); ++m) {
        eNaviMesh& mesh = *world.mesh(m);
        const int links = int(mesh.jumpLinks().size());
        for (int k = 0; k < links; ++k) {
            const NaviJumpLink& link = mesh.jumpLinks()[std::size_t(k)];
            // Link exits are numbered after three edge exits and the portals: with 2 portals, link
            // 1 gets 3 + 2 + 1 = 6.
            const int exit = 3 + int(mesh.portals().size()) + k;
            if (exit >= NAVI_UNREACHABLE || link.targetMesh == m || link.targetMesh < 0 ||
                link.targetMesh >= world.meshCount())
                continue;
            const eNaviMesh& landing = *world.mesh(link.targetMesh);
            const int takeOff = mesh.firstNode() + link.sourceTri;
            for (int node = 0; node < nodes; ++node) {
                if (node >= mesh.firstNode() && node < mesh.firstNode() + mesh.numTris())
                    continue;
                if (!reaches(landing, table, link.targetTri, node))
                    continue;
                for (int tri = 0; tri < mesh.numTris(); ++tri) {
                    if (mesh.tableEntry(table, tri, node) != NAVI_UNREACHABLE)
                        continue;
                    std::uint8_t way;
                    // The take-off triangle uses the link itself; the others copy their first step
                    // towards it, and are skipped if they have none.
                    if (tri == link.sourceTri)
                        way = std::uint8_t(exit);
                    else if ((way = mesh.tableEntry(table, tri, takeOff)) == NAVI_UNREACHABLE)
                        continue;
                    mesh.setTableEntry(table, tri, node, way);
                    ++filled;
                    changed = true;
                }
            }
        }
    }
    return changed;
}

} // namespace

int routeOverJumpLinks(eNaviWorld& world) {
    int filled = 0;
    // With links a to b and b to c, swept in that order, the first sweep gives a its way to b, the
    // second its way to c, and the third finds nothing.
    for (int table = 0; table < world.numNaviTables(); ++table)
        while (fillOnce(world, table, filled)) {
        }
    return filled;
}
