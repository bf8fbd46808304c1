// The horse's drive: every sub-step before the library integrates, the rider's intent becomes
// forces on the chassis (a setpoint following the allowed speed, two propulsion points that carry
// the steering, the drag that balances them, the height hold) and the walls stop it.
#include "engine/anim/animate.h"
#include "engine/app/vibrate.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/window/pads.h"
#include "engine/world/ode_chassis.h"
#include "engine/world/ode_world.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/horse.h"
#include "lang/math/euler.h"
#include "lang/math/matrix4.h"
#include "script/runtime/actor/actor.h"
#include "sound/snd_emiter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float RADIANS_TO_DEGREES = 57.29578f;
// The kick geom carries this flag word. It shares its value with ODE_WATER, so a contact test for
// that bit matches the kick geom too.
constexpr std::uint32_t HORSE_BODY = ODE_WATER;
// How hard the holds pull a velocity to its target: the impulse per unit of velocity change.
constexpr float HOLD = 3000.0f;

ePoint3 vec(const float* v) {
    return ePoint3(v[0], v[1], v[2]);
}

ePoint3 direction(const ePoint3& v) {
    return v.normalized();
}

// Values within the dead zone, its edges included, give 0: sign(0.0005, 0.001) is 0, sign(-0.02,
// 0.001) is -1.
float sign(float value, float deadZone) {
    return value > deadZone ? 1.0f : (value < -deadZone ? -1.0f : 0.0f);
}

} // namespace

// Without an actor the frame is 0, which keeps the later "past frame 20" and "past frame 36" tests
// false.
float eOde_horse::headFrame() {
    Actor* actor = owner();
    return actor ? actor->animation()->head().frame : 0.0f;
}

// Interpolates between the two probes' contact heights, 80/180 of the way from fore to hind. With
// fore at 90 and hind at 0 the result is 90 - 90 * 80 / 180 = 50.
float eOde_horse::groundUnderCentre() const {
    const eOdeWorld& world = theOdeWorld();
    float foreZ = world.nearest[geomId(RAY_FORE)].pos[2];
    float hindZ = world.nearest[geomId(RAY_HIND)].pos[2];
    return foreZ + (hindZ - foreZ) * 80.0f / 180.0f;
}

// A local velocity change as a force that makes it in one step of f frames.
void eOde_horse::addHoldForce(float f, const ePoint3& localImpulse) {
    // Dividing by f keeps the impulse independent of the step length: a change of 10 gives a force
    // of 30000 at f = 1 and 60000 at f = 0.5, and force times f is the same.
    addOdeBodyForce(_horseChassisBody, bodyQuat().rotate(localImpulse * HOLD) / f);
}

