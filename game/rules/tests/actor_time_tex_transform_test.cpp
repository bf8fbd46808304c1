/*
 * Checks a texture-transform controller that answers with its actor's outer time instead of the
 * frame it is asked for, and the gadget that installs it on the first texture layer of a mesh. The
 * fixture sets up a script with one such gadget and an actor running it; begin has to come before
 * any install, because it makes the controller that is handed out. Meshes are built with just as
 * much material as a case needs, so each fatal check can be reached on its own. The last test
 * follows the controller's link to its actor through an archive and a cloner.
 */
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "game/rules/actor_time_tex_transform.h"
#include "game/rules/tests/gadget_test_support.h"
#include "game/rules/tests/rules_test_support.h"
#include "testing/archive_bytes.h"
#include "testing/fatal_capture.h"

namespace {

class ScrollFixture : public SceneFixture, private QuietFatalReports {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        script = new Script(eString("river"));
        // The gadget is declared before the actor is made; the slot kept here is then used to
        // fetch that actor's own instance.
        slot = script->declareGadget(script, eString("scroll"), &eInstallActorTimeTexTransformCtrl::typeInfo);
        actor = makeActor(script, "river");
        gadget = static_cast<eInstallActorTimeTexTransformCtrl*>(actor->gadget(slot));
    }
    // A mesh whose material has `layers` texture layers, the first with a transform or not.
    eTriMesh* mesh(const char* name, bool material, int layers, bool transform) {
        // Stays null when no material is asked for, which gives the mesh without one that the
        // fatal test needs. The transform flag has an effect only with at least one layer.
        eRef<eMaterial> m;
        if (material) {
            m = new eMaterial;
            m->setNumTextures(layers);
            for (int i = 0; i < layers; ++i)
                m->layers[i] = new eTexture;
            if (layers > 0 && transform)
                m->layers[0]->transform = new eTexTransform;
        }
        return new eTriMesh(eString(name), scene.get(), m, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    }
    // Reads layer 0 without a check, so the mesh must have a material with at least one layer. The
    // answer is null when the layer was built without a transform.
    static eTexTransform* transformOf(eTriMesh* mesh) { return mesh->getMaterial()->layers[0]->transform; }

    eRef<Script> script;
    int slot = 0;
    EventActor* actor = nullptr;
    eInstallActorTimeTexTransformCtrl* gadget = nullptr;
};

TEST_F(ScrollFixture, TheControllerAnswersItsActorsOuterTimeAtAnyFrame) {
    gadget->begin(actor, script);
    eActorTimeTexTransformCtrl* ctrl = gadget->controller();
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ(ctrl->actor(), actor);
    // The negative and the large time show that the value passes through without wrapping or
    // clamping, and the inner loop that the frame has no influence.
    for (float time : {0.0f, 12.5f, -3.0f, 4000.0f}) {
        actor->animation()->setOuterTime(time);
        for (float frame : {0.0f, 7.0f, 1e6f})
            EXPECT_EQ(ctrl->evaluate(frame), time) << frame;
        EXPECT_EQ(ctrl->evaluate(eAnimate()), time);
    }
    EXPECT_FALSE(ctrl->isAnimated());
    eRef<eActorTimeTexTransformCtrl> made = new eActorTimeTexTransformCtrl;
    EXPECT_EQ(made->evaluate(3.0f), 0.0f) << "one made by the factory has no actor";
    EXPECT_TRUE(ctrl->equal(ctrl));
    EXPECT_FALSE(ctrl->equal(made));
    // Two controllers that are not equal still share a hash, so an equal hash must not be taken
    // for equality.
    EXPECT_EQ(ctrl->hash(), made->hash());

    // Each begin makes a new controller; the one installed before stays where it is.
    eTriMesh* river = mesh("river", true, 1, true);
    gadget->installUCtrl(river);
    gadget->begin(actor, script);
    EXPECT_NE(gadget->controller(), ctrl);
    EXPECT_EQ(transformOf(river)->getController(eTexTransform::OFFSET_U), ctrl);
}

TEST_F(ScrollFixture, InstallingReplacesTheOffsetControllerOfTheFirstLayer) {
    gadget->begin(actor, script);
    eTriMesh* river = mesh("river", true, 2, true);
    eTexTransform* transform = transformOf(river);
    // Put on V first, so the U install can be shown to leave V alone before the V install replaces
    // it.
    eRef<eActorTimeTexTransformCtrl> before = new eActorTimeTexTransformCtrl;
    transform->setController(eTexTransform::OFFSET_V, before);
    gadget->installUCtrl(river);
    EXPECT_EQ(transform->getController(eTexTransform::OFFSET_U), gadget->controller());
    EXPECT_EQ(transform->getController(eTexTransform::OFFSET_V), before.get());
    gadget->installVCtrl(river);
    EXPECT_EQ(transform->getController(eTexTransform::OFFSET_V), gadget->controller());
    EXPECT_EQ(transform->getController(eTexTransform::SCALE_U), nullptr);
    EXPECT_EQ(transform->getController(eTexTransform::SCALE_V), nullptr);
    EXPECT_EQ(river->getMaterial()->layers[1]->transform, nullptr);

    // No node: nothing visible changes.
    gadget->installUCtrl(nullptr);
    gadget->installVCtrl(nullptr);
    EXPECT_EQ(transform->getController(eTexTransform::OFFSET_U), gadget->controller());
}

TEST_F(ScrollFixture, AMeshThatCannotScrollIsFatal) {
    gadget->begin(actor, script);
    struct Case {
        eNode* node;
        const char* message;
    };
    // Each case gets one check further than the one before: not a mesh, no material, a material
    // without layers, a layer without a transform.
    const Case cases[] = {
        {place("pole", 0.0f, 0.0f), "'pole' - need eTriMesh, got eTransform."},
        {mesh("bare", false, 0, false), "No material assigned to eTriMesh 'bare'."},
        {mesh("plain", true, 0, false), "No diffuse map in material assigned to eTriMesh 'plain'."},
        {mesh("still", true, 1, false),
         "Need animated UV Transform (eTexTransform) in material assigned to eTriMesh 'still'."},
    };
    for (const Case& c : cases) {
        for (bool u : {true, false}) {
            std::string message =
                fatalMessage([&] { u ? gadget->installUCtrl(c.node) : gadget->installVCtrl(c.node); });
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
        }
    }
}

TEST_F(ScrollFixture, AnArchiveAndACloneKeepTheActor) {
    registerRulesTestClasses();
    gadget->begin(actor, script);
    eRef<Actor> holder = new Actor;
    // The controller hangs on the very actor it points to, so reading and cloning must lead the
    // link back to the new actor, not the old one.
    holder->setVisCtrl(new eActorTimeTexTransformCtrl(holder));
    eRef<Actor> read = roundTrip(holder.get(), 177);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->getVisCtrl() && read->getVisCtrl()->isKindOf(&eActorTimeTexTransformCtrl::typeInfo));
    EXPECT_EQ(static_cast<eActorTimeTexTransformCtrl*>(read->getVisCtrl())->actor(), read.get());

    // One cloner makes both copies, the actor first, so the cloned controller can be matched to
    // the actor copied before it.
    eCloner cloner;
    eRef<Actor> copy(static_cast<Actor*>(cloner.clone(holder.get())));
    eRef<eActorTimeTexTransformCtrl> cloned(cloner.clone(
        eRef<eActorTimeTexTransformCtrl>(static_cast<eActorTimeTexTransformCtrl*>(holder->getVisCtrl()))));
    EXPECT_EQ(cloned->actor(), copy.get());
    copy->animation()->setOuterTime(9.0f);
    EXPECT_EQ(cloned->evaluate(0.0f), 9.0f);
}

} // namespace
