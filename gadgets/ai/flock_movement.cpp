// eFlockEx's per-frame movement: goal, attraction, separation, the mesh's steering force, the
// smoothed direction, speed, the owner box, arrival, the hop, fall and jump modes, grounding on the
// mesh or by a vertical trace, the height blend, turning and the progress record.
#include "engine/anim/animate.h"
#include "engine/anim/spline3d.h"
#include "engine/navi/navi_steer.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/scene/nodes/navi_point.h"
#include "engine/scene/nodes/traces.h"
#include "engine/world/al_box.h"
#include "gadgets/actor/trace_gadget.h"
#include "gadgets/ai/flock_ex.h"
#include "gadgets/ai/group_ctrl.h"
#include "gadgets/ai/group_manager.h"
#include "gadgets/ai/script_cells.h"
#include "lang/math/geometry.h"
#include "lang/math/obstacle.h"
#include "lang/random.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr ePoint3 FACING(0.0f, -1.0f, 0.0f);
// The limit is tested per component, so a vector counts as zero when x, y and z all lie within it,
// whatever its length.
constexpr float NEAR_ZERO = 0.000001f;

bool nearZero(const ePoint3& v) {
    return std::fabs(v.x) <= NEAR_ZERO && std::fabs(v.y) <= NEAR_ZERO && std::fabs(v.z) <= NEAR_ZERO;
}

ePoint3 flat(const ePoint3& v) {
    return ePoint3(v.x, v.y, 0.0f);
}

// Without a current scene the step is 0: speedFor then skips its division by it, and the jump and
// fall modes leave the actor where it is.
float sceneStep() {
    eScene* scene = eScene::current();
    return scene ? scene->step : 0.0f;
}

// Reads the whole local SRP and writes it back with one part changed, so rotation and scale
// survive. The bound is marked dirty because the actor's place has changed.
void setLocalPosition(Actor* me, const ePoint3& at) {
    eSRP srp = me->getLocalSRP();
    srp.position = at;
    me->setSRP(srp);
    me->markBoundDirty();
}

void setLocalRotation(Actor* me, const eQuat& q) {
    eSRP srp = me->getLocalSRP();
    srp.rotation = q;
    me->setSRP(srp);
    me->markBoundDirty();
}

// The axis letter of "nodeAxis": its second character when it has two or more, else its only one.
char axisLetter(const eString& axis) {
    const char* text = axis.c_str();
    if (!text || !text[0])
        return 0;
    // "-x" and "x" both give 'x'; the sign is read separately in attraction.
    return text[1] ? text[1] : text[0];
}

} // namespace

// Sets goal and, with it, goalAt, the mesh and triangle that the steering and routing need. The
// branches are in order of priority, so gotoInitialPos beats every other flag and following the
// target is the fallback. False tells update to leave the actor untouched for this frame.
bool eFlockEx::pickGoal(Actor* me, Actor* t) {
    bool locate = true;
    if (gotoInitialPos) {
        goal = me->getInitialSRP().position;
        // The helper already holds the initial mesh and triangle, so no search of the meshes is
        // needed.
        goalAt = {helper->initialMesh, helper->initialTriangle};
        locate = false;
    } else if (gotoNaviPoint) {
        if (useNaviPtFromNmh && helper->naviPoint) {
            goal = static_cast<eTransform*>(helper->naviPoint)->getWorldSRP().position;
        } else {
            // A held destination counts while its index is in range and its node is still marked
            // free. Arrival in update clears that mark, so the next call here drops the old index
            // and chooses another.
            const bool held = destination >= 0 && destination < int(destinations().size()) &&
                              destinations()[std::size_t(destination)].free;
            if (!held && !chooseNaviPoint()) {
                sendMsg(me, "cantFindFreeNavi");
                return false;
            }
            goal = destinations()[std::size_t(destination)].node->getWorldSRP().position;
        }
    } else if (gotoCameraViewCone) {
        goal = cameraViewConePoint();
    } else if (gotoAllocatedPos) {
        goal = theGroupManager.getAllocatedPos(me);
    } else if (gotoHeroAttackPos) {
        if (!t)
            return false;
        // A point 220 units from the target, 45 degrees (0.7853982 radians) off the way it faces.
        ePoint3 f;
        rotateAroundZ(f, t->getWorldSRP().rotation.rotate(FACING), 0.7853982f);
        goal = t->getWorldSRP().position + f * 220.0f;
    } else {
        if (!t)
            return false;
        locate = false;
        // With useGravity, goal and goalAt keep their earlier values; buildHops reads the target's
        // place itself.
        if (!useGravity) {
            goal = t->getWorldSRP().position;
            goalAt = {theLeaderLocation.mesh, theLeaderLocation.triangle};
        }
    }
    if (locate) {
        bool inside = false;
        goalAt = theNaviWorld.isOnNaviMesh(inside, goal, false);
    }
    return true;
}

