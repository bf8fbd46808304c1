// The player statistics: the tagged store of each player (registration order, case, first type
// kept, fatal reads and writes of unknown tags) and the script gadget over it (whose player it
// counts for, force2ndPlayer, resetting all players, and a begin that unregisters every tag).
#include "data/data_classes.h"
#include "data/lang.h"

#include "engine/scene/loading/scene_classes.h"
#include "game/framework/gamelet/framework_classes.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/rules/meta_game.h"
#include "game/rules/player_statistic.h"
#include "game/rules/rules_classes.h"
#include "game/screens/player_statistic_gadget.h"
#include "game/screens/screen_classes.h"
#include "game/screens/tests/screen_test_classes.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/vocabulary_classes.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"
#include "xml/xml_classes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The fixture calls this before each of its tests and the interface test calls it again, so the
// registration must bear being repeated within one process.
void registerClasses() {
    registerScreenClassTable();
}

// The lower case matters: the tests use "Faults" and "FAULTS" as other tags that must not match
// this one.
const eString FAULTS("faults");

// Compared character by character, trailing space included, because the store appends the
// requested tag directly after it.
const char* const UNREGISTERED =
    "You cannot acces not registered tag ! Please addTag to register item ! Not registerd item: ";

TEST(PlayerStatisticStore, TagsKeepTheirOrderTheirFirstTypeAndDifferByCase) {
    eRef<ePlayerStatistic> store = new ePlayerStatistic;
    EXPECT_EQ(store->find(FAULTS), -1);
    // add returns the tag's index, counting from 0 in order of registration. A tag that is already
    // present gives back its old index, which is why the repeated add below returns 0 and not 3.
    EXPECT_EQ(store->add(FAULTS, eOneStatItem::TAG_TYPE_INT), 0);
    EXPECT_EQ(store->add(eString("time"), eOneStatItem::TAG_TYPE_TIME), 1);
    EXPECT_EQ(store->add(eString("Faults"), eOneStatItem::TAG_TYPE_PERCENT), 2)
        << "another case, another tag";
    EXPECT_EQ(store->add(FAULTS, eOneStatItem::TAG_TYPE_PERCENT), 0) << "added again";
    ASSERT_EQ(store->count(), 3);
    EXPECT_EQ(store->item(0).type, eOneStatItem::TAG_TYPE_INT) << "the first type stays";
    EXPECT_EQ(store->find(eString("fault")), -1) << "a prefix is no match";
    EXPECT_EQ(store->find(eString("faultss")), -1);

    store->setValue(FAULTS, 3.0f);
    store->setValue(eString("Faults"), 7.0f);
    EXPECT_EQ(store->getValue(FAULTS), 3.0f);
    EXPECT_EQ(store->getValue(eString("Faults")), 7.0f);
    store->resetValues();
    // Resetting zeroes the values but keeps the registrations, so reading a tag afterwards gives 0
    // and is not fatal.
    EXPECT_EQ(store->count(), 3);
    EXPECT_EQ(store->getValue(eString("Faults")), 0.0f);

    // Enough tags to grow the array several times; the first ones are still found.
    for (int i = 0; i < 40; ++i)
        store->add(eString::format("tag%i", i), eOneStatItem::TAG_TYPE_INT);
    // Three tags were there before the loop, so tag0 lands at index 3 and tag39 at 3 + 39 = 42.
    // The count is exact only because the repeated add of FAULTS made no new entry.
    EXPECT_EQ(store->find(eString("tag39")), 42);
    EXPECT_EQ(store->find(FAULTS), 0);
}

// Both calls ask for "FAULTS" while only "faults" is registered, so a lookup that ignored case
// would make this test fail.
TEST(PlayerStatisticStore, UnknownTagsAreFatalOnReadAndWrite) {
    QuietFatalReports quiet;
    eRef<ePlayerStatistic> store = new ePlayerStatistic;
    store->add(FAULTS, eOneStatItem::TAG_TYPE_INT);
    struct Case {
        const char* name;
        // A plain function pointer is enough because these lambdas capture nothing; the store
        // comes in as the argument.
        void (*call)(ePlayerStatistic&);
        int line;
    } cases[] = {
        {"read", [](ePlayerStatistic& s) { s.getValue(eString("FAULTS")); }, 153},
        {"write", [](ePlayerStatistic& s) { s.setValue(eString("FAULTS"), 1.0f); }, 163},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // fatalMessage runs the call and returns the text of its fatal report. The source line and
        // file are globals which that report sets, so they must be checked before another fatal
        // overwrites them.
        EXPECT_EQ(fatalMessage([&] { c.call(*store); }), std::string(UNREGISTERED) + "FAULTS");
        EXPECT_EQ(errorSourceLine, c.line);
        EXPECT_STREQ(errorSourceName(errorSourceFile), "playerStatistic");
    }
}

