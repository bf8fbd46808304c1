// The AI sample level run headless with a scripted player for 900 frames: the enemies in front of
// the hero take the group manager's attack coins in turns, set and clear the "atak" semaphore and
// hear the combat start and end; the side watcher, the lamp keeper's node container, the rest-spot
// board and the notificator print what they see. The printed lines and the message trace of the
// enemies come in a reviewed order (QUILL_UPDATE_GOLDEN=1 rewrites the goldens), and two runs write
// the same AI-state digest (QUILL_AISTATE), whose hash is pinned.
#include "app/tests/run_process.h"
#include "testing/golden_file.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

namespace {

using namespace e2e;

const fs::path SCRIPT = fs::path(QUILL_SOURCE_DIR) / "app/tests/input/ai01_walk.txt";
const fs::path CONSOLE_GOLDEN = fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/ai01_console.txt";
const fs::path TRACE_GOLDEN = fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/ai01_trace.txt";
constexpr int FRAMES = 900;
// FNV-1a of the whole digest file of a reviewed run.
constexpr std::uint32_t DIGEST_HASH = 0x634c765fu;

struct AIRun {
    Outcome outcome;
    std::string digest;
};

struct AILevel {
    const char* name;
    fs::path script;
    int frames;
    const char* traced;
};

const AILevel AI01 = {"ai01", SCRIPT, FRAMES, "-md=AIEnemy"};

AIRun runAILevel(const TemporaryFolder& folder, const std::string& tag, const AILevel& level = AI01) {
    const fs::path digest = folder.path() / (tag + ".aistate");
    std::vector<std::string> variables = levelRunVariables(folder.string(), level.frames);
    variables.push_back("QUILL_AISTATE=" + digest.string());
    variables.push_back("QUILL_INPUT_SCRIPT=" + level.script.string());
    Process process(PROGRAM_PATH,
                    {"-nopcf", "-automatic", std::string("levels\\") + level.name, "-fdt=1", level.traced},
                    variables, folder.path(), tag);
    AIRun run;
    run.outcome = process.wait(std::chrono::seconds(240));
    run.digest = readFile(digest);
    return run;
}

// The message trace, a run of equal lines written once with its length ("x20").
std::string traceLines(const std::string& out) {
    return runLengthLines(out, {"receiving msg "});
}

std::uint32_t fnv1a(const std::string& text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text)
        h = (h ^ c) * 16777619u;
    return h;
}

