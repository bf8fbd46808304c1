// eEarWalkPhysics: the movement gadget of the hero hanging under a ceiling of the EAR kind and
// moving along it. The pad turns the hero and the animation's root motion moves it; each sub-step
// keeps the hero "hangHeight" below the EAR ceiling above it, slides it along the edge of the
// last EAR triangle when the ceiling above is of another kind, and puts it back under its last
// hang point when a wall pushes against the motion. While its state is active it holds the camera
// target at the hero's height. Main thread only.
#pragma once

#include "gadgets/hero/physics.h"

class eCameraTargetLink;
class State;

class eEarWalkPhysics : public ePhysics {
    E_CLASS(eEarWalkPhysics)

    // The surface kind of the ceilings the hero can hang from.
    static constexpr std::int32_t EAR = 3;
    // How far above a point the ceiling is looked for when the hero follows it.
    static constexpr float FOLLOW_REACH = 400.0f;
    // Sub-step length of the move, and the most sub-steps.
    static constexpr float STEP = 5.0f;
    static constexpr int MAX_STEPS = 10;
    static constexpr const char* OUTSIDE_STATE_WARNING = "update outside .enter/.leave pair.";

    eEarWalkPhysics() = default;

    Actor* begin(Actor* owner, State* state) override;
    void onStateEnter(State* entered) override;
    void onStateLeave(State* left) override;
    void update(eAnimate* animation) override;
    void restart() override;
    void moveAndCollide() override;
    ePoint3 computeMotion() override;
    static int meta(eObject* object, eMsg* msg);

    // The number of sub-steps for a frame's motion.
    static int subStepCount(const ePoint3& m);

    struct Followed {
        ePoint3 point;
        bool found;
    };
    // From the hero's origin p under an EAR triangle: p moved along the triangle's edge nearest
    // to the hang point by the step's motion, when there is still an EAR ceiling above it.
    Followed followCeiling(const ePoint3& p, const ePoint3& stepMotion);

    float hangHeight = 110.0f;
    ePoint3 ceilingPoint{0.0f, 0.0f, 0.0f};
    ePoint3 hangPoint{0.0f, 0.0f, 0.0f};
    eCameraTargetLink* cameraTarget = nullptr;
    State* ownState = nullptr;
    bool inState = false;

private:
    // The hang point while the hero has not touched an EAR ceiling yet: where it is now.
    void seedHangPoint();
};
