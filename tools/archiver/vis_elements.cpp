/*
 * Reads visibility data from a description: cells and portals into the scene, a node's cell
 * membership into its layer mask, and a separate graph of points, edges and cells. Cross
 * references are indices in order of appearance, so both readers gather the referenced items
 * before resolving the references to them. The shared helpers check indices, points and planes and
 * throw with the file and element on bad input.
 */
#include "tools/archiver/vis_elements.h"

#include "engine/scene/core/node.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/vis_graph.h"
#include "tools/archiver/element_values.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace {

// Being noreturn, it lets callers continue after a check as if the value were good.
[[noreturn]] void fail(const std::string& file, const eXmlNode* element, const std::string& what) {
    throw std::runtime_error(file + ": " + elementSubject(element) + ": " + what);
}

// Whole numbers separated by commas, each in [0, limit); absent: empty.
std::vector<int> readIndices(const eXmlNode* element, const char* attribute, int limit,
                             const std::string& file) {
    std::vector<int> values;
    eString text;
    if (!element->getAttribute(attribute, text) || text.isEmpty())
        return values;
    const char* p = text.c_str();
    while (*p) {
        char* end = nullptr;
        long value = std::strtol(p, &end, 10);
        // No digits, a negative number or one at or above the limit is refused. An overlong number
        // is clamped by strtol to the largest long, so it fails the limit too. A limit of 0
        // refuses any number.
        if (end == p || value < 0 || value >= limit)
            fail(file, element, std::string("bad ") + attribute + " '" + text.c_str() + "'");
        values.push_back(int(value));
        p = end;
        while (*p == ' ')
            ++p;
        // One comma is consumed per number, so "1,,2" fails at the second comma, while a comma at
        // the end is accepted.
        if (*p == ',')
            ++p;
        else if (*p)
            fail(file, element, std::string("bad ") + attribute + " '" + text.c_str() + "'");
    }
    return values;
}

// Unlike readPoint alone, this makes a missing attribute an error.
ePoint3 requirePoint(const eXmlNode* element, const char* attribute, const std::string& file) {
    ePoint3 point;
    if (!readPoint(element, attribute, point, file))
        fail(file, element, std::string("no ") + attribute);
    return point;
}

// The "plane" children of an element.
eConvexVolume readPlanes(const eXmlNode* element, const std::string& file) {
    eConvexVolume volume;
    for (const eXmlNode* child = element->firstChild; child; child = child->next) {
        if (child->type != eXmlNode::ELEMENT)
            continue;
        // Anything but a plane is refused, so an element read through here can hold no other child
        // elements. Without planes the volume comes back empty.
        if (child->name != "plane")
            fail(file, child, "only planes belong in a cell");
        ePoint3 n = requirePoint(child, "n", file);
        float d = 0.0f;
        if (!readNumbers(child, "d", 1, &d, file))
            fail(file, child, "no d");
        volume.planes.push(ePlane(n, d));
    }
    return volume;
}

eVisCell readCell(const eXmlNode* element, const std::string& file) {
    eVisCell cell;
    ePoint3 lo;
    ePoint3 hi;
    // The "min" attribute chooses the box form, which then requires "max" and does not look at
    // plane children.
    if (readPoint(element, "min", lo, file)) {
        hi = requirePoint(element, "max", file);
        eConvexVolume volume;
        // The normals point into the box, so that n·p + d is zero or more inside it. With x from
        // 10 to 50, the first pair gives x - 10 and 50 - x, both positive at x = 30.
        const ePlane planes[] = {ePlane(ePoint3(1, 0, 0), -lo.x), ePlane(ePoint3(-1, 0, 0), hi.x),
                                 ePlane(ePoint3(0, 1, 0), -lo.y), ePlane(ePoint3(0, -1, 0), hi.y),
                                 ePlane(ePoint3(0, 0, 1), -lo.z), ePlane(ePoint3(0, 0, -1), hi.z)};
        for (const ePlane& plane : planes)
            volume.planes.push(plane);
        cell.volumes.push(volume);
    } else {
        cell.volumes.push(readPlanes(element, file));
    }
    return cell;
}

} // namespace

