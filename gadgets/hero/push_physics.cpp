/*
 * Moves a hero and the object it holds as one for as long as object is set. tryAttach picks the
 * handle and records the offset to it; computeMotion first spends that offset over correctionTime,
 * then hands the frame to pushingPhase, which turns the stick into an orbit or a linear push and
 * has the object test the resulting pose. The collision move runs with the held object ignored.
 * pushingPhase raises detachRequest instead of releasing, and afterMove acts on it, so object
 * stays set until the frame's motion is done. With no object the base class walks as usual.
 */
#include "gadgets/hero/push_physics.h"

#include "gadgets/hero/history.h"
#include "gadgets/hero/item_services.h"
#include "gadgets/hero/pad_gadget.h"
#include "lang/math/geometry.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

using P = ePushPhysics;

constexpr float PI = 3.1415927f;
constexpr float DEGREES = 57.29578f;

ePoint3 flat(const ePoint3& v) {
    return ePoint3(v.x, v.y, 0.0f);
}

// The unit direction a heading angle looks along (the hero looks along its local -y).
ePoint3 headingDirection(float yaw) {
    // Yaw 0 looks along -y and a quarter turn along -x. headingOf undoes exactly this, so the
    // signs of the two must change together.
    return ePoint3(-std::sin(yaw), -std::cos(yaw), 0.0f);
}

float headingOf(const ePoint3& d) {
    return std::atan2(-d.x, -d.y);
}

eQuat headingRotation(float yaw) {
    return eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, yaw);
}

} // namespace

E_TABLE_CLASS_RECORD(ePushPhysics, eWalkingPhysics, eCreate<ePushPhysics>, ePushPhysics::meta);

// The enumeration goes on to the base handler, which can add the walking gadget's own
// declarations. Both messages are answered here even when nothing is held: link then does nothing
// and detach() returns at once.
int ePushPhysics::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumEvent("pushableObjectDetached", nullptr);
        e->enumMessage("link", nullptr);
        e->enumMessage("detachFromObject", nullptr);
        e->enumFloatProp("holdOfs", propertyOffset(&P::holdOfs), 60.0f);
        e->enumFloatProp("correctionTime", propertyOffset(&P::correctionTime), 0.0f);
        e->enumBoolProp("interpRot", propertyOffset(&P::interpRot), false);
        enumNativeMethod<P>(e, "getLocalAngularVel", &P::getLocalAngularVel, ST_FLOAT, {});
        enumNativeMethod<P>(e, "getLocalLinearVel", &P::getLocalLinearVel, ST_FLOAT, {});
        enumNativeMethod<P>(e, "canDetachByJumping", &P::canDetachByJumping, ST_BOOL, {});
    } else if (object && name == "link") {
        auto* self = static_cast<P*>(object);
        if (self->object)
            self->object->link(self->owner());
        return 1;
    } else if (object && name == "detachFromObject") {
        static_cast<P*>(object)->detach();
        return 1;
    }
    return eWalkingPhysics::meta(object, msg);
}

Actor* ePushPhysics::begin(Actor* owner, State* state) {
    Actor* result = eWalkingPhysics::begin(owner, state);
    if (!heroItemServices().hasPowerUpManager(owner))
        errorf("need ePowerUpManager...");
    heroItemServices().usePushGadget(owner, this);
    return result;
}

// Drops the hold without object->release() and without the pushableObjectDetached message;
// detach() is the path that sends both.
void ePushPhysics::restart() {
    eWalkingPhysics::restart();
    object = nullptr;
    detachRequest = pushStartedSent = wasPushing = flipped = false;
    pushFlip = 0.0f;
}

// A release requested but not yet carried out by afterMove lapses when the state changes.
void ePushPhysics::onStateEnter(State* entered) {
    eWalkingPhysics::onStateEnter(entered);
    detachRequest = false;
}

float ePushPhysics::getLocalAngularVel() {
    return angularVel * DEGREES;
}

