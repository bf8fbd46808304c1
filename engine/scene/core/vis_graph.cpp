/*
 * Reads and writes the visibility graph, and on reading checks that its parts fit together. Cells
 * name edges by index and edges name points by index, so a graph is usable only when both kinds of
 * index stay inside their arrays. The tag count is checked inside the cell helper, the indices
 * after everything is loaded.
 */
#include "engine/scene/core/vis_graph.h"

#include "lang/archive.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"

E_TABLE_CLASS_RECORD(eVisGraph4, eRefCounter, eCreate<eVisGraph4>, noMsgHandler);

namespace {

void serializeCell(Archive& archive, eVisGraphCell& cell) {
    archive.serialize(cell.tagCount);
    // The tags live in a fixed array of 9, so the count must be checked before the loop uses it: 9
    // passes, 10 is fatal. This runs when writing too.
    if (cell.tagCount < 0 || cell.tagCount > eVisGraphCell::MAX_TAGS)
        eErrorf("\"%s\": a visibility graph cell with %i tags (at most %i).", archive.name(), cell.tagCount,
                eVisGraphCell::MAX_TAGS);
    for (int i = 0; i < cell.tagCount; ++i)
        archive.serialize(cell.tags[i]);
    archive.serializeArray(cell.planes.planes, 16, [&archive](ePlane& plane) {
        archive.serializePoint3(plane.normal);
        archive.serialize(plane.d);
    });
    archive.serializeArray(cell.edges);
}

// The openings come before the two point numbers in the archive, unlike the order of the fields.
void serializeEdge(Archive& archive, eVisGraphEdge& edge) {
    archive.serializeArray(edge.openings, 8, [&archive](eVisGraphOpening& opening) {
        archive.serialize(opening.t0);
        archive.serialize(opening.t1);
    });
    archive.serialize(edge.from);
    archive.serialize(edge.to);
}

} // namespace

void eVisGraph4::serialize(Archive& archive) {
    archive.serializeArray(cells, 12, [&archive](eVisGraphCell& cell) { serializeCell(archive, cell); });
    archive.serializeArray(edges, 8, [&archive](eVisGraphEdge& edge) { serializeEdge(archive, edge); });
    archive.serializePoint3Array(points);
    // The index checks wait until here because cells are read before the edges they name, and
    // edges before their points.
    if (!archive.isReading())
        return;
    if (cells.count() > MAX_VIS_CELLS)
        eErrorf("\"%s\": %i visibility graph cells (at most %i).", archive.name(), cells.count(),
                MAX_VIS_CELLS);
    for (int i = 0; i < cells.count(); ++i)
        for (int k = 0; k < cells[i].edges.count(); ++k)
            if (cells[i].edges[k] >= edges.count())
                eErrorf("\"%s\": visibility graph cell %i names edge %i of %i.", archive.name(), i,
                        cells[i].edges[k], edges.count());
    // With 4 points, index 3 is the last one accepted; with no points, any edge is fatal.
    for (int e = 0; e < edges.count(); ++e)
        if (edges[e].from >= points.count() || edges[e].to >= points.count())
            eErrorf("\"%s\": visibility graph edge %i joins points %i and %i of %i.", archive.name(), e,
                    edges[e].from, edges[e].to, points.count());
}
