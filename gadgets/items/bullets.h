// Bullets: short-lived projectile gadgets. Started by its script, a bullet flies along its
// orientation with a speed that blends from initialVelocity to endVelocity over liveTime frames,
// optionally turning towards its target (once, or every frame) or following a spline, and ends at
// its first contact or when its life is over. eWaterBullet meets the level through up to three
// sphere steps per frame (four tests) or a traced line; eGloveBullet first checks the player actors
// and touches the first one it reaches. Contacts with destroyable geometry send it "destroy". The
// thrower is never hit. Time is in frames. Main thread only.
#pragma once

#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eBezierSplineNode;
class eEggTarget;

class eWaterBullet : public Gadget {
    E_CLASS(eWaterBullet)

    static constexpr int MAX_SPHERE_STEPS = 3;

    eWaterBullet();

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    // The displacement actually taken from position.
    virtual ePoint3 moveBullet(const ePoint3& position, const ePoint3& displacement);

    // One update of dt frames.
    void step(float dt);
    void start();
    // The number of sphere steps for a displacement (tests are one more).
    int sphereSteps(const ePoint3& displacement) const;
    // The owner's rotation facing along d.
    static eQuat alignedRotation(const ePoint3& d);

    static int onAimTo(eObject* gadget, eMsg* msg);
    static int onEagle(eObject* gadget, eMsg* msg);
    static int onOrientation(eObject* gadget, eMsg* msg);

    static int meta(eObject* object, eMsg* msg);

    eEggTarget* target = nullptr;
    eQuat orientation = eQuat::identity();
    float speed = 0.0f;
    float initialVelocity = 100.0f;
    float endVelocity = 0.0f;
    float liveTime = 50.0f;
    float age = 0.0f;
    std::uint8_t started = 0;
    bool enableRotation = false;
    Actor* thrower = nullptr;
    float radius = 40.0f;
    float zOffset = 0.0f;
    bool autoTargeting = false;
    bool autoTargetingAtStart = false;
    std::uint8_t turnedToTarget = 0;
    bool align = true;
    eBezierSplineNode* spline = nullptr;
    eString splineName;
    bool splineMode = false;
    float splineParam = 0.0f;
    bool useTraceLineCollisions = false;
    bool setProcessAllCheckers = true;
    // Sphere tests made by the last moveBullet.
    int lastTests = 0;

protected:
    // Ends the flight with "finished" (or the given event first).
    void finish();
};

class eGloveBullet : public eWaterBullet {
    E_CLASS(eGloveBullet)

    ePoint3 moveBullet(const ePoint3& position, const ePoint3& displacement) override;

    static int meta(eObject* object, eMsg* msg);
};
