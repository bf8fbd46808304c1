/*
 * Answers questions about a spline in node or world space: points, tangents, knots passed, the
 * parameter a given distance away and the parameter nearest a point. Queries take a parameter that
 * runs from 0 to 1 over the whole spline and go through spline(), which yields null when there is
 * nothing to ask, so each query has a fallback. World results are local ones passed through the
 * parent transform. The path controller feeds an animated parameter into the local point query.
 */
#include "engine/scene/nodes/bezier_spline_node.h"

#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "lang/archive.h"
#include "lang/registration.h"
#include "platform/console_color.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <vector>

E_TABLE_CLASS_RECORD(eBezierSplineNode, eNode, eCreate<eBezierSplineNode>, eNode::meta);
E_TABLE_CLASS_RECORD(ePathConstrainCtrl, eCtrl<ePoint3>, eCreate<ePathConstrainCtrl>, noMsgHandler);

namespace {

bool warnedNoSplines = false;
bool warnedNaNPercent = false;

// Bisection halves the interval each time: far fewer steps than this reach a float's precision.
constexpr int MAX_BISECTIONS = 200;
constexpr int MAX_STEPS = 1000;

void warnRed(const char* text) {
    std::cout << colorRed << text << colorEndl;
}

// The identity is static because a reference is returned and must outlive the call. With no parent
// transform, world space equals node space.
const eSRP& parentWorld(eNode* node) {
    static const eSRP identity = eSRP::identity();
    eTransform* parent = node->getParentTransform();
    return parent ? parent->getWorldSRP() : identity;
}

} // namespace

eBezierSplineNode::eBezierSplineNode() {
    setFlags(SPLINE_NODE_FLAG, true);
}

eBezierSplineNode::eBezierSplineNode(const eString& name, eGroup* parent) : eNode(name, parent) {
    setFlags(SPLINE_NODE_FLAG, true);
}

eBezierSplineNode::eBezierSplineNode(const eBezierSplineNode& source, eCloner& cloner)
    : eNode(source, cloner) {
    // Only the references are copied, so a change to a spline shows in the source node and in its
    // copy.
    _splines.reserve(source._splines.count());
    for (const eRef<eSpline3D>& spline : source._splines)
        _splines.pushRef(spline);
}

void eBezierSplineNode::serialize(Archive& archive) {
    eNode::serialize(archive);
    archive.serializeArray(_splines);
}

void eBezierSplineNode::dump(std::ostream& os, int indent) {
    os << eString(' ', indent) << "[" << typeInfo.name() << "]: \"" << getName() << "\" "
       << static_cast<const void*>(this) << " / rc: " << refCount() << "\n";
    eNode::dump(os, indent);
}

void eBezierSplineNode::draw(eSceneDraw& context) {
    eScene* scene = eScene::current();
    if (!scene || !(scene->debugDrawFlags & eScene::SPLINE_DEBUG_DRAW))
        return;
    constexpr int POINTS_PER_SEGMENT = 7;
    constexpr float KNOT_RADIUS = 8.0f;
    const ePoint4 lineColor(1.0f, 0.8f, 0.1f, 1.0f);
    const ePoint3 white(1.0f, 1.0f, 1.0f);
    context.syncWorldMatrix();
    context.setMaterial(nullptr, 0);
    std::vector<ePoint3> line;
    for (const eRef<eSpline3D>& each : _splines) {
        if (!each || each->knotCount() < 2)
            continue;
        // Three knots make 2 segments and 14 steps, hence 15 points, as both ends are included.
        const int steps = (each->knotCount() - 1) * POINTS_PER_SEGMENT;
        line.clear();
        for (int i = 0; i <= steps; ++i)
            line.push_back(each->getPoint(float(i) / float(steps)));
        context.drawPrimitives(eSceneDraw::LINE_STRIP, line.data(), int(line.size()), lineColor);
        for (int k = 0; k < each->knotCount(); ++k) {
            const eSplineKnot& knot = each->knot(k);
            if (knot.name.isEmpty())
                continue;
            char number[16];
            // Sixteen bytes hold any int with its sign and the terminator.
            std::snprintf(number, sizeof number, "%2d", k + 1);
            eString label(number);
            label += knot.name;
            context.drawText(knot.position, label.c_str(), white);
            context.drawWireSphere(eSphere(knot.position, KNOT_RADIUS), white);
        }
    }
    context.resetStateCache();
}

