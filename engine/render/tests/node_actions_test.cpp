/*
 * Checks node actions on script arrays and single nodes, and a light control node that draws its
 * children free of the global tint. Small probe nodes count their own destruction or record the
 * fog colour while they are drawn, which exposes effects that the calls do not return. The tint
 * and the draw switches are global and outlive a test, so the fog test and its fixture put them
 * back.
 */
#include "engine/render/draw_context.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/global_light_ctrl.h"
#include "engine/render/node_actions.h"
#include "engine/scene/nodes/fog_env.h"
#include "script/runtime/code/script_objects.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Probes only add to this count, so a test that reads it must zero it first.
int probesDestroyed = 0;

class Probe : public eNode {
public:
    ~Probe() override { ++probesDestroyed; }
};

TEST(NodeActions, DetachEmptiesTheArrayAndTakesEachNodeOutOfItsGroup) {
    probesDestroyed = 0;
    eRef<eGroup> group(new eGroup(eString("group")));
    eRef<eNode> kept(new Probe());
    group->attachChild(kept.get());
    // Held by the array and its group only: it goes with the detach.
    auto* scriptOnly = new Probe();
    scriptOnly->setScriptOwned();
    scriptOnly->addRef();
    group->attachChild(scriptOnly);
    eRef<eNode> loose(new Probe());

    eRef<TRefArray> nodes(new TRefArray(4));
    ScriptWord* items = nodes->items();
    // The slots cover four cases: a child also held from outside, an empty slot, a child with no
    // outside holder, and a node without a parent.
    items[0] = objectWord(kept.get());
    items[1] = objectWord(nullptr);
    items[2] = objectWord(scriptOnly);
    items[3] = objectWord(loose.get());

    theNodeActions.detach(nodes.get());

    EXPECT_EQ(nodes->count(), 0);
    EXPECT_EQ(group->childCount(), 0);
    EXPECT_EQ(kept->getParent(), nullptr);
    // kept and loose are still held by their eRef here, so of the three probes only scriptOnly may
    // be gone.
    EXPECT_EQ(probesDestroyed, 1) << "the node only the array held";

    eRef<TArray> plain(new TArray(1, 1));
    theNodeActions.detach(plain.get());
    theNodeActions.detach(nullptr);
    EXPECT_EQ(plain->count(), 1) << "an array of plain values is not a node array";
}

TEST(NodeActions, SetUpdatableSwitchesTheUpdateFlagAndAnswersTheNode) {
    eRef<eNode> node(new eNode());
    EXPECT_EQ(theNodeActions.setUpdatable(node.get(), false), node.get());
    EXPECT_FALSE(node->hasFlags(eNode::UPDATE));
    EXPECT_EQ(theNodeActions.setUpdatable(node.get(), true), node.get());
    EXPECT_TRUE(node->hasFlags(eNode::UPDATE));
    EXPECT_EQ(theNodeActions.setUpdatable(nullptr, true), nullptr);
}

// Notes the fog colour in force when it is drawn.
class FogProbe : public eNode {
public:
    // The vector is borrowed and must outlive the node. DRAW_PASS_1 has to match the pass mask the
    // test sets before drawing.
    explicit FogProbe(std::vector<std::uint32_t>& seen) : _seen(seen) {
        setFlags(DRAW_PASS_1 | NO_VFC, true);
    }
    void drawNode(eSceneDraw&) override { _seen.push_back(DXRDR->state.fogColor); }

private:
    std::vector<std::uint32_t>& _seen;
};

class GlobalLightCtrlTest : public RenderFixture {
protected:
    void TearDown() override {
        setGlobalLightTint(eLightTint{});
        RenderFixture::TearDown();
    }
};

TEST_F(GlobalLightCtrlTest, FogUnderItKeepsItsOwnColourAndTheTintComesBackAfter) {
    std::uint32_t savedSwitches = drawSwitches();
    setDrawSwitch(DRAW_SWITCH_FOG, true);
    setGlobalLightTint(eLightTint{ePoint4(0.0f, 0.0f, 1.0f, 1.0f), 0.5f});
    eRef<eFogEnv> fog(new eFogEnv(ePoint4(1.0f, 0.0f, 0.0f, 1.0f), 10.0f, 20.0f));
    context->setFog(fog);
    std::uint32_t tinted = DXRDR->state.fogColor;
    // Opaque red is 0xFFFF0000. If the half-strength blue tint left it unchanged, the checks below
    // could not tell tinted fog from untinted.
    ASSERT_NE(tinted, 0xFFFF0000u);

    std::vector<std::uint32_t> seen;
    eRef<eGlobalLightCtrl> untinted(new eGlobalLightCtrl());
    untinted->attachChild(new FogProbe(seen));
    context->drawPassMask = eNode::DRAW_PASS_1;
    untinted->draw(*context);

    EXPECT_EQ(seen, std::vector<std::uint32_t>{0xFFFF0000u});
    EXPECT_EQ(DXRDR->state.fogColor, tinted);
    EXPECT_EQ(context->getFog(), fog.get());
    EXPECT_FLOAT_EQ(globalLightTint().factor, 0.5f);

    context->setFog(nullptr);
    untinted->draw(*context);
    EXPECT_EQ(context->getFog(), nullptr) << "no fog before, none after";
    setDrawSwitches(savedSwitches);
}

} // namespace
