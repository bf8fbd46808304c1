/*
 * Checks the second camera target, the lookup of an actor's game camera, and the camera shaker by
 * sending script messages and reading what a recording observer heard. The fixture installs the
 * player table and slot lookup, and tests steer the result by changing their fields. For shakes, a
 * link writes each loan of a controller into the same list as the camera's messages, so one
 * comparison covers both content and order. Shake archives are put into the resource cache under a
 * name before the shaker's begin looks them up.
 */
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_passes.h"
#include "gadgets/camera/tests/camera_gadget_fixture.h"
#include "lang/boxes.h"

#include <gtest/gtest.h>

namespace {

using namespace camera_gadget_test;

// The reference keeps the message alive until handleMsg returns. The cast gives both branches of
// the conditional the common type eMsg*. Callers here expect -1 for a message that was not handled
// or changed nothing.
int sendTo(Gadget* gadget, const char* name, eRefCounter* argument = nullptr) {
    eRef<eMsg> msg(argument ? static_cast<eMsg*>(new eRefMsg(eString(name), argument)) : new eMsg(name));
    return gadget->handleMsg(msg);
}

using SecondCameraTarget = CameraGadgetTest;

TEST_F(SecondCameraTarget, ActivateAndPassivateAnswerOnlyWhenTheyChangeSomething) {
    eRef<eSecondCameraTarget> target(new eSecondCameraTarget);
    target->begin(rider, nullptr);
    struct Case {
        const char* message;
        int answer;
        bool active;
    } cases[] = {
        {"passivate", -1, false}, {"activate", 1, true},    {"activate", -1, true},
        {"passivate", 1, false},  {"passivate", -1, false},
    };
    // The rows run on one target, so their order matters: each starts from the state the row
    // before left. The second "activate" answers -1 because the first already made the target
    // active.
    for (const Case& c : cases) {
        EXPECT_EQ(sendTo(target.get(), c.message), c.answer) << c.message;
        EXPECT_EQ(target->active, c.active) << c.message;
    }
}

TEST_F(SecondCameraTarget, RestartAnnouncesItselfToTheCurrentObserverAndStandsDown) {
    eRef<eSecondCameraTarget> target(new eSecondCameraTarget);
    target->begin(rider, nullptr);
    // Set by hand so that the check after restart proves the flag was cleared, not that it was
    // never set.
    target->active = true;
    target->restart();
    EXPECT_FALSE(target->active);
    ASSERT_EQ(camera->heard, std::vector<std::string>{"set2ndTarget:eSecondCameraTarget"});

    // Changes the position within a copy of the local transform, so rotation and scale stay. The
    // world transform must then be updated before the target point is read.
    eSRP srp = rider->getLocalSRP();
    srp.position = ePoint3(10.0f, 20.0f, 30.0f);
    rider->setSRP(srp);
    rider->updateWorldSRP();
    EXPECT_EQ(target->getTargetPoint(), ePoint3(10.0f, 20.0f, 30.0f));
}

TEST_F(SecondCameraTarget, YawStepIsABlendableValue) {
    eRef<eSecondCameraTarget> target(new eSecondCameraTarget);
    target->begin(rider, nullptr);
    target->restart();
    // The default is in force after restart; "_set" replaces it with the boxed value and
    // "_setDefault" brings 0.01 back.
    EXPECT_FLOAT_EQ(target->yawStep.get(), 0.01f);
    EXPECT_EQ(sendTo(target.get(), "yawStep_set", new eFloat(0.5f)), 1);
    EXPECT_FLOAT_EQ(target->yawStep.get(), 0.5f);
    EXPECT_EQ(sendTo(target.get(), "yawStep_setDefault"), 1);
    EXPECT_FLOAT_EQ(target->yawStep.get(), 0.01f);
}

TEST_F(CameraGadgetTest, TheGameCameraIsTheObserverOfTheOwnersView) {
    eRef<RecordingCamera> first(new RecordingCamera), second(new RecordingCamera);
    eRef<eCameraUser> user(new eCameraUser);
    user->begin(rider, nullptr);
    struct Case {
        const char* what;
        int observers, slot, net;
        eObserver* found;
    } cases[] = {
        {"no player table: the application's", 0, 0, -1, camera.get()},
        {"player 0", 2, 0, -1, first.get()},
        {"player 1", 2, 1, -1, second.get()},
        {"nobody's actor: player 0", 2, -1, -1, first.get()},
        {"net view 1", 2, 1, 0, second.get()},
        {"no net view", 2, -1, 0, nullptr},
    };
    // The fixture registered pointers to views and slots, so changing their fields is enough for
    // the next lookup. Slot -1 falls back to player 0 outside a network game, but finds no
    // observer once net is 0.
    for (const Case& c : cases) {
        views.count = c.observers;
        views.observers[0] = c.observers ? first.get() : nullptr;
        views.observers[1] = c.observers ? second.get() : nullptr;
        slots.slot = c.slot;
        views.net = c.net;
        EXPECT_EQ(user->findGameCamera(), c.found) << c.what;
    }
}

// Tells which observer is the game camera and keeps every loan of a shake controller.
class LendingLink : public eGameCameraLink {
public:
    explicit LendingLink(RecordingCamera* camera) : _camera(camera) {}
    // Null is refused explicitly, so a lookup that found no observer can never count as the game
    // camera.
    bool isGameCamera(eObserver* observer) override { return observer && observer == _camera; }
    // Writes to the camera's own list, which places each loan and return in sequence with the
    // messages. A null controller stands for giving the camera its own shake back.
    void setShakeController(eObserver* camera, ePoint3Ctrl* controller) override {
        EXPECT_EQ(camera, _camera);
        _camera->heard.push_back(controller ? "lend " + std::string(controller->getTypeInfo()->name())
                                            : "lend own");
    }

private:
    RecordingCamera* _camera;
};

class ShakeCtrl : public eCtrl<ePoint3> {
public:
    ePoint3 evaluate(float frame) override { return ePoint3(frame, 0.0f, 0.0f); }
};

// Keys a whole transform rather than combining a position.
class WholeSRPCtrl : public eCtrl<eSRP> {
public:
    eSRP evaluate(float) override { return eSRP::identity(); }
};

// An effect archive's content as the cache would give it: a group holding `dummy` when not null.
void cacheShakeArchive(const char* name, eNode* dummy) {
    eRef<eGroup> root(new eGroup(eString("fx")));
    // A null dummy leaves the group empty, which makes the archive whose dummy cannot be found.
    if (dummy)
        root->attachChild(dummy);
    theFactory.add(name, root.get(), loadFxProxy);
}

using CameraShaker = CameraGadgetTest;

TEST_F(CameraShaker, EveryFormOfShakeReachesTheCameraUnchangedBetweenALoanAndItsReturn) {
    LendingLink link(camera.get());
    setGameCameraLink(&link);
    auto* dummy = new eTransform(eString("+Dummy01"));
    // Only the third part is set, the one that takes a position controller; this is what the
    // shaker is expected to lend.
    dummy->setSRPCtrl(new eSRPCombineCtrl(nullptr, nullptr, new ShakeCtrl));
    cacheShakeArchive("wobble.ar", dummy);
    for (const char* name : {"", "wobble.ar"}) {
        eRef<eCameraShaker> shaker(new eCameraShaker);
        // Must be set before begin, which is where the archive is looked up and its controller
        // taken.
        shaker->ctrlName = eString(name);
        shaker->begin(rider, nullptr);
        const std::string lent =
            *name ? "lend " + std::string(shaker->shakeController->getTypeInfo()->name()) : "lend own";
        eRefCounter* arguments[] = {nullptr, new eFloat(2.0f), new eFloatTriple(ePoint3(1.0f, 0.0f, 0.0f))};
        for (eRefCounter* argument : arguments) {
            camera->heard.clear();
            // Built here instead of through sendTo, because the test needs the pointer to check
            // that the camera received the very same message object.
            eRef<eMsg> msg(argument ? static_cast<eMsg*>(new eRefMsg(eString("shake"), argument))
                                    : new eMsg("shake"));
            // Differs from the recording camera's usual answer of 1, so getting 7 back shows that
            // the shaker passes the camera's answer on.
            camera->answer = 7;
            EXPECT_EQ(shaker->handleMsg(msg), 7);
            EXPECT_EQ(camera->lastMsg, msg.get());
            const std::string heard =
                argument ? "shake:" + std::string(argument->getTypeInfo()->name()) : "shake";
            EXPECT_EQ(camera->heard, (std::vector<std::string>{lent, heard, "lend own"})) << name;
        }
    }
}

TEST_F(CameraShaker, WithoutAGameCameraTheShakeIsNotHandled) {
    eRef<eCameraShaker> shaker(new eCameraShaker);
    shaker->begin(rider, nullptr);
    // The recording camera is a plain observer, not a game camera.
    EXPECT_EQ(sendTo(shaker.get(), "shake"), -1);
    EXPECT_TRUE(camera->heard.empty());
    // The link now knows the game camera, but a network game with player slot -1 yields no
    // observer, so the shake is still refused and nothing is lent.
    views.net = 0;
    slots.slot = -1;
    LendingLink link(camera.get());
    setGameCameraLink(&link);
    EXPECT_EQ(sendTo(shaker.get(), "shake"), -1);
    EXPECT_TRUE(camera->heard.empty());
}

TEST_F(CameraShaker, AMalformedShakeArchiveIsFatal) {
    // All three nodes carry the name the shaker searches for, so the search succeeds and the later
    // checks on node type and controller are the ones that fail.
    auto* plainGroup = new eGroup(eString("+Dummy01"));
    auto* bareTransform = new eTransform(eString("+Dummy01"));
    auto* keyedTransform = new eTransform(eString("+Dummy01"));
    keyedTransform->setSRPCtrl(new WholeSRPCtrl);
    struct Case {
        const char* archive;
        eNode* dummy;
        const char* error;
    } cases[] = {
        {"none.ar", nullptr, "none.ar: dummy '+Dummy01' not found."},
        {"group.ar", plainGroup, "group.ar: dummy '+Dummy01' must be eTransform."},
        {"bare.ar", bareTransform, "bare.ar: xform of dummy '+Dummy01' hasn't eSRPCombineCtrl."},
        {"keyed.ar", keyedTransform, "keyed.ar: xform of dummy '+Dummy01' hasn't eSRPCombineCtrl."},
    };
    // Each archive gets further than the one before: no dummy, wrong node type, no controller,
    // wrong kind of controller. The error is matched as part of the message, so text around it
    // does not matter.
    for (const Case& c : cases) {
        cacheShakeArchive(c.archive, c.dummy);
        eRef<eCameraShaker> shaker(new eCameraShaker);
        shaker->ctrlName = eString(c.archive);
        std::string message = fatalMessage([&] { shaker->begin(rider, nullptr); });
        EXPECT_NE(message.find(c.error), std::string::npos) << message;
    }
}

} // namespace
