/*
 * Runs the countdown gadget one update at a time and checks when its owner receives "go", how the
 * three words are drawn and when the sequence stops. The fixture puts a UI root and a recording
 * owner into a current scene; begun() then creates, begins and restarts the gadget, and start sets
 * it running. The count of "go" messages in the owner's list is the main evidence, since it holds
 * even when nothing is drawn. The view mode, the font and the replay flag are globals, so they are
 * put back after use.
 */
#include "engine/scene/core/scene.h"
#include "game/framework/multiplayer/mp_game.h"
#include "game/framework/net/net_mgr.h"
#include "game/story/ready_steady_go.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "testing/output_capture.h"
#include "ui/built_in_font.h"
#include "ui/font.h"
#include "ui/ortho_2d.h"
#include "ui/text_field.h"
#include "ui/ui_fonts.h"
#include "ui/ui_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stands in for the owner and keeps the name of each message in order of arrival, so a test can
// count how often "go" was sent.
class RecordingActor : public Actor {
public:
    int handleMsg(eMsg* msg) override {
        received.push_back(std::string(msg->name().c_str()));
        return 1;
    }
    std::vector<std::string> received;
};

class CountdownTest : public ::testing::Test {
protected:
    void SetUp() override {
        scene = new eScene();
        eScene::setCurrent(scene.get());
        ortho = new eOrtho2D();
        scene->attachChild(ortho.get());
        owner = new RecordingActor;
        scene->attachChild(owner.get());
        uiTextFont = buildBuiltInFont();
    }
    void TearDown() override {
        // A test that ends the gadget itself must clear rsg, or it would be ended a second time
        // here.
        if (rsg)
            rsg->end(owner.get(), nullptr);
        theMPGame.viewMode = -1;
        uiTextFont = nullptr;
        eScene::setCurrent(nullptr);
    }
    // Begun on the owner, with the console and the warnings it wrote kept.
    eReadySteadyGo* begun() {
        rsg = new eReadySteadyGo();
        // Both streams are captured, because a warning may come out on either; the inner capture
        // is finished first.
        OutputCapture err(2);
        OutputCapture out(1);
        rsg->begin(owner.get(), nullptr);
        rsg->restart();
        beginOutput = out.finish() + err.finish();
        return rsg.get();
    }
    int goCount() const {
        int n = 0;
        for (const std::string& name : owner->received)
            n += name == "go";
        return n;
    }

    eRef<eScene> scene;
    eRef<eOrtho2D> ortho;
    eRef<RecordingActor> owner;
    eRef<eReadySteadyGo> rsg;
    std::string beginOutput;
};

TEST_F(CountdownTest, GoComesOnTheSixtyFirstUpdateAndTheWordsStopAfterEighty) {
    eReadySteadyGo* countdown = begun();
    // The words hang first under the UI root, empty and disabled, until start.
    ASSERT_GE(ortho->childCount(), 3);
    for (int i = 0; i < eReadySteadyGo::WORDS; ++i) {
        EXPECT_EQ(countdown->word(i)->getParent(), ortho.get());
        EXPECT_EQ(countdown->word(i)->getName(), "eReadySteadyGoTextfield");
        EXPECT_FALSE(countdown->word(i)->hasFlags(eNode::ENABLED));
    }
    // The last word is the first child, with the others expected behind it in the root.
    EXPECT_EQ(ortho->child(0), countdown->word(2));

    eMsg start(eString("start"));
    std::string console = stdoutOf([&] { EXPECT_EQ(eReadySteadyGo::meta(countdown, &start), 1); });
    EXPECT_EQ(console, "rsg.start()\n");
    EXPECT_TRUE(countdown->word(0)->hasFlags(eNode::ENABLED));

    // Zero means not seen yet, which works because updates are counted from 1.
    int goAt = 0;
    int endAt = 0;
    // The limit of 100 ends the loop even if the countdown does not stop.
    for (int update = 1; update <= 100 && !endAt; ++update) {
        countdown->advance(1.0f);
        if (!goAt && goCount() == 1)
            goAt = update;
        if (!countdown->isRunning())
            endAt = update;
    }
    EXPECT_EQ(goAt, 61);
    EXPECT_EQ(endAt, 81);
    EXPECT_EQ(goCount(), 1);
    for (int i = 0; i < eReadySteadyGo::WORDS; ++i)
        EXPECT_FALSE(countdown->word(i)->hasFlags(eNode::ENABLED | eNode::RESTART_ENABLED));

    // start again runs the whole sequence once more.
    stdoutOf([&] { countdown->start(); });
    for (int update = 0; update < 61; ++update)
        countdown->advance(1.0f);
    // The owner's list was not cleared, so the second run brings the total to 2.
    EXPECT_EQ(goCount(), 2);
}

