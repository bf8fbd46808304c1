// Shared by the window layer's tests and the shell's above it: fatal reports thrown quietly
// (testing/fatal_capture.h), with a scripted counter and sleep in place of the real clock.
#pragma once

#include "engine/window/timer.h"
#include "testing/fatal_capture.h"

#include <cstdint>
#include <vector>

// A counter at 1 MHz that moves only when told, and a sleep that advances it.
struct ScriptedClock {
    static constexpr std::int64_t FREQUENCY = 1000000;
    static inline std::int64_t now = 0;
    static inline std::vector<unsigned> sleeps;
    // Ticks every read adds (a clock that runs while somebody waits on it).
    static inline std::int64_t perRead = 0;

    static std::int64_t read() { return now += perRead; }
    static void sleep(unsigned milliseconds) {
        sleeps.push_back(milliseconds);
        now += std::int64_t(milliseconds) * FREQUENCY / 1000;
    }
    static void install() {
        now = 0;
        perRead = 0;
        sleeps.clear();
        setCounterSource(read, FREQUENCY);
        setSleepFunction(sleep);
    }
    static void uninstall() {
        setCounterSource(nullptr, 0);
        setSleepFunction(nullptr);
    }
};

class WindowTest : public FatalReportTest {
protected:
    void SetUp() override { ScriptedClock::install(); }
    void TearDown() override { ScriptedClock::uninstall(); }
};
