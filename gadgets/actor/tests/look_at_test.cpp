#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/app/net_link.h"
#include "engine/material/material.h"
#include "engine/model/model.h"
#include "engine/model/model_set.h"
#include "engine/model/pose_view.h"
#include "engine/scene/core/extra_ctrls.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/mesh_draw_link.h"
#include "engine/scene/nodes/recording_draw.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/window/window.h"
#include "gadgets/actor/actor_gadget_classes.h"
#include "gadgets/actor/look_at_gadgets.h"
#include "gadgets/actor/roll_ctrl.h"
#include "gadgets/actor/tests/actor_class_table.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/pad_gadget.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr float PI = 3.14159265f;

float dot(const eQuat& a, const eQuat& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

float degreesBetween(const eQuat& a, const eQuat& b) {
    return 2.0f * std::acos(std::fmin(1.0f, std::fabs(dot(a, b)))) * 180.0f / PI;
}

void expectSameTurn(const eQuat& a, const eQuat& b, const std::string& what) {
    EXPECT_LT(degreesBetween(a, b), 0.05f) << what;
}

class RecordingActor : public Actor {
public:
    int handleMsg(eMsg* msg) override {
        received.push_back(std::string(msg->name().c_str()));
        if (msg->isKindOf(&eRefMsg::typeInfo))
            objects.push_back(static_cast<eRefMsg*>(msg)->object());
        return 1;
    }
    std::vector<std::string> received;
    std::vector<eRefCounter*> objects;
};

class HeroLink : public eRuntimeLink {
public:
    Actor* currentHero() override { return hero; }
    Actor* hero = nullptr;
};

// A figure whose script declares the companions and every controller under test, with one bone
// named as the controllers look for it by default, animated by its own controller.
class BoneRig : public ::testing::Test, private QuietFatalReports {
protected:
    void SetUp() override {
        setRuntimeLink(&link);
        script = new Script(eString("figure"));
        historySlot = script->declareGadget(script, eString("history"), &eHistory::typeInfo);
        padSlot = script->declareGadget(script, eString("pad"), &ePadGadget::typeInfo);
        lookSlot = script->declareGadget(script, eString("look"), &ePadLookAtCtrl::typeInfo);
        neckSlot = script->declareGadget(script, eString("neck"), &eNeckCtrl::typeInfo);
        rollSlot = script->declareGadget(script, eString("roll"), &eRollCtrl::typeInfo);
        padRotSlot = script->declareGadget(script, eString("padRot"), &ePadRot::typeInfo);
        turnSlot = script->declareGadget(script, eString("turn"), &eSetRotation::typeInfo);
        original = new eSRPCombineCtrl(new eFloatLeafCtrl(1.0f), new eRotationLeafCtrl(animated),
                                       new ePoint3LeafCtrl(ePoint3(0, 0, 150)));
        build();
    }
    void TearDown() override {
        actor = nullptr;
        bone = nullptr;
        setRuntimeLink(nullptr);
    }
    void build() {
        actor = new RecordingActor;
        actor->setName(eString("figure"));
        bone = new eTransform(eString("Dummy01"), actor);
        bone->setSRPCtrl(original);
        actor->setScript(script);
        Gadget* history = actor->gadget(historySlot);
        history->Gadget::begin(actor, script);
        pad()->begin(actor, script);
    }
    template <class G>
    G* gadget(int slot) {
        return static_cast<G*>(actor->gadget(slot));
    }
    ePadGadget* pad() { return gadget<ePadGadget>(padSlot); }
    ePadLookAtCtrl* look() { return gadget<ePadLookAtCtrl>(lookSlot); }
    eNeckCtrl* neck() { return gadget<eNeckCtrl>(neckSlot); }
    eRollCtrl* roll() { return gadget<eRollCtrl>(rollSlot); }
    // The bone's rotation as its controller gives it now.
    eQuat boneRotation() { return bone->getSRPCtrl()->evaluate(animation).rotation; }

    const eQuat animated = eQuat::fromAxisAngle(ePoint3(1, 0, 0), 0.3f);
    HeroLink link;
    eRef<Script> script;
    int historySlot = -1, padSlot = -1, lookSlot = -1, neckSlot = -1, rollSlot = -1, padRotSlot = -1,
        turnSlot = -1;
    eRef<eCtrl<eSRP>> original;
    eRef<RecordingActor> actor;
    eRef<eTransform> bone;
    eAnimate animation;
};

// Whatever order three controllers of one bone begin and end in, and also when the actor goes
// away without ending them, the bone ends with its own controller and no wrapper stays alive.
TEST_F(BoneRig, ControllersOfOneBoneLeaveItAsTheyFoundItInEveryOrder) {
    const std::int32_t baseline = eCtrlBase::liveCount();
    std::array<int, 3> begins = {0, 1, 2};
    int runs = 0;
    do {
        std::array<int, 3> ends = {0, 1, 2};
        do {
            for (bool destroyActor : {false, true}) {
                const std::string what = "begin " + std::to_string(begins[0]) + std::to_string(begins[1]) +
                                         std::to_string(begins[2]) + " end " + std::to_string(ends[0]) +
                                         std::to_string(ends[1]) + std::to_string(ends[2]) +
                                         (destroyActor ? " destroyed" : "");
                build();
                Gadget* gadgets[3] = {look(), neck(), roll()};
                for (int i : begins) {
                    gadgets[i]->begin(actor, script);
                    if (i == 2)
                        roll()->setTransform(bone);
                    gadgets[i]->update(&animation);
                }
                EXPECT_NE(bone->getSRPCtrl(), original.get()) << what;
                if (destroyActor) {
                    eRef<eTransform> kept = bone;
                    actor = nullptr;
                    kept->detach();
                } else {
                    for (int i : ends)
                        gadgets[i]->end(actor, script);
                }
                EXPECT_EQ(bone->getSRPCtrl(), original.get()) << what;
                actor = nullptr;
                bone = nullptr;
                EXPECT_EQ(eCtrlBase::liveCount(), baseline) << what;
                ++runs;
            }
            if (::testing::Test::HasFailure())
                return;
        } while (std::next_permutation(ends.begin(), ends.end()));
    } while (std::next_permutation(begins.begin(), begins.end()));
    EXPECT_EQ(runs, 72);
}

// Disabled, the target is the identity again and the bone eases back by the factor per frame.
TEST_F(BoneRig, ADisabledLookAtEasesBackToTheAnimatedPose) {
    ePadLookAtCtrl* head = look();
    head->begin(actor, script);
    head->onStateEnter(script);
    head->enabled = true;
    const eQuat turn = eQuat::fromAxisAngle(ePoint3(0, 0, 1), 1.0f);
    head->setFactor(1.0f);
    head->setRotation(turn);
    expectSameTurn(boneRotation(), turn * animated, "turned");
    head->setFactor(0.2f);
    head->enabled = false;
    head->update(&animation);
    const float first = degreesBetween(boneRotation(), animated);
    EXPECT_NEAR(first / (1.0f * 180.0f / PI), 0.8f, 0.02f);
    for (int i = 0; i < 60; ++i)
        head->update(&animation), boneRotation();
    expectSameTurn(boneRotation(), animated, "back");
    head->setRotation(turn);
    EXPECT_EQ(head->rotCtrl->target(), eQuat::identity()) << "setRotation does nothing while disabled";
    head->end(actor, script);
}

class LookAtTarget : public BoneRig {
protected:
    // A second actor with a zub, at the head's height, degrees to the side of the facing (0, -1, 0).
    eLookAtMeZub* targetAt(float degrees, float distance = 500.0f) {
        other = new RecordingActor;
        other->setWorldSRP(eSRP(1.0f, eQuat::identity(),
                                ePoint3(-distance * std::sin(degrees * PI / 180.0f),
                                        -distance * std::cos(degrees * PI / 180.0f), 70.0f)));
        zub = new eLookAtMeZub;
        zub->begin(other, nullptr);
        return zub;
    }
    void request(const char* name) {
        eRefMsg msg{eString(name), zub.get()};
        EXPECT_EQ(ePadLookAtCtrl::meta(look(), &msg), 1);
    }
    eRef<RecordingActor> other;
    eRef<eLookAtMeZub> zub;
};

// Beyond 70 degrees a polite request turns nothing; an insisting one turns to the limit.
TEST_F(LookAtTarget, FarToTheSideOnlyAnInsistingRequestTurnsTheHead) {
    ePadLookAtCtrl* head = look();
    head->begin(actor, script);
    head->enabled = true;
    targetAt(80.0f);
    struct Case {
        const char* request;
        eQuat expected;
    } cases[] = {
        {"lookAtMePlease", eQuat::identity()},
        {"lookAtMe", axisRotation16(1, 12743)},
    };
    for (const Case& c : cases) {
        request(c.request);
        head->update(&animation);
        expectSameTurn(head->rotCtrl->target(), c.expected, c.request);
    }
    targetAt(30.0f);
    request("lookAtMePlease");
    head->update(&animation);
    EXPECT_NEAR(degreesBetween(head->rotCtrl->target(), eQuat::identity()), 30.0f, 0.1f);
    request("stopLooking");
    EXPECT_EQ(head->target, nullptr);
    head->end(actor, script);
}

TEST_F(LookAtTarget, ATargetFarAwayIsForgottenWhileDisabled) {
    ePadLookAtCtrl* head = look();
    head->begin(actor, script);
    for (float distance : {4000.0f, 6000.0f}) {
        targetAt(0.0f, distance);
        request("lookAtMe");
        head->update(&animation);
        EXPECT_EQ(head->target == nullptr, distance > 5000.0f) << distance;
        EXPECT_EQ(head->insist, distance < 5000.0f) << distance;
    }
    head->end(actor, script);
}

TEST_F(BoneRig, TheZubRelaysItsRequestsToTheHero) {
    eRef<eLookAtMeZub> zub(new eLookAtMeZub);
    zub->begin(actor, nullptr);
    eMsg msg{eString("lookAtMe")};
    EXPECT_EQ(eLookAtMeZub::meta(zub, &msg), 1) << "answered without a hero";
    eRef<RecordingActor> hero(new RecordingActor);
    link.hero = hero;
    EXPECT_EQ(eLookAtMeZub::meta(zub, &msg), 1);
    ASSERT_EQ(hero->received, std::vector<std::string>{"lookAtMe"});
    EXPECT_EQ(hero->objects[0], zub.get());
    zub->end(actor, nullptr);
}

// Asked for the present angle, the part turns once fully around in maxTime frames.
TEST_F(BoneRig, SetRotationToThePresentAngleTurnsFullyAround) {
    auto* turn = gadget<eSetRotation>(turnSlot);
    turn->begin(actor, script);
    turn->enabled = true;
    turn->turnTo(0.0f);
    for (int i = 0; i < 5; ++i)
        turn->update(&animation);
    EXPECT_NEAR(turn->currentAngle, 180.0f, 1e-3f);
    expectSameTurn(turn->rotCtrl->target(), axisRotation16(1, degreesTo16(180.0f)), "half way");
    for (int i = 0; i < 7; ++i)
        turn->update(&animation);
    EXPECT_NEAR(turn->currentAngle, 360.0f, 1e-3f);
    turn->turnTo(90.0f);
    for (int i = 0; i < 10; ++i)
        turn->update(&animation);
    EXPECT_NEAR(turn->currentAngle, 90.0f, 1e-3f) << "from the present angle to the new one";
    turn->end(actor, script);
}

// The multipliers are truncated to integers; the horizontal angle is multiplied before the clamp.
TEST_F(BoneRig, NeckMultipliersTruncateAndApplyBeforeTheLimits) {
    struct Case {
        const char* what;
        float pitchMult, yawMult, horizontal;
        float expectedHorizontal, expectedVertical;
    } cases[] = {
        {"plain", 1, 1, 10, 10, 10},
        {"doubled", 2, 1, 10, 20, 10},
        {"doubled to the limit", 2, 1, 30, 45, 10},
        {"vertical truncated away", 1, 0.5f, 10, 10, 0},
    };
    for (const Case& c : cases) {
        eNeckCtrl* n = neck();
        n->allowPitch = n->allowYaw = true;
        n->yawAxis = 0;
        n->pitchMult = c.pitchMult;
        n->yawMult = c.yawMult;
        n->begin(actor, script);
        n->restart();
        n->enabled = true;
        // From the target to the reference point (the actor's origin), raised by 100.
        const float h = c.horizontal * PI / 180.0f, v = 10.0f * PI / 180.0f;
        const ePoint3 d(500.0f * std::sin(h), 500.0f * std::cos(h), 500.0f * std::tan(v));
        n->hasTargetPoint = true;
        n->targetPoint = ePoint3(-d.x, -d.y, -d.z - 100.0f);
        n->update(&animation);
        const eQuat expected = axisRotation16(1, degreesTo16(c.expectedHorizontal)) *
                               axisRotation16(0, degreesTo16(c.expectedVertical));
        EXPECT_LT(degreesBetween(n->rotCtrl->target(), expected), 0.1f) << c.what;
        n->end(actor, script);
    }
}

// Full right for one frame at 30 frames a second adds one step; speed doubles it; limits hold.
TEST_F(BoneRig, PadRotStepsWithTheStickWithinItsLimits) {
    auto* rot = gadget<ePadRot>(padRotSlot);
    rot->begin(actor, script);
    rot->enabled = true;
    rot->allowPadManipulation = true;
    pad()->leftStick = ePoint3(1.0f, 0.0f, 0.0f);
    animation.setFrameStep(1.0f);
    rot->update(&animation);
    EXPECT_FLOAT_EQ(rot->yaw, 10.0f);
    rot->speed = true;
    rot->update(&animation);
    EXPECT_FLOAT_EQ(rot->yaw, 30.0f);
    rot->update(&animation);
    EXPECT_FLOAT_EQ(rot->yaw, 45.0f);
    expectSameTurn(rot->rotCtrl->target(), axisRotation16(1, degreesTo16(45.0f)), "at the limit");
    rot->end(actor, script);
    EXPECT_EQ(bone->getSRPCtrl(), original.get());
}

// The user interface's 2-D layer as this library knows it: a group of its class id.
class Ortho : public eGroup {
public:
    const eTypeInfo* getTypeInfo() const override { return TypeInfo::getTypeInfo(0xAACC); }
};

// A scene that the rig's figure stands in, with the 2-D layer (or without it) below its root.
class SightRig : public BoneRig {
protected:
    // The 2-D layer is known by its class id, which the class table gives.
    static void SetUpTestSuite() { bindActorGadgetClassTable(); }
    void SetUp() override {
        BoneRig::SetUp();
        scene = new eScene;
        eScene::setCurrent(scene);
        layer = new Ortho;
        scene->attachChild(new eGroup(eString("ui")));
        static_cast<eGroup*>(scene->child(0))->attachChild(layer);
    }
    void TearDown() override {
        eScene::setCurrent(nullptr);
        scene = nullptr;
        BoneRig::TearDown();
    }
    eNode* sight() { return layer->childCount() > 0 ? layer->child(0) : nullptr; }

    eRef<eScene> scene;
    Ortho* layer = nullptr;
};

// The first turret to begin puts one hidden 64 by 64 sight on the 2-D layer, a little above the
// middle of the canvas; the messages show and hide it, a second turret uses the same one, and the
// end takes it off the layer.
TEST_F(SightRig, TheTurretBuildsOneHiddenSightOnThe2DLayer) {
    auto* rot = gadget<ePadRot>(padRotSlot);
    rot->begin(actor, script);
    ASSERT_EQ(layer->childCount(), 1);
    eNode* root = sight();
    ASSERT_TRUE(root->isKindOf(&eTransform::typeInfo));
    EXPECT_STREQ(root->getName().c_str(), "ortho sight root");
    EXPECT_EQ(rot->sightNode.get(), root);
    EXPECT_FALSE(root->isVisible());
    const ePoint3 at = static_cast<eTransform*>(root)->getLocalSRP().position;
    EXPECT_FLOAT_EQ(at.x, virtualScreenWidth() / 2.0f);
    EXPECT_FLOAT_EQ(at.y, virtualScreenHeight() / 1.8f);
    EXPECT_FLOAT_EQ(at.z, 0.0f);

    ASSERT_EQ(static_cast<eGroup*>(root)->childCount(), 1);
    eNode* picture = static_cast<eGroup*>(root)->child(0);
    EXPECT_STREQ(picture->getName().c_str(), "celownik");
    ASSERT_TRUE(picture->isKindOf(&eTriMesh::typeInfo));
    auto* plane = static_cast<eTriMesh*>(picture);
    ASSERT_NE(plane->getMaterial(), nullptr);
    EXPECT_EQ(plane->getMaterial()->flags & 0x7u, 0x3u);
    ASSERT_NE(plane->getMaterial()->materialState, nullptr);
    EXPECT_EQ(plane->getMaterial()->materialState->diffuse, ePoint4(1, 1, 1, 1));
    eGeoSet* set = plane->getGeoSet();
    ASSERT_TRUE(set && set->points[0]);
    for (int i = 0; i < set->numVertices; ++i) {
        const auto corner = (*set->points[0])[i];
        EXPECT_FLOAT_EQ(std::fabs(corner.x), 32.0f);
        EXPECT_FLOAT_EQ(std::fabs(corner.y), 32.0f);
        EXPECT_FLOAT_EQ(corner.z, 0.0f);
    }

    eMsg show(eString("showSight"));
    EXPECT_EQ(ePadRot::meta(rot, &show), 1);
    EXPECT_TRUE(root->isVisible());
    rot->restart();
    EXPECT_FALSE(root->isVisible());

    eRef<ePadRot> second(new ePadRot);
    second->begin(actor, script);
    EXPECT_EQ(layer->childCount(), 1);
    EXPECT_EQ(second->sightNode.get(), root);
    second->end(actor, script);
    EXPECT_EQ(layer->childCount(), 0);
    rot->end(actor, script);
    EXPECT_EQ(bone->getSRPCtrl(), original.get());
}

// A renderer as the mesh draw link stands for it: an empty effect gets the default, and each
// pass is written down with the effect it would draw with.
class EffectGivingLink : public eMeshDrawLink {
public:
    void prepareBuffers(eGeoSet*, eRef<eRefCounter>& effect, eMeshModifierKind) override {
        if (!effect)
            effect = standard;
    }
    void drawPass(eSceneDraw&, eGeoSet*, eRefCounter* effect, int) override { drawnWith.push_back(effect); }

    eRef<eRefCounter> standard{new eRefCounter};
    std::vector<eRefCounter*> drawnWith;
};

// The renderer draws nothing with an empty effect, and the sight is made after the scene was
// prepared for drawing: it must get its effect when it is built.
TEST_F(SightRig, TheShownSightDrawsWithAnEffect) {
    EffectGivingLink link;
    setMeshDrawLink(&link);
    auto* rot = gadget<ePadRot>(padRotSlot);
    rot->begin(actor, script);
    ASSERT_NE(sight(), nullptr);
    eMsg show(eString("showSight"));
    ePadRot::meta(rot, &show);
    eRecordingDraw draw;
    draw.cullState = eSceneDraw::INSIDE;
    draw.drawPassMask = std::int32_t(eNode::DRAW_PASS_2);
    sight()->drawNode(draw);
    setMeshDrawLink(nullptr);
    ASSERT_EQ(link.drawnWith.size(), 1u);
    EXPECT_EQ(link.drawnWith[0], link.standard.get());
    rot->end(actor, script);
}

TEST_F(SightRig, WithoutThe2DLayerThereIsNoSightAndItsMessagesDoNothing) {
    layer->detach();
    auto* rot = gadget<ePadRot>(padRotSlot);
    rot->begin(actor, script);
    EXPECT_EQ(rot->sightNode.get(), nullptr);
    eMsg show(eString("showSight"));
    EXPECT_EQ(ePadRot::meta(rot, &show), 1);
    rot->end(actor, script);
}

// A network game as the head controller sees it: replays of the local hero's frames, and a client
// machine.
class NetState : public eNetMgrLink, public eMPGameLink {
public:
    bool isResimulating() const override { return resimulating; }
    bool isClient() const override { return client; }
    bool resimulating = false;
    bool client = false;
};

class NetLookAt : public LookAtTarget {
protected:
    void SetUp() override {
        LookAtTarget::SetUp();
        setNetMgrLink(&net);
        setMPGameLink(&net);
    }
    void TearDown() override {
        setNetMgrLink(nullptr);
        setMPGameLink(nullptr);
        LookAtTarget::TearDown();
    }
    NetState net;
};

// A replayed frame changes nothing: neither the look's timer nor its target; the client sets its
// own smoothing again every frame, which a look's 0.1 would otherwise keep through a pause.
TEST_F(NetLookAt, ReplayedFramesDoNothingAndAClientKeepsItsSmoothing) {
    ePadLookAtCtrl* head = look();
    head->begin(actor, script);
    head->enabled = true;
    head->rndFrequency = 0.0f;
    head->lookAtTimeOut = 5.0f;
    head->notLookTimeOut = 1000.0f;
    head->interpolationFactor = 0.5f;
    animation.setFrameStep(1.0f);
    head->lookAt(targetAt(20.0f), false);
    head->update(&animation);
    EXPECT_FLOAT_EQ(head->lookTimer, 1.0f);
    EXPECT_FLOAT_EQ(head->rotCtrl->factor(), 0.1f);

    net.resimulating = true;
    const eQuat turned = head->rotCtrl->target();
    for (int i = 0; i < 10; ++i)
        head->update(&animation);
    EXPECT_FLOAT_EQ(head->lookTimer, 1.0f);
    EXPECT_TRUE(head->looking);
    EXPECT_EQ(head->rotCtrl->target(), turned);

    net.resimulating = false;
    for (int i = 0; i < 5; ++i)
        head->update(&animation);
    ASSERT_FALSE(head->looking) << "the look has timed out into a pause";
    EXPECT_FLOAT_EQ(head->rotCtrl->factor(), 0.1f) << "a host keeps the look's smoothing";
    net.client = true;
    head->update(&animation);
    EXPECT_FLOAT_EQ(head->rotCtrl->factor(), 0.5f);
    head->end(actor, script);
}

// Turning by 90 degrees in one frame rolls to the limit; a limit of 0 keeps the node level.
TEST_F(BoneRig, RollFollowsTheTurnWithinMaxRoll) {
    struct Case {
        float maxRoll;
        eQuat expected;
    } cases[] = {
        {0.0f, eQuat::identity()},
        {20.0f, eQuat::fromAxisAngle16(ePoint3(0, -1, 0), std::int32_t(-20.0f * 0.017444444f * 10430.378f))},
    };
    for (const Case& c : cases) {
        eRollCtrl* r = roll();
        r->maxRoll = c.maxRoll;
        r->rollFactor = 1.0f;
        r->begin(actor, script);
        r->setTransform(bone);
        actor->setWorldSRP(eSRP(1.0f, eQuat::fromAxisAngle(ePoint3(0, 0, 1), PI / 2.0f), ePoint3(0, 0, 0)));
        r->update(&animation);
        expectSameTurn(r->rotCtrl->target(), c.expected, std::to_string(c.maxRoll));
        r->end(actor, script);
        actor->setWorldSRP(eSRP::identity());
    }
}

// On a skinned bone the controller is one operation of the bone's chain: it smooths toward its
// target, applies the rotation in the bone's own frame (before the bone's matrix) and hands on.
// A figure whose one bone, "Dummy01", belongs to a skinned model rather than the node tree, so the
// look-at and the giraffe neck hook into the bone's chain of xform operations.
class SkinnedBone : public ::testing::Test, private QuietFatalReports {
protected:
    void SetUp() override {
        eRef<ePivot> root(new ePivot(eString("xref-pivot"), nullptr));
        auto* bone = new eTransform;
        bone->setName(eString("Dummy01"));
        root->attachChild(bone);
        auto* mesh = new eTriMesh;
        mesh->setName(eString("skin"));
        eRef<eMaterial> material(new eMaterial);
        mesh->setMaterial(material);
        mesh->geoSet = new eGeoSet;
        bone->attachChild(mesh);
        model = new eModel;
        model->loadFromRoot(eString("skinned figure"), root, {});
        set = new eModelSet;
        set->name = eString("skinned figure");
        set->models.push(model);
        set->maxXformCount = model->xformCount();
        theModelSets.push(set);
        script = new Script(eString("figure"));
        script->setPropertyText(eString("models"), eString("skinned figure"));
        lookSlot = script->declareGadget(script, eString("look"), &eLookAtCtrl::typeInfo);
        neckSlot = script->declareGadget(script, eString("neck"), &eGiraffeNeck::typeInfo);
    }
    void TearDown() override {
        actor = nullptr;
        const int at = theModelSets.find(set);
        if (at >= 0)
            theModelSets.removeAt(at);
    }
    void build() {
        actor = set->createInstance();
        actor->setScript(script);
        cache = actor->modelCache();
    }
    bool chainEmpty() const {
        for (int slot = 0; slot < eModelCache::XFORM_OP_SLOTS; ++slot)
            if (cache->xformOpChain(slot))
                return false;
        return true;
    }

    eRef<eModel> model;
    eRef<eModelSet> set;
    eRef<Script> script;
    int lookSlot = -1, neckSlot = -1;
    eRef<Actor> actor;
    eRef<eModelCache> cache;
};

// Whatever order the two begin and end in, and also when the actor goes away without ending them,
// the skeleton's chain of operations ends empty.
TEST_F(SkinnedBone, TheOperationChainEndsEmptyInEveryOrder) {
    for (bool lookFirst : {true, false}) {
        for (bool lookEndsFirst : {true, false}) {
            for (bool destroyActor : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "look first " << lookFirst << ", look ends first "
                                                  << lookEndsFirst << (destroyActor ? ", destroyed" : ""));
                build();
                Gadget* look = actor->gadget(lookSlot);
                Gadget* neck = actor->gadget(neckSlot);
                for (Gadget* g :
                     lookFirst ? std::array<Gadget*, 2>{look, neck} : std::array<Gadget*, 2>{neck, look})
                    g->begin(actor, script);
                EXPECT_TRUE(static_cast<eLookAtCtrl*>(look)->operationMode());
                EXPECT_FALSE(chainEmpty());
                if (!destroyActor)
                    for (Gadget* g : lookEndsFirst ? std::array<Gadget*, 2>{look, neck}
                                                   : std::array<Gadget*, 2>{neck, look})
                        g->end(actor, script);
                actor = nullptr;
                EXPECT_TRUE(chainEmpty());
                cache = nullptr;
            }
        }
    }
}

