// theMPGame's player table: entries, the split-screen layout and the order views are drawn in,
// names and heroes to player indices, observers of actors, and the leader.
#include "engine/scene/core/observer.h"
#include "game/framework/gamelet/framework_classes.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/framework/progress/level_list.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Notes which player's view was current, and the UI height, when its entry was drawn.
class ViewRecorder : public eViewOverlay {
public:
    void draw(eDrawContext*) override {
        views.push_back(playerViews().currentViewIndex);
        heights.push_back(uiScreenHeight());
        shared.push_back(playerViews().multiplayerMode);
    }
    std::vector<int> views;
    std::vector<int> shared;
    std::vector<float> heights;
};

class MPGame : public ::testing::Test {
protected:
    // theMPGame is one global table, so it is emptied and put back to single player on both sides
    // of each test.
    void SetUp() override {
        registerFrameworkClasses();
        theMPGame.clearPlayers();
        theMPGame.resetToSinglePlayer();
    }
    void TearDown() override {
        theMPGame.clearPlayers();
        theMPGame.resetToSinglePlayer();
        // theGame is global too, and the leader test writes its persistent floats, so a new game
        // is started. What that prints is captured to keep it out of the test's output.
        stdoutOf([] { theGame.newGame(); });
    }

    // Entries with heroes named like the game names them, each with an observer.
    std::vector<eRef<Actor>> addHeroes(int count, eMPGame& game = theMPGame) {
        // The list is for tests that want the heroes at hand. Others drop it and reach the heroes
        // through the table's entries, which hold references of their own.
        std::vector<eRef<Actor>> heroes;
        for (int i = 1; i <= count; ++i) {
            eRef<Actor> hero = new Actor;
            // The first hero has no number and the second is "$hero-2", so no hero is ever called
            // "$hero-1". The name lookup below depends on this.
            hero->setName(i == 1 ? eString("$hero") : eString::format("$hero-%i", i));
            game.addPlayer(hero, eRef<eObserver>(new eObserver("observer")));
            heroes.push_back(hero);
        }
        return heroes;
    }
};

TEST_F(MPGame, SplitScreenLayoutAndAspectScale) {
    // The scale is rows divided by columns: two views stack as 2 / 1 = 2, three take a 2 by 2 grid
    // and give 1, five take 2 by 3 and give 2/3. No views at all are laid out like one.
    struct Case {
        int views;
        int rows;
        int columns;
        float scale;
    } cases[] = {{0, 1, 1, 1.0f}, {1, 1, 1, 1.0f}, {2, 2, 1, 2.0f}, {3, 2, 2, 1.0f}, {5, 2, 3, 2.0f / 3.0f}};
    for (const Case& c : cases) {
        theMPGame.clearPlayers();
        addHeroes(c.views);
        int rows = 0;
        int columns = 0;
        eMPGame::splitLayout(c.views, rows, columns);
        EXPECT_EQ(rows, c.rows) << c.views;
        EXPECT_EQ(columns, c.columns) << c.views;
        EXPECT_FLOAT_EQ(theMPGame.getViewAspectScale(), c.scale) << c.views;
    }
    // The table still has the five entries of the last case, which gave 2/3. In mode -2 one
    // picture fills the screen, so the scale is 1 whatever the number of entries.
    theMPGame.setViewMode(-2);
    EXPECT_FLOAT_EQ(theMPGame.getViewAspectScale(), 1.0f);
}

TEST_F(MPGame, ViewsAreDrawnBandByBandWithTheirPlayerCurrent) {
    // Mode -1 draws every entry's view, -2 draws once with no player current (index -1), and 0 or
    // more draws that one player's view. The full UI height is 448; the split cases have two rows,
    // so each view gets 448 / 2 = 224.
    struct Case {
        int views;
        int mode;
        std::vector<int> drawn;
        float height;
        // Whether per-player looks apply.
        int shared;
    } cases[] = {
        {1, -1, {0}, 448.0f, 0},       {2, -1, {0, 1}, 224.0f, 1},
        {3, -1, {0, 1, 2}, 224.0f, 1}, {5, -1, {0, 1, 2, 3, 4}, 224.0f, 1},
        {3, -2, {-1}, 448.0f, 1},      {4, 3, {3}, 448.0f, 1},
        {1, 0, {0}, 448.0f, 1},
    };
    for (const Case& c : cases) {
        theMPGame.clearPlayers();
        addHeroes(c.views);
        theMPGame.setViewMode(c.mode);
        ViewRecorder recorder;
        // All entries share one recorder, so its lists show the order of drawing across the views.
        for (int i = 0; i < c.views; ++i)
            theMPGame.setOverlay(i, &recorder);
        theMPGame.drawViews(nullptr, nullptr);
        EXPECT_EQ(recorder.views, c.drawn) << c.views << " views, mode " << c.mode;
        for (float height : recorder.heights)
            EXPECT_FLOAT_EQ(height, c.height) << c.views;
        for (int shared : recorder.shared)
            EXPECT_EQ(shared, c.shared) << c.views << " views, mode " << c.mode;
        // The current view and the UI height are global state that drawing changes per view. Both
        // must be back at "no view" and full height afterwards, or later UI code would work with
        // the last band's values.
        EXPECT_EQ(playerViews().currentViewIndex, -1);
        EXPECT_FLOAT_EQ(uiScreenHeight(), 448.0f);
        // The entries point at this turn's recorder, a local about to be destroyed, so they are
        // dropped first.
        theMPGame.clearPlayers();
    }
}

