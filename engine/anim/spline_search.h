// Root searches for a spline parameter t in [0, 1]: a residual function of t is zero at the wanted
// point; the search marches from the caller's parameter until the residual changes sign, then halves
// the bracket. The entry operations find the closest point, a point a distance further along, and
// points at a straight or horizontal distance, all in the spline's own coordinates. Every operation
// works on the spline at `index` of a spline node's list (which must hold it, with two or more
// knots) and takes its step length from the list's first spline. The caller's parameter is written
// only when the search succeeds. Main thread only.
#pragma once

#include "engine/anim/spline3d.h"
#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/ref.h"

using eSplineList = eArray<eRef<eSpline3D>>;

struct eSplineResidualData {
    ePoint3 point;
    float value = 0.0f;
};

using eSplineResidual = float (*)(float t, const eSplineResidualData& data, const eSpline3D& spline);

// N(t) . (p - P(t)): the signed distance of p from the plane through P(t) normal to the tangent.
float normalPlaneResidual(float t, const eSplineResidualData& data, const eSpline3D& spline);
// The normal-plane residual plus the value.
float tangentOffsetResidual(float t, const eSplineResidualData& data, const eSpline3D& spline);
// |p - P(t)| - value.
float straightDistanceResidual(float t, const eSplineResidualData& data, const eSpline3D& spline);
// The same in the X-Y plane.
float horizontalDistanceResidual(float t, const eSplineResidualData& data, const eSpline3D& spline);

// Never reports failure: after 200 march evaluations or 50 halvings the parameter keeps its value.
// With wrap off a march into an end of the spline stops there at exactly 0 or 1.
void findSplineParameter(float& t, const eSplineList& splines, const eSplineResidualData& data,
                         eSplineResidual residual, float tolerance, bool wrap, int index);
void closestSplineParameter(float& t, const eSplineList& splines, const ePoint3& point, float tolerance,
                            bool wrap, int index);
// The parameter `distance` further along, measured along the local tangent.
void advanceSplineParameter(float& t, const eSplineList& splines, float distance, float tolerance, bool wrap,
                            int index);
void splineParameterAtDistance(float& t, const eSplineList& splines, const ePoint3& point, float distance,
                               float tolerance, bool wrap, int index);
void splineParameterAtHorizontalDistance(float& t, const eSplineList& splines, const ePoint3& point,
                                         float distance, float tolerance, bool wrap, int index);
// The middle of the knot-polygon segment whose chord passes nearest the point, then the closest search.
void closestSplineParameterFromKnots(float& t, const eSplineList& splines, const ePoint3& point,
                                     float tolerance, bool wrap, int index);
// The closest search for the position (tolerance 0.001, wrap on, index 0); the first spline's point
// at the result goes to `point`.
void closestSplinePoint(float& t, ePoint3& point, const ePoint3& position, const eSplineList& splines);
