// Power-up attachment: the model keeps its own size under a scaled bone (and scale 1 where nothing
// above scales it), placing at a transform, detaching, visibility, the idle and fatal begins, the
// scene-root group and the re-parent mode that follows the bone's key curves.
#include "engine/anim/multi_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/scene/core/transform.h"
#include "gadgets/items/add_power_up.h"
#include "gadgets/items/tests/items_fixture.h"
#include "io/resource_cache.h"
#include "script/vocabulary/boxes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Calls the type's handler directly with a message on the stack, so the handler's own return value
// comes back to the test and the message is valid only during the call.
int sendRef(Gadget* gadget, const char* name, eRefCounter* value) {
    eRefMsg msg{eString(name), value};
    return gadget->getTypeInfo()->handler()(gadget, &msg);
}

class AddPowerUp : public ItemsTest {
protected:
    // Owner and bone both get a world scale of 2, so a model that is to appear at world scale 1
    // under the bone needs a local scale of 1 / 2 = 0.5, the number the tests below look for.
    void SetUp() override {
        ItemsTest::SetUp();
        owner = new Actor();
        owner->setName(eString("knight"));
        scene->attachChild(owner.get(), -1);
        owner->setSRP(eSRP(2.0f, eQuat::identity(), ePoint3(0.0f, 0.0f, 0.0f)));
        // The world transform is written by hand from the local one, because no scene update runs
        // between this setup and the gadget's begin.
        owner->setWorldSRP(owner->getLocalSRP());
        bone = new eTransform(eString("Bip01 Head"));
        owner->attachChild(bone.get(), -1);
        bone->setWorldSRP(eSRP(2.0f, eQuat::identity(), ePoint3(0.0f, 0.0f, 180.0f)));
    }

    // A model entered in the factory under a name of its own, so that each test borrows a fresh one.
    eAddPowerUp* gadgetFor(const char* node) {
        // The counter is raised before use, giving "helmet1", "helmet2" and so on; a repeated name
        // would bring a model that already carries another test's state.
        const std::string modelName = "helmet" + std::to_string(++serial);
        auto* helmet = new HearingActor();
        theFactory.add(modelName.c_str(), helmet, eAddPowerUp::loadModel);
        // Replaces the reference to the previous gadget, so a test that needs two at once must
        // hold the first one itself.
        gadget = new eAddPowerUp();
        gadget->nodeName = eString(node);
        gadget->powerUpName = eString(modelName.c_str());
        return gadget.get();
    }
    // The cast holds because gadgetFor enters a HearingActor under the model's name. It gives null
    // while the gadget has no model, which the tests check before going on.
    HearingActor* model() const { return static_cast<HearingActor*>(gadget->model.get()); }

    eRef<Actor> owner;
    eRef<eTransform> bone;
    eRef<eAddPowerUp> gadget;
    // Static, since the fixture object is built anew for each test while the factory names must
    // stay distinct across them.
    static inline int serial = 0;
};

TEST_F(AddPowerUp, ModelKeepsItsOwnSizeUnderAScaledBone) {
    gadgetFor("Bip01 Head")->begin(owner.get(), nullptr);
    ASSERT_NE(model(), nullptr);
    EXPECT_EQ(model()->getParent(), bone.get());
    EXPECT_EQ(std::string(model()->getName().c_str()), "targetPowerUp");
    EXPECT_FLOAT_EQ(model()->getLocalSRP().scale, 0.5f);
    EXPECT_FLOAT_EQ(model()->getInitialSRP().scale, 0.5f);
    EXPECT_EQ(gadget->getTarget(), model());

    // A restart after a detach hangs it back on the bone at the same scale.
    sendMsgFrom(gadget.get(), "detach");
    // Taking the model off its parent by hand leaves the restart two things to restore: the bone
    // as parent, and the INHERIT_SRP flag that "detach" cleared.
    model()->detach();
    gadget->restart();
    EXPECT_EQ(model()->getParent(), bone.get());
    EXPECT_TRUE(model()->hasFlags(eNode::INHERIT_SRP));
    EXPECT_FLOAT_EQ(model()->getLocalSRP().scale, 0.5f);
}