// Two heroes in a duel (each its own player) and a third actor that is no hero.
class StatisticGadget : public ::testing::Test {
protected:
    // The game singletons outlive each test, so the player list and the statistics are emptied
    // here and do not carry over. Ann is added before Ben in both lists, which gives her slot 0
    // and him slot 1, as the tests expect.
    void SetUp() override {
        registerClasses();
        // FAULTS is not put into the language table by these tests, yet addTag looks every tag up
        // there. TearDown sets the flag back because theLang is shared with other tests.
        theLang.tolerateMissingTags = true;
        ann->setName("ann");
        ben->setName("ben");
        stranger->setName("stranger");
        theMPGame.clearPlayers();
        theMPGame.addPlayer(ann.get(), nullptr);
        theMPGame.addPlayer(ben.get(), nullptr);
        // The returned text is dropped; stdoutOf only keeps the console output of the set-up out
        // of the test log.
        stdoutOf([] {
            theMetaGame.startMultiplayer();
            theMetaGame.addPlayerW(eWString("Ann"));
            theMetaGame.addPlayerW(eWString("Ben"));
            theMetaGame.playMultiplayerDuel();
        });
        // Clears the store of each slot, not just the two in use, since theMetaGame keeps them
        // from one test to the next.
        for (int i = 0; i < eMetaGame::MAX_PLAYERS; ++i)
            theMetaGame.getStatistic(i)->clear();
    }
    // Gadgets are ended while their actors and the player list still exist. The owner may be null,
    // as with the unowned gadget of the misuse test.
    void TearDown() override {
        for (eRef<ePlayerStatisticGadget>& gadget : gadgets)
            gadget->end(gadget->owner(), nullptr);
        theMPGame.clearPlayers();
        theLang.tolerateMissingTags = false;
    }

    // Makes a gadget, keeps it for TearDown and begins it. The returned reference is to the gadget
    // itself, not to the vector's element, so it stays valid when a later call makes the vector
    // grow. Each begin unregisters the tags of every player, so make all the gadgets a test needs
    // before adding tags.
    ePlayerStatisticGadget& gadgetOf(Actor* owner) {
        gadgets.push_back(new ePlayerStatisticGadget);
        gadgets.back()->begin(owner, nullptr);
        return *gadgets.back();
    }
    // Reads a slot's store directly, so the tests can see where a gadget's value really went.
    static ePlayerStatistic& player(int slot) { return *theMetaGame.getStatistic(slot); }

    // Members are destroyed in reverse order, so the gadgets declared last go before the actors
    // that own them.
    eRef<Actor> ann = new Actor;
    eRef<Actor> ben = new Actor;
    eRef<Actor> stranger = new Actor;
    std::vector<eRef<ePlayerStatisticGadget>> gadgets;
};

TEST_F(StatisticGadget, ValuesBelongToTheOwnersPlayerUntilReset) {
    ePlayerStatisticGadget& annStats = gadgetOf(ann.get());
    // Ben's gadget begins before the first addTag; begun later, it would wipe Ann's tag.
    ePlayerStatisticGadget& benStats = gadgetOf(ben.get());
    annStats.addTag(FAULTS, eOneStatItem::TAG_TYPE_INT);
    benStats.addTag(FAULTS, eOneStatItem::TAG_TYPE_INT);
    // 2.5 twice gives 5, all exact in a float, so the values can be compared without a tolerance.
    annStats.incrementValue(FAULTS, 2.5f);
    EXPECT_EQ(annStats.getValue(FAULTS), 2.5f) << "from 0";
    annStats.incrementValue(FAULTS, 2.5f);
    benStats.setValue(FAULTS, 9.0f);
    EXPECT_EQ(player(0).getValue(FAULTS), 5.0f);
    EXPECT_EQ(player(1).getValue(FAULTS), 9.0f);

    // The reset goes through Ben's gadget, yet Ann's 5 must become 0 as well.
    benStats.resetStatistic();
    EXPECT_EQ(player(0).getValue(FAULTS), 0.0f) << "every player";
    EXPECT_EQ(player(1).getValue(FAULTS), 0.0f);
    benStats.incrementValue(FAULTS, 1.0f);
    EXPECT_EQ(benStats.getValue(FAULTS), 1.0f) << "the tag stays usable";
}

