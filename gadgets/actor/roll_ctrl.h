// eRollCtrl: banks and pitches a transform node of its actor from the actor's turning (or, in
// the acceleration mode, from its change of motion), through an eExtraRotMultiCtrl installed on
// the node by "setTransform". It needs the actor's eHistory. A wrapper the gadget installed is
// taken off again at end (or when the gadget dies first), giving the node back the controller it
// had; a wrapper it found on the node belongs to whoever put it there. Main thread only.
#pragma once

#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

class eExtraRotMultiCtrl;
class eHistory;
class ePadGadget;
class eTransform;
template <class T>
class eCtrl;
struct eSRP;

class eRollCtrl : public Gadget {
    E_CLASS(eRollCtrl)

    eRollCtrl();
    ~eRollCtrl() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    void setTransform(eTransform* transform);

    static int meta(eObject* object, eMsg* msg);

    float rollFactor = 0.0f;
    float maxRoll = 0.0f;
    float interpolation = 0.25f;
    bool active = false;
    int axsis = 1;
    eRef<eTransform> node;
    eQuat previousRotation = eQuat::identity();
    eRef<eExtraRotMultiCtrl> rotCtrl;
    ePadGadget* padGadget = nullptr;
    eHistory* history = nullptr;
    float rollRate = 0.0f, roll = 0.0f, pitchRate = 0.0f, pitch = 0.0f;
    ePoint3 previousMotion{0.0f, 0.0f, 0.0f};
    bool useVelocityInCalcul = false;

private:
    void updateTurning();
    void updateAcceleration();
    // Gives the node back its controller when the wrapper is the gadget's own and still on it.
    void takeOffWrapper();

    // What the node held before the gadget's own wrapper; meaningful while _ownsWrapper.
    eRef<eCtrl<eSRP>> _previous;
    bool _ownsWrapper = false;
};
