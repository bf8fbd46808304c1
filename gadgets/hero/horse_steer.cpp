// The horse's steering: the stick becomes the steering value, which feeds the turn spring the drive
// bends its front force by; the neck and spine springs bend the bones with the turn; torques keep
// the body level with the ground and on a horse spline.
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/world/ode_chassis.h"
#include "engine/world/ode_world.h"
#include "gadgets/hero/access_control.h"
#include "gadgets/hero/fore_top.h"
#include "gadgets/hero/horse.h"
#include "gadgets/hero/horse_tilt_link.h"
#include "gadgets/hero/pad_gadget.h"
#include "gadgets/hero/tail.h"
#include "lang/math/euler.h"
#include "lang/math/matrix4.h"
#include "script/runtime/actor/actor.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PI = 3.14159265f;
// 35 degrees: the steering the obstacle aim answers at full turn.
constexpr float AIM_FULL_TURN = 0.6108652334660292f;
const ePoint3 Z_AXIS(0.0f, 0.0f, 1.0f);

// The callers read a2 as the heading error, a1 as the pitch and a0 as the roll; updateOrientation
// feeds them to the torques about the body's z, x and y axes.
eEuler eulerOf(const eQuat& q) {
    eEuler e{0.0f, 0.0f, 0.0f, EULER_ORDER_YXZ_NEGATED};
    eulerFromMatrix(e, eMatrix4::fromQuat(q));
    return e;
}

// Values within the dead zone, its two bounds included, count as no direction at all.
float sign(float value, float deadZone) {
    return value > deadZone ? 1.0f : (value < -deadZone ? -1.0f : 0.0f);
}

// One explicit step of a damped spring.
void spring(float f, float drive, float stiffness, float damping, float& rate, float& value,
            float divisor = 1.0f) {
    // The rate moves first and the value then follows the new rate. At rest the value is drive /
    // stiffness, and a damping of 2 * sqrt(stiffness) gets there without swinging past. The
    // divisor slows only the value, so it changes how fast the spring arrives and not where it
    // settles.
    rate += f * (drive - stiffness * value - damping * rate);
    value += f * rate / divisor;
}

ePoint3 vec(const float* v) {
    return ePoint3(v[0], v[1], v[2]);
}

} // namespace

ePoint3 eOde_horse::readStick() {
    ePoint3 stickVector(0.0f, 0.0f, 0.0f);
    if (accessControl) {
        if (ePadGadget* pad = accessControl->padGadget())
            stickVector = pad->getLeftStick();
        else
            stickVector = accessControl->stick;
    }
    // Normalizing makes only the stick's direction count: a light push of (0.3, 0.1) becomes x =
    // 0.95 and so a full turn. Above 0.7 the stick points within about 45 degrees of sideways.
    if (isHero) {
        stickVector.normalize();
        if (stickVector.x > 0.7f)
            stickVector.x = 1.0f;
        else if (stickVector.x < -0.7f)
            stickVector.x = -1.0f;
    }
    return ePoint3(stickVector.x, 0.0f, 0.0f);
}

