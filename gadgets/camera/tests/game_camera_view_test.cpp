/*
 * Drives an eGameCamera with messages, pad input and single update frames, then reads back the
 * camera's state and what a recording FakeController was told. The fixture hands the controller
 * over and runs one frame before a test body starts, so those tests see a camera already past its
 * first update. Tests about the first update, scene restoring or clip planes build their own
 * camera instead. Pads, the debug mode, the far plane option and the material settings source are
 * shared between tests, so whoever changes one has to put it back.
 */
#include "engine/material/material_settings.h"
#include "engine/scene/nodes/action_table.h"
#include "engine/scene/nodes/camera_zone_packet.h"
#include "engine/window/pads.h"
#include "gadgets/camera/game_camera.h"
#include "gadgets/camera/tests/camera_doubles.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "script/vocabulary/boxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A camera zone: a node under a transform that hears what the camera sends back.
class Zone : public eTransform {
public:
    explicit Zone(const char* name) : eTransform(eString(name)) {}
    // Records each message by name in arrival order and answers 1, so a test can compare the whole
    // list and also notice a message that should not have come.
    int handleMsg(eMsg* msg) override {
        heard.push_back(msg->name().c_str());
        return 1;
    }
    std::vector<std::string> heard;
};

class GameCameraView : public ::testing::Test {
protected:
    // The controller is requested before the frame, so the frame installs it and uses up the first
    // cut-in. Tests that count cut-ins therefore start from 1, not 0.
    void SetUp() override {
        resetPads();
        camera = new eGameCamera(eString("$observer"));
        hero = new FakeController;
        camera->resetCamera();
        camera->requestController(hero.get(), true, false);
        frame();
    }
    // Pad state outlives the test, and a stick left pushed would steer the camera of the next one.
    void TearDown() override { resetPads(); }
    void frame(float step = 1.0f) { camera->updateCtrl(step, 0.0f); }
    // What a zone's trigger does: its stored action sends the message with its packet.
    void fromZone(Zone* zone, const char* message, eCameraZonePacket* packet = nullptr) {
        // The zone is passed to execute() so that the camera can tell which zone a hint belongs to
        // and can answer it. Leaving needs no packet, hence the null default.
        eAction action(camera.get(), eString(message), packet, 0.0f, false);
        action.execute(zone, zone);
    }
    // Delivers straight to the camera with no zone involved. A null parameter goes out as a plain
    // eMsg, which is how "shake" is sent without an amplitude.
    int send(const char* message, eRefCounter* parameter = nullptr) {
        if (parameter) {
            eRefMsg msg(eString(message), parameter);
            return camera->handleMsg(&msg);
        }
        eMsg msg{eString(message)};
        return camera->handleMsg(&msg);
    }

    eRef<eGameCamera> camera;
    eRef<FakeController> hero;
};

// Entering piles up first, again (both from z1) and second (from z2), with the last one current.
// Leaving z1 removes only its lowest entry, giving again, second. "disableHintZone" then takes the
// top entry, which is z2's, and again becomes current.
TEST_F(GameCameraView, ZoneHintsStackByZone) {
    eRef<eTransform> room(new eTransform(eString("room")));
    eRef<Zone> z1(new Zone("z1"));
    eRef<Zone> z2(new Zone("z2"));
    room->attachChild(z1.get(), -1);
    room->attachChild(z2.get(), -1);
    eRef<eCameraZonePacket> first(new eCameraZonePacket);
    eRef<eCameraZonePacket> again(new eCameraZonePacket);
    eRef<eCameraZonePacket> second(new eCameraZonePacket);
    hero->hints.clear();
    fromZone(z1.get(), "enterCameraZone", first.get());
    fromZone(z1.get(), "enterCameraZone", again.get());
    fromZone(z2.get(), "enterCameraZone", second.get());
    ASSERT_EQ(camera->hintStack().size(), 3u);
    EXPECT_EQ(hero->hints.back(), second.get());
    EXPECT_EQ(hero->hintZones.back(), room.get()) << "the transform above the zone";
    fromZone(z1.get(), "leaveCameraZone");
    ASSERT_EQ(camera->hintStack().size(), 2u);
    EXPECT_EQ(camera->hintStack()[0].packet.get(), again.get()) << "only the lower of z1's hints went";
    send("disableHintZone");
    ASSERT_EQ(camera->hintStack().size(), 1u);
    // Comparing the full list also shows that z2 was sent nothing when it was entered or when z1
    // was left.
    EXPECT_EQ(z2->heard, std::vector<std::string>{"disable"});
    EXPECT_EQ(hero->hints.back(), again.get());
}