// Returns the pull for this frame: the horizontal unit vector to goal, or a pull set by the node
// that nodeName names. nodeVector is a second result, left at zero without such a node; ground
// takes it over as the actor's direction when it is not zero.
ePoint3 eFlockEx::attraction(const ePoint3& p, ePoint3& nodeVector) const {
    ePoint3 a = flat(goal - p);
    a.normalize();
    nodeVector = ePoint3(0.0f, 0.0f, 0.0f);
    if (nodeName.isEmpty())
        return a;
    eScene* scene = eScene::current();
    eNode* found = scene ? findNode(scene, nodeName) : nullptr;
    if (!found || !found->isKindOf(&eTransform::typeInfo))
        return a;
    auto* node = static_cast<eTransform*>(found);
    const char letter = axisLetter(nodeAxis);
    const float sign = nodeAxis.c_str()[0] == '-' ? -1.0f : 1.0f;
    // With "-y" the unit vector is (0, -1, 0); nodeVector is that axis turned into the world by
    // the node's rotation, and the pull runs the opposite way.
    if (letter == 'x' || letter == 'y' || letter == 'z') {
        const ePoint3 unit(letter == 'x' ? sign : 0.0f, letter == 'y' ? sign : 0.0f,
                           letter == 'z' ? sign : 0.0f);
        nodeVector = node->getWorldSRP().rotation.rotate(unit);
        a = (-nodeVector).normalized();
    } else {
        // Without an axis letter the pull goes straight to the node, and nodeVector points away
        // from it, or towards it when nodeAxis starts with '-'.
        const ePoint3 towards = node->getWorldSRP().position - p;
        nodeVector = towards * -sign;
        a = towards.normalized();
    }
    return a;
}

// Adds up one push for each actor touching the collision box, so a crowd on one side pushes harder
// than a single neighbour.
ePoint3 eFlockEx::oldSeparation(Actor* me) const {
    ePoint3 e(0.0f, 0.0f, 0.0f);
    eALBox* box = me->getALBox();
    if (!box)
        return e;
    const ePoint3 own = me->getLocalSRP().position;
    for (int i = 0; i < box->colliders().count(); ++i) {
        auto* other = dynamic_cast<Actor*>(box->colliders()[i]);
        if (!other || other == me)
            continue;
        // The hero is passed over unless treatHeroAsObstacle is set; "Merek" is passed over
        // whatever the flags say.
        if ((other->isScriptKindOf("Hero") && !treatHeroAsObstacle) || other->isScriptKindOf("Merek"))
            continue;
        ePoint3 v = own - other->getWorldSRP().position;
        // Offsets of length 1 or less are added as they are, so an actor at the very same place
        // adds nothing and a zero vector is not normalized.
        if (v.length() > 1.0f)
            v.normalize();
        e += v;
    }
    return e;
}

