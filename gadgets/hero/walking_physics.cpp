/*
 * Works out how far and which way a walking hero moves in a frame. computeMotion chooses between a
 * velocity model, which integrates acceleration and drag, and a root-motion model, which also
 * handles attacks and blocks. Both start from srpBefore, write srpNew and the actor's velocity,
 * and return the displacement. The attack fields carry a decision from enterAttacking into later
 * frames, and speed carries momentum from the message handler or the last root-motion frame into
 * an attack or a stop.
 */
#include "gadgets/hero/walking_physics.h"

#include "gadgets/hero/history.h"
#include "gadgets/hero/pad_gadget.h"
#include "lang/boxes.h"
#include "lang/math/geometry.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <algorithm>
#include <cmath>

namespace {

using W = eWalkingPhysics;

constexpr float DEGREES = 57.29578f;
constexpr float COS_75 = 0.2588f;

// A row of the property table: the member pointer becomes an offset in declare, and value is the
// default announced with it. The defaults repeat the member initializers in the class, so a change
// to one needs the same change to the other.
struct FloatProp {
    const char* name;
    float W::*member;
    float value;
};
struct BoolProp {
    const char* name;
    bool W::*member;
    bool value;
};

constexpr BoolProp BOOL_PROPS[] = {
    {"useAnalog", &W::useAnalog, true},
    {"doNotMove", &W::doNotMove, false},
    {"walkToStand", &W::walkToStand, false},
    {"usePrevSRPToQuant", &W::usePrevSRPToQuant, false},
    {"isAttack", &W::isAttack, false},
    {"isBlock", &W::isBlock, false},
    {"isAlignInBlock", &W::isAlignInBlock, false},
    {"isBiPed", &W::isBiPed, false},
    {"isBraking", &W::isBraking, false},
    {"testResponse", &W::testResponse, true},
};

constexpr FloatProp FLOAT_PROPS[] = {
    {"slowModeStickRange", &W::slowModeStickRange, 0.95f},
    {"minFastRate", &W::minFastRate, 0.8f},
    {"maxFastRate", &W::maxFastRate, 1.0f},
    {"easeMaxTime", &W::easeMaxTime, 100.0f},
    {"easeFrom", &W::easeFrom, 0.7f},
    {"maxDistToEnemyCatch", &W::maxDistToEnemyCatch, 200.0f},
};

// In the order of the Range values, since status compares velocityRange with the index of the
// matching name.
constexpr const char* RANGE_STATUS[] = {"velocityRangeStand", "velocityRangeSlow", "velocityRangeFast",
                                        "velocityRangeBack"};

ePoint3 flat(const ePoint3& v) {
    return ePoint3(v.x, v.y, 0.0f);
}

void declare(eEnumMsg* e) {
    e->enumMessage("enterWalk", nullptr);
    e->enumEvent("swimOutOfWater", nullptr);
    for (const char* name : RANGE_STATUS)
        e->enumStatus(name, nullptr);
    e->enumStatus("motionFast", nullptr);
    e->enumStatus("motionStand", nullptr);
    e->enumIntConst("MOTION_FAST", W::MOTION_FAST);
    e->enumIntConst("MOTION_SLOW", W::MOTION_SLOW);
    enumNativeMethod<W>(e, "getVelocityPercent", &W::getVelocityPercent, ST_FLOAT, {});
    enumNativeMethod<W>(e, "enterAttacking", &W::enterAttacking, ST_VOID, {});
    enumNativeMethod<W>(e, "isUnderAttackInBlock", &W::isUnderAttackInBlock, ST_VOID, {});
    for (const BoolProp& p : BOOL_PROPS)
        e->enumBoolProp(p.name, propertyOffset(p.member), p.value);
    for (const FloatProp& p : FLOAT_PROPS)
        e->enumFloatProp(p.name, propertyOffset(p.member), p.value);
    e->enumIntProp("currVelocityRange", propertyOffset(&W::currVelocityRange), 0);
}

} // namespace