TEST_F(StatisticGadget, ForcedSecondPlayerCountsForSlotOneWhateverTheOwner) {
    ePlayerStatisticGadget& forced = gadgetOf(ann.get());
    // Set after begin, so the calls below also show that the flag takes effect without another
    // begin. Ann owns the gadget and holds slot 0, whose store must never see the tag.
    forced.force2ndPlayer = true;
    forced.addTag(FAULTS, eOneStatItem::TAG_TYPE_PERCENT);
    forced.setValue(FAULTS, 4.0f);
    EXPECT_EQ(player(0).find(FAULTS), -1);
    EXPECT_EQ(player(1).getValue(FAULTS), 4.0f);
    EXPECT_EQ(player(1).item(0).type, eOneStatItem::TAG_TYPE_PERCENT);
    EXPECT_EQ(forced.getValue(FAULTS), 4.0f);
}

TEST_F(StatisticGadget, ASequenceCountsForTheActivePlayer) {
    stdoutOf([] { theMetaGame.playMultiplayerSequence(); });
    // The switch moves the turn from slot 0 to slot 1. From then on the gadget counts for slot 1
    // although its owner is Ann, who would count for slot 0 in a duel.
    theMetaGame.switchToNextPlayerInSequence();
    ePlayerStatisticGadget& annStats = gadgetOf(ann.get());
    annStats.addTag(FAULTS, eOneStatItem::TAG_TYPE_INT);
    annStats.setValue(FAULTS, 1.0f);
    EXPECT_EQ(player(0).find(FAULTS), -1);
    EXPECT_EQ(player(1).getValue(FAULTS), 1.0f);
}

TEST_F(StatisticGadget, ABeginUnregistersTheTagsOfEveryPlayer) {
    ePlayerStatisticGadget& annStats = gadgetOf(ann.get());
    // Ben's gadget is begun in this line, before Ann's tag is added, so at this point both slots
    // hold one tag.
    gadgetOf(ben.get()).addTag(FAULTS, eOneStatItem::TAG_TYPE_INT);
    annStats.addTag(FAULTS, eOneStatItem::TAG_TYPE_INT);
    annStats.setValue(FAULTS, 3.0f);

    // One more begin for Ben is enough to empty both stores, Ann's included. Her gadget is still
    // running, but its tag is unknown until she adds it again, and the old value 3 does not come
    // back.
    gadgetOf(ben.get());
    EXPECT_EQ(player(0).count(), 0);
    EXPECT_EQ(player(1).count(), 0);
    QuietFatalReports quiet;
    EXPECT_EQ(fatalMessage([&] { annStats.getValue(FAULTS); }), std::string(UNREGISTERED) + "faults");
    annStats.addTag(FAULTS, eOneStatItem::TAG_TYPE_INT);
    EXPECT_EQ(annStats.getValue(FAULTS), 0.0f) << "added again, from 0";
}

