/*
 * Computes how late a packet is against the steady clock and words a warning when the figure
 * leaves the range 0 to 10.
 */
#include "game/framework/net/net_latency.h"

#include "engine/anim/animate.h"

#include <chrono>
#include <cstdio>

std::uint64_t netClockMicros() {
    using namespace std::chrono;
    return std::uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

float latency30(std::uint64_t clientClock, std::int64_t timeBase, std::uint64_t serverStamp) noexcept {
    // The unsigned subtraction may wrap; the signed cast turns a stamp ahead of the clock into a
    // small negative value. 100000 microseconds late gives 3.0.
    auto micros = std::int64_t(clientClock - std::uint64_t(timeBase) - serverStamp);
    return float(double(micros) * eAnimate::FRAMES_PER_SECOND / 1e6);
}

std::string latencyWarning(float latency, int frameID) {
    // Below -1 is tested first, so -0.5 falls through to the last text.
    const char* what = latency < -1.0f   ? "latency30 < -1: "
                       : latency > 10.0f ? "latency30 > 10: "
                       : latency < 0.0f  ? "latency30 < 0: "
                                         : nullptr;
    if (!what)
        return {};
    char text[96];
    std::snprintf(text, sizeof text, "%s%g, frameID = %i", what, double(latency), frameID);
    return text;
}
