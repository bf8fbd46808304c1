// The ghost trail: the copies' alphas and places after a run of sub-steps, no trail at strength 0
// or while the owner is hidden, the root found by a name prefix (a group, or a wrapped mesh) and
// put back at end, and the two fatal mistakes.
#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "particle/object_motion_blur.h"
#include "particle/tests/particle_test_classes.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ObjectMotionBlur : public FatalReportTest {
protected:
    static void SetUpTestSuite() { registerParticleTestClasses(); }
    void SetUp() override {
        FatalReportTest::SetUp();
        eScene::setCurrent(scene.get());
        scene->attachChild(actor.get());
        body = new eTransform(eString("Body"), actor.get());
        auto* coat = new eTriMesh();
        coat->setName("coat");
        body->attachChild(coat);
    }
    void TearDown() override {
        gadget->end(actor.get(), nullptr);
        eScene::setCurrent(nullptr);
        FatalReportTest::TearDown();
    }
    // The owner moved to x, then one sub-step.
    void stepAt(float x) {
        eSRP at = eSRP::identity();
        at.position = ePoint3(x, 0.0f, 0.0f);
        actor->setSRP(at);
        actor->updateWorldSRP();
        if (gadget->original)
            gadget->original->updateWorldSRP();
        gadget->onPostUpdate();
    }
    int visibleCopies() const {
        int shown = 0;
        for (const auto& ghost : gadget->copies)
            shown += ghost->isVisible();
        return shown;
    }

    eRef<eScene> scene{new eScene};
    eRef<Actor> actor{new Actor};
    eTransform* body = nullptr;
    eRef<eOMB> gadget{new eOMB};
};

TEST_F(ObjectMotionBlur, OlderCopiesAreFainterAndFurtherBack) {
    gadget->begin(actor.get(), nullptr);
    ASSERT_EQ(gadget->copies.size(), 9u);
    EXPECT_EQ(actor->child(0), gadget->original.get());
    EXPECT_STREQ(actor->child(9)->getName().c_str(), "#copy#9");
    EXPECT_EQ(gadget->original->child(0), body) << "the subtree moved into #original";
    EXPECT_FALSE(gadget->copy(1)->isVisible());

    gadget->masterAlpha.set(1.0f);
    for (int step = 0; step < 10; ++step)
        stepAt(10.0f * float(step));
    EXPECT_EQ(visibleCopies(), 9);
    for (int i = 1; i <= 9; ++i) {
        EXPECT_NEAR(gadget->copy(i)->getAlpha(), 0.1f * float(i), 1e-6f) << i;
        // Recorded at x = 10 (i - 1), shown in the frame of the owner now at 90.
        EXPECT_NEAR(gadget->copy(i)->getLocalSRP().position.x, 10.0f * float(i - 1) - 90.0f, 1e-3f) << i;
    }
    EXPECT_EQ(gadget->ringCount, 9);
}

TEST_F(ObjectMotionBlur, NoTrailAtStrengthZeroOrWhileHidden) {
    gadget->begin(actor.get(), nullptr);
    for (int step = 0; step < 5; ++step)
        stepAt(float(step));
    EXPECT_EQ(visibleCopies(), 0) << "masterAlpha starts at 0";
    EXPECT_EQ(gadget->ringCount, 0);

    gadget->masterAlpha.set(1.0f);
    for (int step = 0; step < 5; ++step)
        stepAt(float(step));
    EXPECT_EQ(visibleCopies(), 4) << "four recorded before the fifth sub-step";
    actor->setVisible(false);
    stepAt(0.0f);
    EXPECT_EQ(visibleCopies(), 0) << "hiding clears the trail at once";
    EXPECT_EQ(gadget->ringCount, 0);
    actor->setVisible(true);
    stepAt(0.0f);
    EXPECT_EQ(visibleCopies(), 0) << "shown again, the ring starts empty";
    EXPECT_EQ(gadget->ringCount, 1);
}

TEST_F(ObjectMotionBlur, TheRootIsFoundByAPrefixAndPutBackAtEnd) {
    // A group by the beginning of its name, in other letter case.
    gadget->rootNode = "bo";
    gadget->numSteps = 3;
    gadget->begin(actor.get(), nullptr);
    EXPECT_EQ(gadget->root.get(), body);
    EXPECT_EQ(body->childCount(), 3);
    gadget->end(actor.get(), nullptr);
    ASSERT_EQ(body->childCount(), 1);
    EXPECT_STREQ(body->child(0)->getName().c_str(), "coat");

    // A mesh is wrapped in a group of its own while the gadget runs.
    gadget->rootNode = "COA";
    gadget->begin(actor.get(), nullptr);
    ASSERT_STREQ(body->child(0)->getName().c_str(), "#omb_dummy_root");
    gadget->end(actor.get(), nullptr);
    ASSERT_EQ(body->childCount(), 1);
    EXPECT_STREQ(body->child(0)->getName().c_str(), "coat");
}

TEST_F(ObjectMotionBlur, MistakesAreFatal) {
    struct Case {
        int steps;
        const char* root;
        const char* message;
    };
    for (const Case& c :
         {Case{21, "", "_numSteps out of range [1..20]"}, Case{5, "tail", "tail not found."}}) {
        gadget->numSteps = c.steps;
        gadget->rootNode = c.root;
        const std::string message = fatalMessage([&] { gadget->begin(actor.get(), nullptr); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // One step: nothing happens.
    gadget->numSteps = 1;
    gadget->rootNode = "";
    gadget->begin(actor.get(), nullptr);
    EXPECT_FALSE(gadget->root);
    EXPECT_EQ(actor->child(0), body);
}

} // namespace