// Later steps overrule earlier ones: stick or tilt, forced turns, ground contact, obstacle aim,
// and last the states that forbid steering. Moving a step changes which of them wins.
void eOde_horse::readSteering(float f) {
    const eOdeWorld& world = theOdeWorld();
    std::uint32_t rest = world.touch[geomId(REST)];
    ePoint3 stickVector = readStick();
    // The sign flips here: a stick pushed towards positive x steers negative.
    steerInput = -stickVector.x;
    ePoint3 body = getOdeBodyPosition(_horseChassisBody);

    checkTouchGalop = isGalop && (forceTurnRight || forceTurnLeft) && !course.isJumpZone;
    // Water that the front ray meets more than 400 units from the body does not count as touched
    // yet.
    if (checkTouchGalop && (world.touch[geomId(RAY_FRONT)] & ODE_WATER) &&
        (vec(world.nearest[geomId(RAY_FRONT)].pos) - body).length() > 400.0f)
        checkTouchGalop = false;
    if (isHero && isWii && isExpertMode && padGadget && accelerometer) {
        steerInput = tiltSteering(f);
        handForce = steerInput;
    }
    // Noise around zero becomes an exact zero, so the tests below see a centred stick.
    if (std::fabs(steerInput) < 0.00001f)
        steerInput = 0.0f;
    // Kept before the overrides, since orientationAlignment needs the player's own wish to choose
    // a side along a fence.
    rawSteering = steerInput;
    if (!(rest & ODE_WATER)) {
        // A forced turn takes over unless the player steers almost fully the other way: at -0.9
        // the input becomes 1, at -0.95 it stays.
        if (forceTurnRight && steerInput > -0.95f)
            steerInput = 1.0f;
        if (forceTurnLeft && steerInput < 0.95f)
            steerInput = -1.0f;
    }
    if (rest != 0 && !jumping && owner()) {
        ePoint3 right = owner()->getLocalSRP().rotation.rotate(ePoint3(1.0f, 0.0f, 0.0f));
        // d nears 1 or -1 when the horse's side axis lies within about 26 degrees of the contact
        // normal, which means the horse is tipped onto its side. Steering in the matching
        // direction is then dropped.
        float d = right.dot(vec(world.nearest[geomId(REST)].normal));
        if ((d < -0.9f && steerInput > 0.9f) || (d > 0.9f && steerInput < -0.9f))
            steerInput = 0.0f;
    }
    if (aimAtObstacle)
        steerInput = steerAngle / AIM_FULL_TURN;
    // This is just the water bit of the REST contact, renewed at each reading.
    isOpponent = (rest & ODE_WATER) != 0;
    // Placed after the obstacle aim so that it wins over it: a spline, a jump or autoFollow leaves
    // no steering, even while aiming.
    if (horseSpline || jumping || jumpHolding || autoFollow)
        steerInput = 0.0f;
    // Aiming keeps steering active even with a zero input, because the spine then follows
    // steerTarget instead of _sterX.
    steerActive = std::fabs(steerInput) >= 0.00001f || aimAtObstacle;
    // The tilt and the aim can both exceed full turn, so the range is cut here for the springs
    // that follow.
    _sterX = std::clamp(steerInput, -1.0f, 1.0f);

    float brakeInput = 0.0f;
    if (isWii && padGadget) {
        // Both controllers tipped back brake as the button does.
        const ePoint3& remote = padGadget->acceleration;
        const ePoint3& nunchuk = padGadget->nunchukAcceleration;
        wiiBrake = padGadget->isButtonDown(4) ||
                   (remote.y < 0.0f && remote.z < 0.0f && nunchuk.y < 0.0f && nunchuk.z < 0.0f);
        if (wiiBrake)
            brakeInput = 1.0f;
    }
    // A held brake pulls the spring towards 0.3 / 0.25 = 1.2, so brakeSter reaches the clamp at 1
    // instead of only creeping up to it. With no brake input it falls back to 0.
    brakeSterRate += f * (brakeInput * 0.3f - brakeSter * 0.25f - 0.925f * brakeSterRate);
    brakeSter = std::clamp(brakeSter + f * brakeSterRate, -1.0f, 1.0f);
}

// Needs padGadget and accelerometer, which readSteering checks before the call. Both trackers are
// fed on each call, even if the other hand wins.
float eOde_horse::tiltSteering(float f) {
    // The remote in the right hand steers right, the nunchuk in the left steers left; a hand tipped
    // forward past the latch keeps its full turn.
    const ePoint3 remote = padGadget->acceleration;
    const ePoint3 nunchuk = padGadget->nunchukAcceleration;
    float right = accelerometer->trackWiimote(remote).x * f + remote.x;
    float left = accelerometer->trackNunchuck(nunchuk).x * f + nunchuk.x;
    // The latch is set while the hand steers and cleared only when it leans the other way with z
    // above 0. In between it keeps its state, so a hand whose x changes sign as it tips over does
    // not lose the turn.
    if (right > 0.0f)
        tiltRightLatch = true;
    else if (right < 0.0f && remote.z > 0.0f)
        tiltRightLatch = false;
    if (left < 0.0f)
        tiltLeftLatch = true;
    else if (left > 0.0f && nunchuk.z > 0.0f)
        tiltLeftLatch = false;
    float a = 0.0f;
    // Leaning the wrong way gives nothing, except for a latched hand tipped past -0.1, which still
    // gives the full turn.
    if (right < 0.0f)
        a = remote.z < -0.1f && tiltRightLatch ? 1.0f : 0.0f;
    else
        a = remote.z < 0.0f ? 1.0f : right;
    float b = 0.0f;
    if (left > 0.0f)
        b = nunchuk.z < -0.1f && tiltLeftLatch ? -1.0f : 0.0f;
    else
        b = nunchuk.z < 0.0f ? -1.0f : left;
    // The stronger hand wins alone; two equally strong hands cancel out.
    float v = std::fabs(a) > std::fabs(b) ? a : (std::fabs(b) > std::fabs(a) ? b : 0.0f);
    if (std::fabs(v) < 0.2f)
        v = 0.0f;
    // The fourth power softens small tilts: 0.5 gives 0.0625, while 1 stays 1. The result is
    // negated to match the sign readSteering gives the stick.
    float v2 = v * v;
    return -sign(v, 0.001f) * v2 * v2;
}