void eBezierSplineNode::computeBound() {
    eBox3 box(ePoint3(1.0f, 0.0f, 0.0f), ePoint3(0.0f, 0.0f, 0.0f));
    // Called only for its warning; the result is not needed, as the loop below skips null entries
    // itself.
    if (_splines.isEmpty())
        spline();
    for (const eRef<eSpline3D>& each : _splines)
        if (each)
            box.merge(each->getBounds());
    const eSphere sphere = eSphere::fromBox(box);
    setBoundSphere(sphere.centre, sphere.radius);
}

// A null first entry counts as having no spline, even if later entries are set. The warning flag
// is shared by all nodes, so only the first such node is named.
eSpline3D* eBezierSplineNode::spline() {
    if (_splines.isEmpty() || !_splines[0]) {
        if (!warnedNoSplines) {
            warnedNoSplines = true;
            std::cout << "WARNING: " << typeInfo.name() << ": " << getFullName() << " has no splines.\n";
        }
        return nullptr;
    }
    return _splines[0];
}

ePoint3 eBezierSplineNode::getLocalPoint(float t) {
    eSpline3D* s = spline();
    return s ? s->getPoint(t) : ePoint3(0.0f, 0.0f, 0.0f);
}

ePoint3 eBezierSplineNode::getLocalTangent(float t) {
    eSpline3D* s = spline();
    return s ? s->getTangent(t) : ePoint3(0.0f, 0.0f, 0.0f);
}

ePoint3 eBezierSplineNode::getWorldPoint(float t) {
    return parentWorld(this).transformPoint(getLocalPoint(t));
}

ePoint3 eBezierSplineNode::getWorldTangent(float t) {
    // A tangent is a direction, so only the parent's rotation applies, not its position or scale.
    return parentWorld(this).rotation.rotate(getLocalTangent(t));
}

eString eBezierSplineNode::getNaviPoint(float previousT, float currentT) {
    if (previousT > currentT + 0.5f)
        warnRed("WARNING: eBezierSplineNode::getNaviPoint() nie działa, gdy czasy są malejące...");
    eSpline3D* s = spline();
    if (!s || s->knotCount() == 0)
        return eString();
    // Knots are taken as evenly spaced in the parameter. With 5 knots, last is 4: going from 0.2
    // to 0.3 moves the index from int(0.8) = 0 to int(1.2) = 1, so knot 1 is reported. A step over
    // several knots reports only the newest.
    const int last = s->knotCount() - 1;
    // A previous parameter of exactly 0 reports the first knot, wherever the current one is.
    if (previousT == 0.0f)
        return s->knot(0).name;
    if (currentT >= previousT) {
        const int before = int(previousT * float(last));
        const int now = int(currentT * float(last));
        if (before == now)
            return eString();
        // Clamped because a parameter may lie outside 0 to 1: 1.3 with 5 knots gives index 5,
        // which becomes 4.
        return s->knot(now < 0 ? 0 : now > last ? last : now).name;
    }
    return s->knot(last).name;
}

