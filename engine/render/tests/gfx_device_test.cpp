/*
 * Draws small shapes on a real device and reads the frame back, so that each rule about culling,
 * depth, texels, colours, stencil and cached state is checked by pixels or by the device's own
 * getters. The fixture starts a black frame with one unit to a pixel, and a test then draws
 * through the GL-style calls, the device, or both. Both routes act on the same device state, so a
 * cull mode, viewport or stencil function set by one step still holds for the next. Tests that
 * loop over cases therefore clear and set up again at the start of each pass.
 */
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/quads.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace gfx;

namespace {

// Device semantics the drawing code relies on, seen through the GL-style layer in pixels.
class DeviceSemantics : public RenderFixture {
protected:
    // The base fixture goes first, and the frame is begun before any state is set. With no
    // material, no texturing and no culling, a triangle shows in its plain glColor colour
    // whichever way it winds, so a test need only switch on what it examines.
    void SetUp() override {
        RenderFixture::SetUp();
        beginFrame(0.0f, 0.0f, 0.0f);
        context->setMaterial(nullptr, 0);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        pixelSpace();
    }
    // One unit a pixel, y downward.
    void pixelSpace() {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Passing HEIGHT as the bottom and 0 as the top turns y downward, so (10, 40) lies 40 rows
        // below the upper edge. The mode is switched to the model-view matrix afterwards, so later
        // matrix calls do not touch this projection.
        glOrtho(0.0f, float(WIDTH), float(HEIGHT), 0.0f, 0.0f, 1.0f);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    // The corners go out in the order given, so the caller decides the winding. The default z of 0
    // lies exactly on the near plane, at depth 0.
    void triangle(ePoint2 a, ePoint2 b, ePoint2 c, float z = 0.0f) {
        glBegin(GL_TRIANGLES_CODE);
        glVertex3f(a.x, a.y, z);
        glVertex3f(b.x, b.y, z);
        glVertex3f(c.x, c.y, z);
        glEnd();
    }
    // Looks at the red channel alone: red and white shapes count as lit, while pure green or blue
    // ones read as dark.
    bool lit(const Picture& p, int x, int y) { return p.at(x, y)[0] > 128; }
};

} // namespace

// Cull mode 2 drops triangles that run clockwise on the screen (y downward).
TEST_F(DeviceSemantics, CullModeClockwiseDropsClockwiseTriangles) {
    glColor3f(1.0f, 0.0f, 0.0f);
    const ePoint2 a(10, 10), b(40, 10), c(10, 40);
    // Expected result for the clockwise triangle; the other one's follows from the cull mode in
    // the loop.
    struct Case {
        int cull;
        bool clockwiseDrawn;
    } cases[] = {{CULL_CW, false}, {CULL_CCW, true}, {CULL_NONE, true}};
    for (const Case& k : cases) {
        glEnable(GL_CULL_FACE);
        glCullFace(k.cull);
        if (k.cull == CULL_NONE)
            glDisable(GL_CULL_FACE);
        // Wipes what the case before drew; otherwise a triangle that should be culled now would
        // still be seen from the last pass.
        DXRDR->getDevice()->clear(CLEAR_TARGET, 0, 1.0f, 0);
        // From (10, 10) right to (40, 10), then down and left to (10, 40): with y downward that
        // turns clockwise. Pixel (15, 15) lies inside it, and (65, 15) inside the other.
        triangle(a, b, c);                                           // clockwise as seen
        triangle(ePoint2(60, 10), ePoint2(60, 40), ePoint2(90, 10)); // counter-clockwise
        Picture p = readPicture();
        EXPECT_EQ(lit(p, 15, 15), k.clockwiseDrawn) << "cull " << k.cull;
        EXPECT_EQ(lit(p, 65, 15), k.cull != CULL_CCW) << "cull " << k.cull;
    }
}

// Rows come back top first; positions, projection and viewport agree on that.
TEST_F(DeviceSemantics, PicturesAreReadTopRowFirst) {
    glColor3f(1.0f, 0.0f, 0.0f);
    // A red wedge along the top edge, 10 pixels deep at the left. If rows came back bottom first,
    // it would turn up at HEIGHT - 2 instead of row 1.
    triangle(ePoint2(0, 0), ePoint2(float(WIDTH), 0), ePoint2(0, 10));
    Picture p = readPicture();
    EXPECT_TRUE(lit(p, 1, 1));
    EXPECT_FALSE(lit(p, 1, HEIGHT - 2));
    // A viewport counts its rows from the top too.
    glViewport(0, 36, 48, 36);
    // The clear is confined to the viewport, columns 0 to 47 and rows 36 to 71. So (5, 40) turns
    // green, while (5, 30) lies above the area and (60, 40) to the right of it.
    DXRDR->getDevice()->clear(CLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    Picture q = readPicture();
    EXPECT_EQ(q.at(5, 40)[1], 255);
    EXPECT_EQ(q.at(5, 30)[1], 0);
    EXPECT_EQ(q.at(60, 40)[1], 0);
}

// Depth runs from 0 at the near plane to 1 at the far plane: what lies before 0 is clipped.
TEST_F(DeviceSemantics, DepthRunsFromZeroToOne) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(CMP_LESS);
    glColor3f(1.0f, 0.0f, 0.0f);
    // The layer's ortho maps z = -near .. -far onto 0 .. 1; z = +0.5 lies in front of the near plane.
    triangle(ePoint2(0, 0), ePoint2(40, 0), ePoint2(0, 40), 0.5f);
    // z = -0.5 becomes depth 0.5. The blue triangle after it, at -0.25, has depth 0.25, which is
    // less, so it replaces the red: pixel (55, 5) must read blue 255 and red 0.
    triangle(ePoint2(50, 0), ePoint2(90, 0), ePoint2(50, 40), -0.5f);
    glColor3f(0.0f, 0.0f, 1.0f);
    triangle(ePoint2(50, 0), ePoint2(90, 0), ePoint2(50, 40), -0.25f);
    triangle(ePoint2(50, 0), ePoint2(90, 0), ePoint2(50, 40), -0.75f);
    Picture p = readPicture();
    EXPECT_FALSE(lit(p, 5, 5));
    EXPECT_EQ(p.at(55, 5)[2], 255);
    EXPECT_EQ(p.at(55, 5)[0], 0);
}

// A full-screen quad maps texel i onto pixel i: no half-pixel offset.
TEST_F(DeviceSemantics, AFullScreenQuadMapsTexelsOntoPixels) {
    eRef<eBitmap> bitmap(new eBitmap(128, 128, eBitmap::RGBA8));
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            // Four bytes a texel, rows packed without padding. Red is a checkerboard while green
            // and blue hold the texel's own column and row: texel (3, 2) is 255, 3, 2. A shift of
            // one texel changes the bytes, and a half-texel shift blends the reds.
            std::uint8_t* p = bitmap->getPixels() + (y * 128 + x) * 4;
            p[0] = std::uint8_t(((x + y) & 1) ? 255 : 0);
            p[1] = std::uint8_t(x);
            p[2] = std::uint8_t(y);
            p[3] = 255;
        }
    eRef<eMaterial> material(new eMaterial(bitmap.get()));
    // Without mip levels and with clamped edges, no smaller level and no texel from the opposite
    // side can mix into the result.
    material->layers[0]->flags = eTexture::NO_MIPMAPS | eTexture::CLAMP_U | eTexture::CLAMP_V;
    context->setMaterial(material, 0);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    // The upper texture bounds are WIDTH / 128 and HEIGHT / 128, so a pixel steps by exactly one
    // texel. The comparison below needs WIDTH and HEIGHT to be at most 128, as the bitmap has no
    // more columns or rows.
    drawTexturedRectUV(0.0f, 0.0f, float(WIDTH), float(HEIGHT), 0.0f, 0.0f, float(WIDTH) / 128.0f,
                       float(HEIGHT) / 128.0f);
    Picture picture = readPicture();
    int wrong = 0;
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            const std::uint8_t* p = picture.at(x, y);
            if (p[0] != (((x + y) & 1) ? 255 : 0) || p[1] != x || p[2] != y)
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

// A texture's mip levels are built when a draw first samples them, not at upload: drawn first
// without mip levels, then a quarter of its size with them, the checkerboard's red averages out.
TEST_F(DeviceSemantics, MipLevelsAreBuiltWhenADrawFirstSamplesThem) {
    eRef<eBitmap> bitmap(new eBitmap(128, 128, eBitmap::RGBA8));
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            std::uint8_t* p = bitmap->getPixels() + (y * 128 + x) * 4;
            p[0] = std::uint8_t(((x + y) & 1) ? 255 : 0);
            p[1] = 0;
            p[2] = 0;
            p[3] = 255;
        }
    // Two materials share one bitmap and differ in their flags, so the second draw asks for mip
    // levels of an image that has already been drawn without them.
    eRef<eMaterial> withoutMips(new eMaterial(bitmap.get()));
    withoutMips->layers[0]->flags = eTexture::NO_MIPMAPS | eTexture::CLAMP_U | eTexture::CLAMP_V;
    eRef<eMaterial> withMips(new eMaterial(bitmap.get()));
    withMips->layers[0]->flags = eTexture::CLAMP_U | eTexture::CLAMP_V | eTexture::LINEAR_MAG;
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    context->setMaterial(withoutMips, 0);
    drawTexturedRectUV(64.0f, 0.0f, 32.0f, 32.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    context->setMaterial(withMips, 0);
    // 128 texels over 32 pixels is four texels a pixel each way, which calls for a level two steps
    // down. Any 2 by 2 block of the checkerboard holds two 255s and two 0s, so the smaller levels
    // have red near 127.5.
    drawTexturedRectUV(0.0f, 0.0f, 32.0f, 32.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    Picture picture = readPicture();
    int wrong = 0;
    // Stays four pixels clear of the quad's edges and accepts red from 120 to 136, which leaves
    // room for rounding and filtering but not for a bare 0 or 255.
    for (int y = 4; y < 28; ++y)
        for (int x = 4; x < 28; ++x)
            if (std::abs(int(picture.at(x, y)[0]) - 128) > 8)
                ++wrong;
    EXPECT_EQ(wrong, 0) << "red at (16, 16): " << int(picture.at(16, 16)[0]);
}

// Vertex colours are stored alpha, red, green, blue from the top byte, and arrive as given.
TEST_F(DeviceSemantics, VertexColoursKeepTheirChannels) {
    // Three different values, so a swapped pair shows: with red and blue exchanged, the first byte
    // would read 50 instead of 200.
    glColor4ub(200, 100, 50, 255);
    triangle(ePoint2(-10, -10), ePoint2(300, -10), ePoint2(-10, 300));
    Picture picture = readPicture();
    const std::uint8_t* p = picture.at(20, 20);
    EXPECT_EQ(p[0], 200);
    EXPECT_EQ(p[1], 100);
    EXPECT_EQ(p[2], 50);
}

// A state block takes down the state at its creation and puts it back on apply. The test changes a
// render state, a sampler state and a texture in between, then asks the device's getters, without
// drawing.
TEST_F(DeviceSemantics, StateBlocksBringTheShadowStateBack) {
    eGfxDevice& device = *DXRDR->getDevice();
    device.setRenderState(RS_ZFUNC, CMP_GREATER);
    device.setSamplerState(1, SAMP_ADDRESSU, ADDRESS_CLAMP);
    eGfxStateBlock* block = nullptr;
    device.createStateBlock(STATEBLOCK_ALL, &block);
    device.setRenderState(RS_ZFUNC, CMP_NEVER);
    device.setSamplerState(1, SAMP_ADDRESSU, ADDRESS_MIRROR);
    // Stage 2 had no texture when the block was created, so applying it has to take the white
    // texture off again: an empty slot is restored like a filled one.
    device.setTexture(2, DXRDR->getWhiteTexture());
    block->apply();
    EXPECT_EQ(device.getRenderState(RS_ZFUNC), std::uint32_t(CMP_GREATER));
    EXPECT_EQ(device.getSamplerState(1, SAMP_ADDRESSU), std::uint32_t(ADDRESS_CLAMP));
    EXPECT_EQ(device.getTexture(2), nullptr);
    block->release();
}

// After a draw whose vertices come from memory, the device's shadow state must name neither a
// vertex buffer nor an index buffer.
TEST_F(DeviceSemantics, DrawingFromMemoryLeavesNoStreamSource) {
    triangle(ePoint2(0, 0), ePoint2(10, 0), ePoint2(0, 10));
    EXPECT_EQ(DXRDR->getDevice()->shadowState().streamBuffer, nullptr);
    EXPECT_EQ(DXRDR->getDevice()->shadowState().indices, nullptr);
}

// The query is issued after a draw and polled until it stops answering S_NOT_DONE. The renderer's
// own wait is then run, and its standard output is searched for the timeout message.
TEST_F(DeviceSemantics, TheEventQuerySignalsWhenTheWorkIsDone) {
    triangle(ePoint2(0, 0), ePoint2(10, 0), ePoint2(0, 10));
    eGfxQuery* query = DXRDR->eventQuery;
    ASSERT_NE(query, nullptr);
    query->issue(ISSUE_END);
    int polls = 0;
    // The bound on polls ends the test even if the query never signals; the check after the loop
    // then fails instead of the run hanging. Asking to flush pushes out queued work the query may
    // be waiting for.
    while (query->getData(GETDATA_FLUSH) == S_NOT_DONE && polls < 1000000)
        ++polls;
    EXPECT_EQ(query->getData(GETDATA_FLUSH), OK);
    // Capture has to begin before the wait, or a timeout message would go past unseen.
    testing::internal::CaptureStdout();
    DXRDR->waitForGPU();
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("EventQuery timeout"), std::string::npos);
}

// The device draws a copy into a multisampled surface with its own program, texture, sampler and
// viewport; the next draw must find its own again.
TEST_F(DeviceSemantics, ACopyDrawnIntoAMultisampledSurfaceLeavesTheNextDrawAsItWas) {
    eGfxDevice& device = *DXRDR->getDevice();
    eRef<eBitmap> bitmap(new eBitmap(2, 2, eBitmap::RGBA8));
    const std::uint8_t texels[4][4] = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
            bitmap->getPixels()[i * 4 + c] = texels[i][c];
    eRef<eMaterial> material(new eMaterial(bitmap.get()));
    material->layers[0]->flags = eTexture::NO_MIPMAPS | eTexture::CLAMP_U | eTexture::CLAMP_V;
    // Draws the same frame each time it is called. Four different texels, half-transparent
    // blending and an offset viewport are used so that a texture, blend state or viewport left
    // over from the copy would change the picture.
    auto drawFrame = [&] {
        device.clear(CLEAR_TARGET, 0xFF202020, 1.0f, 0);
        context->setMaterial(material, 0);
        device.setRenderState(RS_ALPHABLENDENABLE, 1);
        device.setRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        device.setRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        glViewport(10, 8, 60, 40);
        glColor4f(1.0f, 1.0f, 1.0f, 0.5f);
        drawTexturedRect(5.0f, 5.0f, 50.0f, 30.0f);
        return readPicture();
    };
    Picture before = drawFrame();
    eGfxSurface* multisampled = nullptr;
    ASSERT_EQ(device.createRenderTarget(32, 32, FMT_A8R8G8B8, 4, 0, false, &multisampled), OK);
    eGfxSurface* target = nullptr;
    device.getRenderTarget(0, &target);
    // The copy also shrinks the frame to 32 by 32. It writes to the multisampled surface and only
    // reads the target.
    EXPECT_EQ(device.stretchRect(target, multisampled, TEXF_LINEAR), OK);
    Picture after = drawFrame();
    // Compares all the bytes of both pictures, so a change in a single pixel fails.
    EXPECT_EQ(after.rgba, before.rgba);
    releaseAndNull(target);
    releaseAndNull(multisampled);
}

// A surface counts as one colour after a clear or fill of all of it, and only until something
// else is written there: a frame known plain is presented by clearing the window to its colour.
TEST_F(DeviceSemantics, ASurfaceIsKnownPlainOnlyUntilAnythingElseIsWrittenThere) {
    eGfxDevice* device = DXRDR->getDevice();
    eGfxSurface* target = nullptr;
    ASSERT_EQ(device->getRenderTarget(0, &target), OK);
    const int w = target->getWidth();
    const int h = target->getHeight();
    eGfxTexture* plainTexture = nullptr;
    eGfxTexture* smallTexture = nullptr;
    // Same size and format as the target, so a copy from it can carry the plain colour over; the
    // second texture is half as wide and high, to show that a stretched copy does not.
    ASSERT_EQ(
        device->createTexture(w, h, 1, USAGE_RENDERTARGET, target->getFormat(), POOL_DEFAULT, &plainTexture),
        OK);
    ASSERT_EQ(device->createTexture(w / 2, h / 2, 1, USAGE_RENDERTARGET, target->getFormat(), POOL_DEFAULT,
                                    &smallTexture),
              OK);
    eGfxSurface* plain = plainTexture->getSurfaceLevel(0);
    eGfxSurface* small = smallTexture->getSurfaceLevel(0);
    ASSERT_EQ(device->colorFill(plain, 0xFF405060), OK);
    ASSERT_EQ(device->colorFill(small, 0xFF405060), OK);
    EXPECT_TRUE(plain->isPlain());
    EXPECT_EQ(plain->plainColor(), 0xFF405060u);

    const Viewport whole{0, 0, std::uint32_t(w), std::uint32_t(h), 0.0f, 1.0f};
    // Each case names a write, whether the target must still count as plain after it, and in which
    // colour. The colour is not looked at when plain is false.
    struct Case {
        const char* what;
        std::function<void()> write;
        bool plain;
        std::uint32_t color;
    } cases[] = {
        {"nothing more", [] {}, true, 0xFF102030},
        {"a depth clear", [&] { device->clear(CLEAR_ZBUFFER, 0, 1.0f, 0); }, true, 0xFF102030},
        {"a triangle", [&] { triangle(ePoint2(0, 0), ePoint2(20, 0), ePoint2(0, 20)); }, false, 0},
        {"a clear of a part",
         [&] {
             // The part is cleared to the colour already there, so no pixel changes, yet the
             // surface stops counting as plain: the answer follows what was written and is not
             // found by comparing pixels.
             device->setViewport(Viewport{0, 0, 10, 10, 0.0f, 1.0f});
             device->clear(CLEAR_TARGET, 0xFF102030, 1.0f, 0);
         },
         false, 0},
        {"a copy of a plain surface", [&] { device->stretchRect(plain, target, TEXF_NONE); }, true,
         0xFF405060},
        {"a copy of a smaller one", [&] { device->stretchRect(small, target, TEXF_NONE); }, false, 0},
        {"a copy of a drawn one",
         [&] {
             // Makes the target plain, spoils it with a triangle, then copies it out and back, so
             // the unplain state must travel with both copies. This leaves the source surface no
             // longer plain, so the case has to come after the one that copies a plain surface.
             device->stretchRect(plain, target, TEXF_NONE);
             triangle(ePoint2(0, 0), ePoint2(20, 0), ePoint2(0, 20));
             device->stretchRect(target, plain, TEXF_NONE);
             device->stretchRect(plain, target, TEXF_NONE);
         },
         false, 0},
    };
    for (const Case& c : cases) {
        // The case that clears a part leaves a 10 by 10 viewport behind. Without this reset the
        // next clear would miss most of the target, and the plain check below would fail.
        device->setViewport(whole);
        device->clear(CLEAR_TARGET, 0xFF102030, 1.0f, 0);
        ASSERT_TRUE(target->isPlain()) << c.what;
        c.write();
        EXPECT_EQ(target->isPlain(), c.plain) << c.what;
        if (c.plain) {
            EXPECT_EQ(target->plainColor(), c.color) << c.what;
            // What the present clears the window to is what the picture holds.
            Picture p = readPicture();
            const std::uint8_t* pixel = p.at(w / 2, h / 2);
            // Colours hold red in bits 16 to 23 and blue in the lowest eight: 0xFF405060 gives red
            // 0x40 and blue 0x60.
            EXPECT_EQ(pixel[0], (c.color >> 16) & 0xFF) << c.what;
            EXPECT_EQ(pixel[2], c.color & 0xFF) << c.what;
        }
    }
    device->setViewport(whole);
    // The surfaces and the target were handed out with references of their own, which are given
    // back here along with the textures.
    small->release();
    plain->release();
    smallTexture->release();
    plainTexture->release();
    target->release();
}

// The box around the depth buffer's content: known from a depth clear while every draw that writes
// depth comes with a box; a draw without one, or a clear of another depth buffer, makes it unknown.
TEST_F(DeviceSemantics, TheDepthContentsBoxHoldsOnlyWhileEveryDepthWriteComesWithABox) {
    eGfxDevice& device = *DXRDR->getDevice();
    const float first[6] = {0, 0, 0, 10, 10, 10};
    const float second[6] = {-5, 2, 3, 4, 20, 6};
    // A box is three minima followed by three maxima. Joining the two takes the smaller minima and
    // larger maxima: x runs from min(0, -5) = -5 to max(10, 4) = 10, and y from 0 to 20.
    const float both[6] = {-5, 0, 0, 10, 20, 10};
    // The box is what the device is told, not what it measures: the triangle is the same whatever
    // box comes with it. Bounds are taken away after the draw so that they cannot apply to a later
    // one.
    auto draw = [&](const float* box, bool depthWrites) {
        device.setDrawBounds(box);
        device.setRenderState(RS_ZENABLE, 1);
        device.setRenderState(RS_ZWRITEENABLE, depthWrites ? 1 : 0);
        triangle(ePoint2(0, 0), ePoint2(10, 0), ePoint2(0, 10));
        device.setDrawBounds(nullptr);
    };
    // The values can be compared exactly, since the bounds are picked from the given numbers and
    // not computed. A failed ASSERT here leaves the lambda only; the test goes on.
    auto expectBox = [&](const float* expected, const char* what) {
        float box[6];
        ASSERT_TRUE(device.depthContentBounds(box)) << what;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(box[i], expected[i]) << what << ", bound " << i;
    };

    device.clear(CLEAR_TARGET | CLEAR_ZBUFFER, 0, 1.0f, 0);
    float box[6];
    ASSERT_TRUE(device.depthContentBounds(box));
    // Empty is told by a minimum above its maximum, which is different from unknown, where the
    // call returns false. The first box joined to an empty one comes out unchanged.
    EXPECT_GT(box[0], box[3]) << "a cleared depth buffer holds nothing";
    draw(first, true);
    expectBox(first, "one draw");
    draw(second, false);
    expectBox(first, "a draw that leaves depth alone does not count");
    draw(nullptr, false);
    expectBox(first, "nor does one without a box");
    draw(second, true);
    expectBox(both, "two draws");
    // One depth write without a box could lie anywhere, so the whole box is lost, and it stays
    // lost until depth is cleared again.
    draw(nullptr, true);
    EXPECT_FALSE(device.depthContentBounds(box)) << "depth written without a box";
    device.clear(CLEAR_TARGET, 0, 1.0f, 0);
    EXPECT_FALSE(device.depthContentBounds(box)) << "a colour clear leaves the depth as it was";
    device.clear(CLEAR_ZBUFFER, 0, 1.0f, 0);
    draw(first, true);
    expectBox(first, "known again from the next depth clear");

    // Another depth buffer cleared and written: ours is no longer the one followed.
    eGfxSurface* ours = nullptr;
    ASSERT_EQ(device.getDepthStencilSurface(&ours), OK);
    eGfxSurface* other = nullptr;
    // Made as large as the current depth buffer, so that it fits the same render target.
    ASSERT_EQ(
        device.createDepthStencilSurface(ours->getWidth(), ours->getHeight(), FMT_D24S8, 0, 0, false, &other),
        OK);
    device.setDepthStencilSurface(other);
    EXPECT_FALSE(device.depthContentBounds(box)) << "the other buffer was never cleared";
    device.clear(CLEAR_ZBUFFER, 0, 1.0f, 0);
    draw(second, true);
    expectBox(second, "the other buffer");
    // The box belongs to one depth buffer at a time. Ours had a known box before the switch, but
    // coming back does not revive it.
    device.setDepthStencilSurface(ours);
    EXPECT_FALSE(device.depthContentBounds(box)) << "back on ours, which was not followed meanwhile";
    releaseAndNull(other);
    releaseAndNull(ours);
}

// Two-sided stencil counts clockwise triangles (as seen) with the stencil operations and
// counter-clockwise ones with their own, whichever cull mode chose OpenGL's front face.
TEST_F(DeviceSemantics, TwoSidedStencilCountsEachWindingWithItsOwnOperations) {
    eGfxDevice& device = *DXRDR->getDevice();
    // Which of the two triangles must have changed the stencil. A culled triangle counts nothing,
    // so each cull mode removes one of them.
    struct Case {
        int cull;
        bool clockwiseCounted;
        bool counterClockwiseCounted;
    } cases[] = {{CULL_NONE, true, true}, {CULL_CW, false, true}, {CULL_CCW, true, false}};
    // Reaches past the picture on all sides, so a stencil test decides which pixels take its
    // colour. It winds clockwise, like the first test triangle.
    auto cover = [&] { triangle(ePoint2(-10, -10), ePoint2(300, -10), ePoint2(-10, 300)); };
    for (const Case& k : cases) {
        device.clear(CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, 0, 1.0f, 0);
        // With depth testing off, a drawn pixel reaches the pass operation, the last of the three;
        // the two failure operations keep the value.
        glDisable(GL_DEPTH_TEST);
        glEnable(RS_STENCILENABLE);
        glStencilFunc(CMP_ALWAYS, 0, 0xFFFFFFFF);
        glEnable(RS_TWOSIDEDSTENCILMODE);
        // From the cleared 0, a clockwise triangle counts down and a counter-clockwise one up to
        // 1, so the stencil value tells which set of operations ran.
        glStencilOp(STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_DECR);
        glStencilOpCounterClockwise(STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_INCR);
        if (k.cull == CULL_NONE) {
            glDisable(GL_CULL_FACE);
        } else {
            glCullFace(k.cull);
            glEnable(GL_CULL_FACE);
        }
        // The counting triangles write stencil and no colour, so what the picture shows comes from
        // the covers alone.
        glColorMask(false, false, false, false);
        triangle(ePoint2(10, 10), ePoint2(40, 10), ePoint2(10, 40)); // clockwise as seen
        triangle(ePoint2(60, 10), ePoint2(60, 40), ePoint2(90, 10)); // counter-clockwise
        glColorMask(true, true, true, true);
        glDisable(RS_TWOSIDEDSTENCILMODE);
        // With both sets of operations back to keep, the covers read the counts without changing
        // them; the second cover relies on what the first one left.
        glStencilOp(STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP);
        glStencilOpCounterClockwise(STENCILOP_KEEP, STENCILOP_KEEP, STENCILOP_KEEP);
        // The covers are clockwise themselves, so under CULL_CW they would be dropped and no count
        // would show.
        glDisable(GL_CULL_FACE);
        // Red where the count went down (it wraps to 255), green where it went up.
        glStencilFunc(CMP_EQUAL, 255, 0xFF);
        glColor3f(1.0f, 0.0f, 0.0f);
        cover();
        glStencilFunc(CMP_EQUAL, 1, 0xFF);
        glColor3f(0.0f, 1.0f, 0.0f);
        cover();
        glStencilFunc(CMP_ALWAYS, 0, 0xFFFFFFFF);
        glDisable(RS_STENCILENABLE);
        glEnable(GL_DEPTH_TEST);
        const Picture p = readPicture();
        EXPECT_EQ(p.at(15, 15)[0] > 128, k.clockwiseCounted) << "cull " << k.cull;
        EXPECT_EQ(p.at(65, 15)[1] > 128, k.counterClockwiseCounted) << "cull " << k.cull;
        // Neither pixel may show the other winding's colour. A culled triangle leaves the stencil
        // at 0, which matches neither 255 nor 1, so its pixel stays black.
        EXPECT_EQ(p.at(15, 15)[1], 0) << "cull " << k.cull;
        EXPECT_EQ(p.at(65, 15)[0], 0) << "cull " << k.cull;
    }
}