E_TABLE_CLASS_RECORD(eWalkingPhysics, ePhysics, eCreate<eWalkingPhysics>, eWalkingPhysics::meta);

// The enum message may come without an object, so it is answered before object is looked at, and
// the base handler still runs afterwards to add its own entries.
int eWalkingPhysics::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        declare(static_cast<eEnumMsg*>(msg));
    } else if (object && (name == "enterWalk" || name == "endSubjectiveView" || name == "forceStandbyState" ||
                          name == "quickLoadNotification")) {
        auto* self = static_cast<W*>(object);
        // Without a history the speed keeps its earlier value. The length taken below includes the
        // vertical part of the velocity.
        if (self->history())
            self->speed = self->actorVelocity().length();
        // Only "enterWalk" stops here; the others travel on.
        return name == "enterWalk" ? 1 : -1;
    }
    return ePhysics::meta(object, msg);
}

Actor* eWalkingPhysics::begin(Actor* owner, State* state) {
    Actor* result = ePhysics::begin(owner, state);
    // Keeps the first root-motion frame from starting at a placement recorded before this begin.
    _hasPreviousSRP = false;
    return result;
}

// FAST is a starting point and not a claim that the hero runs: with a centred stick the first
// velocity-model frame leads to STAND. A sideways stick, however, keeps FAST. Clearing
// attackTarget makes the next attack frame search again.
void eWalkingPhysics::restart() {
    ePhysics::restart();
    speed = easeClock = 0.0f;
    velocityRange = FAST;
    attacking = false;
    attackTarget = nullptr;
}

bool eWalkingPhysics::status(const eString& name, eObject* argument) {
    for (int i = 0; i < 4; ++i)
        if (name == RANGE_STATUS[i])
            return velocityRange == i;
    if (name == "motionFast")
        return true;
    if (name == "motionStand")
        return false;
    return ePhysics::status(name, argument);
}

float eWalkingPhysics::getVelocityPercent() {
    // The divisor is kept at 1 or more, so a zero maximum cannot divide by zero. A speed of 12.5
    // with a maximum of 17 gives about 0.74.
    return std::clamp(flat(actorVelocity()).length() / std::max(1.0f, maxVelocityXY), 0.0f, 1.0f);
}

// The hero looks along local -y, so d = (0, -1) gives angle 0 and d = (-1, 0) gives 90 degrees.
// The height and the length of d do not matter.
eQuat eWalkingPhysics::headingAlong(const ePoint3& d) {
    return eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, std::atan2(-d.x, -d.y));
}

// Fixes the direction of the attack at the moment it starts. The cleared target is looked up by
// the next attack frame, and that frame also uses up the attacking flag.
void eWalkingPhysics::enterAttacking() {
    if (pad()->isStickActive()) {
        attackRotation = pad()->stickHeading();
    } else {
        attackRotation = owner()->getLocalSRP().rotation;
    }
    attackRotation.normalize();
    attackTarget = nullptr;
    attacking = true;
}

void eWalkingPhysics::isUnderAttackInBlock() {
    eNode* attacker = heroItemServices().lastAttacker(owner());
    auto* frame = dynamic_cast<eTransform*>(attacker);
    // True both with no attacker and with one that has no transform, since dynamic_cast of null is
    // null. The hero then keeps the heading it had at the start of the frame.
    if (!frame) {
        attackRotation = srpBefore.rotation;
        return;
    }
    // Facing the attacker.
    attackRotation = headingAlong(frame->getWorldSRP().position - owner()->getWorldSRP().position);
}