// Steers round the one obstacle that findObstacle reports, testing three cases in turn: the
// present heading will hit it, the way to the goal is blocked close by, or the two already
// overlap. The first two give a sideways force along the obstacle's edge, the last a push. A
// radius of 0 or less means there is no obstacle.
ePoint3 eFlockEx::obstacleSteering(const ePoint3& p, const ePoint3& oldDir, bool moving) const {
    const ePoint3 none(0.0f, 0.0f, 0.0f);
    Actor* me = owner();
    const float r0 = scriptCellRadius(me);
    // A standing actor looks further ahead: with r0 = 40 the reach is 140 when moving and 220 when
    // standing.
    const float lookAhead = moving ? r0 + LOOK_AHEAD : 3.0f * r0 + LOOK_AHEAD;
    const Obstacle o = findObstacle();
    if (o.radius <= 0.0f)
        return none;
    const ePoint3 K = o.centre;
    const float rc = o.radius;
    const float R = r0 + rc;
    const float D = (p - K).length();
    // Gives the horizontal tangent at the hit point, on the side that agrees with the old
    // direction. It grows as the hit gets nearer: a hit 70 away with a reach of 140 gives length
    // 2.
    auto tangentAt = [&](const ePoint3& hit) {
        ePoint3 n = flat(hit - K);
        ePoint3 t(-n.y, n.x, 0.0f);
        t.normalize();
        // In a head-on approach the dot product is about 0. The small margin keeps the same side
        // then, so rounding noise cannot flip the actor from left to right between frames.
        if (t.dot(oldDir) < -0.001f)
            t = -t;
        const float away = (p - hit).length();
        // The distance is 0 when oldDir is zero, hence the guard on the division.
        return away > 0.0f ? t * (lookAhead / away) : t;
    };
    float t = 0.0f;
    // The obstacle is swollen by the actor's own radius so that the actor can be treated as a
    // point. R < D demands a start outside the swollen sphere; an overlap is left to the last
    // case.
    if (segmentSphereParam(t, p, p + oldDir * lookAhead, K, R) && t > 0.0f && t < 1.0f && R < D)
        return tangentAt(p + oldDir * lookAhead * t);
    ePoint3 toGoal = (goal - p).normalized();
    // This looks just one own radius ahead and uses the obstacle's bare radius. With a negative
    // targetForce the actor is driven away from the goal, so what blocks the way there does not
    // matter.
    if (segmentSphereParam(t, p, p + toGoal * r0, K, rc) && t > 0.0f && t < 1.0f && rc < D &&
        targetForce >= 0.0f)
        return tangentAt(p + toGoal * r0 * t);
    if (rc + r0 <= D)
        return none;
    ePoint3 e = p - K;
    // When the old direction runs into the obstacle, pushing straight back would stop the actor.
    // The push is turned a quarter round Z instead, to the side that agrees with the old
    // direction.
    if (oldDir.dot(e) < -0.8f) {
        ePoint3 q(-e.y, e.x, e.z);
        if (q.dot(oldDir) < 0.0f)
            q = -q;
        e = q;
    }
    // e is D long, so the push comes out as long as the two radii together: r0 = 40, rc = 60 and D
    // = 80 give a factor of 1.25 and a length of 100. The first form avoids dividing by a distance
    // near 0.
    return D < 0.001f ? e * ((rc + r0) * 1000.0f) : e * ((rc + r0) / D);
}

// Turns this frame's wish into the kept direction in one of two ways: a blend with the old
// direction when forcesInterpolation is 0 or more, else the mean of the last few directions held
// in the helper. A zero total brings no new wish, so the old direction carries on.
void eFlockEx::smoothDirection(const ePoint3& total) {
    if (forcesInterpolation >= 0.0f) {
        if (!nearZero(total)) {
            direction = direction * (1.0f - forcesInterpolation) + total * forcesInterpolation;
            direction.normalize();
        }
        return;
    }
    // While the actor is marked as standing, the history takes no samples and the direction stays
    // as it was.
    if (helper->flockCounter == 0)
        return;
    if (!nearZero(total))
        direction = total;
    if (nearZero(direction))
        return;
    // The history needs one slot at least, whatever the script asked for.
    const std::size_t capacity = std::size_t(std::max(helper->historySize, 1));
    std::vector<ePoint3>& history = helper->history;
    // The script may have lowered the size since the last frame, so surplus samples are dropped
    // before the index is checked.
    if (history.size() > capacity)
        history.resize(capacity);
    if (helper->historyNext >= int(capacity) || helper->historyNext < 0)
        helper->historyNext = 0;
    // The history is a ring. With a capacity of 3 the first three samples are appended, then the
    // index wraps to 0 and the fourth replaces the first. The checks above keep the index inside
    // the vector in either branch.
    if (history.size() < capacity && std::size_t(helper->historyNext) >= history.size())
        history.push_back(direction);
    else
        history[std::size_t(helper->historyNext)] = direction;
    ++helper->historyNext;
    ePoint3 sum(0.0f, 0.0f, 0.0f);
    for (const ePoint3& sample : history)
        sum += sample;
    // Normalizing makes a division by the number of samples needless.
    direction = sum.normalized();
}