// The rumble and its timer come before every return, so they run down even while the horse is
// inactive or has no body. After that the step goes to standingHold or drive, never both.
void eOde_horse::beforeStep(float f, eOdeWorldBase* world) {
    // A knock (or the script) shakes the rider's pad for a few frames.
    if (vibrationTimer > 0.0f) {
        if (vibrationEnabled() && padGadget)
            requestPadRumble(this, true);
    } else if (!rumbleOwners().isEmpty()) {
        // The release is requested while the owner list holds anyone, not just this horse.
        requestPadRumble(this, false);
    }
    // The timer runs on below zero down to -200, so "still shaking" has to be tested as greater
    // than zero, not as non-zero.
    vibrationTimer = std::clamp(vibrationTimer - f, -200.0f, 200.0f);
    if (!_horseChassisBody)
        return;
    // A disabled body is skipped by the library's integration, so the horse stays where it is
    // until the first active step enables it again.
    if (!isActive || rtcRunning) {
        setOdeBodyEnabled(_horseChassisBody, false);
        return;
    }
    if (!isOdeBodyEnabled(_horseChassisBody))
        setOdeBodyEnabled(_horseChassisBody, true);
    // Everything below reads the contact summaries of theOdeWorld, so a step of another world must
    // not drive the horse.
    if (world != &theOdeWorld())
        return;
    steppedSinceRestart = true;
    // The geoms are found by their body and set again on every step, so the flag returns to 1 by
    // itself once the jump is over.
    for (int i = 0; i < world->geomCount(); ++i) {
        eOdeGeomEntry& entry = world->geomEntry(i);
        if (entry.body == _horseChassisBody)
            entry.flag = jumping ? 0 : 1;
    }
    if (tailBone)
        tailPointVelocity = getOdeBodyPointVelocity(_horseChassisBody, tailBone->getWorldSRP().position);
    if (settled && _kickTransform) {
        odeGeomSetFlags(_kickTransform, HORSE_BODY);
        placeKickGeom();
    }
    // The hoof sounds follow the ground under the fore probe.
    if (history && history->soundEmitter)
        history->soundEmitter->setMaterialType(
            std::uint16_t(geomFlagsToStepSurface(theOdeWorld().touch[geomId(RAY_FORE)])));
    // With either actor missing, the flag keeps its last value.
    if (course.followActor && owner())
        isAvatarInFollowZone =
            (course.followActor->getWorldSRP().position - owner()->getWorldSRP().position).length() < 300.0f;
    // An unsettled horse goes through drive even at zero speed; there groundHold returns before it
    // applies any height force.
    if (_maxVelocityXY == 0.0f && settled)
        standingHold(f);
    else
        drive(f);
}

// Holds the horse in place: the accumulated force is cancelled first, so that what remains is the
// hold towards zero horizontal velocity and the standing height. A gap of 10 at f = 1 asks for a
// vertical velocity of 10. Velocities are per second and f is in frames, so the gap closes
// gradually and not in one jump.
void eOde_horse::standingHold(float f) {
    float ground = groundUnderCentre();
    float vzTarget = (ground + bodyHeight - getOdeBodyPosition(_horseChassisBody).z) / f;
    ePoint3 local = localVelocity();
    ePoint3 accumulated = odeBodyVectorFromWorld(_horseChassisBody, getOdeBodyForce(_horseChassisBody));
    addOdeBodyRelativeForce(_horseChassisBody, accumulated * -1.0f);
    addHoldForce(f, ePoint3(-local.x, -local.y, vzTarget - local.z));
    updateOrientation(10.0f);
    updateTurnAndPose(f);
}

