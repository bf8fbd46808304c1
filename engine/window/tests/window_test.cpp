/*
 * Exercises the window layer from outside: the game mode text parser, the frame loop and the
 * single-instance lock. The fixtures build on the scripted clock and fatal capture at the base,
 * and a derived TearDown undoes its own part before calling the one below. For the loop, a
 * scripted device and two callbacks append to one call log, which the tests compare with the exact
 * order expected. The lock tests work on a real file in a temporary folder.
 */
#include "engine/window/device_link.h"
#include "engine/window/pads.h"
#include "engine/window/tests/window_test_support.h"
#include "engine/window/window.h"
#include "testing/scoped_environment.h"
#include "testing/temporary_folder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

class WindowLayerTest : public WindowTest {
protected:
    void TearDown() override {
        // The display record is global, so it goes back to its defaults here; otherwise a size or
        // format parsed by one test would leak into the next.
        displayRecord = eDisplayRecord{};
        resetWindowLayer();
        WindowTest::TearDown();
    }
};

TEST_F(WindowLayerTest, GameModeTextFillsTheDisplayRecord) {
    glutGameModeString("1024x768:24@75*1");
    EXPECT_EQ(displayRecord.backBufferWidth, 1024);
    EXPECT_EQ(displayRecord.backBufferHeight, 768);
    EXPECT_EQ(displayRecord.backBufferFormat, BACK_BUFFER_R8G8B8);
    EXPECT_EQ(displayRecord.refreshRate, 75);
    EXPECT_EQ(displayRecord.multiSampleType, 0);

    // Missing parts leave their fields; numbers take blanks and a sign.
    glutGameModeString(" 800x +600");
    EXPECT_EQ(displayRecord.backBufferWidth, 800);
    EXPECT_EQ(displayRecord.backBufferHeight, 600);
    EXPECT_EQ(displayRecord.refreshRate, 75);
    glutGameModeString("640x480:16*4");
    EXPECT_EQ(displayRecord.backBufferFormat, BACK_BUFFER_R5G6B5);
    EXPECT_EQ(displayRecord.multiSampleType, 4);
    glutGameModeString(nullptr);
    EXPECT_EQ(displayRecord.backBufferWidth, 640);

    EXPECT_EQ(fatalMessage([] { glutGameModeString("640x480:15"); }),
              "undefined backbuffer format type specified in fullscreen mode options");
    EXPECT_EQ(fatalMessage([] { glutGameModeString("640x480:32*17"); }),
              "undefined multisample type specified in fullscreen mode options");
}

// The loop as the shell drives it: the flags it hands down and a device that can be lost.
eLoopFlags theFlags;
// One log for the device and both callbacks, so that their relative order can be checked. It lives
// at namespace scope because the callbacks capture nothing.
std::vector<std::string> theCalls;

class ScriptedDevice : public eDeviceLink {
public:
    // Plays back the scripted states one per call and, once they run out, reports USABLE, so an
    // empty script is a healthy device.
    eDeviceState testCooperativeLevel() override {
        eDeviceState state = states.empty() ? eDeviceState::USABLE : states.front();
        if (!states.empty())
            states.erase(states.begin());
        theCalls.push_back("test");
        return state;
    }
    void onLostDevice() override { theCalls.push_back("lost"); }
    std::int32_t reset() override {
        theCalls.push_back("reset");
        int result = resets.empty() ? 0 : resets.front();
        if (!resets.empty())
            resets.erase(resets.begin());
        return result;
    }
    void onResetDevice() override { theCalls.push_back("restored"); }
    void afterReset() override { theCalls.push_back("after reset"); }

    std::vector<eDeviceState> states;
    std::vector<std::int32_t> resets;
};

class MessageLoopTest : public WindowLayerTest {
protected:
    void SetUp() override {
        WindowLayerTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
        theFlags = eLoopFlags{};
        theCalls.clear();
        setDeviceLink(&device);
        // The first frame sets quit, so a run ends after one display; without that the loop would
        // have no end here.
        glutDisplayFunc([] {
            theCalls.push_back("display");
            theFlags.quit = 1;
        });
        glutIdleFunc([] {
            theCalls.push_back("idle");
            theFlags.windowActive = true;
        });
    }
    void TearDown() override {
        // Unlinked while the fixture's device still exists, since the member is destroyed after
        // TearDown.
        setDeviceLink(nullptr);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        WindowLayerTest::TearDown();
    }

