// Pad vibration above the input module's one vibration-wanted flag: the script gadget eVibrate
// (a left and a right motor, each ending by itself after a number of frames, and packs: timed
// sequences of four power steps), and the functions through which game code holds vibration on
// for an owner (requestPadRumble) or stops it whatever holds it (stopPadRumble). Every power
// ends in the same flag: above zero means on. While vibrationEnabled (pads.h) is false the
// motor operations do nothing and "-novbr" clears it. Times are frames (30 a second) of the
// owner's animation part. Main thread only.
#pragma once

#include "lang/array.h"
#include "script/runtime/actor/gadget.h"

class eVibrate : public Gadget {
    E_CLASS(eVibrate)

    eVibrate() = default;

    // Stops every vibration, forgets every holder of rumbleOwners, then the base's end.
    void end(Actor* owner, State* state) override;
    void onStateEnter(State* entered) override;
    // Advances the pack or the left timer, and the right timer, by the animation's frame step.
    void update(eAnimate* animation) override;
    // Stops the vibration and the pack; the holders stay.
    void restart() override;

    // power 0-255; vibration wanted when it is above 0.
    void beginVibrateL(int power);
    void beginVibrateR();
    void endVibrateL();
    void endVibrateR();
    // The power step of the pack at packTime, as a left vibration.
    void runPack();

    float leftTime = 5.0f;
    float rightTime = 5.0f;
    float leftElapsed = 0.0f;
    float rightElapsed = 0.0f;
    bool leftOn = false;
    bool rightOn = false;
    bool packActive = false;
    bool packIsLooped = false;
    float packTime = 0.0f;
    // The upper ends of the four steps, and their powers 0-1.
    float packTime0 = 4.0f;
    float packTime1 = 10.0f;
    float packTime2 = 18.0f;
    float packTime3 = 25.0f;
    float packPower0 = 0.7f;
    float packPower1 = 0.5f;
    float packPower2 = 0.3f;
    float packPower3 = 0.1f;
};

// The objects that hold vibration on through requestPadRumble, each at most once (plain
// pointers, no references).
const eArray<eObject*>& rumbleOwners();

// On: owner holds vibration on. Off: owner lets go; vibration stops when nobody holds it.
void requestPadRumble(eObject* owner, bool on);
// Forgets every holder, stops the vibration and sends the off command to the remotes at once.
void stopPadRumble();
