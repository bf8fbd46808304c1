/*
 * Checks the window layer from two sides: the arithmetic behind letterbox bars, gamma ramps and
 * display switches, and a headless SDL window driven by injected events. Settings and window state
 * are global to the process, so the fixtures put them back after each test. In the display tests
 * open() sets up the window from switches, and runMainLoop() then runs a KeyRecorder, which pushes
 * its events from inside a frame, records what the window makes of them and leaves the loop
 * through a final 'q'.
 */
#include "app_test_support.h"

#include "engine/app/main_loop.h"
#include "engine/window/pads.h"
#include "engine/window/window.h"
#include "testing/scoped_environment.h"
#include "testing/temporary_folder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class WindowLayerTest : public ShellTest {
protected:
    void TearDown() override {
        // displayRecord is a global of its own, so it is assigned back to its defaults beside the
        // reset of the window layer.
        displayRecord = eDisplayRecord{};
        resetWindowLayer();
        ShellTest::TearDown();
    }
};

TEST_F(WindowLayerTest, LetterboxBarsKeepThePictureAspect) {
    // Capturing starts before the first reshape, because the "game mode" lines searched for at the
    // end are printed along the way.
    testing::internal::CaptureStdout();
    setAspectRatio(16, 9);
    reshapeCallback(800, 600);
    EXPECT_EQ(getLetterboxBarY(), 0) << "letterboxing is off";
    setLetterboxEnabled(true);
    // A 16:9 picture 800 wide is 800 * 9 / 16 = 450 high; of the 150 rows left over each bar gets
    // 75.
    updateLetterbox();
    EXPECT_EQ(getLetterboxBarX(), 0);
    EXPECT_EQ(getLetterboxBarY(), 75);
    EXPECT_EQ(getViewportHeight(), 450);

    setAspectRatio(4, 3);
    reshapeCallback(1000, 600);
    // Here the window is wider than the picture: 600 * 4 / 3 = 800 columns are used, and the other
    // 200 make side bars of 100.
    EXPECT_EQ(getLetterboxBarX(), 100);
    EXPECT_EQ(getViewportWidth(), 800);
    EXPECT_FLOAT_EQ(getViewportAspect(), 800.0f / 600.0f);

    // A fixed target picture of 1920 x 1080 shown in 1000 x 600 at 4:3.
    setFixedTargetSize(1920, 1080);
    updateLetterbox();
    // At 4:3 the target uses 1080 * 4 / 3 = 1440 of its 1920 columns, so a bar is 240 target
    // pixels wide, which is 240 * 1000 / 1920 = 125 in the window.
    EXPECT_EQ(getLetterboxBarX(), ((1920 - 4 * 1080 / 3) / 2) * 1000 / 1920);

    // A size of zero is raised to 1 x 1, which leaves a width and height that can still be divided
    // by.
    reshapeCallback(0, 0);
    EXPECT_EQ(getWindowWidth(), 1);
    EXPECT_EQ(getWindowHeight(), 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("game mode: 800x600\n"), std::string::npos);
    EXPECT_NE(out.find("game mode: 1x1\n"), std::string::npos);
}

TEST_F(WindowLayerTest, GammaRampClampsGammaAndBrightness) {
    std::uint16_t ramp[256];
    buildGammaRamp(1.0f, 0, ramp);
    EXPECT_EQ(ramp[0], 0);
    EXPECT_EQ(ramp[255], 65535);
    // With gamma 1 and brightness 0 the ramp is a straight line: 65535 / 255 = 257 for each step,
    // and 51 * 257 = 13107.
    EXPECT_EQ(ramp[51], 13107);

    std::uint16_t low[256];
    std::uint16_t clamped[256];
    buildGammaRamp(0.05f, 0, low);
    // 0.05 must give the same ramp as 0.1, the lower limit of gamma; in the same way a brightness
    // of 300 must equal 128 below.
    buildGammaRamp(0.1f, 0, clamped);
    EXPECT_EQ(std::vector<std::uint16_t>(low, low + 256), std::vector<std::uint16_t>(clamped, clamped + 256));

    std::uint16_t brightest[256];
    buildGammaRamp(1.0f, 300, ramp);
    buildGammaRamp(1.0f, 128, brightest);
    EXPECT_EQ(std::vector<std::uint16_t>(ramp, ramp + 256),
              std::vector<std::uint16_t>(brightest, brightest + 256));
    // Brightness acts as a shift of the index: 127 + 128 = 255 is already full. At -128 the
    // entries up to 128 land at 0 or below and are held at 0, so 129 is the first one above black.
    EXPECT_EQ(ramp[127], 65535);
    buildGammaRamp(1.0f, -128, ramp);
    for (int i = 0; i <= 128; ++i)
        EXPECT_EQ(ramp[i], 0) << i;
    EXPECT_GT(ramp[129], 0);
}