int eWalkingPhysics::nextRange(int from, float stickX, float stickY, bool& enteringBack) {
    enteringBack = false;
    float m = std::hypot(stickX, stickY);
    // 0 is forward (-y) and 180 is back; the absolute value treats left and right alike.
    float angle = std::fabs(std::atan2(stickX, -stickY) * DEGREES);
    // Tested before the switch, so a firm pull back wins from whatever range the hero is in. The
    // flag is raised only on the change into BACK, which lets the caller drop the velocity once.
    if (m > 0.6f && angle >= 130.0f) {
        enteringBack = from != BACK;
        return BACK;
    }
    // Only an exactly centred stick stands still here; the slightest deflection goes on to the
    // switch.
    if (m <= 0.0f)
        return STAND;
    switch (from) {
    case BACK:
        // Out of BACK a sideways stick goes to STAND first, and can lead to SLOW on the next call.
        return angle <= 50.0f ? FAST : STAND;
    case STAND:
        if (angle > 50.0f && angle < 135.0f)
            return SLOW;
        return angle <= 50.0f ? FAST : STAND;
    case SLOW:
        return angle <= 50.0f ? FAST : SLOW;
    default:
        // A run survives a sideways stick: FAST at 90 degrees stays FAST until the stick is
        // centred or pulled back.
        return from;
    }
}

int eWalkingPhysics::pickEnemy(const ePoint3& position, const ePoint3& heading,
                               const eHeroItemServices::Enemy* enemies, int count, float maxDist) {
    int best = -1;
    float bestCos = 0.0f;
    for (int i = 0; i < count; ++i) {
        if (!enemies[i].alive)
            continue;
        ePoint3 to = flat(enemies[i].position - position);
        float d = to.length();
        // An enemy at the very same spot counts as straight ahead, which also avoids dividing by
        // zero.
        float a = d > 0.0f ? heading.dot(to / d) : 1.0f;
        // With maxDist 200 the reach is 300 straight ahead and 250 at a cosine of 0.5. The strict
        // comparison keeps the earlier of two equally straight enemies.
        if (a * 100.0f + maxDist > d && a > COS_75 && (best < 0 || a > bestCos)) {
            best = i;
            bestCos = a;
        }
    }
    return best;
}

ePoint3 eWalkingPhysics::computeMotion() {
    if (!collision) {
        srpNew = srpBefore;
        return ePoint3(0.0f, 0.0f, 0.0f);
    }
    return testResponse ? velocityModel() : rootMotionModel();
}

