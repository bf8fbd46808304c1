// The carried-object thrower. eObjectThrowerPool (the singleton "theObjectThrowerPool" in the
// static pool) lists the loose objects characters may pick up; the objects' scripts "register"
// them. eObjectThrower lets its character pick up the nearest listed object near its hand, blend it
// into the hand over 3 frames and carry it there, aim (with a target indicator on the nearest
// enabled egg target within its cone) and throw it with the launch messages eThrowableObject
// listens to. Time is in frames. Main thread only.
#pragma once

#include "engine/app/application.h"
#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eEggTarget;
class eTransform;

class eObjectThrowerPool : public Gadget {
    E_CLASS(eObjectThrowerPool)

    eObjectThrowerPool();

    void end(Actor* owner, State* state) override;

    // Once per actor.
    void add(Actor* actor);
    // The last entry takes its place; a warning when it is not listed.
    void remove(Actor* actor);
    const eArray<Actor*>& objects() const noexcept { return _objects; }

    static int meta(eObject* object, eMsg* msg);

private:
    eArray<Actor*> _objects;
};

extern eObjectThrowerPool theObjectThrowerPool;

class eObjectThrower : public Gadget, public ePostUpdateCallback {
    E_CLASS(eObjectThrower)

    static constexpr float BLEND_FRAMES = 3.0f;

    eObjectThrower();

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    void onPostUpdate() override;

    // One update of dt frames, and one post-update with the scene's step dt.
    void advance(float dt);
    void postUpdate(float dt);

    bool isCarryingThrowable();
    bool isObjectNearHand();
    bool isObjectInFront(float x);
    bool takeObjectNow();
    void startAim();
    void requestThrow();
    void lookAtPartner();
    void detachObject();

    // The pool object nearest to p (vertical distances count one fifth), null beyond catchDist.
    Actor* nearestObject(const ePoint3& p) const;
    // The nearest enabled, visible target within the aim cone, or null.
    eEggTarget* bestTarget() const;
    eTransform* hand() const noexcept { return _hand; }

    static int meta(eObject* object, eMsg* msg);

    Actor* carried = nullptr;
    float carryTime = -1.0f;
    ePoint3 pickPosition{0.0f, 0.0f, 0.0f};
    eQuat pickRotation = eQuat::identity();
    std::uint8_t aiming = 0;
    float maxTime = 2.0f;
    float aimTime = 0.0f;
    float aimElapsed = 0.0f;
    float startFrame = 0.0f;
    std::uint8_t throwRequested = 0;
    float powerL = 0.0f;
    float powerZ = 0.0f;
    eEggTarget* indicatorTarget = nullptr;
    eString handName;
    float catchDist = 80.0f;
    float autoAimingAngle = 15.0f;

private:
    void carry(float dt);
    void launch();
    eTransform* _hand = nullptr;
    bool _registered = false;
};
