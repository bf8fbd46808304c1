/*
 * Faces a hero towards a centre while the stick moves it in its own frame. The strafe_center
 * listener stores the centre; computeMotion turns the stick into direction bits, picks a
 * displacement by one of three modes, asks the target's getRotation for a facing and blends
 * towards it into srpNew. The bits last until the next call, so status can report them and the
 * fluent mode can compare them with the new ones. computeMotion uses target untested, so begin or
 * setTarget has to supply it first.
 */
#include "gadgets/hero/strafe_physics.h"

#include "engine/scene/core/transform.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/pad_gadget.h"
#include "lang/class_table.h"
#include "lang/math/geometry.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float DEGREES = 57.29578f;

using S = eStrafePhysics;
using T = eStrafeTarget;

// The heading (degrees) of a direction the hero would look along.
float headingDegrees(const ePoint3& d) {
    // Zero lies along -y, the way the hero looks in its own frame: (0, -1) gives 0 and (-1, 0),
    // its right, gives 90.
    return std::atan2(-d.x, -d.y) * DEGREES;
}

float wrapDegrees(float a) {
    // The result lies from -180 to 180, so a difference of 350 becomes -10 and turns take the
    // short way round.
    return std::remainder(a, 360.0f);
}

eQuat aboutZDegrees(float degrees) {
    return eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, degrees / DEGREES);
}

int strafeCentre(eObject* gadget, eMsg* msg) {
    if (msg->isKindOf(&eRefMsg::typeInfo))
        static_cast<T*>(gadget)->setCentre(static_cast<eRefMsg*>(msg)->object());
    return 1;
}

// The world position of the centre: a node's, or the owner's of a gadget.
bool centrePosition(eObject* centre, ePoint3& out) {
    if (auto* node = dynamic_cast<eTransform*>(centre)) {
        out = node->getWorldSRP().position;
        return true;
    }
    if (auto* gadget = dynamic_cast<Gadget*>(centre); gadget && gadget->owner()) {
        out = gadget->owner()->getWorldSRP().position;
        return true;
    }
    return false;
}

// Entry i names bit 1 << i of directions, so the order must match the SD_ constants: moveLeft is
// entry 2 and SD_LEFT is 4.
constexpr const char* DIRECTION_STATUS[] = {"moveForward", "moveBackward", "moveLeft", "moveRight"};

} // namespace

E_TABLE_CLASS_RECORD(eStrafeTarget, Gadget, eCreate<eStrafeTarget>, eStrafeTarget::meta);
E_TABLE_CLASS_RECORD(eStrafePhysics, ePhysics, eCreate<eStrafePhysics>, eStrafePhysics::meta);

int eStrafeTarget::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumMessage("acquireRotation", nullptr);
        e->enumMessage("activate", nullptr);
        e->enumMessage("deactivate", nullptr);
        e->enumStatus("isActive", nullptr);
        e->enumBoolProp("constrain", propertyOffset(&T::constrain), true);
        e->enumFloatProp("actorYawStep", propertyOffset(&T::actorYawStep), 90.0f);
        e->enumListener("strafe_center", &strafeCentre, ClassTable::recordOf("eEggTarget"));
    } else if (object) {
        auto* self = static_cast<T*>(object);
        if (name == "acquireRotation") {
            // Stores the present facing, which getRotation returns while it is unconstrained and
            // has no centre.
            if (self->owner())
                self->rotation = self->owner()->getWorldSRP().rotation;
            return 1;
        }
        if (name == "activate" || name == "deactivate") {
            self->active = name == "activate";
            return 1;
        }
    }
    return Gadget::typeInfo.handler()(object, msg);
}

Actor* eStrafeTarget::begin(Actor* owner, State* state) {
    return Gadget::begin(owner, state);
}

void eStrafeTarget::restart() {
    Gadget::restart();
    centre = nullptr;
    active = false;
}

bool eStrafeTarget::status(const eString& name, eObject* argument) {
    if (name == "isActive")
        return active;
    return Gadget::status(name, argument);
}

