/*
 * Moves an observer along a spline so that its measured distance to the master stays near the
 * camera's optimal one. A reset searches the whole spline for a start; after that each evaluation
 * scans a short way in both directions, bisects towards the better side and places the observer.
 * The path position is the shared state: scans start from it, and bisection uses it as one end of
 * its bracket and overwrites it. The spline searches need a master, so set one before evaluating;
 * a reset without one does nothing. With no spline, the camera node's own pose is used.
 */
#include "engine/scene/nodes/path_cam_ctrl.h"

#include "engine/anim/srp_combine_ctrl.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/scene/nodes/camera.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/console_color.h"
#include "platform/debug_keys.h"
#include "platform/fatal_error.h"
#include "script/vocabulary/boxes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

E_TABLE_CLASS_RECORD(ePathCamCtrl, eCameraCtrl, eCreate<ePathCamCtrl>, ePathCamCtrl::meta);

namespace {

int theLiveCount = 0;
ePathCamCtrl::DebugTextDrawer theDebugTextDrawer = nullptr;
// Each of these warnings is printed once per program run.
bool theBisectionWarned = false;
bool theRecursionWarned = false;
// One flag for each scan call in findNextOptimal, picked by the digit in its message.
bool theScanWarned[4] = {};

constexpr int MAX_ROUNDS = 100;
constexpr int MAX_SCAN_STEPS = 100;
// Depths 0 to 3 may search; a call at depth 4 is turned back.
constexpr int MAX_ACTIVE_SEARCHES = 4;

float length(const ePoint3& p) {
    return std::sqrt(p.dot(p));
}

// A zero vector comes back unchanged, which avoids dividing by zero on a degenerate tangent.
ePoint3 normalised(const ePoint3& p) {
    const float l = length(p);
    return l > 0.0f ? p * (1.0f / l) : p;
}

} // namespace

int ePathCamCtrl::liveCount() noexcept {
    return theLiveCount;
}

ePathCamCtrl::ePathCamCtrl() {
    ++theLiveCount;
}

ePathCamCtrl::ePathCamCtrl(eCamera* camera) : _camera(camera) {
    ++theLiveCount;
    eCtrl<eSRP>* srp = camera ? camera->getSRPCtrl() : nullptr;
    // The type checks guard the static casts: the spline is found only if the camera has a
    // combined controller whose position part is a path constraint.
    if (srp && srp->isKindOf(&eSRPCombineCtrl::typeInfo)) {
        eCtrl<ePoint3>* position = static_cast<eSRPCombineCtrl*>(srp)->position();
        if (position && position->isKindOf(&ePathConstrainCtrl::typeInfo))
            _spline = static_cast<ePathConstrainCtrl*>(position)->getPath();
    }
    if (!_spline && camera)
        restPosition = camera->getLocalSRP().position;
}

// The camera pointer is shared with the source, while the spline goes through the cloner. The path
// position and master are not carried over: a clone starts at 0 and needs its own setMaster.
ePathCamCtrl::ePathCamCtrl(const ePathCamCtrl& source, eCloner& cloner)
    : eCameraCtrl(source), distanceMode(source.distanceMode), use3D(source.use3D),
      signalEnd(source.signalEnd), allowBeforeStart(source.allowBeforeStart),
      allowPastEnd(source.allowPastEnd), placeMode(source.placeMode), heightOffset(source.heightOffset),
      sideMoveMin(source.sideMoveMin), sideMoveMax(source.sideMoveMax), searchMode(source.searchMode),
      restPosition(source.restPosition), _camera(source._camera) {
    ++theLiveCount;
    if (source._spline)
        _spline = static_cast<eBezierSplineNode*>(cloner.clone(source._spline.get()));
}

ePathCamCtrl::~ePathCamCtrl() {
    --theLiveCount;
}

