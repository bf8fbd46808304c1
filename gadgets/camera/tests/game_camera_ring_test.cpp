/*
 * Exercises the game camera's ring of view entries, where entry 0 is the oldest and the last entry
 * the newest. blendTo, cutTo and releaseController change the ring at once, while
 * requestController only leaves a request that the next updateCtrl takes up, which is why tests
 * run a frame before looking at its result. Blends are timed on the camera's own clock, and
 * entries older than a finished blend drop out during an update. Most tests first give the view to
 * a fake hero controller, then add scene cameras at known x positions, so that the resulting
 * position shows which entries contributed.
 */
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/app/net_link.h"
#include "engine/scene/nodes/path_cam_ctrl.h"
#include "gadgets/camera/game_camera.h"
#include "gadgets/camera/tests/camera_doubles.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Holds one camera and one hero controller, not yet connected: until takeOver runs, the ring is
// empty and there is no game controller to return to.
class GameCameraRing : public ::testing::Test {
protected:
    // Also called by tests that loop over cases, to start each case with a new camera, an empty
    // ring and a hero whose counters are fresh.
    void SetUp() override {
        camera = new eGameCamera(eString("$observer"));
        hero = new FakeController(ePoint3(0.0f, 0.0f, 0.0f));
        camera->resetCamera();
    }
    // The hero's controller takes over the view at the next update.
    void takeOver(FakeController* controller) {
        // The first flag asks for the view as well as the game controller's role; with false the
        // ring keeps showing what it showed. The frame that follows is needed because the request
        // stays pending until an update.
        camera->requestController(controller, true, false);
        frame();
    }
    eRef<eCamera> sceneCamera(const char* name, const ePoint3& at, bool lookAtHero = false) {
        eRef<eCamera> made(new eCamera(eString(name)));
        // A scene camera needs a controller to have a pose; without one, blendTo and cutTo refuse
        // it.
        made->setCameraCtrl(new PlaceAt(at));
        made->setLookAtHero(lookAtHero);
        return made;
    }
    void frame(float step = 1.0f) { camera->updateCtrl(step, 0.0f); }
    void frames(int n) {
        for (int i = 0; i < n; ++i)
            frame();
    }

    eRef<eGameCamera> camera;
    eRef<FakeController> hero;
};

TEST_F(GameCameraRing, ACutLeavesOneEntryWhateverTheRingHeld) {
    takeOver(hero.get());
    ASSERT_EQ(camera->ringCount(), 1);
    EXPECT_EQ(hero->cutIns, 1) << "the first controller is cut in";
    auto a = sceneCamera("a", ePoint3(100.0f, 0.0f, 0.0f));
    auto b = sceneCamera("b", ePoint3(200.0f, 0.0f, 0.0f));
    auto c = sceneCamera("c", ePoint3(300.0f, 0.0f, 0.0f));
    camera->blendTo(a.get(), 0);
    frame();
    camera->blendTo(b.get(), 0);
    // The hero, a and b are all present because only one unit has passed, far less than a blend
    // takes.
    EXPECT_EQ(camera->ringCount(), 3);
    camera->cutTo(c.get(), 0);
    ASSERT_EQ(camera->ringCount(), 1);
    EXPECT_EQ(camera->entry(0).camera, c.get());
    EXPECT_EQ(hero->resets, 1) << "the game controller hears of the cut";
    frame();
    EXPECT_EQ(camera->getPosition(), ePoint3(300.0f, 0.0f, 0.0f));
    // A null camera means the game controller, so the view returns to the hero and no scene camera
    // is left as the slave.
    camera->cutTo(nullptr, 0);
    ASSERT_EQ(camera->ringCount(), 1);
    EXPECT_EQ(camera->entry(0).controller, hero.get());
    EXPECT_EQ(camera->getSlaveCamera(), nullptr);
}

