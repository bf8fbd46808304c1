/*
 * Compares a running time with set marks on every update and sends the owning actor an event when
 * one is passed. eAnimNotyfier reads its time from the head play record of the animation and keeps
 * the previous reading to find the frames in between. eTicker adds up frame steps itself and
 * counts only between start and stop. In both, restart clears the stored time, so nothing carries
 * over into the next run.
 */
#include "gadgets/actor/anim_timers.h"

#include "engine/anim/animate.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <cmath>
#include <iostream>

E_TABLE_CLASS_RECORD(eAnimNotyfier, Gadget, eCreate<eAnimNotyfier>, eAnimNotyfier::meta);
E_TABLE_CLASS_RECORD(eTicker, Gadget, eCreate<eTicker>, eTicker::meta);

namespace {

// Indexed together with the frames array in update, so the order must stay that of frameA to
// frameD.
constexpr const char* FRAME_EVENTS[4] = {"notifyFrameA", "notifyFrameB", "notifyFrameC", "notifyFrameD"};

} // namespace

void eAnimNotyfier::update(eAnimate* animation) {
    Actor* actor = owner();
    eAnimate* state = animation ? animation : (actor ? actor->animation() : nullptr);
    if (!state)
        return;
    const ePlayRecord& record = state->head();
    // Times of different tracks can't be compared. Going back to just below zero lets a mark on
    // frame 0 fire on the new track, since -0.01 < 0 <= t.
    if (record.trackIndex != lastTrack)
        previousTime = -0.01f;
    lastTrack = record.trackIndex;
    const float length = record.rangeEnd - record.rangeStart;
    float t = record.frame - record.rangeStart;
    // An empty range skips the wrap: fmod by zero gives NaN, and every comparison below would then
    // fail.
    if (length > 0.0f)
        t = std::fmod(t, length);
    if (enableDebug)
        std::cout << "CT = " << t << " PT = " << previousTime << "\n";
    const std::int32_t frames[4] = {frameA, frameB, frameC, frameD};
    const bool backwards = state->getRate() < 0.0f;
    for (int i = 0; i < 4; ++i) {
        const float frame = float(frames[i]);
        // The interval excludes the previous time and includes the current one, so a mark landed
        // on exactly isn't reported again by the next update. Forwards from 9 to 12, a mark at 12
        // fires and one at 9 does not; backwards from 12 to 9 it is the other way round.
        const bool passed =
            backwards ? previousTime > frame && frame >= t : previousTime < frame && frame <= t;
        if (!passed)
            continue;
        if (!backwards && i == 0 && enableDebug)
            std::cout << "CT = " << t << " PT =  " << previousTime << " FRAME =" << frame << "\n";
        if (actor)
            sendMsg(actor, FRAME_EVENTS[i]);
    }
    previousTime = t;
}

void eAnimNotyfier::restart() {
    Gadget::restart();
    lastTrack = -1;
    previousTime = -0.01f;
}

int eAnimNotyfier::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumIntProp("frameA", propertyOffset(&eAnimNotyfier::frameA), -1);
        v->enumIntProp("frameB", propertyOffset(&eAnimNotyfier::frameB), -1);
        v->enumIntProp("frameC", propertyOffset(&eAnimNotyfier::frameC), -1);
        v->enumIntProp("frameD", propertyOffset(&eAnimNotyfier::frameD), -1);
        v->enumBoolProp("enableDebug", propertyOffset(&eAnimNotyfier::enableDebug), false);
        for (const char* event : FRAME_EVENTS)
            v->enumEvent(event, nullptr);
    }
    return Gadget::typeInfo.handler()(object, msg);
}

void eTicker::start() {
    // Starting a ticker that is already running also begins its interval anew.
    active = true;
    elapsed = 0.0f;
}

void eTicker::update(eAnimate* animation) {
    Actor* actor = owner();
    if (!active || !actor)
        return;
    if (interval == 0.0f) {
        sendMsg(actor, "tick");
        return;
    }
    // Without an animation argument the actor must have one of its own, as its pointer is used
    // unchecked.
    elapsed += animation ? animation->frameStep() : actor->animation()->frameStep();
    // With an interval of 10 and steps of 4, the sum reaches 12 on the third update, ticks and
    // keeps 2. It then goes to 6 and 10, which is not yet above the interval, and ticks at 14.
    if (elapsed > interval) {
        elapsed -= interval;
        sendMsg(actor, "tick");
    }
}

void eTicker::restart() {
    Gadget::restart();
    active = false;
    elapsed = 0.0f;
}

int eTicker::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    auto* ticker = object && object->isKindOf(&typeInfo) ? static_cast<eTicker*>(object) : nullptr;
    if (name == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumFloatProp("interval", propertyOffset(&eTicker::interval), 0.0f);
        v->enumEvent("tick", nullptr);
        v->enumMessage("start", nullptr);
        v->enumMessage("stop", nullptr);
    } else if (ticker && name == "start") {
        ticker->start();
        return 1;
    } else if (ticker && name == "stop") {
        ticker->stop();
        return 1;
    }
    // The enum message comes through here as well, so the base class can add its own entries.
    return Gadget::typeInfo.handler()(object, msg);
}
