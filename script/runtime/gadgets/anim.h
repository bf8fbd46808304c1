// Anim: the gadget that turns an actor's script states into animation. Begin resolves every
// state's animation name to a track of the owner's animation (with the animation-set prefix, then
// "com_"); entering a state starts its track with the gadget's blend, ease, loop and start-frame
// settings, unless that track already plays; every update watches the newest play record and
// sends the owner "finished" when the animation reached its end (or, when asked, at every loop of
// a repeating one). A geometry-variant prefix hides the meshes of other variants. A missing
// animation is a continuable error ("-lac": a warning, once per name, and track 0 plays).
// Main thread only.
#pragma once

#include "lang/msg.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eNode;

// What a state's animation name resolves to.
struct eStateAnimation {
    // -1: none.
    int index = -1;
    std::uint8_t loop = 0;
    // The name after a "loop " word.
    eString name;
};

class Anim : public Gadget {
    E_CLASS(Anim)

    Anim();

    Actor* begin(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void onStateEnter(State* entered) override;
    void setShiftParams(State* state, const ShiftRecord& shift) override;
    void update(eAnimate* animation) override;
    void restart() override;

    // Starts a track directly (riding links use it too).
    void play(std::uint8_t loop, int trackIndex, float blend, float latencyFrames, float easeFrom,
              float easeTo);
    // The track of the state's animation (outward to the first enclosing state that names one);
    // report off: no error, no warning, -1 when not found.
    eStateAnimation resolveStateAnimation(State* state, Actor* actor, bool report);
    // The geometry-variant filter.
    bool showsNode(eNode* node) const;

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
    eRef<eFloatMsg> finishedMsg;

    // Tests: the generator of random start frames, shared by every Anim.
    static void seedRandomFrames(std::uint32_t seed) noexcept;

private:
    void sendFinished();
};
