// The metagame: players and their limit, the level table, points and places at a level and
// over the levels played, the unlocking of levels (in groups, through the hall of fame), the
// unlock-all switch, and the counts behind the level changer's statuses.
#include "rules_test_support.h"

#include "game/framework/gamelet/level_changer.h"
#include "game/framework/gamelet/player_profile.h"
#include "game/framework/multiplayer/mp_game.h"
#include "lang/boxes.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/message_float.h"

namespace {

// Links theMetaGame for the length of a test. The helpers below score and read that one shared
// object, so a test that scores more than one table has to renew it in between.
class MetaGame : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        // The link is set after the base fixture is up and removed before it goes down, so the two
        // methods run in mirrored order.
        setMetaGameLink(&theMetaGame);
    }
    void TearDown() override {
        setMetaGameLink(nullptr);
        RulesTest::TearDown();
    }

    // Players named after their index, one level entry, the results' totals as given.
    static void level(const char* type, const std::vector<float>& totals) {
        // The contest type travels in this entry: "dressage" gives arena [type="dressage"]. It is
        // what decides whether low or high totals win, because setLevelW() below gets "Jumping"
        // whatever the type is.
        useLevels({std::string("arena [type=\"") + type + "\"]"}, 0);
        stdoutOf([&] {
            theMetaGame.startMultiplayer();
            // Players first, then the level entry, then one result per player, then the points:
            // each step works on what the one before has stored. The third argument of
            // saveResult() is added to the total, so 0 leaves the given number as it is.
            for (std::size_t p = 0; p < totals.size(); ++p)
                theMetaGame.addPlayerW(eWString(eString::format("P%zu", p)));
            theMetaGame.setLevelW(0, eWString("Arena"), eString("arena"), eWString("Jumping"));
            for (std::size_t p = 0; p < totals.size(); ++p)
                theMetaGame.saveResult(int(p), totals[p], 0.0f);
            // Level -1 means the current one, here entry 0, which is why points() and positions()
            // can read the outcome from level 0.
            theMetaGame.computePoints(-1);
        });
    }

    // Reads level 0 only; points of later levels have to be asked for directly.
    static std::vector<int> points(int players) {
        std::vector<int> result;
        for (int p = 0; p < players; ++p)
            result.push_back(theMetaGame.getPoints(p, 0));
        return result;
    }
    // Gives the zero-based place of each player, in player order, and not the player at each
    // place: scores 50, 40, 60 in dressage give 1, 2, 0.
    static std::vector<int> positions(int players) {
        std::vector<int> result;
        for (int p = 0; p < players; ++p)
            result.push_back(theMetaGame.level(0).positions[std::size_t(p)]);
        return result;
    }
};

