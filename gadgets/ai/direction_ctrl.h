// eDirectionCtrl: classifies a target (the hero, the actor's last attacker or the camera) as left or
// right of, in front of or behind, above or below its actor, and answers distance queries against
// the hero, the tracker player and every player's hero. Main thread only.
#pragma once

#include "lang/math/point.h"
#include "script/runtime/actor/gadget.h"

class eTransform;

class eDirectionCtrl : public Gadget {
    E_CLASS(eDirectionCtrl)

    static constexpr int LEFT = 0x1;
    static constexpr int RIGHT = 0x2;
    static constexpr int FRONT = 0x4;
    static constexpr int BACK = 0x8;
    static constexpr int TOP = 0x10;
    static constexpr int BOTTOM = 0x20;

    Actor* begin(Actor* owner, State* state) override;
    void onStateEnter(State* entered) override;
    bool status(const eString& name, eObject* argument) override;

    // The side bits of target (null: the default target); 0 without one. sideDistance gets the
    // distance from the actor's side plane.
    int classify(eTransform* target, float& sideDistance);
    int classifyCamera(float& sideDistance);
    bool isLeaderInDistant(float r);

    static int meta(eObject* object, eMsg* msg);

    float frontDistance = 0.0f;
    float topDistance = 0.0f;
    bool useLocalSRP = true;
    bool useLastAttackerInsteadOfHero = false;

private:
    // The hero, or with useLastAttackerInsteadOfHero and a hurt gadget its last attacker (even null).
    Actor* target() const;
    Gadget* _killer = nullptr;
};
