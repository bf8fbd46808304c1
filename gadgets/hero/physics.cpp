/*
 * Moves and turns the hero for a frame. computeMotion makes a displacement from the animation's
 * root motion and the stick heading; moveAndCollide takes the frame's motion, trims it against a
 * ground and ceiling trace, walks it in sub-steps with collision corrections and derives the
 * velocity from the distance really covered. srpBefore is the pose at the start of the frame and
 * srpNew the one being built. Turn rates, surface kinds and environment flags live in the shared
 * eHistory. The drive and gravity steps read the contacts of the latest _merek query, so their
 * results depend on when that ran.
 */
#include "gadgets/hero/physics.h"

#include "gadgets/hero/edge_detector.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/pad_gadget.h"
#include "lang/math/geometry.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint32_t WATER = eSurfaceMaterial::WATER;
constexpr std::uint32_t HURTS = eSurfaceMaterial::HURTS;
constexpr std::int32_t NORMAL = 0;
constexpr std::int32_t EARWALK = 3;
// How far above the head a ceiling is still told to the states (an ear-walk ceiling is caught
// 15 to 25 above it).
constexpr float CEILING_REACH = 30.0f;
constexpr std::uint32_t HURT_GROUND = 0x20000006;
constexpr std::uint32_t HURT_OBJECT = 0x20000007;
constexpr std::uint32_t KILL_WATER = 0x30000009;
constexpr std::uint32_t GIRAFFE_WATER = 0x1000000A;
constexpr std::uint32_t HURT_LAVA = 0x2000000D;
constexpr std::uint32_t KILL_OBJECT = 0x2000000E;
constexpr std::uint32_t HURT_NO_RESPONSE = 0x20000010;
constexpr std::uint32_t DESTROYABLE = 0x80000000;

bool isNoGround(std::int32_t kind) {
    return kind == -1 || kind == -4 || kind == -5;
}

// -1 has every bit set and would pass the mask test as water, so it is ruled out first.
bool isWaterKind(std::int32_t kind) {
    return kind != -1 && (std::uint32_t(kind) & WATER) != 0;
}

constexpr float VZ_ROUNDING = 1e-3f;

float sign(float x) {
    return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f;
}

ePoint3 flat(const ePoint3& v) {
    return ePoint3(v.x, v.y, 0.0f);
}

} // namespace

E_TABLE_CLASS_RECORD(ePhysics, eBasePhysics, eCreate<ePhysics>, ePhysics::meta);