// Runs on the _sterX and steerActive that readSteering left, so it belongs after it in a step.
// Springs turn them into smooth angles, which are clamped and then handed to poseBones.
void eOde_horse::updateTurnAndPose(float f) {
    float d = _sterX / 15.0f;
    // A horse slower than 1.1 does not turn unless standRot allows it, and at exactly zero speed
    // not even then.
    if ((_maxVelocityXY < 1.1f && !standRot) || _maxVelocityXY == 0.0f)
        d = 0.0f;
    // At a gallop the neck waits until the turn has really begun. At full steering its drive is
    // 0.25 / 15, so neckSwing settles at 0.0167 / 0.05 = 0.33.
    float k = isGalop && std::fabs(turnRate) < 0.025f ? 0.0f : 1.0f;
    spring(f, k * 0.25f * d, 0.05f, 2.0f * std::sqrt(0.05f), neckSwingRate, neckSwing);
    // The damping of 0.4 is well below the 1.18 that would stop overshoot, so the head swings a
    // few times before it rests.
    spring(f, isGalop ? std::fabs(turnRate) * 0.5f : 0.0f, 0.35f, 0.4f, headBobRate, headBob);

    float force = turnForce;
    float stiffness = turnSpring;
    // Opposite signs mean that the turn angle is on its way back to zero.
    bool reversing = turnAngle * turnRate < 0.0f;
    if (strongRevTurn && reversing) {
        // Scaling both keeps the angle the spring settles at and only hastens the way there; the
        // damping below follows from the scaled stiffness.
        force *= revTurnScale;
        stiffness *= revTurnScale;
    }
    // From here r is the divisor of the two spine springs. Speed raises it and hard steering
    // lowers it: at 750 it is 2, and full steering takes it back to 1. Low speed and then standRot
    // replace it with fixed values.
    float r = reversing ? 1.0f : getOdeBodyVelocity(_horseChassisBody).length() / 750.0f + 1.0f;
    // Steering against the present angle on the spot stops the old turn at once instead of letting
    // it run out.
    if (turnAngle * _sterX < 0.0f && standRot)
        turnRate = 0.0f;
    float ster2 = _sterX * _sterX;
    r = std::clamp(r - ster2 * ster2, 1.0f, 2.5f);
    if (_maxVelocityXY < 8.0f)
        r = 1.5f;
    if (standRot)
        r = 2.0f;
    spring(f, force * d, stiffness, 2.0f * std::sqrt(stiffness), turnRate, turnAngle);

    float s = d;
    if (aimAtObstacle)
        s = steerTarget / 3.0f;
    if (pureJump || !steerActive)
        s = 0.0f;
    // Taken before the speed and gallop factors, so spineDeviation follows the steering alone.
    float unscaled = s;
    if (_maxVelocityXY > 8.0f || isMovingBack)
        s *= 0.5f;
    // At full steering and gallop speed the drive is (1 / 15) * 0.5 / 0.6 * 0.25 = 0.0139, which
    // settles spineAngle at about 0.56 unless TURN_LIMIT cuts it first.
    if (isGalop)
        s /= 0.6f;
    spring(f, s * 0.25f, 0.025f, 2.0f * std::sqrt(0.025f), spineRate, spineAngle, r);
    float deviationDrive = aimAtObstacle || pureJump ? 0.0f : unscaled * 0.25f;
    spring(f, deviationDrive, 0.025f, 2.0f * std::sqrt(0.025f), spineDeviationRate, spineDeviation, r);
    // Ends the spring's endless tail, so a straight horse has a deviation of exactly zero.
    if (std::fabs(spineDeviationRate) < 0.000001f && std::fabs(spineDeviation) < 0.000001f)
        spineDeviationRate = spineDeviation = 0.0f;

    // On a spline the spring's result is replaced by the heading error itself. A horse more than
    // 10.01 away from the spline point heads for the point; nearer, or with kindMotionAtSpline, it
    // takes the spline's direction. updateOrientation picks its target by the same rule, so keep
    // the two alike.
    if (horseSpline) {
        eQuat q = bodyQuat();
        eQuat target = splineRotation;
        ePoint3 toSpline = splinePoint - getOdeBodyPosition(_horseChassisBody);
        toSpline.z = 0.0f;
        if (!kindMotionAtSpline && toSpline.length() > 10.01f)
            target = eQuat::lookAlong(toSpline.normalized());
        turnRate = 0.0f;
        turnAngle = eulerOf(target * q.inverse()).a2;
    }
    // Only the angles are limited; the rates keep their values.
    turnAngle = std::clamp(turnAngle, -TURN_LIMIT, TURN_LIMIT);
    spineAngle = std::clamp(spineAngle, -TURN_LIMIT, TURN_LIMIT);
    spineDeviation = std::clamp(spineDeviation, -TURN_LIMIT, TURN_LIMIT);
    poseBones();
}

