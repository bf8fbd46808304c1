// The results manager: the medal place of a new result per contest type, which results are
// kept, the two save blocks (golden bytes, rival pairs drawn from the shared generator), the
// medal count, the levels opened by the game-progress stage, and the names and indices it
// refuses.
#include "rules_test_support.h"

#include <algorithm>
#include <cmath>

namespace {

// Shared set-up for the result tests. contest() starts a new game with one contest level, and
// placeOf() files a result for it and returns the place: 0 gold, 1 silver, 2 bronze, 3 no medal.
// The manager is one shared object, so tests that run several contests renew it before each.
class Results : public RulesTest {
protected:
    // The contest level at index 0 with the given type and success time, current.
    static void contest(const char* type, float successTime, int contestFlag = 1) {
        char line[160];
        // The level is described by one text line, for example arena [type="jumping"]
        // [successTimeSeconds=60] [contest=1]. snprintf cuts a line that does not fit the buffer,
        // so a long type name would lose its last tags.
        std::snprintf(line, sizeof line, "arena [type=\"%s\"] [successTimeSeconds=%g] [contest=%i]", type,
                      double(successTime), contestFlag);
        // The game is reset before the levels are set, so initPersistentData() finds no result
        // block and writes a new one.
        resetGame();
        useLevels({line, "other"}, 0);
        stdoutOf([] { theResultsManager.initPersistentData(); });
    }

    // The start value -1 is no valid place, so it would show if the lambda had not run. Both calls
    // go inside stdoutOf() because filing a result may print.
    static int placeOf(float time, int points) {
        int place = -1;
        stdoutOf([&] {
            theResultsManager.setResultForCurrentLevel(time, points);
            place = theResultsManager.getPosition();
        });
        return place;
    }
};

TEST_F(Results, TheMedalPlaceFollowsTheThresholdsOfTheContestType) {
    // For jumping and cross-country the score is time plus points, and lower is better: 50 + 20 =
    // 70 lies between 66 and 72, so bronze. Faults bar gold in jumping even when the total fits:
    // 56 + 4 = 60 gives silver. For dressage higher points are better and the time does not count:
    // 99 seconds with 54 points is silver.
    struct Case {
        const char* type;
        float time;
        int points;
        int place;
    } cases[] = {
        // Jumping and cross-country at 60 s: gold up to 60, silver up to 66, bronze up to 72.
        {"jumping", 59.0f, 0, 0},
        {"jumping", 60.0f, 0, 0},
        {"jumping", 56.0f, 4, 1}, // within gold with faults: silver
        {"jumping", 65.0f, 0, 1},
        {"jumping", 70.0f, 0, 2},
        {"jumping", 72.5f, 0, 3},
        {"crossCountry", 50.0f, 20, 2},
        // Dressage at 60 points: the score is the total; gold from 60, silver from 54, bronze from 48.
        {"dressage", 0.0f, 60, 0},
        {"dressage", 99.0f, 54, 1},
        {"dressage", 0.0f, 48, 2},
        {"dressage", 0.0f, 47, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.time) + " + " + std::to_string(c.points));
        // A place kept from the previous case could hide a wrong one, so each case begins with a
        // new manager.
        renew(theResultsManager);
        contest(c.type, 60.0f);
        EXPECT_EQ(placeOf(c.time, c.points), c.place);
    }
}

TEST_F(Results, ALevelOfAnotherTypeGivesNoMedalWithOneWarning) {
    contest("show", 60.0f);
    // Two results are filed but the text must equal a single warning, so the second one has to
    // stay silent. Both get place 3 and no success.
    std::string err = stderrOf([&] {
        EXPECT_EQ(placeOf(10.0f, 0), 3);
        EXPECT_EQ(placeOf(9.0f, 0), 3);
    });
    EXPECT_EQ(err,
              warning("eResultsManager: level 'arena' is no jumping, dressage or cross-country contest (type "
                      "'show'): it gives no medal."));
    EXPECT_EQ(theResultsManager.result(0).place, 3);
    EXPECT_FALSE(theResultsManager.result(0).success);
}

