// The throwing sample level run headless with a fixed step for 300 frames: the cannon shows its power
// arrow and throws an egg every 45 frames at the target standing up in turn; the eggs come to rest
// on the ground or splash into the pond. A character picks up and throws two crates, two bullets
// fly into the targets and a fountain bursts four sparks out in a fan. What the cannon, the eggs and the
// targets print comes in a reviewed order (QUILL_UPDATE_GOLDEN=1 rewrites the golden), and two runs write the
// same item-state digest (QUILL_ITEMSTATE), whose hash is pinned.
#include "app/tests/run_process.h"
#include "testing/golden_file.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace {

using namespace e2e;

const fs::path CONSOLE_GOLDEN = fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/items01_console.txt";
constexpr int FRAMES = 300;
// FNV-1a of the whole digest file of a reviewed run.
constexpr std::uint32_t DIGEST_HASH = 0xa556ffecu;

struct ItemsRun {
    Outcome outcome;
    std::string digest;
};

ItemsRun runItemsLevel(const TemporaryFolder& folder, const std::string& tag) {
    const fs::path digest = folder.path() / (tag + ".crc");
    std::vector<std::string> variables = levelRunVariables(folder.string(), FRAMES);
    variables.push_back("QUILL_ITEMSTATE=" + digest.string());
    Process process(PROGRAM_PATH, {"-nopcf", "-automatic", "items01", "-fdt=1"}, variables, folder.path(),
                    tag);
    ItemsRun run;
    run.outcome = process.wait(std::chrono::seconds(240));
    run.digest = readFile(digest);
    return run;
}

std::uint32_t fnv1a(const std::string& text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text)
        h = (h ^ c) * 16777619u;
    return h;
}

TEST(ItemsLevel, TheCannonsThrowsAreAsReviewedAndTheDigestRepeatsExactly) {
    TemporaryFolder folder("quill-items01");
    ItemsRun first = runItemsLevel(folder, "first");
    ASSERT_TRUE(exitedCleanly(first.outcome));
    EXPECT_EQ(first.outcome.out.find("WARNING"), std::string::npos) << first.outcome.out;
    const std::string events = linesStartingWith(
        first.outcome.out, {"cannon: ", "egg", "target01: ", "glove01: ", "buoy01: ", "thrower: ", "crate0",
                            "bullet0", "fountain: ", "spark"});
    EXPECT_TRUE(matchesGolden(CONSOLE_GOLDEN, events)) << first.outcome.out;
    // What the level is there to show: throws, eggs splashing into the pond and eggs at rest.
    EXPECT_NE(events.find("cannon: throw "), std::string::npos) << events;
    EXPECT_NE(events.find(": splash"), std::string::npos) << events;
    EXPECT_NE(events.find(": finishedPhysic"), std::string::npos) << events;
    EXPECT_NE(events.find("thrower: threw "), std::string::npos) << events;
    EXPECT_NE(events.find("bullet01: hit an actor"), std::string::npos) << events;
    EXPECT_NE(events.find("bullet02: hit an actor"), std::string::npos) << events;
    EXPECT_NE(events.find("spark 3: finishedPhysic"), std::string::npos) << events;

    ItemsRun second = runItemsLevel(folder, "second");
    ASSERT_TRUE(exitedCleanly(second.outcome));
    EXPECT_GT(std::count(first.digest.begin(), first.digest.end(), '\n'), FRAMES - 10);
    EXPECT_EQ(first.digest, second.digest);
    EXPECT_EQ(fnv1a(first.digest), DIGEST_HASH) << std::hex << fnv1a(first.digest);
}

} // namespace