TEST_F(GameCameraRing, ThreeBlendsDropTheOldestAsTheSecondFinishes) {
    takeOver(hero.get());
    auto a = sceneCamera("a", ePoint3(100.0f, 0.0f, 0.0f));
    auto b = sceneCamera("b", ePoint3(200.0f, 0.0f, 0.0f));
    auto c = sceneCamera("c", ePoint3(300.0f, 0.0f, 0.0f));
    // All three blends are timed from here: a starts at t0, b at t0 + 10 and c at t0 + 20, each
    // lasting 45, so they finish at t0 + 45, t0 + 55 and t0 + 65.
    const float t0 = camera->clock();
    camera->blendTo(a.get(), 0);
    frames(10);
    camera->blendTo(b.get(), 0);
    frames(10);
    camera->blendTo(c.get(), 0);
    EXPECT_EQ(camera->ringCount(), 4);
    // The clock passes t0 + 45 (a finishes): the hero's entry goes, a is the oldest.
    while (camera->clock() <= t0 + 46.0f)
        frame();
    ASSERT_EQ(camera->ringCount(), 3);
    EXPECT_EQ(camera->entry(0).camera, a.get());
    // b finishes at t0 + 55 while c still blends: b is the oldest and c blends from b's pose.
    while (camera->clock() <= t0 + 56.0f)
        frame();
    ASSERT_EQ(camera->ringCount(), 2);
    EXPECT_EQ(camera->entry(0).camera, b.get());
    // Read before the frame because the blend weight comes from the clock at the start of the
    // step. Here that is t0 + 57, so c is 37 / 45 of the way through its time, and the eased
    // weight moves x from b's 200 toward c's 300.
    const float clockAtStep = camera->clock();
    frame();
    float w = easeInOut((clockAtStep - (t0 + 20.0f)) / 45.0f, 0.5f, 0.5f);
    EXPECT_NEAR(camera->getPosition().x, 200.0f + 100.0f * w, 1e-3f);
}

TEST_F(GameCameraRing, BlendDurationsToSceneCamerasAndBack) {
    // Differs from the fixed 45 of the way back, so each duration checked below shows which source
    // it came from.
    hero->slaveCameraBlendTime = 10.0f;
    takeOver(hero.get());
    auto a = sceneCamera("a", ePoint3(100.0f, 0.0f, 0.0f));
    camera->blendTo(a.get(), 0);
    camera->blendTo(a.get(), 0);
    ASSERT_EQ(camera->ringCount(), 2) << "the camera already shown is not pushed again";
    EXPECT_EQ(camera->entry(1).duration, 10.0f) << "to a scene camera: the target's blend time";
    eMsg back(eString("blend_to_game_camera"));
    camera->handleMsg(&back);
    ASSERT_EQ(camera->ringCount(), 3);
    EXPECT_EQ(camera->entry(2).duration, 45.0f) << "back to the game camera: always 45";
    EXPECT_EQ(camera->entry(2).controller, hero.get());
    EXPECT_EQ(hero->blendIns, 0) << "the hero's entry is still live: no blend-in";
}

TEST_F(GameCameraRing, RequestsThatNeedSomethingAreRefused) {
    auto a = sceneCamera("a", ePoint3(100.0f, 0.0f, 0.0f));
    camera->blendTo(nullptr, 0);
    camera->cutTo(nullptr, 0);
    EXPECT_EQ(camera->ringCount(), 0) << "no game controller to go back to";
    eRef<eCamera> bare(new eCamera(eString("bare")));
    camera->blendTo(bare.get(), 0);
    camera->cutTo(bare.get(), 0);
    EXPECT_EQ(camera->ringCount(), 0) << "a camera without a controller has no pose";
    // With an empty ring there is nothing to blend from, so the scene camera becomes the only
    // entry even without a game controller.
    camera->blendTo(a.get(), 0);
    EXPECT_EQ(camera->ringCount(), 1);
    EXPECT_TRUE(camera->isOnSceneCamera());
}

