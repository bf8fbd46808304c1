// The new-game level run by the program. A scripted new game on the empty slot 2 (the girl, the
// saddle of choice 10 on the choice screen's second page, then the top menu's save) writes slot 2's
// file, whose "My_Avatar" block holds that saddle. With the prepared saves in the per-user folder (a
// girl's game of 127 minutes in slot 2, a file that does not load in slot 3) the save-slot screen
// shows each slot's played time when the scripted player moves onto it. A second run over the new
// game's save dresses slot 2's rider with the chosen saddle, and its frame is the reviewed one.
#include "app/tests/run_process.h"
#include "game/framework/progress/level_list.h"
#include "io/save_game.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace e2e;

const fs::path INPUT = fs::path(QUILL_SOURCE_DIR) / "app/tests/input";
const fs::path PREPARED = fs::path(QUILL_BUILD_MEDIA) / "misc/saves";
// The slot screen's "time" text.
const std::string TIME_LINE = "eUISlotSelection/panel/time=";

// Copies a prepared save into the per-user folder of a run whose home is folder, as slot's file.
void putSlot(const TemporaryFolder& folder, int slot, const char* prepared) {
    const fs::path saves = folder.path() / "Quillmere/savegames";
    fs::create_directories(saves);
    fs::copy_file(PREPARED / prepared, saves / ("savegame" + std::to_string(slot) + ".VurirIvuzo"),
                  fs::copy_options::overwrite_existing);
}

struct SlotRun {
    Outcome outcome;
    std::string texts;
};

SlotRun runSlots(const TemporaryFolder& folder, const char* input, int frames) {
    putSlot(folder, 2, "savegame_127min.VurirIvuzo");
    putSlot(folder, 3, "savegame_corrupt.VurirIvuzo");
    const fs::path texts = folder.path() / "uitext.txt";
    std::vector<std::string> variables = levelRunVariables(folder.string(), frames);
    variables.insert(variables.end(),
                     {"QUILL_INPUT_SCRIPT=" + (INPUT / input).string(), "QUILL_UITEXT=" + texts.string()});
    Process process(PROGRAM_PATH, {"-nopcf", "-automatic", "newgame01"}, variables, folder.path(),
                    "newgame01");
    SlotRun run;
    run.outcome = process.wait(std::chrono::seconds(180));
    run.texts = readFile(texts);
    return run;
}

