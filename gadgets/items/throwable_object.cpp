/*
 * Launches an object and flies it, either with the base class's sphere physics or as a rigid body
 * with six degrees of freedom. Messages from the thrower first store the target, launch point and
 * distances; the "throw" message then turns them into a world velocity and hands it to the rigid
 * body. From there each sub-step gathers forces, integrates them and lets contacts change the
 * motion. The rigid state _v and _w is in the body frame, while velocity is its world copy,
 * refreshed after each change made in flight. _orientation uses the opposite sign convention to
 * the scene's rotations, so conversions between them negate w.
 */
#include "gadgets/items/throwable_object.h"

#include "engine/app/net_link.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/tracer.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/item_services.h"
#include "gadgets/items/egg_target.h"
#include "lang/boxes.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/gadgets/float_gadgets.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

E_TABLE_CLASS_RECORD(eThrowableObject, eSphereBasedPhysics, eCreate<eThrowableObject>,
                     eThrowableObject::meta);

namespace {

constexpr float DEGREES_TO_RADIANS = std::numbers::pi_v<float> / 180.0f;
constexpr int MAX_PLAYERS = 8;

// Shared by all objects of this class, so that eggs thrown one after another fan out around one
// circle. Beginning any one of them sets it back to zero.
float theCircularAngle = 0.0f;

// A zero vector comes back unchanged instead of being divided by zero; callers rely on this, for
// example when a contact has no sliding motion.
ePoint3 unit(const ePoint3& v) {
    float length = v.length();
    return length > 0.0f ? v * (1.0f / length) : v;
}

// Turns v about the world vertical axis by degrees.
ePoint3 turnAboutVertical(const ePoint3& v, float degrees) {
    // A positive angle turns x towards y: (1, 0, 5) turned by 90 degrees becomes (0, 1, 5). The
    // height is kept.
    const float a = degrees * DEGREES_TO_RADIANS;
    const float c = std::cos(a), s = std::sin(a);
    return ePoint3(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

// Accepts a number sent directly in an eFloatMsg or carried as the message's object, and returns
// false when neither gives one.
bool messageFloat(eMsg* msg, float& value) {
    if (msg->isKindOf(&eFloatMsg::typeInfo)) {
        value = static_cast<eFloatMsg*>(msg)->value();
        return true;
    }
    return numberArgument(messageObject(msg), value);
}

// dst = a · b for 6-vectors and 6x6 matrices.
void mul6(const float m[6][6], const float v[6], float out[6]) {
    for (int i = 0; i < 6; ++i) {
        float sum = 0.0f;
        for (int j = 0; j < 6; ++j)
            sum += m[i][j] * v[j];
        out[i] = sum;
    }
}

// Gauss-Jordan with partial pivoting; false (out untouched) for a singular matrix.
bool invert6(const float m[6][6], float out[6][6]) {
    // The left half starts as m and the right half as the identity. Reducing the left half to the
    // identity turns the right half into the inverse. The work is done in double to limit rounding
    // error.
    double a[6][12];
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 12; ++j)
            a[i][j] = j < 6 ? m[i][j] : (j - 6 == i ? 1.0 : 0.0);
    for (int col = 0; col < 6; ++col) {
        int pivot = col;
        // Taking the largest remaining entry of the column as pivot avoids dividing by a tiny
        // number.
        for (int r = col + 1; r < 6; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        if (std::fabs(a[pivot][col]) < 1e-12)
            return false;
        if (pivot != col)
            for (int j = 0; j < 12; ++j)
                std::swap(a[col][j], a[pivot][j]);
        const double scale = 1.0 / a[col][col];
        for (int j = 0; j < 12; ++j)
            a[col][j] *= scale;
        // Clears the column in the rows above as well as below, so no back substitution is needed
        // afterwards.
        for (int r = 0; r < 6; ++r)
            if (r != col && a[r][col] != 0.0) {
                const double f = a[r][col];
                for (int j = 0; j < 12; ++j)
                    a[r][j] -= f * a[col][j];
            }
    }
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            out[i][j] = float(a[i][j + 6]);
    return true;
}

ePoint3 mul3(const float m[3][3], const ePoint3& v) {
    return ePoint3(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z,
                   m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                   m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}

// The Newton-Euler derivative of (v, w): M^-1 (F - X M q).
void velocityDerivative(const float mass[6][6], const float inverse[6][6], const float force[6],
                        const float q[6], float out[6]) {
    float mq[6];
    mul6(mass, q, mq);
    const ePoint3 v(q[0], q[1], q[2]), w(q[3], q[4], q[5]);
    const ePoint3 lin(mq[0], mq[1], mq[2]), ang(mq[3], mq[4], mq[5]);
    const ePoint3 top = w.cross(lin);
    const ePoint3 bottom = v.cross(lin) + w.cross(ang);
    const float rhs[6] = {force[0] - top.x,    force[1] - top.y,    force[2] - top.z,
                          force[3] - bottom.x, force[4] - bottom.y, force[5] - bottom.z};
    mul6(inverse, rhs, out);
}

// The result is no longer a unit quaternion. This and added serve only the weighted sums in
// integrate, which normalizes at the end.
eQuat scaled(const eQuat& q, float s) {
    return eQuat(q.x * s, q.y * s, q.z * s, q.w * s);
}

eQuat added(const eQuat& a, const eQuat& b) {
    return eQuat(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}

// The Hamilton rotation of a body-convention quaternion: b v b*.
ePoint3 rotateBody(const eQuat& b, const ePoint3& v) {
    return eQuat(b.x, b.y, b.z, -b.w).rotate(v);
}

// Publishes the properties with their defaults, then the messages and listeners. Vectors are
// published as three floats at offsets 0, 4 and 8, which relies on ePoint3 holding x, y and z as
// consecutive 4-byte floats.
void declare(eEnumMsg* e) {
    using T = eThrowableObject;
    e->enumBoolProp("enableCircularThrow", propertyOffset(&T::enableCircularThrow), false);
    const int base = propertyOffset(&T::baseThrowVector);
    e->enumFloatProp("baseThrowVector.x", base, 0.0f);
    e->enumFloatProp("baseThrowVector.y", base + 4, -1.0f);
    e->enumFloatProp("baseThrowVector.z", base + 8, 0.5f);
    const int forced = propertyOffset(&T::forcedRotationAxis);
    e->enumFloatProp("forcedRotationAxis.x", forced, 0.0f);
    e->enumFloatProp("forcedRotationAxis.y", forced + 4, 1.0f);
    e->enumFloatProp("forcedRotationAxis.z", forced + 8, 0.0f);
    e->enumBoolProp("enableAutotargetingAtStart", propertyOffset(&T::enableAutotargetingAtStart), true);
    e->enumFloatProp("autoTargetingRange", propertyOffset(&T::autoTargetingRange), 30.0f);
    e->enumFloatProp("timeToGetTarget", propertyOffset(&T::timeToGetTarget), 15.0f);
    e->enumBoolProp("enableDirRandomRot", propertyOffset(&T::enableDirRandomRot), false);
    e->enumBoolProp("forceRotationAxis", propertyOffset(&T::forceRotationAxis), false);
    e->enumBoolProp("canAlignRotToVel", propertyOffset(&T::canAlignRotToVel), false);
    e->enumBoolProp("landAt45Angle", propertyOffset(&T::landAt45Angle), false);
    e->enumBoolProp("aimToLeader", propertyOffset(&T::aimToLeader), false);
    e->enumFloatProp("heightAimOnLeader", propertyOffset(&T::heightAimOnLeader), 0.0f);
    e->enumBoolProp("setVelocityInAimToLeader", propertyOffset(&T::setVelocityInAimToLeader), false);
    e->enumFloatProp("powerScaleMaxDist", propertyOffset(&T::powerScaleMaxDist), 1000.0f);
    e->enumFloatProp("powerScaleFactor", propertyOffset(&T::powerScaleFactor), 0.3f);
    e->enumBoolProp("scalePower", propertyOffset(&T::scalePower), false);
    e->enumFloatProp("targetZRange", propertyOffset(&T::targetZRange), 20.0f);
    e->enumBoolProp("heroForceVector", propertyOffset(&T::heroForceVector), false);
    e->enumBoolProp("useHeroRotationAsForceVector", propertyOffset(&T::useHeroRotationAsForceVector), false);
    e->enumBoolProp("useRigidBodyDynamics", propertyOffset(&T::useRigidBodyDynamics), true);
    e->enumBoolProp("inheritThrowerVelocity", propertyOffset(&T::inheritThrowerVelocity), true);
    const int spin = propertyOffset(&T::initialAngVelocity);
    e->enumFloatProp("initialAngVelocity.x", spin, 0.0f);
    e->enumFloatProp("initialAngVelocity.y", spin + 4, 0.0f);
    e->enumFloatProp("initialAngVelocity.z", spin + 8, 0.0f);
    const int centre = propertyOffset(&T::centerGravity);
    e->enumFloatProp("centerGravity.x", centre, 0.0f);
    e->enumFloatProp("centerGravity.y", centre + 4, 0.0f);
    e->enumFloatProp("centerGravity.z", centre + 8, 0.0f);
    e->enumFloatProp("mass", propertyOffset(&T::mass), 1.0f);
    e->enumFloatProp("IxyCG", propertyOffset(&T::IxyCG), 0.0f);
    e->enumFloatProp("IxzCG", propertyOffset(&T::IxzCG), 0.0f);
    e->enumFloatProp("IyzCG", propertyOffset(&T::IyzCG), 0.0f);
    e->enumFloatProp("IxCG", propertyOffset(&T::IxCG), 100.0f);
    e->enumFloatProp("IyCG", propertyOffset(&T::IyCG), 100.0f);
    e->enumFloatProp("IzCG", propertyOffset(&T::IzCG), 100.0f);
    e->enumBoolProp("autoSetInertia", propertyOffset(&T::autoSetInertia), true);
    e->enumBoolProp("continueTargeting", propertyOffset(&T::continueTargeting), false);
    e->enumFloatProp("collisionDumpCoefficient", propertyOffset(&T::collisionDumpCoefficient), 0.85f);
    e->enumBoolProp("calculateVelocityPower", propertyOffset(&T::calculateVelocityPower), false);
    e->enumBoolProp("isControlledByThrower", propertyOffset(&T::isControlledByThrower), true);
    // These three are handled by name in meta, while the listeners below have their own static
    // handlers.
    e->enumMessage("throw", &eFloat::typeInfo);
    e->enumMessage("startFlyUp", &eFloat::typeInfo);
    e->enumMessage("touch", nullptr);
    e->enumListener("aim_to", &T::onAimTo, &eEggTarget::typeInfo);
    e->enumListener("eagle", &T::onEagle, &Actor::typeInfo);
    e->enumListener("position", &T::onPosition, &eTransform::typeInfo);
    e->enumListener("powerL", &T::onPowerL, &eFloat::typeInfo);
    e->enumListener("powerZ", &T::onPowerZ, &eFloat::typeInfo);
    e->enumListener("numThrowedEgss", &T::onNumThrown, &eFloat::typeInfo);
}

// Having one player is not enough: a net index other than -1 counts as multiplayer even when
// nobody else has joined.
bool singlePlayer() {
    return mpGame().playerCount() <= 1 && mpGame().netIndex() == -1;
}

} // namespace

eThrowableObject::eThrowableObject() = default;

float eThrowableObject::circularAngle() noexcept {
    return theCircularAngle;
}

// True only for a multiplayer client that has an index and is not the host; throwObject then does
// nothing on that machine.
bool eThrowableObject::waitsForServer() {
    const bool multiplayer = mpGame().playerCount() > 1 || mpGame().netIndex() != -1;
    return multiplayer && mpGame().netIndex() >= 0 && !mpGame().isHost();
}

Actor* eThrowableObject::begin(Actor* owner, State* state) {
    Actor* result = eSphereBasedPhysics::begin(owner, state);
    // The object counts as its own thrower until an "eagle" message names another actor.
    // startRigidBody compares the two to decide whether there is any velocity to inherit.
    thrower = owner;
    theCircularAngle = 0.0f;
    return result;
}

// Clears the aim, homing and rigid state of the previous throw, so the thrower's messages have to
// arrive after this and before "throw". The thrower itself and circularStep are kept.
void eThrowableObject::restart() {
    eSphereBasedPhysics::restart();
    aimTarget = nullptr;
    launchPosition = ePoint3(0.0f, 0.0f, 0.0f);
    powerL = powerZ = 0.0f;
    _orientation = _launchRotation = eQuat::identity();
    targetLock = 0;
    homingTarget = nullptr;
    homingStopped = 0;
    crashed = 0;
    _rigid = false;
    _v = _w = ePoint3(0.0f, 0.0f, 0.0f);
    // A negative distance means none has been measured yet, so the first homing sub-step cannot be
    // mistaken for moving away.
    _lastHomingDistance = -1.0f;
}

ePoint3 eThrowableObject::toWorld(const ePoint3& v) const {
    return rotateBody(_orientation, v);
}

// The exact reverse of toWorld: it builds the same w-negated quaternion and rotates by its
// inverse.
ePoint3 eThrowableObject::toBody(const ePoint3& v) const {
    return eQuat(_orientation.x, _orientation.y, _orientation.z, -_orientation.w).inverse().rotate(v);
}

ePoint3 eThrowableObject::worldVelocity() const {
    return toWorld(_v);
}

// Takes the first player in the list that passes all the tests, not the nearest. direction and
// power are changed only when it returns true.
bool eThrowableObject::chooseMultiplayerTarget(ePoint3& direction, float& power) {
    Actor* players[MAX_PLAYERS];
    const int count = heroItemServices().playerHeroes(players, MAX_PLAYERS);
    const eSRP& from = thrower->getWorldSRP();
    // An actor's forward is its local -y axis.
    const ePoint3 forward = from.rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f));
    // The heading is measured from +y because x is passed first. The player's heading below uses
    // the same argument order, so their difference is a true angle.
    const float forwardHeading = std::atan2(forward.x, forward.y);
    for (int i = 0; i < count; ++i) {
        Actor* player = players[i];
        if (!player || player == thrower || !player->isEnabled())
            continue;
        const ePoint3 d = player->getWorldSRP().position - from.position;
        const float horizontal = std::hypot(d.x, d.y);
        if (horizontal <= 0.0f)
            continue;
        // Headings of 170 and -170 degrees differ by 340, which the wrap below turns into 20. The
        // range applies to each side, so 30 covers a cone 60 degrees wide.
        float turn = std::fabs(std::atan2(d.x, d.y) - forwardHeading) / DEGREES_TO_RADIANS;
        if (turn > 180.0f)
            turn = 360.0f - turn;
        if (turn > autoTargetingRange)
            continue;
        // Limits only how far the player may be above the thrower: a lower player gives a negative
        // angle and passes. A range of zero or less turns the test off.
        if (targetZRange > 0.0f && std::atan2(d.z, horizontal) / DEGREES_TO_RADIANS > targetZRange)
            continue;
        // Both ends of the sight line are raised by 64 units, so it does not start and end at the
        // actors' origins.
        const ePoint3 lift(0.0f, 0.0f, 64.0f);
        eClosestDistanceTracer trace(0x38);
        const ePoint3 a = from.position + lift, b = player->getWorldSRP().position + lift;
        // If the trace stops more than one unit short of the player's point, something blocks the
        // view. The one unit is tolerance for rounding.
        if (trace.traceDistance(thrower->getALBox(), a, b) < (b - a).length() - 1.0f)
            continue;
        direction = unit(ePoint3(d.x, d.y, 0.0f));
        // Nearer players get a weaker throw. With a factor of 0.3 and a maximum of 1000, a player
        // at 500 gives 0.7 + 0.15 = 0.85 of the power; from 1000 onwards the power is unchanged.
        if (scalePower && horizontal < powerScaleMaxDist)
            power *= (1.0f - powerScaleFactor) + powerScaleFactor * horizontal / powerScaleMaxDist;
        return true;
    }
    return false;
}

// Turns the object towards the current hero and, when setVelocityInAimToLeader is set, replaces
// the velocity as well. Does nothing without a hero.
void eThrowableObject::aimAtLeader(float power) {
    Actor* leader = runtimeLink().currentHero();
    if (!leader)
        return;
    const eSRP& srp = leader->getWorldSRP();
    // The height is measured along the hero's own up axis, so the aim point tilts with him.
    const ePoint3 aim = srp.position + srp.rotation.rotate(ePoint3(0.0f, 0.0f, heightAimOnLeader));
    const ePoint3 D = aim - launchPosition;
    const float H = std::hypot(D.x, D.y);
    const ePoint3 d = unit(D);
    powerZ = D.z;
    powerL = H;
    _launchRotation = eQuat::lookAlong(d);
    if (Actor* me = owner()) {
        eSRP local = me->getLocalSRP();
        local.rotation = _launchRotation;
        me->setSRP(local);
    }
    if (!setVelocityInAimToLeader)
        return;
    // The flight time follows from covering the horizontal distance at the given power, taken as
    // at least 1. This overwrites the timeToGetTarget property.
    timeToGetTarget = H / std::max(power, 1.0f);
    // With almost no horizontal distance the formula below would divide by a time near zero, so
    // the object goes straight up at the speed that climbs |powerZ|.
    if (H <= 0.1f || timeToGetTarget <= 0.0f) {
        velocity = ePoint3(0.0f, 0.0f, std::sqrt(2.0f * gravityFactor * std::fabs(powerZ)));
        return;
    }
    const float T = timeToGetTarget;
    // Solves D.z = vz * T - g * T * T / 2 for vz. With D = (300, 0, 50), g = 10 and T = 5, vz is
    // 10 + 25 = 35, and 35 * 5 - 125 gives back 50.
    velocity = ePoint3(D.x / T, D.y / T, D.z / T + gravityFactor * T / 2.0f);
}

// Works in stages: set the starting rotation, pick a direction d, let targeting replace the
// velocity or adjust d, and derive a speed from d if no target fixed one. Aiming at the hero comes
// after that and may override it, and the rigid body starts last, from the final values.
void eThrowableObject::throwObject(float power) {
    if (waitsForServer() || !thrower)
        return;
    Actor* me = owner();
    if (!me)
        return;
    Actor* hero = runtimeLink().currentHero();
    const eSRP& throwerSRP = thrower->getWorldSRP();
    _launchRotation = throwerSRP.rotation;
    spinEnergy = 1.0f;
    if (!enableRotation) {
        spinAxis = ePoint3(1.0f, 0.0f, 0.0f);
        spinAngle = 0.0f;
        spinBase = eQuat::identity();
    }
    // Runs after the block above, so a forced axis wins over the neutral spin set when rotation is
    // disabled.
    if (forceRotationAxis) {
        spinAxis = unit(forcedRotationAxis);
        spinAngle = 0.0f;
        spinBase = useHeroRotationAsForceVector && hero ? hero->getWorldSRP().rotation : throwerSRP.rotation;
        eSRP local = me->getLocalSRP();
        local.rotation = spinBase;
        me->setSRP(local);
    }
    // From here on the object no longer follows its parent, and the flight code treats its local
    // transform as the world one.
    me->setFlags(eNode::INHERIT_SRP, false);
    running = 1;
    floating = inWater = 0;

    const eQuat& frame =
        useHeroRotationAsForceVector && hero ? hero->getWorldSRP().rotation : throwerSRP.rotation;
    ePoint3 d = frame.rotate(baseThrowVector);
    if (enableDirRandomRot) {
        // The angle is used before it is advanced, so the first egg keeps the base direction. With
        // a step of 45 the eggs leave at 0, 45, 90 degrees and so on.
        if (enableCircularThrow) {
            d = turnAboutVertical(d, theCircularAngle);
            theCircularAngle += circularStep;
        } else {
            d = turnAboutVertical(d, randFloat() * 360.0f);
        }
    }
    // Pushes the object away from whoever hit it: the hero in single player, the last toucher in
    // multiplayer. If there is no such actor, the direction found above stays in force.
    if (heroForceVector) {
        Actor* from = singlePlayer() ? hero : touchActor;
        if (!singlePlayer() && !touchActor)
            errorf("_touchActor not set !");
        if (from) {
            const ePoint3 away = throwerSRP.position - from->getWorldSRP().position;
            d = unit(ePoint3(away.x, away.y, 0.0f));
            // Adds a slight climb to the level direction, 0.3 up for 1 across, or about 17
            // degrees. If both actors stand on the same spot, the result points straight up.
            d.z = 0.3f;
            d = unit(d);
        }
    }

    // Becomes 1 once a target has fixed the velocity. The speed calculation further down is then
    // skipped, and startRigidBody corrects for spin.
    targetLock = 0;
    if (enableAutotargetingAtStart) {
        if (singlePlayer()) {
            homingTarget = nullptr;
            // The targeting result overrides the inheritThrowerVelocity property. An aimed
            // velocity is already exact, and adding the thrower's motion would carry the object
            // past the target.
            if (!aimTarget) {
                inheritThrowerVelocity = true;
            } else {
                targetLock = 1;
                inheritThrowerVelocity = false;
                const ePoint3 D = aimTarget->getAimPoint() - launchPosition;
                const float H = std::hypot(D.x, D.y);
                // u is the horizontal speed, so the flight lasts H / u. With H = 100, D.z = 20, u
                // = 50 and g = 10 the time is 2 and the vertical speed 10 + 10 = 20, which reaches
                // 20 * 2 - 20 = 20.
                const float u = std::max(power, 1.0f);
                if (H <= 0.1f)
                    velocity = ePoint3(0.0f, 0.0f, std::sqrt(2.0f * gravityFactor * std::max(D.z, 0.0f)));
                else
                    velocity =
                        ePoint3(D.x * u / H, D.y * u / H, D.z * u / H + gravityFactor * H / (2.0f * u));
                _launchRotation = eQuat::lookAlong(velocity);
            }
        } else if (!continueTargeting) {
            // Only d and perhaps power change here; targetLock stays 0, so the velocity is still
            // worked out below from both.
            chooseMultiplayerTarget(d, power);
        } else if (!homingStopped) {
            Actor* players[MAX_PLAYERS];
            const int count = heroItemServices().playerHeroes(players, MAX_PLAYERS);
            const ePoint3 forward = throwerSRP.rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f));
            // Stops at the first player that qualifies, and leaves an existing homing target
            // alone.
            for (int i = 0; i < count && !homingTarget; ++i) {
                Actor* player = players[i];
                if (!player || player == thrower || !player->isEnabled())
                    continue;
                const ePoint3 D = player->getWorldSRP().position - throwerSRP.position;
                // A dot product above 0.5 means the player is within 60 degrees of the thrower's
                // forward direction, in three dimensions.
                if (unit(D).dot(forward) > 0.5f && D.length() < 6000.0f) {
                    homingTarget = player;
                    targetLock = 1;
                    inheritThrowerVelocity = false;
                    // Leads the target by one motionVector. The velocity is then solved as for a
                    // fixed point reached after 5 units of time, and homing in onSubStep takes
                    // over during the flight.
                    const ePoint3 ahead = D + player->motionVector;
                    const float T = 5.0f;
                    velocity = ePoint3(ahead.x / T, ahead.y / T, ahead.z / T + gravityFactor * T / 2.0f);
                }
            }
        }
    }

