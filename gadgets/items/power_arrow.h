// ePowerArrowGadget: the arrow model that sits on its owner while a throw is being charged. Shown,
// it follows the owner (turning halfway towards the owner's heading at every sub-step) and counts
// the frames since it was shown; the multi-target thrower turns that time into the throw distance.
// Each arrow hangs under its own child of a per-name static switch, so with several players each
// view shows only its own player's arrow. Time is in frames. Main thread only.
#pragma once

#include "engine/app/application.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

class eStaticSwitch;

class ePowerArrowGadget : public Gadget, public ePostUpdateCallback {
    E_CLASS(ePowerArrowGadget)

    static constexpr const char* SWITCH_PREFIX = "#eMultiTargetThrower_PowerArrowStaticSwitch_";
    static constexpr const char* MODEL = "pointer.ar";
    static constexpr const char* ARROW_SCRIPT = "?simulated actor powerArrow {} ";
    static constexpr float TRACK_END = 30.0f;

    ePowerArrowGadget();
    ~ePowerArrowGadget() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override;
    void onPostUpdate() override;

    void show();
    void hide();
    // One post-update with the scene's step dt.
    void follow(float dt);

    // The resource cache's loaders of the arrow actor and of its model.
    static void loadArrowActor(eRef<eRefCounter>& result, const char* name);
    static void loadArrowModel(eRef<eRefCounter>& result, const char* name);

    static int meta(eObject* object, eMsg* msg);

    eRef<Actor> arrow;
    float arrowTime = 0.0f;

private:
    bool _registered = false;
};

// The current scene's static switch of that name, attached to the scene when missing.
eStaticSwitch* sceneStaticSwitch(const eString& name);
