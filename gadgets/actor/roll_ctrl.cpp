/*
 * Tilts a node by giving its rotation controller a new target on each update. setTransform must
 * come first: it finds or installs that controller, and update does nothing until then. The
 * turning mode compares the actor's rotation with the one kept from the previous update, while the
 * acceleration mode integrates a damped roll and pitch from the change in the actor's motion. Both
 * depend on state carried from frame to frame, which restart partly clears and end lets go.
 */
#include "gadgets/actor/roll_ctrl.h"

#include "engine/scene/core/extra_ctrls.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/pad_gadget.h"
#include "lang/math/euler.h"
#include "lang/math/geometry.h"
#include "lang/math/scalar.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/gadgets/float_gadgets.h"
#include "script/vocabulary/enum_msg.h"

#include <cmath>

E_TABLE_CLASS_RECORD(eRollCtrl, Gadget, eCreate<eRollCtrl>, eRollCtrl::meta);

namespace {

// 3.14 / 180: the roll limit's own degree factor.
constexpr float ROLL_DEGREE = 0.017444444f;
// 65536 / (2 pi), from radians to the 16-bit angle that fromAxisAngle16 takes.
constexpr float RADIANS_TO_16 = 10430.378f;

// Any value other than 0 and 2 gives the Y axis, so the property's default of 1 does too.
ePoint3 rollAxis(int axis) {
    switch (axis) {
    case 0:
        return ePoint3(-1.0f, 0.0f, 0.0f);
    case 2:
        return ePoint3(0.0f, 0.0f, -1.0f);
    default:
        return ePoint3(0.0f, -1.0f, 0.0f);
    }
}

// The lower bound wins when the bounds cross.
float clampLowFirst(float v, float low, float high) {
    return v < low ? low : (v > high ? high : v);
}

// A zero vector stays zero instead of dividing by zero, which happens whenever the actor stands
// still or keeps a steady motion.
ePoint3 unit(const ePoint3& v) {
    float length = v.length();
    return length > 0.0f ? v * (1.0f / length) : ePoint3(0.0f, 0.0f, 0.0f);
}

} // namespace

eRollCtrl::eRollCtrl() = default;

// An actor destroyed without ending its state must not leave the wrapper behind.
eRollCtrl::~eRollCtrl() {
    takeOffWrapper();
}

Actor* eRollCtrl::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // Must run before node and rotCtrl are cleared, since it needs both to find the wrapper.
    takeOffWrapper();
    node = nullptr;
    rotCtrl = nullptr;
    active = true;
    padGadget = nullptr;
    history = static_cast<eHistory*>(findGadget(state, &eHistory::typeInfo));
    if (!history)
        errorf("Need eHistory...");
    return result;
}

void eRollCtrl::end(Actor* owner, State* state) {
    takeOffWrapper();
    node = nullptr;
    rotCtrl = nullptr;
    Gadget::end(owner, state);
}

// Restores the old controller only while the wrapper is still the node's current one, so a
// controller that something else has installed since is left in place. The ownership flag is
// cleared either way, which makes a second call do nothing.
void eRollCtrl::takeOffWrapper() {
    if (_ownsWrapper && node && rotCtrl && node->getSRPCtrl() == rotCtrl.get())
        node->setSRPCtrl(_previous);
    _ownsWrapper = false;
    _previous = nullptr;
}

void eRollCtrl::setTransform(eTransform* transform) {
    // The old node has to get its controller back before node is overwritten. This also clears
    // _ownsWrapper, so a wrapper found on the new node below is used but not removed later.
    takeOffWrapper();
    node = transform;
    rotCtrl = nullptr;
    if (!transform)
        return;
    previousRotation = transform->getWorldSRP().rotation;
    eCtrl<eSRP>* current = transform->getSRPCtrl();
    if (current && current->isKindOf(&eExtraRotMultiCtrl::typeInfo)) {
        rotCtrl = static_cast<eExtraRotMultiCtrl*>(current);
        return;
    }
    // A node without a controller keeps its present transform under the wrapper.
    rotCtrl = current ? new eExtraRotMultiCtrl(current) : new eExtraRotMultiCtrl(transform->getLocalSRP());
    // Null when the node had no controller; taking the wrapper off then leaves it without one
    // again.
    _previous = current;
    _ownsWrapper = true;
    transform->setSRPCtrl(rotCtrl);
}

void eRollCtrl::update(eAnimate*) {
    if (!node || !rotCtrl || !owner())
        return;
    if (useVelocityInCalcul)
        updateAcceleration();
    else
        updateTurning();
}

