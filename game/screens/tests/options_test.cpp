// The options screen: its rows per platform, the volume keys (0.1 a press, no event at an end),
// the pointer drag (one event per change), the screen position steps, the toggles and the
// closing events.
#include "data/global_settings.h"
#include "data/lang.h"

#include "engine/window/pads.h"
#include "game/framework/progress/level_list.h"
#include "game/framework/save/autosaver.h"
#include "game/framework/save/memory_card_win32.h"
#include "game/screens/options.h"
#include "game/screens/tests/screen_fixture.h"
#include "game/screens/tests/screen_pictures.h"
#include "io/memory_card_pc.h"
#include "sound/gadgets/music_manager.h"
#include "testing/media_folder.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The screen reads and writes global settings, volumes and the vibration switch, so the fixture
// saves or resets each of them around a test.
class Options : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        theLang.tolerateMissingTags = true;
        media = std::make_unique<MediaFolder>();
        // The pictures must be in the media folder before open begins a screen.
        putScreenPictures(*media);
        savedMusic = theMusicManager.getMasterMusicVolume();
        savedSound = theMusicManager.getMasterSFXVolume();
        savedX = theGlobalSettings.screenOffsetX;
        savedY = theGlobalSettings.screenOffsetY;
    }
    // The screen ends first, while the platform flags and the media folder it was opened with are
    // still in place. The base fixture, set up first, is taken down last.
    void TearDown() override {
        if (screen)
            screen->end(nullptr, nullptr);
        screen = nullptr;
        theGlobalSettings.ps2 = false;
        theGlobalSettings.xbox = false;
        theGlobalSettings.controlType = 0;
        theGlobalSettings.screenOffsetX = savedX;
        theGlobalSettings.screenOffsetY = savedY;
        // The toggle test leaves vibration off, and its next run expects to start with it on.
        setVibrationEnabled(true);
        theMusicManager.setMasterMusicVolume(savedMusic);
        theMusicManager.setMasterSFXVolume(savedSound);
        media.reset();
        theLang.tolerateMissingTags = false;
        ScreenTest::TearDown();
    }
    // Platform flags have to be set before this call, because the rows follow them. The bare
    // events call throws away whatever begin and restart reported, so counts start from zero.
    eUIOptions* open() {
        screen = new eUIOptions;
        screen->begin(owner.get(), nullptr);
        screen->restart();
        events();
        return screen.get();
    }
    // Reading the events also empties the list. A second count sees only what came after the
    // first, and events with other names are lost along with the counted ones.
    int count(const char* event) {
        int n = 0;
        for (const std::string& e : events())
            n += e == event;
        return n;
    }

    std::unique_ptr<MediaFolder> media;
    eRef<eUIOptions> screen;
    float savedMusic = 0.0f, savedSound = 0.0f;
    int savedX = 0, savedY = 0;
};

TEST_F(Options, PlatformRows) {
    eUIOptions* options = open();
    EXPECT_EQ(options->sliderCount(), 2);
    EXPECT_EQ(options->vibrationText(), nullptr) << "no toggle rows on the PC";
    // The music row sits a further 0.1 row-scale lower than the 0.22 step.
    const float pcStep =
        options->rowBackground(1)->getBaseLeftTop().y - options->rowBackground(0)->getBaseLeftTop().y;
    // The first screen is ended by hand, since the next open replaces it and TearDown ends only
    // the last one.
    options->end(nullptr, nullptr);

    theGlobalSettings.ps2 = true;
    options = open();
    EXPECT_EQ(options->sliderCount(), 4);
    ASSERT_NE(options->vibrationText(), nullptr);
    // Dividing each step by its box height leaves only the row factors. On the PC the gap is 0.22
    // + 0.1 = 0.32 at scale 1; on the PS2 the first gap has no extra 0.1 and is 0.22 * 0.6 =
    // 0.132, so the ratio is about 2.42.
    const float ps2Step =
        options->rowBackground(1)->getBaseLeftTop().y - options->rowBackground(0)->getBaseLeftTop().y;
    // Heights of the two frames' boxes: 0.75 H on the PC, 0.85 H on the PS2; row scale 1 and 0.6.
    EXPECT_NEAR(pcStep / 0.75f / (ps2Step / 0.85f), 0.32f / (0.22f * 0.6f), 1e-3f);
}

