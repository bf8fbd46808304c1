// The cameras' listener for the sound emitters: the game camera hears from itself while its
// controller drives it and from the followed actor while a placed camera shows the view; a
// second player's view hears from its own camera; without a game camera the observer serves.
#include "engine/app/application.h"
#include "engine/app/net_link.h"
#include "engine/scene/core/player_views.h"
#include "gadgets/camera/camera_listener.h"
#include "gadgets/camera/game_camera.h"
#include "gadgets/camera/tests/camera_doubles.h"
#include "script/runtime/actor/actor.h"
#include "sound/snd_emiter.h"

#include <gtest/gtest.h>

namespace {

// The pointers are borrowed: a test fills the slots and keeps the cameras alive. An index outside
// 0 and 1, such as the -1 used below, gives null.
class TwoViews : public eMPGameLink {
public:
    int observerCount() const override { return 2; }
    eObserver* observer(int player) const override {
        return player >= 0 && player < 2 ? observers[player] : nullptr;
    }
    eObserver* observers[2] = {};
};

class CameraListener : public ::testing::Test {
protected:
    // The controller is begun on the horse but not yet requested of the camera, so a test starts
    // with a game camera that has no controller and follows nobody.
    void SetUp() override {
        installCameraListener();
        camera = new eGameCamera(eString("$observer"));
        camera->resetCamera();
        application.observer = camera.get();
        horse = new Actor;
        horse->setName(eString("horse"));
        follow = new FakeController;
        follow->begin(horse.get(), nullptr);
    }
    // This state outlives the fixture. The second test leaves its link installed, and that link is
    // a local of the test body, so it must be unhooked before another test asks for a listener.
    void TearDown() override {
        playerViews() = ePlayerViews{};
        setMPGameLink(nullptr);
        setListenerSource(nullptr);
        application.observer = nullptr;
    }
    // Scale and rotation stay neutral, so only the distance to the emitter can change what is
    // heard.
    static void hearFrom(eObserver* observer, const ePoint3& at) {
        observer->setWorldSRP(eSRP(1.0f, eQuat::identity(), at));
    }

    eApplication application;
    eRef<eGameCamera> camera;
    eRef<Actor> horse;
    eRef<FakeController> follow;
};

TEST_F(CameraListener, TheGameCameraHearsItselfUnderItsControllerAndTheFollowedActorOnAPlacedCamera) {
    EXPECT_EQ(soundListener(false), camera.get()) << "an empty ring follows nobody";
    camera->requestController(follow.get(), true, false);
    camera->updateCtrl(1.0f, 0.0f);
    ASSERT_EQ(camera->getFollowedActor(), horse.get());
    EXPECT_EQ(soundListener(false), camera.get()) << "the follow camera drives the view";

    // The controller stays requested while the placed camera shows the view, which is why the
    // horse is still known as the followed actor. Passing true skips that choice, and cutting to
    // null hands the view back to the controller.
    eRef<eCamera> placed(new eCamera(eString("placed")));
    placed->setCameraCtrl(new PlaceAt(ePoint3(500.0f, 0.0f, 0.0f)));
    camera->cutTo(placed.get(), 0);
    EXPECT_EQ(soundListener(false), horse.get()) << "a placed camera: the actor the controller follows";
    EXPECT_EQ(soundListener(true), camera.get()) << "an emitter forced to the camera";

    camera->cutTo(nullptr, 0);
    EXPECT_EQ(soundListener(false), camera.get());
}

TEST_F(CameraListener, ASecondViewHearsFromItsOwnCameraAndAPlainObserverServesWithoutOne) {
    eRef<eGameCamera> second(new eGameCamera(eString("$observer-2")));
    second->resetCamera();
    second->setPlayerIndex(1);
    TwoViews views;
    views.observers[0] = camera.get();
    views.observers[1] = second.get();
    setMPGameLink(&views);
    // The emitter is never moved and has ranges 512 and 2048. The first camera, 5000 away, lies
    // beyond the outer range and gets gain 0; the second, 100 away, lies within the inner one and
    // gets gain 1. The gain thus shows which camera was used.
    hearFrom(camera.get(), ePoint3(0.0f, 5000.0f, 0.0f));
    hearFrom(second.get(), ePoint3(0.0f, 100.0f, 0.0f));
    eRef<eSndEmiterOmni> omni(new eSndEmiterOmni);
    omni->setRanges(512.0f, 2048.0f);

    struct Case {
        int multiplayer, view;
        eObserver* listener;
        bool audible;
    };
    // Only multiplayer mode together with view 1 selects the second camera. View -1, or view 1
    // with the mode off, gives the first camera, which is also the application's observer.
    for (const Case& c : {Case{1, 1, second.get(), true}, Case{1, 0, camera.get(), false},
                          Case{1, -1, camera.get(), false}, Case{0, 1, camera.get(), false}}) {
        playerViews().multiplayerMode = c.multiplayer;
        playerViews().currentViewIndex = c.view;
        EXPECT_EQ(soundListener(false), c.listener) << "mode " << c.multiplayer << ", view " << c.view;
        eVolumePan out;
        EXPECT_EQ(omni->computeVolumePan(out, 0.0f, nullptr), c.audible) << "view " << c.view;
        EXPECT_EQ(out.gain, c.audible ? 1.0f : 0.0f) << "view " << c.view;
    }

    // With the view settings back at their defaults the application's observer decides, even
    // though the link is still installed; with no observer either, the listener is null.
    playerViews() = ePlayerViews{};
    eRef<eObserver> plain(new eObserver(eString("observer")));
    application.observer = plain.get();
    EXPECT_EQ(soundListener(false), plain.get()) << "no game camera: the application's observer";
    application.observer = nullptr;
    EXPECT_EQ(soundListener(false), nullptr);
}

} // namespace