// Returns the distance to cover in this update. It comes from a set speed times the frame step,
// or, when forceSpeed is negative and traceHeroSpeed is off, from the root movement of the
// animation. rootLength reports that root movement before scaling and stays 0 for a set speed;
// update uses it to tell standing from walking.
float eFlockEx::speedFor(Actor* me, Actor* t, float s, float& rootLength) {
    rootLength = 0.0f;
    if (forceSpeed >= 0.0f || traceHeroSpeed) {
        float speed = forceSpeed;
        if (traceHeroSpeed && t) {
            const float now = (t->getWorldSRP().position - me->getWorldSRP().position).length();
            const float before = (t->getPrevWorldSRP().position - me->getPrevWorldSRP().position).length();
            const float step = sceneStep();
            // The target's speed is copied when the target is getting away: the gap grew by more
            // than 1 since the last frame and is wider than both radii plus 20.
            if (now - before > 1.0f && now > scriptCellRadius(me) + scriptCellRadius(t) + 20.0f &&
                step > 0.0f) {
                const float heroSpeed =
                    (t->getWorldSRP().position - t->getPrevWorldSRP().position).length() / step * 1.3f;
                // A target that moved 5 in a step of 0.5 gives 10 x 1.3 = 13, a little faster than
                // itself so that the actor catches up; one that moved 12 would give 31.2 and is
                // held to 25.
                speed = std::clamp(heroSpeed, 0.0f, 25.0f);
            }
        }
        return speed * s;
    }
    rootLength = me->getAnimatedSRP().position.length();
    float length = rootLength;
    if (disableDummyScaling)
        length *= me->getWorldSRP().scale;
    return length;
}

// The first point is taken as it is. Each later one is lifted by the mesh height there less
// meshBase (mesh 25 over a base of 10 lifts it by 15), and the first point off the mesh ends the
// curve. With fewer than two knots it returns false and leaves spline and splineT alone.
bool eFlockEx::buildSplineFrom(const std::vector<ePoint3>& points, float meshBase) {
    eRef<eSpline3D> made(new eSpline3D());
    for (std::size_t i = 0; i < points.size(); ++i) {
        ePoint3 at = points[i];
        if (i > 0) {
            ePoint3 on;
            if (!onLocatorMesh(at, on))
                break;
            at.z += on.z - meshBase;
        }
        made->addKnot(at, at - ePoint3(100.0f, 0.0f, 0.0f), at + ePoint3(100.0f, 0.0f, 0.0f), eString());
    }
    if (made->knotCount() < 2)
        return false;
    made->computeLength();
    spline = made;
    splineT = 0.0f;
    return true;
}

// amount is a distance, turned into a share of the curve: 20 on a curve of 400 adds 0.05. At the
// end the spline is let go, after n has been read from it, so that the next update can build a new
// one.
bool eFlockEx::advanceSpline(ePoint3& n, float amount) {
    if (!spline)
        return false;
    const float length = spline->length();
    if (length > 0.0f)
        splineT = std::clamp(splineT + amount / length, 0.0f, 1.0f);
    else
        splineT = 1.0f;
    n = spline->getPoint(splineT);
    if (splineT >= 1.0f)
        spline = nullptr;
    return true;
}

