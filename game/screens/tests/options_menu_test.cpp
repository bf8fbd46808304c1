// The in-game volume panel: a press starts a drag only when no knob is held, dragging past either
// end pins the volume at 0 or 1, the release ends the drag, and opening places both knobs from the
// current volumes without changing them.
#include "game/screens/options_menu.h"
#include "game/screens/tests/hud_screen_support.h"
#include "game/screens/tests/screen_fixture.h"
#include "sound/gadgets/music_manager.h"
#include "ui/ui_node.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds the markup of one volume row: a named button area holding a 200 by 20 track and a 20 by
// 20 knob. The knob gets no position, since placing it is the menu's job.
std::string group(const char* button, const char* track, const char* knob, const char* top) {
    using namespace exui;
    return "<item value=\"eUIArrayArea\">" + prop("_name", "string", button) +
           prop("_leftTop", "float2", top) + prop("_maxSpace", "float2", "300,60") +
           nodes("<item value=\"eUIImage\">" + prop("_name", "string", track) +
                 prop("_leftTop", "float2", "20,10") + prop("_maxSpace", "float2", "200,20") + "</item>" +
                 "<item value=\"eUIImage\">" + prop("_name", "string", knob) +
                 prop("_maxSpace", "float2", "20,20") + "</item>") +
           "</item>";
}

// The music manager is global, so both volumes are saved before the menu exists and put back after
// each test.
class OptionsMenu : public ::testing::Test {
protected:
    void SetUp() override {
        savedMusic = theMusicManager.getMasterMusicVolume();
        savedSound = theMusicManager.getMasterSFXVolume();
        // The order of the groups matters: the effects address the rows by index, with music as
        // node 0 and sound as node 1.
        host = std::make_unique<ScreenHost<eUIOptionsMenu>>(exui::asset(
            group("music", "sliderM", "slideeM", "100,100") + group("sound", "sliderS", "slideeS", "100,200"),
            exui::blend("show", "$._nodes[0]", 5.0f) + exui::blend("music_pressed", "$._nodes[0]", 5.0f) +
                exui::blend("sound_pressed", "$._nodes[1]", 5.0f)));
        menu = host->begin();
    }
    void TearDown() override {
        // The menu goes first, so nothing it does while closing can overwrite the volumes restored
        // below.
        host.reset();
        theMusicManager.setMasterMusicVolume(savedMusic);
        theMusicManager.setMasterSFXVolume(savedSound);
    }
    // The knob's left edge on the screen.
    float knobX(int mode) { return menu->knob(mode)->getWorldLeftTop().x; }

    std::unique_ptr<ScreenHost<eUIOptionsMenu>> host;
    // Comes from the host and is not used once the host has been reset.
    eUIOptionsMenu* menu = nullptr;
    float savedMusic = 0.0f;
    float savedSound = 0.0f;
};

TEST_F(OptionsMenu, DraggingPinsAtTheEndsAndOnlyOneKnobAtATime) {
    // A result of -1 lies outside the 0 to 1 range, so it cannot be mistaken for a volume.
    EXPECT_EQ(menu->slideTo(500.0f), -1.0f) << "no knob held";
    menu->processAction(eString("musicPressed"));
    ASSERT_EQ(menu->dragMode(), eUIOptionsMenu::MUSIC);
    menu->processAction(eString("soundPressed"));
    EXPECT_EQ(menu->dragMode(), eUIOptionsMenu::MUSIC) << "the second press waits for the release";

    // Even the pointer at 0 gives silence: the row starts at 100 and its track 20 further in, so 0
    // is still left of the track.
    const struct {
        float pointer;
        float volume;
    } cases[] = {{-1000.0f, 0.0f}, {5000.0f, 1.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        menu->drag(c.pointer, true);
        EXPECT_FLOAT_EQ(theMusicManager.getMasterMusicVolume(), c.volume) << c.pointer;
    }
    // Halfway between the pinned ends.
    menu->slideTo(-1000.0f);
    // The ends are measured from the pinned knob, not computed, so the midpoint check holds
    // whatever the layout's scale. It also shows that slideTo and drag take the position of the
    // knob's left edge.
    const float xLow = knobX(eUIOptionsMenu::MUSIC);
    menu->slideTo(5000.0f);
    const float xHigh = knobX(eUIOptionsMenu::MUSIC);
    ASSERT_GT(xHigh, xLow);
    menu->drag((xLow + xHigh) / 2.0f, true);
    EXPECT_NEAR(theMusicManager.getMasterMusicVolume(), 0.5f, 1e-5f);

    menu->drag(0.0f, false);
    EXPECT_EQ(menu->dragMode(), eUIOptionsMenu::NONE);
    // Read after the release, so the next drag is compared with the volume the release left
    // behind.
    const float before = theMusicManager.getMasterMusicVolume();
    menu->drag(5000.0f, true);
    EXPECT_EQ(theMusicManager.getMasterMusicVolume(), before) << "released: nothing moves";

    // The same press that was ignored while the music knob was held is accepted now, and moving
    // the sound knob leaves the music volume alone.
    menu->processAction(eString("soundPressed"));
    EXPECT_EQ(menu->dragMode(), eUIOptionsMenu::SOUND);
    menu->drag(5000.0f, true);
    EXPECT_FLOAT_EQ(theMusicManager.getMasterSFXVolume(), 1.0f);
    EXPECT_EQ(theMusicManager.getMasterMusicVolume(), before);
    EXPECT_EQ(menu->getActionID(), "soundPressed") << "actions are forwarded";
}

// The two volumes differ, so knobs placed from each other's volume would be noticed.
TEST_F(OptionsMenu, OpeningPlacesTheKnobsFromTheVolumes) {
    theMusicManager.setMasterMusicVolume(0.25f);
    theMusicManager.setMasterSFXVolume(0.75f);
    menu->show(true);
    EXPECT_EQ(menu->dragMode(), eUIOptionsMenu::NONE);
    EXPECT_TRUE(menu->wantsCursor());
    EXPECT_FLOAT_EQ(theMusicManager.getMasterMusicVolume(), 0.25f);
    EXPECT_FLOAT_EQ(theMusicManager.getMasterSFXVolume(), 0.75f);

    // Sliding each knob to where it was placed reads its volume back.
    for (int mode : {eUIOptionsMenu::MUSIC, eUIOptionsMenu::SOUND}) {
        // Taken before the press, so it is the place that show chose and not one that a drag
        // produced.
        const float placedX = knobX(mode);
        menu->processAction(eString(mode == eUIOptionsMenu::MUSIC ? "musicPressed" : "soundPressed"));
        const float value = menu->slideTo(placedX);
        EXPECT_NEAR(value, mode == eUIOptionsMenu::MUSIC ? 0.25f : 0.75f, 1e-4f) << mode;
        // Without this release the music knob would stay held and the sound press of the second
        // turn would be ignored.
        menu->drag(0.0f, false);
    }
    menu->show(false);
    EXPECT_FALSE(menu->wantsCursor());
}

} // namespace
