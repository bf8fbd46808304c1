// The course sample level run headless: the rider, standing beside the horse, walks to it and
// mounts (it reports whether it ended on the saddle), then the horse canters off along the course
// and jumps its three obstacles: the first, set across the course, it meets at an angle, so at the
// landing its bar is knocked, falls and reports "hitGround" and the run has a penalty point; the
// double combination it clears; then the clock stops ("timeStop") and the run ends ("koniec"). The
// horse's, the rider's and the bars' lines come in a reviewed order (QUILL_UPDATE_GOLDEN=1 rewrites
// the golden) and two runs write the same actor-state and physics-state digests (QUILL_ACTORSTATE,
// QUILL_PHYSTATE).
#include "app/tests/run_process.h"
#include "testing/golden_file.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

using namespace e2e;

const fs::path GOLDEN = fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/course01_console.txt";

fs::path physicsDigest(const TemporaryFolder& folder, const std::string& tag) {
    return folder.path() / (tag + ".phystate");
}

DigestedRun runCourseLevel(const TemporaryFolder& folder, const std::string& tag) {
    return runWithDigest(PROGRAM_PATH, folder.path(), tag, 900,
                         {"-nopcf", "-automatic", "course01", "-fdt=1"},
                         {"QUILL_PHYSTATE=" + physicsDigest(folder, tag).string()});
}

// The course's events and the rider's and bars' lines in order; the position reports are left out.
// A bar's own report of the ground shares the line its script's line ends.
std::string eventLines(const Outcome& outcome) {
    std::string kept;
    std::istringstream out(outcome.out);
    for (std::string line; std::getline(out, line);) {
        bool horse = line.rfind("horse: ", 0) == 0 && line.rfind("horse: at ", 0) != 0;
        std::size_t bar = line.find("bar: ");
        if (horse || line.rfind("the course rider", 0) == 0)
            kept += line + "\n";
        else if (bar != std::string::npos)
            kept += line.substr(bar) + "\n";
    }
    return kept;
}

TEST(CourseLevel, TheRiddenHorseMeetsTheCourseAsReviewedAndRepeatsExactly) {
    TemporaryFolder folder("quill-course01");
    DigestedRun first = runCourseLevel(folder, "first");
    ASSERT_TRUE(exitedCleanly(first.outcome));
    EXPECT_TRUE(matchesGolden(GOLDEN, eventLines(first.outcome))) << first.outcome.out;

    DigestedRun second = runCourseLevel(folder, "second");
    ASSERT_EQ(second.outcome.exitCode, 0) << second.outcome.out << second.outcome.err;
    ASSERT_FALSE(first.digest.empty());
    EXPECT_EQ(first.digest, second.digest);
    // Every physics step of the ride, the horse's body and the falling bar among them.
    const std::string firstSteps = readFile(physicsDigest(folder, "first"));
    EXPECT_GT(std::count(firstSteps.begin(), firstSteps.end(), '\n'), 800);
    EXPECT_EQ(firstSteps, readFile(physicsDigest(folder, "second")));
}

// The same course with a rider on the pad: the jump button in a jump zone starts the jump there.
TEST(CourseLevel, TheRiderAsksForTheJumpsWithThePadAsReviewed) {
    TemporaryFolder folder("quill-course01-ride");
    const fs::path script = fs::path(QUILL_SOURCE_DIR) / "app/tests/input/course01_ride.txt";
    DigestedRun run = runWithDigest(PROGRAM_PATH, folder.path(), "ride", 900,
                                    {"-nopcf", "-automatic", "course01", "-fdt=1"},
                                    {"QUILL_INPUT_SCRIPT=" + script.string()});
    ASSERT_TRUE(exitedCleanly(run.outcome));
    EXPECT_TRUE(matchesGolden(fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/course01_ride_console.txt",
                              eventLines(run.outcome)))
        << run.outcome.out;
}

} // namespace