TEST_F(GameCameraRing, AFullRingDropsItsOldestEntry) {
    takeOver(hero.get());
    std::vector<eRef<eCamera>> cameras;
    // No frame runs inside the loop, so the clock stands still and no blend can finish; entries
    // leave only because the ring is full. The hero and 40 cameras make 41 pushes into 32 places,
    // which drops the hero and cameras 0 to 7 and leaves camera 8 as the oldest.
    for (int i = 0; i < 40; ++i) {
        cameras.push_back(sceneCamera("c", ePoint3(float(i), 0.0f, 0.0f)));
        camera->blendTo(cameras.back().get(), 0);
    }
    ASSERT_EQ(camera->ringCount(), eGameCamera::RING_SIZE);
    EXPECT_EQ(camera->entry(0).camera, cameras[40 - 32].get());
    EXPECT_EQ(camera->entry(31).camera, cameras.back().get());
    frame();
    EXPECT_TRUE(std::isfinite(camera->getPosition().x));
}

TEST_F(GameCameraRing, APathCameraAtItsEndBlendsBackInTheSameStep) {
    takeOver(hero.get());
    eRef<eCamera> path(new eCamera(eString("path")));
    path->setSRPCtrl(new eSRPCombineCtrl());
    auto* ctrl = new ePathCamCtrl(path.get());
    path->setCameraCtrl(ctrl);
    path->setLookAtHero(true);
    camera->blendTo(path.get(), 0);
    frame();
    ASSERT_EQ(camera->ringCount(), 2);
    // Puts the path at its end, which the next update must notice by itself; no message or blendTo
    // call is made here.
    ctrl->pathPos = 1.0f;
    const float clockAtStep = camera->clock();
    frame();
    ASSERT_EQ(camera->ringCount(), 3);
    EXPECT_EQ(camera->entry(2).controller, hero.get());
    // The start equals the clock from before the update, so the blend back begins in the very step
    // that found the path's end, not one frame later.
    EXPECT_EQ(camera->entry(2).start, clockAtStep);
    EXPECT_EQ(camera->entry(2).duration, 45.0f);
}

TEST_F(GameCameraRing, SubStepsFollowTheFrameStep) {
    struct Case {
        float step;
        bool allows;
        int steps;
    };
    // A step of 0.5 is split into three of about 0.167, with fractions 1/3, 2/3 and 1; a step of
    // 2.0 is also split into three, not more. A step of 0.1, or a controller that does not allow
    // sub-steps, gets one update with fraction 1.
    for (Case c : {Case{0.5f, true, 3}, Case{0.1f, true, 1}, Case{0.5f, false, 1}, Case{2.0f, true, 3}}) {
        SetUp();
        hero->subSteps = c.allows;
        takeOver(hero.get());
        // The frame inside takeOver has already recorded its own steps, so the records are emptied
        // before the measured frame. The tracks and ends counters keep that frame, which does no
        // harm as they are only compared with each other.
        hero->steps.clear();
        hero->fractions.clear();
        frame(c.step);
        ASSERT_EQ(int(hero->steps.size()), c.steps) << c.step;
        for (int i = 0; i < c.steps; ++i) {
            EXPECT_FLOAT_EQ(hero->steps[i], c.step / float(c.steps)) << c.step;
            EXPECT_FLOAT_EQ(hero->fractions[i], float(i + 1) / float(c.steps)) << c.step;
        }
        EXPECT_EQ(hero->tracks, hero->ends) << "once per entry and frame each";
    }
}

TEST_F(GameCameraRing, AControllerSwitchedInWithoutTakeOverOnlyBecomesTheGameController) {
    takeOver(hero.get());
    eRef<FakeController> other(new FakeController(ePoint3(50.0f, 0.0f, 0.0f)));
    camera->requestController(other.get(), false, false);
    frame();
    EXPECT_EQ(camera->gameController(), other.get());
    ASSERT_EQ(camera->ringCount(), 1);
    EXPECT_EQ(camera->entry(0).controller, hero.get()) << "the view is unchanged";
    auto a = sceneCamera("a", ePoint3(100.0f, 0.0f, 0.0f));
    camera->blendTo(a.get(), 0);
    // Going back leads to the current game controller, not to the one that was on view before, so
    // the new last entry is the other controller although the hero's entry is still in the ring.
    camera->blendTo(nullptr, 0);
    EXPECT_EQ(camera->entry(camera->ringCount() - 1).controller, other.get());
}