    ScriptedDevice device;
};

TEST_F(MessageLoopTest, AnInactiveWindowIdlesUntilTheShellMakesItActive) {
    messageLoop(theFlags);
    EXPECT_EQ(theCalls, (std::vector<std::string>{"idle", "test", "display"}));

    // Free-running frames go on while the window is inactive; a set quit flag runs nothing.
    theCalls.clear();
    theFlags = eLoopFlags{};
    theFlags.freeRunning = true;
    messageLoop(theFlags);
    EXPECT_EQ(theCalls, (std::vector<std::string>{"test", "display"}));
    theCalls.clear();
    // quit is still 1 from the frame before, so not even the device is tested.
    messageLoop(theFlags);
    EXPECT_TRUE(theCalls.empty());
}

TEST_F(MessageLoopTest, ALostDeviceWaitsAndAResettableOneIsResetBeforeTheNextFrame) {
    theFlags.windowActive = true;
    // A failed reset tests the device once more, so the states are used up as follows: LOST on the
    // first pass, NOT_RESET before and after the failed reset, NOT_RESET before the good one. The
    // last test finds the script empty and gets USABLE.
    device.states = {eDeviceState::LOST, eDeviceState::NOT_RESET, eDeviceState::NOT_RESET,
                     eDeviceState::NOT_RESET};
    // The first reset fails: the failure is logged with both levels, and the next pass tries again.
    device.resets = {-2005530520, 0};
    testing::internal::CaptureStdout();
    messageLoop(theFlags);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(theCalls, (std::vector<std::string>{"test", "test", "lost", "reset", "test", "test", "lost",
                                                  "reset", "restored", "after reset", "test", "display"}));
    // The message carries the device states tested around the reset, not what reset returned:
    // -2005530520 is 88760868 in hexadecimal, one less than both printed values.
    EXPECT_NE(out.find("DXRDR->reset() FAILED: pre-result=88760869, post-result=88760869"), std::string::npos)
        << out;
    EXPECT_EQ(ScriptedClock::sleeps, (std::vector<unsigned>{50, 50}));
    EXPECT_EQ(resetPending, 0);
}

// The single-instance check, with the per-user folder in a temporary place.
class SingleInstanceTest : public WindowLayerTest {
protected:
    TemporaryFolder _folder{"quill-instance"};

private:
    // Built from _folder, so it must stay declared after it; members are constructed in
    // declaration order.
    ScopedEnvironment _dataHome{"XDG_DATA_HOME", _folder.string()};
};

TEST_F(SingleInstanceTest, ALockFileThatCannotBeMadeIsAWarningNotAnotherInstance) {
    const std::filesystem::path userFolder = _folder / "Quillmere";
    struct Case {
        const char* what;
        void (*prepare)(const std::filesystem::path& userFolder);
        const char* reason;
    };
    const Case cases[] = {
        {"the per-user folder is a file",
         [](const std::filesystem::path& folder) { std::ofstream(folder) << "x"; }, "Not a directory"},
        {"the lock file is a folder",
         [](const std::filesystem::path& folder) {
             std::filesystem::create_directories(folder / "TembrallEngineWClass.lock");
         },
         "Is a directory"},
    };
    for (const Case& c : cases) {
        // The first case leaves a file where the second needs a folder, so the path is cleared
        // before each.
        std::filesystem::remove_all(userFolder);
        c.prepare(userFolder);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(isEngineWindowPresent(u"tembrall2")) << c.what;
        std::string out = testing::internal::GetCapturedStdout();
        std::string expected = std::string("WARNING: the single-instance lock file '") +
                               engineWindowLockPath() + "' cannot be made (" + c.reason +
                               "); running as the only instance.\n";
        EXPECT_NE(out.find(expected), std::string::npos) << c.what << ": " << out;
    }
}

TEST_F(SingleInstanceTest, ALockHeldElsewhereIsAnotherInstance) {
    std::filesystem::create_directories(_folder / "Quillmere");
    int other = open(engineWindowLockPath(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    // A flock lock belongs to the open file description, so this separate open conflicts with the
    // layer's own even within one process.
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(isEngineWindowPresent(u"tembrall2"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Closing the only descriptor drops the lock, so the next check can take it.
    close(other);
    EXPECT_FALSE(isEngineWindowPresent(u"tembrall2"));
}

} // namespace