TEST_F(CountdownTest, FramesTheNetGameReplaysDoNotCount) {
    eReadySteadyGo* countdown = begun();
    stdoutOf([&] { countdown->start(); });
    theNetMgr.setResimulating(true);
    // A hundred counted updates would have finished the sequence, which stops on the 81st.
    // Afterwards it is still running and needs the full 61 updates to reach "go", so the replayed
    // ones left no trace.
    for (int update = 0; update < 100; ++update)
        countdown->advance(1.0f);
    theNetMgr.setResimulating(false);
    EXPECT_EQ(goCount(), 0);
    EXPECT_TRUE(countdown->isRunning());
    for (int update = 0; update < 61; ++update)
        countdown->advance(1.0f);
    EXPECT_EQ(goCount(), 1);
}

TEST_F(CountdownTest, AWordGrowsWithoutLimitAndFadesOverItsPhase) {
    eReadySteadyGo* countdown = begun();
    stdoutOf([&] { countdown->start(); });
    // Thirty updates bring the clock to 30, past the start of the second word at 25, so two words
    // are on screen at once.
    for (int update = 0; update < 30; ++update)
        countdown->advance(1.0f);
    eTextField* ready = countdown->word(0);
    EXPECT_FLOAT_EQ(ready->size, 6.0f);
    // The top of the word is at half the height minus 0.6 of it, a tenth of the screen height
    // above the upper edge.
    EXPECT_NEAR(ready->origin.y, uiScreenHeight() * 0.5f - uiScreenHeight() * 0.6f, 1e-3f);
    float width = uiTextFont->getTextWidth(countdown->text(0).c_str(), 6.0f);
    EXPECT_GT(width, 0.0f);
    // The spare width is split evenly; a word wider than the screen gets a negative x and runs off
    // both sides alike.
    EXPECT_FLOAT_EQ(ready->origin.x, (uiScreenWidth() - width) / 2.0f);
    // The colours are read by index below, so a word without laid-out text has to stop the test
    // here.
    ASSERT_GT(ready->laidOutCount(), 0);
    // At t = 30 the alpha is 1.2 - 30/25, clamped at 0.
    EXPECT_NEAR(ready->colours()[0].w, 0.0f, 1e-6f);
    // "steady" is 5 frames into its phase: fully opaque, scale 1.
    eTextField* steady = countdown->word(1);
    EXPECT_FLOAT_EQ(steady->size, 1.0f);
    EXPECT_FLOAT_EQ(steady->colours()[0].w, 1.0f);
    // "go" has not begun.
    EXPECT_EQ(countdown->word(2)->laidOutCount(), 0);
}

TEST_F(CountdownTest, AStepOverTheWholeFadeStillSendsGo) {
    eReadySteadyGo* countdown = begun();
    stdoutOf([&] { countdown->start(); });
    // One step leaps over both the moment of "go" and the end of the fade. The message must still
    // be sent, and the second step finds the countdown finished without sending it again.
    countdown->advance(1000.0f);
    EXPECT_EQ(goCount(), 1);
    countdown->advance(1000.0f);
    EXPECT_FALSE(countdown->isRunning());
    EXPECT_EQ(goCount(), 1);
}

