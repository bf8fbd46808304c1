// eHorseStroking: the grooming minigame's hand. A script hands over a stroke path (a spline),
// which the gadget hangs as the node "stroke_mocap_spline" under a transform of the hero's horse;
// every frame the pad pointer's height picks a point on the path and a position constraint on the
// rider's IK goal parent holds the hand there. Missing rider transforms are a continuable error
// after which the hand is never moved; a missing horse transform leaves the path unhung until a
// script names a parent. The path node belongs to the scene; the gadget keeps a reference to it.
// Main thread only.
#pragma once

#include "lang/math/point.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

class eBezierSplineNode;
class eConstrainCtrl;
class eSpline3D;
class eTransform;

class eHorseStroking : public Gadget {
    E_CLASS(eHorseStroking)

    eHorseStroking();
    ~eHorseStroking() override;

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    // The path parameter for a pointer height y (0 at the top, 1 at the bottom).
    static float parameterFor(float y, bool invert);

    // Script interface.
    void setSpline(eSpline3D* spline);
    void activate();
    void deactivate();
    void setOffset(ePoint3 offset) { _offset = offset; }
    void setSplineParent(eTransform* parent) { _splineParent = parent; }
    void setInvertParameter(bool invert) { _invert = invert; }

    eBezierSplineNode* pathNode() const noexcept { return _pathNode.get(); }
    eConstrainCtrl* goalConstraint() const noexcept { return _constraint; }
    eTransform* splineParent() const noexcept { return _splineParent; }

    static int meta(eObject* object, eMsg* msg);

    // Script properties.
    eString horseSplineParentName;
    eString ikTargetName;
    eString ikGoalParentName;
    bool isInitialActive = true;

private:
    eTransform* findRiderTransform(const eString& name, const char* property);

    eRef<eBezierSplineNode> _pathNode;
    eRef<eSpline3D> _spline;
    ePoint3 _offset{0.0f, 0.0f, 0.0f};
    eTransform* _splineParent = nullptr;
    eTransform* _beginSplineParent = nullptr;
    eTransform* _ikTarget = nullptr;
    eTransform* _ikGoalParent = nullptr;
    eConstrainCtrl* _constraint = nullptr;
    bool _invert = false;
};
