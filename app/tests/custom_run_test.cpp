// The customisation sample level. The program's own run ("-nopcf -automatic custom01 -quit") loads
// the three banks at start-up and ends the level load with the bakes' timing line; the dumps of its
// bakes (QUILL_CUSTOM_DUMP) are the reviewed ones, and a second run, which loads the first run's
// save, bakes the same textures. A fixed-clock probe run lists the save blocks (the horse's and
// the player's avatar's, none for the other onlooker) and the meshes' looks, and its picture of the
// dressed horse, rider and onlookers is the reviewed one; with "-wii" the banks come from
// "bank_low.car" and every baked texture is DXT1 with its mips.
#include "app/tests/run_process.h"
#include "testing/golden_file.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace e2e;

const fs::path GOLDENS = fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens";
constexpr const char* DUMP = "customdump";
constexpr int FRAMES = 60;

const char* const LOAD_LINES[] = {
    " LOAD CUSTOMISATION BANK characters\\Girl_avatar\\_customization\\",
    " LOAD CUSTOMISATION BANK characters\\Boy_avatar\\_customization\\",
    " LOAD CUSTOMISATION BANK characters\\Dovid\\_customization\\",
};
const std::string TIMING = "INFO: eCustomisationController.dumpProcessingTime(): ";

// The horse, the rider, and the onlookers' two characters.
constexpr int BAKES = 4;

Outcome runProgram(const TemporaryFolder& folder, const std::string& tag) {
    std::vector<std::string> variables = levelRunVariables(folder.string(), FRAMES);
    variables.push_back(std::string("QUILL_CUSTOM_DUMP=") + DUMP);
    Process process(PROGRAM_PATH, {"-nopcf", "-automatic", "custom01", "-quit"}, variables, folder.path(),
                    tag);
    return process.wait(std::chrono::seconds(180));
}

// The dump folder's files by name, with their bytes.
std::map<std::string, std::string> dumpedFiles(const TemporaryFolder& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
        if (entry.is_regular_file() && entry.path().parent_path().filename() == DUMP)
            files[entry.path().filename().string()] = readFile(entry.path());
    return files;
}

// The bake count of the timing line, or -1 without one.
int bakeCount(const std::string& out) {
    std::size_t at = out.find(TIMING);
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + TIMING.size());
}

TEST(CustomLevel, TheBanksLoadTheLookIsBakedAndASecondRunBakesTheSameFromTheSave) {
    TemporaryFolder folder("quill-custom01");
    const Outcome first = runProgram(folder, "first");
    ASSERT_TRUE(exitedCleanly(first));
    std::vector<std::string> order(std::begin(LOAD_LINES), std::end(LOAD_LINES));
    order.push_back(TIMING);
    EXPECT_TRUE(inOrder(first.out, order));
    EXPECT_EQ(bakeCount(first.out), BAKES) << first.out;
    EXPECT_EQ(firstWarning(first.out), std::string::npos) << first.out;
    EXPECT_TRUE(inOrder(first.out, {"SAVEGAME: failed to load previous game...", "rider: saved\n"}));

    const std::map<std::string, std::string> firstDump = dumpedFiles(folder);
    ASSERT_TRUE(firstDump.count("meshes.txt")) << first.out;
    EXPECT_TRUE(matchesGolden(GOLDENS / "custom01_meshes.txt", firstDump.at("meshes.txt")));
    for (const auto& [name, bytes] : firstDump) {
        if (name == "meshes.txt")
            continue;
        SCOPED_TRACE(name);
        const fs::path written = folder.path() / "final_copy.tga";
        std::ofstream(written, std::ios::binary) << bytes;
        EXPECT_TRUE(
            matchesReference("custom01_" + name.substr(0, name.size() - 4), readTarga(written.string())));
    }

    // The dump folder emptied, the second run starts from the first one's save.
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
        if (entry.is_directory() && entry.path().filename() == DUMP) {
            fs::remove_all(entry.path());
            break;
        }
    const Outcome second = runProgram(folder, "second");
    ASSERT_TRUE(exitedCleanly(second));
    EXPECT_NE(second.out.find("SAVEGAME: game loaded successfully..."), std::string::npos) << second.out;
    EXPECT_EQ(bakeCount(second.out), BAKES) << second.out;
    EXPECT_EQ(dumpedFiles(folder), firstDump);
}

struct ProbeRun {
    Outcome outcome;
    std::vector<fs::path> shots;
};

ProbeRun runProbe(const TemporaryFolder& folder, const std::vector<std::string>& extra) {
    std::vector<std::string> variables = levelRunVariables(folder.string(), FRAMES);
    variables.push_back("QUILL_FREE_FRAMES=1");
    std::vector<std::string> arguments = {"-nopcf", "-automatic", "custom01"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    Process process(CUSTOM_PROBE_PATH, arguments, variables, folder.path(), "custom01");
    ProbeRun run;
    run.outcome = process.wait(std::chrono::seconds(180));
    for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
        if (entry.path().extension() == ".tga")
            run.shots.push_back(entry.path());
    return run;
}

TEST(CustomLevelProbe, TheSaveHoldsTheHorsesAndTheAvatarsBlocksAndThePictureIsAsReviewed) {
    TemporaryFolder folder("quill-custom01-probe");
    const ProbeRun run = runProbe(folder, {});
    ASSERT_TRUE(exitedCleanly(run.outcome));
    EXPECT_TRUE(
        matchesGolden(GOLDENS / "custom01_probe.txt",
                      linesStartingWith(run.outcome.out, {"save: Horse1 ", "save: My_Avatar ", "mesh: "})));
    EXPECT_EQ(run.outcome.out.find("save: Npc1 "), std::string::npos) << run.outcome.out;
    ASSERT_EQ(run.shots.size(), 1u) << run.outcome.out;
    EXPECT_TRUE(matchesReference("custom01_frame45", readTarga(run.shots[0].string()))) << run.shots[0];
}

// The console target: the low banks, and the bakes' textures compressed with their mip chains (its
// layers load at half size, so 32 x 32 with one level down to 16 x 16).
TEST(CustomLevelProbe, TheConsoleTargetReadsTheLowBanksAndCompressesTheTextures) {
    TemporaryFolder folder("quill-custom01-wii");
    const ProbeRun run = runProbe(folder, {"-wii"});
    ASSERT_TRUE(exitedCleanly(run.outcome));
    std::vector<std::string> order;
    for (const char* line : LOAD_LINES)
        order.push_back(std::string(line) + "bank_low.car\n");
    EXPECT_TRUE(inOrder(run.outcome.out, order));
    std::istringstream lines(run.outcome.out);
    int shown = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("mesh: ", 0) != 0 || line.find(" shown ") == std::string::npos)
            continue;
        ++shown;
        EXPECT_NE(line.find(" DXT1 32x32 mips 1"), std::string::npos) << line;
    }
    EXPECT_GT(shown, 0) << run.outcome.out;
}

} // namespace
