/*
 * Checks which children an eStaticSwitch draws and updates for a given current view index. Two
 * probe leaves append a line to one shared list when visited, and the fixture's helpers empty that
 * list, set the view, make a single call on the switch and return what was noted. The view index
 * and the debug key counts are global, so the fixture resets them for the tests that follow.
 */
#include "engine/scene/core/player_views.h"
#include "engine/scene/nodes/recording_draw.h"
#include "engine/scene/nodes/static_switch.h"
#include "platform/debug_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Entries stand in visiting order, so comparing whole lists also checks that child a comes before
// child b.
std::vector<std::string> visits;

// A leaf that writes its name down when drawn or updated.
class ProbeNode : public eNode {
public:
    ProbeNode(const char* name, std::uint32_t flags) {
        setName(eString(name));
        setFlags(flags, true);
    }
    void drawNode(eSceneDraw&) override { visits.push_back(std::string("draw ") + getName().c_str()); }
    void updateFrame(eAnimate*, float, float, const eSRP*, bool) override {
        visits.push_back(std::string("update ") + getName().c_str());
    }
};

constexpr std::uint32_t SHOWN = eNode::DRAW_PASS_1 | eNode::DRAW_PASS_2 | eNode::NO_VFC;
constexpr std::uint32_t LIVE = eNode::UPDATE | eNode::ENABLED;

struct StaticSwitchFixture : ::testing::Test {
    StaticSwitchFixture() {
        visits.clear();
        clearDebugKeyCounts();
        switchNode->attachChild(new ProbeNode("a", SHOWN | LIVE));
        switchNode->attachChild(new ProbeNode("b", SHOWN | LIVE));
    }
    ~StaticSwitchFixture() override {
        // Back to -1, the index under which the tests below expect all children to be visited.
        playerViews().currentViewIndex = -1;
        clearDebugKeyCounts();
    }
    std::vector<std::string> drawIn(int view) {
        visits.clear();
        playerViews().currentViewIndex = view;
        eRecordingDraw context;
        context.drawPassMask = eNode::DRAW_PASS_1;
        switchNode->draw(context);
        return visits;
    }
    std::vector<std::string> updateIn(int view) {
        visits.clear();
        playerViews().currentViewIndex = view;
        switchNode->updateFrame(nullptr, 0.1f, 0.0f, nullptr, false);
        return visits;
    }

    eRef<eStaticSwitch> switchNode{new eStaticSwitch()};
};

using Lines = std::vector<std::string>;

TEST_F(StaticSwitchFixture, EachPlayerViewShowsItsOwnChildAndOtherDrawingShowsAll) {
    EXPECT_EQ(drawIn(-1), (Lines{"draw a", "draw b"}));
    EXPECT_EQ(drawIn(0), (Lines{"draw a"}));
    EXPECT_EQ(drawIn(1), (Lines{"draw b"}));
    // The switch has children 0 and 1, so view 2 finds no child of its own and nothing is visited.
    EXPECT_EQ(drawIn(2), Lines{});
    EXPECT_EQ(updateIn(-1), (Lines{"update a", "update b"}));
    EXPECT_EQ(updateIn(1), (Lines{"update b"}));
    EXPECT_EQ(updateIn(2), Lines{});
}

TEST_F(StaticSwitchFixture, TheChildOfAViewNeedsThePassFlagsAndItsUpdateFlags) {
    // DRAW_PASS_2 stays set on the child, but drawIn draws with a mask of DRAW_PASS_1 alone, so
    // the two no longer meet.
    switchNode->child(0)->setFlags(eNode::DRAW_PASS_1, false);
    EXPECT_EQ(drawIn(0), Lines{});

    switchNode->child(1)->setEnabled(false);
    EXPECT_EQ(updateIn(1), Lines{});
    // A count on key v lets the disabled child update again. The count stays for the last check,
    // where clearing UPDATE still stops the child: the key replaces the enabled state, not that
    // flag.
    countDebugKey('v');
    EXPECT_EQ(updateIn(1), (Lines{"update b"}));

    switchNode->child(1)->setFlags(eNode::UPDATE, false);
    EXPECT_EQ(updateIn(1), Lines{});
}

} // namespace
