// The program as a whole: each test starts the executable (or its test host) headless, with a
// per-user folder of its own, and checks what it prints and how it ends.
#include "app/tests/run_process.h"
#include "engine/window/tests/scripted_wiimote.h"
#include "game/framework/progress/level_list.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace e2e;

class EndToEnd : public ::testing::Test {
protected:
    std::vector<std::string> environment(const char* scenario) const {
        std::vector<std::string> variables = displayVariables();
        variables.push_back("XDG_DATA_HOME=" + _folder.string());
        variables.push_back("QUILL_UNATTENDED=1");
        if (scenario)
            variables.push_back(std::string("QUILL_TEST_SCENARIO=") + scenario);
        // Under the leak checker, a run that opens the window ends with two allocations of the
        // system's GL driver that it never frees (its module is already unloaded when the
        // report is made); the runs without a window keep the check.
        if (!scenario || std::string(scenario) == "quit-after-frames" ||
            std::string(scenario) == "engine-frames" || std::string(scenario) == "pad-buttons")
            variables.push_back("ASAN_OPTIONS=detect_leaks=0");
        return variables;
    }

    Outcome runHost(const char* scenario, const std::vector<std::string>& arguments,
                    const std::string& name = "run") {
        Process process(TEST_HOST_PATH, arguments, environment(scenario), _folder.path(), name);
        return process.wait();
    }

    fs::path lockPath() const { return _folder / "Quillmere" / "TembrallEngineWClass.lock"; }

    // True once another process holds the engine window's lock.
    bool windowIsHeld() const {
        int file = open(lockPath().c_str(), O_RDWR);
        if (file < 0)
            return false;
        bool held = flock(file, LOCK_EX | LOCK_NB) != 0;
        if (!held)
            flock(file, LOCK_UN);
        close(file);
        return held;
    }

    TemporaryFolder _folder{"quill-e2e"};
};

TEST_F(EndToEnd, InitThatFailsEndsCleanlyWithoutAWindow) {
    Outcome outcome = runHost("init-fails", {"-nopcf", "level"});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.out, "starting velk:tembrall\n"
                           "WARNING: option \"-fluffy\" not recognized by any class.\n"
                           "WARNING: option \"level\" not recognized by any class.\n"
                           "the End.\n");
    std::string rule(128, '~');
    EXPECT_NE(outcome.err.find(rule +
                               "\n    program: '" TEST_HOST_PATH "'.\n    options: level\n\n   switches:\n"
                               "      names: level\n" +
                               rule + "\n"),
              std::string::npos)
        << outcome.err;
    EXPECT_FALSE(fs::exists(lockPath()));
}