// Builds a curve of up to two random hops from the actor's place, leaning towards the target. If
// the second hop fails its checks the first still stands; if the first fails there is a single
// knot and the result is false.
bool eFlockEx::buildHops(Actor* me, Actor* t) {
    eRef<eSpline3D> made(new eSpline3D());
    ePoint3 previous = me->getLocalSRP().position;
    auto addKnot = [&made](const ePoint3& at) {
        made->addKnot(at, at - ePoint3(100.0f, 0.0f, 0.0f), at + ePoint3(100.0f, 0.0f, 0.0f), eString());
    };
    addKnot(previous);
    const ePoint3 tw = t ? t->getWorldSRP().position : previous;
    const float sx = tw.x > previous.x ? 1.0f : -1.0f, sy = tw.y > previous.y ? 1.0f : -1.0f;
    Gadget* tracer = traceGadgetIndex >= 0 ? me->gadget(traceGadgetIndex) : nullptr;
    for (int hop = 0; hop < 2; ++hop) {
        const float r1 = randomRange(0.0f, 1.0f), r2 = randomRange(0.0f, 1.0f), r3 = randomRange(0.0f, 1.0f);
        const float r4 = randomRange(0.0f, 1.0f), r5 = randomRange(0.0f, 1.0f);
        // Each axis is drawn by itself and goes the target's way in 7 cases out of 10. The hop
        // then covers 250 to 500 units on each axis.
        const float xs = r1 < 0.7f ? sx : -sx, ys = r2 < 0.7f ? sy : -sy;
        const float h = r3 * 100.0f + zOffset;
        ePoint3 point = previous + ePoint3(xs * (250.0f + 250.0f * r5), ys * (250.0f + 250.0f * r4), 0.0f);
        // This height serves for the mesh lookup below; once the point is found to be on the mesh,
        // it is replaced by the height there.
        point.z = averageMeshHeight(tw, 100.0f) + h;
        ePoint3 on;
        if (!onLocatorMesh(point, on))
            break;
        point.z = on.z + h + 20.0f;
        // When a trace gadget is set, a hop whose straight path it cannot trace is refused.
        if (tracer && tracer->isKindOf(&eTraceGadget::typeInfo) &&
            !static_cast<eTraceGadget*>(tracer)->canTraceBetween(previous, point))
            break;
        addKnot(point);
        previous = point;
    }
    if (made->knotCount() < 2)
        return false;
    made->computeLength();
    spline = made;
    splineT = 0.0f;
    return true;
}

