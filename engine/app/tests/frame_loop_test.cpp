#include "app_test_support.h"

#include "engine/app/application.h"
#include "engine/app/main_loop.h"
#include "engine/app/net_link.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/camera.h"
#include "engine/window/device_link.h"
#include "engine/window/window.h"
#include "engine/world/physics_world.h"
#include "lang/msg.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

std::vector<std::string> theEvents;
// Seconds each timed part of a sub-step busy-waits, so that its share is known to be there.
double theSpinSeconds = 0.0;

void spin() {
    if (theSpinSeconds <= 0.0)
        return;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(theSpinSeconds);
    while (std::chrono::steady_clock::now() < end) {
    }
}

// A node whose per-frame update marks where the scene was animated.
class MarkerNode : public eNode {
public:
    void updateFrame(eAnimate*, float, float, const eSRP*, bool) override {
        theEvents.push_back("animate");
        spin();
    }
};

class Observer : public eObserver {
public:
    int handleMsg(eMsg* msg) override {
        theEvents.push_back(std::string("message ") + msg->name().c_str());
        return 1;
    }
};

class RecordingApplication : public eApplication,
                             public ePreUpdateCallback,
                             public ePostUpdateCallback,
                             public ePhysicsStepClient {
public:
    RecordingApplication() {
        scene->attachChild(new MarkerNode, -1);
        addPreUpdateCallback(this);
        addPostUpdateCallback(this);
        registerPhysicsStepClient(this);
    }
    ~RecordingApplication() override { unregisterPhysicsStepClient(this); }

    // Past the first update after a launch, which has its own sub-step.
    void skipLaunchStep() { _simulatedTime = 1.0f; }

    void update(float step) override {
        updateSteps.push_back(step);
        if (recordOnly)
            return;
        eApplication::update(step);
    }
    void animate(float subStep, float time) override {
        subSteps.push_back(subStep);
        times.push_back(time);
        eApplication::animate(subStep, time);
    }
    void draw() override {
        theEvents.push_back("draw");
        eApplication::draw();
    }
    eObserver* getObserver() override { return &cameraTarget; }

    void onPreUpdate() override {
        theEvents.push_back("pre-update");
        spin();
    }
    void onPostUpdate() override { theEvents.push_back("post-update"); }
    // One event per application sub-step, however many sub-steps the world takes.
    void beforeStep(float, eOdeWorldBase*) override {
        if (theEvents.empty() || theEvents.back() != "physics") {
            theEvents.push_back("physics");
            spin();
        }
    }

    bool recordOnly = false;
    std::vector<float> updateSteps;
    std::vector<float> subSteps;
    std::vector<float> times;
    Observer cameraTarget;
};

class FrameTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        theEvents.clear();
    }
};

TEST_F(FrameTest, MeasuredStepIsClampedToItsBounds) {
    struct Case {
        float measured;
        float expected;
    };
    const Case cases[] = {
        {0.0f, 0.0005f}, {-3.0f, 0.0005f}, {0.0004f, 0.0005f}, {0.02f, 0.02f}, {1.0f, 0.06666667f},
    };
    RecordingApplication application;
    application.recordOnly = true;
    for (const Case& c : cases) {
        application.updateSteps.clear();
        application.frame(c.measured);
        ASSERT_EQ(application.updateSteps.size(), 1u);
        EXPECT_EQ(application.updateSteps[0], c.expected) << "measured " << c.measured;
    }
}

TEST_F(FrameTest, CaptureSwitchMakesTheFrameExactlyAThirtiethAndEndsWithoutADemo) {
    RecordingApplication application;
    application.recordOnly = true;
    ASSERT_TRUE(application.parseOption("-write"));
    application.frame(0.05f);
    application.frame(0.05f);
    ASSERT_EQ(application.updateSteps.size(), 2u);
    EXPECT_EQ(application.updateSteps[0], 0.033333335f);
    // No net demo plays, so the first frame ended the capture.
    EXPECT_EQ(application.updateSteps[1], 0.05f);
    EXPECT_FALSE(application.isCapturingFrames());
}

TEST_F(FrameTest, SubStepsFollowTheScaledStep) {
    struct Case {
        float timeScale;
        float step;
        int subSteps;
    };
    const Case cases[] = {
        {1.0f, 1.0f / 15.0f, 1},   {2.0f, 1.0f / 15.0f, 2}, {0.5f, 0.05f, 1},
        {16.0f, 1.0f / 15.0f, 16}, {1.0f, 0.0005f, 1},      {0.0f, 0.05f, 0},
    };
    for (const Case& c : cases) {
        RecordingApplication application;
        application.skipLaunchStep();
        application.setTimeScale(c.timeScale);
        theEvents.clear();
        application.update(c.step);
        ASSERT_EQ(int(application.subSteps.size()), c.subSteps) << "time scale " << c.timeScale;
        float scaled = c.timeScale * c.step;
        for (float subStep : application.subSteps)
            EXPECT_EQ(subStep, scaled / float(c.subSteps));
        if (c.subSteps == 0) {
            EXPECT_EQ(application.getSubStep(), 0.0f);
        }
        // The frame draws in every case, and before it simulates.
        ASSERT_FALSE(theEvents.empty());
        EXPECT_EQ(theEvents.front(), "draw");
    }
}

