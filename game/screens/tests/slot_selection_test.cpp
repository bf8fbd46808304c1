// The save-slot screen over real slot files on a PC memory card: what each kind of slot shows and
// how its actors stand, the rider dressed from its save, the "-dsg" switch, moving along the row
// and the beam, starting an empty, a broken and a saved slot, and an erase that deletes only the
// current slot's file.
#include "data/lang.h"

#include "customisation/customisation_asset_manager.h"
#include "customisation/customizator.h"
#include "customisation/tests/customisation_test_support.h"
#include "engine/scene/core/scene.h"
#include "gadgets/hero/pad_gadget.h"
#include "game/framework/progress/level_list.h"
#include "game/framework/save/memory_card_win32.h"
#include "game/screens/slot_selection.h"
#include "game/screens/tests/hud_screen_support.h"
#include "game/screens/tests/screen_fixture.h"
#include "io/file_system.h"
#include "io/memory_card_pc.h"
#include "io/save_game.h"
#include "script/runtime/actor/script.h"
#include "testing/archive_bytes.h"
#include "testing/media_folder_test.h"
#include "ui/ui_button.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace exui;

// The nodes arrow, time and start take root indexes 0 to 2 and the five slot texts 3 to 7, which
// is where the 8 in the effect targets comes from. A root node added before the markers means
// raising that 8 as well.
std::string slotAsset() {
    std::string roots = image("arrow") + text("time") + "<item value=\"eUIButton\">" +
                        prop("_name", "string", "start") + "</item>";
    for (int i = 0; i < eUISlotSelection::SLOTS; ++i)
        roots += text(("slot" + std::to_string(i) + ".text").c_str());
    std::string effects;
    // The order fixes each effect's target: show_right fades root node 8, show_confirmation node
    // 11, and show_erase0 to show_erase4 nodes 12 to 16.
    std::vector<std::string> names = {"show_right", "show_left", "arrow_resize", "show_confirmation"};
    for (int i = 0; i < eUISlotSelection::SLOTS; ++i)
        names.push_back("show_erase" + std::to_string(i));
    // Root nodes 0-7 are the screen's own; each effect fades a marker of its own after them.
    for (std::size_t k = 0; k < names.size(); ++k) {
        roots += hidden(("fx_" + names[k]).c_str());
        effects += blend(names[k].c_str(), ("$._nodes[" + std::to_string(8 + k) + "]").c_str(), 1);
    }
    return asset(roots, effects);
}

// A test writes its slot files first, then opens the screen, reads the slots with load() and
// drives it through act(). Results are read back from the screen's nodes, the actors in the scene
// and the events that the recording owner collects. The game, the language table, the memory card
// and the customisation banks are shared by the whole process, so SetUp and TearDown have to put
// them back for the next test.
class SlotSelection : public MediaFolderTest {
protected:
    void SetUp() override {
        registerScreenTestClasses();
        installArchiveFileAccess();
        theLang.tolerateMissingTags = true;
        stdoutOf([] {
            theGame.parseGameOption(eString("-esg"));
            theGame.newGame();
        });
        // A broken slot file of an earlier test is no longer kept from saves.
        MemoryCardPC::forgetUnreadableSlots();
        card = new eMemoryCardWin32;
        theMC = card.get();
        // The banks differ in their default saddle, 11 for the girl and 21 for the boy, so a
        // rider's saddle value tells which bank dressed it.
        putBank("characters/Girl_avatar", 11);
        putBank("characters/Boy_avatar", 21);
        theCustomisationManager.loadBank(eString("characters\\Girl_avatar"));
        theCustomisationManager.loadBank(eString("characters\\Boy_avatar"));
        put("ui/slots.exui", slotAsset());

        scene = new eScene();
        eScene::setCurrent(scene.get());
        // Each slot has two actors at the same place, a rider for a used slot and another for an
        // empty one, both hidden until the screen shows one of them. Slots lie 10 units apart, so
        // slot 3 stands at x = 30. Riders 1 and 3 carry a customizator; the others have nothing to
        // dress.
        for (int i = 0; i < eUISlotSelection::SLOTS; ++i) {
            riders[i] = addActor(("slot" + std::to_string(i)).c_str(), i == 1 || i == 3, float(i));
            empties[i] = addActor(("empty_slot" + std::to_string(i)).c_str(), false, float(i));
        }
        // The beam starts at x = -50, away from the slots at 0 to 40, so finding it at 40 later
        // proves that the screen moved it.
        beamActor = addActor("+slot_selection_beam", false, -5.0f);

        // The screen stops with a fatal error when its owner has no pad gadget, so the script
        // declares one before the owner takes it.
        ownerScript = new Script(eString("menu"));
        ownerScript->declareGadget(ownerScript.get(), eString("pad"), &ePadGadget::typeInfo);
        owner = new RecordingActor;
        owner->setScript(ownerScript.get());
    }
    void TearDown() override {
        // Guarded because a test may drop the screen itself, as the one with the padless owner
        // does. The screen ends first, while the scene, the banks and the card still exist.
        if (screen)
            screen->end(nullptr, nullptr);
        screen = nullptr;
        // addActor began these customizators by hand, so they are ended by hand, before the scene
        // that holds their owners goes.
        for (eRef<eCustomizator>& c : customizators)
            c->Gadget::end(c->owner(), nullptr);
        customizators.clear();
        eScene::setCurrent(nullptr);
        scene = nullptr;
        theCustomisationManager.releaseBanks();
        // The global was set from card.get(), so it is cleared before the fixture gives up its own
        // reference.
        theMC = nullptr;
        card = nullptr;
        // The test that passes "-dsg" would otherwise leave saves disabled for whatever runs next
        // in the process.
        stdoutOf([] {
            theGame.parseGameOption(eString("-esg"));
            theGame.newGame();
        });
        theLang.tolerateMissingTags = false;
    }