    // No target fixed the velocity, so it comes from d: simply scaled by power, or solved from the
    // distances powerL (horizontal) and powerZ (height).
    if (!targetLock) {
        d = unit(d);
        if (!calculateVelocityPower) {
            velocity = d * power;
        } else {
            const float L = std::hypot(d.x, d.y);
            const ePoint3 across =
                L > 0.000001f ? ePoint3(d.x / L, d.y / L, 0.0f) : ePoint3(0.0f, 0.0f, 0.0f);
            if (landAt45Angle && L > 0.000001f) {
                if (powerL + powerZ > 0.0f) {
                    // Landing at 45 degrees means falling as fast as moving forward on arrival,
                    // which gives s * s = g * L * L / (2 * (L + Z)). With L = 100, Z = 0 and g =
                    // 10, s is about 22.4 and the starting vertical speed is the same.
                    const float s = std::sqrt(gravityFactor * powerL * powerL / (2.0f * (powerL + powerZ)));
                    const float T = powerL / s;
                    velocity = across * s + ePoint3(0.0f, 0.0f, powerZ / T + gravityFactor * T / 2.0f);
                } else {
                    // When powerZ is at least powerL below the launch, the formula above has no
                    // solution. The horizontal speed is fixed at 10 instead and gravityFactor is
                    // solved for, so this branch changes the object's gravity beyond the launch
                    // itself.
                    const float T = powerL / 10.0f;
                    velocity = across * 10.0f + ePoint3(0.0f, 0.0f, (2.0f * powerZ + 10.0f * T) / T);
                    gravityFactor = 2.0f * (powerZ + 10.0f * T) / (T * T);
                }
            } else if (L > 0.000001f) {
                // Finds the speed along the unit direction d that passes through the point
                // (powerL, powerZ). With d = (0.6, 0, 0.8), powerL = 60, powerZ = 0 and g = 10, s2
                // is 36000 / 57.6 = 625, so the speed is 25.
                const float s2 = powerL * powerL * gravityFactor / (2.0f * L * (powerL * d.z - powerZ * L));
                // A point on or above the line of throw can't be reached at any speed. s2 is then
                // infinite or negative, and the object gets no velocity.
                velocity = s2 > 0.0f && std::isfinite(s2) ? d * std::sqrt(s2) : ePoint3(0.0f, 0.0f, 0.0f);
            } else {
                // Straight up: the speed that just reaches powerZ.
                velocity = ePoint3(0.0f, 0.0f, std::sqrt(2.0f * gravityFactor * std::max(powerZ, 0.0f)));
            }
        }
    }
    // Comes after the other choices because it may replace both the rotation and the velocity.
    if (aimToLeader)
        aimAtLeader(power);
    startRigidBody();
}