// Each bend is set on top of the stored rest rotation and not on the current one, so repeated
// calls do not add up.
void eOde_horse::poseBones() {
    Actor* actor = owner();
    if (!actor || !_bones[0].pivot)
        return;
    // The axis is given in the actor's space and the angle in radians.
    struct Pose {
        ePoint3 axis;
        float angle;
    };
    const ePoint3 X_AXIS(1.0f, 0.0f, 0.0f);
    // The order must match _bones, as the index alone pairs a bend with its bone. The neck shares
    // add up to -1.56 of neckSwing, the spine shares to -0.65 of spineAngle.
    const Pose poses[BONE_COUNT] = {
        {Z_AXIS, -0.3f * neckSwing},
        {Z_AXIS, -0.36f * neckSwing},
        {Z_AXIS, -0.9f * neckSwing},
        {Z_AXIS, -0.6f * spineAngle},
        {Z_AXIS, -0.05f * spineAngle},
        {Z_AXIS, -0.1f * spineAngle},
        {Z_AXIS, 0.05f * spineAngle},
        {Z_AXIS, 0.05f * spineAngle},
        {Z_AXIS, 0.0f},
        {Z_AXIS, 0.0f},
        {X_AXIS, 5.0f * headBob},
    };
    const eQuat actorRotation = actor->getWorldSRP().rotation;
    for (int i = 0; i < BONE_COUNT; ++i) {
        Bone& bone = _bones[i];
        if (!bone.pivot)
            continue;
        eSRP srp = bone.pivot->getLocalSRP();
        // No bend leaves the rest rotation, whatever the axis (the shoulders are never bent).
        if (poses[i].angle == 0.0f) {
            srp.rotation = bone.rest;
        } else {
            eTransform* parent = bone.pivot->getParentTransform();
            eQuat parentRotation = parent ? parent->getWorldSRP().rotation : eQuat::identity();
            // A local rotation is relative to the parent, so the axis is carried from the actor's
            // space into the parent's. Otherwise the bend would tilt with whatever pose the parent
            // has.
            ePoint3 axis = (parentRotation.inverse() * actorRotation).rotate(poses[i].axis);
            srp.rotation = eQuat::fromAxisAngle(axis, poses[i].angle) * bone.rest;
        }
        bone.pivot->setSRP(srp);
        bone.pivot->markBoundDirty();
    }
}

// Undoes the bends only in the bones. The springs keep their angles, so the next poseBones bends
// them again.
void eOde_horse::restBones() {
    for (Bone& bone : _bones) {
        if (!bone.pivot)
            continue;
        eSRP srp = bone.pivot->getLocalSRP();
        srp.rotation = bone.rest;
        bone.pivot->setSRP(srp);
        bone.pivot->markBoundDirty();
    }
}