eQuat eStrafeTarget::getRotation(float dt) {
    Actor* actor = owner();
    ePoint3 at;
    // constrain, on by default, wins over any centre and leaves the stored rotation as it was.
    if (constrain && actor)
        return actor->getInitialSRP().rotation;
    if (actor && centrePosition(centre, at)) {
        const eSRP& world = actor->getWorldSRP();
        float a = headingDegrees(world.rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f)));
        float b = headingDegrees(at - world.position);
        // With a = 170 and b = -170 the raw -340 wraps to 20; a step of 5 at dt 1 then limits d to
        // 5. The step times dt must not be negative, because clamp needs its lower bound no
        // greater than its upper.
        float d = std::clamp(wrapDegrees(b - a), -actorYawStep * dt, actorYawStep * dt);
        rotation = aboutZDegrees(a + d);
    }
    return rotation;
}

int eStrafePhysics::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumBoolProp("useDummy", propertyOffset(&S::useDummy), true);
        e->enumFloatProp("velocity", propertyOffset(&S::velocity), 15.0f);
        e->enumFloatProp("floatVelocity", propertyOffset(&S::floatVelocity), 2.0f);
        e->enumBoolProp("useFluentMode", propertyOffset(&S::useFluentMode), false);
        e->enumFloatProp("directionYawVel", propertyOffset(&S::directionYawVel), 3.0f);
        e->enumFloatProp("dirChangedMaxTime", propertyOffset(&S::dirChangedMaxTime), 10.0f);
        e->enumFloatProp("targetingRotInterpFactor", propertyOffset(&S::targetingRotInterpFactor), 0.15f);
        for (const char* name : DIRECTION_STATUS)
            e->enumStatus(name, nullptr);
        e->enumStatus("moveStandby", nullptr);
    }
    return ePhysics::meta(object, msg);
}

Actor* eStrafePhysics::begin(Actor* owner, State* state) {
    Actor* result = ePhysics::begin(owner, state);
    // A target given through setTarget, or kept from an earlier begin, is not looked up again.
    if (!target)
        target = static_cast<eStrafeTarget*>(findGadget(state, &eStrafeTarget::typeInfo));
    if (!target)
        errorf("no eStrafeTarget found.");
    directions = 0;
    return result;
}

void eStrafePhysics::end(Actor* owner, State* state) {
    Gadget::end(owner, state);
}

void eStrafePhysics::restart() {
    ePhysics::restart();
    if (owner())
        directionAngle = headingDegrees(owner()->getLocalSRP().rotation.rotate(ePoint3(0.0f, 1.0f, 0.0f)));
    directionClock = 0.0f;
    directionChanged = false;
}

bool eStrafePhysics::status(const eString& name, eObject* argument) {
    for (int i = 0; i < 4; ++i)
        if (name == DIRECTION_STATUS[i])
            return (directions & (1u << i)) != 0;
    if (name == "moveStandby")
        return directions == 0;
    return ePhysics::status(name, argument);
}

ePoint3 eStrafePhysics::stickInHeroFrame() const {
    if (!pad()->isStickActive())
        return ePoint3(0.0f, 0.0f, 0.0f);
    ePoint3 world = pad()->stickHeading().rotate(ePoint3(0.0f, -1.0f, 0.0f)) * pad()->stickMagnitude();
    ePoint3 local = srpBefore.rotation.inverse().rotate(world);
    // The hero's right is its local -x; a stick reads right as +x and forward as -y.
    return ePoint3(-local.x, local.y, 0.0f);
}