ePoint3 eWalkingPhysics::velocityModel() {
    const float f = dt;
    ePoint3 stick = pad()->getLeftStick();
    // A stick pushed nearly fully forward or back loses its sideways part, so small sideways slips
    // do not bend the run.
    if (std::fabs(stick.y) > 0.9f)
        stick.x = 0.0f;
    float sx = std::fabs(stick.x) < 0.001f ? 0.0f : (stick.x > 0.0f ? 1.0f : -1.0f);
    // Squares the deflection for finer control near the centre and flips the sign, because the
    // hero's right is local -x: 0.5 becomes -0.25.
    stick.x = -sx * stick.x * stick.x;
    bool enteringBack = false;
    // Read again because the range depends on the stick's real angle, and x was changed above.
    ePoint3 raw = pad()->getLeftStick();
    velocityRange = nextRange(velocityRange, raw.x, raw.y, enteringBack);
    if (velocityRange == BACK) {
        // The pull back counts in full. The velocity is dropped just on entering, or backing up
        // would never gain speed.
        stick.y = 1.0f;
        if (enteringBack)
            actorVelocity().x = actorVelocity().y = 0.0f;
    }
    if (velocityRange == FAST) {
        // With forward fixed at 1, a sideways limit of 0.85 keeps the push within about 40 degrees
        // of straight ahead.
        stick.x = std::clamp(stick.x, -0.85f, 0.85f);
        stick.y = -1.0f;
    }
    // Both arrays are indexed by Range: the strength of the push and the speed it settles at.
    static constexpr float DESIRED_SCALE[4] = {0.0f, 0.05f, 2.0f, 0.5f};
    static constexpr float TARGET_SPEED[4] = {0.0f, 0.35f, 12.5f, 5.0f};
    ePoint3 desired = srpBefore.rotation.rotate(ePoint3(stick.x, stick.y, 0.0f)).normalized() *
                      DESIRED_SCALE[velocityRange];
    float c = TARGET_SPEED[velocityRange];
    float k = c > 4.0f ? 0.025f : 0.4f;
    ePoint3 v = actorVelocity();
    int n = rateSubSteps(f);
    float step = f / float(n);
    for (int i = 0; i < n; ++i) {
        float horizontal = flat(v).length();
        // More than 5 percent too fast, for example above 13.125 in FAST, the push is left out and
        // the velocity decays by the rate k.
        if (c > 0.1f && horizontal > 1.05f * c) {
            v = v + (v * -k + ePoint3(0.0f, 0.0f, -3.0f)) * step;
        } else if (c > 0.1f) {
            // Grows with the square of the speed and equals the push exactly at the target speed.
            // In FAST the push is 2: at 6.25 the drag is 0.5 and leaves 1.5, at 12.5 nothing is
            // left.
            ePoint3 drag = flat(v).normalized() * (horizontal * horizontal * desired.length() / (c * c));
            v = v + (desired + ePoint3(0.0f, 0.0f, -3.0f) - drag) * step;
        } else {
            // Standing stops the horizontal motion at once, while falling goes on with its own
            // drag and levels off at -7.5, where 0.4 times the speed equals 3.
            v.x = v.y = 0.0f;
            v.z += step * (-3.0f - 0.4f * v.z);
        }
    }
    actorVelocity() = v;
    srpNew.position = srpNew.position + v * f;

    ePoint3 local = srpBefore.rotation.inverse().rotate(v);
    eQuat target = srpBefore.rotation;
    if (flat(local).length() > 0.001f) {
        // The minus and the absolute value keep the look direction in the front half, so motion to
        // the rear does not turn the hero around.
        ePoint3 look(local.x, -std::fabs(local.y), 0.0f);
        // Backing up, the hero keeps facing forward.
        if (velocityRange == BACK && local.y > 0.0f)
            look = ePoint3(-local.x, -local.y, 0.0f);
        target = headingAlong(srpBefore.rotation.rotate(look));
    }
    srpNew.rotation = turnTowards(target);

    const ePoint3& n3 = _merek.getGroundNormal();
    // Takes the height part of the velocity after projection onto the ground plane and leaves x
    // and y alone. On level ground this is 0, so gravity does not pile up from frame to frame. The
    // displacement was already computed with the unprojected velocity.
    actorVelocity().z = (v - n3 * v.dot(n3)).z;
    return srpNew.position - srpBefore.position;
}

ePoint3 eWalkingPhysics::attackHeading() const {
    if (pad()->isStickActive())
        return pad()->stickHeading().rotate(ePoint3(0.0f, -1.0f, 0.0f));
    return flat(srpBefore.rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f))).normalized();
}

void eWalkingPhysics::pickAttackTarget() {
    eHeroItemServices::Enemy enemies[MAX_ENEMIES];
    int count = heroItemServices().enemies(owner(), enemies, MAX_ENEMIES);
    int i = pickEnemy(srpBefore.position, attackHeading(), enemies, count, maxDistToEnemyCatch);
    attackTarget = i >= 0 ? enemies[i].node : nullptr;
}

