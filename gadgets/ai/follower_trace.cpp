// eFollowLeader's walk over real ground: off the navigation mesh, the follower finds the ground by
// vertical traces against the colliders of its box and walks towards its locator, jumping where the
// ground ahead rises or falls by more than a step.
#include "engine/anim/animate.h"
#include "engine/navi/navi_world.h"
#include "engine/scene/nodes/traces.h"
#include "engine/world/al_box.h"
#include "gadgets/ai/follow_leader.h"
#include "gadgets/hero/history.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"

#include <algorithm>
#include <cmath>

namespace {

// Largest height difference taken as a walk; above it the follower may have to jump.
constexpr float STEP_HEIGHT = 49.0f;

float distXY(const ePoint3& a, const ePoint3& b) {
    return length2D(a - b);
}

} // namespace

// Puts p on the nearer of the surfaces hit above and below it; a tie goes to the lower. For p.z =
// 100 with hits at 130 and 90 the result is 90. Without a box or a hit p comes back unchanged,
// which callers see as level ground.
ePoint3 eFollowLeader::groundHeight(const ePoint3& p) const {
    Actor* me = owner();
    eALBox* box = me ? me->getALBox() : nullptr;
    if (!box)
        return p;
    eVerticalTrace trace;
    trace.reset();
    trace.setSegment(p, -3200.0f, 716.0f, history ? history->traceH : 0.0f);
    // The follower's own collider must not be taken for ground.
    trace.ignoredNode = me;
    trace.iterateColliders(box);
    const bool above = trace.upperKind != -1, below = trace.lowerKind != -1;
    if (above && below) {
        const float up = std::fabs(trace.upperPoint.z - p.z), down = std::fabs(p.z - trace.lowerPoint.z);
        return ePoint3(p.x, p.y, up < down ? trace.upperPoint.z : trace.lowerPoint.z);
    }
    if (above)
        return ePoint3(p.x, p.y, trace.upperPoint.z);
    if (below)
        return ePoint3(p.x, p.y, trace.lowerPoint.z);
    return p;
}

// Chooses where to jump from the ground at one radius (b) and two radii (e) ahead, depending on
// how far the goal D is. out is written only when the result is true.
bool eFollowLeader::traceJumpPoint(const ePoint3& pos, const ePoint3& b, const ePoint3& e, float D, float r,
                                   ePoint3& out) const {
    auto eOnMesh = [&] {
        if (!locator.getMesh())
            return false;
        ePoint3 m = e;
        return theNaviWorld.meshMoveToBoundary(*locator.getMesh(), m, e, bits(), false, true) >= 0 &&
               distXY(m, e) <= 1.0f;
    };
    auto farTests = [&] {
        if (b.z - pos.z > STEP_HEIGHT) {
            out = b;
            return true;
        }
        // A rise has returned above, so this is a drop, and the jump goes across to e. From height
        // 100, b at 160 gives a jump to b, and b at 40 a jump to e.
        if (std::fabs(pos.z - b.z) > STEP_HEIGHT) {
            out = e;
            return true;
        }
        return false;
    };
    if (D > 2.0f * r)
        return farTests();
    // The goal lies between the probes, so e is beyond it and is trusted only if it is on the
    // mesh; otherwise b serves for rises and drops alike.
    if (D > r) {
        if (eOnMesh())
            return farTests();
        if (std::fabs(pos.z - b.z) > STEP_HEIGHT) {
            out = b;
            return true;
        }
        return false;
    }
    // Both probes are at or past the goal, so only a landing on the mesh justifies a jump.
    if (eOnMesh() && std::fabs(pos.z - e.z) > STEP_HEIGHT) {
        out = e;
        return true;
    }
    return false;
}

void eFollowLeader::moveUsingTraceStep(eAnimate* animation) {
    Actor* me = owner();
    if (!me || !animation)
        return;
    const float dt = animation->frameStep();
    const float step = useDummy ? me->getAnimatedSRP().position.length() : dt * normalSpeed;
    const float r = ownRadius();
    const ePoint3 old = me->getLocalSRP().position;
    ePoint3 pos = old;
    mainDest = locator.pos;
    searchObstacles();
    if (obstacle.radius > 0.0f && !obstacle.oriented && obstacle.isNear(mainDest, r))
        mainDest = obstacle.detourPoint(r, mainDest, pos);
    // Less than one step away, the follower is set exactly on the goal instead of overshooting it.
    // The minimum of 1 lets this work when the step is tiny.
    if (distXY(pos, mainDest) < std::max(step, 1.0f) && std::fabs(pos.z - mainDest.z) < STEP_HEIGHT) {
        eSRP srp = me->getLocalSRP();
        srp.position = mainDest;
        me->setSRP(srp);
        me->markBoundDirty();
        sendMsg(me, "naviMeshReached");
        return;
    }
    // Reached only when the height test above failed: the goal is straight above or below, so a
    // new one is sought from the formation.
    if (distXY(pos, mainDest) < 1.0f && _leader) {
        const ePoint3 oldMain = mainDest;
        formationPoints();
        NaviWaypoint w;
        const bool linked = theNaviWorld.genWaypoint(w, oldMain, mainDest, bits()) && w.linkKind != 0;
        mainDest = w.point;
        if (linked) {
            const ePoint3 grounded = groundHeight(w.point);
            ePoint3 out = grounded;
            const eNaviWorld::Location at = theNaviWorld.moveToBoundary(out, grounded, bits(), false);
            // A linked waypoint that lands on another mesh is refused, and the locator's place
            // stays the goal.
            if (at.mesh != locator.getMesh())
                mainDest = locator.pos;
        }
    }
    ePoint3 w = mainDest - pos;
    w.z = 0.0f;
    const float D = w.length();
    w = D > 0.0f ? w * (1.0f / D) : ePoint3(0.0f, 0.0f, 0.0f);
    ePoint3 p = groundHeight(pos + w * step);
    const ePoint3 b = groundHeight(pos + w * r);
    const ePoint3 e = groundHeight(pos + w * (2.0f * r));
    ePoint3 jump;
    const bool jumping = traceJumpPoint(pos, b, e, D, r, jump);
    if (jumping)
        p = jump;
    const ePoint3 v = p - pos;
    const float vl = v.length();
    // Horizontal share of the move, the cosine of its slope. Below 0.70710677 it is steeper than
    // 45 degrees; 0 means no horizontal part, which never starts a jump.
    const float c = vl > 0.0f ? length2D(v) / vl : 0.0f;
    const float h = std::fabs(pos.z - p.z);
    if (c > 0.0f && (jumping || (c < 0.70710677f && h > STEP_HEIGHT))) {
        way.linkTarget = p;
        mainDest = p;
        sendMsg(me, "jump");
        return;
    }
    if (h > STEP_HEIGHT)
        pos = p;
    else if (vl > 1.0f)
        pos = pos + v * (step / vl);
    else
        pos = pos + v * step;
    if (history && dt > 0.0f) {
        history->groundType = eHistory::NO_GROUND;
        me->motionVector = (pos - old) * (1.0f / dt);
    }
    eSRP srp = me->getLocalSRP();
    srp.position = pos;
    me->setSRP(srp);
    me->markBoundDirty();
    locator.setPos(pos, me->getName().c_str());
    // With no direction to the goal the last heading is kept.
    if (D > 0.0f)
        internalRot = facingAlong(w.x, w.y);
    srp.rotation = quatSlerp(srp.rotation, eQuat::fromAxisAngle16(internalRot), 0.2f);
    me->setSRP(srp);
    me->markBoundDirty();
}
