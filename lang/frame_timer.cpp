/*
 * Turns the monotonic time between two calls into a count of frames.
 */
#include "lang/frame_timer.h"

#include <chrono>

namespace {

// Nanoseconds of the monotonic clock, never 0 (0 marks a reset timer).
std::int64_t timeStampNow() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::int64_t stamp = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    return stamp != 0 ? stamp : 1;
}

} // namespace

float eFrameTimer::elapsedFrames() {
    std::int64_t now = timeStampNow();
    float frames = 1.0f;
    // A gap of 50 ms is 50,000,000 ns, or 0.05 s, and gives 1.5 frames.
    if (_timeStamp != 0)
        frames = E_FRAMES_PER_SECOND * static_cast<float>(static_cast<double>(now - _timeStamp) * 1e-9);
    _timeStamp = now;
    return frames;
}
