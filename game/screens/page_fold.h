// The geometry of a turning page, worked out on the CPU: the fold line between the page's rest
// corner R and the dragged corner P (the perpendicular bisector of R and P), the part of the page
// quad that stays on P's side of it (the front), and the part folded over, mirrored across the
// line (the back). Polygons are convex, listed in order, with their texture coordinates.
#pragma once

#include "lang/math/point.h"

#include <vector>

struct eFoldVertex {
    ePoint2 position;
    ePoint2 uv;
};

struct eFold {
    // The midpoint of R and P, and the unit vector from P towards R.
    ePoint2 middle;
    ePoint2 towardsRest;
    // False when P lies on R: there is no fold and the whole page is the front.
    bool folded = false;
};

eFold makeFold(const ePoint2& rest, const ePoint2& corner);
// Signed distance of p from the fold line, positive on the rest corner's side.
float foldSide(const eFold& fold, const ePoint2& p);
ePoint2 mirrorOverFold(const eFold& fold, const ePoint2& p);
// The page rectangle (left-top, size) cut by the fold: front keeps what lies away from the rest
// corner; back is what lies on the rest corner's side, mirrored over the line. Texture
// coordinates run 0..1 over the page.
void splitPage(const eFold& fold, const ePoint2& leftTop, const ePoint2& size,
               std::vector<eFoldVertex>& front, std::vector<eFoldVertex>& back);
// The convex polygon cut to the rectangle (left-top, size), texture coordinates carried along.
std::vector<eFoldVertex> clipToRect(const std::vector<eFoldVertex>& polygon, const ePoint2& leftTop,
                                    const ePoint2& size);