TEST_F(MPGame, AnObserverOnlyEntryIsAViewButNoPlayer) {
    addHeroes(1);
    // An entry without a hero raises numViews but not numPlayers, so the two counts must not be
    // used for one another.
    theMPGame.addPlayer(nullptr, eRef<eObserver>(new eObserver("free")));
    EXPECT_EQ(theMPGame.numViews, 2);
    EXPECT_EQ(theMPGame.numPlayers, 1);
}

TEST_F(MPGame, ANinthEntryIsFatal) {
    // Eight entries fill the table. The ninth is refused even though it has neither hero nor
    // observer.
    addHeroes(8);
    EXPECT_EQ(fatalMessage([] { theMPGame.addPlayer(nullptr, nullptr); }), "Too many players. (max 8)");
}

TEST_F(MPGame, NamesAndHeroesGivePlayerIndices) {
    std::vector<eRef<Actor>> heroes = addHeroes(3);
    eRef<Actor> stranger = new Actor;
    struct Case {
        const char* name;
        int index;
    } cases[] = {{"$hero", 0},    {"$hero-2", 1}, {"$hero-3", 2}, {"$hero-4", -1},
                 {"$hero-1", -1}, {"$he", -1},    {"hero-2", -1}, {"$h3ro-2", -1}};
    for (const Case& c : cases) {
        // The stranger is in no entry, so an index can come from its name alone. "$hero-2" gives 2
        // - 1 = 1; "$hero-4" is well formed but lies past the three entries, and the last four
        // names do not fit the pattern.
        stranger->setName(c.name);
        EXPECT_EQ(theMPGame.getPlayerIdxByActorName(stranger), c.index) << c.name;
    }
    theMPGame.clearPlayers();
    addHeroes(2);
    // This name gave 2 while there were three entries. With two it is out of range, so the result
    // depends on the table's present size.
    stranger->setName("$hero-3");
    EXPECT_EQ(theMPGame.getPlayerIdxByActorName(stranger), -1);

    EXPECT_EQ(theMPGame.getPlayerIdxByHero(theMPGame.player(1).hero), 1);
    EXPECT_EQ(theMPGame.getPlayerIdxByHero(stranger), -1);
    // The two observer lookups differ for an actor that is no player: this one gives null, the
    // next falls back to the observer of entry 0.
    EXPECT_EQ(theMPGame.getObserverOfActor(stranger), nullptr);
    EXPECT_EQ(theMPGame.getObserverByActor(stranger), theMPGame.player(0).observer.get());
    EXPECT_EQ(theMPGame.getObserverByActor(theMPGame.player(1).hero), theMPGame.player(1).observer.get());
}

TEST_F(MPGame, TheLeaderFollowsItsPersistentIndexAndKeepsItsPlaceOnABadOne) {
    // A table of its own: a table warns about a bad index once in its life, which for theMPGame
    // is the whole run.
    eMPGame game;
    addHeroes(3, game);
    // Persistent float 10 of theGame holds the leader's index, as a float. The separate table
    // reads it as well, so 2.0 picks its third player.
    theGame.setPersistentFloat(10, 2.0f);
    game.updateLeader();
    EXPECT_EQ(game.leader, game.player(2).hero.get());
    theGame.setPersistentFloat(10, 7.0f);
    // Runs one update and returns both output streams joined, so the checks do not depend on which
    // stream carries the warning.
    auto said = [&game] {
        std::string out;
        std::string err = stderrOf([&] { out = stdoutOf([&game] { game.updateLeader(); }); });
        return out + err;
    };
    // Warned about once.
    EXPECT_NE(said().find("Bad value of PF_LEADER_ID = 7. theMPGame.numPlayers = 3"), std::string::npos);
    EXPECT_EQ(said().find("Bad value"), std::string::npos);
    EXPECT_EQ(game.leader, game.player(2).hero.get());
    game.clearPlayers();
    // The stored index is still the bad 7, but the former leader has left with its table. The
    // first player then takes the lead, and an empty table has no leader.
    addHeroes(1, game);
    game.updateLeader();
    EXPECT_EQ(game.leader, game.player(0).hero.get());
    game.clearPlayers();
    game.updateLeader();
    EXPECT_EQ(game.leader, nullptr);
}

TEST_F(MPGame, StatusesTellWhetherANetGameRuns) {
    EXPECT_FALSE(theMPGame.status("isMP", nullptr));
    EXPECT_TRUE(theMPGame.status("isSP", nullptr));
    // With the view mode at 0 the host flag decides between server and client, and neither of them
    // counts as single player.
    theMPGame.setViewMode(0);
    theMPGame.setHost(true);
    EXPECT_TRUE(theMPGame.status("isMPServer", nullptr));
    EXPECT_FALSE(theMPGame.status("isMPClient", nullptr));
    theMPGame.setHost(false);
    EXPECT_TRUE(theMPGame.status("isMPClient", nullptr));
    EXPECT_FALSE(theMPGame.status("isSP", nullptr));
}

} // namespace