    // A one-part bank whose default saddle is the given predef; its player record wears 30.
    void putBank(const std::string& folder, std::int32_t saddle) {
        eRef<eCustomizationBank> bank(new eCustomizationBank);
        bank->_modelFolder = eString((folder + "_model").c_str());
        // Predefs 30 and 31 are in both banks, so a save can name them for either sex, and neither
        // equals a default.
        eRef<eCustomizationPart> p = part(
            "Saddle", {group("Leather", {predef("Plain", saddle), predef("Fine", 30), predef("Gold", 31)})});
        p->_requireCamera = false;
        bank->_parts.push(p);
        put(folder + "/_customization/bank.car", archiveBytes(bank.get(), BANK_CURRENT_VERSION));
    }
    Actor* addActor(const char* name, bool withCustomizator, float x) {
        eRef<Script> script(new Script(eString(name)));
        if (withCustomizator)
            script->declareGadget(script.get(), eString("looks"), &eCustomizator::typeInfo);
        eRef<Actor> actor(new Actor);
        actor->setName(eString(name));
        actor->setScript(script.get());
        actor->setVisible(false);
        eSRP srp = eSRP::identity();
        srp.position = ePoint3(x * 10.0f, 2.0f, 0.0f);
        // Local and world placement are both set by hand, since nothing in the fixture updates the
        // scene to derive one from the other.
        actor->setSRP(srp);
        actor->setWorldSRP(srp);
        scene->attachChild(actor.get());
        if (eCustomizator* c = findCustomizatorOf(actor.get())) {
            // The qualified call names Gadget's own begin, not one that eCustomizator may declare.
            // TearDown makes the matching end call through the list filled here.
            c->Gadget::begin(actor.get(), nullptr);
            customizators.push_back(c);
        }
        scripts.push_back(script);
        // The local reference ends here, so the returned pointer relies on the scene to keep the
        // actor alive.
        return actor.get();
    }

