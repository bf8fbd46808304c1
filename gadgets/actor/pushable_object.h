// ePushableObject: makes its actor an object the hero pushes, drags or turns. The hero's push
// gadget does the pushing through the ePushable interface and asks the object whether a pose is
// blocked; this gadget keeps the object's side: the events a level script hears ("startPush",
// "endPush", "startSnd", "endSnd", "pushStarted"), and the object's own motion once it has speed
// or is being pushed: sliding down slopes under "gravity", friction, falling with air drag over
// an edge, and following a moving floor, with two response spheres keeping it out of the world.
// "register" lists the object with every player hero's power-up manager; the object leaves those
// lists when it is unregistered, ends or is destroyed, so no list keeps a freed object.
// Main thread only.
#pragma once

#include "engine/scene/nodes/sphere_response.h"
#include "gadgets/hero/pushable.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

#include <vector>

class eNode;
class ePushPhysics;
class eTransform;

class ePushableObject : public Gadget, public eSphereContactListener, public ePushable {
    E_CLASS(ePushableObject)

    ePushableObject();
    ~ePushableObject() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    // The contacts of the upper response sphere.
    void onContact(const SphereContact& contact) override;

    // The push physics' side.
    void startPush(ePushPhysics* pusher);
    void setPushSound(bool on);
    void endPush();
    float distanceToStart(const ePoint3& point) const;
    float pathLength() const { return distanceToStart(endPoint); }
    // position is moved out of the world, by at most max(|velocity|, 3) dt; out is the push-out.
    void moveWithCollision(ePoint3& out, ePoint3& position, float dt, const ePoint3& velocity);
    bool cylinderBlocked(float x, float y, float z, float dx, float dy, float dz, eNode* ignored);
    void setTransform(const ePoint3& position, const eQuat& rotation);

    // The power-up managers' lists.
    void registerWithHeroes();
    void unregisterFromHeroes();

    // Natives.
    bool isWallResponse() { return wallResponse; }
    bool isEndPtReached() { return endPointReached; }
    bool isFalling() { return falling; }
    bool isFallVertical() { return fallVertical; }
    bool isStable() { return stable; }
    bool isSide2Choosen() { return side2Chosen; }
    void resetPrevGeo() { previousGround = nullptr; }
    bool checkWorldCollision();

    // ePushable.
    eSRP worldSRP() const override;
    int handleCount() const override { return numHandles; }
    float handleOffset(int index) const override { return index == 0 ? sideOffset1 : sideOffset2; }
    float handleTolerance() const override { return sideLimit; }
    void selectHandle(int index) override { side2Chosen = index == 1; }
    int selectedHandle() const override { return side2Chosen ? 1 : 0; }
    float reach() const override { return cylinderR; }
    float extraOffset() const override { return holdOfs; }
    bool allowsPush() const override { return canPush; }
    bool allowsPull() const override { return canDrag; }
    bool isRotatable() const override { return canRotate; }
    bool isLocked() const override { return disableMoving; }
    bool isBusy() const override { return falling; }
    bool canDetachByJumping() const override { return canDetachByJumpingProp; }
    bool autoContinues() const override { return autoContinue; }
    bool hasLimitedPath() const override { return takeEndPtFromAnim; }
    float remainingDistance() const override;
    void markAtEnd() override { endPointReached = true; }
    eNode* indicator() const override;
    eNode* node() const override;
    bool accepts(Actor* hero) override;
    void link(Actor* hero) override;
    void release(Actor* hero) override;
    // The reference count's release, not hidden by the push interface's.
    using Gadget::release;
    bool pushStarted() override;
    // The push gadget's loss per frame (times 1 + 0.05 speed): a full stick, which adds 1 a frame,
    // settles at 4 a frame; at 1 or more no push could ever start.
    float friction() const override { return 0.8f; }
    eSRP poseFor(const ePoint3& heroMotion, Actor* otherHero) override;
    bool isBlocked(const eSRP& pose) override;
    void takePose(const eSRP& pose) override;
    void stop() override { setPushSound(false); }

    static int meta(eObject* object, eMsg* msg);

    // Script properties.
    float cylinderR = 100.0f;
    float cylinderH = 100.0f;
    std::int32_t numHandles = 0;
    bool canPush = true;
    bool canDrag = true;
    bool canRotate = false;
    float sideLimit = 15.0f;
    float sideOffset1 = 0.0f;
    float sideOffset2 = 0.0f;
    eString arrowName;
    bool canBeLinked = true;
    bool takeEndPtFromAnim = false;
    bool canDetachByJumpingProp = false;
    bool copyAnimationFromProxy = false;
    bool doNotInheritParentPos = false;
    bool autoContinue = false;
    float holdOfs = 0.0f;
    float gravity = 0.0f;
    bool disableMoving = false;
    float radiusCollision = 70.0f;
    float offsetCollisionZ = 120.0f;

    bool side2Chosen = false;
    // The push sound is on.
    bool moving = false;
    bool pushing = false;
    bool wallResponse = false;
    bool falling = false;
    bool fallVertical = false;
    eTransform* arrowXform = nullptr;
    eQuat startRotation = eQuat::identity();
    ePushPhysics* pusher = nullptr;
    bool endPointReached = false;
    ePoint3 endPoint{0.0f, 0.0f, 0.0f};
    ePoint3 velocity{0.0f, 0.0f, 0.0f};
    bool stable = false;
    eNode* previousGround = nullptr;
    ePoint3 previousGroundPosition{0.0f, 0.0f, 0.0f};
    bool noGround = false;
    ePoint3 groundNormal{0.0f, 0.0f, 0.0f};

private:
    // endPoint from the end of the actor's animation (fatal unless it is combined from curves); without
    // an animation the object moves on its own after all.
    void takeEndPointFromAnimation(Actor* owner);
    // One step of the object's own motion over dt frames; the ground node found, or null.
    eNode* ownMotion(float dt);
    void followFloor();

    ePoint3 _startPosition{0.0f, 0.0f, 0.0f};
    // The heroes whose lists it joined, held so that leaving their lists is safe however long
    // they outlive their part in the game.
    std::vector<eRef<Actor>> _listedWith;
    // The last correction was shortened.
    bool _settling = false;
};
