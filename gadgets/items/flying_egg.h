// eFlyingEgg: the simple egg flight without physics. Released, it rises or falls with a vertical
// speed that blends from startZVelocity to endZVelocity over releaseTime while moving forward;
// flying, it speeds up to maxVelocity straight ahead or, with autoTargeting, steering towards its
// target; holding, it stays. While flying or holding, a sphere of radius 200 touches what it meets.
// It counts as having hit the world when it gets farther than maxDistance from its thrower. Time
// is in frames. Main thread only.
#pragma once

#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eALBox;
class eEggTarget;

class eFlyingEgg : public Gadget {
    E_CLASS(eFlyingEgg)

    enum Phase : std::int32_t { IDLE = 0, RELEASED = 1, FLYING = 2, HOLDING = 3 };
    static constexpr float TOUCH_RADIUS = 200.0f;

    eFlyingEgg();
    ~eFlyingEgg() override;

    Actor* begin(Actor* owner, State* state) override;
    // Lets go of the owner's box, which holds the owner.
    void end(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void update(eAnimate* animation) override;
    void restart() override;

    // One update of dt frames.
    void step(float dt);
    // Named apart from eRefCounter::release, which a counted reference to the egg must reach.
    void startRelease();
    void fly(float value);
    bool anyWorldCollision() const;

    // The listeners on the owner.
    static int onAimTo(eObject* gadget, eMsg* msg);
    static int onEagle(eObject* gadget, eMsg* msg);
    static int onOrientation(eObject* gadget, eMsg* msg);

    static int meta(eObject* object, eMsg* msg);

    std::int32_t phase = IDLE;
    eEggTarget* target = nullptr;
    eQuat orientation = eQuat::identity();
    float speed = 0.0f;
    float maxVelocity = 400.0f;
    float acceleration = 10.0f;
    float verticalSpeed = 0.0f;
    float startZVelocity = 400.0f;
    float endZVelocity = 400.0f;
    float extraVelocity = 400.0f;
    float releaseTime = 100.0f;
    float releaseClock = 0.0f;
    ePoint3 previousPosition{0.0f, 0.0f, 0.0f};
    ePoint3 velocity{0.0f, 0.0f, 0.0f};
    bool autoTargeting = false;
    float maxDistance = 10000.0f;
    std::uint8_t worldCollision = 0;
    Actor* thrower = nullptr;
    eRef<eALBox> collisionBox;

private:
    void touchAround(const ePoint3& p);
    void faceVelocity(const ePoint3& v);
};