TEST_F(GameCameraRing, ABlendableTargetBlendsInOnlyWhenItAccepts) {
    takeOver(hero.get());
    frame();
    eRef<FakeController> other(new FakeController(ePoint3(50.0f, 0.0f, 0.0f)));
    other->canBlendOnChange = true;
    // The blend takes its length from the incoming controller, so this 20 is what the new entry
    // must carry.
    other->slaveCameraBlendTime = 20.0f;
    camera->requestController(other.get(), true, false);
    frame();
    ASSERT_EQ(camera->ringCount(), 2);
    EXPECT_EQ(camera->entry(1).duration, 20.0f);
    EXPECT_EQ(other->cutIns, 0);
    eRef<FakeController> refusing(new FakeController);
    refusing->canBlendOnChange = true;
    // The controller allows a blend on change but declines when asked. The ring then falls to its
    // entry alone, and the camera must not call cutIn on top of that.
    refusing->blendAnswer = false;
    camera->requestController(refusing.get(), true, false);
    frame();
    ASSERT_EQ(camera->ringCount(), 1) << "it cut in instead: no blend from the old view";
    EXPECT_EQ(refusing->cutIns, 0) << "no second cutIn";
}

// A controller that goes leaves every slot: the view goes on from what is left of the ring, or cuts
// to the game controller when nothing is left; a scene camera that looked at its target looks along
// its own view.
TEST_F(GameCameraRing, AReleasedControllerLeavesTheRingAndItsSlots) {
    takeOver(hero.get());
    eRef<FakeController> other(new FakeController(ePoint3(50.0f, 0.0f, 0.0f)));
    other->canBlendOnChange = true;
    camera->requestController(other.get(), true, false);
    frame();
    auto looking = sceneCamera("looking", ePoint3(100.0f, 0.0f, 0.0f), true);
    camera->blendTo(looking.get(), 0);
    // The hero, the other controller and the scene camera are all still blending. The newest entry
    // looks at the other controller because that one is the game controller when the blend is
    // requested.
    ASSERT_EQ(camera->ringCount(), 3);
    ASSERT_EQ(camera->entry(2).target, other.get());

    // The blended-from controller goes: the newer entries stay.
    camera->releaseController(hero.get(), hero.get());
    ASSERT_EQ(camera->ringCount(), 2);
    EXPECT_EQ(camera->entry(0).controller, other.get());
    EXPECT_EQ(camera->gameController(), other.get());

    // The game controller goes: its target is no longer looked at or asked to fit the view.
    camera->releaseController(other.get(), other.get());
    ASSERT_EQ(camera->ringCount(), 1);
    EXPECT_EQ(camera->entry(0).camera, looking.get());
    EXPECT_EQ(camera->entry(0).target, nullptr);
    EXPECT_EQ(camera->gameController(), nullptr);
    EXPECT_EQ(camera->gameTarget(), nullptr);
    // Counts the updates the released controller has recorded so far; the number must stay the
    // same over the next three frames.
    const int fits = int(other->fractions.size());
    frames(3);
    EXPECT_EQ(camera->getPosition(), ePoint3(100.0f, 0.0f, 0.0f));
    EXPECT_EQ(int(other->fractions.size()), fits);
    camera->blendTo(nullptr, 0);
    EXPECT_EQ(camera->ringCount(), 1) << "nothing to go back to";

    // A pending controller is forgotten; with nothing left in the ring the view cuts back to the
    // game controller.
    takeOver(hero.get());
    // Released before a frame could take up the request, so the update finds nothing pending and
    // the hero stays the game controller.
    camera->requestController(other.get(), true, false);
    camera->releaseController(other.get(), other.get());
    frame();
    EXPECT_EQ(camera->gameController(), hero.get());
    // Taken up without the view, this leaves the hero as the only ring entry while the other is
    // the game controller. Releasing the hero then empties the ring, and the camera must cut to
    // the other, adding one cutIn.
    camera->requestController(other.get(), false, false);
    frame();
    ASSERT_EQ(camera->gameController(), other.get());
    ASSERT_EQ(camera->entry(0).controller, hero.get());
    const int cuts = other->cutIns;
    camera->releaseController(hero.get(), hero.get());
    ASSERT_EQ(camera->ringCount(), 1);
    EXPECT_EQ(camera->entry(0).controller, other.get());
    EXPECT_EQ(other->cutIns, cuts + 1);
}

