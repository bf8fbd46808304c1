// The close-combat level for two played on one machine, headless with a fixed step: both players'
// heroes, two local pads from the input script. The game's own application refuses to start a level
// for two by name, so the test host's plain game application plays it. The first fighter's magnet
// disarms the mine lying in its cone; the fighters' electric weapons strike each other at once
// (each fighter told it was touched, each carrier that it attacked); the first fighter collects its apple and
// punches the brawler it walked into; the second is refused the ground apple and dies in the lava; the enemy
// factory's chooser has the thrower farthest from the fighters throw a bomb, which comes to rest. What the
// apples, brawlers, fighters, mine, factory and bomb print comes in a reviewed order (QUILL_UPDATE_GOLDEN=1
// rewrites the golden), and two runs write the same actor-state digest.
#include "app/tests/run_process.h"
#include "testing/golden_file.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace e2e;

const fs::path CONSOLE_GOLDEN = fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/mpcombat01_console.txt";
const fs::path FIGHT = fs::path(QUILL_SOURCE_DIR) / "app/tests/input/mpcombat01_fight.txt";
constexpr int FRAMES = 300;

DigestedRun runFight(const TemporaryFolder& folder, const std::string& tag) {
    return runWithDigest(TEST_HOST_PATH, folder.path(), tag, FRAMES,
                         {"-nopcf", "-automatic", "-np=2", "mpcombat01", "-fdt=1"},
                         {"QUILL_TEST_SCENARIO=net-game", "QUILL_TEST_FRAMES=" + std::to_string(FRAMES),
                          "QUILL_INPUT_SCRIPT=" + FIGHT.string()});
}

TEST(CombatLevelForTwo, TheFightIsAsReviewedAndTheDigestRepeatsExactly) {
    TemporaryFolder folder("quill-mpcombat01");
    DigestedRun first = runFight(folder, "first");
    ASSERT_TRUE(exitedCleanly(first.outcome));
    EXPECT_EQ(first.outcome.out.find("WARNING"), std::string::npos) << first.outcome.out;
    const std::string events =
        linesStartingWith(first.outcome.out, {"apple0", "enemy0", "$hero", "factory0", "Bomb ", "mine0"});
    EXPECT_TRUE(matchesGolden(CONSOLE_GOLDEN, events)) << first.outcome.out;
    // What the level is there to show, in this order: an item eaten, a punch landing, a death.
    const std::size_t eaten = events.find("apple01: eaten\n");
    const std::size_t attacked = events.find("enemy01: anyAttack\n");
    const std::size_t died = events.find("$hero-2: die\n");
    ASSERT_NE(eaten, std::string::npos) << events;
    ASSERT_NE(attacked, std::string::npos) << events;
    ASSERT_NE(died, std::string::npos) << events;
    EXPECT_LT(eaten, attacked);
    EXPECT_LT(attacked, died);
    EXPECT_NE(events.find("apple02: forbidden\n"), std::string::npos)
        << "the second player takes no ground apple";

    DigestedRun second = runFight(folder, "second");
    ASSERT_TRUE(exitedCleanly(second.outcome));
    EXPECT_GT(std::count(first.digest.begin(), first.digest.end(), '\n'), FRAMES - 10);
    EXPECT_EQ(first.digest, second.digest);
}

} // namespace