// The places are worth 10, 8, 6, 5, 4, 3, 2 and 1 points. Equal totals still take separate places
// but get the points of the better one, and the next player is not moved up: 40, 40, 50 gives 10,
// 10, 6 with the 8 left out. A total of 99999 is ranked last and gets 0, where third place would
// otherwise bring 6.
TEST_F(MetaGame, PointsFollowThePlacesTiesShareAndNotFinishingGivesNone) {
    struct Case {
        const char* name;
        const char* type;
        std::vector<float> totals;
        std::vector<int> positions;
        std::vector<int> points;
    } cases[] = {
        {"lower times first", "jumping", {50, 40, 60}, {1, 0, 2}, {8, 10, 6}},
        {"dressage: higher scores first", "dressage", {50, 40, 60}, {1, 2, 0}, {8, 6, 10}},
        {"other contests: lower first", "show", {3, 1, 2}, {2, 0, 1}, {6, 10, 8}},
        {"equal totals share the points", "jumping", {40, 40, 50}, {0, 1, 2}, {10, 10, 6}},
        {"did not finish", "jumping", {99999.0f, 40, 50}, {2, 0, 1}, {0, 10, 8}},
        {"eight players",
         "jumping",
         {8, 7, 6, 5, 4, 3, 2, 1},
         {7, 6, 5, 4, 3, 2, 1, 0},
         {1, 2, 3, 4, 5, 6, 8, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a renewed object, so that no player or result of the case before enters
        // the ranking.
        renew(theMetaGame);
        level(c.type, c.totals);
        int players = int(c.totals.size());
        EXPECT_EQ(positions(players), c.positions);
        EXPECT_EQ(points(players), c.points);
    }
    // The second of two equal totals keeps position 2.
    renew(theMetaGame);
    level("jumping", {40, 40});
    // This lookup counts places from 1, whereas the positions array counts from 0: place 1 is
    // player 0 here, and place 3 of two players gives -1.
    EXPECT_EQ(theMetaGame.getPlayerForPosition(1, 0), 0);
    EXPECT_EQ(theMetaGame.getPlayerForPosition(2, -1), 1);
    EXPECT_EQ(theMetaGame.getPlayerForPosition(3, 0), -1);
}

TEST_F(MetaGame, TheSummaryRanksEqualTotalsByPlayerIndex) {
    level("jumping", {50, 40, 40});
    stdoutOf([] {
        // Entry 1 is the next free index after level(), so the table grows by one. An index
        // further on is refused, as the level table test shows.
        theMetaGame.setLevelW(1, eWString("Meadow"), eString("meadow"), eWString("Jumping"));
        // saveResult() takes no level and writes to the current one, so the switch has to come
        // before the results. Otherwise they would replace those of level 0.
        theMetaGame.setCurrentLevel(1);
        for (int p = 0; p < 3; ++p)
            theMetaGame.saveResult(p, p == 0 ? 30.0f : 60.0f, 0.0f);
        theMetaGame.computePoints(1);
        // Adds up the points of the levels, so it must run after computePoints() has been called
        // for both of them.
        theMetaGame.computeSummaryPoints();
    });
    // Level 0: 6, 10, 10; level 1: 10, 8, 8.
    EXPECT_EQ(theMetaGame.getSummaryPoints(0), 16);
    EXPECT_EQ(theMetaGame.getSummaryPoints(1), 18);
    EXPECT_EQ(theMetaGame.getSummaryPoints(2), 18);
    // Unlike getPlayerForPosition(), this lookup counts from 0. Players 1 and 2 both have 18
    // points, and the lower index comes first.
    EXPECT_EQ(theMetaGame.getPlayerForSummaryPosition(0), 1);
    EXPECT_EQ(theMetaGame.getPlayerForSummaryPosition(1), 2);
    EXPECT_EQ(theMetaGame.getPlayerForSummaryPosition(2), 0);
    // The player is the first argument and the level the second.
    EXPECT_FLOAT_EQ(theMetaGame.getTotal(0, 1), 30.0f);
}

TEST_F(MetaGame, TheSequenceAndTheLevelTable) {
    stdoutOf([] {
        theMetaGame.startMultiplayer();
        EXPECT_TRUE(theMetaGame.hasSequenceFinished()) << "no players";
        theMetaGame.addPlayerW(eWString("Ann"));
        theMetaGame.addPlayerW(eWString("Ben"));
        theMetaGame.playMultiplayerSequence();
    });
    EXPECT_TRUE(theMetaGame.isMultiplayerSequence());
    EXPECT_FALSE(theMetaGame.hasSequenceFinished());
    // The turn passes from Ann, player 0, to Ben, player 1. He is the last one, so the sequence
    // counts as finished while he still has to play.
    theMetaGame.switchToNextPlayerInSequence();
    EXPECT_TRUE(theMetaGame.hasSequenceFinished()) << "true on the last player's turn";
    stdoutOf([] { theMetaGame.playMultiplayerDuel(); });
    EXPECT_TRUE(theMetaGame.isMultiplayerDuel());

    theMetaGame.setLevelW(0, eWString("A"), eString("a"), eWString("T"));
    // Player -1 means the active one. That is still player 1 after the change to the duel, so the
    // total of 10 + 2 = 12 is found under getTotal(1, 0).
    stdoutOf([] { theMetaGame.saveResult(-1, 10.0f, 2.0f); });
    theMetaGame.setLevelW(0, eWString("B"), eString("b"), eWString("U"));
    EXPECT_EQ(theMetaGame.getLevelName(0), eWString("B"));
    EXPECT_EQ(theMetaGame.getLevelDiskName(0), eString("b"));
    EXPECT_FLOAT_EQ(theMetaGame.getTotal(1, 0), 12.0f) << "overwriting the names keeps the results";
    // The table holds entry 0 only, so the next index it would take is 1. Index 3 would leave a
    // gap; it draws a warning and the count stays at 1.
    std::string err = stderrOf([] { theMetaGame.setLevelW(3, eWString("C"), eString("c"), eWString("V")); });
    EXPECT_EQ(err, warning("eMetaGame::setLevel(): level entry 3 does not exist (1 entries)."));
    EXPECT_EQ(theMetaGame.getNumLevels(), 1);
    stdoutOf([] { theMetaGame.freeMPData(); });
    EXPECT_EQ(theMetaGame.getNumLevels(), 0);
}

TEST_F(MetaGame, ANinthPlayerIsRefused) {
    // The two captures are nested so that err holds the warning alone, without the ordinary output
    // of adding players.
    std::string err = stderrOf([] {
        stdoutOf([] {
            theMetaGame.startSingleplayer();
            for (int i = 1; i <= 9; ++i)
                theMetaGame.addPlayerW(eWString(eString::format("PL%i", i)));
        });
    });
    EXPECT_EQ(err, warning("eMetaGame::addPlayer(): a ninth player ('PL9') is refused: at most 8 play."));
    EXPECT_EQ(theMetaGame.getNumPlayers(), 8);
    // The nicks start at PL1 and the indices at 0, so the last accepted player, PL8, has index 7.
    // Index 8 has no profile and gives null.
    EXPECT_EQ(theMetaGame.getPlayerNick(7), eWString("PL8"));
    EXPECT_EQ(theMetaGame.getMPPlayerProfile(8), nullptr);
    stdoutOf([] { theMetaGame.quitGame(); });
    EXPECT_EQ(theMetaGame.getPlayerNick(0), eWString());
}

TEST_F(MetaGame, AStartUnlocksLevelOneAndAGroupUnlockMarksTheSave) {
    useLevels({"a [levelParam=1]", "b [levelParam=2]", "c [levelParam=1]", "d [levelParam=2]",
               "e [levelParam=3]", "f [levelParam=1]"},
              1);
    stdoutOf([] { theMetaGame.startSingleplayer(); });
    EXPECT_TRUE(theHOF.isUnlocked(1));
    EXPECT_FALSE(theHOF.isDirty()) << "level 1 is unlocked without writing the file";
    // The flag is cleared before each unlock, so that what isDirty() says afterwards can only come
    // from that unlock.
    theGame.clearDirty();
    std::string out = stdoutOf([] { EXPECT_TRUE(theMetaGame.unlockNextGroupOfLevels()); });
    EXPECT_TRUE(theHOF.isUnlocked(2) && theHOF.isUnlocked(3) && theHOF.isUnlocked(4));
    EXPECT_FALSE(theHOF.isUnlocked(5));
    EXPECT_TRUE(theGame.isDirty()) << "a newly set flag marks the save changed";
    EXPECT_TRUE(contains(out, "eMetaGame::unlockLevelInSPandMP: unlocking level #4")) << out;
    theGame.clearDirty();
    // Called again without moving to another level, it finds the group already open and returns
    // false. The result tells whether something was newly unlocked.
    stdoutOf([] { EXPECT_FALSE(theMetaGame.unlockNextGroupOfLevels()); });
    EXPECT_FALSE(theGame.isDirty()) << "nothing newly set";
    stdoutOf([] { EXPECT_FALSE(theMetaGame.unlockLevelInSPandMP(6, true)); });
}

TEST_F(MetaGame, AnySwitchBeginningWithUnlockAllUnlocksEveryLevelAtTheStart) {
    useLevels({"a", "b", "c"}, 0);
    for (const char* option : {"-unlockall", "-unlockallplease"}) {
        SCOPED_TRACE(option);
        // Reset for each option, so that the second one has to set the request by itself.
        setUnlockAllRequested(false);
        eRef<eRefMsg> msg = new eRefMsg("parseOption", new eString2(eString(option)));
        // The handler runs without an object, as the switch concerns the type as a whole. It
        // returns 1 for an option it has taken; "-unlock" is shorter than the prefix and gets
        // another result.
        EXPECT_EQ(eMetaGame::typeInfo.handler()(nullptr, msg), 1);
        EXPECT_TRUE(isUnlockAllRequested());
    }
    eRef<eRefMsg> other = new eRefMsg("parseOption", new eString2(eString("-unlock")));
    EXPECT_NE(eMetaGame::typeInfo.handler()(nullptr, other), 1);
    // The request left by the loop is still set, and only the start acts on it by unlocking the
    // levels.
    std::string out = stdoutOf([] { theMetaGame.startSingleplayer(); });
    EXPECT_TRUE(contains(out, "eLevelList::unlockAll")) << out;
    EXPECT_TRUE(theGame.level(2)->available);
}

// The status's argument as a script passes it.
bool status(const char* name, float value) {
    // status() gets a bare pointer, so the reference keeps the boxed number alive until the call
    // has returned.
    eRef<eFloat> argument = new eFloat(value);
    return theLevelChanger.status(eString(name), argument.get());
}

TEST_F(MetaGame, TheLevelChangerComparesTheCrystalsAndMedalsWithItsArgument) {
    useLevels(
        {"gp_J1 [type=\"jumping\"] [successTimeSeconds=60]", "C8 [type=\"jumping\"] [successTimeSeconds=60]"},
        0);
    theGame.setNumItems(1, 5);
    stdoutOf([] {
        theResultsManager.initPersistentData();
        // A result is stored for the current level, so the 50 goes to the first entry and the 70,
        // after the switch, to the second.
        theResultsManager.setResultForCurrentLevel(50.0f, 0);
        theGame.setCurrentLevel(1);
        theResultsManager.setResultForCurrentLevel(70.0f, 0);
    });
    EXPECT_EQ(theMetaGame.getNumCristals(), 5);
    EXPECT_EQ(theMetaGame.getNumMedals(), 2);
    struct Case {
        const char* name;
        float argument;
        bool answer;
    } cases[] = {
        {"isNumCristalsGE", 4.0f, true}, {"isNumCristalsGE", 5.0f, true}, {"isNumCristalsGE", 6.0f, false},
        {"isNumMedalGE", 1.0f, true},    {"isNumMedalGE", 2.0f, true},    {"isNumMedalGE", 3.0f, false},
    };
    // Each count is asked one below, at and one above its value, 4, 5, 6 for five crystals and 1,
    // 2, 3 for two medals. The middle question fixes that an equal count answers true.
    for (const Case& c : cases)
        EXPECT_EQ(status(c.name, c.argument), c.answer) << c.name << " " << c.argument;
}

TEST_F(MetaGame, AHeroStandsForItsPlayerAndAnotherActorIsRefused) {
    EXPECT_EQ(theMetaGame.getPlayerProfile(nullptr), nullptr);
    EXPECT_EQ(theMetaGame.getPlayerStatistic(nullptr), nullptr);
    eRef<Actor> ann = new Actor;
    eRef<Actor> ben = new Actor;
    eRef<Actor> stranger = new Actor;
    stranger->setName("stranger");
    // Heroes and players are matched by their order: ben is the second hero and Ben the second
    // player, so both lists must be filled in the same order.
    theMPGame.addPlayer(ann.get(), nullptr);
    theMPGame.addPlayer(ben.get(), nullptr);
    stdoutOf([] {
        theMetaGame.startMultiplayer();
        theMetaGame.addPlayerW(eWString("Ann"));
        theMetaGame.addPlayerW(eWString("Ben"));
        theMetaGame.playMultiplayerDuel();
    });
    EXPECT_EQ(theMetaGame.getPlayerProfile(ben.get())->nick(), eWString("Ben"));
    // In a sequence the players take turns, so each hero stands for the active player. Ben's hero
    // now gives Ann, player 0, though the duel gave Ben.
    stdoutOf([] { theMetaGame.playMultiplayerSequence(); });
    EXPECT_EQ(theMetaGame.getPlayerProfile(ben.get())->nick(), eWString("Ann")) << "the active player's turn";
    EXPECT_EQ(theMetaGame.getPlayerStatistic(ben.get()), theMetaGame.getStatistic(0));

    // The two lookups treat a stranger differently: the profile warns and returns null, the
    // statistic is a fatal error. A null actor gets null from both without a message.
    std::string err = stderrOf([&] { EXPECT_EQ(theMetaGame.getPlayerProfile(stranger.get()), nullptr); });
    EXPECT_EQ(err, warning("eMetaGame::getPlayerProfile(): works only with heros.\nGot 'stranger'."));
    EXPECT_EQ(fatalMessage([&] { theMetaGame.getPlayerStatistic(stranger.get()); }),
              "eMetaGame::getPlayerStatistic(): works only with heros.\nGot 'stranger'.");
    // theMPGame was given bare pointers to ann and ben, so it is emptied while both are still
    // alive.
    theMPGame.clearPlayers();

    ePlayerStatistic* statistic = theMetaGame.getStatistic(0);
    statistic->add(eString("faults"), eOneStatItem::TAG_TYPE_INT);
    statistic->setValue(eString("faults"), 4.0f);
    // Cancelling sets the values back to 0 but keeps the tags, so "faults" can still be read
    // without being added again.
    stdoutOf([] { theMetaGame.cancelMinigame(); });
    EXPECT_EQ(statistic->count(), 1) << "the tags stay";
    EXPECT_EQ(statistic->getValue(eString("faults")), 0.0f);
}

} // namespace