TEST_F(WindowLayerTest, DisplaySwitchesAreTakenWithoutRegardToCase) {
    const char* given[] = {"prog",
                           "-FS",
                           "-w=800",
                           "-H=600",
                           "-pal",
                           "-quality=0",
                           "-maxfps=30",
                           "-Bloom",
                           "-rate=-1",
                           "-bpp=16",
                           "-sample=4",
                           "-levelname",
                           "-showNextParamsOnTitleBar"};
    // The reader puts other pointers into argv, so it needs an array it can write to; the literals
    // themselves must stay untouched.
    std::vector<char*> argv;
    for (const char* a : given)
        argv.push_back(const_cast<char*>(a));
    readDisplaySwitches(int(argv.size()), argv.data());
    std::vector<std::string> after(argv.begin(), argv.end());
    // A switch that was taken is replaced by "-fluffy" instead of being removed, so argc and the
    // positions of the other arguments hold. -pal, -quality=0 and -levelname are left in place.
    EXPECT_EQ(after, (std::vector<std::string>{"prog", "-fluffy", "-fluffy", "-fluffy", "-pal", "-quality=0",
                                               "-fluffy", "-fluffy", "-fluffy", "-fluffy", "-fluffy",
                                               "-levelname", "-fluffy"}));
    const eDisplaySettings& settings = getDisplaySettings();
    EXPECT_TRUE(settings.fullScreen);
    EXPECT_EQ(settings.width, 800);
    EXPECT_EQ(settings.height, 600);
    EXPECT_EQ(getFrameCap(), 30);
    EXPECT_FALSE(bloomEnabled);
    EXPECT_EQ(getNominalFrameRate(), 50.0f);

    char mode[64];
    // With -rate=-1 the text has no "@rate" part at all, although a desktop rate of 60 is on
    // offer.
    buildGameModeText(mode, sizeof mode, 60);
    EXPECT_STREQ(mode, "800x600:16*4");
}

TEST_F(WindowLayerTest, DisplaySwitchesRefuseNumbersTheyCannotUseAndKeepTheirDefaults) {
    struct Case {
        const char* argument;
        const char* reason;
    };
    // The cases fail in different ways: text that is no number, a value under the lower bound, one
    // too large for an int, a nan, and 1e20, which is finite but does not fit the integer
    // brightness.
    const Case cases[] = {
        {"-w=wide", "'wide' is not a number"},
        {"-h=0", "'0' is out of range (at least 1)"},
        {"-x=99999999999", "'99999999999' is out of range"},
        {"-sample=-2", "'-2' is out of range (at least 0)"},
        {"-rate=fast", "'fast' is not a number"},
        {"-gamma=nan", "'nan' is not a finite number"},
        {"-brightness=1e20", "'1e20' is out of range (-2.14748e+09 to 2.14748e+09)"},
        {"-maxfps=-30", "'-30' is out of range (at least 0)"},
    };
    for (const Case& c : cases) {
        // Each case starts from the defaults, or the checks below would see settings left by the
        // case before.
        resetDisplayShell();
        std::vector<char*> argv = {const_cast<char*>("prog"), const_cast<char*>(c.argument)};
        testing::internal::CaptureStdout();
        readDisplaySwitches(int(argv.size()), argv.data());
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out, std::string("WARNING: option \"") + c.argument + "\": " + c.reason +
                           "; the option is ignored.\n");
        EXPECT_STREQ(argv[1], "-fluffy") << "a display switch is taken even when its value is not";
        const eDisplaySettings& s = getDisplaySettings();
        // All settings are checked in every case, not just the one named by the switch: a refused
        // value must not disturb its neighbours either.
        EXPECT_EQ(s.width, 640) << c.argument;
        EXPECT_EQ(s.height, 480) << c.argument;
        EXPECT_FALSE(s.xGiven) << c.argument;
        EXPECT_EQ(s.multiSample, 0) << c.argument;
        EXPECT_FALSE(s.rateGiven) << c.argument;
        EXPECT_EQ(s.gamma, 1.0f) << c.argument;
        EXPECT_EQ(s.brightness, 0) << c.argument;
        EXPECT_EQ(getFrameCap(), 0) << c.argument;
    }
}

