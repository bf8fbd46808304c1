// The effect and look sample level run headless with a fixed frame step for 600 frames, its hero
// walked by an input script: the horse's way over sand and snow, the galloper's hooves reading the
// terrain's layers (the surface lines are the information messages, switched on for the run), the
// flag's flip-book picture, the hero's splash into the puddle and its way out, the stone's trails,
// the pool of two copies (a third play finds both busy until one is switched off), the particle
// manager's single ring moved from spot to spot, the sky's tint and the hose's washing print in a
// reviewed order (QUILL_UPDATE_GOLDEN=1 rewrites the golden). The developer key 'j' writes the scene
// dump, in which the cloner holds "A", then "B" untouched, then "A_clone_0" and "A_clone_1" last;
// the spawner a spawned node of each kind; the horse's whole ring of prints lies on the sliding floe
// and in the print group; and the wading hero's splash slot shows its living ripples. Two runs
// write the same actor-state digest.
#include "app/tests/run_process.h"
#include "testing/golden_file.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace e2e;

const fs::path GOLDEN = fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/fx01_console.txt";
const fs::path WALK = fs::path(QUILL_SOURCE_DIR) / "app/tests/input/fx01_walk.txt";
constexpr int FRAMES = 600;

// The position of text in the dump, or npos.
std::size_t at(const std::string& dump, const char* text) {
    return dump.find(text);
}

int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The lines of the dump between the braces that follow the node's line, or "" without them.
std::string blockOf(const std::string& dump, const char* node) {
    const std::size_t header = dump.find(node);
    if (header == std::string::npos)
        return "";
    const std::size_t lineStart = dump.rfind('\n', header) + 1;
    const std::string indent = dump.substr(lineStart, header - lineStart);
    const std::string open = "\n" + indent + "{\n";
    const std::size_t begin = dump.find('\n', header);
    if (begin == std::string::npos || dump.compare(begin, open.size(), open) != 0)
        return "";
    const std::size_t end = dump.find("\n" + indent + "}", begin + open.size());
    return dump.substr(begin + open.size(),
                       end == std::string::npos ? std::string::npos : end - begin - open.size());
}

TEST(EffectLevel, TheEffectsReportInTheReviewedOrderAndRunsRepeat) {
    TemporaryFolder folder("quill-fx01");
    const std::vector<std::string> arguments = {"-nopcf", "-automatic", "levels\\fx01", "-fdt=1"};
    const std::vector<std::string> keys = {"QUILL_INPUT_SCRIPT=" + WALK.string(), "QUILL_INFO_MESSAGES=1"};
    DigestedRun first = runWithDigest(PROGRAM_PATH, folder.path(), "first", FRAMES, arguments, keys);
    ASSERT_TRUE(exitedCleanly(first.outcome));
    EXPECT_TRUE(matchesGolden(
        GOLDEN, linesStartingWith(first.outcome.out,
                                  {"stone: ", "pool: ", "rings: ", "sky: ", "horse: ", "galloper: ",
                                   "emitParticles: ", "none (emitParticles)", "flag: ", "rider: ", "wash: "},
                                  {})))
        << first.outcome.out;

    const fs::path dumpFile = folder.path() / "Quillmere" / "scene_dump.esd";
    ASSERT_TRUE(fs::exists(dumpFile)) << first.outcome.out;
    const std::string dump = readFile(dumpFile);
    const std::size_t cloner = at(dump, "Actor \"cloner01\", 4 children");
    const std::size_t a = at(dump, "Actor \"A\",");
    const std::size_t b = at(dump, "eGroup \"B\",");
    const std::size_t clone0 = at(dump, "Actor \"A_clone_0\",");
    const std::size_t clone1 = at(dump, "Actor \"A_clone_1\",");
    ASSERT_NE(cloner, std::string::npos) << dump;
    ASSERT_NE(clone1, std::string::npos) << dump;
    EXPECT_TRUE(cloner < a && a < b && b < clone0 && clone0 < clone1) << dump;
    EXPECT_EQ(at(dump, "B_clone_"), std::string::npos) << "a box is no child actor";
    // One node of each kind under the spawner: the named transform, the particle in its holder, the
    // effect archive's mesh in a scaled holder and the object archive's scene.
    const std::string spawner = blockOf(dump, "Actor \"spawner01\"");
    for (const char* spawned :
         {"eTransform \"spawnedMarker\"", "eTransform \"prtXFORM\"", "ePointEmiter \"dust\"",
          "eGroup \"fx/water_splash\"", "eGroup \"objects/footPrint\""})
        EXPECT_NE(at(spawner, spawned), std::string::npos) << spawned << "\n" << dump;
    // The horse has come down on its hooves far more often than 21 times by then: the whole ring is
    // laid, and no more; the prints on the sliding floe hang under it, the others in the print group.
    // The galloper adds one print for each of its 16 hoof-falls (12 down the lane, then four at the
    // pool before it has stood still too long), all on the terrain and so in the print group too.
    constexpr int GALLOPER_PRINTS = 16;
    const std::string floe = blockOf(dump, "eTransform \"floe\"");
    const int onFloe = countOf(floe, "eTransform \"footprintXform\"");
    EXPECT_GT(onFloe, 0) << dump;
    EXPECT_EQ(countOf(dump, "eTransform \"footprintXform\""), 21 + GALLOPER_PRINTS) << dump;
    EXPECT_NE(at(dump, ("eGroup \"$footPrintsGroup\", " + std::to_string(21 - onFloe + GALLOPER_PRINTS) +
                        " children,")
                           .c_str()),
              std::string::npos)
        << dump;
    // The wading hero holds one splash slot, its group shown, with ripples living in it.
    int shownSlots = 0, livingRipples = 0;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        const bool shown = !endsWith(line, ", disabled");
        if (line.find("eGroup \"wc") != std::string::npos)
            shownSlots += shown ? 1 : 0;
        if (line.find("eTransform \"waterCircle\"") != std::string::npos)
            livingRipples += shown ? 1 : 0;
    }
    EXPECT_EQ(shownSlots, 1) << dump;
    EXPECT_GT(livingRipples, 0) << dump;

    DigestedRun second = runWithDigest(PROGRAM_PATH, folder.path(), "second", FRAMES, arguments, keys);
    ASSERT_TRUE(exitedCleanly(second.outcome));
    ASSERT_FALSE(first.digest.empty());
    EXPECT_EQ(first.digest, second.digest);
}

} // namespace