// The order matters. Contacts and steering come first, then the course, which may change the
// allowed speed and the jump state, then the setpoint and the forces that follow from them.
// groundHold adds its force last because it cancels the vertical force the others have gathered.
void eOde_horse::drive(float f) {
    // The flag is up from the first read of the terrain frame below until the end of the drive,
    // which covers the second read in propel. A return added in between would have to clear it.
    _terrainHeld = false;
    course.takeOwnZones();
    eHorseObstacleTable& table = theHorseObstacles();
    if (course.checkIfFreeJumping) {
        // The course works on a copy of the drive state. The copy is written back at once and
        // built anew for each call, because the members change between the calls.
        eHorseCourseContext ctx = courseContext();
        course.findObstacleAhead(ctx, table);
        takeCourseContext(ctx);
    }
    placeFrontProbes();
    if (frontalContact()) {
        handleFence(f);
        lastWallTimer = 0.0f;
        frontHit = true;
    } else {
        frontHit = false;
    }
    // Both timers are advanced after the contact handling, so on the step of a contact
    // lastWallTimer reads f, not 0. The cap of 600 on plotTimer stays well above the 200 that
    // handleFence tests.
    lastWallTimer = std::min(lastWallTimer + f, 200.0f);
    plotTimer = std::min(plotTimer + f, 600.0f);
    // Drops a forced turn that handleFence may have set just above, so the obstacle to be jumped
    // does not turn the horse like a wall.
    if (course.isJumpZone && horseCounter() == 1)
        forceTurnRight = forceTurnLeft = false;
    readSteering(f);
    table.updateGeoms();
    updateTurnAndPose(f);
    if (courseSpline) {
        eHorseCourseContext ctx = courseContext();
        course.courseProgress(ctx, table, f);
        takeCourseContext(ctx);
    }
    updateSplineProgress();

    ePoint3 v = getOdeBodyVelocity(_horseChassisBody);
    ePoint3 a = (v - previousVelocity) / f;
    ePoint3 lateral(0.0f, 0.0f, 0.0f);
    // Splits the acceleration into the part along the velocity and the rest. With v along x and a
    // = (2, 3, 0), the tangential part is (2, 0, 0) and the lateral (0, 3, 0). A zero vector has
    // no direction, so then lateral stays zero and the tangential member keeps its last value.
    if (v.length() > 0.0f && a.length() > 0.0f) {
        tangentialAcceleration = direction(v) * (direction(v).dot(direction(a)) * a.length());
        lateral = a - tangentialAcceleration;
    }
    {
        eHorseCourseContext ctx = courseContext();
        if (course.checkIfFreeJumping)
            course.freeJumpStep(ctx, table, f);
        else
            course.courseStep(ctx, table, f);
        takeCourseContext(ctx);
    }
    // The landing is judged here. The hold is cleared before the context is built, so jumpResult
    // already sees it off.
    if (jumpHolding && pureJumpDown) {
        jumpHolding = false;
        eHorseCourseContext ctx = courseContext();
        course.jumpResult(ctx, table);
        takeCourseContext(ctx);
    }
    if (!jumping)
        jumpHolding = false;
    ePoint3 local = localVelocity();
    // Forward is body -y, so this is a braking horse slower than 1.6 units per frame (48 per
    // second). The value 1.1 lies under the 1.2 that counts as standing below, so the setpoint
    // drops at once and the stop hold takes over.
    if (isBraking && local.y / 30.0f > -1.6f)
        _maxVelocityXY = 1.1f;

    float foalSpeed = 0.0f;
    const bool foalNear = isHero && foalNearby(foalSpeed);
    // k is the cosine of the terrain's tilt, and its cube scales the target speed: a 30 degree
    // slope gives 0.65, so M = 10 aims at 6.5. Level or downhill movement on ground with a normal
    // z above 0.8 is not slowed.
    float k = std::fabs(terrainFrame().rotate(ePoint3(0.0f, 0.0f, 1.0f)).z);
    _terrainHeld = true;
    if (v.z <= 0.0f && std::fabs(theOdeWorld().nearest[geomId(RAY_FORE)].normal[2]) > 0.8f)
        k = 1.0f;

    // S refers to the member, so each assignment is kept for the next step. M is a copy and has to
    // be taken after the course and the braking have settled _maxVelocityXY.
    float& S = speedSetpoint;
    const float M = _maxVelocityXY;
    if (M < 1.2f || (jumping && jumpHolding) || foalNear) {
        S = M;
        // Keeps the horse a little slower than the foal: with M = 12 and the foal at 8 the
        // setpoint is 7.6.
        if (foalNear && foalSpeed < M && M > 7.0f)
            S = foalSpeed * 0.95f;
    } else if ((!forceTurnRight && !forceTurnLeft) || isBraking || isGalop) {
        // The setpoint closes a fixed share of the gap per frame: from 10 towards 6 at rate 0.05
        // and f = 1 it goes to 9.8.
        float rate = isBraking ? (isBrakeOut ? 0.1f : 0.05f) : accCoeff;
        S += (k * k * k * M - S) * rate * f;
    } else {
        // The nearer the wall was when noticed, the harder the slowing: 0.1 per frame at distance
        // 0, 0.05 at 500, and no less than 0.01 from 900 on.
        float rate = std::max((1000.0f - wallDistance) / 100.0f * 0.01f, 0.01f);
        if (M > 7.0f && S > 7.0f)
            S -= rate * S * f;
        else
            S = 7.0f;
    }
    if (S > M && forceTurnLeft)
        S = M;

    if (S > 1.2f && !standRot) {
        // Setpoints are per frame and velocities per second, hence the factor 30. At S = 10 the
        // horse is pulled back to 300 once it reaches 315; below that, or while braking, propel
        // does the work.
        if (std::hypot(local.x, local.y) >= S * 1.05f * 30.0f && !isBraking) {
            if (!motionFromMH)
                addOdeBodyForce(_horseChassisBody, (direction(v) * (S * 30.0f) - v) * HOLD / f);
        } else {
            propel(f, v, lateral);
        }
    }

    // Later cases override earlier ones. Turning on the spot wins over all, with a gain that grows
    // with the spin: w = 3 gives 11.
    float gain = 10.0f;
    if (aimAtObstacle)
        gain = 20.0f;
    if (motionFromMH)
        gain = 1.0f;
    if (standRot) {
        float w = getOdeBodyAngularVelocity(_horseChassisBody).z;
        gain = 2.0f + w * w;
    }
    updateOrientation(gain);

    // Standing cancels the horizontal velocity. A turn on the spot is exempt because it makes its
    // own motion.
    if (M < 1.2f) {
        ePoint3 stop(-local.x, -local.y, 0.0f);
        if (!standRot) {
            turnAngle = turnRate = 0.0f;
            addHoldForce(f, stop);
        }
    }
    ePoint3 rootVelocity(0.0f, 0.0f, 0.0f);
    if (motionFromMH)
        rootMotion(rootVelocity);
    // pureJumpForces lowers jumpStarted again on its first run, so a jump that begins with
    // jumpStarted and jumpFirstFrame both false loses the vertical root velocity on its first two
    // steps.
    if (pureJump && !jumpStarted) {
        jumpStarted = true;
        rootVelocity.z = 0.0f;
    }
    if (pureJump)
        pureJumpForces(f, v, rootVelocity);
    if (standRot)
        turnOnTheSpot(f);
    groundHold(f);
    // On the spline the horizontal position is dictated, while the height stays with the physics.
    if (kindMotionAtSpline && horseSpline) {
        ePoint3 p = getOdeBodyPosition(_horseChassisBody);
        setOdeBodyPosition(_horseChassisBody, ePoint3(splinePoint.x, splinePoint.y, p.z));
    }
    previousVelocity = v;
    _terrainHeld = false;
}