// For a quarter turn about z, with w and z both 0.707, yaw is atan2(1, 0), or pi/2, and both tilts
// are 0.
eTurnAngles splitTurn(const eQuat& q) {
    // Yaw about z first, then the tilts; the error is small in the tilts, so the order of the two
    // hardly matters.
    float yaw = std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
    // Rounding can push the product slightly past 1, where asin would return NaN; the clamp
    // prevents that.
    float tiltY = std::asin(std::clamp(2.0f * (q.w * q.y - q.z * q.x), -1.0f, 1.0f));
    float tiltX = std::atan2(2.0f * (q.w * q.x + q.y * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
    return {wrapAngle(yaw), wrapAngle(tiltX), wrapAngle(tiltY)};
}

int ePhysics::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        static_cast<eEnumMsg*>(msg)->enumFloatProp("constVel", propertyOffset(&ePhysics::constVel), 0.0f);
    return eBasePhysics::meta(object, msg);
}

// The longer need of the two directions wins: 2.5 times STEP_XY in plan and half of STEP_Z in
// height give max(3, 1) = 3. The lower bound of 1 keeps the caller's division by the count valid
// for a zero motion; beyond five steps the sub-steps grow longer instead. Being stuck under
// gravity takes precedence over the spline.
int ePhysics::subStepCount(const ePoint3& m, bool spline, bool stuckWithGravity) {
    if (stuckWithGravity)
        return 10;
    if (spline)
        return 1;
    int horizontal = std::clamp(int(std::ceil(flat(m).length() / STEP_XY)), 1, 5);
    int vertical = std::clamp(int(std::ceil(std::fabs(m.z) / STEP_Z)), 1, 5);
    return std::max(horizontal, vertical);
}

// Longer frames get more turn steps: a frame time of 0.5 gives a rate of 60 and 1 step, 1 gives 30
// and 2, 1.5 gives 20 and 3, 2 gives 15 and 4.
int ePhysics::rateSubSteps(float frameTime) {
    float rate = 30.0f / frameTime;
    return rate >= 48.0f ? 1 : rate >= 23.0f ? 2 : rate >= 17.5f ? 3 : 4;
}

ePoint3 ePhysics::computeMotion() {
    eQuat rotation = srpBefore.rotation;
    if (pad()->isStickActive()) {
        eQuat target = pad()->stickHeading();
        target.normalize();
        rotation = quatSlerp(rotation, target, 0.7f);
    }
    // A non-zero constVel replaces the animation's translation. Local -y is forward, so a constVel
    // of 4 with a dt of 1 goes 4 units ahead before scaling.
    if (constVel != 0.0f)
        animSRP.position = ePoint3(0.0f, -constVel * dt, 0.0f);
    srpNew = eSRP(srpBefore.scale, rotation, srpBefore.position);
    // The root motion is applied in the hero's new frame.
    srpNew.position = srpNew.position + rotation.rotate(animSRP.position * srpNew.scale);
    srpNew.rotation = rotation * animSRP.rotation;
    ePoint3 m = srpNew.position - srpBefore.position;
    actorVelocity() = m / dt;
    return m;
}

// Without collision it returns at once and leaves srpNew and the velocity as they were.
void ePhysics::moveAndCollide() {
    if (!collision)
        return;
    eHistory& h = *history();
    const ePoint3 P = srpBefore.position;
    ePoint3 M = motion;
    int dir = int(sign(M.z));
    precipiceGround = false;
    const float shapeTop = _merek.getShape() ? _merek.getShape()->getTotalHeight() : 115.0f;
    bool wedged = false;
    // fitToTrace may shorten M and zero dir. The vertical motion before that trimming is kept
    // apart, because settle is given the uncut share per sub-step while the position advances by
    // the trimmed one.
    const float frameMotionZ = fitToTrace(P, M, dir, shapeTop, wedged);
    eHeroSplineConstraint* spline = splineExtension();

    int n = subStepCount(M, onSpline(), h.stuck && gravity != 0.0f);
    ePoint3 step = M / float(n);
    const float stepMotionZ = frameMotionZ / float(n);
    ePoint3 position = P;
    if (wedged && spline)
        spline->stepBack(position);
    if (contactSink)
        contactSink->beginFrame();
    for (int i = 0; i < n; ++i) {
        position = position + step;
        if (spline)
            spline->constrainToSpline(position, step);
        _merek.setPosition(position);
        _merek.beginQuery();
        _merek.setStep(step);
        _merek.runQuery(owner()->getALBox());
        flagTouchedSurfaces();

        _merek.settle(stepMotionZ, dir, groundSnap);
        ePoint3 vertical = _merek.verticalCorrection();
        // Ground that is exactly DESTROYABLE is passed on as NORMAL. The comparison is unsigned
        // because the constant does not fit a signed 32-bit integer.
        h.setGroundKind(std::uint32_t(_merek.getGroundKind()) == DESTROYABLE ? NORMAL
                                                                             : _merek.getGroundKind());
        h.setCeilingKind(_merek.ceilingKindWithin(CEILING_REACH));
        // A water ceiling gives no downward offset and does not count as solid in the squeeze test
        // below, so the hero can rise into it.
        bool waterCeiling = isWaterKind(h.ceilType);
        ePoint3 ceilingOffset = waterCeiling ? ePoint3(0.0f, 0.0f, 0.0f) : _merek.getCeilingCorrection();
        ePoint3 correction = _merek.correction();
        // Each sub-step's wall contacts, with the hero's rotation: the wall's push in plan, from the
        // closest point of the contact's edge towards the hero's axis.
        if (contactSink)
            for (int c = 0; c < _merek.getContactCount(); ++c) {
                eMerekContact contact = eMerekIA::contact(c);
                contact.project(position);
                ePoint3 push(position.x - contact.closestX, position.y - contact.closestY, 0.0f);
                // When the closest point lies on the hero's axis the push has no direction, so the
                // contact normal in plan stands in for it.
                if (push.dot(push) == 0.0f)
                    push = ePoint3(contact.normal.x, contact.normal.y, 0.0f);
                contactSink->reportContact(push, srpNew.rotation);
            }

        // In a blocked corner the plan part of this sub-step is taken back, its vertical part
        // stays and the remaining sub-steps are dropped. stepBlocked then keeps detectEdge from
        // running for this frame.
        if (_merek.isCornerBlocked()) {
            actorVelocity().x = correction.x;
            actorVelocity().y = correction.y;
            position = position - flat(step);
            h.stuck = false;
            h.stepBlocked = true;
            if (subStepProbe)
                subStepProbe->afterSubStep(position);
            break;
        }
        position = position + correction;
        if (spline && correction.length() != 0.0f)
            spline->constrainToSpline(position, correction);
        h.stuck = false;
        h.stepBlocked = false;
        float stepLength = step.length();
        // Only a correction longer than a fifth of the sub-step affects the velocity, and only the
        // part that runs against the push is removed: a velocity of 10 along x with a push along
        // -x gives along = -10 and leaves 0.
        if (correction.length() > stepLength / 5.0f) {
            ePoint3 into = correction.normalized();
            float along = actorVelocity().dot(into);
            if (along < 0.0f)
                actorVelocity() = actorVelocity() - into * along;
        }

        bool hasGround = !isNoGround(h.groundType);
        // The normal case: at least one side is open, with no ground, no ceiling or a ceiling of
        // water.
        if (!hasGround || h.ceilType == -1 || waterCeiling) {
            // A vertical speed that is zero but for rounding (the walking model's projection onto
            // the ground plane) opposes nothing.
            const float vz = actorVelocity().z;
            bool opposed = vz * vertical.z < 0.0f && std::fabs(vz) > VZ_ROUNDING;
            // A downward move always takes the vertical correction. Any other move takes it only
            // if it does not oppose the vertical speed and the ground is no steeper than COS_35
            // allows, so a rising hero is not pulled back down.
            if (dir < 0 || (!opposed && std::fabs(_merek.getGroundNormal().z) >= COS_35))
                position = position + vertical;
            if (!waterCeiling) {
                position = position + ceilingOffset;
                if (spline)
                    spline->constrainToSpline(position, ceilingOffset);
            }
        } else {
            // Squeezed between the ground and a solid ceiling.
            position = P;
            // With a zero step the remaining sub-steps still query contacts but no longer advance
            // from the frame's start.
            step = ePoint3(0.0f, 0.0f, 0.0f);
            if (spline)
                spline->stepBack(position);
        }
        // Vertical and wall corrections that point nearly opposite ways make the ground count as
        // NORMAL, whatever kind was found.
        if (vertical.normalized().dot(correction.normalized()) < -0.8f)
            h.setGroundKind(NORMAL);
        if (h.ceilType == EARWALK) {
            // Measured after the corrections. With a shape height of 115 and the hero at 0, a
            // ceiling at 135 is 20 above and stays EARWALK, while one at 145 is 30 above and
            // becomes NORMAL.
            float above = _merek.ceilingPoint.z - (position.z + shapeTop);
            if (above < 15.0f || above > 25.0f)
                h.setCeilingKind(NORMAL);
        }
        if (_merek.getGroundKind() != -1) {
            h.setGroundNode(_merek.getGroundNode());
            h.groundMaterial = _merek.getGroundMaterial();
        } else {
            // Only the node is cleared; groundMaterial keeps the value of the last ground found.
            h.setGroundNode(nullptr);
        }
        if (subStepProbe)
            subStepProbe->afterSubStep(position);
    }
    srpNew.position = position;
    if (contactSink)
        contactSink->endFrame(srpNew.rotation);

    // Runs before the velocity is recomputed below, so the sensor sees the direction that the
    // sub-steps left.
    senseWalls();
    // Only a move that nothing blocked looks for an edge.
    if (!h.stepBlocked)
        detectEdge(*this);

    // The velocity follows the distance covered: a motion of 6 cut to 2 with a dt of 1 leaves a
    // speed of 2. A parachute without a wall correction in the last query keeps the velocity it
    // had.
    if (!(isParachute && _merek.correction().length() == 0.0f))
        actorVelocity() = (srpNew.position - srpBefore.position) / dt;
    float speed = flat(actorVelocity()).length();
    bool corrected = _merek.correction().length() != 0.0f;
    // A horse is capped only after a wall correction, a dog cart that is not a horse never, and
    // everyone else whenever too fast. A plan velocity of (6, 8) with a limit of 5 is scaled by
    // 0.5 to (3, 4); z is untouched.
    if (speed > maxVelocityXY && ((isHorse && corrected) || (!isHorse && !isDogCart))) {
        float scale = maxVelocityXY / speed;
        actorVelocity().x *= scale;
        actorVelocity().y *= scale;
    }
    if (isDogCart) {
        if (!corrected)
            actorVelocity().z = (srpNew.position.z - srpBefore.position.z) / dt;
        bounce(_merek.correction(), 0.0f);
    }
}

// Traces at the planned x and y but from the starting height, then trims M so that the move ends
// at the ground or ceiling. It also updates the shape height, overGroundHeight, the environment
// flags and the precipice watch, so it is meant to run once per frame. The return value is the
// vertical motion before trimming, or 0 when wedged.
float ePhysics::fitToTrace(const ePoint3& P, ePoint3& M, int& dir, float shapeTop, bool& wedged) {
    eHistory& h = *history();
    eHistory::TraceResult trace = h.traceGroundAndCeiling(ePoint3(P.x + M.x, P.y + M.y, P.z), nullptr);
    bool ground = trace.groundKind != -1;
    bool ceiling = trace.ceilKind != -1;
    if (ground)
        precipiceGround = isPrecipiceGround(P, trace.groundPoint, trace.groundNormal);
    if (std::uint32_t(trace.ceilKind) == KILL_WATER)
        h.addEnvFlags(eHistory::ENV_KILL_WATER);
    // Water and hurting ceilings do not wedge the hero.
    bool solidCeiling = ceiling && (std::uint32_t(trace.ceilKind) & (WATER | HURTS)) == 0;
    if (solidCeiling && trace.ceilPoint.z < P.z + shapeTop && ground && trace.groundPoint.z >= P.z) {
        // Wedged between the ground and a low ceiling: no move this frame.
        M = ePoint3(0.0f, 0.0f, 0.0f);
        dir = 0;
        wedged = true;
    }
    setShapeHeight(trace.ceilPoint.z, std::uint32_t(trace.ceilKind) == GIRAFFE_WATER &&
                                          trace.ceilPoint.z > P.z + h.ceilingHeight);

    const float uncut = M.z;
    // No ground, or water that is being skipped, is stored as a height of 1000 and leaves a
    // downward motion uncut.
    if (!ground || (isWaterKind(trace.groundKind) && h.skipWater)) {
        overGroundHeight = 1000.0f;
    } else {
        // From a height of 100 with a motion of -8 over ground at 95, M.z becomes -5.
        // HURT_NO_RESPONSE ground raises its flag and lets the motion through.
        if (dir < 0 && P.z + M.z < trace.groundPoint.z) {
            if (std::uint32_t(trace.groundKind) == HURT_NO_RESPONSE)
                h.addEnvFlags(eHistory::ENV_WALL_HURT_OBJECT);
            else
                M.z = trace.groundPoint.z - P.z;
        }
        overGroundHeight = P.z - trace.groundPoint.z;
    }
    // The head is what must stay below: at height 0 with a shape of 115 and a ceiling at 120, a
    // rise of 10 is cut to 5.
    if (dir > 0 && ceiling && !isWaterKind(trace.ceilKind) && P.z + M.z + shapeTop > trace.ceilPoint.z) {
        if (std::uint32_t(trace.ceilKind) == HURT_NO_RESPONSE)
            h.addEnvFlags(eHistory::ENV_WALL_HURT_OBJECT);
        else
            M.z = trace.ceilPoint.z - shapeTop - P.z;
    }

    followPrecipice(P,
                    dir < 0 && allowPrecipiceCheck && (!ground || std::fabs(trace.groundNormal.z) < SIN_20));
    return uncut;
}

// The wall flags are exclusive, with killing objects first, then lava, then the other hurting
// surfaces; water is flagged independently of them.
void ePhysics::flagTouchedSurfaces() {
    eHistory& h = *history();
    if (_merek.isTouched(KILL_OBJECT))
        h.addEnvFlags(eHistory::ENV_WALL_KILL_OBJECT);
    else if (_merek.isTouched(HURT_LAVA))
        h.addEnvFlags(eHistory::ENV_WALL_HURT_LAVA);
    else if (_merek.isTouched(HURT_OBJECT) || _merek.isTouched(HURT_GROUND))
        h.addEnvFlags(eHistory::ENV_WALL_HURT_OBJECT);
    if (_merek.isTouched(KILL_WATER) || _merek.isTouched(GIRAFFE_WATER))
        h.addEnvFlags(eHistory::ENV_WATER);
}

void ePhysics::followPrecipice(const ePoint3& position, bool falling) {
    // A marked precipice freezes the watch for that fall only: once the hero stops falling it
    // watches again, or every later fall of the gadget's life would go unreported.
    if (!falling) {
        precipiceState = 0;
        precipiceClock = 0.0f;
        return;
    }
    // State 2 stops both the check and the timer until a frame without falling resets the state to
    // 0.
    if (precipiceState == 2)
        return;
    checkPrecipice(position);
    if (precipiceState != 0) {
        precipiceFallTimer += dt;
        if (precipiceFallTimer >= maxPrecipiceFallingTime)
            history()->addEnvFlags(eHistory::ENV_PRECIPICE);
    }
}

void ePhysics::senseWalls() {
    Actor* actor = owner();
    const eSRP& world = actor->getWorldSRP();
    ePoint3 forward = world.rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f));
    ePoint3 velocity = actorVelocity().normalized();
    _sensor.setSphere(sensorSphereRadius,
                      world.position + forward * sensorOffsetX + ePoint3(0.0f, 0.0f, sensorOffsetZ));
    _sensor.setCollisionKind(192);
    _sensor.motionDir = velocity;
    _sensor.setMaterialEnabled(KILL_WATER, true);
    _sensor.setMaterialEnabled(GIRAFFE_WATER, true);
    _sensor.ignoredNode = actor;
    _sensor.iterateColliders(actor->getALBox());
    _sensor.resolve();
    // Below -0.1 the push-out and the velocity are more than about 96 degrees apart, so sliding
    // along a wall does not count as moving into it. The actor's own flag below uses the facing
    // direction instead of the velocity.
    sensorMovingIntoWall = _sensor.getPushOut().normalized().dot(velocity) < -0.1f;
    const ePoint3& correction = _merek.correction();
    actorMovingIntoWall = correction.length() != 0.0f && correction.normalized().dot(forward) < -0.1f;
}