TEST_F(Options, VolumeKeysStepByATenthAndStopAtTheEnds) {
    eUIOptions* options = open();
    // Set after the screen opened: a key press steps from the music manager's current volume, not
    // from where the knob was placed.
    theMusicManager.setMasterSFXVolume(0.0f);
    options->stepSlider(eString("sound"), -1.0f);
    EXPECT_EQ(theMusicManager.getMasterSFXVolume(), 0.0f);
    EXPECT_EQ(count("soundChanged"), 0);
    options->stepSlider(eString("sound"), 1.0f);
    EXPECT_FLOAT_EQ(theMusicManager.getMasterSFXVolume(), 0.1f);
    EXPECT_FLOAT_EQ(options->knobValue(eUIOptions::SOUND), 0.1f);
    EXPECT_EQ(count("soundChanged"), 1);

    // A step from 0.95 would give 1.05 and is cut to 1. That is still a change and is reported,
    // while the next press finds 1 and stays silent, so two presses make one event.
    theMusicManager.setMasterMusicVolume(0.95f);
    options->stepSlider(eString("music"), 1.0f);
    EXPECT_FLOAT_EQ(theMusicManager.getMasterMusicVolume(), 1.0f);
    options->stepSlider(eString("music"), 1.0f);
    EXPECT_EQ(count("musicChanged"), 1);
}

// The music volume set on the screen survives a save and a reload: the autosaver keeps it in
// persistent float 4 and the load gives it back to the music manager.
TEST_F(Options, TheMusicVolumeSurvivesASaveAndAReload) {
    // Starts from a fresh game so that what is saved does not depend on earlier tests.
    stdoutOf([] {
        theGame.parseGameOption(eString("-esg"));
        theGame.newGame();
    });
    MemoryCardPC::forgetUnreadableSlots();
    eRef<eMemoryCardWin32> card(new eMemoryCardWin32);
    // The global points at a card owned by this test, so it is cleared again before the test
    // returns.
    theMC = card.get();
    eUIOptions* options = open();
    theMusicManager.setMasterMusicVolume(0.3f);
    // Two presses of 0.1 take 0.3 to 0.5, the value followed through the save below.
    options->stepSlider(eString("music"), 1.0f);
    options->stepSlider(eString("music"), 1.0f);
    EXPECT_FLOAT_EQ(theMusicManager.getMasterMusicVolume(), 0.5f);
    std::string out = stdoutOf([] {
        // The profile is chosen before the save, and the printed line confirms that slot 0 was the
        // one written.
        theMC->setActiveProfile(0);
        theAutosaver.beginAutosave(true);
    });
    EXPECT_NE(out.find("END: saveGame( 0 )"), std::string::npos) << out;

    // Both places that hold the volume are moved away from 0.5 first. Finding 0.5 in them after
    // the load can then only come from the slot.
    theMusicManager.setMasterMusicVolume(0.9f);
    stdoutOf([] { theGame.newGame(); });
    EXPECT_NE(theGame.getPersistentFloat(4), 0.5f);
    bool loaded = false;
    out = stdoutOf([&] { loaded = theMC->loadSlotAndDeserialize(0); });
    ASSERT_TRUE(loaded) << out;
    EXPECT_FLOAT_EQ(theGame.getPersistentFloat(4), 0.5f);
    EXPECT_FLOAT_EQ(theMusicManager.getMasterMusicVolume(), 0.5f);

    theMC = nullptr;
    // Leaves a new game behind, so the loaded progress does not reach later tests.
    stdoutOf([] {
        theGame.parseGameOption(eString("-esg"));
        theGame.newGame();
    });
}

