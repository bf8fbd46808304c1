// Shared by the window layer's tests and the shell's above it: a scripted counter and sleep,
// and a fixture that turns fatal reports into a test exception and answers every dialog
// unattended.
#pragma once

#include "engine/window/timer.h"
#include "platform/fatal_error.h"
#include "platform/unattended.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct TestFatal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] inline void throwTestFatal(const char* message) {
    throw TestFatal(message);
}

// The message of the fatal report that `action` raises.
template <typename Action>
std::string fatalMessageOf(Action&& action) {
    try {
        action();
    } catch (const TestFatal& fatal) {
        return fatal.what();
    }
    ADD_FAILURE() << "expected a fatal report";
    return {};
}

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

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        _thrower = getErrorfThrower();
        _throws = getErrorfThrows();
        setErrorfThrower(throwTestFatal);
        setErrorfThrows(true);
        setErrorfQuiet(true);
        setUnattended(true);
        ScriptedClock::install();
    }
    void TearDown() override {
        ScriptedClock::uninstall();
        setErrorfThrower(_thrower);
        setErrorfThrows(_throws);
        setErrorfQuiet(false);
        setUnattended(false);
    }

private:
    ErrorfThrower _thrower = nullptr;
    bool _throws = true;
};