bool ePhysics::isPrecipiceGround(const ePoint3& start, const ePoint3& groundPoint,
                                 const ePoint3& normal) const {
    // True for ground less than 40 below the start that faces up but is steeper than COS_35. A 60
    // degree slope, with normal.z at 0.5, lying 20 below qualifies.
    return start.z - groundPoint.z < 40.0f && normal.z > 0.0f && normal.z < COS_35;
}

// Turns by damped springs whose rates persist in eHistory between calls. The error is measured
// once, before the sub-steps. Without a target, stick or parachute the yaw rate only decays, while
// the tilts are still driven. The result is returned and srpNew is not written.
eQuat ePhysics::turnTowards(const eQuat& target) {
    eHistory& h = *history();
    eQuat current = srpNew.rotation;
    eTurnAngles error = splitTurn(target * current.inverse());
    int n = rateSubSteps(dt);
    float k = rotMomentScale;
    bool driveYaw = targetingToLastEnemy || pad()->isStickActive() || isParachute;
    for (int i = 0; i < n; ++i) {
        // The damping factor of 2 times the root of k is the critical one, which brings the yaw
        // home without swinging past it.
        if (driveYaw)
            h.yawRate += dt * (error.yaw * k - h.yawRate * 2.0f * std::sqrt(k)) / float(n);
        else
            h.yawRate += dt * (-h.yawRate * 2.0f * std::sqrt(k)) / float(n);
        h.pitchRate += dt * (error.tiltX * TILT_GAIN - h.pitchRate * TILT_DAMPING) / float(n);
        h.rollRate += dt * (error.tiltY * TILT_GAIN - h.rollRate * TILT_DAMPING) / float(n);
        h.yawRate = std::clamp(h.yawRate, -maxYawVelocity, maxYawVelocity);
        eQuat spin(h.pitchRate, h.rollRate, h.yawRate, 0.0f);
        eQuat delta = spin * current;
        float f = dt / (2.0f * float(n));
        // One Euler step of the quaternion's derivative, half of spin times current. Such a step
        // changes the length, hence the normalization each time.
        current = eQuat(current.x + f * delta.x, current.y + f * delta.y, current.z + f * delta.z,
                        current.w + f * delta.w);
        current.normalize();
    }
    return current;
}