// A length has no sign, so pushing and pulling at the same speed read alike.
float ePushPhysics::getLocalLinearVel() {
    return linearVel.length();
}

bool ePushPhysics::canDetachByJumping() {
    return object && object->canDetachByJumping();
}

// Tests run from cheap to specific: facing, height, handle, then the object's own consent. object
// is assigned only after the last one, so a refusal leaves the current hold as it was.
bool ePushPhysics::tryAttach(ePushable* candidate) {
    if (!candidate || !owner())
        return false;
    const eSRP& hero = owner()->getWorldSRP();
    const eSRP objectSRP = candidate->worldSRP();
    ePoint3 forward = flat(hero.rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f))).normalized();
    ePoint3 toCentre = objectSRP.position - hero.position;
    float difference = (headingOf(flat(toCentre)) - headingOf(forward)) * DEGREES;
    // Adding 720 before the remainder keeps the result in 0 to 360, so one test covers both sides.
    // Headings of 170 and -175 degrees differ by 345, which passes as 15 degrees off.
    difference = std::fmod(difference + 720.0f, 360.0f);
    if (difference > 30.0f && difference < 330.0f)
        return false;
    if (std::fabs(toCentre.z) > 50.0f)
        return false;

    int n = candidate->handleCount();
    if (n > 0) {
        bool found = false;
        const ePoint3 axes[2] = {ePoint3(0.0f, 1.0f, 0.0f), ePoint3(1.0f, 0.0f, 0.0f)};
        for (int a = 0; a < 2 && !found; ++a) {
            ePoint3 world = objectSRP.rotation.rotate(axes[a]);
            float d = world.dot(forward);
            // A side counts when the hero looks within 60 degrees of its axis. The handle count
            // opens the sides in order: one gives only the side pushed along local -y, two add +y,
            // three add -x and four +x.
            bool behind = d < -0.5f && n >= (a == 0 ? 1 : 3);
            bool front = d > 0.5f && n >= (a == 0 ? 2 : 4);
            if (!behind && !front)
                continue;
            ePoint3 across = objectSRP.rotation.rotate(axes[1 - a]);
            float offset = (hero.position - objectSRP.position).dot(across);
            for (int h = 0; h < 2 && !found; ++h) {
                if (std::fabs(offset - candidate->handleOffset(h)) <= candidate->handleTolerance()) {
                    candidate->selectHandle(h);
                    found = true;
                }
            }
            if (found) {
                // The sign is chosen so that handleDir, turned into the world, points the way the
                // hero faces; pushing is then a positive projection on it.
                handleDir = d < 0.0f ? -axes[a] : axes[a];
                handleRotation = headingRotation(headingOf(objectSRP.rotation.rotate(handleDir)));
            }
        }
        if (!found)
            return false;
    } else {
        handleDir = ePoint3(0.0f, -1.0f, 0.0f);
        candidate->selectHandle(0);
        handleRotation = headingRotation(headingOf(forward));
    }
    if (!candidate->accepts(owner()))
        return false;
    // placeAtHandle reads object, handleDir and the selected handle, so all three must be set
    // before the call.
    object = candidate;
    ePoint3 target = placeAtHandle(handleRotation);
    attachOffset = flat(target - hero.position);
    attachRotation = hero.rotation;
    correctionMove = linearVel = ePoint3(0.0f, 0.0f, 0.0f);
    correctionClock = 0.0f;
    pushStartedSent = false;
    return true;
}