// Pushes the chassis at a front and a rear point. The front force is turned by the steering angle
// and both by the slip of their point, which yields the turn; the drag at the end balances the
// push at the setpoint speed.
void eOde_horse::propel(float f, const ePoint3& v, const ePoint3& lateral) {
    const float M = _maxVelocityXY;
    const float S = speedSetpoint;
    const float F = M > 10.0f ? 1500000.0f : 500000.0f;
    if (!aimAtObstacle) {
        // Without an aim the angle follows the turn directly, and the zeroed velocity lets a later
        // aim start its spring at rest.
        steerVelocity = 0.0f;
        steerAngle = steerTarget = 0.9f * turnAngle;
    } else {
        // A damped spring draws the angle to the target. Its acceleration is the gap minus 2.77
        // times the angle's rate, where 2 would be critical damping, so it does not swing. The
        // clamp bounds the angle by the target's size, so a target of 0 zeroes it at once.
        steerVelocity += f * (3.0f * (steerTarget - steerAngle) - 1.6f * std::sqrt(3.0f) * steerVelocity);
        steerAngle += f * steerVelocity / 3.0f;
        steerAngle = std::clamp(steerAngle, -std::fabs(steerTarget), std::fabs(steerTarget));
    }
    const ePoint3 FRONT_POINT(0.0f, -100.0f, 0.0f);
    const ePoint3 REAR_POINT(0.0f, 100.0f, 0.0f);
    eQuat q = bodyQuat();
    eQuat toLocal = q.inverse();
    ePoint3 vFront = toLocal.rotate(getOdeBodyRelativePointVelocity(_horseChassisBody, FRONT_POINT));
    ePoint3 vRear = toLocal.rotate(getOdeBodyRelativePointVelocity(_horseChassisBody, REAR_POINT));
    ePoint3 local = toLocal.rotate(v);
    speedFactor = isMovingBack ? 1.0f : 1.0f + 2.0f * std::hypot(v.x, v.y) / 750.0f;
    if (isGalop) {
        // Galloping straight raises the factor by half. The gain shrinks with the square of the
        // turn: 19 degrees leaves 1.375, 38 degrees leaves 1.
        float share = std::fabs(turnAngle * RADIANS_TO_DEGREES) / 38.0f;
        speedFactor *= 1.0f + (1.0f - share * share) * 0.5f;
    }
    auto slip = [&](const ePoint3& at) {
        // The angle between the point's motion and the body axis, negated to steer against the
        // drift: (50, -300) gives about -0.165 at factor 1. Below 1 unit per second along the axis
        // it is 0, which also avoids dividing by zero.
        return std::fabs(at.y) >= 1.0f ? -speedFactor * std::atan(at.x / std::fabs(at.y)) : 0.0f;
    };
    const float D = std::fabs(local.y) > 300.0f ? 1.0f : 2.5f;
    const bool noSide = jumpHolding || isBraking || setRotate;
    eQuat terrain = terrainFrame();
    // A force in the terrain frame, kept horizontal in the world, in the body frame.
    auto bodyForce = [&](float X, float Y) {
        // X pushes forward, which is local -y, and Y sideways; each point carries half. On level
        // ground X = 500000 and Y = 0 become (0, -250000, 0).
        ePoint3 world = terrain.rotate(ePoint3(0.5f * Y, -0.5f * X, 0.0f));
        world.z = 0.0f;
        ePoint3 result = toLocal.rotate(world);
        result.x *= 0.7f;
        return result;
    };

    float T = turnScale * steerAngle;
    // The steering enters twice, inside the slip term and again in theta. With no slip and T =
    // 0.1, theta is 0.2 above 300 units per second and 0.14 below, where D is 2.5.
    float aFront = (isMovingBack ? slip(vFront) - T : slip(vFront) + T) / D;
    float theta = aFront + T;
    float X = F * std::cos(theta);
    float Y = F * std::sin(theta);
    if (isMovingBack) {
        X = -X;
        Y = -Y;
    }
    if (noSide)
        Y = 0.0f;
    if (!motionFromMH)
        addOdeBodyRelativeForceAtRelative(_horseChassisBody, bodyForce(X, Y), FRONT_POINT);

    theta = slip(vRear) / D;
    X = F * std::cos(theta);
    Y = F * std::sin(theta);
    if (isMovingBack)
        X = -X;
    if (noSide)
        Y = 0.0f;
    addOdeBodyRelativeForceAtRelative(_horseChassisBody, bodyForce(X, Y), REAR_POINT);

    if (!jumping && !motionFromMH && theOdeWorld().touch[geomId(REST)] == 0) {
        // The two minus signs cancel, so the force follows the lateral acceleration. Acting 100
        // above the centre, it also rolls the body into the turn.
        ePoint3 lat = toLocal.rotate(lateral * -1000.0f);
        addOdeBodyRelativeForceAtRelative(_horseChassisBody, ePoint3(-lat.x, 0.0f, 0.0f),
                                          ePoint3(0.0f, 0.0f, 100.0f));
    }
    if (motionFromMH)
        return;
    // Has to follow the propulsion, since it measures the force gathered so far. The drag grows
    // with the square of the speed: at S = 10 it is a quarter of A at 150 and all of A at 300. The
    // floor of 30 keeps the divisor off zero.
    float A = getOdeBodyForce(_horseChassisBody).length();
    float vRef = std::max(S * 30.0f, 30.0f);
    float speed = v.length();
    ePoint3 drag = direction(v) * (-A * speed * speed / (vRef * vRef));
    drag.z = 0.0f;
    addOdeBodyForce(_horseChassisBody, drag);
}