// Brakes when hardly any speed is wanted or the hero is too fast, and otherwise accelerates
// against a drag that grows with the square of the speed. With s at 10 and a desired length of 2,
// the drag is 0.5 at speed 5 and 2 at speed 10, where it balances the drive. The first case also
// keeps s * s away from zero. Vertical speed is left alone.
void ePhysics::driveHorizontal(const ePoint3& desired) {
    eHistory& h = *history();
    float drive = _merek.getGroundKind() == -1 ? 1.0f : pad()->driveAmount();
    float s = h.stuck ? 0.0f : maxVelocityXY * drive;
    ePoint3 v = flat(actorVelocity());
    float speed = v.length();
    if (s <= 0.1f)
        v = v - v * (0.45f * dt);
    else if (speed > 1.05f * s)
        v = v - v * ((s > 5.0f ? 0.025f : 0.45f) * dt);
    else
        v = v + (desired - v.normalized() * (speed * speed * desired.length() / (s * s))) * dt;
    actorVelocity().x = v.x;
    actorVelocity().y = v.y;
}

void ePhysics::applyGravity() {
    eHistory& h = *history();
    float& vz = actorVelocity().z;
    if (isNoGround(h.groundType) && gravity != 0.0f) {
        // The drag works against the motion and limits the fall: with a drag of 0.02 and a gravity
        // of 2, a vz of -10 gives a = 2 and no further acceleration.
        float a = -dragCoeff * vz * std::fabs(vz);
        vz += (a - gravity) * dt;
        srpNew.position.z += vz * dt;
    }
    eHistory::TraceResult trace = h.traceGroundAndCeiling(srpNew.position, nullptr);
    float gap = srpNew.position.z - trace.groundPoint.z;
    // Closes a small gap above sloping ground while a wall is pushing the hero, and cancels any
    // upward speed so that the hero does not lift off again.
    if (trace.groundKind != -1 && gap > 0.001f && gap < 5.0f && _merek.isTouched(NORMAL) &&
        _merek.getGroundNormal().z < 0.999f && _merek.correction().length() > 0.01f) {
        srpNew.position.z = trace.groundPoint.z;
        if (vz > 0.0f)
            vz = 0.0f;
    }
    if (vz < KILL_FALL_SPEED)
        isToKill = true;
}

