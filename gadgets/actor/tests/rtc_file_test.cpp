/*
 * Plays a 30-frame cutscene from in-memory files on a small scene and checks what binding,
 * playing, stopping and ending do to the actor, the camera rig, an observer and the music. The
 * fixture sets up the scene and the files, begun() brings a gadget to the point where play() can
 * be called, and frame() moves stream, clock and scene on together. The playing name, the current
 * scene, the observer lookup and the music driver are shared by the whole process, so a test has
 * to leave them clear for the next one.
 */
#include "engine/scene/core/group.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/camera.h"
#include "engine/scene/nodes/path_cam_ctrl.h"
#include "gadgets/actor/actor_gadget_classes.h"
#include "gadgets/actor/rapid_camera_change.h"
#include "gadgets/actor/rtc_ctrl.h"
#include "gadgets/actor/rtc_file.h"
#include "gadgets/actor/tests/actor_class_table.h"
#include "gadgets/actor/tests/rtc_test_support.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/memory.h"
#include "sound/music_driver.h"
#include "testing/file_layer_test.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace rtc_test;

// A pivot that notes the messages it gets.
class RecordingPivot : public ePivot {
public:
    explicit RecordingPivot(const char* name) : ePivot(eString(name)) {}
    // Notes the name first and then passes the message on, so the base class still handles it. The
    // name becomes a std::string of its own and stays readable once the message is gone.
    int handleMsg(eMsg* msg) override {
        received.push_back(msg->name().c_str());
        return ePivot::handleMsg(msg);
    }
    std::vector<std::string> received;
};

class RtcFileTest : public FileLayerTest {
protected:
    static void SetUpTestSuite() {
        bindActorGadgetClassTable();
        tempArea_init();
    }

    void SetUp() override {
        scene = new eScene();
        eScene::setCurrent(scene);
        hero = new RecordingPivot("Hero");
        scene->attachChild(hero);
        bip = new eTransform(eString("Bip01"));
        hand = new eTransform(eString("Hand"));
        hero->attachChild(bip);
        hero->attachChild(hand);
        // The recorded y of the hero is 200 in every frame, so this pose cannot be mistaken for a
        // played one when stop() has to restore it.
        hero->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(7, 8, 9)));
        // Set beforehand because play() clears this flag and stop() has to bring it back.
        hero->setFlags(eNode::CTRL_COMBINE, true);
        hand->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(1, 1, 1)));
        // Both file names carry the stem that begun() gives as rtcName. The header announces 30
        // frames and the data file supplies the same 30.
        put("local/voices/en/cut.esrtch", header(30, actors));
        put("local/voices/en/cut.esrtcd", dataFile(30));
    }
    void TearDown() override {
        // The gadget ends while the scene and its actors still exist. A test that has already
        // ended or given up its gadget sets the reference to null, which skips this step.
        if (gadget) {
            gadget->end(nullptr, nullptr);
            gadget = nullptr;
        }
        theMusicDriver().stop();
        theMusicDriver().clearTracks();
        eScene::setCurrent(nullptr);
        scene = nullptr;
    }

    // The fixture's reference keeps the returned pointer valid. It is set before begin(), so when
    // start-up ends in a fatal message the gadget is still held and the test has to clear it.
    eRtcFile* begun() {
        gadget = new eRtcFile();
        gadget->rtcName = "cut";
        gadget->begin(nullptr, nullptr);
        gadget->restart();
        return gadget;
    }
    // One frame: the stream, then one sub-step of the clock and of the scene.
    void frame() {
        // The clock counts recorded frames, so a thirtieth of a second of sound goes with an
        // advance of 1.0. The stream steps first because the clock does not run until a subpacket
        // has arrived.
        theMusicDriver().frameStep(1.0f / 30.0f);
        gadget->advance(1.0f);
        scene->update(1.0f, 0.0f);
    }

    // The numbers are byte offsets into the frame record for position, rotation, scale and value,
    // then the rest x; 0xFFFF means no such channel. "$mh" and "Bip01" both read their position at
    // 24, so the hero's root and its child show the same local x.
    std::vector<RtcActor> actors = {
        {"RTC_", {{"Camera01", 0, 36, 0xFFFF, 64, 1.0f}, {"Camera01.Target", 12, 44, 0xFFFF, 0xFFFF, 2.0f}}},
        {"Hero", {{"$mh", 24, 52, 60, 0xFFFF, 3.0f}, {"Bip01", 24, 0xFFFF, 0xFFFF, 68, 4.0f}}}};
    eRef<eScene> scene;
    eRef<RecordingPivot> hero;
    eRef<eTransform> bip;
    eRef<eTransform> hand;
    eRef<eRtcFile> gadget;
};

