// The heads-up level run headless on a fixed step with a scripted pointer: an energy bar at 65
// percent and a nickname over a rider; then the cross menu with three directions, whose "down" the
// pointer selects (its label on the action button) and presses, sending its event to the script;
// then the credits rolling until a cancel. Each screen matches a reviewed picture
// (QUILL_UPDATE_REFERENCES=1 rewrites them).
#include "app/tests/run_process.h"
#include "testing/render_fixture.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <iterator>

namespace {

using namespace e2e;

Picture cropped(const Picture& picture, int left, int top, int width, int height) {
    Picture part;
    part.width = width;
    part.height = height;
    for (int y = top; y < top + height; ++y)
        part.rgba.insert(part.rgba.end(), picture.at(left, y), picture.at(left + width, y));
    return part;
}

TEST(HudLevel, TheEnergyBarAndNicknameThenTheCrossMenuThenTheCreditsMatchTheirPictures) {
    TemporaryFolder folder("quill-hud01");
    std::vector<std::string> variables = levelRunVariables(folder.string(), 480);
    // Frame 60: the bar and the nickname; 160: "down" selected; 420: the credits mid-scroll. The
    // frames up to the first picture take real time, so that the loading screen has faded out.
    variables.insert(variables.end(),
                     {"QUILL_FREE_FRAMES=1", "QUILL_PROBE_FRAMES=60,160,420", "QUILL_PROBE_PACED=61",
                      "QUILL_INPUT_SCRIPT=" +
                          (fs::path(QUILL_SOURCE_DIR) / "app/tests/input/hud01_pointer.txt").string()});
    Process process(UI_PROBE_PATH, {"-nopcf", "-automatic", "levels\\hud01"}, variables, folder.path(),
                    "hud01");
    Outcome outcome = process.wait(std::chrono::seconds(120));
    ASSERT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    // The press's accept also reaches the closed credits, whose fade-out ends at once and says
    // "finished" (frame 171) before they ever roll.
    EXPECT_EQ(linesStartingWith(outcome.out, {"rider: ", "cross: ", "credits: "}),
              "rider: energy and nickname at frame 10\n"
              "rider: hidden at frame 90\n"
              "cross: three directions at frame 100, action dummy\n"
              "cross: action downSelected\n"
              "cross: action accept\n"
              "cross: uiCrossMenuEvent\n"
              "cross: onFeed at frame 170, action onFeed\n"
              "cross: action downPressed\n"
              "credits: finished at frame 171\n"
              "cross: action downDepressed\n"
              "cross: action downDeselected\n"
              "credits: rolling at frame 220\n"
              "credits: finished at frame 440\n")
        << outcome.out;
    std::vector<fs::path> shots = screenshotsIn(folder.path());
    const char* names[] = {"hud01_energy_bar_nickname", "hud01_cross_menu", "hud01_credits"};
    ASSERT_EQ(shots.size(), std::size(names)) << outcome.out;
    for (std::size_t i = 0; i < shots.size(); ++i)
        EXPECT_TRUE(matchesReference(names[i], readTarga(shots[i]))) << names[i];
    // At their specified sizes the built-in font's credit lines are small print, too few pixels for
    // the whole picture's tolerance to miss them; the band they scroll through is compared alone.
    Picture reference;
    ASSERT_TRUE(readPng(referencePath("hud01_credits"), reference));
    EXPECT_TRUE(matchesPicture(cropped(reference, 80, 230, 350, 250),
                               cropped(readTarga(shots[2]), 80, 230, 350, 250), "the credits' band"));
}

} // namespace
