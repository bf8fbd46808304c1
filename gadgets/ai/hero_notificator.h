// eHeroNotificator: turns two flags into events of its own actor: whether its hurt gadget lets the
// tracked object be steered ("steeringNowEnabled", "steeringNowDisabled") and whether the hero is
// invisible ("heroInvisibility", "endHeroInvisiblity"). Events report changes against the values
// read at begin. A hero that is gone, or one without a multiplayer power-up manager, sends nothing.
// Main thread only.
#pragma once

#include "script/runtime/actor/gadget.h"

class eHeroNotificator : public Gadget {
    E_CLASS(eHeroNotificator)

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override {}

    static int meta(eObject* object, eMsg* msg);

    bool prevSteering = false;
    bool steering = false;
    bool prevInvisible = false;
    bool invisible = false;

private:
    Gadget* _killer = nullptr;
    // The hero had a multiplayer power-up manager at begin.
    bool _watchesHero = false;
};
