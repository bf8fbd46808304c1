/*
 * Moves a hero through the air, frame by frame. Each step picks one of three motions: turning into
 * place without collision, being knocked back, or a jump that the stick steers. A jump's height
 * comes from gravity or, when gravity is zero, from the animation's own rise, which can be
 * stretched to fit a timed button press. The motions share the actor's velocity and write their
 * result to srpNew. Scripts start a knock-back with startHit, and startAlign then works from the
 * attacker it stored.
 */
#include "gadgets/hero/jump_physics.h"

#include "engine/scene/nodes/tracer.h"
#include "engine/scene/nodes/traces.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/item_services.h"
#include "gadgets/hero/pad_gadget.h"
#include "gadgets/hero/strafe_physics.h"
#include "lang/boxes.h"
#include "lang/class_table.h"
#include "lang/registration.h"
#include "platform/log.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/message_float.h"
#include "script/vocabulary/native_adapter.h"

#include <algorithm>
#include <cmath>

namespace {

using J = eJumpPhysics;

constexpr std::int32_t GIRAFFE_WATER = 0x1000000A;
// The pad's animation rate; the pad gadget does not hand out its own yet.
constexpr float PAD_RATE = 1.0f;
// Knock-back drag and the fall speed of the alignment moves (units per frame per frame).
constexpr float HIT_DRAG = 0.1f;
constexpr float ALIGN_FALL = 3.0f;

ePoint3 flat(const ePoint3& v) {
    return ePoint3(v.x, v.y, 0.0f);
}

// A message that carries no float leaves the zero in place.
float carriedFloatOr(eMsg* msg) {
    float value = 0.0f;
    carriedFloat(msg, value);
    return value;
}

float argumentValue(eObject* argument) {
    return argument && argument->isKindOf(&eFloat::typeInfo) ? static_cast<eFloat*>(argument)->getValue()
                                                             : 0.0f;
}

void declare(eEnumMsg* e) {
    e->enumBoolProp("scaling", propertyOffset(&J::scaling), false);
    e->enumBoolProp("timing", propertyOffset(&J::timing), false);
    e->enumFloatProp("scaleTime", propertyOffset(&J::scaleTime), 13.0f);
    e->enumBoolProp("useAnalog", propertyOffset(&J::useAnalog), true);
    e->enumMessage("setDeltaScale", &eFloat::typeInfo);
    e->enumBoolProp("isHit", propertyOffset(&J::isHit), false);
    enumNativeMethod<J>(e, "isByWall", &J::scriptIsByWall, ST_BOOL, {});
    enumNativeMethod<J>(e, "enterZeskok", &J::enterZeskok, ST_VOID, {});
    e->enumStatus("absLastGroundPointDiffGT", &eFloat::typeInfo);
    e->enumMessage("disableRotation", nullptr);
    e->enumMessage("enableRotation", nullptr);
    e->enumStatus("absAverageZVelocityLT", &eFloat::typeInfo);
    enumNativeMethod<J>(e, "startHit", &J::startHit, ST_VOID, {});
    enumNativeMethod<J>(e, "startAlign", &J::startAlign, ST_VOID, {});
}

// The gadget of the class named (a class of a higher layer), serving the owner in state; null when
// the state declares none.
Gadget* companion(const Gadget& self, State* state, const char* className) {
    const eTypeInfo* type = ClassTable::recordOf(className);
    return type ? self.findGadget(state, type) : nullptr;
}

} // namespace

E_TABLE_CLASS_RECORD(eJumpPhysics, ePhysics, eCreate<eJumpPhysics>, eJumpPhysics::meta);

// The enum message needs no object, while the others do. Enum goes on to ePhysics as well, so that
// the base declares its own properties.
int eJumpPhysics::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        declare(static_cast<eEnumMsg*>(msg));
    } else if (object) {
        auto* self = static_cast<J*>(object);
        if (name == "setDeltaScale") {
            self->deltaScale = carriedFloatOr(msg);
            return 1;
        }
        if (name == "disableRotation" || name == "enableRotation") {
            self->rotationEnabled = name == "enableRotation";
            return 1;
        }
    }
    return ePhysics::meta(object, msg);
}

Actor* eJumpPhysics::begin(Actor* owner, State* state) {
    Actor* result = ePhysics::begin(owner, state);
    backSender = companion(*this, state, "eBackSender");
    parentListener = companion(*this, state, "eParentListener");
    // A strafe target that is already set is kept and not searched for again.
    if (!strafeTarget)
        strafeTarget = static_cast<eStrafeTarget*>(findGadget(state, &eStrafeTarget::typeInfo));
    rotationEnabled = true;
    clearZVelocities();
    timingTime = 0.0f;
    return result;
}

