// The look gadgets: image-list frames on either clock and for an empty list, the vertex tint that
// spares alpha 0 and applies once per change, the sky's fade in and out, and the domes it needs.
#include "engine/anim/animate.h"
#include "engine/material/material.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "gadgets/actor/look_gadgets.h"
#include "gadgets/actor/tests/actor_class_table.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class LookGadgets : public FatalReportTest {
protected:
    // googletest runs this once, before the first fixture object exists, so the class table is
    // bound before the Actor member below is created.
    static void SetUpTestSuite() { bindActorGadgetClassTable(); }
    void SetUp() override {
        FatalReportTest::SetUp();
        eScene::setCurrent(scene.get());
        scene->attachChild(owner.get());
    }
    // The fixture owns the scene, so the global current-scene pointer is dropped before the
    // members are destroyed.
    void TearDown() override { eScene::setCurrent(nullptr); }

    // Builds a named group under the owner, with or without the mesh the sky gadget looks for. The
    // constructors attach a node to the parent they are given, which is why the new mesh is not
    // kept here and child(0) finds it. The result is a plain pointer that owns nothing, and null
    // without a mesh.
    eTriMesh* dome(const char* groupName, bool withMesh) {
        auto* group = new eTransform(eString(groupName), owner.get());
        if (withMesh)
            new eTriMesh(eString("dome"), group, nullptr, -1, -1, -1, 1, 1, 1);
        return withMesh ? static_cast<eTriMesh*>(group->child(0)) : nullptr;
    }

    eRef<eScene> scene{new eScene};
    eRef<Actor> owner{new Actor};
};

TEST_F(LookGadgets, TheFrameOfAnImageList) {
    struct Case {
        int images;
        float localTime;
        int frame;
    };
    // The frame is the whole part of the time modulo the list length: 9.7 gives 9, and 9 % 4 is 1,
    // where rounding to 10 would give 2. An empty list must answer 0 instead of dividing by its
    // length.
    for (const Case& c : {Case{4, 9.7f, 1}, Case{4, 0.0f, 0}, Case{3, 7.2f, 1}, Case{0, 9.7f, 0}}) {
        SCOPED_TRACE(c.images);
        eRef<eIflWrapper> wrapper(new eIflWrapper);
        for (int i = 0; i < c.images; ++i)
            wrapper->ifl->materials.pushRef(eRef<eMaterial>(new eMaterial));
        wrapper->localTime = c.localTime;
        EXPECT_EQ(wrapper->getLength(), c.images);
        EXPECT_EQ(wrapper->getCurrentFrame(), c.frame);
    }
}

TEST_F(LookGadgets, TheLocalClockRunsOnlyWhenAsked) {
    for (bool local : {true, false}) {
        SCOPED_TRACE(local);
        eRef<eIflWrapper> wrapper(new eIflWrapper);
        for (int i = 0; i < 4; ++i)
            wrapper->ifl->materials.pushRef(eRef<eMaterial>(new eMaterial));
        wrapper->useLocalTime = local;
        eAnimate clock;
        clock.setFrameStep(1.5f);
        for (int i = 0; i < 2; ++i)
            wrapper->update(&clock);
        // Two updates of 1.5 add up to 3.0 on the local clock, which is frame 3 of 4. Without
        // useLocalTime the same updates leave the frame at 0.
        EXPECT_EQ(wrapper->getCurrentFrame(), local ? 3 : 0);
        wrapper->restartTime();
        EXPECT_EQ(wrapper->getCurrentFrame(), 0);
    }
}

TEST_F(LookGadgets, ATintSparesAlphaZeroAndAppliesOncePerChange) {
    eRef<eGeoSet> set(new eGeoSet);
    eRef<eGeoArray<ePoint4>> colors(new eGeoArray<ePoint4>(3));
    (*colors)[0] = ePoint4(0.1f, 0.2f, 0.3f, 1.0f);
    (*colors)[1] = ePoint4(0.4f, 0.5f, 0.6f, 0.0f);
    (*colors)[2] = ePoint4(0.7f, 0.8f, 0.9f, 0.25f);
    set->setColors(colors.get());
    eRef<eVertexColorModyfier> tint(new eVertexColorModyfier);
    // The target replaces the whole colour, alpha included: the vertex with alpha 0.25 ends at
    // 0.5, not at a product of the two.
    tint->target = ePoint4(1.0f, 0.0f, 0.0f, 0.5f);
    tint->apply(set.get());
    EXPECT_EQ((*colors)[0], ePoint4(1.0f, 0.0f, 0.0f, 0.5f));
    EXPECT_EQ((*colors)[1], ePoint4(0.4f, 0.5f, 0.6f, 0.0f));
    EXPECT_EQ((*colors)[2], ePoint4(1.0f, 0.0f, 0.0f, 0.5f));
    // The same target again leaves colours changed since alone.
    (*colors)[0] = ePoint4(0.0f, 0.0f, 1.0f, 1.0f);
    tint->apply(set.get());
    EXPECT_EQ((*colors)[0], ePoint4(0.0f, 0.0f, 1.0f, 1.0f));
    // A set without colours is left alone.
    eRef<eGeoSet> bare(new eGeoSet);
    // The target has to change here, because a repeated one is skipped and the missing colour
    // array would not be put to the test.
    tint->target = ePoint4(0.0f, 1.0f, 0.0f, 1.0f);
    tint->apply(bare.get());
}