TEST_F(Results, ATimeIsCutToHundredthsAndTheBetterResultIsKept) {
    contest("jumping", 60.0f);
    // The time is cut and not rounded: 12.349 becomes 12.34, where rounding would give 12.35.
    stdoutOf([] { EXPECT_TRUE(theResultsManager.setResultForCurrentLevel(12.349f, 0)); });
    EXPECT_FLOAT_EQ(theResultsManager.getTimeForCurrentLevel(), 12.34f);
    EXPECT_EQ(theResultsManager.getScoreForCurrentLevel(), 0);
    EXPECT_TRUE(theResultsManager.result(0).success) << "a medal in a contest level is a success";

    // On a fresh level at 60 s, one after the other.
    struct Step {
        float time;
        int points;
        bool kept;
        float storedTotal;
        int storedPlace;
    } steps[] = {
        {55.0f, 4, true, 59.0f, 1},  // gold time with faults: silver
        {62.0f, 4, false, 59.0f, 1}, // worse total, silver again
        {73.0f, 0, false, 59.0f, 1}, // no medal
        {59.5f, 0, true, 59.5f, 0},  // a worse total, but gold
        {59.5f, 0, true, 59.5f, 0},  // an equal total is always kept
        {58.0f, 0, true, 58.0f, 0},
    };
    // Without a new manager the gold at 12.34 from above would beat each of the steps.
    renew(theResultsManager);
    contest("jumping", 60.0f);
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.time) + " + " + std::to_string(step.points));
        stdoutOf([&] {
            EXPECT_EQ(theResultsManager.setResultForCurrentLevel(step.time, step.points), step.kept);
        });
        EXPECT_FLOAT_EQ(theResultsManager.result(0).total, step.storedTotal);
        EXPECT_EQ(theResultsManager.result(0).place, step.storedPlace);
    }
}

TEST_F(Results, AMedalInALevelThatIsNoContestLeavesTheSuccessFlag) {
    // With the contest flag at 0 the medal is still worked out and stored, here gold at 30
    // seconds, but success stays false. Place and success must therefore be read separately.
    contest("jumping", 60.0f, 0);
    stdoutOf([] { theResultsManager.setResultForCurrentLevel(30.0f, 0); });
    EXPECT_EQ(theResultsManager.result(0).place, 0);
    EXPECT_FALSE(theResultsManager.result(0).success);
}

TEST_F(Results, ATrainingTimeIsKeptOnlyWhenStrictlyBetter) {
    contest("jumping", 60.0f);
    // The first time is accepted because nothing is stored yet. The same 30 again is refused,
    // unlike in setResultForCurrentLevel(), where an equal total is kept.
    EXPECT_TRUE(theResultsManager.setTimeForCurrentTraining(30.0f));
    EXPECT_FALSE(theResultsManager.setTimeForCurrentTraining(30.0f));
    EXPECT_TRUE(theResultsManager.setTimeForCurrentTraining(29.5f));
    EXPECT_FLOAT_EQ(theResultsManager.result(0).time, 29.5f);
    // Points stay at -1, the value of an entry without a result, so a training time alone does not
    // look like a finished contest.
    EXPECT_EQ(theResultsManager.result(0).points, -1) << "nothing else changes";
}