// Works from the stored handleRotation and handleDir, not from the argument. With a reach of 40,
// holdOfs 60, no extra offset and a handle offset of 0, the hero's place is 100 units back from
// the centre against the handle direction.
ePoint3 ePushPhysics::placeAtHandle(const eQuat&) {
    const eSRP objectSRP = object->worldSRP();
    // The hero looks along the handle direction at the object's centre.
    ePoint3 h = objectSRP.rotation.rotate(handleDir);
    if (object->handleCount() == 0)
        h = handleRotation.rotate(ePoint3(0.0f, -1.0f, 0.0f));
    ePoint3 p(-h.y, h.x, 0.0f);
    holdDistance = object->reach() + holdOfs + object->extraOffset();
    ePoint3 offset = h * holdDistance + p * object->handleOffset(object->selectedHandle());
    ePoint3 target = objectSRP.position - offset;
    // Measured from +y towards +x, to match the sine and cosine pair that pushingPhase uses to
    // place the hero. A hero 100 units on the -y side gets pi, which gives back (0, -100).
    orbitAngle = PI / 2.0f - std::atan2(-offset.y, -offset.x);
    heightToObject = objectSRP.position.z - owner()->getWorldSRP().position.z;
    // The hero keeps its own height: only the horizontal place comes from the object.
    target.z = owner()->getWorldSRP().position.z;
    holdPoint = target;
    toObject = objectSRP.position - target;
    return target;
}

void ePushPhysics::detach() {
    if (!object)
        return;
    // The reference is cleared after release() but before the message goes out, so a handler that
    // asks for the held object finds none.
    _merek.ignoredNode = owner();
    object->release(owner());
    object = nullptr;
    detachRequest = wasPushing = flipped = false;
    sendMsg(owner(), "pushableObjectDetached");
}

// During the move the collision action ignores the held object, which stands right in front of the
// hero. Afterwards the hero itself is the ignored node again.
void ePushPhysics::moveAndCollide() {
    if (object)
        _merek.ignoredNode = object->node();
    eWalkingPhysics::moveAndCollide();
    _merek.ignoredNode = owner();
}

void ePushPhysics::afterMove() {
    eWalkingPhysics::afterMove();
    // Releasing and taking hold exclude each other within a call, so an object just let go is not
    // picked up again in the same frame.
    if (detachRequest)
        detach();
    else if (!object && actorMovingIntoWall)
        attachToListed();
}

bool ePushPhysics::attachToListed() {
    ePushableList* list = owner() ? heroItemServices().pushables(owner()) : nullptr;
    if (!list || object)
        return false;
    // List order decides between several candidates. Entries that are not pushable are skipped,
    // and link() follows only a successful tryAttach.
    for (int i = 0; i < list->count(); ++i) {
        auto* candidate = dynamic_cast<ePushable*>(list->at(i));
        if (candidate && tryAttach(candidate)) {
            candidate->link(owner());
            return true;
        }
    }
    return false;
}

// The first active frame takes the stick's yaw as it is; later ones move dt/16 of the way from the
// previous result. With dt 1, going from 3.0 to -3.0 first shifts the target to 3.283 and then
// yields about 3.018 rather than swinging back through 0.
float ePushPhysics::smoothStickYaw(float yaw, bool active) {
    float result = yaw;
    if (wasPushing) {
        float previous = pushFlip;
        // Across the seam at +-pi the blend takes the short way.
        if (std::fabs(previous) > PI / 2.0f && std::fabs(yaw) > PI / 2.0f &&
            (previous > 0.0f) != (yaw > 0.0f)) {
            yaw += previous > 0.0f ? 2.0f * PI : -2.0f * PI;
            flipped = true;
        }
        result = previous + (yaw - previous) * (dt / 16.0f);
        if (result > PI) {
            result -= 2.0f * PI;
            flipped = false;
        } else if (result < -PI) {
            result += 2.0f * PI;
            flipped = false;
        }
    }
    pushFlip = result;
    wasPushing = active;
    return result;
}

