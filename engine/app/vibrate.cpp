/*
 * Turns script messages and calls from game code into powers for the pad's rumble. The message
 * handler starts and stops the motors of an eVibrate or sets its times; update() then runs once
 * per step of the animation, either playing the pack or counting the timers until they end a
 * vibration. Beside the gadgets, a list of owners shared by the whole program keeps the rumble on
 * until the last owner lets go. Both ways meet in rumbleLeft and rumbleRight, so the most recent
 * call decides.
 */
#include "engine/app/vibrate.h"

#include "engine/anim/animate.h"
#include "engine/app/pad_frame.h"
#include "engine/window/pads.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "lang/switch_table.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/message_float.h"
#include "script/vocabulary/option_text.h"

#include <cmath>

namespace {

// Declared ahead because the class record below names the handler, while its body needs helpers
// that come later.
int vibrateMsgHandler(eObject* object, eMsg* msg);

} // namespace

E_TABLE_CLASS_RECORD(eVibrate, Gadget, eCreate<eVibrate>, vibrateMsgHandler);

namespace {

// The entries are compared as addresses here and not followed. Their order carries no meaning, as
// removal reshuffles it.
eArray<eObject*> theRumbleOwners;

// setPadRumble reads only its last argument; the third names the motor (1 left, 0 right).
void rumbleLeft(int power) {
    setPadRumble(0, 0, 1, power);
}
void rumbleRight(int power) {
    setPadRumble(0, 0, 0, power);
}

// "-novbr" switches vibration off for the run; answers as the class handlers do.
int takeVibrationSwitch(eMsg* msg) {
    // dispatchSwitch wants an object to act on, but this switch changes a global setting, so an
    // empty one is passed.
    struct Unused {};
    static constexpr eSwitch<Unused, int> SWITCHES[] = {
        {"-novbr", eSwitchMatch::EQUALS,
         [](Unused&, const char*, const char*) {
             setVibrationEnabled(false);
             return 1;
         }},
    };
    eString option;
    // -1 means "not mine" and lets the caller hand the message to the base class, just like an
    // option that matches no switch.
    if (!optionText(msg, option))
        return -1;
    Unused unused;
    return dispatchSwitch(SWITCHES, unused, option.c_str(), eSwitchCase::EXACT, -1);
}

// Gives a member's distance from the eObject part of the gadget, not from the start of eVibrate,
// so it can be added to an eObject pointer. The buffer only supplies addresses; no gadget is built
// in it.
template <class Member>
int offsetOf(Member eVibrate::*member) {
    alignas(eVibrate) static unsigned char probe[sizeof(eVibrate)];
    auto* object = reinterpret_cast<eVibrate*>(probe);
    return int(reinterpret_cast<unsigned char*>(&(object->*member)) -
               reinterpret_cast<unsigned char*>(static_cast<eObject*>(object)));
}

// The defaults given here repeat the member initialisers in the class and must be changed together
// with them. A null type marks a message that carries no value.
void declareInterface(eEnumMsg* visitor) {
    visitor->enumMessage("beginVibrateL", &eFloat::typeInfo);
    visitor->enumMessage("beginVibrateR", nullptr);
    visitor->enumMessage("endVibrateL", nullptr);
    visitor->enumMessage("endVibrateR", nullptr);
    visitor->enumMessage("setLeftTime", &eFloat::typeInfo);
    visitor->enumMessage("setRightTime", &eFloat::typeInfo);
    visitor->enumMessage("beginPack", &eFloat::typeInfo);
    visitor->enumMessage("endPack", nullptr);
    visitor->enumFloatProp("packTime0", offsetOf(&eVibrate::packTime0), 4.0f);
    visitor->enumFloatProp("packTime1", offsetOf(&eVibrate::packTime1), 10.0f);
    visitor->enumFloatProp("packTime2", offsetOf(&eVibrate::packTime2), 18.0f);
    visitor->enumFloatProp("packTime3", offsetOf(&eVibrate::packTime3), 25.0f);
    visitor->enumFloatProp("packPower0", offsetOf(&eVibrate::packPower0), 0.7f);
    visitor->enumFloatProp("packPower1", offsetOf(&eVibrate::packPower1), 0.5f);
    visitor->enumFloatProp("packPower2", offsetOf(&eVibrate::packPower2), 0.3f);
    visitor->enumFloatProp("packPower3", offsetOf(&eVibrate::packPower3), 0.1f);
    visitor->enumBoolProp("packIsLooped", offsetOf(&eVibrate::packIsLooped), false);
}

// The messages of one gadget; -1 for a name that is not its own. A value message without its
// eFloat box is taken and changes nothing.
int handleGadgetMessage(eVibrate& gadget, const eString& name, eMsg* msg) {
    float value = 0.0f;
    if (name == "beginVibrateR") {
        gadget.beginVibrateR();
    } else if (name == "beginVibrateL") {
        // Clamping comes before scaling: 0.5 gives int(127.5) = 127 and 2.0 gives 255. A value
        // below 1/255, such as 0.003, becomes power 0, which is off.
        if (carriedFloat(msg, value))
            gadget.beginVibrateL(int((value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value) * 255.0f));
    } else if (name == "setLeftTime") {
        if (carriedFloat(msg, value))
            gadget.leftTime = value;
    } else if (name == "setRightTime") {
        if (carriedFloat(msg, value))
            gadget.rightTime = value;
    } else if (name == "endVibrateL") {
        gadget.endVibrateL();
    } else if (name == "endVibrateR") {
        gadget.endVibrateR();
    } else if (name == "beginPack") {
        // This just rewinds the pack's clock and arms it; the first power goes out in the next
        // update().
        gadget.packTime = 0.0f;
        gadget.packActive = true;
    } else if (name == "endPack") {
        // The flag has to be cleared along with the motors, or the next update() would start the
        // left one again.
        gadget.packActive = false;
        gadget.endVibrateL();
        gadget.endVibrateR();
    } else {
        return -1;
    }
    return 1;
}

int vibrateMsgHandler(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "parseOption") {
        if (takeVibrationSwitch(msg) == 1)
            return 1;
    } else if (name == "enum") {
        // There is no return here: the message goes on to the base handler, so that Gadget can add
        // its own entries.
        if (msg->isKindOf(&eEnumMsg::typeInfo))
            declareInterface(static_cast<eEnumMsg*>(msg));
    } else if (object && object->isKindOf(&eVibrate::typeInfo)) {
        int answer = handleGadgetMessage(*static_cast<eVibrate*>(object), name, msg);
        if (answer != -1)
            return answer;
    }
    return Gadget::typeInfo.handler()(object, msg);
}

} // namespace

