/*
 * Finds spline parameters by root search. Each entry operation packs a point and a value into the
 * residual data, picks a residual function and hands both to findSplineParameter, which marches
 * from the caller's t to a sign change and then halves that bracket. The residuals are positive
 * when the answer is expected ahead, and that sign sets the march's direction. The caller's t is
 * therefore the start as well as the output, and a different start can lead to a different root.
 */
#include "engine/anim/spline_search.h"

#include <cmath>

namespace {

constexpr int MAX_MARCH_EVALUATIONS = 200;
constexpr int MAX_HALVINGS = 50;

// Corrects by one turn at most, which is enough: march steps are at most 0.2 and a middle across
// the wrap point is at least -0.5. With wrap, 1 itself becomes 0.
float wrapOrClamp(float t, bool wrap) {
    if (wrap) {
        if (t < 0.0f)
            return t + 1.0f;
        if (t >= 1.0f)
            return t - 1.0f;
        return t;
    }
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// A zero tangent is returned as it is to avoid dividing by zero; the normal-plane residual is then
// 0.
ePoint3 unitTangent(const eSpline3D& spline, float t) {
    ePoint3 tangent = spline.getTangent(t);
    float length = tangent.length();
    return length > 0.0f ? tangent / length : tangent;
}

} // namespace

float normalPlaneResidual(float t, const eSplineResidualData& data, const eSpline3D& spline) {
    ePoint3 normal = unitTangent(spline, t);
    float offset = -normal.dot(spline.getPoint(t));
    return normal.dot(data.point) + offset;
}

// Zero where P(t) lies `value` ahead of the data's point along the tangent: on a straight line
// from x = 0 with value 5, P at x = 5 gives -5 + 5 = 0.
float tangentOffsetResidual(float t, const eSplineResidualData& data, const eSpline3D& spline) {
    return normalPlaneResidual(t, data, spline) + data.value;
}

// Positive while the curve point is farther away than the value, so such a start marches forwards
// and a nearer one backwards.
float straightDistanceResidual(float t, const eSplineResidualData& data, const eSpline3D& spline) {
    return (data.point - spline.getPoint(t)).length() - data.value;
}

float horizontalDistanceResidual(float t, const eSplineResidualData& data, const eSpline3D& spline) {
    return length2D(data.point - spline.getPoint(t)) - data.value;
}

void findSplineParameter(float& t, const eSplineList& splines, const eSplineResidualData& data,
                         eSplineResidual residual, float tolerance, bool wrap, int index) {
    const eSpline3D& spline = *splines[index];
    float length = splines[0]->length();
    float t0 = t;
    float f0 = residual(t0, data, spline);

    // The start's own residual is not held against the tolerance: a start exactly on the answer
    // ends one march step (1 / length) along rather than where it was.
    float h;
    // A length still at its default 0 also lands here, so the divisions below never see it. For a
    // length of 400, a residual of 0.5 steps 0.0025, 40 steps 0.1, and 200 would step 0.5 but is
    // held to 0.2.
    if (length < 100.0f)
        h = 0.1f;
    else if (std::fabs(f0) < 1.0f)
        h = 1.0f / length;
    else
        h = std::fmin(std::fabs(f0) / length, 0.2f);
    if (f0 < 0.0f)
        h = -h;

    float prev = t0, fprev = f0;
    float lo, hi, flo;
    for (int evaluations = 0;;) {
        float next = prev + h;
        if (wrap) {
            next = wrapOrClamp(next, true);
        } else {
            next = wrapOrClamp(next, false);
            // One clamped step onto the end is still evaluated, since the root may lie before it;
            // only a second step that cannot move ends the search.
            if ((prev == 0.0f && next == 0.0f) || (prev == 1.0f && next == 1.0f)) {
                t = next;
                return;
            }
        }
        float f = residual(next, data, spline);
        if (++evaluations > MAX_MARCH_EVALUATIONS)
            return;
        // A product of exactly zero also ends the march, so a root hit by a step becomes the
        // bracket's end.
        if (fprev * f > 0.0f) {
            prev = next;
            fprev = f;
            continue;
        }
        lo = prev;
        flo = fprev;
        hi = next;
        break;
    }

    for (int halvings = 0;;) {
        // A bracket wider than half the range straddles the wrap point: its middle lies across it.
        float mid = std::fabs(hi - lo) < 0.5f ? (lo + hi) / 2.0f : (lo + hi - 1.0f) / 2.0f;
        // For lo = 0.9 and hi = 0.02 the middle comes out as -0.04 and wraps to 0.96.
        mid = wrapOrClamp(mid, wrap);
        // No float is left between the ends, so the middle is taken even if its residual misses
        // the tolerance.
        if (mid == lo || mid == hi) {
            t = mid;
            return;
        }
        float fm = residual(mid, data, spline);
        if (std::fabs(fm) < tolerance) {
            t = mid;
            return;
        }
        // Keeps the sign change between lo and hi; only lo's residual is needed to tell the sides
        // apart.
        if (fm * flo < 0.0f) {
            hi = mid;
        } else {
            lo = mid;
            flo = fm;
        }
        if (++halvings > MAX_HALVINGS)
            return;
    }
}

void closestSplineParameter(float& t, const eSplineList& splines, const ePoint3& point, float tolerance,
                            bool wrap, int index) {
    findSplineParameter(t, splines, {point, 0.0f}, normalPlaneResidual, tolerance, wrap, index);
}

void advanceSplineParameter(float& t, const eSplineList& splines, float distance, float tolerance, bool wrap,
                            int index) {
    // The start point is fixed before the search, as the residual measures from it while t varies.
    eSplineResidualData data{splines[index]->getPoint(t), distance};
    findSplineParameter(t, splines, data, tangentOffsetResidual, tolerance, wrap, index);
}

void splineParameterAtDistance(float& t, const eSplineList& splines, const ePoint3& point, float distance,
                               float tolerance, bool wrap, int index) {
    findSplineParameter(t, splines, {point, distance}, straightDistanceResidual, tolerance, wrap, index);
}

void splineParameterAtHorizontalDistance(float& t, const eSplineList& splines, const ePoint3& point,
                                         float distance, float tolerance, bool wrap, int index) {
    findSplineParameter(t, splines, {point, distance}, horizontalDistanceResidual, tolerance, wrap, index);
}

void closestSplineParameterFromKnots(float& t, const eSplineList& splines, const ePoint3& point,
                                     float tolerance, bool wrap, int index) {
    const eSpline3D& first = *splines[0];
    int n = first.knotCount();
    int best = 1;
    float bestExcess = 3.37e38f;
    for (int j = 1; j < n; ++j) {
        const ePoint3& a = first.knot(j - 1).position;
        const ePoint3& b = first.knot(j).position;
        // The detour over the point against the straight chord: 0 on the chord, and 13 + 13 - 10 =
        // 16 for a point 12 beside the middle of a chord of 10. Ties keep the earlier segment.
        float excess = (b - point).length() + (a - point).length() - (b - a).length();
        if (excess < bestExcess) {
            bestExcess = excess;
            best = j;
        }
    }
    // With 5 knots and best = 2 this is 1.5 / 4 = 0.375, the middle of [0.25, 0.5]. It stays in t
    // if the search gives up.
    t = (float(best) - 0.5f) / float(n - 1);
    closestSplineParameter(t, splines, point, tolerance, wrap, index);
}

void closestSplinePoint(float& t, ePoint3& point, const ePoint3& position, const eSplineList& splines) {
    closestSplineParameter(t, splines, position, 0.001f, true, 0);
    point = splines[0]->getPoint(t);
}