// Turns the animation's displacement since the last call into a velocity per second: 4 units over
// a step of 2 frames make 60. The body takes only its length, along the steered heading; the
// caller gets the full vector for the jump.
void eOde_horse::rootMotion(ePoint3& rootVelocity) {
    Actor* actor = owner();
    eScene* scene = eScene::current();
    float frameTime = scene && scene->step > 0.0f ? scene->step : 1.0f;
    ePoint3 animated = actor ? actor->getAnimatedSRP().position : ePoint3();
    ePoint3 m = (animated - _lastAnimated) * (30.0f / frameTime);
    _lastAnimated = animated;
    rootVelocity = m;
    ePoint3 forward = bodyQuat().rotate(ePoint3(0.0f, -1.0f, 0.0f)).normalized();
    ePoint3 heading = eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, -0.9f * turnAngle).rotate(forward);
    ePoint3 velocity = heading.normalized() * m.length();
    velocity.z = 0.0f;
    setOdeBodyLinearVelocity(_horseChassisBody, velocity);
    // The yaw rate reaches its limit of 0.95 at a turn angle of about 0.52 radians.
    setOdeBodyAngularVelocity(_horseChassisBody,
                              ePoint3(0.0f, 0.0f, std::clamp(0.9f * turnAngle * 2.045f, -0.95f, 0.95f)));
    // When the animation lets go, the setpoint continues from 6.
    speedSetpoint = 6.0f;
}