// Marches away from t in steps of h until the curve is at least the wanted distance from the
// starting point, then bisects the last step. The distance is measured straight from the start,
// not along the curve. The output point is written only on success, so after a missing spline or a
// failed march it still holds what the caller put there.
float eBezierSplineNode::integrate(float t, float distance, ePoint3& point, float tolerance,
                                   bool horizontal) {
    eSpline3D* s = spline();
    if (!s)
        return t;
    const bool closed = s->isClosed();
    // One turn is added or taken off at most: on a closed spline 1.2 becomes 0.2 and -0.1 becomes
    // 0.9. On an open spline the value passes unchanged.
    auto wrap = [closed](float u) {
        if (closed) {
            if (u < 0.0f)
                u += 1.0f;
            else if (u >= 1.0f)
                u -= 1.0f;
        }
        return u;
    };
    const ePoint3 p0 = s->getPoint(t);
    auto distanceTo = [&](float u) {
        const ePoint3 d = s->getPoint(u) - p0;
        return horizontal ? length2D(d) : d.length();
    };
    const float d = std::fabs(distance);
    const float length = s->length();
    // A first guess at the step. For a spline 1000 long, a distance of 50 gives 0.05 * 0.6 = 0.03,
    // and a distance of 0.5 gives 0.001. Short splines use 0.1, which also keeps a length of 0 out
    // of the divisions.
    float h = length < 100.0f ? 0.1f : d < 1.0f ? 1.0f / length : d / length * 0.6f;
    if (distance < 0.0f)
        h = -h;
    // These are offsets from t, not parameters. lo is the end nearer the start, so when going
    // backward it is the larger number.
    float lo = 0.0f, hi = h, u = t;
    for (int count = 0;; ++count) {
        u = wrap(t + hi);
        float D = distanceTo(u);
        if (D >= d) {
            for (int i = 0; i < MAX_BISECTIONS; ++i) {
                const float mid = (lo + hi) / 2.0f;
                u = wrap(t + mid);
                D = distanceTo(u);
                // When mid equals an end, no float lies between them, so the halving stops even
                // with a tolerance of 0.
                if (std::fabs(d - D) <= tolerance || mid == lo || mid == hi)
                    break;
                if (d > D)
                    lo = mid;
                else
                    hi = mid;
            }
            point = s->getPoint(u);
            return u;
        }
        lo = hi;
        if (hi > 1.0f) {
            warnRed("WARNING: eBezierSplineNode::integrate: DEADLOCK... lo/hi out of range. Broken...");
            return u;
        }
        hi += h;
        if (hi > 1.0f) {
            warnRed("WARNING: eBezierSplineNode::integrate: DEADLOCK... lo/hi out of range. Broken...");
            return u;
        }
        // Ends the marches that the two range tests do not: backward ones, whose offsets are
        // negative, and forward ones with a very small step.
        if (count >= MAX_STEPS) {
            warnRed("WARNING: eBezierSplineNode::integrate: DEADLOCK... Too many interation. Broken...");
            return u;
        }
    }
}

// The tangent at the middle tells whether the target lies ahead or behind, and that half is kept.
// On an even straight path from 0 to 100 with the target at 30, the middle 50 is past it, so hi
// becomes 0.5; then 25 is short of it, so lo becomes 0.25.
float eBezierSplineNode::findParameter(const ePoint3& target, float tolerance, bool alongTangent) {
    float lo = 0.0f, hi = 1.0f, mid = 0.5f;
    for (int i = 0; i < MAX_BISECTIONS; ++i) {
        mid = (lo + hi) / 2.0f;
        const ePoint3 p = getWorldPoint(mid);
        ePoint3 n = getWorldTangent(mid);
        const float tangentLength = n.length();
        // A zero tangent is left as it is; the target then counts as ahead and the search moves
        // up.
        if (tangentLength > 0.0f)
            n = n * (1.0f / tangentLength);
        const ePoint3 toTarget = target - p;
        const float along = n.x * toTarget.x + n.y * toTarget.y + n.z * toTarget.z;
        // Along the tangent, a sideways offset is ignored. Otherwise the full distance is used
        // with the tangent's sign, so the tolerance is met only where the curve itself comes that
        // close.
        float dist = alongTangent ? along : toTarget.length();
        if (!alongTangent && along < 0.0f)
            dist = -dist;
        if (dist >= 0.0f)
            lo = mid;
        else
            hi = mid;
        // The search also ends once the interval's two end points are less than one world unit
        // apart.
        if (tolerance > std::fabs(dist))
            return mid;
        // Also the end for points that are not numbers, which never come closer.
        if (!((getWorldPoint(lo) - getWorldPoint(hi)).length() >= 1.0f))
            return mid;
    }
    return mid;
}

void ePathConstrainCtrl::serialize(Archive& archive) {
    eCtrl<ePoint3>::serialize(archive);
    archive.serializeRef(_path);
    archive.serializeRef(_percent);
}

void ePathConstrainCtrl::dump(std::ostream& os, int indent) {
    os << eString(' ', indent) << "[" << typeInfo.name() << "]: path: \""
       << (_path ? _path->getName() : eString()) << "\" " << static_cast<const void*>(_path.get())
       << " / rc: " << (_path ? _path->refCount() : 0) << "\n";
}

ePoint3 ePathConstrainCtrl::evaluate(float frame) {
    float p = _percent ? _percent->evaluate(frame) : 0.0f;
    // Replaced here so that the path is never asked for a point at NaN. Other values go on
    // unclamped, and a missing percent controller counts as 0.
    if (std::isnan(p)) {
        if (!warnedNaNPercent) {
            warnedNaNPercent = true;
            std::printf("WARNING: ONCE: percentVal is NAN = %f\n", double(p));
            std::fflush(stdout);
        }
        p = 0.0f;
    }
    return _path ? _path->getLocalPoint(p) : ePoint3(0.0f, 0.0f, 0.0f);
}