TEST_F(StatisticGadget, MisuseIsFatalWithItsOwnText) {
    QuietFatalReports quiet;
    ePlayerStatisticGadget& annStats = gadgetOf(ann.get());
    // A begin without an owner is accepted; the fatal report comes only when the gadget is used
    // and finds no player.
    ePlayerStatisticGadget& unowned = gadgetOf(nullptr);
    ePlayerStatisticGadget& strangers = gadgetOf(stranger.get());
    struct Case {
        const char* name;
        // These lambdas capture the gadgets by reference, so a plain function pointer would not
        // hold them.
        std::function<void()> call;
        const char* source;
        int line;
        std::string message;
    } cases[] = {
        {"type below the range", [&] { annStats.addTag(FAULTS, -1); }, "playerStatisticGadget", 118,
         "Add tag tag type error !! faults -1"},
        {"type above the range", [&] { annStats.addTag(FAULTS, 3); }, "playerStatisticGadget", 118,
         "Add tag tag type error !! faults 3"},
        {"increment of an unknown tag", [&] { annStats.incrementValue(FAULTS, 1.0f); }, "playerStatistic",
         153, UNREGISTERED + std::string("faults")},
        {"no player: addTag", [&] { unowned.addTag(FAULTS, 1); }, "playerStatisticGadget", 125,
         "Cannot get player statistic for player  (addTag(float))"},
        {"no player: incrementValue", [&] { unowned.incrementValue(FAULTS, 1.0f); }, "playerStatisticGadget",
         91, "Cannot get player statistic for player . (incrementValueT(float))"},
        {"no player: setValue", [&] { unowned.setValue(FAULTS, 1.0f); }, "playerStatisticGadget", 108,
         "Cannot get player statistic for player . (setValue(float))"},
        {"no player: getValue", [&] { unowned.getValue(FAULTS); }, "playerStatisticGadget", 76,
         "Cannot get player statistic for player . (getValue (eString))"},
        {"an actor that is no hero", [&] { strangers.getValue(FAULTS); }, "MetaGame", 303,
         "eMetaGame::getPlayerStatistic(): works only with heros.\nGot 'stranger'."},
    };
    // The accepted types run from 0 to 2, so -1 and 3 are the nearest values outside on either
    // side. The stranger's case reports from MetaGame and not from the gadget, because the lookup
    // of the player already refuses an actor that is no hero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fatalMessage(c.call), c.message);
        EXPECT_STREQ(errorSourceName(errorSourceFile), c.source);
        EXPECT_EQ(errorSourceLine, c.line);
    }
    // The failed increment must not register its tag either, so slot 0 is still empty after all
    // the cases.
    EXPECT_EQ(player(0).count(), 0) << "a refused type registers nothing";
}

TEST_F(StatisticGadget, AddTagLooksTheTagUpInTheLanguageTable) {
    ePlayerStatisticGadget& annStats = gadgetOf(ann.get());
    // The missing text is only reported on the console, which is why the output is captured here;
    // the registration does not depend on the lookup.
    std::string said =
        stdoutOf([&] { annStats.addTag(eString("horsesCaught"), eOneStatItem::TAG_TYPE_INT); });
    EXPECT_NE(said.find("eLang::convert(): tag <horsesCaught> not found."), std::string::npos) << said;
    EXPECT_EQ(player(0).find(eString("horsesCaught")), 0) << "registered all the same";
}

// Every declaration as one line.
class DeclarationLog : public eEnumMsg {
public:
    // Builds one line such as "addTag(str,int) void", with a comma before each argument but the
    // first. The adapter is checked here because it does not show in the line.
    void enumFunction(const char* name, NativeMethod, const eTypeInfo*, NativeAdapter adapter, int count,
                      ScriptTypeWord result, const ScriptTypeWord* arguments) override {
        std::string line = std::string(name) + "(";
        for (int i = 0; i < count; ++i)
            line += std::string(i ? "," : "") + scriptTypeName(arguments[i]);
        lines.push_back(line + ") " + scriptTypeName(result));
        EXPECT_NE(adapter, nullptr) << name;
    }
    void enumIntConst(const char* name, int value) override {
        lines.push_back(std::string(name) + " = " + std::to_string(value));
    }
    // The offset is checked but not logged, so the expected list does not depend on where the
    // field lies in the object.
    void enumBoolProp(const char* name, int offset, bool value) override {
        lines.push_back(std::string("bool ") + name + (value ? " true" : " false"));
        EXPECT_GE(offset, 2) << name;
    }
    // Messages and events are logged by their bare names, so one declared by the gadget would show
    // up as an extra line and fail the comparison.
    void enumMessage(const char* name, const eTypeInfo*) override { lines.push_back(name); }
    void enumEvent(const char* name, const eTypeInfo*) override { lines.push_back(name); }
    std::vector<std::string> lines;
};

TEST(StatisticGadgetInterface, DeclaresItsOwnInterfaceAndNoneOfGadgets) {
    registerClasses();
    DeclarationLog log;
    // The handler is called with a null object: listing the declarations needs no gadget instance.
    ePlayerStatisticGadget::typeInfo.handler()(nullptr, &log);
    const std::vector<std::string> expected = {
        "TAG_TYPE_INT = 1",          "TAG_TYPE_PERCENT = 2", "TAG_TYPE_TIME = 0",
        "bool force2ndPlayer false", "addTag(str,int) void", "incrementValue(str,float) void",
        "setValue(str,float) void",  "getValue(str) float",  "resetStatistic() void",
    };
    // The whole list is compared, so a declaration that is added, dropped or moved fails the test,
    // not only a changed one.
    EXPECT_EQ(log.lines, expected);
}

} // namespace