TEST_F(WindowLayerTest, GameModeTextTakesTheDesktopRateAndEightyFiveForZero) {
    struct Case {
        const char* rate;
        int desktop;
        const char* expected;
    };
    // A null rate means that no -rate is passed: the desktop's rate is used, or 85 when that is 0.
    // An explicit -rate=0 gives 85 even though the desktop reports 60.
    const Case cases[] = {
        {nullptr, 60, "640x480:32@60*0"},
        {nullptr, 0, "640x480:32@85*0"},
        {"-rate=0", 60, "640x480:32@85*0"},
        {"-rate=100", 60, "640x480:32@100*0"},
    };
    for (const Case& c : cases) {
        resetDisplayShell();
        // The depth is given here so that the expected texts do not depend on its default.
        std::vector<char*> argv = {const_cast<char*>("prog"), const_cast<char*>("-bpp=32")};
        if (c.rate)
            argv.push_back(const_cast<char*>(c.rate));
        readDisplaySwitches(int(argv.size()), argv.data());
        char mode[64];
        buildGameModeText(mode, sizeof mode, c.desktop);
        EXPECT_STREQ(mode, c.expected);
    }
}

// The whole display in a headless window: switches, the window, the message loop with
// injected events, and the end of the display.
class DisplayTest : public WindowLayerTest {
protected:
    void SetUp() override {
        WindowLayerTest::SetUp();
        setCounterSource(nullptr, 0);
        setSleepFunction(nullptr);
    }
    void TearDown() override {
        // The window is closed before the video subsystem it belongs to. A test may already have
        // called shutdownDisplay(), so a second call must be harmless.
        shutdownDisplay();
        resetPads();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        WindowLayerTest::TearDown();
    }

    // Puts a program name in front of the switches, since argv[0] is not a switch, and keeps what
    // the setup prints in _setupOutput for the tests to search.
    void open(std::vector<const char*> switches) {
        switches.insert(switches.begin(), "tembrall2");
        // Held in a member so that the argument array lives as long as the test and not just for
        // this call.
        _argv.assign(switches.begin(), switches.end());
        int argc = int(_argv.size());
        char** argv = const_cast<char**>(_argv.data());
        testing::internal::CaptureStdout();
        setupDisplay(argc, argv);
        _setupOutput = testing::internal::GetCapturedStdout();
    }

    static void push(SDL_Event event) { SDL_PushEvent(&event); }
    static SDL_Event keyEvent(Uint32 type, SDL_Scancode scancode, Uint16 mod = 0) {
        // Starting from a zeroed event leaves no field with a random value; the key state is then
        // set to agree with the event type.
        SDL_Event event{};
        event.type = type;
        event.key.keysym.scancode = scancode;
        event.key.keysym.mod = mod;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        return event;
    }
    static SDL_Event textEvent(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        // SDL_strlcpy cuts text that is too long for SDL's fixed array and still ends it with a
        // zero.
        SDL_strlcpy(event.text.text, text, sizeof event.text.text);
        return event;
    }

    std::string _setupOutput;

private:
    // The order of these two members matters: the folder must exist before its path goes into the
    // variable, and destruction in reverse restores the environment before the folder object goes.
    TemporaryFolder _folder{"quill-display"};
    ScopedEnvironment _dataHome{"XDG_DATA_HOME", _folder.string()};
    std::vector<const char*> _argv;
};

// Records the keys the window delivers; on its third frame it injects the events the test
// asks for, ending with the 'q' key.
class KeyRecorder : public eApplication {
public:
    void frame(float step) override {
        ++frames;
        // frames has just been counted up, so two full frames run before the events are pushed.
        if (frames == 3) {
            // SDL_PushEvent copies the event into its queue but takes a non-const pointer, hence
            // the cast.
            for (const SDL_Event& event : toInject)
                SDL_PushEvent(const_cast<SDL_Event*>(&event));
        }
        eApplication::frame(step);
    }
    void onKey(int key) override {
        keys.push_back(key);
        // Passed on because the base class must still see 'q' for the loop to end.
        eApplication::onKey(key);
    }
    void mouseWheel(int notches) override { wheel.push_back(notches); }