// Runs the first special mode that is switched on, in the order tested here, and writes the
// actor's next place to n. True tells ground to keep the height in n rather than put the actor on
// the mesh; false means plain walking.
bool eFlockEx::motionModes(Actor* me, Actor* t, ePoint3& n, const ePoint3& p, const ePoint3& v,
                           const ePoint3& weightedSeparation, float s) {
    const float frameStep = sceneStep();
    if (useGravity) {
        if (!spline && !buildHops(me, t)) {
            n = me->getLocalSRP().position;
            return true;
        }
        const float amount = forceSpeed * s;
        // A forceSpeed of 0 or less holds the actor in place, with the curve kept for later.
        if (!(amount > 0.0f)) {
            n = me->getLocalSRP().position;
            return true;
        }
        const float length = spline->length();
        // The pace is half at both ends of the curve and full in the middle, where the sine is 1.
        const float speedUp = 0.5f + 0.5f * std::fabs(std::sin(3.14159265f * splineT));
        splineT = std::clamp(splineT + (length > 0.0f ? speedUp * amount / length : 1.0f), 0.0f, 1.0f);
        n = spline->getPoint(splineT);
        const float half = v.length() * 0.5f;
        if (helper->locator.mesh) {
            const float m = meshHeightUnder(n, n.z);
            // Near the mesh the actor is kept half a step's length above it.
            if (std::fabs(n.z - m) < half)
                n.z = m + half;
        }
        if (splineT >= 1.0f)
            spline = nullptr;
        return true;
    }
    if (freeFall || travelUp) {
        if (freeFall && forceSpeed <= 0.1f) {
            n = p;
            return true;
        }
        if (spline) {
            advanceSpline(n, forceSpeed * s);
            return true;
        }
        // Without a target the curve is laid out from the actor's own place.
        const ePoint3 T = t ? t->getWorldSRP().position : p;
        const float m = meshHeightUnder(n, T.z);
        std::vector<ePoint3> points;
        if (freeFall) {
            const float dx = T.x - p.x, dy = T.y - p.y;
            // A swoop that passes fallH above the target and comes out as far beyond it, back at
            // the starting height. From (0, 0, 200) with the target at (300, 0, 0) and fallH 50,
            // the points are (300, 0, 50) and (600, 0, 200), before the mesh correction.
            points = {p, ePoint3(T.x, T.y, T.z + fallH), ePoint3(p.x + 2.0f * dx, p.y + 2.0f * dy, p.z)};
        } else {
            const float z0 = 2.0f * zOffset + m;
            points = {p, ePoint3(p.x + 100.0f, p.y - 100.0f, z0 + 50.0f),
                      ePoint3(p.x, p.y - 100.0f, z0 + 150.0f),
                      ePoint3(p.x - 100.0f, p.y - 100.0f, z0 + 50.0f)};
        }
        if (!buildSplineFrom(points, m)) {
            n = p;
            return true;
        }
        // The curve starts at the actor's place; movement along it begins with the next update.
        n = spline->getPoint(0.0f);
        if (freeFall) {
            if (eScene* scene = eScene::current()) {
                eRef<eBezierSplineNode> shown(new eBezierSplineNode());
                shown->splines().pushRef(spline);
                scene->attachChild(shown.get(), -1);
            }
        }
        return true;
    }
    if (freeFall2Hero) {
        if (!t)
            return true;
        const ePoint3 T = t->getWorldSRP().position;
        goal = T + ePoint3(0.0f, 0.0f, 100.0f);
        const ePoint3 d = (goal - p).normalized();
        const ePoint3 w = d + weightedSeparation * 0.5f;
        // The step shrinks over the last 400 units: at 100 from the target it is a quarter of the
        // full one. The pull aims 100 above the target, but the distance is measured to the target
        // itself.
        n = p + w * (s * (std::min((T - p).length(), 400.0f) / 400.0f) * forceSpeed);
        return true;
    }
    if (jumpToHero) {
        // Here z is the upward speed, reduced by the frame step each update before the move is
        // made.
        jumpVelocity.z -= frameStep;
        n = me->getLocalSRP().position + jumpVelocity * frameStep;
        if (helper->locator.mesh) {
            const float m = meshHeightUnder(n, n.z);
            // The test allows for half of this step's travel plus 1, so that a fast jump is
            // reported before it passes through the mesh. At speed 20 and step 1 the message goes
            // out below 11.
            if (n.z - m < 0.5f * jumpVelocity.length() * frameStep + 1.0f)
                sendMsg(me, "groundReached");
        }
        return true;
    }
    if (fall) {
        jumpVelocity.x = jumpVelocity.y = 0.0f;
        // Here z is the downward speed, which is why it grows and the move is subtracted.
        jumpVelocity.z += frameStep;
        n = me->getLocalSRP().position - jumpVelocity * frameStep;
        if (helper->locator.mesh) {
            const float m = meshHeightUnder(n, n.z);
            if (n.z - m < jumpVelocity.length() * frameStep + 0.1f)
                sendMsg(me, "groundReached");
        }
        return true;
    }
    return false;
}

// Settles the final place on the ground and decides the direction and the moving mark,
// flockCounter, that the next update starts from. With useVerticalTrace the mesh is left out
// altogether.
void eFlockEx::ground(Actor* me, ePoint3& n, const ePoint3& p, const ePoint3& d0, const ePoint3& nodeVector,
                      bool modes, bool standing, float s) {
    if (useVerticalTrace) {
        helper->flockCounter = 1;
        eVerticalTrace trace;
        trace.reset();
        trace.setSegment(n, -100.0f, 116.0f, 0.0f);
        trace.ignoredNode = me;
        if (eALBox* box = me->getALBox())
            trace.iterateColliders(box);
        const float drop = 100.0f * s;
        // Ground within one drop of the actor, above or below, is snapped to; otherwise the actor
        // sinks by that drop and tries again next frame. With s = 0.5 the drop is 50.
        if (trace.lowerKind != -1 && std::fabs(n.z - trace.lowerPoint.z) <= drop) {
            n = trace.lowerPoint;
            onGround = true;
        } else {
            onGround = false;
            n.z -= drop;
        }
        return;
    }
    if (forceField != 0.0f) {
        const ePoint3 placed = helper->locator.setPos(n, me->getName().c_str());
        // A near-vertical triangle can give an unbounded height: the actor keeps its own then.
        if (std::isfinite(placed.x) && std::isfinite(placed.y)) {
            n.x = placed.x;
            n.y = placed.y;
        }
        // The motion modes have set their own height, so they take just x and y from the mesh.
        if (!modes && std::isfinite(placed.z))
            n.z = placed.z;
    }
    if (standing) {
        if (!nearZero(direction)) {
            helper->flockCounter = 1;
        } else {
            ePoint3 r;
            int unused = 0;
            routeDir(theNaviWorld, r, helper->locator.mesh, helper->locator.triangle, goalAt.mesh, goalAt.tri,
                     -1, unused, p, goal);
            // A standing actor without a direction turns to the route when that is more than 60
            // degrees off its old direction (a dot product of unit vectors under 0.5); smaller
            // differences are ignored.
            direction = r.dot(d0) < 0.5f ? r : d0;
        }
    } else if (!nearZero(nodeVector)) {
        direction = nodeVector;
    } else if (std::hypot(p.x - helper->locator.pos.x, p.y - helper->locator.pos.y) < 0.1f) {
        // The locator lies within 0.1 of where the frame began, so the actor counts as standing
        // and gets its old direction back.
        helper->flockCounter = 0;
        direction = d0;
    } else {
        helper->flockCounter = 1;
    }
    onGround = true;
}

