// The follow camera run by a game camera: the move into the rider's eyes with the binoculars and
// their zoom, second targets, the test camera, and a follow camera whose gadget goes mid-blend.
#include "engine/scene/core/scene.h"
#include "engine/scene/loading/scene_classes.h"
#include "engine/window/pads.h"
#include "engine/world/world_classes.h"
#include "gadgets/camera/binoculars.h"
#include "gadgets/camera/camera_gadgets.h"
#include "gadgets/camera/follow_camera.h"
#include "gadgets/camera/game_camera.h"
#include "gadgets/camera/tests/camera_doubles.h"
#include "gadgets/camera/tests/camera_fixture.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "script/vocabulary/vocabulary_classes.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float PI = 3.14159265f;

// The user interface's 2-D layer as this library knows it: a group of its class id.
class Ortho : public eGroup {
public:
    const eTypeInfo* getTypeInfo() const override { return TypeInfo::getTypeInfo(0xAACC); }
};

class FollowView : public CameraFixture {
protected:
    static void SetUpTestSuite() {
        if (!ClassTable::isRegistered()) {
            bindScriptVocabularyClasses();
            bindScriptRuntimeClasses();
            bindSceneArchiveClasses();
            bindWorldClasses();
            ClassTable::bind(cameraClassRegistrations());
            ClassTable::bind(cameraGadgetClassRegistrations());
            ClassTable::registerAll();
        }
    }
    void SetUp() override {
        CameraFixture::SetUp();
        resetPads();
        scene = new eScene;
        eScene::setCurrent(scene);
        scene->attachChild(new Ortho);
        view = new eGameCamera(eString("$observer"));
        view->resetCamera();
    }
    void TearDown() override {
        CameraFixture::TearDown();
        resetPads();
        eScene::setCurrent(nullptr);
    }

    // The rider's follow camera, made the view's game controller and cut in.
    eFollowCameraCtrl& startCamera(bool withBinoculars = false) {
        addFloor(0.0f, -50000.0f, 50000.0f, -50000.0f, 50000.0f);
        int slot = declare<eFollowCameraCtrl>("camera");
        start(ePoint3(0, 0, 0), {slot});
        camera = static_cast<eFollowCameraCtrl*>(actor->gadget(slot));
        if (withBinoculars) {
            // An empty overlay with one track: no archive to load.
            glasses = new eBinoculars;
            glasses->archiveName = eString("");
            glasses->begin(actor, script);
            glasses->restart();
            begun.push_back(glasses.get());
            camera->svBinoculars = glasses.get();
        }
        camera->setGameCamera(view.get());
        view->requestController(camera, true, false);
        frame();
        return *camera;
    }
    // Frames of the game camera (three sub-steps each).
    void frame(int n = 1) {
        for (int i = 0; i < n; ++i)
            view->updateCtrl(1.0f, 0.0f);
    }
    // One whole-unit step of the controller alone, as the game camera makes it without sub-steps.
    void step() {
        camera->trackActor();
        camera->updateTarget(1.0f, 1.0f);
        camera->update(1.0f);
        camera->fitTargetInView(view.get(), camera->getLookAtPoint(), 0.0f);
        camera->endFrame();
    }
    void steps(int n) {
        for (int i = 0; i < n; ++i)
            step();
    }
    void wantSubjective(bool on) {
        camera->forceSubjectiveView = on;
        eMsg msg(eString("enableSubjectiveView"));
        msg.addRef();
        eFollowCameraCtrl::meta(camera, &msg);
    }
    int heard(const char* event) const {
        return int(std::count(actor->received.begin(), actor->received.end(), std::string(event)));
    }
    ePoint3 offset() const {
        ePoint3 target;
        camera->getTargetPoint(target);
        return camera->computedPosition() - target;
    }

    eRef<eScene> scene;
    eRef<eGameCamera> view;
    eFollowCameraCtrl* camera = nullptr;
    eRef<eBinoculars> glasses;
};

// A follow camera whose gadget ends while the view blends away from it, or that is destroyed, is
// released from the game camera: the view goes on from the entries left.
TEST_F(FollowView, AFollowCameraThatGoesMidBlendIsReleased) {
    for (bool destroy : {false, true}) {
        eFollowCameraCtrl& c = startCamera();
        eRef<eCamera> placed(new eCamera(eString("placed")));
        placed->setCameraCtrl(new PlaceAt(ePoint3(500, 0, 300)));
        placed->setLookAtHero(true);
        view->blendTo(placed.get(), 0);
        frame(10);
        ASSERT_EQ(view->ringCount(), 2);
        ASSERT_EQ(view->entry(0).controller, &c);
        if (destroy) {
            int slot = Actor::indexOfGadget(actor, &c);
            begun.clear();
            actor->setGadget(slot, nullptr);
        } else {
            c.end(actor, script);
            begun.clear();
            EXPECT_EQ(c.gameCamera(), nullptr);
        }
        ASSERT_EQ(view->ringCount(), 1) << destroy;
        EXPECT_EQ(view->entry(0).camera, placed.get());
        EXPECT_EQ(view->entry(0).target, nullptr);
        EXPECT_EQ(view->gameController(), nullptr);
        frame(60);
        EXPECT_EQ(view->getPosition(), ePoint3(500, 0, 300));
        // Fresh rider and camera for the next round.
        actor = nullptr;
        meshes.clear();
        script = new Script(eString("rider"));
        view->resetCamera();
    }
}

} // namespace
