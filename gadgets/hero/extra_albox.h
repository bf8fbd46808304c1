// eExtraAlbox, a stand-in until the hero's collision gadgets are built: a much larger collision
// box that follows its actor, so that queries (the camera target's floor trace) run over
// everything in a wide column around the actor. The box hangs on a disabled group under the actor
// that collides with nothing; begin queues its entry into the scene's axis lists. Not built yet:
// the precipice check and "quickLoadNotification". Main thread only.
#pragma once

#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

class eALBox;
class eGroup;

class eExtraAlbox : public Gadget {
    E_CLASS(eExtraAlbox)

    eExtraAlbox();
    ~eExtraAlbox() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    bool wantsScriptUpdate() override { return true; }

    static int meta(eObject* object, eMsg* msg);

    // The extra box; null before begin.
    eALBox* box() const;
    eGroup* group() const noexcept { return _group.get(); }

    // Half width and half height of the box.
    float r = 350.0f;
    float h = 20000.0f;

private:
    // The actor's position plus and minus (r, r, h), minimum corner first.
    void boundsAround(float bounds[6]) const;

    eRef<eGroup> _group;
};
