/*
 * Drives the immediate-mode gl* layer and checks what comes out of it: pixels read back, the
 * device's counters and render states, or the renderer's pending state in DXRDR->state. The
 * fixture sets up a pixel-sized projection and leaves the model-view matrix selected, so a test
 * can draw straight after beginFrame. Colour, matrix mode and client arrays persist from call to
 * call, so some tests reset a flag or counter just before the call they measure.
 */
#include "engine/render/draw_context.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "lang/exception.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace gfx;

namespace {

class GLDrawLayer : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        context->setMaterial(nullptr, 0);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Bottom is HEIGHT and top is 0, so one unit is one pixel and y grows downwards from the
        // upper left corner. glOrtho multiplies the selected matrix, hence the identity load
        // before it.
        glOrtho(0.0f, float(WIDTH), float(HEIGHT), 0.0f, -1.0f, 1.0f);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // A triangle over the whole picture.
    void cover() {
        // The slanted edge runs along x + y = 290, so the picture is covered as long as WIDTH +
        // HEIGHT stays below that.
        glBegin(GL_TRIANGLES_CODE);
        glVertex2f(-10.0f, -10.0f);
        glVertex2f(300.0f, -10.0f);
        glVertex2f(-10.0f, 300.0f);
        glEnd();
    }

    eGfxDevice& device() { return *DXRDR->getDevice(); }
};

} // namespace

TEST_F(GLDrawLayer, TheInitialColourIsNearlyBlackAndTransparent) {
    const float* c = getCurrentColor();
    // Channels are held on a scale of 0 to 255, so 1.0f is one step of 255 and not full intensity.
    // The blue clear below keeps a triangle that was not drawn from passing.
    EXPECT_EQ(c[0], 1.0f);
    EXPECT_EQ(c[3], 1.0f);
    beginFrame(0.0f, 0.0f, 1.0f);
    cover();
    Picture picture = readPicture();
    const std::uint8_t* p = picture.at(40, 30);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], 1);
    EXPECT_EQ(p[2], 1);
    EXPECT_EQ(p[3], 1);
}