TEST_F(Results, ANewSaveGetsBothBlocksWithRivalsFromTheSharedGenerator) {
    useLevels({"arena"}, 0);
    // The rivals come from the generator the rest of the game uses, so the seed must be set just
    // before the blocks are made, or the golden bytes would differ.
    randomSeed = 18;
    stdoutOf([] { theResultsManager.initPersistentData(); });
    std::vector<std::uint8_t> results(eResultsManager::RESULTS_BLOCK_SIZE);
    std::vector<std::uint8_t> rivals(eResultsManager::RIVALS_BLOCK_SIZE);
    EXPECT_FALSE(theGame.readSaveBlock(eResultsManager::RESULTS_BLOCK, results.data(), int(results.size())));
    EXPECT_FALSE(theGame.readSaveBlock(eResultsManager::RIVALS_BLOCK, rivals.data(), int(rivals.size())));
    EXPECT_TRUE(matchesGolden("golden/results_block.hex", hexDump(results.data(), results.size())));
    EXPECT_TRUE(matchesGolden("golden/ranking_rivals_block.hex", hexDump(rivals.data(), rivals.size())));
    // The pair members index a range of 40 values, 0 to 39; the loop checks the lower end on the
    // first and the upper end on the second.
    for (int i = 0; i < eResultsManager::RIVAL_PAIRS; ++i) {
        EXPECT_GE(theResultsManager.rivalPair(i).first, 0);
        EXPECT_LT(theResultsManager.rivalPair(i).second, 40);
    }
    // Four draws a pair: the shared seed moved 400 steps.
    std::uint32_t seed = 18;
    // The test repeats the generator step itself. The unsigned 32-bit product is meant to wrap
    // around, so the type of seed must not be widened.
    for (int i = 0; i < 400; ++i)
        seed = seed * 214013u + 2531011u;
    EXPECT_EQ(randomSeed, seed);
    // From seed 18 the first step gives 18 * 214013 + 2531011 = 6383245. Divided by 2^32 that is
    // about 0.0015, times 40 about 0.06, so the first rival is 0. The final % 40 matters at the
    // other end, where a fraction just below 1 rounds to 1.0 as a float and would give 40.
    EXPECT_EQ(theResultsManager.rivalPair(0).first,
              std::int32_t(float(double(18u * 214013u + 2531011u) / 4294967296.0) * 40.0f) % 40);

    // Read back from the save, nothing is drawn again.
    renew(theResultsManager);
    // The new manager finds both blocks in the save and loads them. An unmoved seed and equal
    // bytes show that the rivals were not drawn afresh.
    stdoutOf([] { theResultsManager.initPersistentData(); });
    EXPECT_EQ(randomSeed, seed);
    std::vector<std::uint8_t> again(rivals.size());
    theGame.readSaveBlock(eResultsManager::RIVALS_BLOCK, again.data(), int(again.size()));
    EXPECT_EQ(again, rivals);
}

TEST_F(Results, MedalsAreCountedFromTheFirstToTheLastChampionshipLevel) {
    // gp_J1 and C8 mark the two ends of the counted stretch and belong to it. The levels before
    // and after win gold as well, so counting them would give 4 golds and not 2.
    useLevels({"before [type=\"jumping\"] [successTimeSeconds=60]",
               "gp_J1 [type=\"jumping\"] [successTimeSeconds=60]",
               "middle [type=\"jumping\"] [successTimeSeconds=60]",
               "C8 [type=\"jumping\"] [successTimeSeconds=60]",
               "after [type=\"jumping\"] [successTimeSeconds=60]"},
              0);
    stdoutOf([] {
        theResultsManager.initPersistentData();
        for (int level : {0, 1, 2, 3, 4}) {
            // A result is filed under the current level, so the level has to be switched first. At
            // 60 seconds, 70 is within the bronze limit of 72 and 50 is gold.
            theGame.setCurrentLevel(level);
            theResultsManager.setResultForCurrentLevel(level == 2 ? 70.0f : 50.0f, 0); // bronze in the middle
        }
    });
    // Fields 1, 2 and 3 hold the gold, silver and bronze counts: 2, 0 and 1, which add up to the 3
    // of getNumMedals().
    EXPECT_FLOAT_EQ(theGame.getGameProgressField(1), 2.0f) << "gp_J1 and C8, not the levels around them";
    EXPECT_FLOAT_EQ(theGame.getGameProgressField(2), 0.0f);
    EXPECT_FLOAT_EQ(theGame.getGameProgressField(3), 1.0f);
    EXPECT_EQ(theMetaGame.getNumMedals(), 3);

    useLevels({"arena"}, 0);
    // The array is left unset on purpose of the check: countMedals() has to write a zero to each
    // of the three places even when it finds no first level.
    int medals[3];
    theResultsManager.countMedals(medals);
    EXPECT_EQ(medals[0] + medals[1] + medals[2], 0) << "a list without gp_J1 counts none";
}