// The order of these calls is the archive format. The side limits, search mode and master are not
// stored, so they keep their present values on reading.
void ePathCamCtrl::serialize(Archive& archive) {
    eObject::serialize(archive);
    archive.serializeObject(_camera);
    // Holds a slot in the format: an object read here is dropped, and null is written. Removing it
    // would shift the fields that follow.
    eObject* unused = nullptr;
    archive.serializeObject(unused);
    archive.serialize(pathPos);
    archive.serialize(placeMode);
    archive.serializeRef(_spline);
    archive.serialize(distanceMode);
    archive.serialize(use3D);
    archive.serialize(signalEnd);
    archive.serializePoint3(restPosition);
    if (archive.version() >= 124) {
        archive.serialize(heightOffset);
        archive.serialize(allowBeforeStart);
        archive.serialize(allowPastEnd);
    } else if (archive.isReading()) {
        heightOffset = 180.0f;
        allowBeforeStart = false;
        allowPastEnd = false;
    }
}

void ePathCamCtrl::notify(std::int32_t) {
    eErrorf("< NOT implemented!!! >");
}

bool ePathCamCtrl::isAtEnd() const {
    // Positions beyond 1, possible when allowPastEnd is set, count as the end too.
    return _camera && _camera->getSRPCtrl() && signalEnd && pathPos > 0.99f;
}

float ePathCamCtrl::optimalDistance() const {
    return _camera ? _camera->getCameraParams()[1] : 600.0f;
}

ePoint3 ePathCamCtrl::masterPoint() const {
    const float lift = _camera ? _camera->getCameraParams()[0] : 80.0f;
    return _master->getLookAtPoint() + ePoint3(0.0f, 0.0f, lift);
}

// Mode 1 measures the straight distance, other modes the part of it along the spline's direction.
// With an offset of (300, 400, 50), use3D off and a tangent along x, mode 1 gives 500 and the
// others 300. Both the spline and the master must be set.
float ePathCamCtrl::measure(float u) {
    ePoint3 delta = masterPoint() - _spline->getWorldPoint(u);
    if (!use3D)
        delta.z = 0.0f;
    if (distanceMode == 1)
        return length(delta);
    ePoint3 tangent = _spline->getWorldTangent(u);
    if (!use3D)
        tangent.z = 0.0f;
    return std::fabs(delta.dot(normalised(tangent)));
}

// Bisects between x and pathPos, in either order, for the point where the measure equals the
// optimum. The flag says how the measure runs across the bracket: true when it rises from the
// lower end to the upper, false when it falls. With bracket 0.2 to 0.3, flag true, optimum 600 and
// 550 measured at 0.25, the lower end moves to 0.25 and 0.275 is tried next.
float ePathCamCtrl::binarySearch(float x, bool flag) {
    const float opt = optimalDistance();
    float lo = std::min(x, pathPos), hi = std::max(x, pathPos);
    float mid = (lo + hi) / 2.0f;
    float f = measure(mid);
    int rounds = 0;
    while (!(f < 0.00001f)) {
        if ((flag && f < opt) || (!flag && f > opt))
            lo = mid;
        else
            hi = mid;
        // A bracket of 0.001, one scan step, is narrow enough after about 10 halvings.
        if (std::fabs(lo - hi) < 0.000001f)
            break;
        // Far beyond the ends, neighbouring floats can lie further apart than the width tested
        // above; the round limit ends the loop then.
        if (++rounds > MAX_ROUNDS) {
            std::printf("binarySearch(): possible deadlock. broken.\n");
            break;
        }
        mid = (lo + hi) / 2.0f;
        f = measure(mid);
    }
    if (f < 0.00001f && !theBisectionWarned) {
        theBisectionWarned = true;
        std::cout << colorRed
                  << "WARNING: (ePathCamCtrl::binarySearch) Deadlock detected. Spline is probably "
                     "degenerated. SOFT "
                     "BROKEN...\n"
                  << colorDefault;
    }
    // The result goes into the shared path position as well as the return value, and
    // findNextOptimal relies on that.
    pathPos = mid;
    return mid;
}