// On a skinned bone the neck lifts the bone along the view's depth axis, only while lifted and only
// when it lies less deep than the height; outside a pose's draw there is no view and nothing moves.
TEST_F(SkinnedBone, TheGiraffeNeckLiftsASkinnedBoneAgainstTheView) {
    build();
    auto* neck = static_cast<eGiraffeNeck*>(actor->gadget(neckSlot));
    neck->begin(actor, script);
    // The view's depth axis is world z, measured from z = 10.
    eMatrix4 view = eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, 10)).getMatrix4();
    eRecordingDraw draw;
    draw.loadMatrix(view, 1.0f);
    struct Case {
        bool lift;
        bool drawing;
        float height;
        float boneZ;
        float expectedZ;
    } cases[] = {
        {true, true, 50.0f, 30.0f, 60.0f},  // 20 deep: pushed to 50 deep
        {true, true, 50.0f, 80.0f, 80.0f},  // deep enough already
        {false, true, 50.0f, 30.0f, 30.0f}, // not lifted
        {true, false, 50.0f, 30.0f, 30.0f}, // no pose being drawn
    };
    for (const Case& c : cases) {
        neck->setHeight(c.height, c.lift);
        eMatrix4 bone = eSRP(1.0f, eQuat::identity(), ePoint3(1, 2, c.boneZ)).getMatrix4();
        if (c.drawing) {
            const ePoseDrawScope drawing(&draw);
            neck->applyXformOp(bone);
        } else {
            neck->applyXformOp(bone);
        }
        EXPECT_FLOAT_EQ(bone[3][2], c.expectedZ) << c.lift << c.drawing << c.boneZ;
        EXPECT_FLOAT_EQ(bone[3][0], 1.0f);
    }
    neck->restart();
    EXPECT_FALSE(neck->lifted);
    neck->end(actor, script);
    EXPECT_TRUE(chainEmpty());
}

