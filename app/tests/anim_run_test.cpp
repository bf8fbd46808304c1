// The animation test level as the program runs it headless for 120 frames: the windmill turning,
// the lamp on its path, the face blinking and the leg on its goal, at frames 0, 30 and 100 against
// reviewed values (QUILL_UPDATE_GOLDEN=1 rewrites them), and frame 100 against a reviewed picture.
#include "app/tests/run_process.h"
#include "io/image_data.h"
#include "io/image_file.h"
#include "testing/golden_file.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using namespace e2e;

TEST(AnimationLevel, RunsItsControllersAsReviewed) {
    TemporaryFolder folder("quill-anim01");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 120);
    // Every frame drawn, so that the loading screen's fade, which its draws run, is over by frame 100.
    variables.push_back("QUILL_FREE_FRAMES=1");
    Process process(ANIM_PROBE_PATH, {"-nopcf", "-automatic", "levels\\anim01"}, variables, folder.path(),
                    "anim01");
    Outcome outcome = process.wait(std::chrono::seconds(120));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    const std::size_t probed = outcome.out.find("frame 0\n");
    ASSERT_NE(probed, std::string::npos) << outcome.out;
    std::string values = outcome.out.substr(probed);
    values = values.substr(0, values.find("the End."));
    EXPECT_TRUE(matchesGolden(fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/anim01_frames.txt", values));

    std::vector<fs::path> shots = screenshotsIn(folder.path());
    ASSERT_EQ(shots.size(), 1u) << outcome.out;
    EXPECT_TRUE(matchesReference("anim01_frame100", readTarga(shots[0])));
}

// The figure of the level, built from a base skin and clips, runs its script for 300 frames of
// 1/30 s: idle, walk and wave in turn, each blended into the next, with its "finished" events in
// order among the frames where its play records change (a reviewed golden), and pictures in the
// middle of the blends from idle to walk and from walk to wave.
TEST(AnimationLevel, FigurePlaysItsClipsInTurnWithBlends) {
    TemporaryFolder folder("quill-anim01-figure");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 300);
    variables.insert(variables.end(), {"QUILL_FREE_FRAMES=1", "ANIM_PROBE_FIGURE=1"});
    Process process(ANIM_PROBE_PATH, {"-nopcf", "-automatic", "levels\\anim01"}, variables, folder.path(),
                    "anim01-figure");
    Outcome outcome = process.wait(std::chrono::seconds(180));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    std::istringstream lines(outcome.out);
    std::string values;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("frame ", 0) == 0 || line.rfind("waver: ", 0) == 0)
            values += line + "\n";
    EXPECT_TRUE(matchesGolden(fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/anim01_figure.txt", values));

    std::vector<fs::path> shots = screenshotsIn(folder.path());
    ASSERT_EQ(shots.size(), 2u) << outcome.out;
    EXPECT_TRUE(matchesReference("anim01_figure_idle_to_walk", readTarga(shots[0])));
    EXPECT_TRUE(matchesReference("anim01_figure_walk_to_wave", readTarga(shots[1])));
}

// The archiver's animation elements and motion clips refuse bad content naming the element, and
// write nothing.
TEST(AnimationLevel, BadAnimationElementsAreRefusedByName) {
    struct Case {
        const char* content;
        const char* message;
    } cases[] = {
        {"<transform name=\"t\"><euler order=\"512\"><key time=\"0\"/></euler></transform>",
         "scene.xml: element 'euler' of 't': order must be a whole number from 0 to 511"},
        {"<transform name=\"t\"><euler><key x=\"1\"/></euler></transform>",
         "scene.xml: element 'euler' of 't': a key has no time"},
        {"<transform name=\"t\"><path spline=\"nowhere\"><key time=\"0\" percent=\"0\"/></path></transform>",
         "scene.xml: element 'path' of 't': no spline node 'nowhere' before it in the scene"},
        {"<spline knots=\"1,2,3\"/>", "scene.xml: element 'spline': fewer than two knots"},
        {"<spline knots=\"1,2 3,4,5\"/>", "scene.xml: element 'spline': knot '1,2' is not x,y,z"},
        {"<face edge2=\"0,0,0\"/>", "scene.xml: element 'face': edge2 has no length"},
        {"<face track=\"b\" blocks=\"2:0:1\"/>",
         "scene.xml: element 'face': block '2:0:1' is not target:start:end with target 0 or 1"},
        {"<face name=\"f\" track=\"b\" blocks=\"0:0:1\"/>",
         "scene.xml: element 'face f': no track 'b' in a pivot above"},
        {"<transform name=\"h\"><ik upper=\"a\" lower=\"b\"/></transform>",
         "scene.xml: element 'ik' of 'h': upper, lower and goal must be named"},
        {"<transform name=\"h\"><ik upper=\"a\" lower=\"b\" goal=\"g\"/></transform>",
         "scene.xml: element 'ik' of 'h': no transform 'a'"},
        {"<transform name=\"h\"><ik upper=\"a\" lower=\"b\" goal=\"a\"/></transform>"
         "<transform name=\"a\"/><transform name=\"b\"/>",
         "scene.xml: element 'ik' of 'h': each bone must be a child of the one before"},
        {"<transform name=\"h\"><ik upper=\"a\" lower=\"b\" goal=\"a\"/></transform>"
         "<transform name=\"a\"><transform name=\"b\"/></transform>",
         "scene.xml: element 'ik' of 'h': a bone of no length"},
        {"<transform name=\"h\"><ik upper=\"a\" lower=\"b\" goal=\"a\" normal=\"3,0,0\"/></transform>"
         "<transform name=\"a\"><transform name=\"b\" position=\"5,0,0\"/></transform>",
         "scene.xml: element 'ik' of 'h': the normal lies along the upper bone"},
    };
    // Motion clips, whose root is the clip itself.
    const Case clips[] = {
        {"<clip/>", "scene.xml: element 'clip': range must be two frames, the first not above the second"},
        {"<clip range=\"5,1\"/>",
         "scene.xml: element 'clip': range must be two frames, the first not above the second"},
        {"<clip range=\"0,9\"><box/></clip>",
         "scene.xml: element 'clip': element 'box' is not a named transform"},
        {"<clip range=\"0,9\"><transform name=\"arm\"/></clip>",
         "scene.xml: element 'clip': transform 'arm' has no keys"},
    };
    std::vector<std::pair<std::string, const char*>> files;
    for (const Case& c : cases)
        files.emplace_back(std::string("<scene><environment name=\"global_env\">") + c.content +
                               "</environment></scene>",
                           c.message);
    for (const Case& c : clips)
        files.emplace_back(c.content, c.message);
    TemporaryFolder folder("quill-anim-archiver");
    const fs::path scene = folder.path() / "scene.xml";
    const fs::path out = folder.path() / "out.ar";
    for (const auto& [content, message] : files) {
        std::ofstream(scene) << content;
        Process archiver(ARCHIVER_PATH, {scene.string(), out.string()}, {}, folder.path(), "archiver");
        Outcome outcome = archiver.wait();
        EXPECT_EQ(outcome.exitCode, 1) << content;
        EXPECT_NE(outcome.err.find(message), std::string::npos) << content << outcome.err;
        EXPECT_FALSE(fs::exists(out)) << content;
    }
}

} // namespace