TEST_F(RtcFileTest, PlayDrivesTheActorAndTheRigAndStopRestoresTheActorExactly) {
    OutputCapture out(1);
    eRtcFile* rtc = begun();
    EXPECT_TRUE(rtc->isBound());
    // Actor 0 is the entry of the camera rig, so the hero is actor 1.
    EXPECT_EQ(rtc->boundActor(1), hero.get());
    ASSERT_TRUE(rtc->camera());
    EXPECT_EQ(rtc->camera()->getName(), "RTC_Camera:cut");
    EXPECT_EQ(rtc->cameraTarget()->getName(), "RTC_Camera:cut.Target");
    EXPECT_EQ(rtc->camera()->getParent(), scene.get());
    ASSERT_TRUE(rtc->camera()->getCameraCtrl());
    EXPECT_TRUE(rtc->camera()->getCameraCtrl()->isKindOf(&ePathCamCtrl::typeInfo));

    const std::uint32_t flagsBefore = hero->getFlags();
    rtc->play();
    EXPECT_TRUE(rtc->isPlaying());
    EXPECT_TRUE(rtc->isStarting());
    EXPECT_FALSE(hero->hasFlags(eNode::CTRL_COMBINE));
    EXPECT_EQ(eRtcFile::playingName(), "cut");
    EXPECT_EQ(hero->received, (std::vector<std::string>{"rtcStarted"}));
    // The controllers follow the channels: "$mh" has a position and drives the hero's placement,
    // "Bip01" has a value at 68 and gets a visibility controller, and "Hand" is not in the header
    // and gets none.
    EXPECT_TRUE(hero->getSRPCtrl()->isKindOf(&eRtcSRPCtrl::typeInfo));
    EXPECT_TRUE(bip->getVisCtrl()->isKindOf(&eRtcVisCtrl::typeInfo));
    EXPECT_EQ(hand->getSRPCtrl(), nullptr);

    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_FALSE(rtc->isStarting());
    // The stream's first subpacket arrives before the first sub-step, so the clock ran ten frames.
    EXPECT_FLOAT_EQ(rtc->getRemainingTime(), 20.0f);
    // The pose is that of frame 10: x is the frame index, and y is 200 because the node's position
    // is the third in the record.
    EXPECT_FLOAT_EQ(hero->getLocalSRP().position.x, 10.0f);
    EXPECT_FLOAT_EQ(hero->getWorldSRP().position.y, 200.0f);
    EXPECT_FLOAT_EQ(bip->getLocalSRP().position.x, 10.0f);
    // A node without an object keeps its place relative to the driven root.
    EXPECT_FLOAT_EQ(hand->getLocalSRP().position.x, 1.0f);
    EXPECT_FLOAT_EQ(rtc->camera()->getLocalSRP().position.x, 10.0f);

    // Twenty more frames reach the end. The bound of 30 keeps the test from hanging if the end is
    // never reported.
    for (int i = 0; i < 30 && !rtc->isEnding(); ++i)
        frame();
    EXPECT_TRUE(rtc->isEnding());
    EXPECT_FLOAT_EQ(rtc->getRemainingTime(), 0.0f);
    // The clock runs to 30 but the frames are numbered 0 to 29, so the pose held at the end is
    // that of frame 29.
    EXPECT_FLOAT_EQ(hero->getLocalSRP().position.x, 29.0f);

    rtc->stop();
    EXPECT_FALSE(rtc->isPlaying());
    EXPECT_EQ(eRtcFile::playingName(), "");
    // Compared without tolerance: the saved pose has to come back as it was, not recomputed from
    // world space.
    EXPECT_EQ(hero->getLocalSRP(), eSRP(1.0f, eQuat::identity(), ePoint3(7, 8, 9)));
    EXPECT_EQ(hero->getFlags(), flagsBefore);
    EXPECT_EQ(hero->getSRPCtrl(), nullptr);
    EXPECT_EQ(bip->getVisCtrl(), nullptr);
    EXPECT_EQ(hero->received, (std::vector<std::string>{"rtcStarted", "rtcEnded"}));
    EXPECT_FALSE(theMusicDriver().isPlaying());
    const std::string printed = out.finish();
    EXPECT_NE(printed.find("INFO: eRtcFile::play(): cut\n"), std::string::npos);
    EXPECT_NE(printed.find("INFO: eRtcFile::stop(): cut\n"), std::string::npos);
}

