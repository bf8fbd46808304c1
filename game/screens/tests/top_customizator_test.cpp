// The top customisation screen over a choice screen on the same rider: part buttons with their
// icons and presses, "random" over locked, private-free and empty parts, the busy rule, and a
// rider whose mesh has no bank.
#include "data/lang.h"

#include "customisation/customisation_asset_manager.h"
#include "customisation/customizator.h"
#include "customisation/tests/customisation_test_support.h"
#include "game/framework/progress/level_list.h"
#include "game/screens/customizator_screen.h"
#include "game/screens/tests/quiz_screens_support.h"
#include "game/screens/tests/screen_fixture.h"
#include "game/screens/top_customizator.h"
#include "io/file_system.h"
#include "lang/random.h"
#include "lang/type_property.h"
#include "script/runtime/actor/script.h"
#include "testing/archive_bytes.h"
#include "testing/media_folder_test.h"
#include "ui/ui_asset.h"
#include "ui/ui_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace quizkit;

// blendOn picks its node by position: 1 is "chosen" and 2 is "hidden". A node added in front would
// shift both effects.
std::string choiceButtonAsset() {
    return asset(image("frame") + hidden("chosen") + hidden("hidden"),
                 blendOn("setchosen", 1, 1) + blendOn("hide", 2, 1));
}

// Nine buttons, b0 to b8, sit in the first root node. The text is node 1, so "left" and "right"
// are nodes 2 and 3, the ones the two hide effects point at.
std::string choiceAsset() {
    std::string buttons;
    for (int i = 0; i < 9; ++i)
        buttons += xref(("b" + std::to_string(i)).c_str(), "ui\\cbutton.exui");
    return asset(sized("eUIArrayArea", "buttons", "0,0", "600,400", nodes(buttons)) + text("tokens.txt") +
                     hidden("left") + hidden("right"),
                 blendOn("show", 0, 1) + blendOn("onHideLeft", 2, 1) + blendOn("onHideRight", 3, 1));
}

// A part button: its first node holds the icon picture.
std::string partButtonAsset() {
    return asset(sized("eUIArrayArea", "face", "0,0", "50,50", nodes(image("icon"))), "");
}

// "panel" with three part buttons and the last, which is no part's; "panel4"; the effects.
std::string topAsset() {
    // Four buttons for three parts: the extra one lets a test check that the last button opens
    // nothing.
    std::string buttons;
    for (const char* name : {"p0", "p1", "p2", "last"})
        buttons += xref(name, "ui\\pbutton.exui");
    std::string effects;
    // The panel has more than three children, so the asset also needs "panel4".
    int index = 2;
    std::string roots = sized("eUIArrayArea", "panel", "0,0", "400,100", nodes(buttons)) +
                        sized("eUIArrayArea", "panel4", "0,100", "400,100", "");
    // Each effect gets a hidden node of its own, added in step with index. The two panels take
    // positions 0 and 1, so "show" drives node 2, "show_top" node 3, and so on up to "showok5" at
    // node 6.
    for (const char* effect : {"show", "show_top", "show_ok", "showok1", "showok5"}) {
        roots += hidden((std::string("fx_") + effect).c_str());
        effects += blendOn(effect, index++, 1);
    }
    return asset(roots, effects);
}