bool readVisElement(eScene* scene, const eXmlNode* element, const std::string& file) {
    if (element->name != "vis")
        return false;
    // Portals wait here until the cells are read, so they may stand before the cells they name.
    std::vector<const eXmlNode*> portals;
    for (const eXmlNode* child = element->firstChild; child; child = child->next) {
        if (child->type != eXmlNode::ELEMENT)
            continue;
        if (child->name == "cell")
            scene->visCells.push(readCell(child, file));
        else if (child->name == "portal")
            portals.push_back(child);
        else
            fail(file, child, "only cells and portals belong in 'vis'");
    }
    // Cells are appended to the scene's list, so the limit and the portals' cell numbers refer to
    // that whole list, not just to this element.
    if (scene->visCells.count() > MAX_VIS_CELLS)
        fail(file, element, "more than 31 cells");
    if (int(portals.size()) > MAX_VIS_PORTALS)
        fail(file, element, "more than 64 portals");
    for (const eXmlNode* child : portals) {
        std::vector<int> cells = readIndices(child, "cells", scene->visCells.count(), file);
        if (cells.size() != 2 || cells[0] == cells[1])
            fail(file, child, "cells must name two different cells");
        eVisPortal portal;
        portal.cellA = std::uint8_t(cells[0]);
        portal.cellB = std::uint8_t(cells[1]);
        const char* corners[4] = {"c0", "c1", "c2", "c3"};
        for (int i = 0; i < 4; ++i)
            portal.corners[i] = requirePoint(child, corners[i], file);
        // Only the exact text "0" clears the flag; a missing attribute or any other text sets it.
        portal.flags = child->getAttribute("open", eString("1")) == "0" ? 0 : 1;
        // Exclusions are checked against the portal limit rather than the present count, because
        // they may name portals that are read later.
        for (int j : readIndices(child, "exclude", MAX_VIS_PORTALS, file))
            portal.addExclusion(j);
        child->getAttribute("name", portal.name);
        // Taken before the push, the count is the index the new portal is about to get. Both cells
        // record it, so the portal can be found from either side.
        std::uint8_t number = std::uint8_t(scene->visPortals.count());
        scene->visPortals.push(portal);
        scene->visCells[cells[0]].portals.push(number);
        scene->visCells[cells[1]].portals.push(number);
    }
    return true;
}

void readCellsAttribute(eNode* node, const eXmlNode* element, const std::string& file) {
    std::vector<int> cells = readIndices(element, "cells", MAX_VIS_CELLS, file);
    // Without the attribute the node keeps the layer mask it has.
    if (cells.empty())
        return;
    std::uint32_t mask = 0;
    // Each cell is one bit: "0,2" gives 1 | 4 = 5. With at most 31 cells the sign bit stays clear.
    for (int cell : cells)
        mask |= std::uint32_t(1) << cell;
    node->setLayerMask(std::int32_t(mask));
}

// Works in three passes: points, then edges, which are checked against the point count, then
// cells, which are checked against the edge count. The elements may therefore come in any order,
// but the passes may not be swapped. The name of the root is left to the caller.
eRef<eVisGraph4> buildVisGraph(const eXmlNode* root, const std::string& file) {
    eRef<eVisGraph4> graph(new eVisGraph4());
    std::vector<const eXmlNode*> cells;
    for (const eXmlNode* child = root->firstChild; child; child = child->next) {
        if (child->type != eXmlNode::ELEMENT)
            continue;
        if (child->name == "point") {
            graph->points.push(requirePoint(child, "at", file));
        } else if (child->name == "edge") {
            // Read below, once every point is known.
        } else if (child->name == "cell") {
            cells.push_back(child);
        } else {
            fail(file, child, "only points, edges and cells belong in 'visgraph'");
        }
    }
    for (const eXmlNode* child = root->firstChild; child; child = child->next) {
        if (child->type != eXmlNode::ELEMENT || child->name != "edge")
            continue;
        std::vector<int> from = readIndices(child, "from", graph->points.count(), file);
        std::vector<int> to = readIndices(child, "to", graph->points.count(), file);
        // readIndices returns an empty list for a missing attribute, so this catches absent ends
        // as well as lists.
        if (from.size() != 1 || to.size() != 1)
            fail(file, child, "from and to must each name one point");
        eVisGraphEdge edge;
        edge.from = std::uint16_t(from[0]);
        edge.to = std::uint16_t(to[0]);
        for (const eXmlNode* opening = child->firstChild; opening; opening = opening->next) {
            if (opening->type != eXmlNode::ELEMENT)
                continue;
            float t[2];
            if (opening->name != "opening" || !readNumbers(opening, "t", 2, t, file))
                fail(file, opening, "an edge holds openings with t=\"t0,t1\"");
            edge.openings.push(eVisGraphOpening{t[0], t[1]});
        }
        graph->edges.push(edge);
    }
    if (int(cells.size()) > MAX_VIS_CELLS)
        fail(file, root, "more than 31 cells");
    for (const eXmlNode* child : cells) {
        eVisGraphCell cell;
        // The limit of 0x10000 keeps each tag within the 16 bits it is stored in.
        std::vector<int> tags = readIndices(child, "tags", 0x10000, file);
        // This check must precede the copy, since the cell's tag array has a fixed size.
        if (int(tags.size()) > eVisGraphCell::MAX_TAGS)
            fail(file, child, "more than 9 tags");
        cell.tagCount = std::int32_t(tags.size());
        for (std::size_t i = 0; i < tags.size(); ++i)
            cell.tags[i] = std::uint16_t(tags[i]);
        for (int e : readIndices(child, "edges", graph->edges.count(), file))
            cell.edges.push(std::uint16_t(e));
        cell.planes = readPlanes(child, file);
        graph->cells.push(cell);
    }
    return graph;
}