// The level's own observer (viewer mode) takes the cutscene camera's view once, at the cut: it
// must be the view the cutscene opens with, the rig at its rest pose, not the new camera's origin.
TEST_F(RtcFileTest, AnObserverCutToTheCameraTakesTheOpeningView) {
    OutputCapture out(1);
    // Static, so that the lambda below can reach it without a capture.
    static eObserver* viewer = nullptr;
    eRef<eObserver> observer(new eObserver(eString("front")));
    scene->attachChild(observer.get());
    // Away from the rig and from the origin, so the observer has to move to pass.
    observer->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, -500, 100)));
    viewer = observer.get();
    setObserverLookup([] { return viewer; });
    eRtcFile* rtc = begun();
    rtc->play();
    // The lookup is global and the observer dies with this test, so both are cleared before a
    // later test could ask for it.
    setObserverLookup(nullptr);
    viewer = nullptr;
    // Camera01 rests at x 1 and its target at x 2.
    EXPECT_EQ(observer->getLocalSRP().position, ePoint3(1, 0, 0));
    EXPECT_FLOAT_EQ(observer->getForward().x, 1.0f);
    EXPECT_FLOAT_EQ(observer->getForward().y, 0.0f);
    EXPECT_FLOAT_EQ(observer->getForward().z, 0.0f);
    rtc->stop();
}

// The second play() runs a full stop() before it starts: the actor hears "rtcEnded" between two
// "rtcStarted", and the clock is back at zero with 30 frames remaining.
TEST_F(RtcFileTest, PlayingAgainRestartsFromFrameZeroAndOnlyTheFirstStartsMusicIsResumed) {
    OutputCapture out(1);
    // Four tracks, so that index 3, played below, exists.
    for (int track = 0; track < 4; ++track) {
        put("local/music/wii/t" + std::to_string(track) + ".raw", Bytes(40000, 1));
        theMusicDriver().addTrack(("t" + std::to_string(track)).c_str());
    }
    theMusicDriver().play(3);
    eRtcFile* rtc = begun();
    rtc->play();
    EXPECT_EQ(theMusicDriver().current(), -1);
    for (int i = 0; i < 5; ++i)
        frame();
    rtc->play();
    EXPECT_TRUE(rtc->isStarting());
    EXPECT_FLOAT_EQ(rtc->getRemainingTime(), 30.0f);
    EXPECT_EQ(hero->received, (std::vector<std::string>{"rtcStarted", "rtcEnded", "rtcStarted"}));
    frame();
    EXPECT_FLOAT_EQ(hero->getLocalSRP().position.x, 1.0f);
    rtc->stop();
    // The music of the first start was resumed by the stop inside the second; this stop resumes none.
    EXPECT_EQ(theMusicDriver().current(), -1);
    EXPECT_EQ(hero->getLocalSRP().position, ePoint3(7, 8, 9));
    const std::string printed = out.finish();
    const std::string started = "INFO: eMusicDriver::play(): music/wii/t3.raw\n";
    // The track is started twice, once by the test itself and once when the second play() stops
    // the first run. A third line would mean that the last stop() had resumed music too.
    const std::size_t first = printed.find(started);
    ASSERT_NE(first, std::string::npos) << printed;
    EXPECT_NE(printed.find(started, first + 1), std::string::npos) << printed;
    EXPECT_EQ(printed.find(started, printed.find(started, first + 1) + 1), std::string::npos) << printed;
}