// Dead frames run at full speed whatever the time scale, one per frame, and then the scale is back.
TEST_F(FrameTest, DeadFramesSkipTheTimeScale) {
    RecordingApplication application;
    application.skipLaunchStep();
    application.setTimeScale(0.25f);
    application.setDeadFrameCount(2);
    std::vector<float> scaled;
    for (int frame = 0; frame < 3; ++frame) {
        application.subSteps.clear();
        application.update(1.0f / 30.0f);
        float sum = 0.0f;
        for (float subStep : application.subSteps)
            sum += subStep;
        scaled.push_back(sum);
    }
    EXPECT_FLOAT_EQ(scaled[0], 1.0f / 30.0f);
    EXPECT_FLOAT_EQ(scaled[1], 1.0f / 30.0f);
    EXPECT_FLOAT_EQ(scaled[2], 0.25f / 30.0f);
    EXPECT_EQ(application.getDeadFrameCount(), 0);
}

TEST_F(FrameTest, SubStepRunsPreUpdatePhysicsAnimationPostUpdateInOrder) {
    RecordingApplication application;
    application.skipLaunchStep();
    application.update(1.0f / 30.0f);
    EXPECT_EQ(theEvents,
              (std::vector<std::string>{"draw", "pre-update", "physics", "animate", "post-update"}));

    theEvents.clear();
    application.setPhysicsFirst(false);
    application.update(1.0f / 30.0f);
    EXPECT_EQ(theEvents,
              (std::vector<std::string>{"draw", "pre-update", "animate", "physics", "post-update"}));
}

// The frame statistics' parts: each summed over the frame's sub-steps, the physics step inside the
// animation, the animation and the callbacks inside the simulation, and a new frame starts again.
TEST_F(FrameTest, TheSimulatedFramesPartsAreTimedInsideTheirWholes) {
    setCounterSource(nullptr, 0);
    RecordingApplication application;
    application.skipLaunchStep();
    theSpinSeconds = 0.002;
    application.update(2.0f / 15.0f);
    theSpinSeconds = 0.0;
    ASSERT_EQ(application.subSteps.size(), 2u);
    EXPECT_GE(updateCallbackSeconds(), 2 * 0.002f);
    EXPECT_GE(physicsStepSeconds(), 2 * 0.002f);
    EXPECT_GE(animationSeconds(), physicsStepSeconds() + 2 * 0.002f);
    EXPECT_GE(simulationSeconds(), animationSeconds() + updateCallbackSeconds());

    application.update(1.0f / 30.0f);
    EXPECT_LT(updateCallbackSeconds(), 0.002f);
    EXPECT_LT(physicsStepSeconds(), 0.002f);
}

TEST_F(FrameTest, FirstUpdateAfterLaunchAnimatesASixtiethBeforeItDrawsAndCutsToTheDefaultCamera) {
    RecordingApplication application;
    application.scene->attachChild(new eCamera("defaultCamera01"), -1);
    application.launch();
    application.update(1.0f / 30.0f);
    ASSERT_EQ(application.subSteps.size(), 2u);
    EXPECT_EQ(application.subSteps[0], 1.0f / 60.0f);
    EXPECT_EQ(application.times[0], 0.0f);
    EXPECT_EQ(application.times[1], 1.0f / 60.0f + 1.0f / 30.0f);
    std::vector<std::string> expectedStart = {
        "pre-update", "physics", "animate", "post-update", "message cut_to_camera", "draw"};
    ASSERT_GE(theEvents.size(), expectedStart.size());
    EXPECT_EQ(std::vector<std::string>(theEvents.begin(), theEvents.begin() + 6), expectedStart);
}

TEST_F(FrameTest, PauseFreezeAndSingleStepDecideWhetherTheWorldMoves) {
    RecordingApplication application;
    application.skipLaunchStep();

    application.setPauseFlags(PAUSE_FREEZE);
    application.update(0.05f);
    EXPECT_TRUE(application.subSteps.empty());
    EXPECT_EQ(theEvents, std::vector<std::string>{"draw"});

    application.singleStep();
    application.update(0.05f);
    EXPECT_EQ(application.subSteps.size(), 1u);
    EXPECT_EQ(application.getSingleStepCount(), 0);
    application.update(0.05f);
    EXPECT_EQ(application.subSteps.size(), 1u);

    application.setPauseFlags(0);
    application.setFreezeFrames(2);
    application.update(0.05f);
    application.update(0.05f);
    EXPECT_EQ(application.subSteps.size(), 1u);
    EXPECT_EQ(application.getFreezeFrames(), 0);
    application.update(0.05f);
    EXPECT_EQ(application.subSteps.size(), 2u);
}