// Puts three gadgets on one rider: the customizator that holds the looks, the choice screen, and
// the top screen that drives both. SetUp() only prepares them; a test begins the screens through
// open(), and may still change a setting before that.
class TopCustomizator : public MediaFolderTest {
protected:
    void SetUp() override {
        registerScreenTestClasses();
        installArchiveFileAccess();
        // A global switch, so TearDown() has to turn it off again.
        theLang.tolerateMissingTags = true;
        put("ui/cbutton.exui", choiceButtonAsset());
        put("ui/pbutton.exui", partButtonAsset());
        // The number makes the asset names new for each test, so nothing kept under the name of an
        // earlier test's asset is picked up.
        const std::string n = std::to_string(++hostCount());
        put("ui/choice" + n + ".exui", choiceAsset());
        put("ui/top" + n + ".exui", topAsset());
        // The same icons go into two folders: "test", which follows from the mesh path, and "own",
        // which one test asks for by name.
        for (const char* icon : {"Saddle", "Bridle", "Blanket"}) {
            putPicture(*this, std::string("ui/customizator/test/") + icon + ".tga");
            putPicture(*this, std::string("ui/customizator/own/") + icon + ".tga");
        }
        // The bank has to be loaded before getBank() is asked for it below.
        useBank();

        // The script declares the gadgets, and the rider gets them when the script is set. Only
        // after that can they be found on the rider.
        script = new Script(eString("rider"));
        script->setPropertyText(eString("mesh"), eString("characters\\test"));
        script->declareGadget(script.get(), eString("looks"), &eCustomizator::typeInfo);
        script->declareGadget(script.get(), eString("choice"), &eUICustomizator::typeInfo);
        script->declareGadget(script.get(), eString("top"), &eUITopCustomizator::typeInfo);
        rider = new RecordingActor;
        rider->setName(eString("rider"));
        rider->setScript(script.get());
        looks = findCustomizatorOf(rider.get());
        // The qualified call runs the Gadget version alone and not an override, so the bank is
        // handed over by hand in the next step.
        looks->Gadget::begin(rider.get(), nullptr);
        looks->setBank(theCustomisationManager.getBank(eString("characters\\test")), nullptr);
        choice = static_cast<eUICustomizator*>(rider->findGadget(&eUICustomizator::typeInfo));
        top = static_cast<eUITopCustomizator*>(rider->findGadget(&eUITopCustomizator::typeInfo));
        // Both asset names must be in place before open() begins the screens.
        choice->_rootAssetFilename = ("ui\\choice" + n + ".exui").c_str();
        choice->_useActorAsTarget = true;
        top->_rootAssetFilename = ("ui\\top" + n + ".exui").c_str();
    }
    // Ends things in the reverse of the order they began in: top, choice, looks. The references
    // are dropped before the banks are released, and the global state is put back last.
    void TearDown() override {
        // A test may stop before top has begun, and then it must not be ended.
        if (topBegun)
            top->end(rider.get(), nullptr);
        choice->end(rider.get(), nullptr);
        looks->Gadget::end(rider.get(), nullptr);
        looks = nullptr;
        rider = nullptr;
        theCustomisationManager.releaseBanks();
        theGame.setPersistentFloat(161, 0.0f);
        theLang.tolerateMissingTags = false;
    }

    // Saddle: 100, locked 101, locked 102. Bridle: 200, locked 201, locked 202, private 203.
    // Blanket: none.
    void useBank() {
        eRef<eCustomizationBank> bank(new eCustomizationBank);
        bank->_modelFolder = eString("characters\\test_model");
        eRef<eCustomizationPart> saddle =
            part("Saddle", {group("Leather", {predef("A", 100), predef("B", 101), predef("C", 102)})});
        eRef<eCustomizationPart> bridle =
            part("Bridle", {group("Rope", {predef("A", 200), predef("B", 201), predef("C", 202),
                                           predef("Hidden", 203, nullptr, nullptr, true)})});
        eRef<eCustomizationPart> blanket = part("Blanket", {group("None", {})});
        // The parts do without a camera, since the fixture sets none up.
        for (eCustomizationPart* p : {saddle.get(), bridle.get(), blanket.get()}) {
            p->_requireCamera = false;
            bank->_parts.push(p);
        }
        // The bank is written as an archive and read back through the manager, so the tests work
        // on loaded parts and not on the objects built above.
        put("characters/test/_customization/bank.car", archiveBytes(bank.get(), BANK_CURRENT_VERSION));
        stdoutOf([] { theCustomisationManager.loadBank(eString("characters\\test")); });
    }
    // The choice screen begins and restarts before the top screen, which works on it. Returns what
    // was printed on the way.
    std::string open() {
        return consoleOf([&] {
            choice->begin(rider.get(), nullptr);
            choice->restart();
            top->begin(rider.get(), nullptr);
            topBegun = true;
            top->restart();
        });
    }
    // Calls the screen's action handler directly, without a press, and drops what it prints.
    void act(const char* action) {
        consoleOf([&] { top->processAction(eString(action)); });
    }
    // Finds the field by its name, "predef_101" for key 101, and writes 3 into it, the state these
    // tests use for a locked value. The assertion leaves only this helper, so a failed lookup
    // marks the test as failed but does not stop it.
    void lock(int key) {
        const eTypeProperty* p = findDataProperty(choice, eString::format("predef_%d", key).c_str());
        ASSERT_NE(p, nullptr) << key;
        *static_cast<std::int32_t*>(p->fieldIn(choice)) = 3;
    }
    // 100 rounds are far more than the one-step effects of these assets need, so the busy state is
    // over afterwards. Both screens are updated, as the top screen works together with the other
    // one.
    void settle() {
        for (int i = 0; i < 100; ++i) {
            top->update(nullptr);
            choice->update(nullptr);
        }
    }

    eRef<Script> script;
    eRef<RecordingActor> rider;
    eRef<eCustomizator> looks;
    // Plain pointers to gadgets found on the rider; they are good only while the rider is alive.
    eUICustomizator* choice = nullptr;
    eUITopCustomizator* top = nullptr;
    bool topBegun = false;
};

