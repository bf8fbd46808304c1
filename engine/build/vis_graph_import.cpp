/*
 * Turns a cell graph from the level folder into cells and portals appended to a scene.
 * importVisGraph finds and loads the file, then hands the graph to storeVisGraph, which pairs each
 * edge with the cells listing it, checks the totals, pushes the portals and pushes the cells last.
 * The order matters: the check runs before the scene is touched, and cells refer to portals by the
 * numbers these got when pushed.
 */
#include "engine/build/vis_graph_import.h"

#include "engine/scene/core/scene.h"
#include "engine/scene/core/vis_graph.h"
#include "io/file_system.h"
#include "lang/archive.h"
#include "platform/fatal_error.h"

#include <vector>

namespace {

// Portals reach this far below and above the edge.
constexpr float PORTAL_DEPTH = 1048.0f;
constexpr float PORTAL_HEIGHT = 8192.0f;

} // namespace

void storeVisGraph(eScene& scene, const eVisGraph4& graph, const char* fileName) {
    const int edgeCount = graph.edges.count();
    // The first two cells listing each edge.
    std::vector<int> cellA(std::size_t(edgeCount), -1);
    std::vector<int> cellB(std::size_t(edgeCount), -1);
    for (int c = 0; c < graph.cells.count(); ++c)
        for (int k = 0; k < graph.cells[c].edges.count(); ++k) {
            std::size_t e = graph.cells[c].edges[k];
            if (cellA[e] < 0)
                cellA[e] = c;
            else if (cellB[e] < 0)
                cellB[e] = c;
        }
    // An edge counts only when a second cell lists it, since its openings must join two cells. The
    // loop that pushes portals skips the same edges, so this total matches what is added.
    int portals = scene.visPortals.count();
    for (int e = 0; e < edgeCount; ++e)
        if (cellB[std::size_t(e)] >= 0)
            portals += graph.edges[e].openings.count();
    int cells = scene.visCells.count() + graph.cells.count();
    // What the scene already holds counts too. The test has to come before the pushes, because
    // cell and portal numbers are narrowed to a byte there.
    if (cells > MAX_VIS_CELLS || portals > MAX_VIS_PORTALS)
        eErrorf("\"%s\": the visibility graph makes %i cells and %i portals (at most %i and %i).", fileName,
                cells, portals, MAX_VIS_CELLS, MAX_VIS_PORTALS);

    // New cells go after those already present: with 5 in the scene, graph cell 2 becomes scene
    // cell 7.
    const int firstCell = scene.visCells.count();
    auto edgePortals = std::vector<std::vector<std::uint8_t>>(std::size_t(edgeCount));
    for (int e = 0; e < edgeCount; ++e) {
        int a = cellA[std::size_t(e)];
        int b = cellB[std::size_t(e)];
        if (b < 0)
            continue;
        const eVisGraphEdge& edge = graph.edges[e];
        const ePoint3& f = graph.points[edge.from];
        const ePoint3& g = graph.points[edge.to];
        for (int o = 0; o < edge.openings.count(); ++o) {
            ePoint3 start = f + (g - f) * edge.openings[o].t0;
            ePoint3 end = f + (g - f) * edge.openings[o].t1;
            eVisPortal portal;
            portal.cellA = std::uint8_t(firstCell + a);
            portal.cellB = std::uint8_t(firstCell + b);
            // The corners run round the rim: start and end at the bottom, then end and start at
            // the top. An edge at height 100 gives a portal from -948 to 8292.
            portal.corners[0] = ePoint3(start.x, start.y, start.z - PORTAL_DEPTH);
            portal.corners[1] = ePoint3(end.x, end.y, end.z - PORTAL_DEPTH);
            portal.corners[2] = ePoint3(end.x, end.y, end.z + PORTAL_HEIGHT);
            portal.corners[3] = ePoint3(start.x, start.y, start.z + PORTAL_HEIGHT);
            edgePortals[std::size_t(e)].push_back(std::uint8_t(scene.visPortals.count()));
            scene.visPortals.push(portal);
        }
    }
    for (int c = 0; c < graph.cells.count(); ++c) {
        eVisCell cell;
        eConvexVolume volume;
        for (int i = 0; i < graph.cells[c].planes.planes.count(); ++i)
            volume.planes.push(graph.cells[c].planes.planes[i]);
        cell.volumes.push(volume);
        // Edges with a single cell have an empty portal list and add nothing here.
        for (int k = 0; k < graph.cells[c].edges.count(); ++k)
            for (std::uint8_t portal : edgePortals[graph.cells[c].edges[k]])
                cell.portals.push(portal);
        scene.visCells.push(cell);
    }
}

bool importVisGraph(const char* levelFolder) {
    eString path(levelFolder);
    path += "\\vis4.VisGraph";
    if (!fileExists(path.c_str()))
        return false;
    eObject* loaded = loadObjectFromArchive(path.c_str(), 139, 177);
    if (!loaded || !loaded->isKindOf(&eVisGraph4::typeInfo))
        eErrorf("\"%s\": the root object is not an eVisGraph4.", path.c_str());
    eRef<eVisGraph4> graph(static_cast<eVisGraph4*>(loaded));
    eScene* scene = eScene::current();
    if (!scene)
        return false;
    storeVisGraph(*scene, *graph, path.c_str());
    return true;
}
