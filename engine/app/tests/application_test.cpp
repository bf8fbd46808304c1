/*
 * Drives an application object through its public calls and key codes, then checks its getters,
 * its scene, the trash display mask or the text written to standard error. Each test gets a fresh
 * application from the fixture, but the call log, the debug key counters, the trash and the time
 * scale maximum live outside it. The fixture therefore clears these around each test, nested
 * inside the display shell's own reset. Several tests walk a table of inputs chosen at the limits
 * of a rule.
 */
#include "app_test_support.h"

#include "engine/app/app_main.h"
#include "engine/app/application.h"
#include "engine/app/debug_keys.h"
#include "engine/app/main_loop.h"
#include "engine/scene/environment.h"
#include "engine/scene/observer.h"
#include "engine/scene/scene.h"
#include "engine/world/trash.h"
#include "io/file_system.h"
#include "testing/media_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> theCalls;

// Logs its name at each post-tick call, so theCalls shows the order of the callbacks and also how
// often each one ran.
struct Tick : ePostTickCallback {
    explicit Tick(const char* name) : name(name) {}
    void onPostTick() override { theCalls.push_back(name); }
    const char* name;
};

class ApplicationTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        theCalls.clear();
        clearDebugKeyCounts();
    }
    void TearDown() override {
        clearDebugKeyCounts();
        theTrash.clear();
        theTrash.hideAll();
        // Left at the 4 that a test sets, the maximum would hold down the scales of later tests.
        resetMaxTimeScale();
        ShellTest::TearDown();
    }

    eApplication application;
};

// The list starts as a, b, c, a. Removing a takes out just its first entry and leaves b, c, a;
// removing a callback that was never added changes nothing.
TEST_F(ApplicationTest, RemovingACallbackKeepsTheOthersInOrder) {
    Tick a("a"), b("b"), c("c"), stranger("stranger");
    application.addPostTickCallback(&a);
    application.addPostTickCallback(&b);
    application.addPostTickCallback(&c);
    application.addPostTickCallback(&a); // no duplicate test
    application.removePostTickCallback(&a);
    application.removePostTickCallback(&stranger);
    application.endFrame();
    EXPECT_EQ(theCalls, (std::vector<std::string>{"b", "c", "a"}));

    theCalls.clear();
    // This also leaves no pointer to the local ticks in the application, which outlives them.
    application.removePostTickCallback(&b);
    application.removePostTickCallback(&c);
    application.removePostTickCallback(&a);
    application.endFrame();
    EXPECT_TRUE(theCalls.empty());
}

// The path mixes upper and lower case and uses backslashes, and must still be recognised as the
// empty level. The two assertions stop the test before child(0) is read from a scene that has no
// child.
TEST_F(ApplicationTest, EmptyLevelNameInAnyCaseGivesASceneWithTheGlobalEnvironment) {
    eScene* before = application.scene;
    application.loadLevel("LEVELS\\Empty\\_BUILD\\_output.AR", true);
    ASSERT_NE(application.scene.get(), before);
    ASSERT_EQ(application.scene->childCount(), 1);
    eNode* environment = application.scene->child(0);
    EXPECT_TRUE(environment->isKindOf(&eEnvironment::typeInfo));
    EXPECT_EQ(environment->getName(), "global_env");
}

TEST_F(ApplicationTest, DefaultObserverIsNamedAttachedAndPlaced) {
    application.createObserver();
    eObserver* observer = application.getObserver();
    ASSERT_NE(observer, nullptr);
    EXPECT_EQ(observer->getName(), "$observer");
    EXPECT_EQ(observer->getParent(), application.scene.get());
    EXPECT_EQ(observer->getPosition().y, -1536.0f);
    EXPECT_EQ(observer->getPosition().z, 768.0f);
    EXPECT_EQ(observer->getPitch(), 30.0f);
    EXPECT_EQ(observer->getFov(), 75.0f);
    EXPECT_EQ(observer->getFar(), 220000.0f);

    // A second one replaces the first in the scene.
    application.createObserver();
    EXPECT_EQ(application.scene->childCount(), 1);

    application.onKey('o');
    EXPECT_TRUE(application.getObserver()->isOrtho());
    application.onKey('p');
    EXPECT_FALSE(application.getObserver()->isOrtho());
    application.onKey('m');
    EXPECT_EQ(application.getObserver()->getFlag(), 1);
}

// The table pins the rule of each key: '+' doubles up to 16 (12 gives 16, not 24), '-' halves, '='
// adds a tenth and '_' takes one off. At 0.1 or below '_' changes nothing, so the scale cannot
// reach zero or turn negative that way.
TEST_F(ApplicationTest, TimeScaleKeys) {
    struct Case {
        float before;
        int key;
        float after;
    };
    const Case cases[] = {
        {1.0f, '+', 2.0f}, {12.0f, '+', 16.0f}, {1.0f, '-', 0.5f},   {1.0f, '=', 1.1f},
        {0.3f, '_', 0.2f}, {0.1f, '_', 0.1f},   {0.05f, '_', 0.05f},
    };
    for (const Case& c : cases) {
        application.setTimeScale(c.before);
        application.onKey(c.key);
        EXPECT_FLOAT_EQ(application.getTimeScale(), c.after) << char(c.key) << " from " << c.before;
    }
    // A maximum set below the current scale also limits that scale: 8 reads back as 4 without
    // another setTimeScale.
    application.setTimeScale(8.0f);
    setMaxTimeScale(4.0f);
    EXPECT_EQ(application.getTimeScale(), 4.0f);
    EXPECT_EQ(getMaxTimeScale(), 4.0f);
}