// Turns the actor part of the way to the wanted rotation, by rotationInterpolation on each call.
// With preserveDir it restores the rotation from the start of the update, except during a jump to
// the hero.
void eFlockEx::rotate(Actor* me, Actor* t, const eQuat& startRotation, float s) {
    if (preserveDir) {
        if (!jumpToHero)
            setLocalRotation(me, startRotation);
        return;
    }
    if (!enableRotation && !useETargetingFuncionality)
        return;
    eQuat q;
    if (useETargetingFuncionality) {
        ePoint3 facing;
        Actor* hero = runtimeLink().currentHero();
        if (t) {
            facing = me->getWorldSRP().position - t->getWorldSRP().position;
            if (inverseETargeting)
                facing = -facing;
        } else if (hero && (hero->getWorldSRP().position - me->getWorldSRP().position).length() < eyeReach) {
            // Without a target the current hero is used if nearer than eyeReach; failing that, the
            // actor returns to its initial facing.
            facing = me->getWorldSRP().position - hero->getWorldSRP().position;
            if (inverseETargeting)
                facing = -facing;
        } else {
            facing = me->getInitialSRP().rotation.rotate(FACING);
        }
        q = turnToward(facing, s);
    } else {
        // The angle is in units of 65536 to a turn (10430.378 to a radian). Direction (0, -1)
        // gives about 65536, a full turn, which leaves the actor at its unturned facing.
        const auto turns = std::int32_t((std::atan2(direction.x, direction.y) + 3.14159f) * 10430.378f);
        q = eQuat::fromAxisAngle16(ePoint3(0.0f, 0.0f, 1.0f), turns);
    }
    setLocalRotation(me, quatSlerp(me->getLocalSRP().rotation, q, rotationInterpolation));
}