// An empty node name hangs the model on the owner itself. This owner is given no transform, so
// there is no scale to cancel and the local scale is 1, not 0.5.
TEST_F(AddPowerUp, NothingAboveToScaleLeavesScaleOne) {
    auto* loose = new Actor();
    scene->attachChild(loose, -1);
    gadgetFor("")->begin(loose, nullptr);
    ASSERT_NE(model(), nullptr);
    EXPECT_EQ(model()->getParent(), loose);
    EXPECT_FLOAT_EQ(model()->getLocalSRP().scale, 1.0f);
}

TEST_F(AddPowerUp, EnableAtXformPlacesUnrotatedAndStartsTheModel) {
    gadgetFor("Bip01 Head")->begin(owner.get(), nullptr);
    eRef<eTransform> spot = new eTransform(eString("spot"));
    // The spot has a rotation and a scale of 3 that must not reach the model: only its position is
    // taken over.
    spot->setWorldSRP(eSRP(3.0f, eQuat(0.0f, 0.0f, 0.7071068f, 0.7071068f), ePoint3(10.0f, -20.0f, 30.0f)));
    EXPECT_EQ(sendRef(gadget.get(), "enableAtXform", spot.get()), 1);
    const eSRP& at = model()->getWorldSRP();
    EXPECT_EQ(at.position, ePoint3(10.0f, -20.0f, 30.0f));
    EXPECT_EQ(at.rotation, eQuat::identity());
    EXPECT_FLOAT_EQ(at.scale, 1.0f);
    // Local equal to world shows that the bone above, with its scale of 2, no longer takes part in
    // the result.
    EXPECT_EQ(model()->getLocalSRP(), at);
    EXPECT_EQ(model()->count("startActivity"), 1);
}

TEST_F(AddPowerUp, DetachedModelStaysWhenTheBoneMoves) {
    gadgetFor("Bip01 Head")->begin(owner.get(), nullptr);
    // Brings the world position up to date from the bone first; otherwise the comparison at the
    // end would start from a stale value.
    model()->updateWorldSRP();
    const ePoint3 before = model()->getWorldSRP().position;
    EXPECT_EQ(sendMsgFrom(gadget.get(), "detach"), 1);
    EXPECT_FALSE(model()->hasFlags(eNode::INHERIT_SRP));
    // With nothing inherited the local scale has to be the world scale, so the 0.5 that cancelled
    // the bone's 2 becomes 1.
    EXPECT_FLOAT_EQ(model()->getLocalSRP().scale, 1.0f);

    // A model that still inherited would be carried along to x = 500 by the update that follows.
    bone->setWorldSRP(eSRP(2.0f, eQuat::identity(), ePoint3(500.0f, 0.0f, 0.0f)));
    model()->updateWorldSRP();
    EXPECT_EQ(model()->getWorldSRP().position, before);
}

TEST_F(AddPowerUp, ForwardReachesTheModel) {
    gadgetFor("Bip01 Head")->begin(owner.get(), nullptr);
    // The boxed text is the name of the message to pass on: the model hears "blink", not
    // "forward".
    eRef<eString2> text = new eString2(eString("blink"));
    EXPECT_EQ(sendRef(gadget.get(), "forward", text.get()), 1);
    EXPECT_EQ(model()->count("blink"), 1);
}

TEST_F(AddPowerUp, TargetVisibleOnlyWhenEnabledAndVisible) {
    struct Case {
        bool enabled, visible, expected;
    };
    for (const Case c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false},
                         Case{false, false, false}}) {
        // Each case begins a new gadget with a new model, so the flags set for one case cannot
        // carry over to the next.
        gadgetFor("Bip01 Head")->begin(owner.get(), nullptr);
        model()->setEnabled(c.enabled);
        model()->setVisible(c.visible);
        EXPECT_EQ(gadget->status(eString("isTargetVisible"), nullptr), c.expected)
            << c.enabled << " " << c.visible;
        gadget->end(owner.get(), nullptr);
    }
}