TEST(NewGameLevel, TheSlotScreenShowsThePlayedTimeOfTheSaveAndMarksOneThatDoesNotLoad) {
    const struct {
        const char* input;
        const char* time;
    } cases[] = {{"newgame01_slot2.txt", "2:07"}, {"newgame01_slot3.txt", "?:??"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        TemporaryFolder folder("quill-newgame01-slots");
        const SlotRun run = runSlots(folder, c.input, 120);
        ASSERT_TRUE(exitedCleanly(run.outcome));
        // The broken file is a slot that is not empty but counts as no active save.
        EXPECT_NE(run.outcome.out.find(" seconds, 1 active slots\n"), std::string::npos) << run.outcome.out;
        EXPECT_NE(run.texts.find(TIME_LINE + c.time + "\n"), std::string::npos) << run.texts;
    }
}

// The "My_Avatar" block of a save file read with the game's own loader; empty when the file does not
// load or has no such block.
std::vector<std::int32_t> avatarBlock(const fs::path& file) {
    const std::string bytes = readFile(file);
    if (bytes.size() != std::size_t(eSaveGame::TOTAL_SAVE_SIZE))
        return {};
    theGame.newGame();
    std::memcpy(theSaveGame.data(), bytes.data(), bytes.size());
    if (!theSaveGame.beginLoad(int(bytes.size())))
        return {};
    const bool loaded = theGame.serialize(theSaveGame);
    if (!theSaveGame.endLoad() || !loaded || theGame.saveBlocks().blockSize("My_Avatar") != 80)
        return {};
    std::vector<std::int32_t> values(20);
    theGame.readSaveBlock("My_Avatar", values.data(), 80);
    return values;
}

// Slot 2's rider in the frame of a fixed-step run that moves onto slot 2, from the saves in folder.
Picture slotScreenFrame(const TemporaryFolder& folder) {
    std::vector<std::string> variables = levelRunVariables(folder.string(), 140);
    variables.insert(variables.end(),
                     {"QUILL_FREE_FRAMES=1", "QUILL_PROBE_FRAMES=120", "QUILL_PROBE_PACED=121",
                      "QUILL_INPUT_SCRIPT=" + (INPUT / "newgame01_slot2.txt").string()});
    Process process(UI_PROBE_PATH, {"-nopcf", "-automatic", "newgame01"}, variables, folder.path(), "second");
    const Outcome outcome = process.wait(std::chrono::seconds(180));
    EXPECT_TRUE(exitedCleanly(outcome));
    const std::vector<fs::path> shots = screenshotsIn(folder.path());
    if (shots.size() != 1u) {
        ADD_FAILURE() << shots.size() << " pictures\n" << outcome.out;
        return Picture();
    }
    return readTarga(shots[0]);
}

TEST(NewGameLevel, ANewGameOnAnEmptySlotSavesTheChosenSaddleAndASecondRunDressesTheSlotWithIt) {
    TemporaryFolder folder("quill-newgame01-new");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 600);
    variables.push_back("QUILL_INPUT_SCRIPT=" + (INPUT / "newgame01_new_game.txt").string());
    Process process(PROGRAM_PATH, {"-nopcf", "-automatic", "newgame01"}, variables, folder.path(),
                    "newgame01");
    const Outcome outcome = process.wait(std::chrono::seconds(180));
    ASSERT_TRUE(exitedCleanly(outcome));
    std::istringstream lines(outcome.out);
    std::string actions;
    for (std::string line; std::getline(lines, line);)
        if (line.find(": action ") != std::string::npos && line.find(" accept") == std::string::npos)
            actions += line + "\n";
    EXPECT_EQ(actions, "slots: action right\n"
                       "slots: action right\n"
                       "slots: action start\n"
                       "sex: action chooseGirl\n"
                       "top: action pressed3\n"
                       "top: action okPressed\n")
        << outcome.out;
    EXPECT_NE(outcome.out.find("BGN: saveGame( 2 / savegame2.VurirIvuzo )"), std::string::npos)
        << outcome.out;
    const std::vector<std::int32_t> avatar =
        avatarBlock(folder.path() / "Quillmere/savegames/savegame2.VurirIvuzo");
    ASSERT_EQ(avatar.size(), 20u) << outcome.out;
    // The saddle part is the bank's fourth; choice 10 of its twelve offered values is "Rodeo".
    EXPECT_EQ(avatar[3], 610);
    // The level's script records the girl, so that the slot screen dresses from the girl's bank.
    EXPECT_EQ(theGame.getPersistentFloat(8), 1.0f);

    // The green Western seat with its horn across the hips of the middle rider: the picture, and
    // the seat's green itself (nothing else in the level is that colour).
    const Picture frame = slotScreenFrame(folder);
    EXPECT_TRUE(matchesReference("newgame01_slot2_saddle", frame));
    int green = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const std::uint8_t* p = frame.at(x, y);
            green += p[1] > 140 && p[0] < 90 && p[2] < 90 ? 1 : 0;
        }
    EXPECT_GT(green, 1000);
}

// The choice screen's page turn played with the window system's pointer and left button (in a
// window under scripts/test-windowed, headless otherwise), on a fixed step: the right arrow pressed
// at frame 230 moves the page out with an eased start (the top row's right edge moves further in
// each of three equal steps), and the frames mid-move and as the next page's buttons swing in are
// the reviewed ones.
TEST(NewGameLevel, InAWindowTheChoicePageScrollsWithAnEasedMoveAndItsButtonsSwing) {
    TemporaryFolder folder("quill-newgame01-page");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 280);
    if (std::getenv("QUILL_E2E_WINDOWED"))
        std::erase_if(variables, [](const std::string& v) { return v.rfind("SDL_", 0) == 0; });
    variables.insert(variables.end(),
                     {"QUILL_FREE_FRAMES=1", "QUILL_PROBE_FRAMES=228,232,236,240,256",
                      "QUILL_PROBE_PACED=229",
                      "QUILL_INPUT_SCRIPT=" + (INPUT / "newgame01_window_page.txt").string()});
    Process process(UI_PROBE_PATH, {"-nopcf", "-automatic", "newgame01"}, variables, folder.path(), "page");
    const Outcome outcome = process.wait(std::chrono::seconds(180));
    ASSERT_TRUE(exitedCleanly(outcome));
    EXPECT_NE(outcome.out.find("top: action pressed3"), std::string::npos) << outcome.out;
    const std::vector<fs::path> shots = screenshotsIn(folder.path());
    ASSERT_EQ(shots.size(), 5u) << outcome.out;
    std::vector<Picture> frames;
    for (const fs::path& shot : shots)
        frames.push_back(readTarga(shot));

    // The rightmost pixel of the buttons' dark face on a line through the top row.
    const auto rowEnd = [](const Picture& picture) {
        constexpr int ROW = 170;
        for (int x = picture.width - 1; x >= 0; --x) {
            const std::uint8_t* p = picture.at(x, ROW);
            if (p[0] < 45 && p[1] < 45 && p[2] < 70)
                return x;
        }
        return -1;
    };
    int moved[3];
    for (int i = 0; i < 3; ++i)
        moved[i] = rowEnd(frames[i]) - rowEnd(frames[i + 1]);
    EXPECT_GE(moved[0], 0);
    EXPECT_LT(moved[0], moved[1]);
    EXPECT_LT(moved[1], moved[2]);
    EXPECT_TRUE(matchesReference("newgame01_page_turn_240", frames[3]));
    EXPECT_TRUE(matchesReference("newgame01_page_turn_256", frames[4]));
}