ePoint3 eStrafePhysics::fluentDisplacement(const ePoint3& stick, std::uint32_t previous) {
    const float f = dt;
    directionClock += f;
    constexpr std::uint32_t LENGTHWISE = SD_FORWARD | SD_BACKWARD;
    constexpr std::uint32_t SIDEWAYS = SD_LEFT | SD_RIGHT;
    std::uint32_t both = previous | directions;
    // Starting from rest or reversing counts as a change; a quarter turn does not. Left then right
    // gives 4 | 8 = 12, all of SIDEWAYS, while forward then left gives 5, which fills neither
    // mask.
    directionChanged = (previous == 0 && directions != 0) || (both & LENGTHWISE) == LENGTHWISE ||
                       (both & SIDEWAYS) == SIDEWAYS;
    float stickAngle = std::atan2(stick.x, -stick.y) * DEGREES;
    if (directionChanged) {
        directionClock = 0.0f;
        directionAngle = stickAngle;
    }
    if (stick.length() <= 0.0f)
        return ePoint3(0.0f, 0.0f, 0.0f);
    // Speed eases in over dirChangedMaxTime frames: a clock of 5 out of 10 passes 0.5 to the ease.
    // dirChangedMaxTime must be above zero, as the clock is 0 on the frame of a change.
    float s = velocity * easeInOut(std::clamp(directionClock / dirChangedMaxTime, 0.0f, 1.0f), 0.5f, 0.5f);
    // At 3 degrees per frame a stick 30 degrees off is reached in ten frames, so gentle turns
    // curve without restarting the ramp.
    float delta =
        std::clamp(wrapDegrees(stickAngle - directionAngle), -directionYawVel * f, directionYawVel * f);
    directionAngle += delta;
    return aboutZDegrees(directionAngle).rotate(ePoint3(0.0f, -s * f, 0.0f));
}

ePoint3 eStrafePhysics::computeMotion() {
    const float f = dt;
    ePoint3 stick = stickInHeroFrame();
    // Kept before the bits are cleared, because fluentDisplacement compares both frames.
    std::uint32_t previous = directions;
    directions = 0;
    if (pad()->isStickActive()) {
        float t = pad()->stickThreshold();
        if (stick.x > t)
            directions |= SD_RIGHT;
        if (stick.x < -t)
            directions |= SD_LEFT;
        if (stick.y < -t)
            directions |= SD_FORWARD;
        if (stick.y > t)
            directions |= SD_BACKWARD;
    }
    float drift = 0.0f;
    if ((directions & (SD_LEFT | SD_RIGHT)) && (directions & (SD_FORWARD | SD_BACKWARD))) {
        // Diagonals strafe sideways and drift.
        drift = stick.y;
        // Only the sideways bit survives, so status reports a diagonal as moveLeft or moveRight;
        // the lengthwise share is added as drift below.
        directions &= ~(SD_FORWARD | SD_BACKWARD);
    }
    ePoint3 d;
    if (useFluentMode) {
        d = fluentDisplacement(stick, previous);
    } else if (useDummy) {
        // Root motion is taken as the whole displacement of the frame, so unlike the fixed
        // velocity it is not multiplied by f.
        d = animSRP.position * srpBefore.scale;
    } else {
        float x = (directions & SD_RIGHT) ? -velocity : (directions & SD_LEFT) ? velocity : 0.0f;
        float y = (directions & SD_BACKWARD) ? velocity : (directions & SD_FORWARD) ? -velocity : 0.0f;
        d = ePoint3(x, y, 0.0f);
        if (d.length() > velocity)
            d = d.normalized() * velocity;
        d = d * f;
    }
    // Added in each mode: a drift of -0.5 with floatVelocity 2 and f 1 gives -1, which is
    // forwards.
    d = d + ePoint3(0.0f, drift * floatVelocity * f, 0.0f);
    d = d * pad()->driveAmount();
    // Covers a fixed share of the remaining turn per call, whatever dt is: at 0.15 a gap of 20
    // degrees shrinks to 17.
    eQuat rotation = quatSlerp(srpBefore.rotation, target->getRotation(f), targetingRotInterpFactor);
    srpNew.rotation = rotation;
    // The displacement is turned by the blended rotation, not the old one, so the step follows the
    // facing the hero ends up with.
    srpNew.position = srpBefore.position + rotation.rotate(d);
    ePoint3 m = srpNew.position - srpBefore.position;
    actorVelocity() = m / f;
    return m;
}