// Converts the world velocity and launch rotation into the body-frame state that integrate
// advances. With rigid dynamics off, _rigid stays false and the base class flies the object.
void eThrowableObject::startRigidBody() {
    if (!useRigidBodyDynamics)
        return;
    _rigid = true;
    ePoint3 inherited(0.0f, 0.0f, 0.0f);
    // An object that is its own thrower has nothing to inherit.
    if (inheritThrowerVelocity && thrower && thrower != owner()) {
        // A thrower that is itself a thrown object passes on its rigid velocity, but only while it
        // is running and has not crashed. Otherwise a warning is printed and the inherited part
        // stays zero.
        auto* other = static_cast<eThrowableObject*>(thrower->findGadget(&eThrowableObject::typeInfo));
        if (other) {
            if (!other->running)
                std::printf(
                    "WARNING: eThrowableObject in '%s' is not active. _inheritThrowerVelocity skipped...\n",
                    thrower->getName().c_str());
            else if (other->crashed)
                std::printf(
                    "WARNING: eThrowableObject in '%s' is crashed. _inheritThrowerVelocity skipped...\n",
                    thrower->getName().c_str());
            else
                inherited = other->worldVelocity();
            std::fflush(stdout);
        } else if (thrower->findGadget(&eHistory::typeInfo)) {
            // A thrower without a throwable gadget but with an eHistory one passes on its
            // motionVector instead.
            inherited = thrower->motionVector;
        }
    }
    crashed = 0;
    // Must be set before the calls to toBody below, which read it. Negating w moves the launch
    // rotation into the body convention.
    _orientation = eQuat(_launchRotation.x, _launchRotation.y, _launchRotation.z, -_launchRotation.w);
    _v = toBody(velocity + inherited);
    _w = initialAngVelocity * DEGREES_TO_RADIANS;
    // _v is the velocity of the body's origin, but the aimed velocity should belong to the centre
    // of gravity. Taking away the part due to spin makes the centre follow the computed arc.
    if (targetLock)
        _v = _v - _w.cross(centerGravity);
    _contactForce = _contactTorque = ePoint3(0.0f, 0.0f, 0.0f);
    setupMassProperties();
    _bodyGravity = toBody(ePoint3(0.0f, 0.0f, -gravityFactor));
    for (float& f : _force)
        f = 0.0f;
}

