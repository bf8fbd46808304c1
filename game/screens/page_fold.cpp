/*
 * Cuts a page rectangle along a fold line and lays the folded part back over the rest. makeFold
 * reduces the two corner positions to a point on the line and a unit normal; foldSide measures
 * against these, and both mirrorOverFold and splitPage build on that distance. clipToRect stands
 * apart from the fold and trims a convex polygon to a rectangle with the same edge-crossing
 * arithmetic.
 */
#include "game/screens/page_fold.h"

#include <cmath>

eFold makeFold(const ePoint2& rest, const ePoint2& corner) {
    eFold fold;
    fold.middle = ePoint2((rest.x + corner.x) * 0.5f, (rest.y + corner.y) * 0.5f);
    const float dx = rest.x - corner.x, dy = rest.y - corner.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    // Closer than this the direction would come from dividing by almost nothing, so the fold stays
    // unfolded. Rest (100, 0) and corner (60, 0) give middle (80, 0) and normal (1, 0).
    if (length > 1e-4f) {
        fold.towardsRest = ePoint2(dx / length, dy / length);
        fold.folded = true;
    }
    return fold;
}

float foldSide(const eFold& fold, const ePoint2& p) {
    return (p.x - fold.middle.x) * fold.towardsRest.x + (p.y - fold.middle.y) * fold.towardsRest.y;
}

ePoint2 mirrorOverFold(const eFold& fold, const ePoint2& p) {
    // Moving back by twice the distance lands as far beyond the line: with the fold at x = 80, a
    // point at x = 100 has distance 20 and goes to x = 60.
    const float d = 2.0f * foldSide(fold, p);
    return ePoint2(p.x - d * fold.towardsRest.x, p.y - d * fold.towardsRest.y);
}

void splitPage(const eFold& fold, const ePoint2& leftTop, const ePoint2& size,
               std::vector<eFoldVertex>& front, std::vector<eFoldVertex>& back) {
    front.clear();
    back.clear();
    // The corners run round the perimeter, so each neighbouring pair, the last with the first
    // included, is a page edge.
    const eFoldVertex quad[4] = {
        {leftTop, ePoint2(0.0f, 0.0f)},
        {ePoint2(leftTop.x + size.x, leftTop.y), ePoint2(1.0f, 0.0f)},
        {ePoint2(leftTop.x + size.x, leftTop.y + size.y), ePoint2(1.0f, 1.0f)},
        {ePoint2(leftTop.x, leftTop.y + size.y), ePoint2(0.0f, 1.0f)},
    };
    if (!fold.folded) {
        front.assign(quad, quad + 4);
        return;
    }
    // One pass of polygon clipping against the line, keeping both halves.
    for (int i = 0; i < 4; ++i) {
        const eFoldVertex& a = quad[i];
        const eFoldVertex& b = quad[(i + 1) % 4];
        const float da = foldSide(fold, a.position), db = foldSide(fold, b.position);
        // A corner on the line belongs to both halves.
        if (da <= 0.0f)
            front.push_back(a);
        if (da >= 0.0f)
            back.push_back(a);
        // Strict signs leave out edges that merely touch the line, whose corner is already in both
        // halves and would otherwise appear twice.
        if ((da < 0.0f && db > 0.0f) || (da > 0.0f && db < 0.0f)) {
            // From distance -80 to 20, t is -80 / -100 = 0.8, so the cut lies 80% along the edge,
            // in position and texture alike.
            const float t = da / (da - db);
            const eFoldVertex cut{ePoint2(a.position.x + t * (b.position.x - a.position.x),
                                          a.position.y + t * (b.position.y - a.position.y)),
                                  ePoint2(a.uv.x + t * (b.uv.x - a.uv.x), a.uv.y + t * (b.uv.y - a.uv.y))};
            front.push_back(cut);
            back.push_back(cut);
        }
    }
    // Mirroring waits until the sides are settled, and texture coordinates stay as they were.
    // Points on the line do not move, so front and back still meet there.
    for (eFoldVertex& v : back)
        v.position = mirrorOverFold(fold, v.position);
}

std::vector<eFoldVertex> clipToRect(const std::vector<eFoldVertex>& polygon, const ePoint2& leftTop,
                                    const ePoint2& size) {
    // Signed distance inside each edge: left, right, top, bottom.
    const auto inside = [&](int edge, const ePoint2& p) {
        switch (edge) {
        case 0:
            return p.x - leftTop.x;
        case 1:
            return leftTop.x + size.x - p.x;
        case 2:
            return p.y - leftTop.y;
        default:
            return leftTop.y + size.y - p.y;
        }
    };
    std::vector<eFoldVertex> kept = polygon;
    // Each edge trims what the previous one left. A polygon that only touches the rectangle can
    // come back with fewer than three points.
    for (int edge = 0; edge < 4 && !kept.empty(); ++edge) {
        std::vector<eFoldVertex> next;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const eFoldVertex& a = kept[i];
            const eFoldVertex& b = kept[(i + 1) % kept.size()];
            const float da = inside(edge, a.position), db = inside(edge, b.position);
            if (da >= 0.0f)
                next.push_back(a);
            if ((da < 0.0f && db > 0.0f) || (da > 0.0f && db < 0.0f)) {
                const float t = da / (da - db);
                next.push_back({ePoint2(a.position.x + t * (b.position.x - a.position.x),
                                        a.position.y + t * (b.position.y - a.position.y)),
                                ePoint2(a.uv.x + t * (b.uv.x - a.uv.x), a.uv.y + t * (b.uv.y - a.uv.y))});
            }
        }
        kept = std::move(next);
    }
    return kept;
}
