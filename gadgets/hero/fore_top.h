// eForeTop: a secondary swing of eleven bones of the owner ("Bone01" to "Bone11") driven by the
// motion of the chain's root (Bone03) and tip (Bone11): one damped spring turns three bones about
// z, another six bones about y (three each way). No rigid bodies; it runs in the per-frame update
// and only while the observer is within 3000 units. Main thread only.
#pragma once

#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "script/runtime/actor/gadget.h"

class eTransform;

class eForeTop : public Gadget {
    E_CLASS(eForeTop)

    static constexpr int BONES = 11;
    // Indices into the bone table, in its stored order.
    enum : int { B04, B03, B05, B06, B10, B11, B01, B08, B07, B09, B02 };

    eForeTop() = default;

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    void restartForeTop();
    // One update with the frame step and whether the observer is near; the update's body.
    void swing(float step);

    eTransform* bone(int index) const noexcept { return _bones[index]; }
    float angle1() const noexcept { return _angle1; }
    float angle2() const noexcept { return _angle2; }
    float speed1() const noexcept { return _w1; }
    float speed2() const noexcept { return _w2; }
    // The sub-steps the last swing took.
    int lastSubSteps() const noexcept { return _lastSubSteps; }

private:
    eTransform* _bones[BONES] = {};
    eQuat _initialRotations[BONES] = {};
    ePoint3 _initialPositions[BONES] = {};
    float _w1 = 0.0f;
    float _angle1 = 0.0f;
    float _w2 = 0.0f;
    float _angle2 = 0.0f;
    ePoint3 _rootVelocity = ePoint3(0.0f, 0.0f, 0.0f);
    ePoint3 _tipVelocity = ePoint3(0.0f, 0.0f, 0.0f);
    ePoint3 _previousRootVelocity = ePoint3(0.0f, 0.0f, 0.0f);
    ePoint3 _previousTipVelocity = ePoint3(0.0f, 0.0f, 0.0f);
    int _lastSubSteps = 0;
};