// Answers the heading error to an obstacle or fence and the weight of its torque. It also sets the
// forced turn flags that readSteering obeys on its next run.
void eOde_horse::orientationAlignment(float& alignErr, float& weight) {
    alignErr = 0.0f;
    weight = 1.0f;
    // Neither the obstacle nor the fence is aligned to (the usual case).
    if (!isBraking && !setRotate && !setPlot) {
        canRotateLeft = canRotateRight = false;
        return;
    }
    eQuat q = bodyQuat();
    ePoint3 body = getOdeBodyPosition(_horseChassisBody);
    ePoint3 back = q.rotate(ePoint3(0.0f, 1.0f, 0.0f));
    eSRP obstacle = eSRP::identity();
    float depth = 0.0f;
    float param = 0.0f;
    if ((isBraking || setRotate) && obstacleRecord(course.nextObstacle, obstacle, depth, param)) {
        eQuat O = obstacle.rotation;
        ePoint3 a = O.rotate(ePoint3(0.0f, 1.0f, 0.0f));
        ePoint3 h = body - obstacle.position;
        h.z = 0.0f;
        h.normalize();
        // Turns the obstacle's y axis towards the horse's side, so that the same rule serves an
        // approach from either side.
        if (a.dot(h) < 0.0f) {
            a = a * -1.0f;
            O = O * eQuat::fromAxisAngle(Z_AXIS, PI);
        }
        // The sign tells which way along the obstacle is the shorter turn. With a = (0, 1, 0) and
        // back = (1, 0, 0) it is -1, which forces the left turn; a near tie goes right.
        float side = a.cross(back).z;
        eQuat alignment = O * eQuat::fromAxisAngle(Z_AXIS, PI / 2.0f);
        if (std::fabs(side) < 0.001f || side >= 0.0f) {
            forceTurnRight = true;
            forceTurnLeft = rotateRight = false;
        } else {
            rotateRight = forceTurnLeft = true;
            forceTurnRight = false;
            alignment = O * eQuat::fromAxisAngle(Z_AXIS, -PI / 2.0f);
        }
        // With setRotate the torque turns the horse, so the steering must not force the turn as
        // well.
        if (setRotate) {
            forceTurnRight = forceTurnLeft = false;
            alignErr = eulerOf(alignment.normalize() * q.inverse()).a2;
        }
        return;
    }
    // Also reached when no obstacle record was found; only setPlot on its own goes on to the
    // fence.
    if (!setPlot || isBraking || setRotate) {
        canRotateLeft = canRotateRight = false;
        return;
    }
    const eOdeWorld& world = theOdeWorld();
    const eOdeNearestContact& c = world.nearest[geomId(RAY_FRONT)];
    ePoint3 n = vec(c.normal);
    // The contact normal may point either way, so it is made to face the horse.
    if (n.dot(body - vec(c.pos)) < 0.0f)
        n = n * -1.0f;
    // A normal that points straight up or down gives no heading to align to.
    if (std::hypot(n.x, n.y) <= 0.0001f) {
        setRotatePlot = canRotateLeft = canRotateRight = false;
        return;
    }
    eQuat wall = eQuat::lookAlong(n * -1.0f);
    float side = sign(n.cross(back).z, 0.001f);
    float frame = headFrame();
    // Each side is taken only while the other is not, so once chosen it holds until the flags are
    // cleared, even if the player changes direction.
    if (rawSteering > 0.1f && !canRotateRight && side < 0.0f && frame > 20.0f)
        canRotateLeft = true;
    if (rawSteering < -0.1f && !canRotateLeft && side > 0.0f && frame > 20.0f)
        canRotateRight = true;
    // A quarter turn from facing the fence sets the horse parallel to it; with no side chosen the
    // target faces it.
    float angle = canRotateLeft ? PI / 2.0f : (canRotateRight ? -PI / 2.0f : 0.0f);
    eQuat target = wall * eQuat::fromAxisAngle(Z_AXIS, angle);
    target.normalize();
    if (setRotatePlot) {
        alignErr = eulerOf(target * q.inverse()).a2;
        weight = 0.75f;
    }
}