void eJumpPhysics::restart() {
    ePhysics::restart();
    deltaScale = 1.0f;
    rotationEnabled = true;
    clearZVelocities();
    alignActor = nullptr;
}

// With timing on, the clock measures the time within one state, so each entry starts it anew.
void eJumpPhysics::onStateEnter(State* entered) {
    ePhysics::onStateEnter(entered);
    if (timing)
        timingTime = 0.0f;
}

// The count alone marks the ring as empty; zeroing the values keeps old speeds out of it.
void eJumpPhysics::clearZVelocities() {
    std::fill(std::begin(zVelocities), std::end(zVelocities), 0.0f);
    zVelocityCount = 0;
}

bool eJumpPhysics::status(const eString& name, eObject* argument) {
    if (name == "absLastGroundPointDiffGT")
        return std::fabs(history()->lastGroundPoint.z - srpBefore.position.z) > argumentValue(argument);
    if (name == "absAverageZVelocityLT") {
        // A part-filled ring would average in zeros and look like a hover, so the answer is false
        // until Z_VELOCITIES steps have been stored.
        if (zVelocityCount < Z_VELOCITIES)
            return false;
        float sum = 0.0f;
        for (float v : zVelocities)
            sum += v;
        return std::fabs(sum / float(Z_VELOCITIES)) < argumentValue(argument);
    }
    return ePhysics::status(name, argument);
}

void eJumpPhysics::update(eAnimate* animation) {
    if (disabled)
        return;
    // Without an animation a step counts as one frame.
    step(animation ? animation->frameStep() : 1.0f);
}

void eJumpPhysics::step(float frameTime) {
    if (timing)
        timingTime += frameTime;
    // Read before move changes the position, since the vertical speed is the difference between
    // the two heights.
    float h0 = owner()->getWorldSRP().position.z;
    move(frameTime);
    // A rise driven by the animation has no falling speed worth averaging, so the samples start
    // over once gravity returns.
    if (gravity == 0.0f) {
        clearZVelocities();
        return;
    }
    // The newest sample overwrites the oldest. The count is never wrapped, which lets status tell
    // a full ring from one still filling.
    zVelocities[zVelocityCount % Z_VELOCITIES] = (srpNew.position.z - h0) / dt;
    ++zVelocityCount;
}

// Gives the height factor g and the animation rate r, which sum to 2: a low jump plays faster.
// With scaleTime 13, a time of 3 is raised to 6.5 and gives g = 0.5 and r = 1.5; a time of 13
// gives 1 and 1. The raised time is stored back in timingTime.
eJumpPhysics::Stretch eJumpPhysics::stretch() {
    if (!scaling)
        return {1.0f, 1.0f};
    timingTime = std::max(timingTime, scaleTime / 2.0f);
    float g = timingTime / scaleTime;
    return {g, 2.0f - g};
}

// The order matters: without collision the hero is aligned even if isHit is still set.
ePoint3 eJumpPhysics::computeMotion() {
    eHistory::UpDown around = history()->traceUpDown(srpBefore.position);
    if (!collision)
        return alignMotion(around.lowerPoint);
    if (isHit)
        return hitMotion();
    return airMotion(around.lowerKind, around.upperKind);
}

ePoint3 eJumpPhysics::alignMotion(const ePoint3& lower) {
    const ePoint3& P = srpBefore.position;
    ePoint3& v = actorVelocity();
    // Falls only while ground lies below. Sideways speed is dropped, so the hero turns on the
    // spot.
    if (lower.z < P.z)
        v.z -= ALIGN_FALL * dt;
    else
        v.z = 0.0f;
    v.x = v.y = 0.0f;
    srpNew.position = P + v * dt;
    srpNew.rotation = turnTowards(alignRotation);
    return srpNew.position - P;
}

