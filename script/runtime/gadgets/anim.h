// Anim: the gadget that turns an actor's script states into animation. This is its least
// form while the animation tracks are not built: its whole script interface (properties,
// messages, the event "finished", statuses and natives) so scripts compile against it; begin
// marks every state as having no track (animIndex -1), so entering a state starts nothing;
// its statuses answer false and its natives 0. It keeps the shift parameters the state
// machine hands it.
#pragma once

#include "script/runtime/actor/gadget.h"

#include <cstdint>

class Anim : public Gadget {
    E_CLASS(Anim)

    Anim();

    Actor* begin(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void onStateEnter(State* entered) override;
    void setShiftParams(State* state, const ShiftRecord& shift) override;
    void restart() override;

    float getFrame();
    float getRange();

    static int meta(eObject* object, eMsg* msg);
    // "-lac": a missing animation is a warning; "-lua": actors list the tracks they use.
    static bool lenientAnimCheck() noexcept;
    static bool listUsedAnims() noexcept;

    float latency = 0.0f;
    float loopCount = 1.0f;
    float startFrame = 0.0f;
    float endFrame = -1.0f;
    std::int32_t currentTrack = -1;
    float blendEaseFrom = 0.0f;
    float blendEaseTo = 0.0f;
    float blendTime = 0.0f;
    float shiftBlendTime = 0.0f;
    std::uint8_t shiftEaseFrom = 0;
    std::uint8_t shiftEaseTo = 0;
    std::uint8_t shiftParamCount = 0;
    bool allowLatencyTrackingSingle = false;
    bool allowLatencyTrackingRepeat = false;
    bool finished = false;
    bool useRandomFrame = false;
    bool sendFinishedInLooping = false;
    eString prefix;
    eString altGeoPrefix;
    float lastBlendTime = 0.0f;
    float lastEaseFrom = 0.0f;
    float lastEaseTo = 0.0f;
    std::int32_t loopType = -1;
    bool dirty = false;
    // The rate "setRate" asked for, and its blend time.
    float rate = 1.0f;
    float rateBlendTime = 0.0f;
};