TEST_F(EndToEnd, StartUpRegistersTheAssetTypesOnce) {
    Outcome outcome = runHost("asset-types", {"-nopcf"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "starting velk:tembrall\n"
                           "asset type eBitmap \"Bitmap Files\" *.bmp;*.tga;*.dds;*.ifl\n"
                           "asset type eUIAsset \"Interface Desiger File\" *.exui\n"
                           "asset type eParticleEmiter \"Particle Asset File\" *.ar\n"
                           "asset type eNgInteraction \"Visual Flow Diagram\" *.vfd\n"
                           "pool eUIManager\n"
                           "pool eHOF\n"
                           "pool eUIDrawer\n"
                           "WARNING: option \"-fluffy\" not recognized by any class.\n"
                           "the End.\n");
}

TEST_F(EndToEnd, UnknownSwitchIsReportedAndTheRunGoesOn) {
    Outcome outcome = runHost("quit-after-frames", {"-nopcf", "-NoSuchSwitch"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("WARNING: option \"-nosuchswitch\" not recognized by any class.\n"),
              std::string::npos);
    // The placeholder that "-nopcf" leaves behind is the program's application's own.
    EXPECT_EQ(outcome.out.find("-fluffy"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("the End.\n"), std::string::npos);
}

TEST_F(EndToEnd, NormalRunOpensItsWindowRunsFramesAndEndsOnTheQKey) {
    Outcome outcome = runHost("quit-after-frames", {});
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.out.rfind("starting velk:tembrall\n", 0), 0u);
    EXPECT_NE(outcome.out.find("window; 640 x 480"), std::string::npos);
    EXPECT_TRUE(endsWith(outcome.out, "the End.\natexitCallback\n")) << outcome.out;
}

TEST_F(EndToEnd, TheJKeyWritesTheSceneDump) {
    std::vector<std::string> variables = environment("engine-frames");
    variables.push_back("QUILL_TEST_KEYS=j");
    Process process(TEST_HOST_PATH, {"-nopcf"}, variables, _folder.path(), "dump");
    Outcome outcome = process.wait();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    std::string dump = readFile(_folder / "Quillmere" / "scene_dump.esd");
    // The header, the scene's line, its children four spaces in, then the kinds.
    EXPECT_EQ(dump.rfind(".esd.\n\ncreated: ", 0), 0u) << dump;
    EXPECT_NE(dump.find("\neScene \"$\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\n    eObserver \"$observer\""), std::string::npos) << dump;
    EXPECT_NE(dump.find(" nodes, "), std::string::npos) << dump;
    EXPECT_TRUE(endsWith(dump, " // \n\n")) << dump;
}

TEST_F(EndToEnd, ACheatSwitchIsTakenByTheGame) {
    Outcome outcome = runHost("init-fails", {"-nopcf", "-c2"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("eCheatCode::enableCheat: 2\nUNLOCK_ALL\n"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("\"-c2\" not recognized"), std::string::npos) << outcome.out;
}

TEST_F(EndToEnd, ASaveWritesSlotZeroWithItsUsedSize) {
    Outcome outcome = runHost("save-game", {"-nopcf"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    const std::string marker = "save result 2, ";
    std::size_t at = outcome.out.find(marker);
    ASSERT_NE(at, std::string::npos) << outcome.out;
    int levels = std::atoi(outcome.out.c_str() + at + marker.size());
    EXPECT_GT(levels, 0);
    std::string file = readFile(_folder / "Quillmere" / "savegames" / "savegame0.VurirIvuzo");
    ASSERT_EQ(file.size(), 819200u);
    std::int32_t used = 0;
    std::memcpy(&used, file.data() + 48, 4);
    // A save holds the records of the first levels of a longer list only.
    const int saved = std::min(levels, eLevelList::MAX_SAVED_LEVELS);
    EXPECT_EQ(used, (120 + 15730 + 1052 * saved + 3) / 4 * 4);
    EXPECT_EQ(file.compare(0, 8, "f3sg.3\n\r"), 0);
}

TEST_F(EndToEnd, NullFactoryIsAFatalError) {
    Outcome outcome = runHost("null-factory", {"-nopcf"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.out.find("Error[glutAppMain(525)]:"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("cannot create new application."), std::string::npos);
    EXPECT_EQ(outcome.out.find("the End."), std::string::npos);
}

TEST_F(EndToEnd, FatalErrorWhileReportsThrowIsReportedTwice) {
    Outcome outcome = runHost("fatal-in-init", {"-nopcf"});
    EXPECT_EQ(outcome.exitCode, 1);
    std::size_t first = outcome.out.find("the test application cannot start.");
    ASSERT_NE(first, std::string::npos) << outcome.out;
    std::size_t handler = outcome.out.find("Error[glutAppMain(550)]:", first);
    ASSERT_NE(handler, std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("the test application cannot start.", handler), std::string::npos);
}

TEST_F(EndToEnd, MissingConfigurationFileEndsTheRunWithItsMessage) {
    fs::path lonely = _folder / "bin";
    fs::create_directories(lonely);
    fs::copy_file(TEST_HOST_PATH, lonely / "host");
    Process process((lonely / "host").c_str(), {}, environment("init-fails"), _folder.path(), "lonely");
    Outcome outcome = process.wait();
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_NE(outcome.out.find("tembrall2.ini"), std::string::npos) << outcome.out;
}

TEST_F(EndToEnd, SecondInstanceEndsWithCodeOneBeforeAnyWindow) {
    std::vector<std::string> variables = environment("quit-after-frames");
    variables.push_back("QUILL_TEST_FRAMES=1000000");
    Process first(TEST_HOST_PATH, {"-nopcf"}, variables, _folder.path(), "first");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!windowIsHeld() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(windowIsHeld());

    Outcome second = runHost("quit-after-frames", {"-nopcf"}, "second");
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.out.find("the End."), std::string::npos);

    // Closing the window (here by the termination signal) ends the first one with code 0. Its
    // level runs by then: a start-up that is slow under the sanitizers is not what is tested.
    while (readFile(_folder / "first.out").find("rider: hello") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline + std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    first.signal(SIGTERM);
    Outcome outcome = first.wait();
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(endsWith(outcome.out, "atexitCallback\n")) << outcome.out;
}

// A remote played through the folders and the socket standing for its HID node: the program
// finds it at set-up, writes its set-up reports, and its A button reaches the merged pad record
// through the program's own reader, frame update and merge.
TEST_F(EndToEnd, WiiRemoteButtonsReachThePadRecord) {
    fs::path hid = _folder / "hid";
    scripted_wiimote::ScriptedRemote remote(hid, "hidraw0");
    std::vector<std::string> variables = environment("pad-buttons");
    variables.push_back("QUILL_HID_ROOT=" + hid.string());
    Process program(TEST_HOST_PATH, {"-nopcf"}, variables, _folder.path(), "remote");
    ASSERT_TRUE(remote.accept(30000));
    std::vector<scripted_wiimote::Report> setUp = remote.drain(500);
    ASSERT_EQ(setUp.size(), 6u);
    EXPECT_EQ(setUp[2], scripted_wiimote::padded({0x12, 0x04, 0x37}));
    // A button held before the first frame would stay latched until released: press it after.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (readFile(_folder / "remote.out").find("pad 0 buttons: none") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    remote.send(scripted_wiimote::buttonsReport(0x00, 0x08));
    Outcome outcome = program.wait();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("pad 0 buttons: none\npad 0 buttons: ACCEPT JUMP SKIP\n"), std::string::npos)
        << outcome.out;
    EXPECT_TRUE(endsWith(outcome.out, "the End.\natexitCallback\n")) << outcome.out;
}

TEST_F(EndToEnd, ProgramRunsOnItsMediaFolderUntilItsWindowIsClosed) {
    Process program(PROGRAM_PATH, {}, environment(nullptr), _folder.path(), "program");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!windowIsHeld() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(windowIsHeld());
    program.signal(SIGTERM);
    Outcome outcome = program.wait();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_EQ(outcome.out.rfind("starting velk:tembrall\n", 0), 0u);
    EXPECT_EQ(outcome.out.find("WARNING"), std::string::npos) << outcome.out;
}

} // namespace

TEST_F(EndToEnd, ScriptToolCompilesTheSampleBlinker) {
    Process process(PROGRAM_PATH, {"-ps=scripts/test/Blinker.def"}, environment(nullptr), _folder.path(),
                    "tool");
    Outcome outcome = process.wait();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("compiling 'scripts/test/blinker.def'\n"), std::string::npos) << outcome.out;
}

// The script tool opens no window, sound device or pad and draws nothing: the windowing library
// with its chain of display and codec libraries, and (where the program opens it on the first
// drawing call) the OpenGL dispatch library, stay unmapped, as the loader's own trace of opened
// files shows.
TEST_F(EndToEnd, ScriptToolNeverOpensTheWindowingOrTheGLDispatchLibrary) {
    std::vector<std::string> variables = environment(nullptr);
    variables.push_back("HOME=" + _folder.string());
    variables.push_back("XDG_CONFIG_HOME=" + _folder.string());
    variables.push_back("LD_DEBUG=files");
    Process process(PROGRAM_PATH, {"-ps=scripts/test/Blinker.def"}, variables, _folder.path(), "tool");
    Outcome outcome = process.wait();
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    ASSERT_NE(outcome.err.find("libc.so"), std::string::npos) << "no trace of the loader: " << outcome.err;
    EXPECT_EQ(outcome.err.find("libSDL2"), std::string::npos) << outcome.err;
    if (PROGRAM_OPENS_GL_ON_FIRST_DRAW) {
        EXPECT_EQ(outcome.err.find("libepoxy"), std::string::npos) << outcome.err;
    }
}

TEST_F(EndToEnd, ScriptToolEndsWithCodeOneAndTheStageOnAnError) {
    Process process(PROGRAM_PATH, {"-ps=?actor broken { enter { missing = 1 } }"}, environment(nullptr),
                    _folder.path(), "tool");
    Outcome outcome = process.wait();
    EXPECT_EQ(outcome.exitCode, 1) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("variable 'missing' not found."), std::string::npos) << outcome.out;
    EXPECT_TRUE(endsWith(outcome.out, "1 error(s) in semantic check2\n")) << outcome.out;
}

TEST_F(EndToEnd, AFailingScriptToolRunShowsEachLineOfItsReportOnceOnItsConsole) {
    // One console for both streams, as a terminal is, and no debugger listening.
    std::vector<std::string> variables = environment(nullptr);
    variables.push_back("QUILL_LOG=");
    Process process("/bin/sh", {"-c", std::string("exec '") + PROGRAM_PATH + "' -ps=missing.def 2>&1"},
                    variables, _folder.path(), "tool");
    Outcome outcome = process.wait();
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.out, "starting velk:tembrall\n"
                           "compiling 'missing.def'\n"
                           "\n"
                           "Error[glutAppMain(550)]:\n"
                           "File not found:\r\n"
                           "missing.def\n"
                           "because: [2] No such file or directory\n");
}