ePoint3 eJumpPhysics::hitMotion() {
    const ePoint3& P = srpBefore.position;
    ePoint3& v = actorVelocity();
    if (alignActor) {
        ePoint3 d = (alignActor->getWorldSRP().position - owner()->getWorldSRP().position).normalized();
        ePoint3 forward = srpBefore.rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f)).normalized();
        // Roughly facing the attacker: square up to it; facing away: turn the back fully to it.
        if (forward.dot(d) < -0.05f)
            d = -d;
        srpNew.rotation = turnTowards(eQuat::fromHeading(-d));
    }
    // The drag works on all three axes: at dt = 1 a speed of 10 drops to 9 in one step, before
    // gravity is added.
    v = v + (v * -HIT_DRAG + ePoint3(0.0f, 0.0f, -gravity)) * dt;
    // Ground stops the fall but not a rise, so a hit can still lift the hero.
    if (_merek.getGroundKind() != -1 && v.z < 0.0f)
        v.z = 0.0f;
    srpNew.position = P + v * dt;
    return srpNew.position - P;
}

// Sets the horizontal velocity through driveHorizontal and returns the rotation, which airMotion
// applies only if rotation is enabled.
eQuat eJumpPhysics::steer() {
    ePadGadget& stick = *pad();
    if (!stick.isStickActive()) {
        driveHorizontal(ePoint3(0.0f, 0.0f, 0.0f));
        return srpBefore.rotation;
    }
    // The parachute steers with the stick as well until the pad tells the two apart.
    eQuat target = stick.stickHeading();
    target.normalize();
    eQuat rotation = turnTowards(target);
    // A stuck hero still turns but is not pushed further into what holds it.
    ePoint3 push = history()->stuck ? ePoint3(0.0f, 0.0f, 0.0f) : ePoint3(0.0f, -inertia, 0.0f);
    if (useAnalog)
        push = push * std::min(1.0f, stick.stickMagnitude());
    // The push follows the stick's heading and not the partly turned rotation, so the hero moves
    // the new way before it has finished turning.
    driveHorizontal(target.rotate(push));
    return rotation;
}

ePoint3 eJumpPhysics::airMotion(std::int32_t lowerKind, std::int32_t upperKind) {
    const ePoint3 P = srpBefore.position;
    const float f = dt;
    Stretch s = stretch();
    owner()->animation()->setRate(PAD_RATE * s.r, 0.0f);

    eQuat rotation = steer();
    ePoint3& v = actorVelocity();
    // Only the horizontal part moves here; the height is added once below, by gravity or by the
    // animation.
    srpNew.position = P + flat(v) * f;
    if (gravity != 0.0f) {
        applyGravity();
    } else {
        // Giraffe water under an open sky lifts the jump further.
        float k = lowerKind == GIRAFFE_WATER && upperKind == -1 ? 1.5f : 1.0f;
        // With deltaScale 1, g = 0.5, an animation rise of 8 and scale 1 the jump gains 4 units,
        // or 6 over giraffe water.
        srpNew.position.z += deltaScale * s.g * (animSRP.position.z * srpNew.scale) * k;
        // Derived from the actual rise, so that gravity, if it takes over next, carries on from
        // the real speed.
        v.z = (srpNew.position.z - P.z) / f;
    }
    if (rotationEnabled)
        srpNew.rotation = rotation;

    ePoint3 m = srpNew.position - P;
    if (!history()->getGroundNode()) {
        // The platform the hero left carries it on only while the two go the same way.
        ePoint3 carried = flat(history()->parentVelocity) * f;
        // The carry goes into both the motion and the position, which must keep describing the
        // same step.
        if (carried.dot(v) > 0.0f) {
            m = m + carried;
            srpNew.position = srpNew.position + carried;
        }
    }
    // Comes last, so an active strafe target sets the rotation even when rotation is disabled.
    if (strafeTarget && strafeTarget->active)
        srpNew.rotation = strafeTarget->getRotation(f);
    return m;
}