// Stands in for the network link with settable answers; an index of -1 leaves every player's
// camera obeying.
class LocalPlayer : public eMPGameLink {
public:
    int netIndex() const override { return index; }
    bool isHost() const override { return host; }
    int index = -1;
    bool host = true;
};

TEST_F(GameCameraRing, InANetworkGameOnlyTheLocalPlayersCameraObeys) {
    struct Case {
        int netIndex;
        bool host;
        int player;
        bool obeys;
        int pad;
    };
    LocalPlayer link;
    setMPGameLink(&link);
    // A camera obeys when the net index is -1 or equals its player index. On the host the pad is
    // the player index plus one, so player 1 reads pad 2; off the host it is pad 1 for either
    // player.
    for (Case c : {Case{-1, true, 1, true, 2}, Case{0, true, 0, true, 1}, Case{0, true, 1, false, 2},
                   Case{1, false, 1, true, 1}, Case{1, false, 0, false, 1}}) {
        SetUp();
        link.index = c.netIndex;
        link.host = c.host;
        camera->setPlayerIndex(c.player);
        EXPECT_EQ(camera->activePad(), c.pad) << c.netIndex << " " << c.player;
        auto a = sceneCamera("a", ePoint3(100.0f, 0.0f, 0.0f));
        camera->cutTo(a.get(), 0);
        EXPECT_EQ(camera->ringCount(), c.obeys ? 1 : 0) << c.netIndex << " " << c.player;
    }
    // The link lives on this test's stack, so the global pointer to it must be cleared before the
    // test returns.
    setMPGameLink(nullptr);
}

TEST(GameCameraLookAlong, AxesGiveYawAndPitch) {
    struct Case {
        ePoint3 direction;
        float pitch;
        float heading;
    };
    eRef<eGameCamera> camera(new eGameCamera);
    // Angles are in degrees, with heading 0 along +y and 90 along +x. Looking up gives a negative
    // pitch, and straight up, where the direction has no horizontal part, the heading is expected
    // to be 0.
    for (Case c : {Case{ePoint3(0.0f, 1.0f, 0.0f), 0.0f, 0.0f}, Case{ePoint3(1.0f, 0.0f, 0.0f), 0.0f, 90.0f},
                   Case{ePoint3(0.0f, 0.0f, 1.0f), -90.0f, 0.0f}}) {
        camera->lookAlong(c.direction, 0.0f);
        EXPECT_NEAR(camera->getPitch(), c.pitch, 1e-3f);
        EXPECT_NEAR(camera->getHeading(), c.heading, 1e-3f);
        EXPECT_EQ(camera->getForward(), c.direction);
        // The same frame the observer builds from a view direction.
        eObserver plain;
        plain.setViewDir(c.direction);
        // The forward direction alone would not reveal a roll about the view axis, so the right
        // and up axes are compared too.
        EXPECT_LT((camera->getRight() - plain.getRight()).length(), 1e-3f);
        EXPECT_LT((camera->getUp() - plain.getUp()).length(), 1e-3f);
    }
}

} // namespace