void eVibrate::beginVibrateL(int power) {
    if (!vibrationEnabled())
        return;
    rumbleLeft(power);
    // Each start sets the timer back to zero, so repeated starts prolong a vibration instead of
    // adding up.
    leftElapsed = 0.0f;
    leftOn = true;
}

void eVibrate::beginVibrateR() {
    if (!vibrationEnabled())
        return;
    // The right motor has no adjustable power: 1 is enough, since any power above 0 means on.
    rumbleRight(1);
    rightElapsed = 0.0f;
    rightOn = true;
}

void eVibrate::endVibrateL() {
    if (!vibrationEnabled())
        return;
    rumbleLeft(0);
    leftOn = false;
}

void eVibrate::endVibrateR() {
    if (!vibrationEnabled())
        return;
    rumbleRight(0);
    rightOn = false;
}

void eVibrate::runPack() {
    // A looped pack without a positive length has no cycle to wrap into: it plays as unlooped.
    if (packIsLooped && packTime3 > 0.0f)
        packTime = std::fmod(packTime, packTime3);
    // Each step includes its upper end. With the defaults, time 4 still plays 0.7, sent as
    // int(178.5) = 178, and anything after 4 up to 10 plays 0.5, sent as 127. A looped pack at 26
    // has been wrapped to 26 - 25 = 1, back in the first step.
    float t = packTime;
    float power;
    if (t <= packTime0)
        power = packPower0;
    else if (t <= packTime1)
        power = packPower1;
    else if (t <= packTime2)
        power = packPower2;
    else if (t <= packTime3)
        power = packPower3;
    else
        return;
    // Sent again on every update, which also keeps leftElapsed at zero while the pack plays.
    beginVibrateL(int(power * 255.0f));
}

void eVibrate::update(eAnimate* animation) {
    // Without an animation the step is 0: a pack repeats its current power and no timer moves on.
    float step = animation ? animation->frameStep() : 0.0f;
    if (packActive) {
        // Played before the clock advances, so that a new pack starts at time 0. The left timer
        // rests meanwhile, because the pack owns that motor.
        runPack();
        packTime += step;
    } else if (leftOn && leftTime > 0.0f) {
        leftElapsed += step;
        if (leftElapsed >= leftTime)
            endVibrateL();
    }
    // The right timer runs beside a pack. With rightTime 5 and a step of 1 the fifth update ends
    // the vibration; a time of 0 or less means it does not end by itself.
    if (rightOn && rightTime > 0.0f) {
        rightElapsed += step;
        if (rightElapsed >= rightTime)
            endVibrateR();
    }
}

void eVibrate::onStateEnter(State*) {}

void eVibrate::end(Actor* owner, State* state) {
    theRumbleOwners.clear();
    // Called directly because the two endVibrate calls return early while vibration is disabled;
    // updatePads() follows once the power is off.
    rumbleRight(0);
    endVibrateL();
    endVibrateR();
    updatePads();
    Gadget::end(owner, state);
}

void eVibrate::restart() {
    packActive = false;
    endVibrateL();
    endVibrateR();
    rumbleRight(0);
}

const eArray<eObject*>& rumbleOwners() {
    return theRumbleOwners;
}

// A repeated request leaves a single entry, so one release is enough. A release by somebody who
// holds nothing changes no entry, and the rumble stops only if the list is empty.
void requestPadRumble(eObject* owner, bool on) {
    int index = theRumbleOwners.find(owner);
    if (on) {
        if (index < 0)
            theRumbleOwners.push(owner);
        rumbleRight(1);
        return;
    }
    if (index >= 0) {
        // The last owner moves into the gap, so a, b, c without a becomes c, b. For a single owner
        // this copies the entry onto itself before it is removed.
        theRumbleOwners[index] = theRumbleOwners.last();
        theRumbleOwners.removeAt(theRumbleOwners.count() - 1);
    }
    if (theRumbleOwners.isEmpty())
        rumbleRight(0);
}

void stopPadRumble() {
    theRumbleOwners.clear();
    // The power goes to 0 before updatePads(), so that the update already works with the off
    // state.
    rumbleRight(0);
    updatePads();
    stopWiimoteRumble();
}
