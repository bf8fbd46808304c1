// ePushPhysics: the walking gadget while the hero holds a pushable object. Taking hold picks a
// handle the hero faces; the hero is then blended to it, and afterwards the stick pushes, pulls or
// walks the hero around the object, which moves with the hero through its own checks. The object
// or a stick pulled against a rotating object releases the hero after the frame. The objects come
// from the hero's pushable list, which the objects join themselves. Main thread only.
#pragma once

#include "gadgets/hero/pushable.h"
#include "gadgets/hero/walking_physics.h"

class ePushPhysics : public eWalkingPhysics {
    E_CLASS(ePushPhysics)

    // The most the hero walks around an object per frame, in radians (2 degrees).
    static constexpr float MAX_ORBIT_STEP = 0.034906585f;

    ePushPhysics() = default;

    Actor* begin(Actor* owner, State* state) override;
    void restart() override;
    void onStateEnter(State* entered) override;
    void moveAndCollide() override;
    void afterMove() override;
    ePoint3 computeMotion() override;
    static int meta(eObject* object, eMsg* msg);

    bool tryAttach(ePushable* candidate);
    // While nothing is held and the hero walks into something: takes hold of the first object of
    // the hero's pushable list that tryAttach accepts, and links the hero to it.
    bool attachToListed();
    // The hero's place at the selected handle for the handle rotation.
    ePoint3 placeAtHandle(const eQuat& rotation);
    void detach();
    ePushable* heldObject() const noexcept { return object; }

    float getLocalAngularVel();
    float getLocalLinearVel();
    bool canDetachByJumping();

    ePushable* object = nullptr;
    bool detachRequest = false;
    eQuat handleRotation = eQuat::identity();
    ePoint3 holdPoint{0.0f, 0.0f, 0.0f};
    float holdDistance = 0.0f;
    float orbitAngle = 0.0f;
    ePoint3 handleDir{0.0f, -1.0f, 0.0f};
    ePoint3 toObject{0.0f, 0.0f, 0.0f};
    float holdOfs = 60.0f;
    ePoint3 linearVel{0.0f, 0.0f, 0.0f};
    float angularVel = 0.0f;
    ePoint3 attachOffset{0.0f, 0.0f, 0.0f};
    eQuat attachRotation = eQuat::identity();
    ePoint3 correctionMove{0.0f, 0.0f, 0.0f};
    float correctionClock = 0.0f;
    float correctionTime = 0.0f;
    bool interpRot = false;
    float heightToObject = 0.0f;
    bool pushStartedSent = false;
    float pushFlip = 0.0f;
    bool wasPushing = false;
    bool flipped = false;
    ePoint3 groundNormal{0.0f, 0.0f, 1.0f};

private:
    // The smoothed stick yaw of this frame.
    float smoothStickYaw(float yaw, bool active);
    ePoint3 pushingPhase();
};
