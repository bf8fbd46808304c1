/*
 * Draws a small model as an overlay with its own camera and checks both what the nodes saw and
 * what the caller gets back. Marker nodes, one for each draw pass, log the pass mask and the
 * view-space origin at the moment they are drawn. The caller's matrices and cull state are
 * compared afterwards.
 */
#include "engine/render/node_overlay.h"
#include "engine/scene/group.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Notes the pass and where the view puts the origin while it draws.
class Marker : public eNode {
public:
    explicit Marker(std::uint32_t passes) : eNode(eString("marker")) {
        setDrawPassFlags(passes);
        setBoundSphere(ePoint3(0, 0, 0), 1);
    }
    void draw(eSceneDraw& context) override {
        passes.push_back(context.drawPassMask);
        origins.push_back(context.getViewMatrix().transformPoint(ePoint3(0, 0, 0)));
    }
    std::vector<std::int32_t> passes;
    std::vector<ePoint3> origins;
};

class NodeOverlayTest : public RenderFixture {};

TEST_F(NodeOverlayTest, DrawsBothPassesFromItsOwnEyeAndGivesTheViewBack) {
    eRef<eGroup> root(new eGroup(eString("model")));
    // Raw pointers are enough: root holds both markers until the test ends.
    Marker* opaque = new Marker(eNode::DRAW_PASS_1);
    Marker* blended = new Marker(eNode::DRAW_PASS_2);
    root->attachChild(opaque, -1);
    root->attachChild(blended, -1);
    context->matrices.identity();
    MatrixStackEntry before = context->matrices.bottom();
    // The markers must be drawn although the caller's state is OUTSIDE, and that same value must
    // be back afterwards.
    context->cullState = eSceneDraw::OUTSIDE;
    drawNodeOverlay(context, root, 40.0f, ePoint3(0, -100, 0), ePoint3(0, 0, 0), 30.0f, 2000.0f, true);
    EXPECT_EQ(opaque->passes, std::vector<std::int32_t>{0x10000009});
    EXPECT_EQ(blended->passes, std::vector<std::int32_t>{0x20000009});
    // Stops the test before origins[0] is read from an empty vector.
    ASSERT_EQ(opaque->origins.size(), 1u);
    // The target lies 100 ahead: along -z in view space.
    EXPECT_NEAR(opaque->origins[0].z, -100.0f, 1e-3f);
    EXPECT_EQ(context->matrices.bottom().matrix.m[14], before.matrix.m[14]);
    EXPECT_EQ(context->matrices.depth(), 0);
    EXPECT_EQ(context->cullState, eSceneDraw::OUTSIDE);
}

} // namespace
