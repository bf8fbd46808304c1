// The weather sample level run headless with a fixed clock. Its pictures at frames 30 and 90 are
// the reviewed ones (the effects of every shape, the weather and the rain, the orange tint coming
// in at 30; the carrier hidden, its trail dying out and the tint full at 90); the director hides
// the carrier once; the rain builds both splash pools at full strength. "-lqae" halves what the
// effects load, as the run prints it; "-nofss" leaves the tint out of the frame-90 picture; a pool
// of three effect copies plays all three. The program's own run captures the mix, the rain's loop,
// whose CRC-32 is pinned.
#include "app/tests/run_process.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace e2e;

// The capture of the reviewed run; a change in the rain, its loop's sample, the mixer or the
// level moves it.
constexpr const char* GOLDEN_CRC = "CRC-32 6E8C1A00";

struct WeatherRun {
    Outcome outcome;
    std::vector<fs::path> shots;
};

WeatherRun runWeather(const TemporaryFolder& folder, const std::vector<std::string>& extra, int frames,
                      const char* pictures) {
    std::vector<std::string> variables = levelRunVariables(folder.string(), frames);
    variables.push_back(std::string("QUILL_PROBE_FRAMES=") + pictures);
    // Every frame drawn, as in a window: the loading screen's fade advances only as it is drawn.
    variables.push_back("QUILL_FREE_FRAMES=1");
    std::vector<std::string> arguments = {"-nopcf", "-automatic", "levels\\weather01"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    Process process(WEATHER_PROBE_PATH, arguments, variables, folder.path(), "weather01");
    WeatherRun run;
    run.outcome = process.wait(std::chrono::seconds(180));
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
        if (entry.path().extension() == ".tga")
            run.shots.push_back(entry.path());
    // The screenshots are numbered in the order they were taken.
    std::sort(run.shots.begin(), run.shots.end());
    return run;
}

// What the run printed that the level's effects loaded: "set <name>" and "flakes <class>" with
// their counts.
std::map<std::string, std::pair<int, float>> loadedCounts(const std::string& out) {
    std::map<std::string, std::pair<int, float>> counts;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        char name[64];
        int count = 0;
        float rate = 0.0f;
        if (std::sscanf(line.c_str(), "effects: set %63s max %d rate %f", name, &count, &rate) == 3)
            counts[std::string("set ") + name] = {count, rate};
        else if (std::sscanf(line.c_str(), "effects: flakes %63s %d", name, &count) == 2)
            counts[std::string("flakes ") + name] = {count, 0.0f};
    }
    return counts;
}

// The mean of red minus blue over the picture: the orange tint raises it.
double warmth(const Picture& picture) {
    double sum = 0.0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            sum += double(picture.at(x, y)[0]) - double(picture.at(x, y)[2]);
    return picture.width * picture.height > 0 ? sum / double(picture.width * picture.height) : 0.0;
}

// One plain probe run shared by the tests that read it.
class WeatherLevel : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        _folder = new TemporaryFolder("quill-weather01");
        _run = new WeatherRun(runWeather(*_folder, {}, 120, "30,90"));
    }
    static void TearDownTestSuite() {
        delete _run;
        delete _folder;
    }

    static TemporaryFolder* _folder;
    static WeatherRun* _run;
};

TemporaryFolder* WeatherLevel::_folder = nullptr;
WeatherRun* WeatherLevel::_run = nullptr;

TEST_F(WeatherLevel, TheFramesAreAsReviewedAndTheCarrierHidesOnce) {
    ASSERT_TRUE(exitedCleanly(_run->outcome));
    ASSERT_EQ(_run->shots.size(), 2u) << _run->outcome.out;
    EXPECT_TRUE(matchesReference("weather01_frame30", readTarga(_run->shots[0].string()))) << _run->shots[0];
    EXPECT_TRUE(matchesReference("weather01_frame90", readTarga(_run->shots[1].string()))) << _run->shots[1];
    const std::string& out = _run->outcome.out;
    const std::string line = "weather: the carrier hides\n";
    const std::size_t first = out.find(line);
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find(line, first + 1), std::string::npos) << out;
    EXPECT_TRUE(inOrder(out, {"fader: in\n", "fader: out\n"}));
    EXPECT_NE(out.find("blur: to 0.5\n"), std::string::npos) << out;
    EXPECT_NE(out.find("effects: rain pools 61 11\n"), std::string::npos) << out;
}

