// The gadgets that place an actor on a spline. eSplineBase finds the spline the actor hangs under,
// keeps its place on it as a parameter from 0 (first knot) to 1 (last knot) and answers the navi
// statuses; a spline of one knot has every parameter at that knot. eSplineExtension lets the hero
// physics hold the hero on a spline (constrainToSpline, stepBack) and keeps the place across
// checkpoints. eSplineWalk walks its actor along the spline at a blendable speed or by root
// motion, looping or stopping at the ends with "reachedEnd" and "reachedBegin". Main thread only.
#pragma once

#include "engine/app/application.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/spline_constraint.h"
#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/math/srp.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"
#include "script/runtime/gadgets/float_value.h"

#include <cstdint>

class eBezierSplineNode;
class eSpline3D;
class eTransform;

class eSplineBase : public Gadget {
    E_CLASS(eSplineBase)

    eSplineBase();
    ~eSplineBase() override;

    Actor* begin(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void update(eAnimate* animation) override;
    void restart() override;

    void setAtTime(float t);
    void setAtNavi(const eString& name);
    // The name of the knot passed between prevTime and time (empty: none).
    eString naviPassed();
    // The parameter of knot i of n; a single knot lies at 0.
    static float knotTime(int index, int count) { return count > 1 ? float(index) / float(count - 1) : 0.0f; }

    static int meta(eObject* object, eMsg* msg);

    eBezierSplineNode* defaultSpline = nullptr;
    eRef<eBezierSplineNode> spline;
    float time = 0.0f;
    float prevTime = 0.0f;
    bool useDefaultSpline = true;
    bool takeSplineFromCtrl = false;

protected:
    // The owner at `time`: node-space point and heading.
    void placeOwner();
    virtual void takeSpline(eBezierSplineNode* node);
};

class eSplineExtension : public eSplineBase, public eCommitable, public eHeroSplineConstraint {
    E_CLASS(eSplineExtension)

    eSplineExtension();
    ~eSplineExtension() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void update(eAnimate*) override {}
    void restart() override;
    void commit() override;

    // The hero physics' side: after the frame's motion was added, and when it is cancelled.
    void constrainToSpline(ePoint3& position, const ePoint3& motion) override;
    void stepBack(ePoint3& position) override;
    // The parameter reached by moving along the spline by motion's length in its direction; false
    // without a point (a move nearly across the spline).
    bool advance(float t, const ePoint3& motion, float& reached, ePoint3& point);

    static int meta(eObject* object, eMsg* msg);

    float committedTime = 1e-5f;
    float committedPrevTime = 0.0f;
    float committedBackTime = 0.0f;
    float backTime = 0.0f;
    bool movementEnabled = false;
    ePoint3 committedPosition{0.0f, 0.0f, 0.0f};

protected:
    void takeSpline(eBezierSplineNode* node) override;

private:
    bool _registered = false;
};

class eSplineWalk : public eSplineBase {
    E_CLASS(eSplineWalk)

    static constexpr int LOOKUP_STEPS = 10000;

    eSplineWalk();
    ~eSplineWalk() override;

    Actor* begin(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void update(eAnimate* animation) override;
    void restart() override;

    void setAtPos(float x);
    void setAtDistance(float x);
    void setAtPercent(float p);
    void generateLookups();
    float getTimeOfGivenDistant(float x, bool fromEnd);
    float getPercent();
    float splineLength();
    void integrateByMsg(float value);

    // Natives.
    float getTime() { return time; }
    float getPrevTime() { return prevTime; }
    float getDistance() { return distance; }
    float getSpeed() { return speed.get(); }
    float timeOfDistance(float x) { return getTimeOfGivenDistant(x, false); }
    float timeOfDistanceFromEnd(float x) { return getTimeOfGivenDistant(x, true); }
    ePoint3 getTangent();
    ePoint3 getWorldTangent();
    ePoint3 getPos3f();

    static int meta(eObject* object, eMsg* msg);

    bool disableUpdate = false;
    bool useDummy = true;
    bool useDummyZ = false;
    bool follow = false;
    bool useGravity = true;
    bool moveOnGround = false;
    FloatValue speed;
    float targetingRange = 0.0f;
    float targetingSpeed = 0.0f;
    float zOffset = 0.0f;
    float gravityFactor = 100.0f;
    float turningInterpolation = 0.2f;
    bool isOnTheFloor = false;
    float lateralOffset = 0.0f;
    bool isLooped = true;
    float distance = 0.0f;
    float splineIntegrationFactor = 0.1f;
    bool strafeMode = false;
    std::int32_t loopCount = 0;
    bool useWorldSpace = false;
    bool ignoreAnimRate = false;
    eArray<float> lookup;
    bool useLookup = false;
    ePoint3 prevVelocity{0.0f, 0.0f, 0.0f};
    eSRP prevOwnerSRP = eSRP::identity();
    // The owner's eHistory when it has one.
    eRef<eHistory> history;
    // The angular velocity of the turning spring, about the owner's x, y and z.
    ePoint3 turnState{0.0f, 0.0f, 0.0f};
    bool integrateRotation = false;
    float bankVelocity = 0.0f;
    float bank = 0.0f;
    // Transforms inserted above the bones that lean into turns, and their rotations then.
    eTransform* bone1 = nullptr;
    eTransform* bone2 = nullptr;
    eQuat bone1Rotation = eQuat::identity();
    eQuat bone2Rotation = eQuat::identity();
    eString animBoneName1;
    eString animBoneName2;
    bool bankingEnabled = false;
    bool rtcRunning = false;

private:
    void reset();
    void restoreBones();
    // The lean of step dtS for the owner's local velocity.
    void lean(const ePoint3& velocityLocal, float dtS);
    // The floor under P, with the height rules of the walk; false without a floor.
    void gravityStep(const ePoint3& point);
    // The height from the history's vertical trace at P.
    void groundFromHistory(const ePoint3& point);
    // One step of the damped spring that turns the rotation towards the goal; `across` is the
    // sideways pull of the path's curvature.
    eQuat turnBySpring(const eQuat& rotation, const eQuat& goal, float across, float dtS);
    // The largest index from 1 whose table entry is at most x; 0 when none.
    int searchLookup(float x) const;
    ePoint3 tangentAt(float t);
    // The curve's integration by d from t (within the tolerance), warm-started from the walker's
    // previous step.
    float walkAlong(float t, float d, ePoint3& point, float tolerance);
    void rememberWalk(eSpline3D* curve, float t, float d, float reached, const ePoint3& point);

    // The previous step: its curve and knot count, parameter per unit of distance, and where it
    // ended.
    const eSpline3D* _walkCurve = nullptr;
    int _walkKnots = 0;
    float _walkRate = 0.0f;
    float _walkTime = -1.0f;
    ePoint3 _walkPoint{0.0f, 0.0f, 0.0f};
};
