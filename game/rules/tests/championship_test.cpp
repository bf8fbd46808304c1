// The championship rules: points over the seven legs, the final's qualification, trophies and
// medals per leg, and the generated standings of one contest.
#include "rules_test_support.h"

namespace {

class Championship : public RulesTest {
protected:
    // The championship levels, each a jumping contest at 60 s: the points' family ("j1", "d1",
    // "c1") and the trophies' ("gp_J1", "gp_D1"; "C1" finds "c1", as lookups ignore case).
    void SetUp() override {
        RulesTest::SetUp();
        for (const char* format : {"j%d", "d%d", "c%d", "gp_J%d", "gp_D%d"})
            for (int leg = 1; leg <= 7; ++leg) {
                char line[64];
                std::snprintf(line, sizeof line, format, leg);
                lines.push_back(std::string(line) +
                                " [type=\"jumping\"] [successTimeSeconds=60] [contest=1]");
            }
        // The lines are kept in a member so that a test can load the same levels again after it
        // has reset the game.
        useLevels(lines, 0);
        stdoutOf([] { theResultsManager.initPersistentData(); });
    }

    // A result of the named level with the place the time gives (50 s gold, 65 silver, 70
    // bronze, 80 none).
    void ride(const char* name, float time) {
        // The result is stored for the current level, so the level has to be chosen first.
        theGame.setCurrentLevel(theGame.findLevel(name));
        stdoutOf([&] { theResultsManager.setResultForCurrentLevel(time, 0); });
    }