void eOde_horse::updateOrientation(float gain) {
    eQuat q = bodyQuat();
    eQuat terrain = terrainFrame();
    // The rotation still missing from the body to the terrain, so a level horse gives zero angles.
    eEuler rel = eulerOf(terrain * q.inverse());
    float yawErr = 0.0f;
    if (horseSpline) {
        eQuat target = splineRotation;
        ePoint3 toSpline = splinePoint - getOdeBodyPosition(_horseChassisBody);
        toSpline.z = 0.0f;
        if (!kindMotionAtSpline && toSpline.length() > 10.01f)
            target = eQuat::lookAlong(toSpline.normalized());
        // The limit holds the spline's yaw torque to 0.1 * 1e9 = 1e8, however far off the heading
        // is.
        yawErr = std::clamp(eulerOf(target * q.inverse()).a2, -0.1f, 0.1f);
    }
    float rollGain = 2e7f;
    if (-rel.a0 * _sterX < 0.0f)
        rollGain = 7e7f;
    else if (std::fabs(_sterX) < 0.1f)
        rollGain = 6e7f;
    float alignErr = 0.0f;
    float weight = 1.0f;
    // Called before the settled test, because its flags must stay current even when no torque is
    // applied.
    orientationAlignment(alignErr, weight);
    if (!settled)
        return;
    // The torques below are relative to the body, so the angular velocity has to be in its frame
    // too. Scaling by the inertia makes the damping act alike on all three axes.
    ePoint3 w = odeBodyVectorFromWorld(_horseChassisBody, getOdeBodyAngularVelocity(_horseChassisBody));
    float g = horseSpline ? 30.0f : (setRotate ? 12.0f : gain);
    addOdeBodyRelativeTorque(_horseChassisBody, ePoint3(-10.0f * inertiaX * w.x, -10.0f * inertiaY * w.y,
                                                        -1.25f * g * inertiaZ * w.z));
    float p = rel.a1;
    const eOdeNearestContact& fore = theOdeWorld().nearest[geomId(RAY_FORE)];
    // A fore contact steeper than about 72 degrees is a wall, and its slope must not pitch the
    // horse. Above the contact point no pitch is applied; below it the body is levelled to the
    // world.
    if (std::fabs(fore.normal[2]) < 0.3f)
        p = getOdeBodyPosition(_horseChassisBody).z > fore.pos[2] ? 0.0f : -eulerOf(q).a1;
    float yaw = horseSpline ? yawErr * 1e9f : weight * 0.05f * 1e9f * alignErr;
    addOdeBodyRelativeTorque(_horseChassisBody, ePoint3(p * 1e9f, rollGain * rel.a0, yaw));
}

// Null takes the horse off the spline. A new spline is searched from its start, and before the
// first step after a restart the horse is put on it directly instead of riding there.
void eOde_horse::setHorseSpline(eBezierSplineNode* node) {
    horseSpline = node;
    hasHorseSpline = node != nullptr;
    if (node) {
        splineParam = 0.0f;
        isAtEndSpline = false;
    }
    if (node && !steppedSinceRestart)
        snapToHorseSpline();
}

void eOde_horse::snapToHorseSpline() {
    Actor* actor = owner();
    if (!horseSpline || !actor || !_horseChassisBody)
        return;
    // The search starts from the current parameter, and the tangent, rotation and point below all
    // depend on its result.
    splineParam = closestSplineParameter(horseSpline, splineParam, getOdeBodyPosition(_horseChassisBody));
    splineTangent = horseSpline->getLocalTangent(splineParam).normalized();
    splineRotation = eQuat::lookAlong(splineTangent);
    splinePoint = horseSpline->getLocalPoint(splineParam);
    eSRP srp = actor->getLocalSRP();
    srp.position = splinePoint;
    srp.rotation = splineRotation;
    actor->setSRP(srp);
    actor->markBoundDirty();
    // The body sits bodyHeight above the actor's origin. The props and ground probes are placed
    // afterwards because they follow the moved body.
    placeOdeBody(_horseChassisBody, splinePoint + ePoint3(0.0f, 0.0f, bodyHeight), splineRotation);
    reseatProps();
    placeGroundProbes();
}

void eOde_horse::updateSplineProgress() {
    if (!horseSpline)
        return;
    ePoint3 body = getOdeBodyPosition(_horseChassisBody);
    // Below this speed the parameter is kept, so a standing horse does not creep along the spline.
    if (_maxVelocityXY > 1.2f)
        splineParam = closestSplineParameter(horseSpline, splineParam, body);
    bool finished = splineParam > 0.998f;
    float at = splineParam;
    // The course spline as horse spline leads the horse back to the course start: it heads for the
    // start point and has arrived within 100 of it. The parameter test only waits for the first
    // refinement after the spline was given (which wrote 0): a horse that stands at the start keeps
    // waiting, one that moves there has arrived, the search having stepped off the exact answer.
    if (horseSpline == courseSpline || horseSpline->getName() == "spline") {
        at = 0.0f;
        ePoint3 start = horseSpline->getLocalPoint(0.0f);
        if (splineParam > 0.0001f && std::hypot(body.x - start.x, body.y - start.y) < 100.0f)
            finished = true;
    }
    splineTangent = horseSpline->getLocalTangent(at).normalized();
    splinePoint = horseSpline->getLocalPoint(at);
    splineRotation = eQuat::lookAlong(splineTangent);
    // The point and rotation written above stay valid after the spline is let go. isAtEndSpline
    // stays set until setHorseSpline gives a new one.
    if (finished) {
        isAtEndSpline = true;
        horseSpline = nullptr;
        hasHorseSpline = kindMotionAtSpline = false;
    }
}
