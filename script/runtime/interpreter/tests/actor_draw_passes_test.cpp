#include "script/runtime/actor/actor.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"

namespace {

using ActorDrawPasses = RuntimeTest;

// A degradation distance adds passes 1 and 2 to what the children draw in; without one the actor
// draws in its children's passes, so a restarted actor (distance 0) still draws them.
TEST_F(ActorDrawPasses, FollowTheChildrenAndTheDegradationDistance) {
    constexpr std::uint32_t PASSES = eNode::DRAW_PASS_1 | eNode::DRAW_PASS_2 | eNode::DRAW_PASS_3;
    eRef<eGroup> root(new eGroup(eString("root")));
    eRef<Actor> actor(new Actor);
    root->attachChild(actor, -1);
    eNode* inPassOne = new eNode(eString("drawn"));
    inPassOne->setFlags(eNode::DRAW_PASS_1, true);
    actor->attachChild(inPassOne, -1);

    struct Case {
        float distance;
        std::uint32_t passes;
    } cases[] = {
        {0.0f, eNode::DRAW_PASS_1},
        {800.0f, eNode::DRAW_PASS_1 | eNode::DRAW_PASS_2},
        {-1.0f, eNode::DRAW_PASS_1 | eNode::DRAW_PASS_2},
        {0.0f, eNode::DRAW_PASS_1},
    };
    for (const Case& c : cases) {
        actor->setDegradationDist(c.distance);
        EXPECT_EQ(actor->getFlags() & PASSES, c.passes) << c.distance;
        EXPECT_EQ(root->getFlags() & PASSES, c.passes) << "the parent follows, at " << c.distance;
        EXPECT_TRUE(actor->getFlags() & eNode::DRAW_PASS_ANY);
    }
}

} // namespace
