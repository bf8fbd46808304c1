// Two timing gadgets. eAnimNotyfier tells its actor when the current animation passes up to four
// frames (events notifyFrameA..D); eTicker sends its actor "tick" every interval frames while
// started, at most once per update with the remainder carried over. Main thread only.
#pragma once

#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eAnimNotyfier : public Gadget {
    E_CLASS(eAnimNotyfier)

    void update(eAnimate* animation) override;
    void restart() override;

    static int meta(eObject* object, eMsg* msg);

    std::int32_t frameA = -1, frameB = -1, frameC = -1, frameD = -1;
    bool enableDebug = false;
    std::int32_t lastTrack = -1;
    float previousTime = -0.01f;
};

class eTicker : public Gadget {
    E_CLASS(eTicker)

    void update(eAnimate* animation) override;
    void restart() override;

    void start();
    void stop() { active = false; }
    bool isActive() const noexcept { return active; }

    static int meta(eObject* object, eMsg* msg);

    float interval = 0.0f;
    bool active = false;
    float elapsed = 0.0f;
};
