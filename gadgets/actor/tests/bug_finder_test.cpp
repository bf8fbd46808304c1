/*
 * Checks two debugging gadgets through what they put out: the bug finder through lines on standard
 * output, the yaw plotter through the global graph probe. The bug finder compares a named
 * transform with its stored one at each call, so the tests place the node, call the gadget and
 * count the lines. The plotter tests set the debug key's count first, because it decides whether
 * an update writes at all.
 */
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/scene/core/transform.h"
#include "gadgets/actor/bug_finder.h"
#include "gadgets/actor/yaw_plotter.h"
#include "platform/debug_keys.h"
#include "platform/perf_graph_probe.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Moves on by one character after each match, so overlapping matches count separately.
int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class BugFinder : public ::testing::Test, private QuietFatalReports {
protected:
    void SetUp() override {
        actor = new Actor;
        swing = new eTransform(eString("SwingArm"), actor);
        swing->setSRPCtrl(new eSRPCombineCtrl);
        finder = new eBugFinder;
        // Only the start of "SwingArm", and in lower case, yet begin has to find the node by it.
        finder->xformName = eString("swing");
    }
    std::string frames(const std::vector<eSRP>& places) {
        return stdoutOf([&] {
            for (const eSRP& place : places) {
                swing->setSRP(place);
                finder->call();
            }
        });
    }
    static eSRP yawed(float degrees) {
        return eSRP(1.0f, eQuat::fromAxisAngle(ePoint3(0, 0, 1), degrees * 3.14159265f / 180.0f),
                    ePoint3(0, 0, 0));
    }

    eRef<Actor> actor;
    eRef<eTransform> swing;
    eRef<eBugFinder> finder;
};

// Without limits every changed frame gives one line, without the stored transform.
TEST_F(BugFinder, WithoutLimitsEveryChangedFrameIsOneLine) {
    stderrOf([&] { finder->begin(actor, nullptr); });
    // What restart prints is captured and dropped, so it does not enter the line counts.
    stdoutOf([&] { finder->restart(); });
    const eSRP moved(1.0f, eQuat::identity(), ePoint3(0, 0, 1));
    // Five frames but two changes: identity to moved and moved to yawed; the repeated places write
    // nothing.
    const std::string out = frames({eSRP::identity(), moved, moved, yawed(1.0f), yawed(1.0f)});
    EXPECT_EQ(countOf(out, "[BF]: frm #"), 2) << out;
    EXPECT_EQ(countOf(out, "\n"), 2) << out;
    finder->end(actor, nullptr);
}

// Below the limit nothing is written; above it the stored and the current transform are.
TEST_F(BugFinder, YawChangesAreMeasuredAgainstTheLimit) {
    finder->yawLimit = 5.0f;
    stderrOf([&] { finder->begin(actor, nullptr); });
    stdoutOf([&] { finder->restart(); });
    const std::string small = frames({yawed(4.0f)});
    EXPECT_EQ(countOf(small, "[BF]"), 0) << small;
    // Puts the reference back to identity, so that the next frame is a turn of the full 6 degrees;
    // measured from the earlier 4 it would be only 2 and stay below the limit of 5.
    finder->stored = eSRP::identity();
    const std::string exact = frames({yawed(6.0f)});
    EXPECT_EQ(countOf(exact, "[BF]: frm #"), 1) << exact;
    EXPECT_EQ(countOf(exact, "P: "), 2) << "stored and current with a limit";
    finder->end(actor, nullptr);
}

TEST_F(BugFinder, AMissingTransformIsFatal) {
    finder->xformName = eString("tail");
    // rfind with position 0 can match only at the start, so this tests the beginning of the
    // message.
    EXPECT_EQ(fatalMessage([&] { finder->begin(actor, nullptr); }).rfind("no xform.", 0), 0u);
}

// The backslash key's count picks which plotter's mode writes the graph; the value is the turn of
// the last frame in degrees per frame, raised by 80.
TEST(YawPlotter, OnlyThePlotterOfTheSelectedModeWritesTheGraph) {
    eRef<Actor> actor(new Actor);
    eRef<eYawPlotter> two(new eYawPlotter), three(new eYawPlotter);
    three->mode = 3;
    three->velScale = 2.0f;
    for (eYawPlotter* p : {two.get(), three.get()}) {
        p->begin(actor, nullptr);
        p->restart();
    }
    const ePerfGraphProbe saved = perfGraphProbe;
    // Cleared so that a label that is still null proves nothing was written.
    perfGraphProbe = {};
    setDebugKeyCount('\\', 13 + 3);
    actor->setSRP(eSRP(1.0f, eQuat::fromAxisAngle(ePoint3(0, 0, 1), 0.1f), ePoint3(0, 0, 0)));
    two->update(nullptr);
    EXPECT_EQ(perfGraphProbe.label, nullptr);
    three->update(nullptr);
    ASSERT_NE(perfGraphProbe.label, nullptr);
    EXPECT_STREQ(perfGraphProbe.label, "velDegs * _velScale + 80.f");
    // 0.1 radians is about 5.73 degrees, doubled by velScale to 11.46; the absolute value accepts
    // a turn of either sign.
    EXPECT_NEAR(std::fabs(perfGraphProbe.value - 80.0f), 2.0f * 0.1f * 57.295776f, 1e-3f);
    clearDebugKeyCount('\\');
    perfGraphProbe = saved;
}

} // namespace