// Runs one frame in a fixed order, since each step uses the last: goal, forces, direction, speed,
// place, ground, turn. Place and direction are saved first because later steps compare against
// them.
void eFlockEx::update(eAnimate* animation) {
    Actor* me = owner();
    if (!me || !helper)
        return;
    // The sign is dropped so that an animation played backwards still moves the actor forwards;
    // without an animation the step is 0.
    const float s = std::fabs(animation ? animation->frameStep() : 0.0f);
    Actor* t = target();
    const ePoint3 P = me->getWorldSRP().position;
    const eQuat startRotation = me->getWorldSRP().rotation;
    const ePoint3 d0 = direction;

    // 1-2. Goal and attraction.
    if (!pickGoal(me, t))
        return;
    ePoint3 nodeVector;
    ePoint3 a = attraction(P, nodeVector);

    // 3. Separation.
    ePoint3 e(0.0f, 0.0f, 0.0f);
    if (separation != 0.0f)
        e = useOldSeparation ? oldSeparation(me) : obstacleSteering(P, d0, helper->flockCounter != 0);
    e.z = 0.0f;

    // 4. The mesh's steering force, only on the goal's own mesh.
    ePoint3 f(0.0f, 0.0f, 0.0f);
    if (forceField != 0.0f && goalAt.mesh && goalAt.mesh == helper->locator.mesh) {
        std::uint8_t moving = helper->flockCounter != 0 ? 1 : 0;
        f = steerForce(theNaviWorld, moving, P, goal, a, e, direction, LOOK_AHEAD,
                       {helper->locator.mesh, helper->locator.triangle}, {goalAt.mesh, goalAt.tri},
                       helper->flockIndex, targetForce);
        helper->flockCounter = moving;
        f.z = 0.0f;
    }

    // 5-6. Combination and direction.
    const ePoint3 we = e * separation, wf = f * forceField, wa = a * targetForce;
    // Separation that is not zero takes over completely, and the goal and the mesh have a say when
    // nothing is in the way. The weights matter between those two, as the sum is normalized
    // afterwards.
    ePoint3 total = nearZero(we) ? wa + we + wf : we;
    total.z = 0.0f;
    total.normalize();
    smoothDirection(total);

    // 7. Velocity.
    float rootLength = 0.0f;
    const float speed = speedFor(me, t, s, rootLength);
    ePoint3 v = direction * speed;

    // 8. The owner's box turns the actor along its wall.
    ePoint3 ahead = P + v;
    if (clampToOwnerBox(ahead)) {
        // A quarter turn round Z, (1, 0) becoming (0, 1), with the speed kept.
        direction = ePoint3(-direction.y, direction.x, direction.z);
        v = direction * v.length();
    }

    // 9. Arrival.
    ePoint3 n = P + v;
    // Arrival is judged before the move, so the actor does not overshoot: with a step of 12 it has
    // arrived from 15 away.
    if ((gotoInitialPos || gotoNaviPoint) && length2D(v) + 3.0f >= length2D(goal - P)) {
        if (gotoInitialPos) {
            if (setupRotFromInitial)
                setLocalRotation(me, me->getInitialSRP().rotation);
            setLocalPosition(me, goal);
            sendMsg(me, "initialPosReached");
            // The initial place ends the update here, so the motion modes, the ground, the turn
            // and the progress record are skipped.
            return;
        }
        sendMsg(me, "naviPointReached");
        eTransform* reached = nullptr;
        if (useNaviPtFromNmh && helper->naviPoint) {
            reached = static_cast<eTransform*>(helper->naviPoint);
        } else if (destination >= 0 && destination < int(destinations().size())) {
            Destination& d = destinations()[std::size_t(destination)];
            d.free = false;
            reached = d.node.get();
        }
        if (reached)
            setLocalRotation(me, quatSlerp(me->getLocalSRP().rotation, reached->getWorldSRP().rotation,
                                           rotationInterpolation));
        n = goal;
    }

    // 10-11. Motion modes, then the ground.
    const bool modes = motionModes(me, t, n, P, v, we, s);
    const bool standing = forceSpeed <= 0.0f && !(rootLength > 0.0f);
    ground(me, n, P, d0, nodeVector, modes, standing, s);

    // 12. Height blend.
    if (useZOffsetInterpolation)
        n.z = n.z + (me->getLocalSRP().position.z - n.z) * (1.0f - zOffsetInterpolation) +
              zOffsetInterpolation * zOffset;

    // 13. The clamp flag.
    ePoint3 probe = n;
    // This tests a copy: being outside the box sets the flag but does not move the actor. The flag
    // is cleared while forceSpeed is above 0.
    if (clampToOwnerBox(probe))
        helper->setFlockFlag(1);
    else if (forceSpeed > 0.0f)
        helper->setFlockFlag(0);

    // 14-15. Place and turn.
    setLocalPosition(me, n);
    // The turn comes after the placing because facing a target is worked out from the actor's new
    // place.
    rotate(me, t, startRotation, s);

    // 16-17. Progress.
    if (forceSpeed > 0.0f) {
        // Keeps the distances covered in the last 10 updates, dropping the oldest first. Updates
        // without a forced speed add nothing.
        if (int(progress.size()) >= PROGRESS_FRAMES)
            progress.erase(progress.begin());
        progress.push_back((n - P).length());
    }
    lastPosition = n;
}
