#include "engine/app/main_loop.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/window/window.h"
#include "io/file_system.h"
#include "platform/fatal_error.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>

// A renderer whose effect file cannot be made ends the process with the effect's report, as the
// program does at start-up, and nothing the effect allocated is left over: under the sanitizer
// build LeakSanitizer checks the child as it exits and would report to its error stream.
namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Names the test's folder to the copy of this program that runs a death test.
constexpr const char* MEDIA_VARIABLE = "QUILL_EFFECT_FAILURE_MEDIA";

class EffectFailure : public ::testing::Test {
protected:
    void SetUp() override {
        // Each death test runs in a fresh copy of this program: after other tests drew, the GL
        // driver's threads make a forked child unsafe. The copy finds the folder in its environment.
        _style = GTEST_FLAG_GET(death_test_style);
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (const char* given = std::getenv(MEDIA_VARIABLE)) {
            media = given;
        } else {
            _folder.emplace("quill-effect-failure");
            media = _folder->path();
            setenv(MEDIA_VARIABLE, media.c_str(), 1);
        }
        std::filesystem::create_directories(media / "shaders");
        for (const char* file : {"shaders.xml", "water_NM.tga", "PostProcess.fxobj"})
            std::filesystem::copy_file(std::filesystem::path(QUILL_SOURCE_DIR "/media/shaders") / file,
                                       media / "shaders" / file,
                                       std::filesystem::copy_options::overwrite_existing);
    }
    void TearDown() override {
        if (_folder)
            unsetenv(MEDIA_VARIABLE);
        GTEST_FLAG_SET(death_test_style, _style);
    }

    // The shipped effect file with texts replaced (each pair: from, to).
    void writeEffect(std::initializer_list<std::pair<std::string, std::string>> edits) {
        std::string text = readFile(QUILL_SOURCE_DIR "/media/shaders/Common.fxobj");
        for (const auto& [from, to] : edits) {
            std::size_t at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        }
        std::ofstream(media / "shaders/Common.fxobj", std::ios::binary) << text;
    }

    // In the child: the console and the error stream into files, the renderer started on the
    // media folder; with draw, then one immediate-mode triangle drawn.
    [[noreturn]] void startRenderer(bool draw = false) {
        int console = open((media / "console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int errors = open((media / "errors.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (console < 0 || errors < 0 || dup2(console, 1) < 0 || dup2(errors, 2) < 0)
            std::exit(3);
        setErrorfThrows(false);
        setLocalCommonPath((media.string() + "/").c_str());
        eFS::beginLoadingPhase();
        displayRecord = eDisplayRecord{};
        displayRecord.backBufferWidth = 32;
        displayRecord.backBufferHeight = 32;
        displayRecord.backBufferFormat = 21;
        bloomEnabled = false;
        DXRDR->init();
        DXRDR->fillPresentParameters();
        DXRDR->createDevice();
        if (draw) {
            glBegin(GL_TRIANGLES_CODE);
            glVertex2f(0.0f, 0.0f);
            glVertex2f(1.0f, 0.0f);
            glVertex2f(0.0f, 1.0f);
            glEnd();
        }
        std::exit(4);
    }

    std::filesystem::path media;

private:
    std::optional<TemporaryFolder> _folder;
    std::string _style;
};

} // namespace

// Programs are compiled and linked when first drawn with: shaders that do not compile, or compile
// but do not fit together, pass the start and end the process at the first draw with the effect's
// report.
TEST_F(EffectFailure, AProgramThatCannotBeBuiltIsReportedAtItsFirstDrawAndLeavesNothingBehind) {
    struct Case {
        std::initializer_list<std::pair<std::string, std::string>> edits;
        const char* fault;
    } cases[] = {
        {{{"void main()", "void main() { this is not a shader; }\nvoid unused()"}}, "does not compile"},
        {{{"in vec2 vTex1;\nin float vFog;", "in vec3 vTex1;\nin float vFog;"},
          {"texture(g_sStage1, vTex1)", "texture(g_sStage1, vTex1.xy)"}},
         "do not link"},
    };
    for (const Case& c : cases) {
        writeEffect(c.edits);
        EXPECT_EXIT(startRenderer(false), ::testing::ExitedWithCode(4), "") << c.fault;
        EXPECT_EXIT(startRenderer(true), ::testing::ExitedWithCode(1), "") << c.fault;
        std::string console = readFile(media / "console.txt");
        EXPECT_NE(console.find("Could not create FX Effect."), std::string::npos) << console;
        EXPECT_NE(console.find(c.fault), std::string::npos) << console;
        EXPECT_EQ(console.find("because:"), std::string::npos) << console;
        std::string errors = readFile(media / "errors.txt");
        EXPECT_EQ(errors.find("LeakSanitizer"), std::string::npos) << errors;
    }
}

TEST_F(EffectFailure, ATechniqueMissingAfterTheEffectWasMadeIsReportedAndLeavesNothingBehind) {
    writeEffect({{"<technique name=\"StaticMeshInstanced\">", "<technique name=\"Renamed\">"}});
    EXPECT_EXIT(startRenderer(), ::testing::ExitedWithCode(1), "");
    std::string console = readFile(media / "console.txt");
    EXPECT_NE(console.find("Technique 'StaticMeshInstanced' not found in file 'shaders\\Common.fx'."),
              std::string::npos)
        << console;
    EXPECT_EQ(console.find("because:"), std::string::npos) << console;
    std::string errors = readFile(media / "errors.txt");
    EXPECT_EQ(errors.find("LeakSanitizer"), std::string::npos) << errors;
}