// Without a UI root, and in a network game on a machine whose hero is not the owner, nothing is
// drawn but "go" comes at its time.
TEST_F(CountdownTest, UndrawnCountdownsStillSendGo) {
    struct Case {
        const char* name;
        bool withRoot;
        int viewMode;
    };
    const Case cases[] = {{"no eOrtho2D", false, -1}, {"another machine's hero", true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The owner serves both cases, so its list is emptied to let each expect exactly one "go".
        owner->received.clear();
        if (!c.withRoot)
            scene->detachChild(ortho.get());
        theMPGame.viewMode = c.viewMode;
        eReadySteadyGo* countdown = begun();
        // A missing root is not reported at begin, as it may still arrive; the first start reports
        // it.
        EXPECT_EQ(beginOutput.find("no eOrtho2D"), std::string::npos) << beginOutput;
        EXPECT_EQ(countdown->isVisible(), !c.withRoot);
        // Two starts show that the warning comes once per gadget. The second start also begins the
        // count afresh, so the 61 updates below still give one "go".
        for (int round = 0; round < 2; ++round) {
            OutputCapture err(2);
            std::string out = stdoutOf([&] { countdown->start(); });
            std::string warning = out + err.finish();
            EXPECT_EQ(warning.find("no eOrtho2D") != std::string::npos, !c.withRoot && round == 0) << warning;
        }
        for (int update = 0; update < 61; ++update)
            countdown->advance(1.0f);
        EXPECT_EQ(goCount(), 1);
        // Without a root the words do not exist and word(i) is null; on another machine they exist
        // but must stay disabled and empty.
        for (int i = 0; i < eReadySteadyGo::WORDS; ++i)
            if (eTextField* word = countdown->word(i)) {
                EXPECT_FALSE(word->hasFlags(eNode::ENABLED));
                EXPECT_EQ(word->laidOutCount(), 0);
            }
        // Ended here because the next round's begun() replaces the gadget, and cleared so that
        // TearDown does not end it again.
        rsg->end(owner.get(), nullptr);
        rsg = nullptr;
        if (!c.withRoot)
            scene->attachChild(ortho.get());
    }
}

// The game's UI root joins the scene after the level's actors begin: the first start finds it.
TEST_F(CountdownTest, AUIRootThatArrivesAfterBeginIsFoundAtStart) {
    // The root is detached before begin, so the words cannot be made there and stay null until
    // start.
    scene->detachChild(ortho.get());
    eReadySteadyGo* countdown = begun();
    EXPECT_EQ(countdown->word(0), nullptr);
    scene->attachChild(ortho.get());
    OutputCapture err(2);
    std::string out = stdoutOf([&] { countdown->start(); });
    EXPECT_EQ((out + err.finish()).find("no eOrtho2D"), std::string::npos);
    ASSERT_NE(countdown->word(0), nullptr);
    EXPECT_EQ(countdown->word(0)->getParent(), ortho.get());
    countdown->advance(5.0f);
    EXPECT_TRUE(countdown->word(0)->hasFlags(eNode::ENABLED));
    EXPECT_GT(countdown->word(0)->laidOutCount(), 0);
}

TEST_F(CountdownTest, RestartStopsTheCountdownAndEndTakesTheWordsAway) {
    eReadySteadyGo* countdown = begun();
    stdoutOf([&] { countdown->start(); });
    countdown->advance(10.0f);
    countdown->restart();
    EXPECT_FALSE(countdown->isRunning());
    // Far more than the 61 updates' worth "go" needs, so a countdown still running after the
    // restart would show up in the count.
    countdown->advance(100.0f);
    EXPECT_EQ(goCount(), 0);
    EXPECT_FALSE(countdown->word(0)->hasFlags(eNode::ENABLED));

    // Taken after the restart and before the end, so the difference of 3 is the words alone.
    int before = ortho->childCount();
    countdown->end(owner.get(), nullptr);
    rsg = nullptr;
    EXPECT_EQ(ortho->childCount(), before - 3);
}

} // namespace
