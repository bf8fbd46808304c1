// The hero physics holding a walking hero on a spline extension: a bridge along -y.
#include "engine/scene/nodes/bezier_spline_node.h"
#include "gadgets/actor/spline_gadgets.h"
#include "gadgets/hero/tests/movement_fixture.h"
#include "gadgets/hero/walking_physics.h"
#include "lang/msg.h"

#include <gtest/gtest.h>

namespace {

class HeroOnTheBridge : public MovementTest {
protected:
    void SetUp() override {
        MovementTest::SetUp();
        addFloor(0.0f, 0, 5000.0f);
        bridge = new eBezierSplineNode(eString("bridge"), level.get());
        eRef<eSpline3D> spline(new eSpline3D);
        // Knots stand 300 apart and each handle reaches 100, a third of that, so both segments are
        // straight and evenly paced along y.
        const ePoint3 third(0.0f, -100.0f, 0.0f);
        for (float y : {0.0f, -300.0f, -600.0f}) {
            const ePoint3 p(0.0f, y, 0.0f);
            spline->addKnot(p, p - third, p + third, eString("knot"));
        }
        spline->computeLength();
        bridge->splines().push(spline);
        walk = start(new eWalkingPhysics);
        extension = new eSplineExtension;
        extension->useDefaultSpline = false;
        extension->begin(actor.get(), nullptr);
    }
    void TearDown() override {
        // Ends before the base fixture is torn down, because end is still given that fixture's
        // actor.
        extension->end(actor.get(), nullptr);
        MovementTest::TearDown();
    }
    // Gives the extension the node that carries the spline first, then gives the extension itself
    // to the walking physics, so the spline is in place when the physics receives it.
    void handOver() {
        eRefMsg take(eString("setSpline"), bridge);
        eSplineExtension::meta(extension.get(), &take);
        eRefMsg set(eString("setSplineExtension"), extension.get());
        walk->handleMsg(&set);
    }

    eBezierSplineNode* bridge = nullptr;
    eWalkingPhysics* walk = nullptr;
    eRef<eSplineExtension> extension;
};

TEST_F(HeroOnTheBridge, AStickPointingOffTheBridgeWalksAlongItUntilARestartLetsTheHeroGo) {
    handOver();
    ASSERT_EQ(walk->splineExtension(), extension.get());
    // Seen from a camera looking along -y the stick's right is -x: forward and to the side.
    pad->setLeftStick(0.6f, -0.8f);
    frames(40);
    EXPECT_NEAR(position().x, 0.0f, 0.01f);
    EXPECT_LT(position().y, -100.0f);
    EXPECT_NEAR(position().z, 0.0f, 1e-3f);
    // The bridge is 600 long, so a hero at y = -150 should read 0.25; the tolerance of 0.002 is
    // 1.2 units of walking.
    EXPECT_NEAR(extension->time, -position().y / 600.0f, 0.002f)
        << "the place on the bridge follows the hero";

    walk->restart();
    const float y = position().y;
    // The stick is still held as before, so the sideways drift that now appears comes from the
    // restart alone, not from new input.
    frames(20);
    EXPECT_LT(position().x, -20.0f) << "free again";
    EXPECT_LT(position().y, y);
}

} // namespace