// The rain's traces meet the level's ground: drops splash around the hero once the rain is at full
// strength, and particle splashes with them.
TEST_F(WeatherLevel, TheRainSplashesOnTheLevelsGround) {
    ASSERT_TRUE(exitedCleanly(_run->outcome));
    std::istringstream lines(_run->outcome.out);
    int probed = 0;
    for (std::string line; std::getline(lines, line);) {
        int frame = 0;
        int drops = 0;
        int splashes = 0;
        float alpha = 0.0f;
        if (std::sscanf(line.c_str(), "rain: frame %d drops %d splashes %d alpha %f", &frame, &drops,
                        &splashes, &alpha) != 4)
            continue;
        SCOPED_TRACE(line);
        ++probed;
        EXPECT_GT(splashes, 0);
        if (alpha > 0.95f) {
            EXPECT_GT(drops, 0);
        }
    }
    EXPECT_EQ(probed, 3) << _run->outcome.out;
}

// The pool of three ring copies: half a second in, one copy is played at each of three spots, so
// from then on three copies hang in the pool's holders and all three play.
TEST_F(WeatherLevel, ThePoolOfThreePlaysEveryCopy) {
    ASSERT_TRUE(exitedCleanly(_run->outcome));
    EXPECT_NE(_run->outcome.out.find("bursts: three rings\n"), std::string::npos) << _run->outcome.out;
    std::istringstream lines(_run->outcome.out);
    std::vector<int> frames;
    for (std::string line; std::getline(lines, line);) {
        int frame = 0;
        int copies = 0;
        int playing = 0;
        if (std::sscanf(line.c_str(), "pool: frame %d copies %d playing %d", &frame, &copies, &playing) != 3)
            continue;
        SCOPED_TRACE(line);
        frames.push_back(frame);
        EXPECT_EQ(copies, 3);
        EXPECT_EQ(playing, 3);
    }
    EXPECT_EQ(frames, (std::vector<int>{30, 60, 90})) << _run->outcome.out;
}

// "-lqae": sets of up to 128 particles keep half their particles and half their rate; the flakes
// and the rain keep half their flakes.
TEST(WeatherLevelSwitches, TheLowQualitySwitchHalvesWhatTheEffectsLoad) {
    TemporaryFolder plainFolder("quill-weather01-plain");
    TemporaryFolder lowFolder("quill-weather01-lqae");
    const WeatherRun plainRun = runWeather(plainFolder, {}, 5, "0");
    const WeatherRun lowRun = runWeather(lowFolder, {"-lqae"}, 5, "0");
    ASSERT_TRUE(exitedCleanly(plainRun.outcome));
    ASSERT_TRUE(exitedCleanly(lowRun.outcome));
    const auto plain = loadedCounts(plainRun.outcome.out);
    const auto low = loadedCounts(lowRun.outcome.out);
    const std::map<std::string, int> expected = {
        {"set puffs", 60},      {"set sparks", 60},    {"set mist", 80},      {"set motes", 75},
        {"set trailPuffs", 50}, {"flakes eSnow", 500}, {"flakes eRain", 500}, {"flakes eForrestFlakes", 100}};
    for (const auto& [name, count] : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(plain.count(name)) << plainRun.outcome.out;
        ASSERT_TRUE(low.count(name)) << lowRun.outcome.out;
        EXPECT_EQ(plain.at(name).first, count);
        EXPECT_EQ(low.at(name).first, count / 2);
        EXPECT_FLOAT_EQ(low.at(name).second, plain.at(name).second / 2.0f);
    }
}

// "-nofss": the frame-90 picture is as reviewed without the tint, and cooler than the tinted one.
TEST(WeatherLevelSwitches, NoFullScreenSpritesLeavesTheTintOut) {
    TemporaryFolder folder("quill-weather01-nofss");
    const WeatherRun run = runWeather(folder, {"-nofss"}, 120, "90");
    ASSERT_TRUE(exitedCleanly(run.outcome));
    ASSERT_EQ(run.shots.size(), 1u) << run.outcome.out;
    const Picture plain = readTarga(run.shots[0].string());
    EXPECT_TRUE(matchesReference("weather01_frame90_nofss", plain)) << run.shots[0];
    Picture tinted;
    ASSERT_TRUE(readPng(referencePath("weather01_frame90"), tinted));
    EXPECT_GT(warmth(tinted), warmth(plain) + 20.0);
}

// The program's own fixed-step run mixes into a capture: the rain's loop, the same every run.
TEST(WeatherLevelSound, TheRainLoopsCaptureIsAsReviewed) {
    TemporaryFolder folder("quill-weather01-sound");
    const fs::path capture = folder.path() / "weather01.wav";
    std::vector<std::string> variables = levelRunVariables(folder.string(), 120);
    variables.push_back("QUILL_AUDIO_CAPTURE=" + capture.string());
    Process process(PROGRAM_PATH, {"-nopcf", "-automatic", "levels\\weather01", "-fdt=1"}, variables,
                    folder.path(), "weather01-sound");
    const Outcome outcome = process.wait(std::chrono::seconds(240));
    ASSERT_TRUE(exitedCleanly(outcome));
    const std::size_t at = outcome.out.find("CRC-32 ");
    ASSERT_NE(at, std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.substr(at, 15), GOLDEN_CRC) << outcome.out;
}

} // namespace
