// The input sample level run headless with a scripted player (app/tests/input/input01_play.txt)
// and the message trace of its actors ("-md="): the hero hears the pad events its script handles,
// the horse's access control sends "speed" every frame, the key rhythm measures A and D, the mouse
// selects the near target and not the one the wall hides, the countdown sends "go" on its 61st
// update after "start", and slow motion tracks the enemy. The console lines and the message trace
// come in a reviewed order (QUILL_UPDATE_GOLDEN=1 rewrites the goldens), and two runs write the
// same actor-state digest (QUILL_ACTORSTATE).
#include "app/tests/run_process.h"
#include "io/image_data.h"
#include "io/image_file.h"
#include "testing/golden_file.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

using namespace e2e;

const fs::path SCRIPT = fs::path(QUILL_SOURCE_DIR) / "app/tests/input/input01_play.txt";
const fs::path CONSOLE_GOLDEN = fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/input01_console.txt";
const fs::path TRACE_GOLDEN = fs::path(QUILL_SOURCE_DIR) / "app/tests/goldens/input01_messages.txt";
constexpr int FRAMES = 200;

DigestedRun runInputLevel(const TemporaryFolder& folder, const std::string& tag) {
    // One frame a step, so the countdown's frames are the run's frames.
    DigestedRun run = runWithDigest(
        PROGRAM_PATH, folder.path(), tag, FRAMES,
        {"-nopcf", "-automatic", "levels\\input01", "-fdt=1", "-md=pilot;horse;target;countdown"},
        {"QUILL_INPUT_SCRIPT=" + SCRIPT.string()});
    // The fixed step's screenshots are not looked at.
    std::error_code ignored;
    fs::remove_all(folder.path() / "Pictures", ignored);
    return run;
}

bool startsWith(const std::string& line, const char* start) {
    return line.rfind(start, 0) == 0;
}

// The lines the level's actors and their gadgets print, in order.
std::string consoleLines(const std::string& out) {
    return linesStartingWith(out, {"hero: ", "horse: ", "rhythm: ", "countdown: ", "enemy: ", "target: ",
                                   "rsg.start()", "eMouseInteraction::"});
}

// The message trace, a run of equal lines written once with its length ("x200"): the horse's
// "speed" comes once a frame between the other messages.
std::string traceLines(const std::string& out) {
    return runLengthLines(out, {"receiving msg ", "calling fn "});
}