// The saddles' choice screen left open on the fixed-step host: one preview arrives at a time, and
// by frame 850 every button of the first page shows the rider in its saddle (no button keeps the
// dark face it has before its preview), as in the reviewed frame. The level's property store locks
// three of them for a new game: the tan saddle behind the third rider level shows three red stars,
// the blue one behind a quiz the dark board, the silver one behind the finished game the gold crown.
TEST(NewGameLevel, EveryButtonOfTheFirstChoicePageGetsItsPreviewAndTheLockedOnesTheirMarks) {
    TemporaryFolder folder("quill-newgame01-previews");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 880);
    variables.insert(variables.end(),
                     {"QUILL_FREE_FRAMES=1", "QUILL_PROBE_FRAMES=850", "QUILL_PROBE_PACED=229",
                      "QUILL_INPUT_SCRIPT=" + (INPUT / "newgame01_choices.txt").string()});
    Process process(UI_PROBE_PATH, {"-nopcf", "-automatic", "newgame01"}, variables, folder.path(),
                    "previews");
    const Outcome outcome = process.wait(std::chrono::seconds(180));
    ASSERT_TRUE(exitedCleanly(outcome));
    EXPECT_EQ(outcome.out.find("NO camera..."), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find("Animation 'customization_render_pose' not found."), std::string::npos)
        << outcome.out;
    EXPECT_NE(outcome.out.find("Loading exprops file levels\\newgame01\\levelProps.exlprops"),
              std::string::npos)
        << outcome.out;
    const std::vector<fs::path> shots = screenshotsIn(folder.path());
    ASSERT_EQ(shots.size(), 1u) << outcome.out;
    const Picture frame = readTarga(shots[0]);

    enum Mark { NONE, STARS, BOARD, CROWN };
    const Mark marks[9] = {NONE, NONE, NONE, STARS, NONE, BOARD, NONE, NONE, CROWN};
    // What lies under the picture, in the middle of a button: the preview's background, a star, the
    // board or the crown.
    const auto markAt = [](const std::uint8_t* p) {
        if (p[0] > 200 && p[1] < 60 && p[2] < 60)
            return STARS;
        if (p[0] < 45 && p[1] < 45 && p[2] < 45)
            return BOARD;
        if (p[0] > 200 && p[1] > 150 && p[2] < 60)
            return CROWN;
        return NONE;
    };
    // The 3 x 3 buttons, their centres 77 pixels apart from (64, 171).
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            SCOPED_TRACE("button " + std::to_string(3 * row + column));
            const int x = 64 + 77 * column;
            const int y = 171 + 77 * row;
            // Left of the centre, where the preview's background shows beside the rider.
            EXPECT_GT(int(frame.at(x - 20, y)[2]), 100) << "no preview";
            const Mark expected = marks[3 * row + column];
            EXPECT_EQ(markAt(frame.at(x, y + 18)), expected);
            // A third rider level: three stars, 22 units apart.
            for (int side : {-24, 24})
                EXPECT_EQ(markAt(frame.at(x + side, y + 18)) == STARS, expected == STARS) << side;
        }
    EXPECT_TRUE(matchesReference("newgame01_choices_previews", frame));
}

} // namespace