// Fills the matrices the rigid body needs: the 6x6 mass matrix and its inverse for integrate, and
// the inverse 3x3 inertia for onContact. It runs at each rigid launch, so later changes to mass or
// centerGravity don't reach the matrices until the next one.
void eThrowableObject::setupMassProperties() {
    const ePoint3& c = centerGravity;
    const float m = mass;
    // Replaces the inertia properties with those of a solid sphere, 2/5 * m * r * r. With the
    // centre of gravity at the origin, mass 1 and radius 10 give 40 on each axis.
    if (autoSetInertia) {
        const float sphere = 0.4f * m * radius * radius;
        IxCG = sphere + m * (c.y * c.y + c.z * c.z);
        IyCG = sphere + m * (c.x * c.x + c.z * c.z);
        IzCG = sphere + m * (c.x * c.x + c.y * c.y);
        IxyCG = IxzCG = IyzCG = 0.0f;
    }
    _inertia[0][0] = IxCG;
    _inertia[1][1] = IyCG;
    _inertia[2][2] = IzCG;
    // Products of inertia enter the tensor with a minus sign, and each is written twice to keep it
    // symmetric.
    _inertia[0][1] = _inertia[1][0] = -IxyCG;
    _inertia[0][2] = _inertia[2][0] = -IxzCG;
    _inertia[1][2] = _inertia[2][1] = -IyzCG;
    // [c]x, the cross-product matrix of the centre of gravity.
    const float cx[3][3] = {{0.0f, -c.z, c.y}, {c.z, 0.0f, -c.x}, {-c.y, c.x, 0.0f}};
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            _massMatrix[i][j] = 0.0f;
    for (int i = 0; i < 3; ++i) {
        _massMatrix[i][i] = m;
        for (int j = 0; j < 3; ++j) {
            // These two blocks couple turning and moving when the centre of gravity is off the
            // origin: multiplied by (v, w), the upper rows give the linear momentum m * (v + w x
            // c). They vanish when c is zero.
            _massMatrix[i][3 + j] = -m * cx[i][j];
            _massMatrix[3 + i][j] = m * cx[i][j];
            // The parallel-axis terms: m (|c|^2 I - c c^T).
            const float ci[3] = {c.x, c.y, c.z};
            const float parallel = m * ((i == j ? c.dot(c) : 0.0f) - ci[i] * ci[j]);
            _massMatrix[3 + i][3 + j] = _inertia[i][j] + parallel;
        }
    }
    invert6(_massMatrix, _massInverse);
    const float(&a)[3][3] = _inertia;
    const float det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                      a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                      a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    // Without this test the division below would fill the inverse with infinities or NaN.
    if (det == 0.0f)
        return;
    const float k = 1.0f / det;
    // The inverse is the transposed cofactor matrix divided by the determinant.
    _inertiaInverse[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) * k;
    _inertiaInverse[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * k;
    _inertiaInverse[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * k;
    _inertiaInverse[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) * k;
    _inertiaInverse[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * k;
    _inertiaInverse[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * k;
    _inertiaInverse[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) * k;
    _inertiaInverse[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * k;
    _inertiaInverse[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * k;
}

// Collects the force and torque for the coming integration, in body axes. integrate holds them
// constant over the whole step.
void eThrowableObject::onSubStep(float, float, int) {
    if (!_rigid)
        return;
    // Recomputed each time, because the fixed world direction of gravity changes in body axes as
    // the object turns.
    const ePoint3 gravity = toBody(ePoint3(0.0f, 0.0f, -gravityFactor * mass));
    _bodyGravity = gravity * (mass != 0.0f ? 1.0f / mass : 0.0f);
    // The weight acts at the centre of gravity, so an offset centre also produces a torque about
    // the origin.
    const ePoint3 torque = centerGravity.cross(gravity);
    ePoint3 linear = gravity + _contactForce;
    ePoint3 angular = torque + _contactTorque;
    // Cleared once used, so a contact force acts for a single sub-step.
    _contactForce = _contactTorque = ePoint3(0.0f, 0.0f, 0.0f);
    Actor* me = owner();
    if (continueTargeting && homingTarget && !homingStopped && me) {
        const ePoint3 towards = homingTarget->getWorldSRP().position - me->getLocalSRP().position;
        const float distance = towards.length();
        // Homing ends for good once the distance grows by more than one unit between sub-steps,
        // which means the object has passed its target or is being outrun.
        if (_lastHomingDistance >= 0.0f && distance > _lastHomingDistance + 1.0f)
            homingStopped = 1;
        _lastHomingDistance = distance;
        // Steers by setting the velocity outright: 250 units per unit of time straight at the
        // target, whatever the launch speed was.
        if (!homingStopped && targetLock)
            _v = toBody(unit(towards) * 250.0f);
    }
    // Drag in water grows with the square of the speed: moving at 10 gives a force of 0.01 * 10 *
    // 10 = 1 against the motion.
    if (fallInWater) {
        linear = linear - _v * (0.01f * _v.length());
        angular = angular - _w * (0.01f * _w.length());
    }
    _force[0] = linear.x;
    _force[1] = linear.y;
    _force[2] = linear.z;
    _force[3] = angular.x;
    _force[4] = angular.y;
    _force[5] = angular.z;
}

void eThrowableObject::crashTest(const ePoint3& before, const ePoint3& after) {
    // The comparisons are negated on purpose, because a NaN fails every comparison and so counts
    // as bad here. Writing them as "> 500" would let NaN through.
    const bool badV = !(_v.length() <= 500.0f);
    const bool badW = !(_w.length() <= 100.0f);
    const bool badP = !((after - before).length() <= 5000.0f);
    if (!badV && !badW && !badP)
        return;
    Actor* me = owner();
    const eQuat& q = _orientation;
    std::printf(
        "CRASH: %s\nlocalVelocity: %g %g %g\nlocAngVelocity: %g %g %g\npos: %g %g %g\nrot: %g %g %g %g\n"
        "quasiVelocity.v CRASH: %c\nquasiVelocity.w CRASH: %c\n            pos CRASH: %c\n",
        me ? me->getName().c_str() : "", _v.x, _v.y, _v.z, _w.x, _w.y, _w.z, after.x, after.y, after.z, q.x,
        q.y, q.z, q.w, badV ? 'T' : 'F', badW ? 'T' : 'F', badP ? 'T' : 'F');
    std::fflush(stdout);
    // Freezes the object: integrate returns the position unchanged until restart or a new launch
    // clears this.
    crashed = 1;
}

// Advances the velocities first, then moves and turns the body with the new ones. Returns the new
// position and writes only the rotation to the actor itself.
ePoint3 eThrowableObject::integrate(const ePoint3& position, float h) {
    if (!_rigid)
        return eSphereBasedPhysics::integrate(position, h);
    if (crashed)
        return position;
    // Velocities: one RK4 step of the Newton-Euler equations with the sub-step's force.
    float q[6] = {_v.x, _v.y, _v.z, _w.x, _w.y, _w.z};
    float k1[6], k2[6], k3[6], k4[6], t[6];
    velocityDerivative(_massMatrix, _massInverse, _force, q, k1);
    for (int i = 0; i < 6; ++i)
        t[i] = q[i] + 0.5f * h * k1[i];
    velocityDerivative(_massMatrix, _massInverse, _force, t, k2);
    for (int i = 0; i < 6; ++i)
        t[i] = q[i] + 0.5f * h * k2[i];
    velocityDerivative(_massMatrix, _massInverse, _force, t, k3);
    for (int i = 0; i < 6; ++i)
        t[i] = q[i] + h * k3[i];
    velocityDerivative(_massMatrix, _massInverse, _force, t, k4);
    for (int i = 0; i < 6; ++i)
        q[i] += h / 6.0f * (k1[i] + 2.0f * k2[i] + 2.0f * k3[i] + k4[i]);
    // Each component is limited before it is used for position and rotation, so a violent force
    // can't throw the object out of range in one step.
    for (int i = 0; i < 3; ++i) {
        q[i] = std::clamp(q[i], -MAX_LINEAR, MAX_LINEAR);
        q[3 + i] = std::clamp(q[3 + i], -MAX_ANGULAR, MAX_ANGULAR);
    }
    _v = ePoint3(q[0], q[1], q[2]);
    _w = ePoint3(q[3], q[4], q[5]);

    // Orientation and position: dq/dt = q (0, w) / 2, dp/dt = R(q) v.
    const eQuat spin(_w.x, _w.y, _w.z, 0.0f);
    auto dq = [&](const eQuat& b) { return scaled(b * spin, 0.5f); };
    // The second Runge-Kutta pass holds _v and _w fixed. The path still curves, because each stage
    // rotates _v by that stage's orientation.
    const eQuat b0 = _orientation;
    const eQuat a1 = dq(b0);
    const ePoint3 p1 = rotateBody(b0, _v);
    const eQuat b1 = added(b0, scaled(a1, 0.5f * h));
    const eQuat a2 = dq(b1);
    const ePoint3 p2 = rotateBody(b1, _v);
    const eQuat b2 = added(b0, scaled(a2, 0.5f * h));
    const eQuat a3 = dq(b2);
    const ePoint3 p3 = rotateBody(b2, _v);
    const eQuat b3 = added(b0, scaled(a3, h));
    const eQuat a4 = dq(b3);
    const ePoint3 p4 = rotateBody(b3, _v);
    _orientation =
        added(b0, scaled(added(added(a1, scaled(a2, 2.0f)), added(scaled(a3, 2.0f), a4)), h / 6.0f));
    // The weighted sum drifts away from unit length, and an unnormalized quaternion would scale
    // the vectors it rotates.
    _orientation.normalize();
    const ePoint3 moved = position + (p1 + p2 * 2.0f + p3 * 2.0f + p4) * (h / 6.0f);

    velocity = toWorld(_v);
    if (Actor* me = owner()) {
        eSRP local = me->getLocalSRP();
        local.rotation = eQuat(_orientation.x, _orientation.y, _orientation.z, -_orientation.w);
        // Changes only the rotation shown on the actor; _orientation keeps the simulated one, so
        // the physics is unaffected.
        if (canAlignRotToVel && velocity.length() > 0.0f)
            local.rotation = eQuat::lookAlong(velocity);
        me->setSRP(local);
        // Other code reads this as the actor's speed, such as the target lead in throwObject.
        me->motionVector = velocity;
    }
    crashTest(position, moved);
    // A failed step is dropped, so the object stays at its last good position.
    return crashed ? position : moved;
}

// Answers a collision with an impulse at the touching point, then damps the motion. push points
// out of the obstacle, and its length matters only for ending the homing.
void eThrowableObject::onContact(const ePoint3& push, const ePoint3&) {
    if (!_rigid || fallInWater)
        return;
    if (push.length() > 0.1f)
        homingStopped = 1;
    const ePoint3 n = toBody(unit(push));
    // The touching point relative to the body's origin: one radius from the sphere's centre, on
    // the side facing the obstacle.
    const ePoint3 r = collisionOffset - n * radius;
    const ePoint3 vp = _v + _w.cross(r);
    const float approach = vp.dot(n);
    // A negative value means the point is moving into the surface. If it is already leaving, an
    // impulse would pull it back, so only the damping below applies.
    if (approach < 0.0f) {
        // The inverse of the mass felt at the touching point along n: the linear part plus the
        // share taken up by turning.
        const float denominator =
            (mass != 0.0f ? 1.0f / mass : 0.0f) + n.dot(mul3(_inertiaInverse, r.cross(n)).cross(r));
        if (denominator > 0.0f) {
            // For mass 1, a central hit at approach -10 and restitution 0.5, j is 15 and the
            // object leaves at 5, before damping.
            const float j = -(1.0f + coeffRestitution) * approach / denominator;
            // The part of the motion along the surface. Friction acts against it with
            // frictionImpulse times j, and drops out when there is no sliding.
            const ePoint3 slide = vp - n * approach;
            const ePoint3 impulse = n * j - unit(slide) * (frictionImpulse * j);
            _v = _v + impulse * (mass != 0.0f ? 1.0f / mass : 0.0f);
            _w = _w + mul3(_inertiaInverse, r.cross(impulse));
        }
    }
    // Applied on each contact, bounce or not, which lets a rolling object come to rest. With the
    // default 0.85, a speed of 5 becomes 4.25.
    _v = _v * collisionDumpCoefficient;
    _w = _w * collisionDumpCoefficient;
    velocity = toWorld(_v);
}

bool eThrowableObject::isAtRest() {
    if (!_rigid)
        return eSphereBasedPhysics::isAtRest();
    if (inWater)
        return false;
    // Both motions must be slow. _w is in radians, so its limit is about 0.1 degrees per unit of
    // time.
    return _v.length() < 0.8f && _w.length() < 0.0017453292f;
}

int eThrowableObject::onAimTo(eObject* gadget, eMsg* msg) {
    auto* self = static_cast<eThrowableObject*>(gadget);
    eRefCounter* value = messageObject(msg);
    // Like the other listeners, this one is ignored unless isControlledByThrower is set. A null or
    // foreign object leaves the earlier target in place; only restart clears it.
    if (self->isControlledByThrower && value && value->isKindOf(&eEggTarget::typeInfo))
        self->aimTarget = static_cast<eEggTarget*>(value);
    return -1;
}

int eThrowableObject::onEagle(eObject* gadget, eMsg* msg) {
    auto* self = static_cast<eThrowableObject*>(gadget);
    eRefCounter* value = messageObject(msg);
    if (self->isControlledByThrower && value && value->isKindOf(&Actor::typeInfo))
        self->thrower = static_cast<Actor*>(value);
    return -1;
}

int eThrowableObject::onPosition(eObject* gadget, eMsg* msg) {
    auto* self = static_cast<eThrowableObject*>(gadget);
    eRefCounter* value = messageObject(msg);
    if (!self->isControlledByThrower || !value || !value->isKindOf(&eTransform::typeInfo))
        return -1;
    const eSRP& world = static_cast<eTransform*>(value)->getWorldSRP();
    self->launchPosition = world.position;
    // The point comes from the transform but the rotation from the thrower, if there is one, so
    // the turn of a hand bone does not affect the launch.
    self->_launchRotation = self->thrower ? self->thrower->getWorldSRP().rotation : world.rotation;
    if (Actor* me = self->owner()) {
        eSRP local = me->getLocalSRP();
        local.rotation = self->_launchRotation;
        me->setSRP(local);
    }
    return -1;
}

int eThrowableObject::onPowerL(eObject* gadget, eMsg* msg) {
    auto* self = static_cast<eThrowableObject*>(gadget);
    float value;
    // powerL is the horizontal distance to cover and powerZ the height difference; throwObject
    // reads them when calculateVelocityPower is set.
    if (self->isControlledByThrower && messageFloat(msg, value))
        self->powerL = value;
    return -1;
}

int eThrowableObject::onPowerZ(eObject* gadget, eMsg* msg) {
    auto* self = static_cast<eThrowableObject*>(gadget);
    float value;
    if (self->isControlledByThrower && messageFloat(msg, value))
        self->powerZ = value;
    return -1;
}

int eThrowableObject::onNumThrown(eObject* gadget, eMsg* msg) {
    auto* self = static_cast<eThrowableObject*>(gadget);
    float value;
    // Splits the full circle among the eggs, so 8 eggs give a step of 45 degrees. Zero is refused
    // because it would divide by zero.
    if (self->isControlledByThrower && self->enableCircularThrow && messageFloat(msg, value) && value != 0.0f)
        self->circularStep = 360.0f / value;
    return -1;
}

// Handles the class's own messages and passes the rest to the base class. After "enum" it also
// falls through to the base, so that the inherited properties are listed too; object may be null
// in that case.
int eThrowableObject::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    auto* self = static_cast<eThrowableObject*>(object);
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        declare(static_cast<eEnumMsg*>(msg));
    } else if (self) {
        // Starts at zero so that a message without a number doesn't use an uninitialized power.
        float value = 0.0f;
        if (name == "throw") {
            messageFloat(msg, value);
            self->throwObject(value);
            return 1;
        }
        if (name == "startFlyUp") {
            messageFloat(msg, value);
            self->velocity = ePoint3(0.0f, 0.0f, value);
            self->running = 1;
            self->inWater = self->floating = 0;
            return 1;
        }
        if (name == "touch") {
            // Remembers who touched the object, for a later multiplayer throw with
            // heroForceVector. Senders that are not actors leave the earlier one in place.
            if (msg->sender() && msg->sender()->isKindOf(&Actor::typeInfo))
                self->touchActor = static_cast<Actor*>(msg->sender());
            return -1;
        }
    }
    return eSphereBasedPhysics::meta(object, msg);
}
