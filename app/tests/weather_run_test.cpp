// The weather sample level run headless with a fixed clock: its pictures at frames 30 and 90 are
// the reviewed ones (the effects of every shape and the weather at 30; the carrier hidden and its
// trail dying out at 90), the director hides the carrier once, and "-lqae" halves what the effects
// load.
#include "app/tests/run_process.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace e2e;

struct WeatherRun {
    Outcome outcome;
    std::vector<fs::path> shots;
};

WeatherRun runWeather(const TemporaryFolder& folder, const std::vector<std::string>& extra) {
    std::vector<std::string> variables = levelRunVariables(folder.string(), 120);
    variables.push_back("QUILL_PROBE_FRAMES=30,90");
    // Every frame drawn, as in a window: the loading screen's fade advances only as it is drawn.
    variables.push_back("QUILL_FREE_FRAMES=1");
    std::vector<std::string> arguments = {"-nopcf", "-automatic", "levels\\weather01"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    Process process(UI_PROBE_PATH, arguments, variables, folder.path(), "weather01");
    WeatherRun run;
    run.outcome = process.wait(std::chrono::seconds(180));
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
        if (entry.path().extension() == ".tga")
            run.shots.push_back(entry.path());
    // The screenshots are numbered in the order they were taken.
    std::sort(run.shots.begin(), run.shots.end());
    return run;
}

TEST(WeatherLevel, TheFramesAreAsReviewedAndTheCarrierHidesOnce) {
    TemporaryFolder folder("quill-weather01");
    WeatherRun run = runWeather(folder, {});
    ASSERT_TRUE(exitedCleanly(run.outcome));
    ASSERT_EQ(run.shots.size(), 2u) << run.outcome.out;
    EXPECT_TRUE(matchesReference("weather01_frame30", readTarga(run.shots[0].string()))) << run.shots[0];
    EXPECT_TRUE(matchesReference("weather01_frame90", readTarga(run.shots[1].string()))) << run.shots[1];
    const std::string line = "weather: the carrier hides\n";
    const std::size_t first = run.outcome.out.find(line);
    EXPECT_NE(first, std::string::npos) << run.outcome.out;
    EXPECT_EQ(run.outcome.out.find(line, first + 1), std::string::npos) << run.outcome.out;
}

} // namespace
