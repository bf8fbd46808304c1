// The navigation sample level run headless: the walker follows the navigation world's waypoints to
// the jump point, jumps over the gap and walks on into the far area and back. The zone it gives its
// class to notices it; the gate zone's once-only actions run on the first entry only, the delayed
// one (the plate's "touch", passed on by the touch sensor) more than 5 frames after the first.
#include "app/tests/run_process.h"
#include "testing/temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using namespace e2e;

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The time (frames of 1/30 s) on the walker's line that begins with prefix; -1 without one.
float timeOn(const std::string& text, const std::string& prefix) {
    const std::size_t at = text.find(prefix);
    if (at == std::string::npos)
        return -1.0f;
    const std::size_t time = text.find(" time ", at);
    float value = -1.0f;
    if (time != std::string::npos && std::sscanf(text.c_str() + time, " time %f", &value) != 1)
        return -1.0f;
    return value;
}

TEST(NaviLevel, TheWalkerFollowsWaypointsOverTheJumpAndTheGateRunsItsActionsOnce) {
    TemporaryFolder folder("quill-navi01");
    Process process(PROGRAM_PATH, {"-nopcf", "-automatic", "levels\\navi01"},
                    levelRunVariables(folder.string(), 600), folder.path(), "navi01");
    Outcome outcome = process.wait(std::chrono::seconds(120));
    ASSERT_TRUE(exitedCleanly(outcome));
    EXPECT_EQ(outcome.out.find("WARNING"), std::string::npos) << outcome.out;
    // The walk is counted in the walker's updates; positions follow from the waypoints.
    EXPECT_TRUE(inOrder(
        outcome.out,
        {"walker: walking\n", "walker: waypoint (100, 400, 0) link 0 at frame 1\n",
         "EventSys: sending 'classZoneEntered' to walker\n", "walker: entered the class zone at frame 8\n",
         "walker: goal 1 reached at frame 25\n", "walker: jumped to (-300, 400, 0) at frame 25\n",
         "walker: waypoint (-800, 400, -0) link 0 at frame 26\n",
         "EventSys: sending 'gateEntered' to walker\n", "walker: entered the gate zone at frame 33",
         "EventSys: sending 'touch' to plate\n", "EventSys: sending 'plateTouched' to walker\n",
         "walker: the plate was touched at frame ", "walker: goal 2 reached at frame 50\n",
         "walker: waypoint (-300, 650, 0) link 0 at frame 51\n", "walker: left the gate zone at frame 67\n",
         "walker: goal 3 reached at frame 78\n", "the End.\n"}))
        << outcome.out;
    // Entered twice (left twice), its once-only actions ran once.
    EXPECT_EQ(occurrences(outcome.out, "walker: left the gate zone"), 2) << outcome.out;
    EXPECT_EQ(occurrences(outcome.out, "EventSys: sending 'gateEntered'"), 1) << outcome.out;
    EXPECT_EQ(occurrences(outcome.out, "EventSys: sending 'touch' to plate"), 1) << outcome.out;
    EXPECT_EQ(occurrences(outcome.out, "walker: entered the class zone"), 1) << outcome.out;
    // The delayed action runs in the first update after its 5 frames have passed. Both times are the
    // walker's, read in its update, and the entry was posted a little earlier in that frame.
    const float entered = timeOn(outcome.out, "walker: entered the gate zone");
    const float touched = timeOn(outcome.out, "walker: the plate was touched");
    ASSERT_GE(entered, 0.0f) << outcome.out;
    ASSERT_GE(touched, 0.0f) << outcome.out;
    EXPECT_GT(touched - entered, 4.95f);
}

} // namespace