// A leave from a zone without an entry is not ignored: it also drops the hint z1 still holds.
TEST_F(GameCameraView, LeavingAZoneNotOnTheStackEmptiesIt) {
    camera->setPlayerIndex(1);
    eRef<Zone> z1(new Zone("z1"));
    eRef<Zone> stranger(new Zone("stranger"));
    eRef<eCameraZonePacket> packet(new eCameraZonePacket);
    fromZone(z1.get(), "enterCameraZone", packet.get());
    testing::internal::CaptureStdout();
    fromZone(stranger.get(), "leaveCameraZone");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[MC2]::leaveHint(): Unable to pop. clearing everyting."), std::string::npos) << out;
    EXPECT_TRUE(camera->hintStack().empty());
    // Leaving with nothing on the stack still tells the controller there is no hint.
    hero->hints.clear();
    fromZone(z1.get(), "leaveCameraZone");
    ASSERT_EQ(hero->hints.size(), 1u);
    EXPECT_EQ(hero->hints[0], nullptr);
    EXPECT_EQ(hero->hintZones[0], nullptr);
}

// A shake's offset is the ramp's value times the amplitude, sampled before the slot's time moves
// on: the first frame gives 2 × 0 = 0, the second 2 × 1 = 2.
TEST_F(GameCameraView, ShakeSlotsPlayOnceAndScaleByAmplitude) {
    eRef<RampCtrl> ramp(new RampCtrl);
    camera->setShakeController(ramp.get());
    // The camera looks along +y with no turn, so the offset is along x as given.
    frame();
    // Measured with the ramp installed but no shake started, so later differences come from the
    // shake alone.
    const float rest = camera->getPosition().x;
    eRef<eFloat> two(new eFloat(2.0f));
    send("shake", two.get());
    frame();
    EXPECT_FLOAT_EQ(camera->getPosition().x - rest, 0.0f) << "time 0 of the ramp";
    frame();
    float one = camera->getPosition().x - rest;
    EXPECT_FLOAT_EQ(std::fabs(one), 2.0f) << "the amplitude doubles the offset at time 1";
    send("shake");
    send("shake");
    send("shake");
    // A time below 20 means the slot is still playing. Slot 0 is busy with the first shake, so the
    // next sends start slots 1 and 2 at time 0.
    EXPECT_LT(camera->shakeTime(0), 20.0f);
    EXPECT_EQ(camera->shakeTime(1), 0.0f);
    EXPECT_EQ(camera->shakeTime(2), 0.0f);
    // The youngest slots stand at time 0 and need 20 frames; 25 leave a margin.
    for (int i = 0; i < 25; ++i)
        frame();
    EXPECT_FLOAT_EQ(camera->getPosition().x, rest) << "every slot ran out after 20 frames";
}

TEST_F(GameCameraView, SpringShakeSwingsBackToRest) {
    frame();
    const ePoint3 rest = camera->getPosition();
    // The type of the parameter picks the kind of shake: an eFloat scales the ramp slots, an
    // eFloatTriple kicks the spring.
    eRef<eFloatTriple> kick(new eFloatTriple(ePoint3(0.0f, 1.0f, 0.0f)));
    send("shake", kick.get());
    frame();
    EXPECT_GT((camera->getPosition() - rest).length(), 1.0f);
    for (int i = 0; i < 400; ++i)
        frame();
    EXPECT_LT((camera->getPosition() - rest).length(), 0.01f);
}

