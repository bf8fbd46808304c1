#include "engine/material/shader_factory.h"
#include "engine/scene/nodes/recording_draw.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"

#include <vector>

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

// The selection switch as the effects would get it.
class SwitchShaders : public eShaderFactory {
public:
    void load() override {}
    eShaderDesc* find(const char*) override { return nullptr; }
    eShaderDesc* getDefault() override { return nullptr; }
    void setBlurAmount(float) override {}
    void setSelected(bool on) override { selected = on; }
    void setSelectionColor(float, float, float) override {}
    bool selected = false;
};

// A node that notes whether the selection switch was on when it drew.
class SwitchProbe : public eNode {
public:
    SwitchProbe(const char* name, const SwitchShaders& shaders, std::vector<std::string>& seen)
        : eNode(eString(name)), _shaders(shaders), _seen(seen) {}
    void draw(eSceneDraw&) override {
        _seen.push_back(std::string(getName().c_str()) + (_shaders.selected ? " selected" : " plain"));
    }

private:
    const SwitchShaders& _shaders;
    std::vector<std::string>& _seen;
};

// A selected actor draws its whole subtree with the switch on, also past a selected actor inside
// it, and leaves it off for what draws after it.
TEST_F(ActorDrawPasses, ASelectedActorDrawsItsSubtreeWithTheSelectionSwitchOn) {
    eRef<SwitchShaders> shaders(new SwitchShaders);
    eShaderFactory::instance = shaders.get();
    std::vector<std::string> seen;
    eRef<eGroup> root(new eGroup(eString("root")));
    eRef<Actor> outer(new Actor);
    eRef<Actor> inner(new Actor);
    eRef<Actor> other(new Actor);
    root->attachChild(outer, -1);
    root->attachChild(other, -1);
    outer->attachChild(inner, -1);
    inner->attachChild(new SwitchProbe("inner", *shaders, seen), -1);
    outer->attachChild(new SwitchProbe("outer after inner", *shaders, seen), -1);
    other->attachChild(new SwitchProbe("other", *shaders, seen), -1);
    outer->setSelected(true);
    inner->setSelected(true);

    eRecordingDraw context;
    context.drawPassMask = 0;
    context.cullState = eSceneDraw::INSIDE;
    root->drawNode(context);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"inner selected", "outer after inner selected", "other plain"}));
    EXPECT_FALSE(shaders->selected);

    seen.clear();
    outer->setSelected(false);
    inner->setSelected(false);
    root->drawNode(context);
    EXPECT_EQ(seen, (std::vector<std::string>{"inner plain", "outer after inner plain", "other plain"}));
    eShaderFactory::instance = nullptr;
}

} // namespace
