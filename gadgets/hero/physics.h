// ePhysics: the free movement every walking, jumping, strafing and pushing gadget builds on. Its
// motion is the animation's root motion turned towards the stick; its move carries the hero's
// collision shape along the motion in up to ten sub-steps, lets the collision action settle ground,
// ceiling and walls at each, and records the outcome in the motion history. The helpers its
// descendants share (turning with a rate spring, horizontal speed control, gravity with drag,
// bouncing, ground tilt) live here. Main thread only.
#pragma once

#include "engine/scene/nodes/sphere_response.h"
#include "gadgets/hero/base_physics.h"
#include "lang/math/quat.h"

// A rotation error split into a yaw about z and two tilts (about x, then y): the one split the
// turning spring uses.
struct eTurnAngles {
    float yaw;
    float tiltX;
    float tiltY;
};
eTurnAngles splitTurn(const eQuat& q);

// Sees where the hero's feet end each sub-step of the move (tests and tools watch the collision).
class eSubStepProbe {
public:
    virtual void afterSubStep(const ePoint3& feet) = 0;

protected:
    ~eSubStepProbe() = default;
};

class ePhysics : public eBasePhysics {
    E_CLASS(ePhysics)

    // Sub-step lengths of the move.
    static constexpr float STEP_XY = 10.0f;
    static constexpr float STEP_Z = 30.0f;
    // Falling faster than this (units per frame) kills.
    static constexpr float KILL_FALL_SPEED = -78.9f;
    static constexpr float COS_35 = 0.81915f;
    static constexpr float SIN_20 = 0.34202f;
    // The turning spring's tilt gain and damping.
    static constexpr float TILT_GAIN = 0.1f;
    static constexpr float TILT_DAMPING = 0.4f;

    ePhysics() = default;

    ePoint3 computeMotion() override;
    void moveAndCollide() override;
    static int meta(eObject* object, eMsg* msg);

    // The number of sub-steps for a frame's motion m.
    static int subStepCount(const ePoint3& m, bool onSpline, bool stuckWithGravity);
    // Sub-steps of the rate springs for the frame time (frames).
    static int rateSubSteps(float frameTime);

    eQuat turnTowards(const eQuat& target);
    void driveHorizontal(const ePoint3& desired);
    void applyGravity();
    void bounce(const ePoint3& normal, float restitution);
    bool isPrecipiceGround(const ePoint3& start, const ePoint3& groundPoint, const ePoint3& normal) const;
    eQuat groundAlignedRotation();

    float constVel = 0.0f;
    // Not owned; none by default.
    eSubStepProbe* subStepProbe = nullptr;

protected:
    // Whether a spline extension holds the hero: one sub-step, which the spline places.
    bool onSpline() const noexcept { return splineExtension() != nullptr; }
    // Falling past a rim checks the precipice; the fall timer then raises the precipice flag.
    void followPrecipice(const ePoint3& position, bool falling);
    // Cuts the frame's motion M (from P; dir the sign of its z) to the ground and ceiling traced
    // at its end and runs the precipice watch; returns the vertical motion before the cuts, which
    // the collision action's vertical steps use. wedged: a low ceiling over the ground cancelled the
    // move.
    float fitToTrace(const ePoint3& P, ePoint3& M, int& dir, float shapeTop, bool& wedged);
    // Environment flags from the surface kinds the collision action touched.
    void flagTouchedSurfaces();
    void senseWalls();

    eSphereResponseIA _sensor;
};