ePoint3 ePushPhysics::computeMotion() {
    if (!object)
        return eWalkingPhysics::computeMotion();
    eHistory& h = *history();
    eHistory::TraceResult trace = h.traceGroundAndCeiling(object->worldSRP().position, object->node());
    // With no ground found the normal points straight up, so the slope adds no force in
    // pushingPhase.
    groundNormal = trace.groundKind != -1 ? trace.groundNormal : ePoint3(0.0f, 0.0f, 1.0f);
    if (groundNormal.z < 0.0f)
        groundNormal = -groundNormal;

    // The test includes equality, so a correctionTime of 0 still gets one frame here, in which the
    // whole offset is covered at once.
    if (correctionClock <= correctionTime) {
        correctionClock += dt;
        float x = correctionTime > 0.0f ? correctionClock / correctionTime : 1.0f;
        x = x < 1.0f ? easeInOut(x, 0.5f, 0.5f) : 1.0f;
        srpNew.rotation = interpRot ? quatSlerp(attachRotation, handleRotation, x) : handleRotation;
        // Each step is the eased total minus what was already moved, so the steps add up to
        // attachOffset whatever the frame times. For an offset of 40, x at 0.25 and then 0.5 gives
        // 10 and 10.
        ePoint3 step = attachOffset * x - correctionMove;
        correctionMove = correctionMove + step;
        srpNew.position = srpBefore.position + step;
        actorVelocity() = step / dt;
        return step;
    }
    return pushingPhase();
}