    // A slot file as the game writes one: played seconds, the sex, and an avatar block when given.
    void saveSlot(int slot, float seconds, bool girl, std::vector<std::int32_t> avatar = {}) {
        bool built = false, saved = false;
        const std::string out = stdoutOf([&] {
            // The file is written from the global game, so a new game first keeps an earlier
            // slot's values out, and the new game after the write keeps this slot's values away
            // from the screen under test.
            theGame.newGame();
            theGame.addPlayTime(seconds);
            // Persistent float 8 holds the sex: 1 leads to the girl's bank when the slot is read,
            // 0 to the boy's.
            theGame.setPersistentFloat(8, girl ? 1.0f : 0.0f);
            // The size is in bytes, four per value: 20 values make 80 bytes and 10 make 40. An
            // empty list writes no block at all.
            if (!avatar.empty())
                theGame.writeSaveBlock("My_Avatar", avatar.data(), int(avatar.size() * 4));
            theSaveGame.init();
            built = theGame.serialize(theSaveGame);
            theSaveGame.endSave();
            char name[eMemoryCard::FILE_NAME_SIZE];
            card->getSlotFileName(slot, name);
            saved = card->saveFile(name, u"", &theSaveGame);
            theGame.newGame();
        });
        ASSERT_TRUE(built && saved) << out;
    }
    // This has to agree with the name getSlotFileName gives, because tests use it to plant broken
    // files and to check which files are left after an erase.
    static std::string slotFile(int slot) {
        return "savegames/savegame" + std::to_string(slot) + ".VurirIvuzo";
    }

    // Begins and restarts the screen without reading the slots, so a test can look at the state
    // before the first read; load() is a separate step.
    eUISlotSelection* open() {
        screen = new eUISlotSelection;
        screen->_rootAssetFilename = "ui\\slots.exui";
        stdoutOf([&] {
            screen->begin(owner.get(), nullptr);
            screen->restart();
        });
        return screen.get();
    }
    std::string load() {
        return stdoutOf([&] { screen->loadStates(); });
    }
    std::string act(const char* action) {
        return consoleOf([&] { screen->processAction(eString(action)); });
    }
    // Returns the events since the record was last emptied and empties it again, so each check
    // covers one stretch of actions. endPlayEffect is dropped to keep effects that finish out of
    // the expected lists.
    std::vector<std::string> heard() {
        std::vector<std::string> kept;
        for (const std::string& e : owner->received)
            if (e != "endPlayEffect")
                kept.push_back(e);
        owner->received.clear();
        return kept;
    }
    std::string timeShown() {
        // The type check guards the cast. The narrow temporary lives until the returned
        // std::string has been built from its characters.
        return screen->getNode(eString("time"))->isKindOf(&eUITextArea::typeInfo)
                   ? static_cast<eUITextArea*>(screen->getNode(eString("time")))->getText().toNarrow().c_str()
                   : "";
    }
    // Reads the tag rather than the displayed text, so the checks do not depend on a translation.
    eString startTag() { return static_cast<eUIButton*>(screen->getNode(eString("start")))->_tag; }
    static bool shown(Actor* a) { return a->isVisible() && a->isEnabled(); }

    eRef<eMemoryCardWin32> card;
    eRef<eScene> scene;
    std::vector<eRef<Script>> scripts;
    std::vector<eRef<eCustomizator>> customizators;
    // Indexed by slot. These are plain pointers into the scene, so they must not be used once
    // TearDown has dropped it.
    Actor* riders[eUISlotSelection::SLOTS] = {};
    Actor* empties[eUISlotSelection::SLOTS] = {};
    Actor* beamActor = nullptr;
    eRef<Script> ownerScript;
    eRef<RecordingActor> owner;
    eRef<eUISlotSelection> screen;
};

