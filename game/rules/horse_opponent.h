// eHorseOpponent: steers a computer-ridden horse through a route of checkpoints by writing the
// stick and brake flag of its actor's eHorseAccessControl, which the horse's script reads like a
// pad. Every opponent and the hero ("$hero") share one racer table, so an opponent brakes behind
// racers in its path that are nearer the checkpoint than it is. An opponent leaving the race
// takes only its own record out; the table empties when the last opponent has gone. Nodes in the
// table are not held: an opponent ends before its actor goes. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"
#include "script/runtime/actor/gadget.h"

class eBezierSplineNode;
class eHorseAccessControl;
class eNode;
class eTransform;

class eHorseOpponent : public Gadget {
    E_CLASS(eHorseOpponent)

    struct Racer {
        eNode* node = nullptr;
        ePoint3 velocity{0.0f, 0.0f, 0.0f};
        ePoint3 previousPosition{0.0f, 0.0f, 0.0f};
    };

    // Horizontal distance to the current checkpoint under which it counts as reached.
    static constexpr float CHECKPOINT_RADIUS = 750.0f;
    // Frames of held stick after which the reference heading has turned by its full 60 degrees.
    static constexpr float STICK_TURN_FRAMES = 40.0f;
    // Frames after the finish over which the stick's y falls from 1 to 0.
    static constexpr float FINISH_SLOWDOWN_FRAMES = 60.0f;

    eHorseOpponent();
    ~eHorseOpponent() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    // One update with a frame step of n frames.
    void step(float n);

    // Script interface.
    void setSpline(eBezierSplineNode* spline) { _spline = spline; }
    int getCurrentCheckpoint() { return _currentCheckpoint; }
    void startRace() { _finishTime = 0.0f; }
    void collectCheckpoints(eString prefix);

    // The steering for a reference heading h toward a desired heading d (radians): -1, 0 or +1,
    // with a quadratic response within 30 degrees.
    static float steering(float h, float d);
    // Whether q lies in the triangle (a, b, c) in the x-y plane, either winding; an edge counts.
    static bool insideTriangle(const ePoint3& a, const ePoint3& b, const ePoint3& c, const ePoint3& q);

    static const eArray<Racer>& racers() noexcept;
    // Empties the shared table (a level's teardown and tests).
    static void clearRacers();

    const eArray<eTransform*>& checkpoints() const noexcept { return _checkpoints; }
    float finishTime() const noexcept { return _finishTime; }
    float leftStickTime() const noexcept { return _leftStickTime; }
    float rightStickTime() const noexcept { return _rightStickTime; }
    eHorseAccessControl* accessControl() const noexcept { return _control; }

    static int meta(eObject* object, eMsg* msg);

private:
    int findOwnRecord() const;

    eBezierSplineNode* _spline = nullptr;
    eArray<eTransform*> _checkpoints;
    int _currentCheckpoint = 0;
    float _finishTime = 0.0f;
    float _leftStickTime = 0.0f;
    float _rightStickTime = 0.0f;
    eHorseAccessControl* _control = nullptr;
    bool _warnedNoControl = false;
};