// The frame of the countdown's own count in its "<what> at frame <n>" line; -1 without one.
int countdownFrame(const std::string& out, const char* what) {
    std::istringstream lines(out);
    const std::string start = std::string("countdown: ") + what + " at frame ";
    for (std::string line; std::getline(lines, line);)
        if (startsWith(line, start.c_str()))
            return std::stoi(line.substr(start.size()));
    return -1;
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(InputLevel, ScriptedInputIsAsReviewedAndRepeatsExactly) {
    TemporaryFolder folder("quill-input01");
    DigestedRun first = runInputLevel(folder, "first");
    ASSERT_EQ(first.outcome.exitCode, 0) << first.outcome.out << first.outcome.err;
    EXPECT_TRUE(matchesGolden(CONSOLE_GOLDEN, consoleLines(first.outcome.out))) << first.outcome.out;
    EXPECT_TRUE(matchesGolden(TRACE_GOLDEN, traceLines(first.outcome.out))) << first.outcome.out;

    // "go" on the countdown's 61st update, the first being in the frame of "start".
    int started = countdownFrame(first.outcome.out, "start");
    ASSERT_GT(started, 0) << first.outcome.out;
    EXPECT_EQ(countdownFrame(first.outcome.out, "go"), started + 60);
    // The horse heard "speed" once in every frame it ran, and never "brake": its counts at each of
    // its reports, and the trace of the whole run against the frames the level ran.
    int reports = 0;
    int levelFrames = 0;
    std::istringstream lines(first.outcome.out);
    for (std::string line; std::getline(lines, line);) {
        int frame = 0, speeds = 0, brakes = 0;
        if (std::sscanf(line.c_str(), "horse: frame %d speed %d brake %d", &frame, &speeds, &brakes) == 3) {
            ++reports;
            EXPECT_EQ(speeds, frame) << line;
            EXPECT_EQ(brakes, 0) << line;
        }
        std::sscanf(line.c_str(), "hero: frame %d ", &levelFrames);
    }
    EXPECT_GE(reports, 6);
    int traced = countOf(first.outcome.out, "receiving msg \"horse01\".speed(...)");
    EXPECT_GE(traced, levelFrames);
    EXPECT_LT(traced, levelFrames + 10) << "the hero reports every tenth frame";
    EXPECT_EQ(countOf(first.outcome.out, "receiving msg \"horse01\".brake(...)"), 0);

    DigestedRun second = runInputLevel(folder, "second");
    ASSERT_EQ(second.outcome.exitCode, 0) << second.outcome.out << second.outcome.err;
    ASSERT_FALSE(first.digest.empty());
    EXPECT_EQ(first.digest, second.digest);
}

// The mean colour of a square of pixels around (x, y) of a screenshot, channels 0-255.
struct Colour {
    double r = 0, g = 0, b = 0;
};

Colour meanAround(const fs::path& shot, int x, int y, int half) {
    ImageData image = tgaLoad(shot.string().c_str());
    Colour mean;
    if (x - half < 0 || y - half < 0 || x + half >= image.width || y + half >= image.height) {
        ADD_FAILURE() << shot << " is " << image.width << " x " << image.height;
        return mean;
    }
    const auto* pixels = static_cast<const std::uint8_t*>(image.pixels.get());
    int n = 0;
    for (int v = y - half; v <= y + half; ++v)
        for (int u = x - half; u <= x + half; ++u) {
            const std::uint8_t* p = pixels + (std::size_t(v) * std::size_t(image.width) + std::size_t(u)) * 4;
            mean.r += p[0], mean.g += p[1], mean.b += p[2];
            ++n;
        }
    mean.r /= n, mean.g /= n, mean.b /= n;
    return mean;
}

// With the pointer on the near target, the target's mesh (drawn by the mesh effects, not the
// fixed-function one) comes out half in the highlight colour, pure green, over its own red. Once
// the pointer leaves, the target is plain again.
TEST(InputLevel, TheActorUnderThePointerIsDrawnHighlighted) {
    TemporaryFolder folder("quill-input01-highlight");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 200);
    variables.push_back("QUILL_INPUT_SCRIPT=" +
                        (fs::path(QUILL_SOURCE_DIR) / "app/tests/input/input01_highlight.txt").string());
    Process process(PROGRAM_PATH, {"-nopcf", "-automatic", "levels\\input01"}, variables, folder.path(),
                    "highlight");
    Outcome outcome = process.wait(std::chrono::seconds(240));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_NE(outcome.out.find("eMouseInteraction::setSelection: target_near"), std::string::npos);

    std::vector<fs::path> shots = screenshotsIn(folder.path());
    ASSERT_EQ(shots.size(), 4u) << outcome.out;

    // The pointer's pixel in the 640 x 480 picture, well inside the target's front face.
    const int x = int(0.378 * 640), y = int(0.446 * 480);
    Colour selected = meanAround(shots[2], x, y, 4);
    Colour plain = meanAround(shots[3], x, y, 4);
    // The target's own colour is red; the sky behind it, and the loading screen, are not.
    EXPECT_GT(plain.r, plain.g + 60) << "not the target in its own colour: " << plain.r << " " << plain.g
                                     << " " << plain.b;
    // Half green over red, through the post-processing (bloom): green leads by far.
    EXPECT_GT(selected.g, selected.r + 60)
        << "not highlighted: " << selected.r << " " << selected.g << " " << selected.b;
    EXPECT_GT(selected.g, plain.g + 60);
}

} // namespace
