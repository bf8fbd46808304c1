/*
 * Draws debug shapes and judges them by what they leave behind: the last immediate vertices, the
 * device's draw counters, the render states and the pixels read back. The fixture begins a black
 * frame and sets no material, so its tests start from the same state. The axis choice needs no
 * renderer and is tested on its own.
 */
#include "engine/render/debug_shapes.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace gfx;

// Components compare by size without their sign: (0, 0, -3) gives 2, while (1, -3, 3) ties axes 1
// and 2 and gives 1. The zero vector ties all three and gives 0.
TEST(DebugShapes, TheMajorAxisFavoursTheLowerIndexOnTies) {
    struct Case {
        ePoint3 v;
        int axis;
    } cases[] = {
        {ePoint3(1, 1, 0), 0},  {ePoint3(1, 2, 2), 1}, {ePoint3(0, 0, -3), 2},
        {ePoint3(-5, 2, 4), 0}, {ePoint3(0, 0, 0), 0}, {ePoint3(1, -3, 3), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(majorAxis(c.v), c.axis) << c.v.x << " " << c.v.y << " " << c.v.z;
}

namespace {

class DebugShapesTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        beginFrame(0.0f, 0.0f, 0.0f);
        context->setMaterial(nullptr, 0);
    }
};

} // namespace

TEST_F(DebugShapesTest, AnArrowHeadLeavesTheTipBackwardsAtFifteenDegrees) {
    drawArrow(ePoint3(0, 0, 0), ePoint3(0, 0, 10));
    const float* p = nullptr;
    // Only one line is left to read, two vertices of three floats each: the tip first, then the
    // far end from p[3] on. At 15 degrees a length of 0.58 runs 0.58 * cos 15 = 0.56 back along z.
    ASSERT_EQ(getImmediateVertices(&p), 2);
    // The last of the four head lines: from the tip, about 0.58 long, about 0.56 back.
    EXPECT_EQ(p[2], 10.0f);
    ePoint3 end(p[3], p[4], p[5]);
    float length = (end - ePoint3(0, 0, 10)).length();
    EXPECT_NEAR(length, 0.58f, 0.005f);
    EXPECT_NEAR(10.0f - end.z, 0.56f, 0.005f);
    EXPECT_NEAR(std::atan2(std::hypot(end.x, end.y), 10.0f - end.z), 15.0f * 0.0174533f, 0.001f);
}

TEST_F(DebugShapesTest, AnArrowToItsOwnStartIsASolidSphere) {
    DXRDR->getDevice()->resetCounters();
    drawArrow(ePoint3(1, 2, 3), ePoint3(1, 2, 3));
    const eGfxDevice::Counters& counters = DXRDR->getDevice()->getCounters();
    EXPECT_EQ(counters.draws, 1);
    EXPECT_EQ(counters.lastType, PT_TRIANGLELIST);
    // 12 slices and 12 stacks: 2 x 12 cap triangles and 2 x 12 x 10 between.
    EXPECT_EQ(counters.lastPrimitives, 264);
}

TEST_F(DebugShapesTest, SolidsLeaveTheEmissionTheFillModeAndTheLightingAsTheyFoundThem) {
    const float emission[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    glColor3f(1.0f, 0.0f, 0.0f);
    glutWireSphere(1.0, 8, 8);
    gluCylinder(gluNewQuadric(), 1.0, 1.0, 2.0, 8, 1);
    float after[4];
    glGetMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, after);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(after[i], emission[i]);
    EXPECT_EQ(DXRDR->getDevice()->getRenderState(RS_FILLMODE), std::uint32_t(FILL_SOLID));
    // Both values are tried, since a draw that ended by forcing one of them would still pass with
    // that one.
    for (std::uint8_t lighting : {0, 1}) {
        DXRDR->state.lightingOn = lighting;
        drawAxes(1.0f);
        EXPECT_EQ(DXRDR->state.lightingOn, lighting);
    }
}

TEST_F(DebugShapesTest, ABoxIsAUnitCubeMovedToItsCentreAndScaledToItsSize) {
    // Seen through the layer's projection as is, the box's corners land where its matrix puts them.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is 10 and top is 0, so y grows downwards like the picture's rows, and ten units span
    // the picture each way.
    glOrtho(0.0f, 10.0f, 10.0f, 0.0f, -10.0f, 10.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_CULL_FACE);
    glColor3f(1.0f, 1.0f, 1.0f);
    drawBox(eBox3(ePoint3(2, 4, -1), ePoint3(6, 8, 1)), true);
    Picture p = readPicture();
    auto at = [&](float x, float y) {
        return p.at(int(x / 10.0f * WIDTH), int(y / 10.0f * HEIGHT))[0] > 100;
    };
    // The box covers x 2 to 6 and y 4 to 8; the probes lie 0.2 units inside or outside its edges.
    EXPECT_TRUE(at(4.0f, 6.0f));
    EXPECT_TRUE(at(2.2f, 4.2f));
    EXPECT_TRUE(at(5.8f, 7.8f));
    EXPECT_FALSE(at(1.8f, 6.0f));
    EXPECT_FALSE(at(6.2f, 6.0f));
    EXPECT_FALSE(at(4.0f, 3.8f));
    EXPECT_FALSE(at(4.0f, 8.2f));
}