// Only a velocity that runs into the surface is changed. A vz of -10 on flat ground with a
// restitution of 0.5 becomes 5; with 0 it becomes 0 and the sliding part remains. The normal may
// have any length.
void ePhysics::bounce(const ePoint3& normal, float restitution) {
    ePoint3 n = normal.normalized();
    ePoint3& v = actorVelocity();
    float into = v.dot(n);
    if (into < 0.0f)
        v = v - n * ((1.0f + restitution) * into);
}

// Averages the ground normals 10 units behind and ahead and builds a frame around that up axis.
// The hero's x axis supplies the heading, and the two cross products make the axes perpendicular
// again.
eQuat ePhysics::groundAlignedRotation() {
    eHistory& h = *history();
    const eSRP& srp = srpNew;
    ePoint3 axisY = srp.rotation.rotate(ePoint3(0.0f, 1.0f, 0.0f));
    ePoint3 axisX = srp.rotation.rotate(ePoint3(1.0f, 0.0f, 0.0f));
    eHistory::TraceResult behind = h.traceGroundAndCeiling(srp.position + axisY * 10.0f, nullptr);
    eHistory::TraceResult ahead = h.traceGroundAndCeiling(srp.position - axisY * 10.0f, nullptr);
    ePoint3 up = (behind.groundNormal + ahead.groundNormal).normalized();
    // Normals that cancel out give no up axis, so the current rotation is kept.
    if (up.length() == 0.0f)
        return srp.rotation;
    ePoint3 y = up.cross(axisX).normalized();
    ePoint3 x = y.cross(up).normalized();
    const float rows[9] = {x.x, x.y, x.z, y.x, y.y, y.z, up.x, up.y, up.z};
    eQuat q = eQuat::fromMatrix(rows);
    q.normalize();
    return q;
}