TEST_F(LookGadgets, TheSkyFadesInAndOutOverTwentyFrames) {
    eTriMesh* clouds = dome("+chmurki", true);
    eTriMesh* sky = dome("+niebo", true);
    eRef<eSkyColorModyfier> gadget(new eSkyColorModyfier);
    gadget->begin(owner.get(), nullptr);
    gadget->restart();
    EXPECT_EQ(clouds->getModifier(), gadget->cloudsModifier.get());
    EXPECT_EQ(sky->getModifier(), gadget->skyModifier.get());
    // dome() put the cloud group directly under the owner; the gadget has since placed its own
    // transform above it.
    EXPECT_EQ(clouds->getParent()->getParent(), gadget->cloudsTransform.get());

    gadget->advance(1.0f);
    EXPECT_EQ(gadget->skyModifier->target, ePoint4(1.0f, 1.0f, 1.0f, 1.0f));

    gadget->enableEffect();
    for (int i = 0; i < 10; ++i)
        gadget->advance(1.0f);
    // Ten of the twenty frames bring y from 1 down to 0.73.
    EXPECT_FLOAT_EQ(gadget->skyModifier->target.y, 0.45f * 0.4f + 0.55f);
    // Off right after on: the fade out starts from full.
    gadget->disableEffect();
    gadget->advance(1.0f);
    EXPECT_FLOAT_EQ(gadget->skyModifier->target.x, 0.2f);
    for (int i = 0; i < 19; ++i)
        gadget->advance(1.0f);
    // The fade out has had 1 + 19 = 20 frames and still counts as running; the next advance clears
    // the flag.
    EXPECT_TRUE(gadget->running);
    gadget->advance(1.0f);
    EXPECT_FALSE(gadget->running);
    EXPECT_GT(gadget->spinAngle, 0.0f);
}

TEST_F(LookGadgets, MissingDomesAreFatal) {
    struct Case {
        bool clouds, cloudsMesh, sky, skyMesh;
        const char* message;
    };
    // Each case takes away one thing, a whole group or just its mesh, so the message can be tied
    // to it. A mesh flag has no effect when its group is absent.
    for (const Case& c : {Case{false, false, true, true, "Cannot find object +clouds !"},
                          Case{true, true, false, false, "Cannot find object +niebo !"},
                          Case{true, false, true, true, "Cannot find trimMesh under +chmurki"},
                          Case{true, true, true, false, "Cannot find trimMesh under +niebo"}}) {
        SCOPED_TRACE(c.message);
        eRef<Actor> actor(new Actor);
        // dome() builds under owner, so a fresh actor keeps the previous case's groups from being
        // found.
        owner = actor;
        if (c.clouds)
            dome("+chmurki", c.cloudsMesh);
        if (c.sky)
            dome("+niebo", c.skyMesh);
        eRef<eSkyColorModyfier> gadget(new eSkyColorModyfier);
        const std::string message = fatalMessage([&] { gadget->begin(owner.get(), nullptr); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST_F(LookGadgets, AnImageListNeedsItsMeshAndATexturedMaterial) {
    eRef<eIflWrapper> wrapper(new eIflWrapper);
    wrapper->nameBegining = eString("flag");
    std::string message = fatalMessage([&] { wrapper->begin(owner.get(), nullptr); });
    EXPECT_NE(message.find("triMesh 'flag*' not found"), std::string::npos) << message;
    // The name matches the prefix, so the second begin gets past the mesh lookup and stops at the
    // material check, the mesh having a null material.
    new eTriMesh(eString("flagCloth"), owner.get(), nullptr, -1, -1, -1, 1, 1, 1);
    message = fatalMessage([&] { wrapper->begin(owner.get(), nullptr); });
    EXPECT_NE(message.find("needs .ifl material at"), std::string::npos) << message;
}

} // namespace