// The buttons are numbered in panel order, so "pressed1" stands for the second part, the bridle.
TEST_F(TopCustomizator, EveryPartButtonButTheLastOpensItsPartWithItsIcon) {
    open();
    EXPECT_EQ(top->iconFolder(), "test") << "the path after \"characters\\\"";
    // An assertion and not an expectation, because the lines below index the buttons.
    ASSERT_EQ(top->partButtons().count(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(top->partButtons()[i]->_pressedAction, eString::format("pressed%d", i));
    EXPECT_TRUE(top->partButtons()[3]->_pressedAction.isEmpty());
    // The asset gives the buttons no action: the screen's own make them take presses.
    for (int i = 0; i < 3; ++i) {
        const eArray<eUINode*>& pressable = top->actionNodes();
        EXPECT_TRUE(std::find(pressable.begin(), pressable.end(), top->partButtons()[i]) != pressable.end())
            << i;
    }
    EXPECT_TRUE(top->isTopLevel());

    // Cleared so that the count at the end covers only the presses made from here on.
    rider->received.clear();
    act("pressed1");
    EXPECT_TRUE(top->isBusy());
    EXPECT_TRUE(choice->isVisible());
    EXPECT_EQ(choice->partIndex(), 1);
    // The bridle has four values, 200 to 203, and 203 is private, which leaves three.
    EXPECT_EQ(choice->offeredCount(), 3) << "the private bridle is not offered";
    EXPECT_TRUE(choice->isPreviewRequested());

    // Busy: another part and the close are ignored, and still reach the script.
    act("pressed2");
    act("okPressed");
    EXPECT_EQ(choice->partIndex(), 1);
    settle();
    EXPECT_FALSE(top->isBusy());
    act("pressed0");
    EXPECT_EQ(choice->partIndex(), 0);
    int actions = 0;
    for (const std::string& e : rider->received)
        actions += e == "action";
    // One message for each of the four act() calls, including the two that were ignored while
    // busy.
    EXPECT_EQ(actions, 4);
}

TEST_F(TopCustomizator, AnIconFolderOfItsOwnWins) {
    // Set before open(); otherwise the folder would be "test", taken from the mesh path.
    top->_iconDir = "own";
    open();
    EXPECT_EQ(top->iconFolder(), "own");
}

TEST_F(TopCustomizator, RandomTakesOnlyUnlockedNewValuesAndEmptiesAPartWithout) {
    open();
    // Locks are set after open(), on the choice screen's own fields. Afterwards 100 and 200 are
    // the only unlocked values on offer.
    lock(101);
    lock(102);
    lock(201);
    lock(202);
    // Several seeds, because the outcome must not depend on which value the random number hits
    // first.
    for (std::uint32_t seed : {1u, 7u, 12345u, 99u}) {
        SCOPED_TRACE(seed);
        CustomizatorSelection start;
        looks->getSelection(start);
        // The start is chosen to tell the cases apart: 100 is the saddle's only free value, 201 is
        // locked so the bridle has to change, and 7 is no value of the blanket, so -1 can only
        // come from emptying it.
        start.values[0] = 100;
        start.values[1] = 201;
        start.values[2] = 7;
        looks->setSelection(start);
        // The generator is shared, so its seed is saved and put back right after the one call that
        // uses it.
        const std::uint32_t previous = randomInt15Seed();
        setRandomInt15Seed(seed);
        act("random");
        setRandomInt15Seed(previous);
        settle();
        // The saddle's only unlocked value is the current one: kept. The bridle's random value is
        // locked or the current one: the first unlocked new value. The blanket has none.
        EXPECT_EQ(looks->selection.values[0], 100);
        EXPECT_EQ(looks->selection.values[1], 200);
        EXPECT_EQ(looks->selection.values[2], -1);
    }
}

// With only three parts, all of them fall on the body side of the split: "gear" hides every one
// and "body" brings them back.
TEST_F(TopCustomizator, BodyAndGearSplitThePanelAtTheSeventhPart) {
    open();
    act("gear");
    EXPECT_FALSE(top->isTopLevel());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(top->partButtons()[i]->_blend, 0.0f) << i;
    // Lets the busy state pass, since the next action could otherwise be ignored.
    settle();
    act("body");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(top->partButtons()[i]->_blend, 1.0f) << i;
    settle();
    act("backTop");
    EXPECT_TRUE(top->isTopLevel());
}

// The mesh is changed after SetUp() has given the rider its bank, so it is the top screen's own
// search by mesh name that fails.
TEST_F(TopCustomizator, ARiderWhoseMeshHasNoBankIsFatal) {
    script->setPropertyText(eString("mesh"), eString("characters\\none"));
    consoleOf([&] {
        choice->begin(rider.get(), nullptr);
        choice->restart();
    });
    // Set ahead of the call, because begin() is expected to fail part way and TearDown() should
    // still end the screen.
    topBegun = true;
    const std::string message = fatalMessage([&] { consoleOf([&] { top->begin(rider.get(), nullptr); }); });
    EXPECT_NE(message.find("Customization Bank for asset 'characters\\none' not found."), std::string::npos)
        << message;
}

} // namespace
