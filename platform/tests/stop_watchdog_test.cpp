#include "platform/stop_watchdog.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

volatile sig_atomic_t quitPosted = 0;

// What the window layer's own handler does: it only posts a quit event for the loop.
void postQuit(int) {
    quitPosted = 1;
}

void installWindowHandlers() {
    std::signal(SIGTERM, postQuit);
    std::signal(SIGINT, postQuit);
}

// A frame that never ends: the quit event is never read.
[[noreturn]] void stuckFrame() {
    for (;;)
        pause();
}

TEST(StopWatchdogDeathTest, AStuckFrameEndsASecondAfterTheSignal) {
    for (int number : {SIGTERM, SIGINT})
        EXPECT_EXIT(
            {
                installWindowHandlers();
                armStopWatchdog();
                std::raise(number);
                if (!quitPosted)
                    std::_Exit(3);
                stuckFrame();
            },
            ::testing::ExitedWithCode(1),
            "Stopped: the frame under way did not end within a second of the stop signal.\n")
            << number;
}

TEST(StopWatchdogDeathTest, ALoopThatTakesTheQuitEndsOnItsOwn) {
    EXPECT_EXIT(
        {
            installWindowHandlers();
            armStopWatchdog();
            std::raise(SIGTERM);
            stopSignalTaken();
            sleep(2);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A loop that still goes round will read the quit at its next turn: it is given the time.
TEST(StopWatchdogDeathTest, ALoopThatGoesRoundIsNotCutShort) {
    EXPECT_EXIT(
        {
            installWindowHandlers();
            armStopWatchdog();
            std::raise(SIGTERM);
            for (int turn = 0; turn < 25; ++turn) {
                stopWatchdogBeat();
                usleep(100000);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(StopWatchdogDeathTest, DefaultActionsAreLeftAlone) {
    EXPECT_EXIT(
        {
            std::signal(SIGTERM, SIG_DFL);
            armStopWatchdog();
            std::raise(SIGTERM);
            stuckFrame();
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

} // namespace