void eOde_horse::pureJumpForces(float f, const ePoint3& v, const ePoint3& rootVelocity) {
    eQuat q = bodyQuat();
    ePoint3 accumulated = odeBodyVectorFromWorld(_horseChassisBody, getOdeBodyForce(_horseChassisBody));
    // Of the forces gathered so far only the body's sideways part survives, so the propulsion does
    // not add to the jump's own velocity.
    addOdeBodyForce(_horseChassisBody,
                    q.rotate(ePoint3(accumulated.x, 0.0f, 0.0f)) - getOdeBodyForce(_horseChassisBody));
    ePoint3 target = q.inverse().rotate(rootVelocity);
    target.y = -_maxVelocityXY * 30.0f;
    const float spread = course.barSpread;
    // Past frame 36 the forward speed depends on the obstacle's spread and not on the allowed
    // speed: a spread of 120 gives -(150) - 540 = -690, a jumpSpeed of 23 per frame.
    if (headFrame() > 36.0f && !skokGalop)
        target.y = course.followActor ? -600.0f : -(spread * 15.0f / 12.0f) - 540.0f;
    jumpSpeed = std::fabs(target.y) / 30.0f;
    if (!jumpFirstFrame) {
        jumpStarted = false;
        jumpFirstFrame = true;
        const eOdeWorld& world = theOdeWorld();
        jumpGroundHeight =
            (world.nearest[geomId(RAY_FORE)].pos[2] + world.nearest[geomId(RAY_HIND)].pos[2]) * 0.5f;
    }
    addOdeBodyForce(_horseChassisBody, (q.rotate(target) - v) * HOLD / f);
}

// Pushes sideways at the front with full force and at the rear with a quarter. The rear lever is
// twice as long, so half the front's torque is countered and the rest turns the horse. Existing
// forces and velocity are wiped, so no earlier motion carries it off the spot.
void eOde_horse::turnOnTheSpot(float f) {
    addOdeBodyForce(_horseChassisBody, getOdeBodyForce(_horseChassisBody) * -1.0f);
    float speed = headFrame() > 20.0f ? 60.0f : 10.0f;
    ePoint3 target(standRotLeft ? speed : -speed, 0.0f, 0.0f);
    ePoint3 world = bodyQuat().rotate(target) * HOLD;
    world.z = 0.0f;
    ePoint3 force = world / f;
    addOdeBodyForceAtRelative(_horseChassisBody, force, ePoint3(0.0f, -40.0f, 0.0f));
    addOdeBodyForceAtRelative(_horseChassisBody, force * 0.25f, ePoint3(0.0f, 80.0f, 0.0f));
    setOdeBodyLinearVelocity(_horseChassisBody, ePoint3());
}