// In the subjective view a left stick of 1.0 gives a pitch of 1.0 × 3 = 3.0. Outside it the right
// stick steers, untripled and with the sign turned: 1.0 gives -1.0. Each value is read after four
// frames, when the input must have settled exactly.
TEST_F(GameCameraView, SubjectiveViewSteersWithTheLeftStickTripled) {
    hero->subjective = true;
    getPad(0)->current.leftY = 1.0f;
    for (int i = 0; i < 4; ++i)
        frame();
    EXPECT_FLOAT_EQ(camera->getPitchInput(), 3.0f);
    EXPECT_EQ(camera->getZoomInput(), 0.0f);
    hero->subjective = false;
    getPad(0)->current.leftY = 0.0f;
    getPad(0)->current.rightY = 1.0f;
    for (int i = 0; i < 4; ++i)
        frame();
    EXPECT_FLOAT_EQ(camera->getPitchInput(), -1.0f) << "the right stick, pulled back, looks down";
    getPad(0)->current.rightY = 0.3f;
    for (int i = 0; i < 4; ++i)
        frame();
    EXPECT_EQ(camera->getPitchInput(), 0.0f) << "inside the dead zone";
}

TEST_F(GameCameraView, YawInputRisesWithTheStickAndDecaysToZero) {
    getPad(0)->current.rightX = -1.0f;
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_GT(camera->getYawInput(), 0.0f);
    getPad(0)->current.rightX = 0.0f;
    for (int i = 0; i < 200; ++i)
        frame();
    // An exact comparison: the decay has to end at zero, not just come close, or the camera would
    // keep creeping.
    EXPECT_EQ(camera->getYawInput(), 0.0f);
}

// One frame of pushing a pitch the controller refuses starts a full run of the icon, though the
// stick is released at once. Of the 71 samples 14 rise, 31 are full and 14 fall, which is 59; the
// other 12 are zero.
TEST_F(GameCameraView, SteeringIconFadesInHoldsAndFadesOut) {
    hero->pitch = false;
    std::vector<float> alpha;
    getPad(0)->current.rightY = 1.0f;
    frame();
    alpha.push_back(camera->iconAlpha());
    getPad(0)->current.rightY = 0.0f;
    for (int i = 0; i < 70; ++i) {
        frame();
        alpha.push_back(camera->iconAlpha());
    }
    int rising = 0;
    int full = 0;
    int falling = 0;
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        // Partly visible samples count as rising until the first full one and as falling after it.
        // Zero samples are not counted.
        if (alpha[i] == 1.0f)
            ++full;
        else if (alpha[i] > 0.0f)
            ++(full == 0 ? rising : falling);
    }
    EXPECT_EQ(rising, 14);
    EXPECT_EQ(full, 31);
    EXPECT_EQ(falling, 14);
    EXPECT_EQ(alpha.back(), 0.0f);
    // Held there, it stays.
    getPad(0)->current.rightY = 1.0f;
    // Longer than the 59 visible frames of a single run, so an icon that ignored the held stick
    // would have faded by now.
    for (int i = 0; i < 100; ++i)
        frame();
    EXPECT_EQ(camera->iconAlpha(), 1.0f);
    // Hides the icon within one frame, with no fade-out. The stick stays pushed, so enabling it
    // again brings the icon back without new input.
    send("disableSteeringImpossibleIcon");
    frame();
    EXPECT_EQ(camera->iconAlpha(), 0.0f);
    send("enableSteeringImpossibleIcon");
    frame();
    EXPECT_GT(camera->iconAlpha(), 0.0f);
}