TEST_F(GLDrawLayer, ColoursAreTruncatedToBytesAndClamped) {
    struct Case {
        std::function<void()> set;
        float expected[4];
    } cases[] = {
        {[] { glColor4f(1.2f, -0.5f, 0.5f, 1.0f); }, {255, 0, 127, 255}},
        {[] { glColor3f(0.999f, 0.0f, 1.0f); }, {254, 0, 255, 255}},
        {[] { glColor3ub(1, 2, 3); }, {1, 2, 3, 255}},
        {[] { glColor4ub(4, 5, 6, 7); }, {4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        c.set();
        const float* color = getCurrentColor();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(color[i], c.expected[i]) << "channel " << i;
    }
}

TEST_F(GLDrawLayer, OnlyTheFirstClearOfAFrameActs) {
    beginFrame(1.0f, 0.0f, 0.0f);
    // The red of the first call must survive this one; a new clear is accepted once presentFrame
    // has ended the frame.
    beginFrame(0.0f, 1.0f, 0.0f);
    EXPECT_EQ(device().getCounters().clears, 1);
    Picture picture = readPicture();
    const std::uint8_t* p = picture.at(5, 5);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    DXRDR->presentFrame();
    beginFrame(0.0f, 1.0f, 0.0f);
    EXPECT_EQ(readPicture().at(5, 5)[1], 255);
}

TEST_F(GLDrawLayer, OneStackServesEveryMatrixMode) {
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glTranslatef(0.25f, 0.5f, 0.0f);
    // Pushed in texture mode and popped in model-view mode, so the saved texture matrix lands in
    // the model-view matrix. A separate stack for each mode would break the equality below.
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    // Cleared after the push so that the dirty bits compared below come from the pop alone.
    DXRDR->state.clearDirty();
    glPopMatrix();
    float modelView[16];
    float texture[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    glGetFloatv(GL_TEXTURE_MATRIX, texture);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(modelView[i], texture[i]);
    EXPECT_EQ(modelView[12], 0.25f);
    EXPECT_EQ(DXRDR->state.dirty, eRenderState::DIRTY_WORLDVIEW);
}

TEST_F(GLDrawLayer, MatrixCallsApplyBeforeWhatIsThere) {
    glLoadIdentity();
    glTranslatef(10.0f, 0.0f, 0.0f);
    // The latest call acts on the point first: (1, 0, 0) turns to (0, 1, 0), then moves to (10, 1,
    // 0). The other order would give (0, 11, 0).
    glRotatef(90.0f, 0.0f, 0.0f, 1.0f);
    eMatrix4 m;
    getModelViewMatrix(m);
    ePoint3 p = m.transformPoint(ePoint3(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(p.x, 10.0f, 1e-5f);
    EXPECT_NEAR(p.y, 1.0f, 1e-5f);
}

TEST_F(GLDrawLayer, EnablingCullingRestoresTheLastCullMode) {
    glDisable(GL_CULL_FACE);
    EXPECT_EQ(device().getRenderState(RS_CULLMODE), std::uint32_t(CULL_NONE));
    // While culling is off the mode is just remembered, and glEnable applies it. With culling on,
    // as in the last step, a new mode reaches the device at once.
    glCullFace(CULL_CCW);
    EXPECT_EQ(device().getRenderState(RS_CULLMODE), std::uint32_t(CULL_NONE));
    glEnable(GL_CULL_FACE);
    EXPECT_EQ(device().getRenderState(RS_CULLMODE), std::uint32_t(CULL_CCW));
    glCullFace(CULL_CW);
    EXPECT_EQ(device().getRenderState(RS_CULLMODE), std::uint32_t(CULL_CW));
}

TEST_F(GLDrawLayer, LightPositionsMakeDirectionalAndPointLights) {
    // A camera looking along +y: its view is at the bottom of the draw context's stack and
    // the model-view is that view, so a direction given there is a world direction.
    context->matrices.identity();
    context->matrices.lookAt(ePoint3(0.0f, 0.0f, 0.0f), ePoint3(0.0f, 10.0f, 0.0f),
                             ePoint3(0.0f, 0.0f, 1.0f));
    DXRDR->state.worldView = context->matrices.bottom().matrix;
    const float direction[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    // A fourth component of 0 makes the light directional. The vector given points towards the
    // light and the stored direction points the way the light travels, so (0, 0, 1) becomes (0, 0,
    // -1).
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
    const gfx::Light& l0 = DXRDR->state.lights[0].light;
    EXPECT_EQ(l0.type, 3);
    EXPECT_NEAR(l0.direction.x, 0.0f, 1e-6f);
    EXPECT_NEAR(l0.direction.y, 0.0f, 1e-6f);
    EXPECT_NEAR(l0.direction.z, -1.0f, 1e-6f);

    const float point[4] = {1.0f, 2.0f, 3.0f, 1.0f};
    // Zeroed so that the 1 expected below comes from the call that follows.
    DXRDR->state.lights[1].changed[3] = 0;
    glLightfv(GL_LIGHT0 + 1, GL_POSITION, point);
    const gfx::Light& l1 = DXRDR->state.lights[1].light;
    EXPECT_EQ(l1.type, 1);
    EXPECT_EQ(l1.position.x, 1.0f);
    EXPECT_EQ(l1.position.z, 3.0f);
    EXPECT_EQ(DXRDR->state.lights[1].changed[3], 1);
    EXPECT_TRUE(DXRDR->state.dirty & (eRenderState::DIRTY_LIGHT0 << 1));
}

TEST_F(GLDrawLayer, ARecordedListIsNeverDrawn) {
    beginFrame(0.0f, 0.0f, 0.0f);
    device().resetCounters();
    unsigned list = glGenLists(1);
    glNewList(list, 0);
    // Outside a list these four vertices would make two triangles, so zero draws cannot be blamed
    // on a short primitive. The later cover() shows that glEndList brings back normal drawing.
    glBegin(GL_TRIANGLE_STRIP_CODE);
    for (int i = 0; i < 4; ++i)
        glVertex2f(float(i * 10), float((i % 2) * 10));
    glEnd();
    glEndList();
    glCallList(list);
    EXPECT_EQ(device().getCounters().draws, 0);
    cover();
    EXPECT_EQ(device().getCounters().draws, 1);
}

TEST_F(GLDrawLayer, PrimitivesDrawTheirCountAndTooFewVerticesAreLogged) {
    beginFrame(0.0f, 0.0f, 0.0f);
    // Vertices that do not fill a primitive are dropped: 3 for lines give 1 line and 7 for
    // triangles give 2. A strip of 5 gives 5 - 2 = 3 triangles, and a quad is drawn as a fan of 2.
    struct Case {
        int code;
        int vertices;
        int type;
        int primitives;
    } cases[] = {
        {GL_LINES_CODE, 3, PT_LINELIST, 1},    {GL_LINE_LOOP_CODE, 4, PT_LINESTRIP, 3},
        {GL_QUADS_CODE, 4, PT_TRIANGLEFAN, 2}, {GL_TRIANGLE_STRIP_CODE, 5, PT_TRIANGLESTRIP, 3},
        {GL_POINTS_CODE, 2, PT_POINTLIST, 2},  {GL_TRIANGLES_CODE, 7, PT_TRIANGLELIST, 2},
    };
    for (const Case& c : cases) {
        glBegin(c.code);
        for (int i = 0; i < c.vertices; ++i)
            glVertex2f(float(i), float(i * i));
        glEnd();
        const eGfxDevice::Counters& counters = device().getCounters();
        EXPECT_EQ(counters.lastType, c.type) << "code " << c.code;
        EXPECT_EQ(counters.lastPrimitives, c.primitives) << "code " << c.code;
        // The loop code draws an open strip: the first vertex is not repeated.
        if (c.code == GL_LINE_LOOP_CODE) {
            EXPECT_EQ(counters.lastVertices, c.vertices);
        }
    }
    // One vertex makes no line, so glEnd logs to stderr instead of drawing and the count must stay
    // at the value saved here.
    std::int64_t draws = device().getCounters().draws;
    testing::internal::CaptureStderr();
    glBegin(GL_LINES_CODE);
    glVertex2f(0.0f, 0.0f);
    glEnd();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "glEnd: no faces to draw, not enough vertices specified. Primitive type id: 2\n");
    EXPECT_EQ(device().getCounters().draws, draws);
}

TEST_F(GLDrawLayer, ImmediateDrawsAreCounted) {
    beginFrame(0.0f, 0.0f, 0.0f);
    // Reset after beginFrame so that just the two cover() calls are counted. Each glBegin and
    // glEnd pair is a batch of its own.
    context->resetStatistics();
    cover();
    cover();
    const DrawStats& stats = *context->currentStats;
    EXPECT_EQ(stats.counters[DrawStats::IMMEDIATE_DRAWS], 2);
    EXPECT_EQ(stats.counters[DrawStats::IMMEDIATE_BATCHES], 2);
    EXPECT_EQ(stats.counters[DrawStats::PRIMITIVES], 2);
}

TEST_F(GLDrawLayer, ColourMaterialPicksOneSource) {
    glColorMaterial(GL_FRONT_AND_BACK, GL_EMISSION);
    EXPECT_EQ(device().getRenderState(RS_EMISSIVEMATERIALSOURCE), 1u);
    EXPECT_EQ(device().getRenderState(RS_DIFFUSEMATERIALSOURCE), 0u);
    // An unrecognised code changes nothing, so emission keeps the source chosen above.
    glColorMaterial(GL_FRONT_AND_BACK, 0x1234);
    EXPECT_EQ(device().getRenderState(RS_EMISSIVEMATERIALSOURCE), 1u);
}

TEST_F(GLDrawLayer, TheAttenuationWarningComesOnce) {
    testing::internal::CaptureStdout();
    glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, 1.0f);
    glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 1.0f);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("WARNING: Lights with attenuation properties are not supported at the moment. Sorry."),
              std::string::npos);
    // The second search starts one character past the first hit, so finding nothing means both
    // calls together printed the warning once.
    EXPECT_EQ(out.find("Sorry.", out.find("Sorry.") + 1), std::string::npos);
}

TEST_F(GLDrawLayer, UnknownCodesAreFatal) {
    float values[16] = {};
    struct Case {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[] { glBegin(10); }, "Unknown glBegin parameter type"},
        {[&] { glGetFloatv(0x0BA9, values); }, "Unknown glGetFloatv parameter type"},
        {[&] { glMaterialfv(GL_FRONT_AND_BACK, 0x1205, values); }, "glMaterialfv: unknown parameter"},
        {[&] { glGetMaterialfv(GL_FRONT_AND_BACK, 0x1205, values); }, "glGetMaterialfv: unknown parameter"},
        {[&] { glLightfv(GL_LIGHT0, 0x1206, values); }, "glLightfv: unknown parameter"},
        {[&] { glLightModelfv(0x0B52, values); }, "glLightModelfv: unknown parameter"},
        {[] {
             // The mode 4 is accepted here without an error; the failure comes from the next call
             // that uses the mode, and the message names that call.
             glMatrixMode(4);
             glLoadIdentity();
         },
         "glLoadIdentity: unknown matrix mode set"},
        {[] {
             glMatrixMode(4);
             glTranslatef(1, 0, 0);
         },
         "glTranslatef: unknown matrix mode"},
        {[] {
             glMatrixMode(4);
             glPushMatrix();
         },
         "glPushMatrix: unknown matrix mode"},
        {[&] {
             glMatrixMode(4);
             glMultMatrixf(values);
         },
         "glMultMatrixf: Unknown matrix mode set"},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no fatal error for " << c.message;
        } catch (const eErrorfException& e) {
            EXPECT_STREQ(e.getMessage().c_str(), c.message);
        }
        // The selected mode outlasts the exception, so a valid one is put back before the next
        // case.
        glMatrixMode(GL_MODELVIEW);
    }
}