TEST_F(SlotSelection, EachSlotShowsItsTimeAndStandsForItsSave) {
    // 127.5 minutes show as 2:07, the half minute dropped. Of the saves below, 20 seconds show as
    // 0:01 rather than 0:00, and 600 minutes as 10:00.
    saveSlot(1, 127 * 60.0f + 30.0f, true, std::vector<std::int32_t>(20, -1));
    put(slotFile(2), std::string(4000, 'x'));
    saveSlot(3, 20.0f, false);
    saveSlot(4, 600 * 60.0f, false);
    open();
    const std::string out = load();
    EXPECT_NE(out.find("active slots"), std::string::npos) << out;
    // Slots 1, 3 and 4 count; the empty slot 0 and the unreadable slot 2 do not.
    EXPECT_NE(out.find(", 3 active slots"), std::string::npos) << out;

    const struct {
        const char* time;
        bool empty;
    } expected[] = {{"------", true}, {"2:07", false}, {"?:??", false}, {"0:01", false}, {"10:00", false}};
    ASSERT_EQ(screen->slotCount(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(screen->slot(i).timeText, expected[i].time);
        EXPECT_EQ(screen->slot(i).empty, expected[i].empty);
        EXPECT_EQ(shown(riders[i]), !expected[i].empty);
        EXPECT_EQ(shown(empties[i]), expected[i].empty);
    }
    EXPECT_FALSE(screen->noSaves());
    // The reads leave a new game and no current slot behind.
    EXPECT_EQ(card->getActiveProfile(), -1);
    EXPECT_EQ(theGame.playTime(), 0.0f);
    // Slot 0 is current: empty.
    EXPECT_EQ(timeShown(), "------");
    EXPECT_EQ(startTag(), "startmenu_new_game");

    act("right");
    EXPECT_EQ(timeShown(), "2:07");
    EXPECT_EQ(startTag(), "button_load");

    // The argument is in minutes: the hour is not padded, the minutes take two digits.
    EXPECT_EQ(eUISlotSelection::formatPlayedTime(65), "1:05");
}

TEST_F(SlotSelection, ASavedRiderWearsItsSavesAvatarBlockInItsSavesBank) {
    std::vector<std::int32_t> avatar(20, -1);
    // 30 differs from the girl's default of 11, so finding it on the rider shows that the save's
    // block was applied.
    avatar[0] = 30;
    saveSlot(1, 60.0f, true, avatar);
    // A block of another size is not the avatar: the bank's look stays.
    saveSlot(3, 60.0f, false, std::vector<std::int32_t>(10, 31));
    open();
    const std::string out = load();
    eCustomizator* girl = findCustomizatorOf(riders[1]);
    EXPECT_EQ(girl->bank, theCustomisationManager.getBank(eString("characters\\Girl_avatar")));
    EXPECT_EQ(girl->selection.values[0], 30);
    eCustomizator* boy = findCustomizatorOf(riders[3]);
    EXPECT_EQ(boy->bank, theCustomisationManager.getBank(eString("characters\\Boy_avatar")));
    // 31 is in the boy's bank too, so applying the short block would have given 31 here instead of
    // the default 21.
    EXPECT_EQ(boy->selection.values[0], 21);
    EXPECT_NE(out.find("'My_Avatar' holds 40 bytes"), std::string::npos) << out;
    EXPECT_NE(out.find("Customization actor 'My_Avatar' not found in theCustomisationManager."),
              std::string::npos)
        << out;
}

TEST_F(SlotSelection, WithSavesDisabledEverySlotIsEmptyAndNothingIsRead) {
    // Written before the switch, so slot 2 has a readable file that would otherwise show 0:10; the
    // dashes come from the switch, not from a missing save.
    saveSlot(2, 600.0f, false);
    stdoutOf([] { theGame.parseGameOption(eString("-dsg")); });
    open();
    EXPECT_FALSE(screen->noSaves()) << "nothing is known before the first read";
    const std::string out = load();
    EXPECT_EQ(out.find("loadSlotAndDeserialize"), std::string::npos) << out;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(screen->slot(i).timeText, "------") << i;
    EXPECT_TRUE(screen->noSaves());
}

TEST_F(SlotSelection, MovingStopsAtBothEndsAndTheBeamFollows) {
    saveSlot(4, 60.0f, false);
    open();
    load();
    owner->received.clear();
    act("left");
    EXPECT_EQ(screen->currentSlot(), 0);
    // Four moves reach slot 4 and the last two run into the end.
    for (int i = 0; i < 6; ++i)
        act("right");
    EXPECT_EQ(screen->currentSlot(), 4);
    // Slots are 113 apart for the arrow: slot 0 puts it at -230, slot 4 at 452 - 230 = 222.
    EXPECT_EQ(screen->getNode(eString("arrow"))->_leftTop.x, 4 * 113 - 230.0f);
    EXPECT_EQ(screen->getNode(eString("arrow"))->_leftTop.y, 117.0f);
    EXPECT_EQ(beamActor->getLocalSRP().position.x, 40.0f);
    // One left and six rights: a move stopped by an end still reports its action.
    EXPECT_EQ(heard(), std::vector<std::string>(7, "action"));

    // While an erase waits for its answer the row does not move.
    act("erase4");
    act("left");
    EXPECT_EQ(screen->currentSlot(), 4);
    // The ignored move adds no event of its own.
    EXPECT_EQ(heard(), std::vector<std::string>{"disableSelection"});
}

TEST_F(SlotSelection, AYesErasesOnlyTheCurrentSlotsFile) {
    // Each slot gets a file, so deleting a wrong one would show.
    for (int i = 0; i < 5; ++i)
        saveSlot(i, 60.0f * (i + 1), false);
    open();
    load();
    act("right");
    act("right");
    owner->received.clear();
    // Whatever number follows "erase", the current slot is the one erased.
    act("erase0");
    EXPECT_TRUE(screen->isConfirming());
    act("yes");
    EXPECT_FALSE(screen->isConfirming());
    EXPECT_EQ(heard(), (std::vector<std::string>{"disableSelection", "enableSelection", "action"}));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(exists(slotFile(i)), i != 2) << i;
    EXPECT_TRUE(screen->slot(2).empty);
    EXPECT_EQ(screen->slot(0).timeText, "0:01");
    EXPECT_EQ(screen->currentSlot(), 2);

    // "no" closes without deleting.
    act("erase");
    act("no");
    EXPECT_EQ(exists(slotFile(0)), true);
    // A "no" reports the same three events as a "yes", so the events alone do not tell the answers
    // apart.
    EXPECT_EQ(heard(), (std::vector<std::string>{"disableSelection", "enableSelection", "action"}));
}

TEST_F(SlotSelection, StartHandsAnEmptySlotToTheScriptAndRefusesABrokenOne) {
    put(slotFile(1), std::string(4000, 'x'));
    saveSlot(2, 60.0f, false);
    open();
    load();
    owner->received.clear();

    // On an empty slot, start makes it the active profile and passes the action on to the owner.
    act("start");
    EXPECT_EQ(card->getActiveProfile(), 0);
    EXPECT_EQ(heard(), std::vector<std::string>{"action"});

    act("right");
    // Drops the event of the move, leaving just what start reports.
    owner->received.clear();
    act("start");
    EXPECT_EQ(heard(), std::vector<std::string>{"failedToLoad"});

    act("right");
    owner->received.clear();
    const std::string out = act("start");
    EXPECT_EQ(card->getActiveProfile(), 2);
    // One played minute shows that the save reached the game. The level it goes on to is unknown
    // in this test, so the message marks how far the start got.
    EXPECT_EQ(theGame.getPlayMinutes(), 1);
    EXPECT_NE(out.find("Level 'hub' not found."), std::string::npos) << out;
    EXPECT_EQ(heard(), std::vector<std::string>{});
}

TEST_F(SlotSelection, APointerPickTakesSlotFourFirstElseTheHighestSelected) {
    // There are no saves here, so each slot stands as its empty actor, which is why the cases
    // select those.
    open();
    load();
    const struct {
        std::vector<int> selected;
        int picked;
    } cases[] = {{{}, 0}, {{1}, 1}, {{1, 3}, 3}, {{0, 4}, 4}, {{3, 4}, 4}};
    for (const auto& c : cases) {
        for (int i = 0; i < 5; ++i) {
            riders[i]->setSelected(false);
            empties[i]->setSelected(false);
        }
        for (int s : c.selected)
            empties[s]->setSelected(true);
        stdoutOf([&] { screen->pickSelected(); });
        EXPECT_EQ(screen->currentSlot(), c.picked);
        // Four moves left reach slot 0 even from slot 4, so each case starts at the same place;
        // with nothing selected the slot stays 0.
        act("left");
        act("left");
        act("left");
        act("left");
    }
}

TEST_F(SlotSelection, AnOwnerWithoutAPadIsFatal) {
    // This owner gets no script, so begin finds no pad gadget on it.
    eRef<RecordingActor> padless(new RecordingActor);
    screen = new eUISlotSelection;
    screen->_rootAssetFilename = "ui\\slots.exui";
    const std::string message =
        fatalMessage([&] { stdoutOf([&] { screen->begin(padless.get(), nullptr); }); });
    EXPECT_NE(message.find("Need ePadGadget..."), std::string::npos) << message;
    // begin stopped partway, so the screen is dropped here to keep TearDown from calling end on
    // it.
    screen = nullptr;
}

} // namespace