TEST_F(GameCameraView, SteeringSwitchedOffClearsTheInput) {
    hero->steer = false;
    getPad(0)->current.rightX = -1.0f;
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(camera->getYawInput(), 0.0f);
    EXPECT_EQ(camera->iconAlpha(), 0.0f) << "not asked to show the icon";
    // Changed while the stick is still held: the camera asks the controller again on the next
    // frame.
    hero->canShowIconIfSteeringDisabled = true;
    frame();
    EXPECT_GT(camera->iconAlpha(), 0.0f);
}

TEST_F(GameCameraView, ScriptMessagesTheCameraDoesNotKnowGoToTheGameTarget) {
    EXPECT_TRUE(hero->isSphereBound());
    EXPECT_EQ(send("disableSphBound"), 1);
    EXPECT_FALSE(hero->isSphereBound()) << "the follow camera's own message";
    testing::internal::CaptureStdout();
    // Unlike the message above, this one is answered by the camera itself, which only logs that it
    // is deprecated.
    EXPECT_EQ(send("look_at_nothing"), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("eGameCamera::setLookAtTarget(): deprecated."),
              std::string::npos);
}

// The fixture's frame already made the first cut-in, so a cut while on the game camera leaves the
// count at 1. With a blend to another camera under way the same message cuts for real: the count
// goes to 2 and the slave camera is dropped from the ring. No frame runs in between, so the
// messages take effect at once.
TEST_F(GameCameraView, CutBackToTheGameCameraOnlyFromASceneCameraOrABlend) {
    send("cut_to_game_camera");
    EXPECT_EQ(hero->cutIns, 1) << "already on the game camera: only the first cut-in";
    eRef<eCamera> placed(new eCamera(eString("placed")));
    placed->setCameraCtrl(new PlaceAt(ePoint3(10.0f, 0.0f, 0.0f)));
    placed->setLookAtHero(false);
    eRefMsg blend(eString("blend_to_camera"), placed.get());
    camera->handleMsg(&blend);
    EXPECT_EQ(camera->getSlaveCamera(), placed.get());
    send("cut_to_game_camera");
    EXPECT_EQ(hero->cutIns, 2);
    ASSERT_EQ(camera->ringCount(), 1);
    EXPECT_EQ(camera->getSlaveCamera(), nullptr);
}

TEST_F(GameCameraView, InCameraDebugModeTheVisibleCameraIsLeftToTheDebugControls) {
    hero->pos = ePoint3(10.0f, 20.0f, 30.0f);
    frame();
    EXPECT_EQ(camera->getPosition(), hero->pos);
    ASSERT_NE(camera->getCameraCtrl(), nullptr);
    // Static, so the mode is not tied to this camera and has to be switched off again before the
    // test ends.
    eGameCamera::cameraDebugOn();
    EXPECT_EQ(camera->getCameraCtrl(), nullptr) << "the free-fly controls may move it";
    camera->setPosition(ePoint3(-5.0f, 0.0f, 0.0f));
    hero->pos = ePoint3(40.0f, 0.0f, 0.0f);
    frame();
    EXPECT_EQ(camera->getPosition(), ePoint3(-5.0f, 0.0f, 0.0f)) << "the free camera stays";
    eGameCamera::cameraDebugOff();
    // The controller is back in place and the camera goes to where the hero is now, (40, 0, 0),
    // not to where it was when the mode began.
    frame();
    EXPECT_EQ(camera->getPosition(), hero->pos);
}

// Does without the fixture, whose SetUp would already have used up the first update. The hint has
// to arrive before that update to count as present.
TEST(GameCameraStart, AHintPresentOnTheFirstUpdateCutsTheControllerIn) {
    eRef<eGameCamera> camera(new eGameCamera);
    eRef<FakeController> hero(new FakeController);
    camera->resetCamera();
    eRef<eCameraZonePacket> packet(new eCameraZonePacket);
    eRef<eTransform> zone(new eTransform(eString("zone")));
    eRefMsg enter(eString("enterCameraZone"), packet.get());
    zone->send(camera.get(), &enter);
    camera->requestController(hero.get(), true, false);
    camera->updateCtrl(1.0f, 0.0f);
    ASSERT_FALSE(hero->hints.empty());
    EXPECT_EQ(hero->hints.front(), packet.get()) << "told the hint as it became current";
    EXPECT_EQ(hero->cutIns, 2) << "once for the hint on the first update, once for taking over";
    zone->send(camera.get(), &enter);
    EXPECT_EQ(hero->cutIns, 2) << "after the first update a hint no longer cuts";
}