TEST_F(ApplicationTest, DeveloperKeysCountPressesAndSwitchDisplays) {
    application.onKey('B');
    EXPECT_TRUE(application.isShowBuild());
    EXPECT_EQ(application.buildLineText(), "Build: May  6 2010  16:57:48  Version: 139/177");
    application.onKey('f');
    EXPECT_EQ(application.getStatsMode(), STATS_GRAPH);
    // 'F' steps on from the current mode: from the graph to the enlarged graph, then to off.
    application.onKey('F');
    EXPECT_EQ(application.getStatsMode(), STATS_GRAPH_X4);
    application.onKey('F');
    EXPECT_EQ(application.getStatsMode(), STATS_OFF);
    application.onKey(13);
    EXPECT_EQ(application.getPauseFlags(), PAUSE_FREEZE);

    application.onKey('3');
    EXPECT_TRUE(theTrash.isShown(3));
    application.onKey('3');
    EXPECT_FALSE(theTrash.isShown(3));
    application.onKey('z');
    EXPECT_EQ(theTrash.shownMask(), 0u);

    // Starting at 255 makes a single press reach the wrap: the count goes to 0, which reads as not
    // toggled.
    setDebugKeyCount('x', 255);
    application.onKey('x');
    EXPECT_EQ(getDebugKeyCount('x'), 0);
    EXPECT_FALSE(isDebugKeyToggled('x'));
    application.onKey(SPECIAL_KEY + 7); // special keys have no counter
    EXPECT_EQ(getDebugKeyCount(7), 0);

    application.onKey('q');
    EXPECT_EQ(getQuitFlag(), 1);
}

// A scale of 1 gives no text. Whole multiples print as such, and 0.25 prints as 1/4 because its
// reciprocal is whole. The rest take two decimals in a field six wide, hence the extra spaces
// before 1.50; 0 has no reciprocal and lands there too.
TEST_F(ApplicationTest, AnimSpeedLineNamesWholeMultiplesAndFractions) {
    struct Case {
        float scale;
        const char* text;
    };
    const Case cases[] = {
        {1.0f, ""},
        {2.0f, "AnimSpeed x 2"},
        {0.25f, "AnimSpeed x 1/4"},
        {1.5f, "AnimSpeed x   1.50"},
        {0.0f, "AnimSpeed x   0.00"},
    };
    for (const Case& c : cases) {
        application.setTimeScale(c.scale);
        EXPECT_EQ(application.animSpeedText(), c.text);
    }
}

// The expected values fit one more dot per half unit of time, starting over after three: 2.2 lies
// in half 4, and 4 mod 4 gives none; 2.6 lies in half 5 and gives one; 3.7 lies in half 7 and
// gives three.
TEST_F(ApplicationTest, WaitingTextCyclesItsDots) {
    EXPECT_EQ(eApplication::waitingText("wait", 2.2f), "wait");
    EXPECT_EQ(eApplication::waitingText("wait", 2.6f), "wait.");
    EXPECT_EQ(eApplication::waitingText("wait", 3.7f), "wait...");
}

TEST_F(ApplicationTest, ObserverSurvivesASaveAndALoad) {
    MediaFolder media;
    installArchiveFileAccess();

    application.createObserver();
    // This load comes before any save, so it must report the missing archive and carry on with the
    // present observer.
    testing::internal::CaptureStderr();
    application.loadObserver();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("archive 'observer.ar' not found."),
              std::string::npos);

    application.getObserver()->setPosition(ePoint3(1.0f, 2.0f, 3.0f));
    application.getObserver()->setViewAngles(-10.0f, 45.0f);
    testing::internal::CaptureStderr();
    application.onKey(SPECIAL_KEY + 2);
    // Without this reset between saving (special key 2) and loading (special key 3), the checks on
    // position and heading would pass even if the load restored nothing.
    application.resetView();
    application.onKey(SPECIAL_KEY + 3);
    std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("archive 'observer.ar' saved."), std::string::npos);
    EXPECT_NE(messages.find("archive 'observer.ar' loaded."), std::string::npos);
    EXPECT_EQ(application.getObserver()->getPosition().z, 3.0f);
    EXPECT_EQ(application.getObserver()->getHeading(), 45.0f);
}

// Placeholders are dropped in either case of letters. The options line keeps the order given,
// while the lines below sort the same arguments into those with a dash and plain names.
TEST_F(ApplicationTest, ArgumentSummaryLeavesOutPlaceholders) {
    const char* arguments[] = {"prog", "-a", "-FLUFFY", "level1", "-fluffy", "-b"};
    testing::internal::CaptureStderr();
    // The cast drops const from string literals, so the function must not write to its arguments.
    printArgumentSummary(6, const_cast<char**>(arguments));
    std::string summary = testing::internal::GetCapturedStderr();
    std::string rule(128, '~');
    EXPECT_EQ(
        summary,
        rule +
            "\n    program: 'prog'.\n    options: -a level1 -b\n\n   switches: -a -b\n      names: level1\n" +
            rule + "\n");

    testing::internal::CaptureStderr();
    // A count of 1 hides the other five entries of the array. Each empty list then ends right
    // after its colon, with no trailing space.
    printArgumentSummary(1, const_cast<char**>(arguments));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              rule + "\n    program: 'prog'.\n    options:\n\n   switches:\n      names:\n" + rule + "\n");
}

} // namespace
