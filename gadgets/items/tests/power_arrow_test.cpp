/*
 * Checks where power arrows are placed in the scene and how one follows its owner. Arrows with the
 * same gadget name hang under one shared switch node, each below its own child. Messages show and
 * hide an arrow, and follow() advances its time and moves it towards the owner while it is shown.
 */
#include "engine/scene/core/node_search.h"
#include "engine/scene/nodes/static_switch.h"
#include "gadgets/items/tests/thrower_fixture.h"

#include <cmath>

namespace {

class PowerArrow : public ThrowerTest {
protected:
    ePowerArrowGadget* makeArrow(Actor* on, const char* name = "arrow") {
        auto* arrow = keep(new ePowerArrowGadget);
        arrow->setName(eString(name));
        // The name is set before begin, because the shared switch is found by the prefix plus this
        // name.
        arrow->begin(on, nullptr);
        arrow->restart();
        return arrow;
    }
};

TEST_F(PowerArrow, ArrowsOfOneNameShareASwitchOneChildPerArrow) {
    eRef<HearingActor> second = makeActor("second", ePoint3(100, 0, 0));
    ePowerArrowGadget* first = makeArrow(cannon.get());
    ePowerArrowGadget* other = makeArrow(second.get());
    ePowerArrowGadget* apart = makeArrow(second.get(), "other");
    // The search filters by type, which is what makes the static cast below valid.
    eNode* found = findNodeByNameAndType(scene.get(), eString(ePowerArrowGadget::SWITCH_PREFIX) + "arrow",
                                         &eStaticSwitch::typeInfo);
    ASSERT_NE(found, nullptr);
    auto* views = static_cast<eStaticSwitch*>(found);
    ASSERT_EQ(views->childCount(), 2);
    EXPECT_EQ(views->child(0), first->arrow->getParent()) << "player view 0 draws the first arrow";
    EXPECT_EQ(views->child(1), other->arrow->getParent());
    EXPECT_NE(apart->arrow->getParent()->getParent(), views);
    EXPECT_EQ(first->arrow->child(0)->getName(), "powerArrow");
    EXPECT_FALSE(first->arrow->isVisible());
    EXPECT_FALSE(first->arrow->isEnabled());
    // With no inherited placement, the arrow's local position is its world position, so the
    // owner's world position can be written straight into it.
    EXPECT_FALSE(first->arrow->hasFlags(eNode::INHERIT_SRP));
    EXPECT_EQ(first->arrow->animation()->trackCount(), 1);
}

TEST_F(PowerArrow, TheTimeRunsAndTheArrowFollowsOnlyWhileShown) {
    ePowerArrowGadget* arrow = makeArrow(cannon.get());
    arrow->follow(1.0f);
    EXPECT_EQ(arrow->arrowTime, 0.0f) << "hidden at start";

    sendMsgFrom(arrow, "showPowerArrow");
    EXPECT_TRUE(arrow->arrow->isVisible());
    EXPECT_TRUE(arrow->arrow->isEnabled());
    // The owner turns a quarter: the arrow turns half of what is left each sub-step.
    const eQuat quarter = eQuat::fromAxisAngle(ePoint3(0, 0, 1), 3.14159265f / 2.0f);
    cannon->setWorldSRP(eSRP(1.0f, quarter, ePoint3(10, 20, 30)));
    arrow->follow(1.0f);
    EXPECT_EQ(arrow->arrow->getLocalSRP().position, ePoint3(10, 20, 30));
    const eQuat want = quatNlerp(eQuat::identity(), quarter, 0.5f);
    const eQuat& got = arrow->arrow->getLocalSRP().rotation;
    // The absolute dot product is compared because q and -q are the same rotation. Half of a
    // quarter turn is 45 degrees.
    EXPECT_NEAR(std::fabs(want.x * got.x + want.y * got.y + want.z * got.z + want.w * got.w), 1.0f, 1e-5f)
        << "halfway after one sub-step";
    arrow->follow(2.0f);
    EXPECT_FLOAT_EQ(arrow->arrowTime, 3.0f);

    sendMsgFrom(arrow, "hidePowerArrow");
    EXPECT_TRUE(arrow->arrow->isVisible()) << "hiding disables only";
    cannon->setWorldSRP(eSRP(1.0f, quarter, ePoint3(500, 0, 0)));
    // The owner has moved to x = 500, but a disabled arrow keeps its time of 3 and its old place.
    arrow->follow(1.0f);
    EXPECT_FLOAT_EQ(arrow->arrowTime, 3.0f);
    EXPECT_EQ(arrow->arrow->getLocalSRP().position, ePoint3(10, 20, 30));

    sendMsgFrom(arrow, "showPowerArrow");
    EXPECT_EQ(arrow->arrowTime, 0.0f) << "showing starts the count again";
    // Brings the time to 1 again, so that restart has something to clear.
    arrow->follow(1.0f);
    arrow->restart();
    EXPECT_EQ(arrow->arrowTime, 0.0f);
    EXPECT_FALSE(arrow->arrow->isVisible());
}

} // namespace