// Unlike stop(), end() restores no pose and sends no "rtcEnded"; it does free the playing name, so
// another cutscene can start.
TEST_F(RtcFileTest, EndingTheGadgetLeavesTheActorsAsTheyAre) {
    OutputCapture out(1);
    eRtcFile* rtc = begun();
    rtc->play();
    for (int i = 0; i < 5; ++i)
        frame();
    const eSRP moved = hero->getLocalSRP();
    rtc->end(nullptr, nullptr);
    // Cleared so that TearDown() does not end the gadget a second time.
    gadget = nullptr;
    EXPECT_EQ(hero->getLocalSRP(), moved);
    EXPECT_EQ(hero->received, (std::vector<std::string>{"rtcStarted"}));
    EXPECT_EQ(eRtcFile::playingName(), "");
    out.finish();
}

// "-debugrtc": the binding table, and at play the nodes of the driven actors that the cutscene has
// no object for, by kind (the hero's root is driven through "$mh" and is not among them).
TEST_F(RtcFileTest, DebugOutputListsTheBindingAndTheNodesWithoutObjects) {
    // A child of the scene and not of the hero, so it must not appear in the counts; "others"
    // stays at 0/0.
    scene->attachChild(new eCamera(eString("unrelated")));
    hand->attachChild(new eGroup);
    setRtcDebug(true);
    OutputCapture out(1);
    begun()->play();
    setRtcDebug(false);
    const std::string printed = out.finish();
    EXPECT_NE(printed.find("INFO:                            cut:    RTC_ - 'Camera01'\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("                                         Hero - 'Hero' extra rtc actor\n"),
              std::string::npos)
        << printed;
    // Below the hero are two transforms, of which "Hand" has no object, and the one unnamed group,
    // which has none either.
    EXPECT_NE(printed.find(
                  "INFO: Missing elements: 1/2 xforms, 1/1 groups, 0/0 meshes, 0/0 splines, 0/0 others.\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find(" ms for controller setup\n"), std::string::npos) << printed;
}

TEST_F(RtcFileTest, BindingFaults) {
    OutputCapture out(1);
    OutputCapture dialogs(2);
    // The camera stays but its target no longer carries the camera's name plus ".Target", which is
    // how the pair is matched.
    actors[0].objects[1].name = "Camera01.Aim";
    put("local/voices/en/cut.esrtch", header(30, actors));
    EXPECT_NE(fatalMessage([&] { begun(); }).find("Target 'Camera01.Target' not found."), std::string::npos);
    // Start-up was cut short by the fatal message, so the gadget is dropped here and TearDown()
    // does not call end() on it.
    gadget = nullptr;

    // Renaming the rig's entry causes two reports: no camera is found, and "Crowd" is looked up as
    // an ordinary actor and found nowhere.
    actors[0].name = "Crowd";
    put("local/voices/en/cut.esrtch", header(30, actors));
    const std::string message = fatalMessage([&] { begun(); });
    EXPECT_NE(message.find("Camera 'RTC_Camera*' not found."), std::string::npos) << message;
    gadget = nullptr;
    const std::string printed = out.finish() + dialogs.finish();
    EXPECT_NE(
        printed.find("cut: Rtc Extra Actor with prefix 'Crowd' not found / Customization Actor with prefix "
                     "'Crowd' not defined in any customization bank."),
        std::string::npos)
        << printed;

    // Uses the standard actors, since the fixture's own list has been altered above. The version
    // is the single fault left.
    put("local/voices/en/cut.esrtch", header(30, standardActors(), 7));
    EXPECT_NE(
        fatalMessage([&] { begun(); }).find("voices\\en\\cut.esrtch: Wrong version. (got v7, required v3)."),
        std::string::npos);
    gadget = nullptr;
}

TEST_F(RtcFileTest, ASecondCutsceneCannotPlayWhileOneDoes) {
    OutputCapture out(1);
    eRtcFile* first = begun();
    first->play();
    // Binding a second gadget to the same actors is allowed; the conflict is raised at play(),
    // while the first still holds the playing name.
    eRef<eRtcFile> second(new eRtcFile());
    second->rtcName = "cut";
    second->begin(nullptr, nullptr);
    second->restart();
    EXPECT_NE(fatalMessage([&] {
                  second->play();
              }).find("Can't play rtc 'cut',\nbecause system is already\nplaying rtc 'cut'."),
              std::string::npos);
    // The fixture tracks the first gadget alone, so the second has to be ended by hand.
    second->end(nullptr, nullptr);
    out.finish();
}

} // namespace
