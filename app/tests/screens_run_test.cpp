// The game screens' level run headless with a scripted player and a fixed step: the infobox
// question asked through the ask handler is answered with its second option (the handler answers
// 2), the load-game screen opened with two filled slots selects slot 1 and confirms it, and the
// frames with the question's second option selected and with the load-game panel shown match
// reviewed pictures (QUILL_UPDATE_REFERENCES=1 rewrites them).
#include "app/tests/run_process.h"
#include "io/image_data.h"
#include "io/image_file.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

using namespace e2e;

// The lines the infobox's and the load-game screen's actors print.
std::string screenLines(const std::string& out) {
    std::istringstream lines(out);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("infobox: ", 0) == 0 || line.rfind("loadgame: ", 0) == 0)
            kept += line + "\n";
    return kept;
}

TEST(ScreensLevel, TheQuestionAndTheLoadGameScreenAnswerTheScriptedPlayer) {
    TemporaryFolder folder("quill-screens01");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 300);
    // Frame 75: the question's second option under the pointer; frame 200: the load-game panel. The
    // frames before the first picture are paced, so the loading screen's wall-clock fade is over by then
    // however fast the machine draws.
    variables.insert(
        variables.end(),
        {"QUILL_FREE_FRAMES=1", "QUILL_PROBE_FRAMES=75,200", "QUILL_PROBE_PACED=76",
         "QUILL_INPUT_SCRIPT=" +
             (fs::path(QUILL_SOURCE_DIR) / "app/tests/input/screens01_infobox_loadgame.txt").string()});
    Process process(UI_PROBE_PATH, {"-nopcf", "-automatic", "levels\\screens01"}, variables, folder.path(),
                    "screens01");
    Outcome outcome = process.wait(std::chrono::seconds(120));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_EQ(screenLines(outcome.out), "infobox: optionSelected 1\n"
                                        "infobox: closed\n"
                                        "infobox: answer 2\n"
                                        "loadgame: slotSelected 1\n"
                                        "loadgame: selectionConfirmed\n"
                                        "loadgame: getSelectedSlot 1\n")
        << outcome.out;
    std::vector<fs::path> shots = screenshotsIn(folder.path());
    ASSERT_EQ(shots.size(), 2u) << outcome.out;
    EXPECT_TRUE(matchesReference("screens01_infobox_second_option", readTarga(shots[0])));
    EXPECT_TRUE(matchesReference("screens01_loadgame_panel", readTarga(shots[1])));
}

} // namespace

// The quiz run: its pictures at the quest panel popped by the quest's activation, the dial past half
// time of the third question, the book's page mid-turn and the turned spread.
constexpr int QUIZ_RUN_FRAMES = 1400;
constexpr const char* QUIZ_PROBE_FRAMES = "QUILL_PROBE_FRAMES=440,960,1318,1350";

// The quiz level run with scripted answers: five questions asked from seven, three answered right
// ("a") and two wrong, the third only after half of its time; then the notes book opens on five
// notes and its "right" arrow turns one spread. The quest of finishing the quiz pops its panel when
// it activates, and its counter follows the quiz's points to the end. The panel, the quiz with its dial
// past half time and two marks, the book's page mid-turn and the turned spread match reviewed
// pictures.
TEST(QuizLevel, ThreeRightAnswersOfFiveScoreThirtyAndTheBookTurns) {
    TemporaryFolder folder("quill-quiz01");
    const fs::path texts = folder.path() / "uitext.txt";
    std::vector<std::string> variables = levelRunVariables(folder.string(), QUIZ_RUN_FRAMES);
    variables.insert(variables.end(),
                     {"QUILL_FREE_FRAMES=1", std::string(QUIZ_PROBE_FRAMES),
                      "QUILL_INPUT_SCRIPT=" +
                          (fs::path(QUILL_SOURCE_DIR) / "app/tests/input/quiz01_answers_book.txt").string(),
                      "QUILL_UITEXT=" + texts.string()});
    Process process(UI_PROBE_PATH, {"-nopcf", "-automatic", "levels\\quiz01"}, variables, folder.path(),
                    "quiz01");
    Outcome outcome = process.wait(std::chrono::seconds(180));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    std::istringstream lines(outcome.out);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("getResult: ", 0) == 0 || line.rfind("result slot: ", 0) == 0 ||
            line.rfind("book: ", 0) == 0)
            kept += line + "\n";
    EXPECT_EQ(kept, "getResult: 30\n"
                    "result slot: 30\n"
                    "book: notesShowing\n")
        << outcome.out;
    // The uncounted task shows no counter; the counted one shows the stored points.
    const std::string panel = readFile(texts);
    for (const char* line : {"eUIQuestTracker/panel/tracker/title=Horse knowledge\n",
                             "eUIQuestTracker/panel/tracker/tasks/task0=Finish the riding quiz\n",
                             "eUIQuestTracker/panel/tracker/tasks/task1=Score quiz points ( 30/50 )\n",
                             "eUIQuestTracker/panel/tracker/tasks/task2=\n"})
        EXPECT_NE(panel.find(line), std::string::npos) << line << "\n" << panel;
    std::vector<fs::path> shots = screenshotsIn(folder.path());
    ASSERT_EQ(shots.size(), 4u) << outcome.out;
    EXPECT_TRUE(matchesReference("quiz01_quest_panel", readTarga(shots[0])));
    EXPECT_TRUE(matchesReference("quiz01_dial_past_half", readTarga(shots[1])));
    EXPECT_TRUE(matchesReference("quiz01_book_mid_turn", readTarga(shots[2])));
    EXPECT_TRUE(matchesReference("quiz01_book_turned", readTarga(shots[3])));
}
