// The stable sample level run headless for 900 frames. With a fixed frame step the foals go through
// the paddock gate one by one, the herder reports the herd complete, the brushed horse's mud
// measure falls, the two computer riders pass their last checkpoint, the groom takes the whole star
// row and a scripted stick answers four of the five dressage figures, in a reviewed order
// (QUILL_UPDATE_GOLDEN=1 rewrites the golden). A fixed-clock probe run reports where every foal and
// butterfly stands each frame: no foal leaves the level's map or comes back out once through the
// fence, every foal ends behind the gate, no butterfly leaves its zone; and its pictures of
// frames 100 and 600 match their reviewed references.
#include "app/tests/run_process.h"
#include "testing/golden_file.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace e2e;

const fs::path GOLDEN = fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/stable01_console.txt";

// The level's settings (misc.ini): the map and the fence line; and the butterflies' zone (their
// actor's place and liveZoneRadius). The swarm only pulls its butterflies back towards the centre,
// more the farther out they fly, so they loop out beyond the radius: three radii bound them.
constexpr float MAP_MIN_X = -1000.0f, MAP_MIN_Y = 2800.0f, MAP_MAX_X = 1200.0f, MAP_MAX_Y = 6400.0f;
constexpr float FENCE_Y = 3600.0f;
constexpr float SWARM_X = -700.0f, SWARM_Y = 4100.0f, SWARM_RADIUS = 500.0f;
constexpr int FRAMES = 900;

TEST(StableLevel, TheFoalsGoThroughTheGateAsReviewed) {
    TemporaryFolder folder("quill-stable01");
    std::vector<std::string> variables = levelRunVariables(folder.string(), FRAMES);
    variables.push_back("QUILL_INPUT_SCRIPT=" +
                        (fs::path(QUILL_SOURCE_DIR) / "app/tests/input/stable01_figures.txt").string());
    Process process(PROGRAM_PATH, {"-nopcf", "-automatic", "stable01", "-fdt=1"}, variables, folder.path(),
                    "stable01");
    Outcome outcome = process.wait(std::chrono::seconds(240));
    ASSERT_TRUE(exitedCleanly(outcome));
    EXPECT_TRUE(matchesGolden(
        GOLDEN, linesStartingWith(outcome.out,
                                  {"foal: ", "herder: ", "horse: ", "stars: ", "racer: ", "figures: "}, {})))
        << outcome.out;
}

// Played as in a window (under scripts/test-windowed; headless otherwise): the stick answers the
// figures as above, and once the rows are swept the mouse, as the window system reports it, drags
// twice along the pony's back with its left button held. Without the mouse the mud stays where
// the sweep left it until the last row at frame 850.
TEST(StableLevel, InAWindowTheStickAnswersTheFiguresAndTheMouseBrushesThePony) {
    TemporaryFolder folder("quill-stable01-window");
    std::vector<std::string> variables = levelRunVariables(folder.string(), FRAMES);
    if (std::getenv("QUILL_E2E_WINDOWED"))
        std::erase_if(variables, [](const std::string& v) { return v.rfind("SDL_", 0) == 0; });
    variables.push_back("QUILL_INPUT_SCRIPT=" +
                        (fs::path(QUILL_SOURCE_DIR) / "app/tests/input/stable01_window.txt").string());
    Process process(PROGRAM_PATH, {"-nopcf", "-automatic", "stable01", "-fdt=1"}, variables, folder.path(),
                    "stable01-window");
    Outcome outcome = process.wait(std::chrono::seconds(240));
    ASSERT_TRUE(exitedCleanly(outcome));
    EXPECT_NE(outcome.out.find("figures: score 4 of 5 at frame 850\n"), std::string::npos) << outcome.out;
    std::map<int, float> mud;
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);) {
        int frame = 0;
        float left = 0.0f;
        if (std::sscanf(line.c_str(), "horse: mud %f at frame %d", &left, &frame) == 2)
            mud[frame] = left;
    }
    ASSERT_TRUE(mud.count(500) && mud.count(600) && mud.count(800)) << outcome.out;
    // As the sweep left it (the golden's figure), then brushed by the mouse alone.
    EXPECT_NEAR(mud[500], 727.354f, 0.01f);
    EXPECT_LT(mud[600], mud[500] - 30.0f) << outcome.out;
    EXPECT_FLOAT_EQ(mud[800], mud[600]);
}

struct Place {
    float x, y, z;
};