TEST_F(Options, PositionStepsOnThePS2) {
    theGlobalSettings.ps2 = true;
    // Each press moves one axis by 2 in the direction of the sign and leaves the other at 0.
    const struct {
        const char* row;
        float sign;
        int x, y;
    } cases[] = {
        {"pos_x", 1.0f, 2, 0}, {"pos_x", -1.0f, -2, 0}, {"pos_y", 1.0f, 0, 2}, {"pos_y", -1.0f, 0, -2}};
    eUIOptions* options = open();
    for (const auto& c : cases) {
        // Resetting both offsets makes every case a single step from the origin; otherwise the
        // steps of neighbouring cases would cancel out.
        theGlobalSettings.screenOffsetX = 0;
        theGlobalSettings.screenOffsetY = 0;
        const std::string out = consoleOf([&] { options->stepSlider(eString(c.row), c.sign); });
        EXPECT_EQ(theGlobalSettings.screenOffsetX, c.x) << c.row << c.sign;
        EXPECT_EQ(theGlobalSettings.screenOffsetY, c.y) << c.row << c.sign;
        EXPECT_NE(out.find("___xofs=" + std::to_string(c.x) + " ___yofs=" + std::to_string(c.y)),
                  std::string::npos)
            << out;
    }
}

TEST_F(Options, DraggingReportsEachChangeOnce) {
    theMusicManager.setMasterSFXVolume(0.5f);
    eUIOptions* options = open();
    EXPECT_FLOAT_EQ(options->knobValue(eUIOptions::SOUND), 0.5f);
    // Slider 0 is the sound row here, as the soundChanged events below confirm.
    options->processAction(eString("slider0"));
    ASSERT_EQ(options->draggedSlider(), 0);
    // Turns the pointer's fraction of the width into screen units, on a 4:3 screen 448 high and so
    // about 597 wide. The drag is measured from this press point, so returning to it means no
    // movement.
    const float pressX = getPadPointer().x * 448.0f * 4.0f / 3.0f;
    const float track = options->trackLength();
    // The volume stays at 0.5, yet an event is sent because the drag compares with its own last
    // reported value, which starts at 0.
    options->drag(pressX, true);
    EXPECT_EQ(count("soundChanged"), 1) << "the first drag differs from the initial 0";
    options->drag(pressX, true);
    EXPECT_EQ(count("soundChanged"), 0) << "the same value again";
    // A quarter of the track to the right adds 0.25 to the 0.5 held at the press.
    options->drag(pressX + 0.25f * track, true);
    EXPECT_NEAR(theMusicManager.getMasterSFXVolume(), 0.75f, 1e-3f);
    options->drag(pressX + 10.0f * track, true);
    EXPECT_FLOAT_EQ(theMusicManager.getMasterSFXVolume(), 1.0f);
    EXPECT_EQ(count("soundChanged"), 2);
    // The pointer is back at the press point, where a live drag would give 0.5. The volume staying
    // at 1 shows that a release ignores the position.
    options->drag(pressX, false);
    EXPECT_EQ(options->draggedSlider(), -1);
    EXPECT_FLOAT_EQ(theMusicManager.getMasterSFXVolume(), 1.0f) << "the release changes nothing";
}

TEST_F(Options, TogglesAndClosingEvents) {
    theGlobalSettings.ps2 = true;
    eUIOptions* options = open();
    // The label is remembered and only compared for a difference, so the test does not depend on
    // its wording.
    const std::string on = options->vibrationText()->getText().toNarrow().c_str();
    options->processAction(eString("vibrations"));
    EXPECT_FALSE(vibrationEnabled());
    EXPECT_NE(std::string(options->vibrationText()->getText().toNarrow().c_str()), on);
    EXPECT_EQ(count("vibrationChanged"), 1);

    // Each closing action has its own event, and the second case reopens the same screen with
    // restart.
    const struct {
        const char* closer;
        const char* event;
    } cases[] = {{"ok", "back"}, {"deviceSelector", "afterDeviceSelector"}};
    for (const auto& c : cases) {
        options->restart();
        options->playEffect(eString("show"), 0, true);
        // Lets the opening effect run out before the closing action is sent. What was reported
        // meanwhile is discarded below, so only the closing counts.
        for (int i = 0; i < 200; ++i)
            options->updateFrames(1.0f);
        events();
        consoleOf([&] { options->processAction(eString(c.closer)); });
        // The closing event is looked for after the screen has had time to play its way out, and
        // it must arrive exactly once.
        for (int i = 0; i < 200; ++i)
            options->updateFrames(1.0f);
        EXPECT_EQ(count(c.event), 1) << c.closer;
    }
}

} // namespace
