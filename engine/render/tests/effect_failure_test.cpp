#include "engine/app/main_loop.h"
#include "engine/render/dx_renderer.h"
#include "engine/window/window.h"
#include "io/file_system.h"
#include "platform/fatal_error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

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

class EffectFailure : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quill-effect-failure-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        media = pattern;
        std::filesystem::create_directories(media / "shaders");
    }
    void TearDown() override { std::filesystem::remove_all(media); }

    // The shipped effect file with one text replaced.
    void writeEffect(const std::string& from, const std::string& to) {
        std::string text = readFile(QUILL_SOURCE_DIR "/media/shaders/Common.fxobj");
        std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        std::ofstream(media / "shaders/Common.fxobj", std::ios::binary) << text;
    }

    // In the child: the console and the error stream into files, the renderer started on the
    // media folder.
    [[noreturn]] void startRenderer() {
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
        std::exit(4);
    }

    std::filesystem::path media;
};

} // namespace

TEST_F(EffectFailure, AShaderThatDoesNotCompileIsReportedAndLeavesNothingBehind) {
    writeEffect("void main()", "void main() { this is not a shader; }\nvoid unused()");
    EXPECT_EXIT(startRenderer(), ::testing::ExitedWithCode(1), "");
    std::string console = readFile(media / "console.txt");
    EXPECT_NE(console.find("Could not create FX Effect."), std::string::npos) << console;
    EXPECT_NE(console.find("does not compile"), std::string::npos) << console;
    EXPECT_EQ(console.find("because:"), std::string::npos) << console;
    std::string errors = readFile(media / "errors.txt");
    EXPECT_EQ(errors.find("LeakSanitizer"), std::string::npos) << errors;
}

TEST_F(EffectFailure, ATechniqueMissingAfterTheEffectWasMadeIsReportedAndLeavesNothingBehind) {
    writeEffect("<technique name=\"StaticMeshInstanced\">", "<technique name=\"Renamed\">");
    EXPECT_EXIT(startRenderer(), ::testing::ExitedWithCode(1), "");
    std::string console = readFile(media / "console.txt");
    EXPECT_NE(console.find("Technique 'StaticMeshInstanced' not found in file 'shaders\\Common.fx'."),
              std::string::npos)
        << console;
    EXPECT_EQ(console.find("because:"), std::string::npos) << console;
    std::string errors = readFile(media / "errors.txt");
    EXPECT_EQ(errors.find("LeakSanitizer"), std::string::npos) << errors;
}