ePoint3 eWalkingPhysics::rootMotionModel() {
    const float f = dt;
    // The recorded placement replaces the frame's starting point, so the displacements returned
    // below are measured from it.
    if (usePrevSRPToQuant && _hasPreviousSRP)
        srpBefore = _previousSRP;
    eQuat u = pad()->stickHeading();
    bool stickActive = pad()->isStickActive();

    if (isAttack) {
        // The first frame after enterAttacking carries on at the current speed, for example 10
        // forward for speed 10 and a time step of 1. Later attack frames take the animation's own
        // displacement, scaled to the hero.
        ePoint3 displacement =
            attacking ? ePoint3(0.0f, -speed * f, 0.0f) : animSRP.position * srpBefore.scale;
        applyGravity();
        attacking = false;
        if (!attackTarget)
            pickAttackTarget();
        auto* target = dynamic_cast<eTransform*>(attackTarget);
        if (targetingToLastEnemy && target)
            srpNew.rotation = turnTowards(headingAlong(target->getWorldSRP().position - srpBefore.position));
        else
            srpNew.rotation = turnTowards(attackRotation);
        // Rotated by the new heading, so the step already follows this frame's turn.
        srpNew.position = srpNew.position + srpNew.rotation.rotate(displacement);
        ePoint3 m = srpNew.position - srpBefore.position;
        actorVelocity() = m / f;
        return m;
    }

    eQuat target;
    if (isBlock) {
        if (isAlignInBlock && heroItemServices().lastAttacker(owner())) {
            isUnderAttackInBlock();
            target = attackRotation;
        } else {
            target = srpBefore.rotation;
        }
    } else if (stickActive) {
        target = u;
    } else {
        target = headingAlong(flat(srpBefore.rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f))));
    }
    srpNew.rotation = turnTowards(target);

    if (walkToStand) {
        driveHorizontal(srpBefore.rotation.rotate(ePoint3(0.0f, -inertia, 0.0f)));
        const ePoint3& n = _merek.getGroundNormal();
        // Removes the part of the velocity along the ground normal, so the step below runs along
        // the surface.
        actorVelocity() = actorVelocity() - n * actorVelocity().dot(n);
        srpNew.position = srpNew.position + actorVelocity() * f;
        applyGravity();
        return srpNew.position - srpBefore.position;
    }

    float distance;
    float rate;
    if (stickActive && !doNotMove) {
        float stickScale = applyDeadZone(pad()->stickMagnitude(), pad()->stickThreshold());
        float ease = 1.0f;
        if (easeMaxTime > 0.0f) {
            easeClock += f;
            // The ease rises from easeFrom to 1 while the stick is held. It lowers the stick's
            // effect on the rate and also shortens the distance; letting go resets the clock.
            ease = smoothLerp(easeFrom, 1.0f, std::clamp(easeClock / easeMaxTime, 0.0f, 1.0f));
            stickScale *= ease;
        }
        velocityRange = FAST;
        // Up to slowModeStickRange the rate stays at minFastRate. With the defaults a scaled stick
        // of 0.975 gives y = 0.5 and a rate of 0.9. slowModeStickRange must stay below 1, or this
        // divides by zero.
        float y = std::max(0.0f, (stickScale - slowModeStickRange) / (1.0f - slowModeStickRange));
        rate = minFastRate + (maxFastRate - minFastRate) * y;
        driveHorizontal(u.rotate(ePoint3(0.0f, -inertia, 0.0f)) * pad()->stickMagnitude());
        distance = flat(actorVelocity()).length() * f * ease;
    } else {
        // Without a stick the hero slides to a halt: with a time step of 1, a speed of 10 falls to
        // 5.5 and the hero moves 5.5 along his own heading.
        speed -= 0.45f * speed * f;
        distance = speed * f;
        rate = animRate;
        velocityRange = STAND;
        easeClock = 0.0f;
        u = srpNew.rotation;
    }
    ePoint3 direction = u.rotate(ePoint3(0.0f, -1.0f, 0.0f));
    ePoint3 up = _merek.getGroundNormal();
    // On ground steeper than this limit the vertical is used instead, which leaves the horizontal
    // direction unchanged.
    if (std::fabs(up.z) < COS_35)
        up = ePoint3(0.0f, 0.0f, 1.0f);
    direction = flat(direction - up * direction.dot(up)).normalized();
    owner()->animation()->setRate(pad()->driveAmount() * rate, 0.0f);

    srpNew.position = srpNew.position + direction * distance;
    applyGravity();
    ePoint3 m = srpNew.position - srpBefore.position;
    actorVelocity() = m / f;
    // The horizontal speed kept here feeds the slide after the stick is released and the first
    // step of an attack.
    speed = flat(actorVelocity()).length();
    _previousSRP = owner()->getLocalSRP();
    _hasPreviousSRP = true;
    return m;
}