TEST_F(FrameTest, SpeedFactorScalesTheStepBeforeEverythingElse) {
    RecordingApplication application;
    application.skipLaunchStep();
    application.setSpeedFactor(0.5f);
    application.update(0.05f);
    EXPECT_EQ(frameStep, 0.025f);
    ASSERT_EQ(application.subSteps.size(), 1u);
    EXPECT_EQ(application.subSteps[0], 0.025f);
}

// Headless (SDL's offscreen driver) nothing can show a frame: it is updated and not drawn unless a
// picture is asked for. A screenshot asked for after the draw waits for the next frame, which is
// drawn for it; a capture draws every frame; frames run free (tests' read-backs) draw.
TEST_F(FrameTest, AHiddenFrameIsUpdatedWithoutADrawUntilAPictureIsAskedFor) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    ASSERT_TRUE(isFrameHidden());
    const std::vector<std::string> simulated = {"pre-update", "physics", "animate", "post-update"};
    RecordingApplication application;
    application.skipLaunchStep();
    application.update(1.0f / 30.0f);
    EXPECT_EQ(theEvents, simulated);
    EXPECT_FALSE(application.isFrameDrawn());

    application.requestScreenshot();
    application.endFrame();
    EXPECT_TRUE(application.isScreenshotRequested()) << "kept for a drawn frame";
    theEvents.clear();
    application.update(1.0f / 30.0f);
    ASSERT_FALSE(theEvents.empty());
    EXPECT_EQ(theEvents.front(), "draw");
    application.endFrame();
    EXPECT_FALSE(application.isScreenshotRequested());

    theEvents.clear();
    application.setCaptureFrames(true);
    application.update(1.0f / 30.0f);
    EXPECT_TRUE(application.isFrameDrawn());
    application.setCaptureFrames(false);

    // A drawn frame asked for (a photo to read back) is one frame, with no screenshot written.
    application.requestDrawnFrame();
    application.update(1.0f / 30.0f);
    EXPECT_TRUE(application.isFrameDrawn());
    EXPECT_FALSE(application.isScreenshotRequested());
    application.update(1.0f / 30.0f);
    EXPECT_FALSE(application.isFrameDrawn());

    theEvents.clear();
    setFreeFrames(true);
    EXPECT_FALSE(isFrameHidden());
    application.update(1.0f / 30.0f);
    EXPECT_EQ(theEvents.front(), "draw");
    setFreeFrames(false);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// A network client that waits for its server while the test says so.
class WaitingNetLink : public eNetMgrLink {
public:
    bool isWaitingForServer() const override { return waiting; }

    bool waiting = true;
};

// Counts the players' views drawn, which a draw reaches only past the waiting screen.
class CountingGameLink : public eMPGameLink {
public:
    void drawViews(eScene*, eDrawContext*) override { ++drawnViews; }

    int drawnViews = 0;
};

// The waiting screen stays 7 s after the wait, counted on every frame's step: a headless run,
// which draws only the frames it takes pictures of, leaves it at the same time as a window does.
TEST_F(FrameTest, TheWaitingScreensHoldRunsOnFramesThatAreNotDrawn) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    WaitingNetLink link;
    CountingGameLink game;
    setNetMgrLink(&link);
    setMPGameLink(&game);
    RecordingApplication application;
    application.skipLaunchStep();
    auto runSeconds = [&](int seconds) {
        for (int frame = 0; frame < seconds * 30; ++frame)
            application.update(1.0f / 30.0f);
    };
    auto pictureShowsTheGame = [&] {
        game.drawnViews = 0;
        application.requestScreenshot();
        application.update(1.0f / 30.0f);
        application.endFrame();
        return game.drawnViews > 0;
    };
    runSeconds(1);
    link.waiting = false;
    runSeconds(5);
    EXPECT_FALSE(pictureShowsTheGame()) << "the hold is not over after 6 s";
    runSeconds(2);
    EXPECT_TRUE(pictureShowsTheGame()) << "the hold outlasted 7 s of frames";
    setNetMgrLink(nullptr);
    setMPGameLink(nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The fixed frame step's screenshots at the start of a run are drawn in the frame that asks.
TEST_F(FrameTest, TheFixedStepsEarlyScreenshotsAreDrawnHeadless) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
    RecordingApplication application;
    application.setFixedFrameStepFrames(1.0f);
    application.launch();
    application.update(1.0f / 30.0f);
    EXPECT_TRUE(application.isFrameDrawn());
    EXPECT_TRUE(application.isScreenshotRequested());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// An application that ends the loop after a number of frames and advances the scripted
// counter by a given number of ticks during each frame.
class LoopApplication : public eApplication {
public:
    void frame(float step) override {
        steps.push_back(step);
        ScriptedClock::now += ticksPerFrame;
        if (int(steps.size()) == frames)
            requestQuit();
    }
    std::vector<float> steps;
    std::int64_t ticksPerFrame = 0;
    int frames = 1;
};

class LoopTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
        onActivate(1);
        glutDisplayFunc(displayCallback);
    }
    void TearDown() override {
        resetWindowLayer();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        FrameTest::TearDown();
    }
};