// A negative value means no solution, both for the candidate and for the best so far, so the first
// valid candidate is taken whatever the search mode. Mode 1 then prefers the point nearest the
// observer, mode 2 the lowest parameter, others the highest.
void ePathCamCtrl::considerCandidate(eObserver* observer, float candidate, float& best, float& bestDistance) {
    if (candidate < 0.0f)
        return;
    const float distance = length(_spline->getWorldPoint(candidate) - observer->getPosition());
    bool take = best < 0.0f;
    if (!take) {
        if (searchMode == 1)
            take = distance < bestDistance;
        else if (searchMode == 2)
            take = candidate < best;
        else
            take = candidate > best;
    }
    if (take) {
        best = candidate;
        bestDistance = distance;
    }
}

// Samples the range and looks for places where the measure meets the optimum, returning the
// preferred one or -1. A sign change between neighbouring samples is bisected; a turn in the curve
// is searched again more finely, since a crossing pair may hide between samples. A step of zero or
// less measures b alone and finds nothing.
float ePathCamCtrl::findFirstOptimalInRange(eObserver* observer, float a, float b, float step, int depth) {
    if (depth >= MAX_ACTIVE_SEARCHES) {
        if (!theRecursionWarned) {
            theRecursionWarned = true;
            std::printf("ePathCamCtrl::findFirstOptimalInRange(): possible inf recursion. (%g, %g)\n",
                        double(a), double(b));
        }
        return 0.0f;
    }
    const float opt = optimalDistance();
    float best = -1.0f, bestDistance = 0.0f;
    float previousD = 0.0f, previousChange = 0.0f;
    bool havePrevious = false, haveChange = false;
    // Samples a, a + step, ... with b itself last; counted so that rounding cannot add a sample.
    const int samples = step > 0.0f ? int(std::ceil((b - a) / step - 1e-4f)) : 0;
    for (int i = 0; i <= samples; ++i) {
        const float u = i == samples ? b : a + float(i) * step;
        const float d = measure(u) - opt;
        if (havePrevious) {
            if ((d < 0.0f) != (previousD < 0.0f)) {
                // Sets the other end of the bracket for binarySearch, which works between pathPos
                // and its argument.
                pathPos = u - step;
                const float found = binarySearch(u, searchMode == 1);
                considerCandidate(observer, found, best, bestDistance);
            }
            const float change = d - previousD;
            // The measure has changed direction while the current sample is not below the optimum,
            // so it may have dipped under and back unseen. The last two intervals are searched at
            // a sixth of the step: with step 0.06, both are resampled every 0.01.
            if (haveChange && (change < 0.0f) != (previousChange < 0.0f) && d >= 0.0f) {
                considerCandidate(
                    observer,
                    findFirstOptimalInRange(observer, u - 2.0f * step, u - step, step / 6.0f, depth + 1),
                    best, bestDistance);
                considerCandidate(observer,
                                  findFirstOptimalInRange(observer, u - step, u, step / 6.0f, depth + 1),
                                  best, bestDistance);
            }
            previousChange = change;
            haveChange = true;
        }
        previousD = d;
        havePrevious = true;
    }
    return best;
}

// The sampling grows with the spline: 4 knots give 22 divisions, so 23 samples. With no spline
// data the count is negative and the search is skipped. Use the return value, not pathPos, which
// the bisections leave at the last crossing they tried.
float ePathCamCtrl::findFirstOptimal(eObserver* observer) {
    const int knots = _spline->spline() ? _spline->spline()->knotCount() : 0;
    const int divisions = 7 * knots - 6;
    const float found =
        divisions > 0 ? findFirstOptimalInRange(observer, 0.0f, 1.0f, 1.0f / float(divisions), 0) : -1.0f;
    if (found < 0.0f) {
        std::printf("WARNING: ePathCameraCtrl::findFirstOptimal(): no solution, using time = 0.\n");
        return 0.0f;
    }
    return found;
}

