// The new-game flow's small screens: the sex choice dresses the scene's rider in the chosen bank's
// default look and still tells the script; the player's name line and its fade.
#include "customisation/customisation_asset_manager.h"
#include "customisation/customizator.h"
#include "customisation/tests/customisation_test_support.h"
#include "engine/scene/core/scene.h"
#include "game/screens/player_name.h"
#include "game/screens/sex_selection.h"
#include "game/screens/tests/screen_fixture.h"
#include "io/file_system.h"
#include "script/runtime/actor/script.h"
#include "testing/archive_bytes.h"
#include "testing/media_folder_test.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fixture with a rider, a scene and two saved banks whose only difference is the default saddle,
// 11 for the girl and 21 for the boy, so one number tells which bank dressed the rider.
class SexSelection : public MediaFolderTest {
protected:
    void SetUp() override {
        registerScreenClassTable();
        installArchiveFileAccess();
        putBank("characters/Girl_avatar", 11);
        putBank("characters/Boy_avatar", 21);
        // putBank writes the folders with forward slashes, while the manager is asked with
        // backslashes. Later lookups through getBank use this backslash spelling too.
        theCustomisationManager.loadBank(eString("characters\\Girl_avatar"));
        theCustomisationManager.loadBank(eString("characters\\Boy_avatar"));
        scene = new eScene();
        eScene::setCurrent(scene.get());
        listener = new RecordingActor;
    }
    // Takes things down from the user to the used: the screen ends while the rider and the
    // customizator it found still exist, and the scene stops being current before it is released.
    // The null checks cover tests that closed the screen themselves or never had a customizator.
    void TearDown() override {
        if (screen)
            screen->end(nullptr, nullptr);
        screen = nullptr;
        // The qualified call skips virtual dispatch and runs only Gadget's own end, matching the
        // Gadget::begin in addRider.
        if (customizator)
            customizator->Gadget::end(rider.get(), nullptr);
        customizator = nullptr;
        rider = nullptr;
        eScene::setCurrent(nullptr);
        scene = nullptr;
        theCustomisationManager.releaseBanks();
    }

    // A one-part bank whose default saddle is the given predef.
    void putBank(const std::string& folder, std::int32_t saddle) {
        // The bank is built in memory and then written out as bank.car, so loadBank in SetUp goes
        // through the real reading path.
        eRef<eCustomizationBank> bank(new eCustomizationBank);
        bank->_modelFolder = eString((folder + "_model").c_str());
        eRef<eCustomizationPart> p = part("Saddle", {group("Leather", {predef("Plain", saddle)})});
        p->_requireCamera = false;
        bank->_parts.push(p);
        put(folder + "/_customization/bank.car", archiveBytes(bank.get(), BANK_CURRENT_VERSION));
    }
    // The rider "sex_selection_slot_1" under the scene, with a customizator when asked.
    void addRider(bool withCustomizator) {
        // Without the declared gadget findCustomizatorOf gives null, which is how a test gets a
        // rider that cannot be dressed.
        script = new Script(eString("rider"));
        if (withCustomizator)
            script->declareGadget(script.get(), eString("looks"), &eCustomizator::typeInfo);
        rider = new Actor;
        rider->setName(eString("sex_selection_slot_1"));
        rider->setScript(script.get());
        scene->attachChild(rider.get());
        customizator = findCustomizatorOf(rider.get());
        if (customizator)
            customizator->Gadget::begin(rider.get(), nullptr);
    }
    // A test that wants a rider adds it first, because the screen is expected to know its rider
    // and customizator as soon as begin returns.
    eUISexSelection* open() {
        screen = new eUISexSelection;
        screen->begin(listener.get(), nullptr);
        return screen.get();
    }
    // Counts without clearing, so the number grows over the whole test unless the test empties the
    // list itself.
    int actionEvents() {
        int n = 0;
        for (const std::string& e : listener->received)
            n += e == "action";
        return n;
    }

    eRef<eScene> scene;
    eRef<Script> script;
    eRef<Actor> rider;
    eRef<eCustomizator> customizator;
    eRef<RecordingActor> listener;
    eRef<eUISexSelection> screen;
};