    int frames = 0;
    std::vector<SDL_Event> toInject;
    std::vector<int> keys;
    std::vector<int> wheel;
};

TEST_F(DisplayTest, HeadlessWindowRunsFramesUntilTheQKey) {
    open({"-w=320", "-h=200", "-x=5", "-y=6"});
    ASSERT_NE(getWindowHandle(), nullptr);
    EXPECT_TRUE(isWindowActive());
    EXPECT_NE(_setupOutput.find("window; 320 x 200  @(5, 6)\n"), std::string::npos);
    EXPECT_NE(_setupOutput.find("game mode: 320x200:"), std::string::npos);
    EXPECT_EQ(displayRecord.backBufferWidth, 320);
    EXPECT_TRUE(std::filesystem::exists(engineWindowLockPath()));

    KeyRecorder application;
    // The character comes from the text event; the key press adds none of its own, so 'q' is
    // recorded once.
    application.toInject = {keyEvent(SDL_KEYDOWN, SDL_SCANCODE_Q), textEvent("q")};
    initPads();
    runMainLoop(&application);
    EXPECT_GE(application.frames, 3);
    EXPECT_EQ(application.keys, std::vector<int>{'q'});

    shutdownDisplay();
    EXPECT_EQ(getWindowHandle(), nullptr);
}

TEST_F(DisplayTest, WindowEventsBecomeKeysCharactersAndWheelNotches) {
    open({"-w=320", "-h=200"});
    KeyRecorder application;
    application.toInject = {
        keyEvent(SDL_KEYUP, SDL_SCANCODE_F5),
        keyEvent(SDL_KEYUP, SDL_SCANCODE_HOME),
        keyEvent(SDL_KEYUP, SDL_SCANCODE_A), // no special key
        keyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN),
        // A keypad digit gives its key but no character.
        keyEvent(SDL_KEYDOWN, SDL_SCANCODE_KP_5, KMOD_NUM),
        textEvent("5"),
        // With the left Alt down, Return gives no special key and digits no character.
        keyEvent(SDL_KEYDOWN, SDL_SCANCODE_LALT),
        keyEvent(SDL_KEYUP, SDL_SCANCODE_RETURN),
        textEvent("7"),
        keyEvent(SDL_KEYUP, SDL_SCANCODE_LALT),
        textEvent("a"),
        textEvent("q"),
    };
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -2;
    // The wheel event goes to the front because 'q' has to stay last: it ends the loop.
    application.toInject.insert(application.toInject.begin(), wheel);
    initPads();
    runMainLoop(&application);
    // F5 and Home arrive on release as SPECIAL_KEY + 5 and + 106, Return on press as 13. The "5"
    // after the keypad key and the "7" under Alt are swallowed, and once Alt is released 'a' gets
    // through again.
    EXPECT_EQ(application.keys, (std::vector<int>{SPECIAL_KEY + 5, SPECIAL_KEY + 106, 13, 'a', 'q'}));
    EXPECT_EQ(application.wheel, std::vector<int>{-2});
}

// Writes into a log shared by several callbacks, so that the order between them can be compared.
// The log and the name are borrowed and must outlive the object.
struct Focus : eFocusCallback {
    explicit Focus(std::vector<std::string>& log, const char* name) : log(log), name(name) {}
    void focusLost() override { log.push_back(std::string(name) + " lost"); }
    void focusRegained() override { log.push_back(std::string(name) + " regained"); }
    std::vector<std::string>& log;
    const char* name;
};

TEST_F(DisplayTest, FocusCallbacksFollowActivationAndRemovalMovesTheLastIntoThePlace) {
    open({"-w=320", "-h=200"});
    std::vector<std::string> log;
    Focus a(log, "a"), b(log, "b"), c(log, "c");
    addFocusCallback(&a);
    addFocusCallback(&b);
    addFocusCallback(&c);
    // Removal fills the gap with the last entry: a, b, c becomes c, b, so calling order is not the
    // order of adding once something has been removed.
    removeFocusCallback(&a);
    // The window is active after open(), so going to 0 and back to 1 makes two changes, each
    // reported once to each callback.
    onActivate(0);
    onActivate(1);
    EXPECT_EQ(log, (std::vector<std::string>{"c lost", "b lost", "c regained", "b regained"}));
    EXPECT_TRUE(isWindowActive());
}

} // namespace
