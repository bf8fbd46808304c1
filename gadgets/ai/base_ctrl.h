// The sensing controls of enemy and NPC scripts: eBaseCtrl answers whether the hero is in sight,
// inside a radius or at the actor's height and turns the actor; eEmptyCtrl walks straight ahead at
// a constant speed; eTargeting keeps turning (and optionally pitching) towards the hero. Z is up and
// an actor faces its local (0, -1, 0). Without a hero every hero query is false. Main thread only.
#pragma once

#include "engine/scene/core/transform.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

// True when the horizontal part of v lies within halfAngle degrees of the horizontal part of
// forward, the wrap at +-180 degrees included.
bool inViewCone(const ePoint3& forward, const ePoint3& v, float halfAngle);

class eBaseCtrl : public Gadget {
    E_CLASS(eBaseCtrl)

    Actor* begin(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void restart() override;

    // The rotation about +Z that faces away from v (yaw = heading of v), turned from the actor's
    // present yaw by at most maxTurnAngle x factor degrees; pitch and roll are dropped.
    eQuat turnToward(const ePoint3& v, float factor) const;
    void rotate(float degrees);
    void restartPosition();
    void setEyeSource(eTransform* eye) { _eye = eye; }
    eTransform* eyeSource() const noexcept { return _eye.get(); }

    static int meta(eObject* object, eMsg* msg);

    float maxTurnAngle = 32.0f;

private:
    // Held counted so that a node leaving the scene never leaves a dangling eye.
    eRef<eTransform> _eye;
};

class eEmptyCtrl : public eBaseCtrl {
    E_CLASS(eEmptyCtrl)

    void update(eAnimate* animation) override;

    static int meta(eObject* object, eMsg* msg);

    float speed = 0.0f;
};

class eTargeting : public eEmptyCtrl {
    E_CLASS(eTargeting)

    void update(eAnimate* animation) override;

    static int meta(eObject* object, eMsg* msg);

    float pitchInterpolationFactor = 0.0f;
};