// One probe run shared by the tests that read it.
class StableLevelProbe : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        _folder = new TemporaryFolder("quill-stable01-probe");
        std::vector<std::string> variables = levelRunVariables(_folder->string(), FRAMES);
        variables.push_back("QUILL_FREE_FRAMES=1");
        Process process(STABLE_PROBE_PATH, {"-nopcf", "-automatic", "stable01"}, variables, _folder->path(),
                        "stable01");
        _outcome = new Outcome(process.wait(std::chrono::seconds(240)));
        _foals = new std::map<std::string, std::vector<std::pair<int, Place>>>;
        _butterflies = new std::vector<std::pair<int, Place>>;
        std::istringstream lines(_outcome->out);
        for (std::string line; std::getline(lines, line);) {
            int frame = 0;
            char name[32];
            Place p{};
            if (std::sscanf(line.c_str(), "foal: frame %d %31s (%f, %f, %f)", &frame, name, &p.x, &p.y,
                            &p.z) == 5)
                (*_foals)[name].push_back({frame, p});
            else if (std::sscanf(line.c_str(), "butterfly: frame %d %31s (%f, %f, %f)", &frame, name, &p.x,
                                 &p.y, &p.z) == 5)
                _butterflies->push_back({frame, p});
        }
    }
    static void TearDownTestSuite() {
        delete _butterflies;
        delete _foals;
        delete _outcome;
        delete _folder;
    }

    static TemporaryFolder* _folder;
    static Outcome* _outcome;
    static std::map<std::string, std::vector<std::pair<int, Place>>>* _foals;
    static std::vector<std::pair<int, Place>>* _butterflies;
};

TemporaryFolder* StableLevelProbe::_folder = nullptr;
Outcome* StableLevelProbe::_outcome = nullptr;
std::map<std::string, std::vector<std::pair<int, Place>>>* StableLevelProbe::_foals = nullptr;
std::vector<std::pair<int, Place>>* StableLevelProbe::_butterflies = nullptr;

TEST_F(StableLevelProbe, FoalsKeepToTheMapAndEndBehindTheGate) {
    ASSERT_EQ(_outcome->exitCode, 0) << _outcome->out << _outcome->err;
    ASSERT_EQ(_foals->size(), 6u) << _outcome->out;
    for (const auto& [name, track] : *_foals) {
        SCOPED_TRACE(name);
        ASSERT_GE(track.size(), std::size_t(FRAMES - 10));
        for (std::size_t i = 0; i < track.size(); ++i) {
            const auto& [frame, p] = track[i];
            ASSERT_TRUE(p.x >= MAP_MIN_X && p.x <= MAP_MAX_X && p.y >= MAP_MIN_Y && p.y <= MAP_MAX_Y)
                << "frame " << frame << " at " << p.x << ", " << p.y;
            // Once through, a foal stays behind the fence.
            if (i > 0) {
                EXPECT_FALSE(track[i - 1].second.y < FENCE_Y && p.y > FENCE_Y)
                    << "went back out at frame " << frame;
            }
        }
        EXPECT_LT(track.back().second.y, FENCE_Y)
            << "ends at " << track.back().second.x << ", " << track.back().second.y;
    }
}

TEST_F(StableLevelProbe, ButterfliesKeepToTheirZone) {
    ASSERT_EQ(_outcome->exitCode, 0) << _outcome->out << _outcome->err;
    ASSERT_FALSE(_butterflies->empty()) << _outcome->out;
    for (const auto& [frame, p] : *_butterflies) {
        const float distance = std::hypot(p.x - SWARM_X, p.y - SWARM_Y);
        ASSERT_LE(distance, 3.0f * SWARM_RADIUS) << "frame " << frame << " at " << p.x << ", " << p.y;
        ASSERT_LE(p.z, 600.0f) << "frame " << frame;
        // The start state measures the ground before the swarm's box has found the meadow, and the
        // refresh measures it again one butterfly a frame: from then on none is below the meadow.
        if (frame > 30) {
            ASSERT_GE(p.z, 0.0f) << "frame " << frame << " at " << p.x << ", " << p.y;
        }
    }
}

TEST_F(StableLevelProbe, TakesThePicturesOfFrames100And600) {
    ASSERT_EQ(_outcome->exitCode, 0) << _outcome->out << _outcome->err;
    std::vector<fs::path> shots = screenshotsIn(_folder->path());
    ASSERT_EQ(shots.size(), 2u) << _outcome->out;
    EXPECT_TRUE(matchesReference("stable01_frame100", readTarga(shots[0].string()))) << shots[0];
    EXPECT_TRUE(matchesReference("stable01_frame600", readTarga(shots[1].string()))) << shots[1];
}

} // namespace