    std::vector<std::string> lines;
};

TEST_F(Championship, TheLegsGivePointsByPlaceAndTheFinalNeedsThreeHundredAndFive) {
    // The outer 3 stands for the three contests of a leg, the inner terms for leg 1, legs 2 to 4
    // and legs 5 to 7. Silver gives 3 * (4 + 24 + 75) = 309 and bronze 3 * (3 + 18 + 60) = 243.
    // Gold's 375 is 3 * (5 + 30 + 90).
    struct Case {
        const char* name;
        float time; // by leg 1 to 7
        int total;
    } cases[] = {
        {"gold everywhere", 50.0f, 375},
        {"silver everywhere", 65.0f, 3 * (4 + 3 * 8 + 3 * 25)},
        {"bronze everywhere", 70.0f, 3 * (3 + 3 * 6 + 3 * 20)},
        {"results without a medal", 80.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without results, so its total comes from its own times alone.
        renew(theResultsManager);
        resetGame();
        useLevels(lines, 0);
        stdoutOf([] { theResultsManager.initPersistentData(); });
        for (const char* format : {"j%d", "d%d", "c%d"})
            for (int leg = 1; leg <= 7; ++leg) {
                char name[16];
                std::snprintf(name, sizeof name, format, leg);
                ride(name, c.time);
            }
        theResultsManager.computePlayerPoints();
        EXPECT_EQ(theResultsManager.getGrandTotal(), c.total);
    }
    // Runs after the loop and so sees the last case, in which 80 s earned nothing.
    EXPECT_EQ(theResultsManager.groupPoints(0), 0);
}

TEST_F(Championship, ThreeHundredAndFourPointsDoNotQualify) {
    // Gold in legs 5 to 7 (270) and in j2, d2 and c2 (30), silver in j1 (4).
    for (const char* name : {"j5", "d5", "c5", "j6", "d6", "c6", "j7", "d7", "c7", "j2", "d2", "c2"})
        ride(name, 50.0f);
    ride("j1", 65.0f);
    // Golds on the trophy levels add no points: the total below is still 270 + 30 + 4.
    for (const char* name : {"gp_J7", "gp_D7"})
        ride(name, 50.0f);
    theResultsManager.computePlayerPoints();
    EXPECT_EQ(theResultsManager.getGrandTotal(), 304);
    EXPECT_FALSE(theResultsManager.qualifiedForFinal());
    // Bronze in leg 1 is worth 3, which lifts 304 to 307 and over the limit. The points are
    // computed again before the total is read.
    ride("d1", 70.0f);
    theResultsManager.computePlayerPoints();
    EXPECT_EQ(theResultsManager.getGrandTotal(), 307);
    EXPECT_TRUE(theResultsManager.qualifiedForFinal());
}

TEST_F(Championship, TrophiesNeedThreeGoldsAndMedalsThreeMedalsOrStageEleven) {
    // Levels count legs from 1 and the queries from 0, so gp_J1, gp_D1 and C1 together decide
    // index 0.
    ride("gp_J1", 50.0f);
    ride("gp_D1", 50.0f);
    EXPECT_FALSE(theResultsManager.gotTrophy(0));
    ride("C1", 70.0f);
    EXPECT_FALSE(theResultsManager.gotTrophy(0)) << "bronze in C1";
    EXPECT_TRUE(theResultsManager.gotMedals(0));
    // The better result takes the place of the bronze, which completes the three golds.
    ride("C1", 50.0f);
    EXPECT_TRUE(theResultsManager.gotTrophy(0));
    EXPECT_FALSE(theResultsManager.gotTrophy(1));
    ride("gp_J2", 80.0f);
    EXPECT_FALSE(theResultsManager.gotMedals(1)) << "a result without a medal";
    // Stage 11 grants both whatever was ridden: index 1 has only a result without a medal, and
    // index 6 has no results at all.
    theGame.setPersistentFloat(eResultsManager::PROGRESS_STAGE, 11.0f);
    EXPECT_TRUE(theResultsManager.gotTrophy(1));
    EXPECT_TRUE(theResultsManager.gotMedals(6));
}

TEST_F(Championship, TheStandingsHoldFortyRowsAndThePlayerOnce) {
    // Rows count from 0, so 39 is the last of the forty. The second case has 4 faults on top of
    // its 56 s and still comes second.
    struct Case {
        float time;
        int points;
        int playerRow;
    } cases[] = {{50.0f, 0, 0}, {56.0f, 4, 1}, {70.0f, 0, 2}, {5000.0f, 0, 39}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        // This makes j1 the current level and stores the time without faults; the call below
        // stores the same time again with the case's faults, and the standings are generated from
        // that.
        ride("j1", c.time);
        stdoutOf([&] {
            theResultsManager.setResultForCurrentLevel(c.time, c.points);
            theResultsManager.generateStandings();
        });
        const auto& rows = theResultsManager.standings();
        ASSERT_EQ(rows.size(), 40u);
        EXPECT_EQ(theResultsManager.playerRow(), c.playerRow);
        for (int i = 0; i < 40; ++i) {
            if (i == c.playerRow) {
                // The player's time is cut to hundredths, not rounded: 56.129 would show as 56.12.
                EXPECT_FLOAT_EQ(rows[std::size_t(i)].value, std::floor(c.time * 100.0f) / 100.0f);
                EXPECT_FLOAT_EQ(rows[std::size_t(i)].faults, float(c.points));
                continue;
            }
            // Jumping faults come in fences of four, then whole seconds over the success time.
            EXPECT_GE(rows[std::size_t(i)].faults, 0.0f);
            // In the generated rows the total is time plus faults, so a row of 58 s with 4 faults
            // has a total of 62.
            EXPECT_FLOAT_EQ(rows[std::size_t(i)].value + rows[std::size_t(i)].faults,
                            rows[std::size_t(i)].total)
                << i;
        }
    }
}

TEST_F(Championship, StandingsOfADressageContestRankTheHighestScoreFirst) {
    useLevels({"dressage01 [type=\"dressage\"] [successTimeSeconds=60]"}, 0);
    stdoutOf([] {
        // Dressage is ranked by points, so the time is 0 and the score of 30 decides the player's
        // place.
        theResultsManager.setResultForCurrentLevel(0.0f, 30);
        theResultsManager.generateStandings();
    });
    const auto& rows = theResultsManager.standings();
    ASSERT_EQ(rows.size(), 40u);
    int player = theResultsManager.playerRow();
    // A score of 30 is low enough that at least three generated riders stand above the player.
    ASSERT_GE(player, 3);
    // The order is checked from rows 3 and 4 downwards. Pairs that include the player are left
    // out, so only generated rows are compared with each other.
    for (int i = 4; i < 40; ++i) {
        if (i != player && i - 1 != player) {
            EXPECT_LE(rows[std::size_t(i)].value, rows[std::size_t(i - 1)].value) << i;
        }
    }
    for (const eStandingRow& row : rows)
        EXPECT_EQ(row.total, 0.0f) << "dressage rows keep no total";
}

} // namespace
