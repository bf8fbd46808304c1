// The drawer's screen list: ascending priority with ties in registration order, registration on
// a screen's first begin only, duplicates through registerRoot itself, screens that go away and
// the drawer's end.
#include "ui/fs_op.h"
#include "ui/ui_drawer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The tests fill the global theUIDrawer and compare its list, which order() reduces to screen
// pointers. Since the drawer outlives each test, TearDown ends it to empty the list. The screens
// are locals destroyed before that, so each must take its own entries out as it goes.
class UIDrawerRegistry : public ::testing::Test {
protected:
    void TearDown() override { theUIDrawer.end(nullptr, nullptr); }

    std::vector<const eUIRoot*> order() const {
        std::vector<const eUIRoot*> screens;
        for (const eUIScreenEntry& entry : theUIDrawer.screens())
            screens.push_back(entry.screen);
        return screens;
    }
};

TEST_F(UIDrawerRegistry, KeepsAscendingPriorityWithTiesInRegistrationOrder) {
    eUIRoot first, second, third, fourth;
    theUIDrawer.registerRoot(&first, 5.0f);
    theUIDrawer.registerRoot(&second, 1.0f);
    theUIDrawer.registerRoot(&third, 5.0f);
    theUIDrawer.registerRoot(&fourth, 3.0f);
    // The priorities read 1, 3, 5, 5, and first stays ahead of third because it was registered
    // earlier.
    EXPECT_EQ(order(), (std::vector<const eUIRoot*>{&second, &fourth, &first, &third}));
    EXPECT_TRUE(theUIDrawer.interfaceEditor());
}

TEST_F(UIDrawerRegistry, AScreenRegistersOnItsFirstBeginAtItsPriority) {
    eUIRoot low, high;
    high._priority = 7.0f;
    high.begin(nullptr, nullptr);
    low.begin(nullptr, nullptr);
    // Ending a screen and beginning it again must neither drop its entry nor add a second one.
    low.end(nullptr, nullptr);
    low.begin(nullptr, nullptr);
    EXPECT_EQ(order(), (std::vector<const eUIRoot*>{&low, &high}));
    EXPECT_FLOAT_EQ(theUIDrawer.screens()[1].priority, 7.0f);

    // Registering directly does not check.
    theUIDrawer.registerRoot(&low, 1.0f);
    EXPECT_EQ(order(), (std::vector<const eUIRoot*>{&low, &low, &high}));
}

TEST_F(UIDrawerRegistry, ScreensThatGoAndTheDrawersEndLeaveNoEntries) {
    eUIRoot kept;
    kept.begin(nullptr, nullptr);
    {
        eUIRoot gone;
        gone.begin(nullptr, nullptr);
        // This gives gone two entries, so its destruction must remove both, not just the first
        // match.
        theUIDrawer.registerRoot(&gone, 0.0f);
    }
    EXPECT_EQ(order(), std::vector<const eUIRoot*>{&kept});
    theUIDrawer.end(nullptr, nullptr);
    EXPECT_FALSE(theUIDrawer.isRegistered(&kept));
}

} // namespace