void eRollCtrl::updateTurning() {
    rotCtrl->setFactor(interpolation);
    const eQuat actorRotation = owner()->getWorldSRP().rotation;
    if (maxRoll != 0.0f && rollFactor != 0.0f && active) {
        const float s = padGadget ? std::fabs(padGadget->getLeftStick().x) : 1.0f;
        const ePoint3 u = previousRotation.rotate(ePoint3(1.0f, 0.0f, 0.0f));
        // The last X axis against the present -Y axis: they are perpendicular while the actor does
        // not turn, and for a flat turn their dot product has the size of the turn's sine. A turn
        // of 0.01 radians with rollFactor 2 and s = 1 gives 0.2 radians, which a maxRoll of 10
        // cuts to 0.174.
        const ePoint3 w = actorRotation.rotate(ePoint3(0.0f, -1.0f, 0.0f));
        const float rolled =
            clampLowFirst(u.dot(w) * s * rollFactor * 10.0f, -maxRoll * ROLL_DEGREE, maxRoll * ROLL_DEGREE);
        rotCtrl->setTarget(eQuat::fromAxisAngle16(rollAxis(axsis), std::int32_t(rolled * RADIANS_TO_16)));
    } else {
        rotCtrl->setTarget(eQuat::identity());
    }
    // Kept up even while inactive, so that "activate" does not see all the turning done meanwhile
    // as one step.
    previousRotation = actorRotation;
}

void eRollCtrl::updateAcceleration() {
    eScene* scene = eScene::current();
    const float dt = scene ? scene->animation()->frameStep() : 1.0f;
    rotCtrl->setFactor(1.0f);
    const ePoint3 m = owner()->motionVector;
    // A zero step would divide by zero below. The motion is still remembered, so a change made
    // during such a frame does not show up later as acceleration.
    if (dt == 0.0f) {
        previousMotion = m;
        return;
    }
    const ePoint3 acc = (m - previousMotion) * (1.0f / dt);
    // The part of the acceleration along the motion drives the pitch, the rest drives the roll.
    // With motion (0, 10, 0) after (0, 8, 0) and dt 1, along is (0, 2, 0) and lateral is zero. At
    // rest unit(m) is zero, so everything counts as lateral.
    const ePoint3 along = unit(m) * (unit(acc).dot(unit(m)) * acc.length());
    const ePoint3 lateral = acc - along;
    const eQuat toActor = owner()->getWorldSRP().rotation.inverse();
    const ePoint3 alongLocal = toActor.rotate(along);
    const ePoint3 lateralLocal = toActor.rotate(lateral);
    const float f = clampLowFirst(-along.length() * deadZoneSign(alongLocal.y, 0.001f), -1.0f, 1.0f);
    // The previous target feeds back into both rates through a tenth of its Euler angles.
    const eEuler e = quatToEuler(rotCtrl->target());
    const float v = lateralLocal.x * 0.0075f / 5.0f + wrapAngle(-e.a0) / 10.0f;
    // The rate loses a share of itself on each step, so it settles rather than growing: from rest,
    // a steady v of 0.04 with dt 1 gives 0.02, then 0.036, and approaches 0.1.
    rollRate += (v - rollRate * 0.4f) * 0.5f * dt;
    roll += dt * rollRate;
    const float y = f * 0.015f + wrapAngle(-e.a1) / 10.0f;
    pitchRate += (y - pitchRate * 0.4f) * dt;
    pitch += dt * pitchRate;
    rotCtrl->setTarget(eQuat::fromAxisAngle(ePoint3(0.0f, -1.0f, 0.0f), roll) *
                       eQuat::fromAxisAngle(ePoint3(-1.0f, 0.0f, 0.0f), pitch));
    previousMotion = m;
}

void eRollCtrl::restart() {
    Gadget::restart();
    if (rotCtrl)
        rotCtrl->resetRotation();
    // The pad has to be set again after a restart; the node and its controller stay.
    padGadget = nullptr;
    rollRate = roll = pitchRate = pitch = 0.0f;
    previousMotion = ePoint3(0.0f, 0.0f, 0.0f);
}

int eRollCtrl::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    auto* self = object && object->isKindOf(&typeInfo) ? static_cast<eRollCtrl*>(object) : nullptr;
    if (name == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        visitor->enumFloatProp("maxRoll", propertyOffset(&eRollCtrl::maxRoll), 0.0f);
        visitor->enumFloatProp("rollFactor", propertyOffset(&eRollCtrl::rollFactor), 0.0f);
        visitor->enumFloatProp("interpolation", propertyOffset(&eRollCtrl::interpolation), 0.25f);
        visitor->enumIntProp("axsis", propertyOffset(&eRollCtrl::axsis), 1);
        visitor->enumBoolProp("useVelocityInCalcul", propertyOffset(&eRollCtrl::useVelocityInCalcul), false);
        visitor->enumMessage("activate", nullptr);
        visitor->enumMessage("deactivate", nullptr);
        visitor->enumMessage("setTransform", &eTransform::typeInfo);
        visitor->enumMessage("setPadGadget", &ePadGadget::typeInfo);
    } else if (self && name == "activate") {
        self->active = true;
        return 1;
    } else if (self && name == "deactivate") {
        self->active = false;
        return 1;
    } else if (self && name == "setPadGadget") {
        eRefCounter* pad = messageObject(msg);
        // Null or an object of another kind clears the pad, and updateTurning then uses a stick
        // factor of 1.
        self->padGadget =
            pad && pad->isKindOf(&ePadGadget::typeInfo) ? static_cast<ePadGadget*>(pad) : nullptr;
        return 1;
    } else if (self && name == "setTransform") {
        eRefCounter* target = messageObject(msg);
        self->setTransform(
            target && target->isKindOf(&eTransform::typeInfo) ? static_cast<eTransform*>(target) : nullptr);
    }
    return Gadget::typeInfo.handler()(object, msg);
}