void eOde_horse::groundHold(float f) {
    eQuat q = bodyQuat();
    float dz = groundUnderCentre() + bodyHeight - getOdeBodyPosition(_horseChassisBody).z;
    eEuler e{0.0f, 0.0f, 0.0f, EULER_ORDER_YXZ_NEGATED};
    eulerFromMatrix(e, eMatrix4::fromQuat(q));
    float x = -e.a0;
    if (std::fabs(x) > 0.8f)
        x = 0.0f;
    // A body below its height on tilted ground is lifted faster: at a tilt of 0.1 the gap counts
    // about 11 times. Tilts over 0.8 were zeroed above and get no boost.
    if (dz > 0.0f)
        dz = (std::tan(std::fabs(x)) * 100.0f + 1.0f) * dz;
    // A body lying on its side or overturned gets no height correction.
    if (q.rotate(ePoint3(0.0f, 0.0f, 1.0f)).z < 0.1f)
        dz = 0.0f;
    ePoint3 local = localVelocity();
    if (standRot)
        local.z = 0.0f;
    if (!settled)
        return;
    ePoint3 accumulated = odeBodyVectorFromWorld(_horseChassisBody, getOdeBodyForce(_horseChassisBody));
    // Removes the vertical force gathered so far, so the height hold alone decides the vertical
    // motion.
    addOdeBodyRelativeForce(_horseChassisBody, ePoint3(0.0f, 0.0f, -accumulated.z));
    addHoldForce(f, ePoint3(0.0f, 0.0f, dz / f - local.z));
}

bool eOde_horse::frontalContact() {
    const eOdeWorld& world = theOdeWorld();
    std::uint32_t touch = world.touch[geomId(REST)];
    if (touch == 0 || (touch & ODE_NO_RESPONSE))
        return false;
    const eOdeNearestContact& c = world.nearest[geomId(REST)];
    // The normal must point to the horse's back within about 45 degrees, so side and ground
    // contacts do not count as frontal.
    if (bodyQuat().rotate(ePoint3(0.0f, 1.0f, 0.0f)).dot(vec(c.normal)) < 0.7f)
        return false;
    return !(c.g1 && isOdeRay(c.g1)) && !(c.g2 && isOdeRay(c.g2));
}