// The saddle goes to 21 and then to 11, so a later choice replaces the earlier one, and both
// presses are still reported.
TEST_F(SexSelection, TheLastChoiceDressesTheRiderAndEveryChoiceReachesTheScript) {
    addRider(true);
    eUISexSelection* sex = open();
    ASSERT_EQ(sex->rider(), rider.get());
    ASSERT_EQ(sex->customizator(), customizator.get());

    sex->processAction(eString("chooseBoy"));
    EXPECT_EQ(customizator->bank, theCustomisationManager.getBank(eString("characters\\Boy_avatar")));
    EXPECT_EQ(customizator->selection.values[0], 21);
    sex->processAction(eString("chooseGirl"));
    EXPECT_EQ(customizator->bank, theCustomisationManager.getBank(eString("characters\\Girl_avatar")));
    EXPECT_EQ(customizator->selection.values[0], 11);
    EXPECT_EQ(actionEvents(), 2);
}

// The round with no rider must come first: once addRider has run, the rider stays in the scene
// until TearDown.
TEST_F(SexSelection, WithoutTheRiderOrItsCustomizatorTheChoiceOnlyReachesTheScript) {
    for (bool withCustomizator : {false, true}) {
        SCOPED_TRACE(withCustomizator ? "rider without a customizator" : "no rider");
        if (withCustomizator)
            addRider(false);
        // Drops the first round's events so that each round expects exactly one.
        listener->received.clear();
        eUISexSelection* sex = open();
        EXPECT_EQ(sex->customizator(), nullptr);
        const std::string out = consoleOf([&] { sex->processAction(eString("chooseGirl")); });
        EXPECT_NE(out.find("no \"sex_selection_slot\" actor with a customizator"), std::string::npos) << out;
        EXPECT_EQ(actionEvents(), 1);
        // Closed by hand because the next open puts a new screen in the same field. TearDown then
        // finds null and does not end it twice.
        screen->end(nullptr, nullptr);
        screen = nullptr;
    }
}

TEST_F(SexSelection, AnAvatarBankThatIsNotLoadedLeavesTheLookAsItWas) {
    addRider(true);
    eUISexSelection* sex = open();
    sex->processAction(eString("chooseGirl"));
    // The girl's look is applied before the banks go, so a failed choice has a known value, 11, to
    // preserve. The failure is printed, yet the action still counts as the second event.
    theCustomisationManager.releaseBanks();
    const std::string out = consoleOf([&] { sex->processAction(eString("chooseBoy")); });
    EXPECT_NE(out.find("characters\\Boy_avatar' is not loaded"), std::string::npos) << out;
    EXPECT_EQ(customizator->selection.values[0], 11);
    EXPECT_EQ(actionEvents(), 2);
}

class PlayerName : public ScreenTest {};

// The text node exists only from begin on, so an earlier name has nowhere to go and is dropped
// with a message, not kept for later. That is why the same name is set again below.
TEST_F(PlayerName, TheNameBeforeBeginIsDroppedAfterBeginItIsShown) {
    eRef<eUIPlayerName> screen(new eUIPlayerName);
    const std::string out = consoleOf([&] { screen->setPlayerName(eWString(u"Ada")); });
    EXPECT_NE(out.find("before the screen began"), std::string::npos) << out;
    EXPECT_EQ(screen->text(), nullptr);

    screen->begin(owner.get(), nullptr);
    ASSERT_NE(screen->text(), nullptr);
    EXPECT_EQ(screen->area()->_alignment, 1);
    EXPECT_FLOAT_EQ(screen->text()->_fontSize, 0.5f);
    screen->setPlayerName(eWString(u"Ada"));
    EXPECT_EQ(screen->text()->getText(), eWString(u"Ada"));
    screen->processAction(eString("anything"));
    EXPECT_TRUE(events().empty()) << "no action reaches the script";
    screen->end(nullptr, nullptr);
}

// At 30 frames a second, three tenths of a second is nine frames, so 4.5 frames is the halfway
// point.
TEST_F(PlayerName, ShowFadesTheNameInOverThreeTenthsAndBackOut) {
    eRef<eUIPlayerName> screen(new eUIPlayerName);
    screen->begin(owner.get(), nullptr);
    screen->playEffect(eString("show"), 0, true);
    screen->updateFrames(4.5f);
    EXPECT_NEAR(screen->text()->getBlend(), 0.5f, 0.05f) << "half way at 0.15";
    screen->updateFrames(4.5f);
    // The two halves already add up to nine frames. One more steps past the end, so rounding
    // cannot leave the blend just short of 1.
    screen->updateFrames(1.0f);
    EXPECT_FLOAT_EQ(screen->text()->getBlend(), 1.0f);
    screen->playEffect(eString("show"), 1, false);
    for (int i = 0; i < 10; ++i)
        screen->updateFrames(1.0f);
    EXPECT_FLOAT_EQ(screen->text()->getBlend(), 0.0f);
    screen->end(nullptr, nullptr);
}

} // namespace