// The look-at gadgets' rotations about a coordinate axis are eQuat::fromAxisAngle16's, to the bit,
// for every 16-bit angle, negative and beyond a turn included.
TEST(LookAtAngles, AxisRotationsAreTheLibraryOnesToTheBit) {
    const ePoint3 units[3] = {ePoint3(1, 0, 0), ePoint3(0, 1, 0), ePoint3(0, 0, 1)};
    for (int axis = 0; axis < 3; ++axis) {
        for (std::int32_t angle = -70000; angle <= 70000; ++angle) {
            const eQuat got = axisRotation16(axis, angle);
            const eQuat expected = eQuat::fromAxisAngle16(units[axis], angle);
            ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << "axis " << axis << " angle " << angle;
        }
    }
}

TEST(LookAtOperation, TurnsTheBoneMatrixInItsOwnFrameThenCallsTheNext) {
    struct Next : eXformOp {
        void applyXformOp(eMatrix4& m) override {
            ++calls;
            seen = m;
        }
        int calls = 0;
        eMatrix4 seen;
    } next;
    eRef<eLookAtCtrl> look(new eLookAtCtrl);
    look->nextOp = &next;
    look->enabled = true;
    const eQuat turn = axisRotation16(2, degreesTo16(90.0f));
    look->setRotation(turn);
    look->opFactor = 0.5f;
    eMatrix4 bone = eSRP(1.0f, eQuat::identity(), ePoint3(5, 0, 0)).getMatrix4();
    look->applyXformOp(bone);
    EXPECT_EQ(next.calls, 1);
    EXPECT_LT(degreesBetween(look->opCurrent, eQuat::identity()), 46.0f);
    EXPECT_GT(degreesBetween(look->opCurrent, eQuat::identity()), 44.0f);
    const eSRP turned = eSRP::fromMatrix4(bone);
    EXPECT_NEAR(turned.position.x, 5.0f, 1e-4f) << "the bone's place is kept";
    expectSameTurn(turned.rotation, look->opCurrent, "own frame");
    look->enabled = false;
    look->update(nullptr);
    EXPECT_EQ(look->opTarget, eQuat::identity());
    look->nextOp = nullptr;
}

