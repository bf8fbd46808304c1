// eFrameTimer: measures the time between two calls in frames of 1/30 s, for animations that
// run at their own pace (the loading screen). A reset timer reports exactly one frame.
#pragma once

#include <cstdint>

// The rate of the game's frames: animation, game time and this timer count in frames of 1/30 s.
constexpr float E_FRAMES_PER_SECOND = 30.0f;

class eFrameTimer {
public:
    void reset() { _timeStamp = 0; }
    // 1.0 after a reset, otherwise 30 × the seconds since the previous call; either way the
    // timer then remembers now.
    float elapsedFrames();

private:
    std::int64_t _timeStamp = 0;
};