TEST_F(Results, TheGameProgressStageOpensTheTrainingsAndAtElevenEveryChampionshipLevel) {
    // Forty names, ten of each family, in the order t, j, d, c. The position in this list is also
    // the level index, which opened() uses to turn a result entry back into a name.
    std::vector<std::string> lines;
    for (const char* format : {"gp_t%d", "gp_j%d", "gp_d%d", "gp_c%d"})
        for (int k = 1; k <= 10; ++k) {
            char name[16];
            std::snprintf(name, sizeof name, format, k);
            lines.push_back(name);
        }
    auto opened = [&] {
        std::vector<std::string> names;
        for (int i = 0; i < int(lines.size()); ++i)
            if (theResultsManager.result(i).success)
                names.push_back(lines[std::size_t(i)]);
        return names;
    };
    // Stages up to 10 open that many trainings, so 3 gives gp_t1 to gp_t3. Stage 11 keeps the ten
    // trainings and adds seven levels from each of the other three families: 10 + 21 = 31.
    struct Case {
        float stage;
        std::size_t count;
    } cases[] = {{0.0f, 0}, {3.0f, 3}, {10.0f, 10}, {11.0f, 10 + 7 + 7 + 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        // Opened levels carry the success flag, so the manager is renewed or the levels of the
        // previous stage would be counted again.
        renew(theResultsManager);
        useLevels(lines, 0);
        stdoutOf([] { theResultsManager.initPersistentData(); });
        // unlockLevels() works from this persistent float, so it must be set before the call.
        theGame.setPersistentFloat(eResultsManager::PROGRESS_STAGE, c.stage);
        theResultsManager.unlockLevels();
        std::vector<std::string> names = opened();
        EXPECT_EQ(names.size(), c.count);
        if (c.stage == 3.0f) {
            EXPECT_EQ(names, (std::vector<std::string>{"gp_t1", "gp_t2", "gp_t3"}));
        }
        if (c.stage == 11.0f) {
            EXPECT_EQ(std::count(names.begin(), names.end(), "gp_j8"), 0) << "seven of each family";
            EXPECT_EQ(std::count(names.begin(), names.end(), "gp_c7"), 1);
        }
    }
}

TEST_F(Results, NamesAndIndicesWithoutAResultEntryAreRefusedByName) {
    std::vector<std::string> lines;
    // There are 80 result entries, for levels 0 to 79. With 82 levels, numbers 80 and 81 are real
    // levels without an entry, and the current level is the last of them.
    for (int i = 0; i < 82; ++i)
        lines.push_back("level" + std::to_string(i));
    useLevels(lines, 81);
    std::string err = stderrOf([] {
        EXPECT_FALSE(theResultsManager.getSuccess(eString("nowhere")));
        EXPECT_FALSE(theResultsManager.hasResult(eString("nowhere")));
        // The fallbacks look like a level that was not won: place 3 is no medal, the score is 0
        // and the flags are false. Callers can go on without a special case, and the warning names
        // the method and the level.
        EXPECT_EQ(theResultsManager.getPlace(eString("nowhere")), 3);
        EXPECT_FALSE(theResultsManager.setResultForCurrentLevel(10.0f, 0));
        EXPECT_EQ(theResultsManager.getScoreForCurrentLevel(), 0);
        EXPECT_FALSE(theResultsManager.hasResult(80));
    });
    EXPECT_TRUE(
        contains(err, warning("eResultsManager::getSuccess(): level 'nowhere' is not in the level list.")))
        << err;
    EXPECT_TRUE(contains(err, warning("eResultsManager::setResultForCurrentLevel(): level #81 has no result "
                                      "(results are kept for levels 0 to 79).")))
        << err;
    EXPECT_TRUE(
        contains(err, warning("eResultsManager::hasResult(): level #80 has no result (results are kept "
                              "for levels 0 to 79).")))
        << err;
}

} // namespace