TEST_F(LoopTest, StepIsTheSignedDifferenceOfTheCountersLowWords) {
    LoopApplication application;
    application.frames = 3;
    application.ticksPerFrame = 20000;
    // The low 32 bits wrap during the run; the difference stays right.
    ScriptedClock::now = 0x1FFFFFFF0LL;
    runMainLoop(&application);
    ASSERT_EQ(application.steps.size(), 3u);
    EXPECT_EQ(application.steps[1], 0.02f);
    EXPECT_EQ(application.steps[2], 0.02f);

    // A gap of more than 2^31 ticks reads as a negative step.
    LoopApplication late;
    late.frames = 2;
    late.ticksPerFrame = 0x80000010LL;
    runMainLoop(&late);
    ASSERT_EQ(late.steps.size(), 2u);
    EXPECT_LT(late.steps[1], 0.0f);
}

TEST_F(LoopTest, FrameCapSleepsTowardsTenFramesMoreAndThenWaits) {
    setFrameCap(60);
    LoopApplication application;
    application.frames = 1;
    application.ticksPerFrame = 2000; // 2 ms of work
    ScriptedClock::perRead = 10;
    std::int64_t start = ScriptedClock::now;
    runMainLoop(&application);
    ASSERT_EQ(ScriptedClock::sleeps.size(), 1u);
    // trunc(1000 / 70 - 2) ms of sleep, then waiting without sleeping.
    EXPECT_EQ(ScriptedClock::sleeps[0], 12u);
    EXPECT_GE(ScriptedClock::now - start, 1000000 / 60);
}

// Frames nobody can see (here: the window without the focus, frames kept going by -fcr) come at
// the nominal rate in real time and are not presented; run free, they come as fast as they can
// and are presented.
class PresentRecorder : public eDeviceLink {
public:
    void presentFrame(bool isShown) override { shown.push_back(isShown); }
    std::vector<bool> shown;
};

class PresentingApplication : public LoopApplication {
public:
    void frame(float step) override {
        LoopApplication::frame(step);
        endOfFrame();
    }
};

TEST_F(LoopTest, UnseenFramesArePacedToTheNominalRateAndNotPresentedUnlessFree) {
    PresentRecorder device;
    setDeviceLink(&device);
    onActivate(0);
    setFreeRunning(true);
    for (bool free : {false, true}) {
        SCOPED_TRACE(free ? "free" : "paced");
        setFreeFrames(free);
        device.shown.clear();
        PresentingApplication application;
        application.frames = 4;
        application.ticksPerFrame = 2000; // 2 ms of work
        runMainLoop(&application);
        ASSERT_EQ(application.steps.size(), 4u);
        // The pace is kept to the millisecond the sleeps are counted in; free frames take their
        // work and the free-running millisecond.
        for (std::size_t i = 1; i < application.steps.size(); ++i)
            EXPECT_NEAR(application.steps[i], free ? 0.003f : 1.0f / 60.0f, 0.0011f) << i;
        EXPECT_EQ(device.shown, std::vector<bool>(4, free));
    }
    setFreeFrames(false);
    setDeviceLink(nullptr);
}

// A loop of its own (the logos') paces its steps as the main loop paces frames nobody can see;
// a seen frame goes at once.
TEST_F(LoopTest, ALoopOfItsOwnPacesItsUnseenSteps) {
    ScriptedClock::perRead = 10;
    onActivate(0);
    std::int64_t start = ScriptedClock::now;
    for (int i = 0; i < 4; ++i)
        paceFrame();
    EXPECT_NEAR(double(ScriptedClock::now - start), 3.0 * 1e6 / 60.0, 3000.0);
    onActivate(1);
    start = ScriptedClock::now;
    paceFrame();
    EXPECT_TRUE(ScriptedClock::now - start < 100);
}

} // namespace
