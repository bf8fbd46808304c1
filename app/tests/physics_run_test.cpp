// The physics sample level run headless on a fixed step: a ball drops onto the slope, rolls and
// comes to rest against the actor's wall while a tail swings. The step digests of two runs are
// the same file, and its first 300 steps hash to the pinned value (QUILL_PHYSTATE).
#include "app/tests/run_process.h"
#include "lang/crc32.h"
#include "lang/string.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

namespace {

using namespace e2e;

constexpr std::uint32_t PINNED_300_STEPS = 0x7C053899;

struct PhysicsRun {
    Outcome outcome;
    std::string digest;
};

PhysicsRun runPhysicsLevel(const TemporaryFolder& folder, const std::string& tag) {
    fs::path digest = folder.path() / (tag + ".phystate");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 310);
    variables.push_back("QUILL_PHYSTATE=" + digest.string());
    Process process(PROGRAM_PATH, {"-nopcf", "-automatic", "levels\\physics01", "-fdt=1"}, variables,
                    folder.path(), tag);
    PhysicsRun run;
    run.outcome = process.wait(std::chrono::seconds(180));
    run.digest = readFile(digest);
    return run;
}

// The first count lines of the digest, hashed as text.
std::uint32_t hashLines(const std::string& digest, int count, int& found) {
    std::istringstream lines(digest);
    std::uint32_t crc;
    crc32Reset(crc);
    std::string line;
    found = 0;
    while (found < count && std::getline(lines, line)) {
        crc32AddString(crc, eString(line.c_str()));
        ++found;
    }
    crc32Finish(crc);
    return crc;
}

TEST(PhysicsLevel, TwoRunsStepTheSameBodiesAndMatchThePinnedHash) {
    TemporaryFolder folder("quill-physics01");
    PhysicsRun first = runPhysicsLevel(folder, "first");
    ASSERT_EQ(first.outcome.exitCode, 0) << first.outcome.out << first.outcome.err;
    // The slope, the flat and the wall actor's own mesh; the water is left out.
    EXPECT_NE(first.outcome.out.find("ConvertToOdeTriMeshes: 3 mesh(es)"), std::string::npos)
        << first.outcome.out;
    PhysicsRun second = runPhysicsLevel(folder, "second");
    ASSERT_EQ(second.outcome.exitCode, 0) << second.outcome.out << second.outcome.err;
    EXPECT_EQ(first.digest, second.digest);
    int found = 0;
    std::uint32_t hash = hashLines(first.digest, 300, found);
    ASSERT_EQ(found, 300) << first.digest;
    EXPECT_EQ(first.digest.rfind("1 ", 0), 0u) << "the digest counts steps from 1";
    EXPECT_EQ(hash, PINNED_300_STEPS) << std::hex << hash;
}

} // namespace
