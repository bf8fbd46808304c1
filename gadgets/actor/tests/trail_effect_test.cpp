// The trail behind a thrown thing: its width and fade over its life, the faded first draw, the end
// after eight units, and the crossed strips the modifier lays between the two points.
#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "gadgets/actor/tests/actor_class_table.h"
#include "gadgets/actor/trail_effect.h"
#include "script/runtime/actor/actor.h"

#include <gtest/gtest.h>

namespace {

class TrailEffect : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bindActorGadgetClassTable(); }
    void SetUp() override {
        eScene::setCurrent(scene.get());
        scene->attachChild(owner.get());
        // The qualified call runs the base begin alone. The gadget's own begin would also load the
        // texture and build a material, which these tests do without, so makeTrail is called by
        // hand.
        gadget->Gadget::begin(owner.get(), nullptr);
        gadget->makeTrail();
    }
    void TearDown() override { eScene::setCurrent(nullptr); }

    eRef<eScene> scene{new eScene};
    eRef<Actor> owner{new Actor};
    eRef<eTrialEffectGadget> gadget{new eTrialEffectGadget};
};

TEST_F(TrailEffect, ItWidensAndFadesOverEightUnits) {
    EXPECT_EQ(gadget->mesh->getParent(), scene->findChild(eString("$trialEffectGroup")));
    EXPECT_FALSE(gadget->mesh->isEnabled());
    gadget->startTrial();
    EXPECT_TRUE(gadget->mesh->isEnabled());
    struct Step {
        float elapsed;
        float w;
        float c;
        bool running;
    };
    // Width is elapsed * 0.75 and the grey is (1 - elapsed / 8) * 0.6, so elapsed 2 gives 1.5 and
    // 0.45. The first row is dark because the first draw is forced to 0. Eight itself still runs;
    // at nine both values are worked out before the clock goes back to 0, hence 6.75 and -0.075
    // beside an elapsed of 0.
    const Step steps[] = {{1, 0.75f, 0.0f, true},   {2, 1.5f, 0.45f, true},   {3, 2.25f, 0.375f, true},
                          {4, 3.0f, 0.3f, true},    {5, 3.75f, 0.225f, true}, {6, 4.5f, 0.15f, true},
                          {7, 5.25f, 0.075f, true}, {8, 6.0f, 0.0f, true},    {0, 6.75f, -0.075f, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.w);
        gadget->advance(1.0f);
        EXPECT_FLOAT_EQ(gadget->elapsed, s.elapsed);
        EXPECT_FLOAT_EQ(gadget->modifier->w, s.w);
        EXPECT_NEAR(gadget->modifier->c, s.c, 1e-6f);
        EXPECT_EQ(gadget->running, s.running);
    }
    // A trail that has ended ignores further time, so the width of its last step stands.
    gadget->advance(1.0f);
    EXPECT_FLOAT_EQ(gadget->modifier->w, 6.75f);
    gadget->restart();
    EXPECT_FALSE(gadget->mesh->isEnabled());
}

TEST_F(TrailEffect, TheStripsCrossBetweenTheTwoPoints) {
    eEnemyBulletModyfier& m = *gadget->modifier;
    m.p1 = ePoint4(0.0f, 0.0f, 0.0f, 0.0f);
    m.p2 = ePoint4(10.0f, 0.0f, 0.0f, 0.0f);
    m.w = 2.0f;
    m.c = 0.5f;
    eGeoSet* set = gadget->mesh->getGeoSet();
    m.apply(set);
    const e3fXArray& p = *set->points[0];
    // The direction is +x, so the sides are (0, -1, 0) and (0, 0, -1), scaled by -2 and 2 at p1
    // and by 4 and -4 at p2. The first corner is -2 * (0, -1, 0), which is y 2. The fourth
    // component is the point's 0 plus 1.
    const ePoint4 expected[8] = {{0, 2, 0, 1}, {0, -2, 0, 1}, {10, -4, 0, 1}, {10, 4, 0, 1},
                                 {0, 0, 2, 1}, {0, 0, -2, 1}, {10, 0, -4, 1}, {10, 0, 4, 1}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(p[i], expected[i]) << i;
        EXPECT_EQ((*set->colors)[i], ePoint4(0.5f, 0.5f, 0.5f, 1.0f)) << i;
    }
}

} // namespace