TEST_F(BoneRig, SetUpFaultsAreReportedWithTheirTexts) {
    struct Case {
        const char* expected;
        std::function<void()> run;
    } cases[] = {
        {"no bone named: 'Dummy01'",
         [&] {
             bone->detach();
             look()->begin(actor, script);
         }},
        {"Need eHistory...",
         [&] {
             eRef<eRollCtrl> alone(new eRollCtrl);
             alone->begin(actor, nullptr);
         }},
        {" ePadGadget is nedeed.",
         [&] {
             eRef<ePadRot> alone(new ePadRot);
             alone->begin(actor, nullptr);
         }},
        {"no ePagGadget.",
         [&] {
             eRef<ePadLookAtCtrl> alone(new ePadLookAtCtrl);
             alone->usePadGadget = true;
             alone->begin(actor, nullptr);
         }},
        {"eNeckCtrl cannot find refernece bone Spine in actor figure",
         [&] {
             neck()->referenceBone = eString("Spine");
             neck()->begin(actor, script);
         }},
        {"no bone named : 'Eye'",
         [&] {
             eRef<eLookAtMeZub> z(new eLookAtMeZub);
             z->boneName = eString("Eye");
             z->begin(actor, nullptr);
         }},
    };
    for (Case& c : cases) {
        build();
        const std::string message = fatalMessage(c.run);
        EXPECT_EQ(message.rfind(c.expected, 0), 0u) << message;
    }
}

} // namespace