int lineCount(const std::string& text) {
    int n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

TEST(AILevel, EnemiesTakeTurnsAsReviewedAndTheDigestRepeatsExactly) {
    TemporaryFolder folder("quill-ai01");
    AIRun first = runAILevel(folder, "first");
    ASSERT_TRUE(exitedCleanly(first.outcome));
    EXPECT_EQ(first.outcome.out.find("WARNING"), std::string::npos) << first.outcome.out;
    EXPECT_TRUE(matchesGolden(
        CONSOLE_GOLDEN, linesStartingWith(first.outcome.out, {"enemy0", "watcher: ", "keeper: ", "lamp0",
                                                              "board: ", "notes: "})))
        << first.outcome.out;
    EXPECT_TRUE(matchesGolden(TRACE_GOLDEN, traceLines(first.outcome.out))) << first.outcome.out;

    AIRun second = runAILevel(folder, "second");
    ASSERT_TRUE(exitedCleanly(second.outcome));
    EXPECT_GT(lineCount(first.digest), FRAMES - 10);
    EXPECT_EQ(first.digest, second.digest);
    EXPECT_EQ(fnv1a(first.digest), DIGEST_HASH) << std::hex << fnv1a(first.digest);
}

// The same walk under a probe that checks the level's invariants at the end of every frame: attack
// counts never below 0, every fish inside its swarm's box, every enemy on the mesh it started on.
TEST(AILevel, InvariantsHoldInEveryFrame) {
    TemporaryFolder folder("quill-ai01-probe");
    std::vector<std::string> variables = levelRunVariables(folder.string(), FRAMES);
    variables.push_back("QUILL_INPUT_SCRIPT=" + SCRIPT.string());
    Process process(AI_PROBE_PATH, {"-nopcf", "-automatic", "levels\\ai01"}, variables, folder.path(),
                    "probe");
    Outcome outcome = process.wait(std::chrono::seconds(240));
    ASSERT_TRUE(exitedCleanly(outcome));
    // Every 100 frames the probe says what it has checked; any other line of its is a breach.
    std::string expected;
    for (int frame = 100; frame < FRAMES - 10; frame += 100)
        expected += "ai: " + std::to_string(frame) + " frames, 6 enemies, 20 boids checked\n";
    EXPECT_EQ(linesStartingWith(outcome.out, {"ai: "}), expected) << outcome.out;
}

// The second AI level: the hero walks down between two water strips with its companion in
// formation, the companion swims under the water and leaves it, bites the marked enemy once the hero
// has stopped, a stray jumps from its ledge and walks back onto the mesh, and four walking enemies
// close in beside the camera's view of the hero, find too few numbered destinations and walk home.
// Then the hero climbs a ramp to a plateau, and the companion, whose way there leads over a jump
// point from under a pool, swims to it and jumps (the level's shipped navigation world routes over
// the jump points).
// Pinned as ai01 is; the trace leaves out the group manager's coins, which these enemies ignore.
const AILevel AI02 = {"ai02", fs::path(QUILL_SOURCE_DIR) / "app/tests/input/ai02_walk.txt", 1200,
                      "-md=Tobbin;Stray;FlockEnemy:hasAttackCoin;hasGotoCoin"};
const fs::path AI02_CONSOLE_GOLDEN = fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/ai02_console.txt";
const fs::path AI02_TRACE_GOLDEN = fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/ai02_trace.txt";
// FNV-1a of the whole digest file of a reviewed run.
constexpr std::uint32_t AI02_DIGEST_HASH = 0x229ca2c3u;

TEST(AILevel, CompanionAndWalkersMoveAsReviewedAndTheDigestRepeatsExactly) {
    TemporaryFolder folder("quill-ai02");
    AIRun first = runAILevel(folder, "first", AI02);
    ASSERT_TRUE(exitedCleanly(first.outcome));
    EXPECT_EQ(first.outcome.out.find("WARNING"), std::string::npos) << first.outcome.out;
    EXPECT_TRUE(
        matchesGolden(AI02_CONSOLE_GOLDEN,
                      linesStartingWith(first.outcome.out, {"tobbin: ", "stray: ", "prey01: ", "enemy0"})))
        << first.outcome.out;
    const std::string trace = traceLines(first.outcome.out);
    EXPECT_TRUE(matchesGolden(AI02_TRACE_GOLDEN, trace)) << first.outcome.out;
    // What the level is there to show, whatever the golden holds.
    for (const char* message : {"\"Tobbin\".destPointReached", "\"Tobbin\".jump", "\"stray01\".jump",
                                "\"Tobbin\".swim", "\"Tobbin\".ceilOverWater", "\"stray01\".naviMeshReached",
                                ".initialPosReached", ".cantFindFreeNavi"})
        EXPECT_NE(trace.find(message), std::string::npos) << message;
    // The jump point it takes lands 450 above its take-off, which a companion may take only while
    // swimming: it swims into the pool first and jumps before leaving the water.
    const std::size_t jump = trace.find("\"Tobbin\".jump");
    const std::size_t swim = trace.rfind("\"Tobbin\".swim", jump);
    ASSERT_NE(jump, std::string::npos);
    ASSERT_NE(swim, std::string::npos);
    EXPECT_GT(trace.find("\"Tobbin\".ceilOverWater", swim), jump) << trace;

    AIRun second = runAILevel(folder, "second", AI02);
    ASSERT_TRUE(exitedCleanly(second.outcome));
    EXPECT_GT(lineCount(first.digest), AI02.frames - 10);
    EXPECT_EQ(first.digest, second.digest);
    EXPECT_EQ(fnv1a(first.digest), AI02_DIGEST_HASH) << std::hex << fnv1a(first.digest);
}

// The second level's walk under the same probe: the four walking enemies keep to the meshes they
// started on while they close in, look for destinations and walk home, and the companion keeps
// within its pursuit distance of the hero except while it detours (the stray walks the real ground
// and is left out). Its enemies have no script owner, so no owner box confines them.
TEST(AILevel, InvariantsHoldInEveryFrameOfTheSecondLevel) {
    TemporaryFolder folder("quill-ai02-probe");
    std::vector<std::string> variables = levelRunVariables(folder.string(), AI02.frames);
    variables.push_back("QUILL_INPUT_SCRIPT=" + AI02.script.string());
    Process process(AI_PROBE_PATH, {"-nopcf", "-automatic", "levels\\ai02"}, variables, folder.path(),
                    "probe");
    Outcome outcome = process.wait(std::chrono::seconds(240));
    ASSERT_TRUE(exitedCleanly(outcome));
    std::string expected;
    for (int frame = 100; frame < AI02.frames - 10; frame += 100)
        expected += "ai: " + std::to_string(frame) + " frames, 4 enemies, 0 boids checked\n" +
                    "ai: " + std::to_string(frame) + " frames, followers checked: 1\n";
    EXPECT_EQ(linesStartingWith(outcome.out, {"ai: "}), expected) << outcome.out;
}

} // namespace