// No updateCtrl() call is made: restoring alone installs the controller and runs one complete
// track, step and end with a step of 0, so the camera is placed while its clock stays at 0.
TEST(GameCameraStart, RestoringTheSceneSwitchesInAndEvaluatesWithoutTime) {
    eRef<eGameCamera> camera(new eGameCamera);
    eRef<FakeController> hero(new FakeController(ePoint3(5.0f, 0.0f, 0.0f)));
    camera->resetCamera();
    camera->requestController(hero.get(), true, false);
    camera->restoreInitialState(nullptr);
    EXPECT_EQ(camera->gameController(), hero.get());
    ASSERT_EQ(camera->ringCount(), 1);
    EXPECT_EQ(camera->clock(), 0.0f);
    EXPECT_EQ(camera->getPosition(), hero->pos);
    EXPECT_EQ(hero->tracks, 1);
    EXPECT_EQ(hero->ends, 1);
    ASSERT_EQ(hero->steps.size(), 1u);
    EXPECT_EQ(hero->steps[0], 0.0f);
}

// Kept outside the test because miscValue is handed over as a plain function and cannot capture
// the current case.
const char* theNearText = "16";

// Overrides only "nearPlane"; other keys get their fallback, so the camera sees its usual defaults
// for them.
eString miscValue(const char* key, const char* fallback) {
    return std::string(key) == "nearPlane" ? eString(theNearText) : eString(fallback);
}

// With a near plane of 16, an option of 50000 lies beyond it and becomes the far plane. An option
// of 8 does not, so the far plane stays at 110000.
TEST(GameCameraPlanes, FarPlaneOptionAppliesOnlyBeyondTheNearPlane) {
    struct Case {
        const char* level;
        const char* option;
        float near;
        float far;
    };
    setMaterialSettingsSource({nullptr, miscValue});
    for (Case c : {Case{"16", "-fp=50000", 16.0f, 50000.0f}, Case{"16", "-fp=8", 16.0f, 110000.0f}}) {
        theNearText = c.level;
        eRef<eString2> text(new eString2(eString(c.option)));
        eRefMsg option(eString("parseOption"), text.get());
        // Called on the type with a null object: the option is stored for the class before any
        // camera of this case exists.
        EXPECT_EQ(eGameCamera::typeInfo.handler()(nullptr, &option), 1) << c.option;
        eRef<eGameCamera> camera(new eGameCamera);
        camera->registerObject();
        camera->resetCamera();
        EXPECT_EQ(camera->getNear(), c.near) << c.option;
        EXPECT_EQ(camera->getFar(), c.far) << c.option;
        eRef<eFloat> near(new eFloat(5.0f));
        // A near plane set by message lasts until the next resetCamera(), which reads the level's
        // value again: 16, then 5, then 16.
        eRefMsg setNear(eString("setNear"), near.get());
        testing::internal::CaptureStdout();
        camera->handleMsg(&setNear);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("me->depthNear = "), std::string::npos);
        EXPECT_EQ(camera->getNear(), 5.0f);
        camera->resetCamera();
        EXPECT_EQ(camera->getNear(), c.near) << "the level's value again";
        camera->unregisterObject();
    }
    // Option and settings source outlive the cameras. Without these two calls later tests would
    // inherit the last case's far plane option and near plane text.
    eGameCamera::setOptionFarPlane(0.0f);
    setMaterialSettingsSource({});
}

} // namespace
