// eExtraAlbox: a much larger collision box that follows its actor, so that queries (the camera
// target's floor trace, the hero's precipice check) run over everything in a wide column around
// and below the actor. The box hangs on a disabled group under the actor that collides with
// nothing; begin queues its entry into the scene's axis lists. checkPrecipice is the hero
// physics' question whether there is ground below. Main thread only.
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

    // Results of checkPrecipice.
    static constexpr int GROUND = 0;
    static constexpr int NOTHING_BELOW = 1;
    static constexpr int PRECIPICE_ABOVE = 2;
    // Whether there is ground in the column below the actor: a cylinder of height h under the actor
    // whose radius r shrinks with the time elapsed since the check began (frames), down to r / 70
    // (faster with a higher speed). A PRECIPICE surface within 100 below the actor answers
    // PRECIPICE_ABOVE; one lower counts as ground.
    int checkPrecipice(float elapsed, float speed);
    // Centres the box on the actor again.
    void recentre();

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