void ePathCamCtrl::reset(eObserver* observer, int mode) {
    if (!_master)
        return;
    // Mode 0 leaves the stored search mode as it was and goes to the spline's start.
    if (_spline && mode != 0) {
        searchMode = mode;
        pathPos = findFirstOptimal(observer);
    } else {
        pathPos = 0.0f;
    }
    if (_spline)
        place(observer);
}

// Walks from pathPos without changing it, so two scans can start from the same place. It stops
// once the extreme has passed the optimum, at a closed end of the spline, when the world distance
// travelled reaches the limit, or after 100 steps. It returns the parameter of the extreme, which
// need not be the last one visited.
float ePathCamCtrl::scan(float stepSize, bool keepLowest, float limit, float& extreme, const char* message) {
    const float opt = optimalDistance();
    const bool clampHigh = stepSize > 0.0f && !allowPastEnd;
    const bool clampLow = stepSize < 0.0f && !allowBeforeStart;
    float u = pathPos;
    float where = pathPos;
    float travelled = 0.0f;
    ePoint3 previous = _spline->getWorldPoint(u);
    // Starting beyond any real measure lets the first step set the extreme. If no step is taken,
    // it stays so and pathPos is returned.
    extreme = keepLowest ? 1e20f : -1e20f;
    for (int steps = 0;; ++steps) {
        if (keepLowest ? extreme < opt : extreme > opt)
            break;
        if ((clampHigh && u >= 1.0f) || (clampLow && u <= 0.0f))
            break;
        // Tested before moving, so the last step may overrun the limit a little.
        if (travelled >= limit)
            break;
        if (steps >= MAX_SCAN_STEPS) {
            // The message must begin with a digit from 1 to 4, as it selects the flag.
            bool& warned = theScanWarned[message[0] - '1'];
            if (!warned) {
                warned = true;
                std::printf(
                    "WARNING: (ePathCamCtrl::findNextOptimal.%s) Deadlock detected in %s movement. Spline is "
                    "probably degenerated. SOFT BROKEN...\n",
                    message, stepSize > 0.0f ? "_forward_" : "_backward_");
            }
            break;
        }
        u += stepSize;
        // From 0.9995 a step of 0.001 would reach 1.0005; it lands on 1.0 instead, and the end
        // test above then stops the scan.
        if (clampHigh)
            u = std::min(u, 1.0f);
        if (clampLow)
            u = std::max(u, 0.0f);
        const ePoint3 point = _spline->getWorldPoint(u);
        travelled += length(point - previous);
        previous = point;
        const float m = measure(u);
        if (keepLowest ? m < extreme : m > extreme) {
            extreme = m;
            where = u;
        }
    }
    return where;
}

float ePathCamCtrl::findNextOptimal(eObserver*, float timeStep) {
    if (!_spline)
        return 0.0f;
    const float opt = optimalDistance();
    const float actDist = measure(pathPos);
    // The speed is per second: 200 with a time step of 1/30 allows about 6.7 units.
    const float limit = (_camera ? _camera->getCameraParams()[3] : 200.0f) * timeStep;
    // Too far away: both directions are scanned for the lowest measure, and a tie goes backward.
    // Behind pathPos the measure rises towards it, hence true; ahead it falls, hence false. If the
    // speed limit ends a forward scan at 650 with an optimum of 600, midpoints stay above 600 and
    // the bisection closes on the scan's end, the nearest approach allowed.
    if (actDist > opt) {
        float forwardMin, backwardMin;
        const float forward = scan(0.001f, true, limit, forwardMin, "1");
        const float backward = scan(-0.001f, true, limit, backwardMin, "2");
        if (backwardMin <= forwardMin)
            binarySearch(backward, true);
        else
            binarySearch(forward, false);
    } else if (actDist < opt) {
        // Too close: the same with the highest measure and the flags swapped. At exactly the
        // optimum neither branch runs and the position stays.
        float forwardMax, backwardMax;
        const float forward = scan(0.001f, false, limit, forwardMax, "3");
        const float backward = scan(-0.001f, false, limit, backwardMax, "4");
        if (backwardMax < forwardMax)
            binarySearch(forward, true);
        else
            binarySearch(backward, false);
    }
    return pathPos;
}