// Updates wallAhead, wallDistance and the forced turns from the front ray. The result tells
// whether the ray met something not ruled out as a wall; it can be true while wallAhead is false.
bool eOde_horse::wallAheadTest() {
    const eOdeWorld& world = theOdeWorld();
    std::uint32_t R = world.touch[geomId(RAY_FRONT)];
    const eOdeNearestContact& c = world.nearest[geomId(RAY_FRONT)];
    if ((R & ODE_NO_RESPONSE) && !(R & ODE_SWAMP_SLOW)) {
        wallAhead = forceTurnRight = forceTurnLeft = false;
        return false;
    }
    eQuat q = bodyQuat();
    ePoint3 body = getOdeBodyPosition(_horseChassisBody);
    if (R != 0) {
        ePoint3 n = vec(c.normal);
        float squared = n.dot(n);
        // Rules out ground-like surfaces and a normal that is not of unit length.
        if (std::fabs(n.z) > 0.7f || std::fabs(1.0f - squared) >= 0.001f) {
            wallAhead = forceTurnRight = forceTurnLeft = false;
            return false;
        }
        ePoint3 p = vec(c.pos);
        // The contact normal may point either way; flipped towards the body it gives a distance
        // that is not negative.
        if (n.dot(body - p) < 0.0f)
            n = n * -1.0f;
        float dist = n.dot(body - p);
        ePoint3 back = q.rotate(ePoint3(0.0f, 1.0f, 0.0f));
        ePoint3 forward = back * -1.0f;
        float b = back.dot(n);
        float s = sign(forward.cross(n).z, 0.001f);
        bool hit = false;
        // A side once chosen blocks the other, so the horse does not waver between them.
        if (s > 0.0f && !forceTurnLeft)
            forceTurnRight = true;
        else if (s < 0.0f && !forceTurnRight)
            forceTurnLeft = true;
        else if (s == 0.0f) {
            forceTurnRight = true;
            hit = true;
        }
        float limit = (R & ODE_SWAMP_SLOW) ? 0.0f : 0.7f;
        bool intoWall = getOdeBodyVelocity(_horseChassisBody).dot(n) < 0.0f;
        // Counts as ahead when faced within about 45 degrees, or at a slant if nearer than 500 and
        // being approached. Swamp needs only to be faced at all.
        if (b > limit || (b > 0.0f && dist < 500.0f && intoWall) || hit) {
            // The distance is taken only when the wall is first noticed, so the slowing rate in
            // drive does not change with each step of the approach.
            if (!wallAhead)
                wallDistance = dist;
            wallAhead = true;
        } else if (!forceTurnRight && !forceTurnLeft) {
            wallAhead = false;
        }
        if (b < 0.0f)
            wallAhead = false;
    } else {
        wallAhead = false;
    }
    // During a jump or in the jump zone, what stands in front is the obstacle itself.
    if (jumping || course.isJumpZone)
        wallAhead = false;
    if (!wallAhead && !frontHit && !isBraking)
        forceTurnRight = forceTurnLeft = false;
    if (setPlot)
        forceTurnRight = forceTurnLeft = false;
    if ((R & ODE_HURT) && std::fabs(localVelocity().y) / 30.0f > 10.0f)
        forceTurnRight = forceTurnLeft = false;
    return R != 0;
}

void eOde_horse::handleFence(float f) {
    const eOdeWorld& world = theOdeWorld();
    const eOdeNearestContact& c = world.nearest[geomId(REST)];
    ePoint3 body = getOdeBodyPosition(_horseChassisBody);
    // The contact normal turned horizontal and away from the wall, towards the body.
    ePoint3 out = vec(c.normal);
    out.z = 0.0f;
    out.normalize();
    if (out.dot(body - vec(c.pos)) < 0.0f)
        out = out * -1.0f;
    ePoint3 back = bodyQuat().rotate(ePoint3(0.0f, 1.0f, 0.0f));
    float s = back.cross(out * -1.0f).z;
    if (std::fabs(s) >= 0.001f) {
        if (s > 0.0f && !forceTurnLeft)
            forceTurnRight = true;
        else if (s < 0.0f && !forceTurnRight)
            forceTurnLeft = true;
    }
    ePoint3 v = getOdeBodyVelocity(_horseChassisBody);
    // The speed into the wall; a horse moving along or away from it needs no stop.
    float into = -v.dot(out);
    if (into <= 0.0f)
        return;
    ePoint3 push = out * into;
    push.z = 0.0f;
    const bool nearFoal = isHero && foalClose();
    // Only a wall ahead stops the horse: the push off it points to the horse's back (body +y).
    if (bodyQuat().inverse().rotate(push).y <= 0.0f)
        return;
    // Within 200 frames of the last stop, and while something else guides the horse, the contact
    // gives a mild push instead of another full stop.
    if (plotTimer <= 200.0f || horseSpline || isBraking || setRotate) {
        addOdeBodyForce(_horseChassisBody, ePoint3(push.x * f, push.y * f, 0.0f));
        return;
    }
    if (!(world.touch[geomId(REST)] & ODE_HURT) && !nearFoal && owner())
        sendMsg(owner(), "plot");
    // The timer and the stop apply even when the message is withheld for a hurting surface or a
    // near foal.
    plotTimer = 0.0f;
    setOdeBodyLinearVelocity(_horseChassisBody, ePoint3());
}