ePoint3 ePushPhysics::pushingPhase() {
    const float f = dt;
    srpNew.rotation = srpBefore.rotation;
    bool active = pad()->isStickActive();
    float stickYaw = pad()->cameraHeading() + pad()->stickAngle();
    float yaw = pushFlip;
    if (active)
        yaw = smoothStickYaw(stickYaw, true);
    else
        wasPushing = false;
    ePoint3 stick = active ? headingDirection(yaw) : ePoint3(0.0f, 0.0f, 0.0f);
    float magnitude = useAnalog ? std::min(1.0f, pad()->stickMagnitude()) : 1.0f;

    const eSRP objectSRP = object->worldSRP();
    if (object->autoContinues() && object->handleCount() == 0) {
        std::cout
            << "WARNING: canPushInAnyDirection(): _numHandles=0 && _autoContinue=true: NOT SUPPORTED. TODO: "
               "_lPushingDir = ???? _woffset.normalize() or sth like this.\n";
        handleDir = objectSRP.rotation.inverse().rotate(toObject).normalized();
    }
    ePoint3 handleWorld = flat(objectSRP.rotation.rotate(handleDir)).normalized();
    // Goes out once per hold, the first time the stick leans towards the object while it is not
    // busy. An object that answers takes over the start, and the hero stands still this frame.
    if (!pushStartedSent && active && stick.dot(handleWorld) > 0.0f && !object->isBusy()) {
        pushStartedSent = true;
        if (object->pushStarted()) {
            actorVelocity() = ePoint3(0.0f, 0.0f, 0.0f);
            return ePoint3(0.0f, 0.0f, 0.0f);
        }
    }

    bool orbiting = object->isRotatable() && !object->isLocked();
    ePoint3 heroMotion(0.0f, 0.0f, 0.0f);
    angularVel = 0.0f;
    if (orbiting && active) {
        // The hero circles until it would look at the object along the stick. At dt 1 a stick 90
        // degrees away takes 45 frames of 2 degrees.
        float step = std::clamp(wrapAngle(yaw - orbitAngle), -MAX_ORBIT_STEP * f, MAX_ORBIT_STEP * f);
        orbitAngle = wrapAngle(orbitAngle + step);
        angularVel = step / f;
        ePoint3 place =
            objectSRP.position + ePoint3(std::sin(orbitAngle), std::cos(orbitAngle), 0.0f) * holdDistance;
        place.z = holdPoint.z;
        heroMotion = flat(place - holdPoint);
        holdPoint = place;
    } else {
        // The horizontal part of the upward normal points downhill, so a slope pulls on the object
        // even with the stick at rest.
        ePoint3 force = stick * magnitude + flat(groundNormal);
        if (object->isRotatable()) {
            float along = stick.dot(handleWorld);
            // A rotatable object gets neither slope nor stick magnitude. Pulling within about 26
            // degrees of straight back asks for release.
            force = stick * along;
            if (along < -0.9f)
                detachRequest = true;
        }
        linearVel = linearVel + force * f;
        if (object->handleCount() > 0) {
            // Handles confine the motion to their direction. A disallowed direction both stops the
            // object and asks for release, and the slope's force can cause that too, since it is
            // already in linearVel.
            float projection = linearVel.dot(handleWorld);
            bool forbidden =
                (projection > 0.0f && !object->allowsPush()) || (projection < 0.0f && !object->allowsPull());
            if (forbidden)
                detachRequest = true;
            if (std::fabs(projection) < 0.1f || forbidden || object->isBusy())
                linearVel = ePoint3(0.0f, 0.0f, 0.0f);
            else
                linearVel = handleWorld * projection;
        }
        float speed = linearVel.length();
        // Friction grows with speed: 0.5 at speed 4 and dt 1 takes off 0.6. When the loss would
        // reach the speed itself the velocity is zeroed, as subtracting it would reverse the
        // motion.
        float loss = object->friction() * (1.0f + 0.05f * speed) * f;
        if (speed > 0.0f && loss >= speed) {
            static bool reported = false;
            if (!reported) {
                reported = true;
                std::cout << "ONCE: PushPhysics: wFrictionForce integration - velocity sign changed.\n";
            }
            linearVel = ePoint3(0.0f, 0.0f, 0.0f);
        } else if (speed > 0.0f) {
            linearVel = linearVel - linearVel * (loss / speed);
        }
        // Compares the squared length, so speeds below 0.1 count as rest.
        if (linearVel.dot(linearVel) < 0.01f)
            linearVel = ePoint3(0.0f, 0.0f, 0.0f);
        heroMotion = linearVel * f;
    }

    // Turning counts as twice its degrees. Orbiting at 2 degrees per frame with no linear speed
    // gives s = 4 and a playback rate of 0.9.
    float s =
        std::sqrt(linearVel.dot(linearVel) + (2.0f * angularVel * DEGREES) * (2.0f * angularVel * DEGREES));
    owner()->animation()->setRate(0.5f + s / 10.0f, 0.0f);

    // The last step is cut to the length left, so the object ends on the path's end and not past
    // it.
    if (object->hasLimitedPath() && heroMotion.length() > object->remainingDistance()) {
        heroMotion = heroMotion.normalized() * object->remainingDistance();
        object->markAtEnd();
    }
    eSRP pose = object->poseFor(heroMotion, nullptr);
    if (object->isLocked() || object->hasLimitedPath())
        srpNew.rotation = pose.rotation;
    else if (orbiting)
        srpNew.rotation = headingRotation(headingOf(flat(objectSRP.position - holdPoint)));
    else
        srpNew.rotation = quatSlerp(srpBefore.rotation, headingRotation(headingOf(handleWorld)), 0.1f);

    if (object->isBlocked(pose)) {
        bool freed = false;
        // An object already blocked where it stands could never leave if each blocked pose were
        // refused. Motion is let through when the pose twenty times as far along is clear, because
        // it then leads out.
        if (object->isBlocked(objectSRP)) {
            std::cout << " ok 2\n";
            eSRP probe = object->poseFor(heroMotion * 20.0f, nullptr);
            if (!object->isBlocked(probe)) {
                std::cout << " ok 3\n";
                freed = true;
            }
        }
        if (!freed) {
            std::cout << " reject end\n";
            heroMotion = ePoint3(0.0f, 0.0f, 0.0f);
            actorVelocity() = heroMotion;
            object->stop();
            return heroMotion;
        }
    }
    // The object takes its pose only after the blocking test, and the hero moves by the same
    // heroMotion, which keeps the two together.
    object->takePose(pose);
    srpNew.position = srpBefore.position + heroMotion;
    actorVelocity() = heroMotion / f;
    return heroMotion;
}