TEST_F(AddPowerUp, EmptyPowerUpNameLeavesTheGadgetIdle) {
    // Clears the name that gadgetFor has just filled in, while the node name stays valid, so the
    // empty power-up name alone causes the idle begin.
    gadgetFor("Bip01 Head")->powerUpName = eString();
    testing::internal::CaptureStdout();
    gadget->begin(owner.get(), nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("b: nodeName or powerUpName not initialized correctlyActor: knight"),
              std::string::npos);
    // An idle gadget has no model, and the status query below must answer false without one.
    EXPECT_EQ(gadget->model.get(), nullptr);
    EXPECT_FALSE(gadget->status(eString("isTargetVisible"), nullptr));
}

TEST_F(AddPowerUp, MissingOrUnfitTargetsAreFatal) {
    gadgetFor("Bip01 Tail");
    EXPECT_NE(fatalMessage([&] { gadget->begin(owner.get(), nullptr); }).find("Not such node 'Bip01 Tail'"),
              std::string::npos);

    // This node is found by name, unlike the one above, but it is a plain group; the re-parent
    // mode needs a transform and refuses it.
    owner->attachChild(new eGroup(eString("plainGroup")), -1);
    gadgetFor("plainGroup")->reattachToParentSpace = true;
    EXPECT_NE(fatalMessage([&] {
                  gadget->begin(owner.get(), nullptr);
              }).find("node : 'plainGroup' is not transform."),
              std::string::npos);
}

TEST_F(AddPowerUp, SceneRootModeSharesOneGroupBeforeTheXrefEnvironment) {
    scene->attachChild(new eGroup(eString("$XRefEnv")), -1);
    gadgetFor("Bip01 Head")->attachToSceneRoot = true;
    gadget->begin(owner.get(), nullptr);
    eNode* group = scene->findChild(eString("eAddPowerUp group"));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(model()->getParent(), group);
    // The model hangs under the shared group instead of the scaled bone, so no 0.5 correction
    // applies and its local transform stays the identity.
    EXPECT_TRUE(model()->getLocalSRP().isIdentity());

    // Keeps the first gadget alive when the next gadgetFor call reassigns the fixture's reference.
    eRef<eAddPowerUp> first = gadget;
    gadgetFor("")->attachToSceneRoot = true;
    gadget->begin(owner.get(), nullptr);
    EXPECT_EQ(model()->getParent(), group);
    // One model for each of the two gadgets: the second begin found the existing group by name and
    // did not make another.
    EXPECT_EQ(static_cast<eGroup*>(group)->childCount(), 2);
}

TEST_F(AddPowerUp, ReparentedModelFollowsTheBoneCurvesBesideTheOwner) {
    eRef<eCtrl<float>> scale;
    eRef<eCtrl<eQuat>> rotation;
    eRef<eCtrl<ePoint3>> position;
    // The three part controllers are null references; the test needs only a combine controller it
    // can recognise by its address.
    eRef<eSRPCombineCtrl> curves = new eSRPCombineCtrl(scale.get(), rotation.get(), position.get());
    bone->setSRPCtrl(new eSRPMultiCtrl(1, curves.get()));
    owner->attachChild(new eGroup(eString("body")), -1);

    gadgetFor("Bip01 Head")->reattachToParentSpace = true;
    gadget->begin(owner.get(), nullptr);
    ASSERT_NE(model(), nullptr);
    EXPECT_EQ(model()->getParent(), scene.get());
    // The model becomes the owner's next sibling, directly after it in the scene's child order,
    // and the bone itself leaves the tree.
    EXPECT_EQ(scene->indexOfChild(model()), scene->indexOfChild(owner.get()) + 1);
    EXPECT_EQ(bone->getParent(), nullptr);
    EXPECT_EQ(gadget->combineSource.get(), curves.get());
    ASSERT_TRUE(model()->getSRPCtrl() && model()->getSRPCtrl()->isKindOf(&eSRPCombineCtrl::typeInfo));
    // The model gets a combine controller of its own, while the gadget keeps the bone's as its
    // source; sharing one object would tie the two together.
    EXPECT_NE(model()->getSRPCtrl(), curves.get());
    EXPECT_TRUE(model()->hasFlags(eNode::CTRL_COMBINE));
    // The bone's world position is kept, but its scale of 2 is not: the model stands at scale 1.
    EXPECT_EQ(model()->getWorldSRP().position, ePoint3(0.0f, 0.0f, 180.0f));
    EXPECT_FLOAT_EQ(model()->getWorldSRP().scale, 1.0f);
}

} // namespace
