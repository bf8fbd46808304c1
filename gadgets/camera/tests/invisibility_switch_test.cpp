/*
 * These tests pin down when a cleared invisibility switch hides its content and what setting a
 * view mask does to a node's ancestors. Both walk a table of cases against scene state taken from
 * the shared fixture. The first changes the network slot and the index of the view being drawn,
 * then asks the switch. The second builds a fresh environment, group and node for each case and
 * inspects them after the mask is set.
 */
#include "engine/scene/core/player_views.h"
#include "engine/scene/nodes/environment.h"
#include "gadgets/camera/invisibility_switch.h"
#include "gadgets/camera/tests/camera_gadget_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace camera_gadget_test;

using InvisibilitySwitch = CameraGadgetTest;

TEST_F(InvisibilitySwitch, AClearedSwitchHidesEverywhereExceptOutsideItsViewInANetworkGame) {
    struct Case {
        const char* what;
        int net;
        bool visible;
        int drawnView;
        bool shown;
    } cases[] = {
        {"visible", -1, true, 1, true},
        {"cleared, its own view", -1, false, 1, false},
        {"cleared, another view", -1, false, 0, false},
        {"net: visible", 0, true, 1, true},
        {"net: cleared, its own view", 0, false, 1, false},
        {"net: cleared, another view", 0, false, 0, true},
        {"net: cleared, outside views", 0, false, -1, true},
    };
    // A new switch is visible and has view index 255, which matches none of the views drawn below,
    // so the test assigns view 1 first.
    eRef<eInvisibilitySwitch> hider(new eInvisibilitySwitch);
    EXPECT_TRUE(hider->visible);
    EXPECT_EQ(hider->viewIndex, 255);
    hider->viewIndex = 1;
    for (const Case& c : cases) {
        views.net = c.net;
        hider->visible = c.visible;
        playerViews().currentViewIndex = c.drawnView;
        EXPECT_EQ(hider->isShown(), c.shown) << c.what;
    }
    playerViews().currentViewIndex = -1;
}

TEST_F(InvisibilitySwitch, AViewMaskPinsTheNodeAndItsAncestorsBelowTheEnvironment) {
    // Views 0 to 2 each own one byte of the mask, 0xFF shifted left by 8 bits per view, so view 1
    // gives 0xFF00. Views 3 and 7 both give 0xFFFF.
    struct Case {
        int view;
        std::uint32_t mask;
    } cases[] = {{0, 0xFFu}, {1, 0xFF00u}, {2, 0xFF0000u}, {3, 0xFFFFu}, {7, 0xFFFFu}};
    for (const Case& c : cases) {
        eRef<eEnvironment> environment(new eEnvironment);
        scene->attachChild(environment);
        auto* group = new eGroup(eString("group"), environment.get());
        auto* node = new eGroup(eString("node"), group);
        setViewMask(node, c.view);
        EXPECT_EQ(std::uint32_t(node->getLayerMask()), c.mask) << c.view;
        // The group was never given a mask itself; it is pinned because it lies between the node
        // and the environment.
        for (eNode* pinned : {static_cast<eNode*>(node), static_cast<eNode*>(group)}) {
            EXPECT_TRUE(pinned->hasFlags(eNode::STATIC_BOUND)) << pinned->getName().c_str();
            EXPECT_EQ(pinned->getBound().radius, 1000000.0f) << pinned->getName().c_str();
        }
        EXPECT_FALSE(environment->hasFlags(eNode::STATIC_BOUND));
        // The environment leaves the scene so that the next case does not share it with an earlier
        // one.
        environment->detach();
    }
}

} // namespace