TEST_F(GLDrawLayer, LightsBeyondTheFourAreIgnored) {
    eRenderState before = DXRDR->state;
    const float values[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Light indices run from 0 to 3, which makes 4 the first one past the end.
    glLightfv(GL_LIGHT0 + 4, GL_DIFFUSE, values);
    glEnable(GL_LIGHT0 + 5);
    EXPECT_EQ(DXRDR->state.dirty, before.dirty);
}

TEST_F(GLDrawLayer, ClientArraysFeedTheImmediateMode) {
    beginFrame(0.0f, 0.0f, 0.0f);
    const float positions[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    const std::uint8_t colours[3][4] = {{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}};
    // Normals keep their stride: one float of padding after each.
    const float normals[3][4] = {{0, 0, 1, -1}, {0, 1, 0, -1}, {1, 0, 0, -1}};
    // Elements are read in the order 2, 0, 1, so the packed positions become 7 8 9, 1 2 3, 4 5 6.
    // That puts 7 at p[0], 1 at p[3] and 6 at p[8].
    const std::uint16_t indices[3] = {2, 0, 1};
    glVertexPointer(3, GL_FLOAT, 0, positions);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);
    glNormalPointer(GL_FLOAT, 16, normals);
    // The colour array gets no such call here, yet its bytes are expected in the current colour
    // below.
    glEnableClientState(GL_VERTEX_ARRAY);
    glDrawElements(GL_TRIANGLES_CODE, 3, GL_UNSIGNED_SHORT, indices);
    const float* p = nullptr;
    ASSERT_EQ(getImmediateVertices(&p), 3);
    EXPECT_EQ(p[0], 7.0f);
    EXPECT_EQ(p[3], 1.0f);
    EXPECT_EQ(p[8], 6.0f);
    // The last element's colour is the current colour afterwards.
    EXPECT_EQ(getCurrentColor()[0], 50.0f);
    EXPECT_EQ(getCurrentColor()[3], 80.0f);
    // Positions of another type are refused; a disabled array is no longer read.
    const double wide[3] = {0, 0, 0};
    // The earlier positions stay in force after the refusal, so p[6], the third vertex's x, is
    // still 7 below.
    glVertexPointer(3, 0x140A, 0, wide);
    glDisableClientState(GL_COLOR_ARRAY);
    glColor3f(1.0f, 0.0f, 0.0f);
    glDrawArrays(GL_TRIANGLES_CODE, 0, 3);
    ASSERT_EQ(getImmediateVertices(&p), 3);
    EXPECT_EQ(p[6], 7.0f);
    EXPECT_EQ(getCurrentColor()[0], 255.0f);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    // Without a position array the draw yields no vertices, and the count falls to 0 instead of
    // staying at 3.
    glDrawArrays(GL_TRIANGLES_CODE, 0, 3);
    EXPECT_EQ(getImmediateVertices(&p), 0);
}

// Stencil triangles over shared points cover what the same triangles listed corner by corner
// cover, writing black and the colour's alpha.
TEST_F(GLDrawLayer, StencilTrianglesCoverWhatTheirCornersListedOneByOneCover) {
    // A square of two triangles sharing an edge, and a lone triangle; point 5 is never named.
    const float points[7][3] = {{10, 10, 0}, {50, 10, 0}, {50, 40, 0}, {10, 40, 0},
                                {60, 20, 0}, {0, 0, 0},   {90, 60, 0}};
    const std::uint16_t indices[9] = {0, 1, 2, 0, 2, 3, 4, 6, 2};
    auto draw = [&](bool stencil) {
        beginFrame(0.0f, 0.0f, 1.0f);
        glColor4f(0.0f, 0.0f, 0.0f, 0.5f);
        if (stencil) {
            drawStencilTriangles(&points[0][0], 7, indices, 9);
        } else {
            glBegin(GL_TRIANGLES_CODE);
            for (std::uint16_t i : indices)
                glVertex3fv(points[i]);
            glEnd();
        }
        return readPicture();
    };
    const Picture listed = draw(false);
    EXPECT_EQ(draw(true).rgba, listed.rgba);
    EXPECT_EQ(listed.at(30, 25)[2], 0) << "inside the square";
    EXPECT_EQ(listed.at(30, 25)[3], 127);
    // At y = 30 the lone triangle's edge from (60, 20) to (90, 60) is at x = 60 + 30 * 10 / 40 =
    // 67.5, so x = 70 lies just outside and keeps the blue background.
    EXPECT_EQ(listed.at(70, 30)[2], 255) << "outside";
}
