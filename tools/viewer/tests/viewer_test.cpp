// The viewer run as a command on the built sample media: the drawn test level headless against
// its reviewed picture (the tolerance of the drawing tests), and its errors, each naming what is
// wrong, with the exit code and no picture.
#include "app/tests/run_process.h"
#include "io/image_data.h"
#include "io/image_file.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

using namespace e2e;

const std::string LEVEL = QUILL_BUILT_MEDIA "/levels/draw01/_build/_output.ar";

class Viewer : public ::testing::Test {
protected:
    void SetUp() override {
        _folder =
            fs::temp_directory_path() / ("viewer-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(_folder);
    }
    void TearDown() override { fs::remove_all(_folder); }

    Outcome run(const std::vector<std::string>& arguments, const std::vector<std::string>& extra = {},
                const char* program = VIEWER_PATH) {
        std::vector<std::string> variables = {"XDG_DATA_HOME=" + _folder.string(), "QUILL_UNATTENDED=1",
                                              "ASAN_OPTIONS=detect_leaks=0"};
        for (const std::string& display : displayVariables())
            variables.push_back(display);
        variables.insert(variables.end(), extra.begin(), extra.end());
        Process process(program, arguments, variables, _folder, "run" + std::to_string(++_runs));
        return process.wait(std::chrono::seconds(120));
    }

    fs::path _folder;
    int _runs = 0;
};

const std::vector<std::string> FRONT_VIEW = {"-eye", "0,-700,350", "-target", "0,400,0", "-w=160", "-h=120"};

std::vector<std::string> operator+(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The level's own observer "front" stands where the window run's eye does.
TEST_F(Viewer, DrawsTheTestLevelHeadlessAsReviewed) {
    fs::path shot = _folder / "draw01.tga";
    Outcome outcome =
        run({LEVEL, "-observer", "front", "-frames", "3", "-out", shot.string(), "-w=160", "-h=120"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("viewer: frame 3 written to '" + shot.string() + "'"), std::string::npos)
        << outcome.out;
    ASSERT_TRUE(fs::exists(shot));
    EXPECT_TRUE(matchesReference("viewer_draw01", readTarga(shot)));
}

// Far to the side of the level, the actor its actor proxy makes from a script: the skinned
// ribbon of a shared model, waving as its track plays.
TEST_F(Viewer, ShowsTheLevelsModelActor) {
    fs::path shot = _folder / "swing.tga";
    Outcome outcome = run({LEVEL, "-eye", "3000,-3450,220", "-target", "3000,-3000,130", "-frames", "3",
                           "-out", shot.string(), "-w=160", "-h=120"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    ASSERT_TRUE(fs::exists(shot));
    EXPECT_TRUE(matchesReference("viewer_swing", readTarga(shot)));
}

// In the south-west, the forest the level plants when it starts: the wind gadget of the actor
// "grove" places the pony model around it.
TEST_F(Viewer, ShowsTheForestTheLevelsScriptPlants) {
    fs::path shot = _folder / "forest.tga";
    Outcome outcome = run({LEVEL, "-eye", "-3000,-4300,300", "-target", "-3000,-3300,50", "-frames", "3",
                           "-out", shot.string(), "-w=160", "-h=120"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("sizeof(eForestTree) = 64"), std::string::npos) << outcome.out;
    ASSERT_TRUE(fs::exists(shot));
    EXPECT_TRUE(matchesReference("viewer_forest", readTarga(shot)));
}

// In a window the frames go on after the screenshot; a developer key works on the loaded level
// ('j' dumps the scene) and Escape ends the run. The window's picture is the headless one.
TEST_F(Viewer, InAWindowTheDeveloperKeysWorkUntilEscape) {
    fs::path shot = _folder / "window.tga";
    Outcome outcome =
        run(std::vector<std::string>{LEVEL, "-window", "-frames", "2", "-out", shot.string()} + FRONT_VIEW,
            {"QUILL_TEST_FRAMES=6", "QUILL_TEST_KEYS=j"}, VIEWER_HOST_PATH);
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("window; 160 x 120"), std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find("viewer: frame 2 written"), std::string::npos) << outcome.out;
    std::string dump = readFile(_folder / "Quillmere" / "scene_dump.esd");
    EXPECT_NE(dump.find("\"rock_proxy\""), std::string::npos) << dump;
    ASSERT_TRUE(fs::exists(shot));
    EXPECT_TRUE(matchesReference("viewer_draw01", readTarga(shot)));
}

// The texture statistics and the combiners' reports come out on the console and the log; the
// counts follow the level's content, so only their agreement is pinned. The pane's dump is exact.
TEST_F(Viewer, RunsTheStatisticsAndCombiningActionsOnTheLevel) {
    fs::path shot = _folder / "actions.tga";
    Outcome outcome =
        run({LEVEL, "-frames", "1", "-out", shot.string(), "-w=160", "-h=120", "-run", "totalTexturesInfo",
             "-run", "runImageCombiner", "-run", "runTextureCombiner", "-run", "runMaterialStateCombiner",
             "-run", "runMaterialCombiner", "-run", "dumpContentToLog=pane"});
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    const std::string report = outcome.out.substr(
        std::min(outcome.out.find("\n\n---= Textures stats: =--- \n"), outcome.out.size()));
    for (const char* label : {"\n      size:  RGBA: ", "\n 128 clamp:  RGBA: ", "\n after 1/2:  RGBA: ",
                              "\n     count:  ", "\n\n oryginal size: "})
        EXPECT_NE(report.find(label), std::string::npos) << label << "\n" << outcome.out;
    const std::size_t countAt = report.find("\n     count:  ");
    ASSERT_NE(countAt, std::string::npos) << outcome.out;
    const std::string count = report.substr(countAt + 14, report.find('\n', countAt + 1) - countAt - 14);
    EXPECT_GT(std::atoi(count.c_str()), 0) << count;
    EXPECT_NE(outcome.out.find("viewer: totalTexturesInfo: " + count + "\n"), std::string::npos)
        << outcome.out;
    for (const char* combined : {"bitmaps", "textures", "material states", "materials"}) {
        const std::string tail = std::string("   ") + combined + " combined\n -------------------";
        const std::size_t at = outcome.err.find(tail);
        ASSERT_NE(at, std::string::npos) << combined << "\n" << outcome.err;
        EXPECT_TRUE(at > 0 && std::isdigit(static_cast<unsigned char>(outcome.err[at - 1]))) << combined;
    }
    EXPECT_NE(outcome.out.find("viewer: runMaterialCombiner: "), std::string::npos) << outcome.out;
    for (const char* line :
         {"+ TriMesh[eTriMesh]: \"pane\"", "\nindexed triangleStripSet\n",
          "\n#000:  Pt=[  -250.000,   300.000,   200.000]  Nrm=[     0.000,    -1.000,     0.000]",
          "\nstripTable: 2 strips\n  <== strip #0: 3 verts: {0, 1, 2}\n"
          "  <== strip #1: 3 verts: {3, 4, 5}\n"})
        EXPECT_NE(outcome.err.find(line), std::string::npos) << line << "\n" << outcome.err;
    EXPECT_TRUE(fs::exists(shot));
}

TEST_F(Viewer, ErrorsNameWhatIsWrongAndWriteNoPicture) {
    fs::path shot = _folder / "none.tga";
    fs::path damaged = _folder / "damaged.ar";
    std::ofstream(damaged, std::ios::binary) << "not an archive at all";
    fs::path missing = _folder / "missing.ar";
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::vector<std::string> named;
    };
    const Case cases[] = {
        {{}, 2, {"viewer: no level archive", "usage: viewer <level.ar>"}},
        {{LEVEL, "-frames", "-1"}, 2, {"-frames: '-1' is not a count from 1", "usage:"}},
        {{missing.string()}, 2, {"'" + missing.string() + "': no such level archive"}},
        {{damaged.string()}, 1, {damaged.string()}},
        {{LEVEL, "-observer", "nobody"}, 1, {LEVEL + ": no observer named 'nobody'."}},
        {{LEVEL, "-run", "dumpContentToLog=nothing"}, 1, {LEVEL + ": no mesh named 'nothing'."}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"-out", shot.string()});
        Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.out << outcome.err;
        for (const std::string& text : c.named)
            EXPECT_NE((outcome.out + outcome.err).find(text), std::string::npos)
                << text << " in:\n"
                << outcome.out << outcome.err;
        EXPECT_FALSE(fs::exists(shot));
    }
}

} // namespace