// Mode 0 stays on the spline, 1 sets the height above the master, 3 shifts sideways, and other
// values do both. The spline must be set, and the master too unless the mode is 0.
void ePathCamCtrl::place(eObserver* observer) {
    ePoint3 pos = _spline->getWorldPoint(pathPos);
    if (placeMode != 0) {
        const ePoint3 m = masterPoint();
        if (placeMode != 1) {
            const ePoint3 t = normalised(_spline->getWorldTangent(pathPos));
            const ePoint3 side = normalised(ePoint3(t.y, -t.x, 0.0f));
            // With the tangent along x, side is (0, -1, 0). A master 50 units away along y gives
            // -50, which moves the view level with it; limits of -20 and 20 stop it after 20. The
            // lower limit must not exceed the upper, as std::clamp requires.
            const float s = std::clamp(-(pos - m).dot(side), sideMoveMin, sideMoveMax);
            pos = pos + side * s;
        }
        if (placeMode != 3)
            pos.z = m.z + heightOffset;
    }
    observer->setPosition(pos);
}

void ePathCamCtrl::setDebugTextDrawer(DebugTextDrawer drawer) noexcept {
    theDebugTextDrawer = drawer;
}

// Calls the drawer without a check; eval tests it first. The distance passed in was taken before
// the move, while the last text measures again after it.
void ePathCamCtrl::drawDebugTexts(float distanceBefore) {
    char text[256];
    std::snprintf(text, sizeof text, "ePathCamCtrl::eval(): _masterCma: '%s'",
                  _camera ? _camera->getName().c_str() : "");
    theDebugTextDrawer(20, 100, text);
    const float optimal = optimalDistance();
    std::snprintf(text, sizeof text, "optDist: %15.8f, actDist: %15.8f, actPathPos: %15.8f", double(optimal),
                  double(distanceBefore), double(pathPos));
    theDebugTextDrawer(20, 80, text);
    std::snprintf(text, sizeof text, "curTime[actPos]/post: %8.4f actDist/post-optDist: %10.6f",
                  double(pathPos), double(measure(pathPos) - optimal));
    theDebugTextDrawer(20, 60, text);
}

void ePathCamCtrl::eval(eObserver* observer, float timeStep) {
    if (_spline) {
        if (!_master)
            eErrorf("< NOT implemented!!! >");
        const bool shown = theDebugTextDrawer && isDebugKeyToggled(')');
        // Must be measured before the search below moves pathPos.
        const float before = shown ? measure(pathPos) : 0.0f;
        pathPos = findNextOptimal(observer, timeStep);
        place(observer);
        if (shown)
            drawDebugTexts(before);
        return;
    }
    if (!_camera)
        return;
    const eSRP& world = _camera->getWorldSRP();
    observer->setPosition(world.position);
    // Without a target the view runs along the camera's local negative z axis, turned into world
    // space.
    if (eTransform* target = _camera->getCameraTarget())
        observer->setViewDir(normalised(target->getWorldSRP().position - world.position));
    else
        observer->setViewDir(world.rotation.rotate(ePoint3(0.0f, 0.0f, -1.0f)));
}

// Takes the limits from a float pair, minimum first. A message with another name or payload goes
// on to the base class.
int ePathCamCtrl::meta(eObject* object, eMsg* msg) {
    if (object && msg->name() == "setSideMoveLimits" && msg->isKindOf(&eRefMsg::typeInfo)) {
        eRefCounter* carried = static_cast<eRefMsg*>(msg)->object();
        if (carried && carried->isKindOf(&eFloatPair::typeInfo)) {
            auto* self = static_cast<ePathCamCtrl*>(object);
            self->sideMoveMin = static_cast<eFloatPair*>(carried)->first();
            self->sideMoveMax = static_cast<eFloatPair*>(carried)->second();
            return 1;
        }
    }
    return eCameraCtrl::meta(object, msg);
}