// Tries the actor's +y, +x, -x and -y sides in that order and takes the first that is open and has
// ground close enough below. If none fits, index 4 remains and the hero jumps straight up.
void eJumpPhysics::enterZeskok() {
    Actor* actor = owner();
    const eQuat rotation = actor->getLocalSRP().rotation;
    const ePoint3 S = actor->getLocalSRP().position + ePoint3(0.0f, 0.0f, ZESKOK_RISE);
    const ePoint3 directions[] = {{0, 1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
    int taken = 4;
    for (int i = 0; i < 4; ++i) {
        ePoint3 E = S + rotation.rotate(directions[i]) * ZESKOK_REACH;
        eClosestDistanceTracer tracer(ZESKOK_TRACE_KIND);
        if (!tracer.trace(actor->getALBox(), S, E))
            continue;
        eHistory::TraceResult below = history()->traceGroundAndCeiling(E, nullptr);
        // Ground must exist and lie no more than ZESKOK_MAX_DROP below the reached point.
        if (below.groundKind != -1 && E.z - below.groundPoint.z <= ZESKOK_MAX_DROP) {
            taken = i;
            break;
        }
    }
    ePoint3& v = actorVelocity();
    ePoint3 axisY = rotation.rotate(ePoint3(0.0f, 1.0f, 0.0f));
    // Keeps only the speed along the actor's y axis, so sideways drift does not bend the jump. The
    // length test below uses this reduced speed.
    v = axisY * v.dot(axisY);
    // Ahead the jump rises more steeply, clearing the rim the hero stands on.
    float rise = taken == 3 ? 2.0f : 1.0f;
    // With rise 1 the upward share is 0.71 of the jump, with rise 2 it is 0.89.
    ePoint3 jump = rotation.rotate((directions[taken] + ePoint3(0.0f, 0.0f, rise)).normalized());
    v = v + jump * (v.length() > 10.0f ? 40.0f : 30.0f);
}

// The node that hit may be a part of an actor, so the search climbs to the nearest Actor above it,
// then through its owners. With no attacker, alignActor is cleared and the velocity is left alone.
void eJumpPhysics::startHit() {
    Actor* hero = owner();
    eNode* source = heroItemServices().lastAttacker(hero);
    Actor* attacker = nullptr;
    for (eNode* at = source; at && !attacker; at = at->getParent())
        if (at->isKindOf(&Actor::typeInfo))
            attacker = static_cast<Actor*>(at);
    if (!attacker) {
        alignActor = nullptr;
        eLogf("getAlignActorFromBackSender: <null>\n");
        return;
    }
    // The attacker, not the factory that made it.
    while (Actor* creator = attacker->getOwner()) {
        if (creator->isScriptKindOf("EnemyFactory"))
            break;
        attacker = creator;
    }
    alignActor = attacker;
    // Flattened before normalizing, so the push is level and has its full strength of 10 even when
    // the attacker stands higher or lower.
    ePoint3 away = flat(hero->getWorldSRP().position - attacker->getWorldSRP().position).normalized();
    actorVelocity() = away * 10.0f;
}

// Without an alignActor, the earlier alignRotation and isByWall stay as they were.
void eJumpPhysics::startAlign() {
    if (!alignActor)
        return;
    Actor* hero = owner();
    const ePoint3 at = hero->getWorldSRP().position;
    ePoint3 d = (alignActor->getWorldSRP().position - at).normalized();
    srpNew = hero->getLocalSRP();
    ePoint3 up = groundAlignedRotation().rotate(ePoint3(0.0f, 0.0f, 1.0f));
    // The two cross products lay the direction to the attacker onto the ground plane. With d = (1,
    // 0, 0) and up = (0, 0, 1), side is (0, -1, 0) and forward is (1, 0, 0) again.
    ePoint3 side = d.cross(up).normalized();
    ePoint3 forward = up.cross(side).normalized();
    alignRotation = eQuat::lookAlong(forward);
    const ePoint3 from = at + ePoint3(0.0f, 0.0f, 50.0f);
    eClosestDistanceTracer tracer(ZESKOK_TRACE_KIND);
    // Looks 150 units behind the aligned hero, from 50 above its origin; a blocked trace means a
    // wall at its back.
    isByWall = !tracer.trace(hero->getALBox(), from, from - forward * 150.0f);
}

// More than a test: on success it flags the wall in the history, stores its point and facing for
// the climb, and turns srpNew to it. On failure nothing is changed.
bool eJumpPhysics::canClimbWall() {
    if (gravity == 0.0f)
        return false;
    Actor* actor = owner();
    eClimbWallChecker checker;
    checker.findAll = true;
    checker.start = actor->getWorldSRP().position + ePoint3(0.0f, 0.0f, 50.0f);
    // The probe reaches 67.5 units along the actor's forward axis, -y, at a height of 50.
    checker.end = checker.start + srpBefore.rotation.rotate(ePoint3(0.0f, -67.5f, 0.0f));
    checker.iterateColliders(actor->getALBox());
    if (!checker.found)
        return false;
    eHistory& h = *history();
    h.addEnvFlags(eHistory::ENV_CLIMB_WALL);
    srpNew.rotation = checker.wallFacing;
    h.climbWallPoint = checker.wallPoint;
    h.climbWallFacing = checker.wallFacing;
    return true;
}
