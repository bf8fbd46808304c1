#include "engine/scene/core/visible_cells.h"

#include <algorithm>

namespace {

// Four corners and at most one point more for each of the five planes clipped against.
constexpr int MAX_POLYGON = 9;
// A projected point this close to the eye's plane cannot be divided by its w.
constexpr float MIN_W = 1e-6f;
constexpr float RECT_MARGIN = 0.001f;
constexpr int CLIP_PLANES[] = {0, 1, 2, 3, 5};

struct Rect {
    float x0, y0, x1, y1;
};

struct Walk {
    const eArray<eVisCell>& cells;
    const eArray<eVisPortal>& portals;
    const eVisView& view;
};

// Keeps the inner side of the convex polygon, in place; returns the new point count.
int clipPolygon(ePoint3* polygon, int count, const ePlane& plane) {
    ePoint3 out[MAX_POLYGON];
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const ePoint3& a = polygon[i];
        const ePoint3& b = polygon[(i + 1) % count];
        float da = plane.normal.dot(a) + plane.d;
        float db = plane.normal.dot(b) + plane.d;
        // A bent quadrilateral may cross a plane more than twice: what would not fit is dropped.
        if (da >= 0.0f && kept < MAX_POLYGON)
            out[kept++] = a;
        if ((da >= 0.0f) != (db >= 0.0f) && kept < MAX_POLYGON)
            out[kept++] = a + (b - a) * (da / (da - db));
    }
    std::copy(out, out + kept, polygon);
    return kept;
}

// Narrows rect to the portal's projection; false when nothing of it is left.
bool narrowThrough(const eVisView& view, const eVisPortal& portal, Rect& rect) {
    ePoint3 polygon[MAX_POLYGON];
    for (int i = 0; i < 4; ++i)
        polygon[i] = view.view.transformPoint(portal.corners[i]);
    int count = 4;
    for (int plane : CLIP_PLANES) {
        count = clipPolygon(polygon, count, view.planes[plane]);
        if (count < 3)
            return false;
    }
    Rect box = {1e30f, 1e30f, -1e30f, -1e30f};
    for (int i = 0; i < count; ++i) {
        ePoint4 h = view.projection.transform(ePoint4(polygon[i].x, polygon[i].y, polygon[i].z, 1.0f));
        if (h.w <= MIN_W) {
            // The near plane is not clipped: a portal reaching the eye covers the whole screen.
            box = {-1.0f, -1.0f, 1.0f, 1.0f};
            break;
        }
        float x = h.x / h.w;
        float y = h.y / h.w;
        box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y)};
    }
    box = {box.x0 - RECT_MARGIN, box.y0 - RECT_MARGIN, box.x1 + RECT_MARGIN, box.y1 + RECT_MARGIN};
    if (rect.x0 > box.x1 || box.x0 > rect.x1 || rect.y0 > box.y1 || box.y0 > rect.y1)
        return false;
    rect = {std::max(rect.x0, box.x0), std::max(rect.y0, box.y0), std::min(rect.x1, box.x1),
            std::min(rect.y1, box.y1)};
    return true;
}

std::uint32_t walk(const Walk& w, std::uint32_t mask, std::uint32_t stack, const Rect& rect, int cell,
                   std::uint64_t excluded) {
    mask |= std::uint32_t(1) << cell;
    std::uint32_t path = stack | std::uint32_t(1) << cell;
    const eArray<std::uint8_t>& list = w.cells[cell].portals;
    for (int k = 0; k < list.count(); ++k) {
        int j = list[k];
        if (j >= w.portals.count() || (excluded >> j & 1) != 0)
            continue;
        const eVisPortal& portal = w.portals[j];
        if (!portal.isOpen())
            continue;
        Rect narrowed = rect;
        if (!narrowThrough(w.view, portal, narrowed))
            continue;
        int beyond = portal.cellA == cell ? portal.cellB : portal.cellA;
        if (beyond >= w.cells.count() || (path >> beyond & 1) != 0)
            continue;
        mask = walk(w, mask, path, narrowed, beyond, excluded | portal.exclusionSet);
    }
    return mask;
}

} // namespace

std::uint32_t visibleCellsFrom(const eArray<eVisCell>& cells, const eArray<eVisPortal>& portals,
                               const eVisView& view) {
    if (cells.count() == 0 || view.orthographic || cells.count() > MAX_VIS_CELLS ||
        portals.count() > MAX_VIS_PORTALS)
        return ALL_CELLS;
    const Walk w{cells, portals, view};
    const Rect screen = {-1.0f, -1.0f, 1.0f, 1.0f};
    std::uint32_t mask = 0;
    for (int i = 0; i < cells.count(); ++i)
        if (cells[i].contains(view.eye))
            mask = walk(w, mask, 0, screen, i, 0);
    return mask != 0 ? mask : ALL_CELLS;
}
