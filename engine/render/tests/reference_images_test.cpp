/*
 * Renders fixed scenes at a small size and compares each picture with a named reference image,
 * covering lit primitives, textured quads, text, debug shapes, a geometry set in fog and recovery
 * from a lost device. The fixture starts the renderer and sets up a camera; a test then opens a
 * frame, opens a view with or without that camera, draws, closes the view and reads the picture.
 * Lights are set only once the view is open. Moving a shape, a colour or the camera changes what
 * is compared with the reference.
 */
#include "engine/app/render_link.h"
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/render/debug_shapes.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/effects/fx_static_mesh.h"
#include "engine/render/geo_set_buffers.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/quads.h"
#include "engine/render/screen_text.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/fog_env.h"
#include "engine/scene/nodes/light.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

using namespace gfx;

namespace {

constexpr int W = 128;
constexpr int H = 96;

// A bitmap of 8 x 8 squares of two colours.
eRef<eBitmap> checker(int size, std::uint32_t a, std::uint32_t b) {
    eRef<eBitmap> bitmap(new eBitmap(size, size, eBitmap::RGBA8));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The parity of the square picks the colour: texel (8, 0) gives 1 ^ 0 = 1 and takes b,
            // (8, 8) gives 1 ^ 1 = 0 and takes a.
            std::uint32_t c = (((x / 8) ^ (y / 8)) & 1) ? b : a;
            std::uint8_t* p = bitmap->getPixels() + (y * size + x) * 4;
            // Colours are packed as red, green, blue, alpha from the top byte down: 0x2060C0FF is
            // red 0x20, green 0x60, blue 0xC0 and opaque.
            p[0] = std::uint8_t(c >> 24);
            p[1] = std::uint8_t(c >> 16);
            p[2] = std::uint8_t(c >> 8);
            p[3] = std::uint8_t(c);
        }
    return bitmap;
}

// Left to right from clear to opaque, top to bottom from red to blue.
eRef<eBitmap> gradient(int size) {
    eRef<eBitmap> bitmap(new eBitmap(size, size, eBitmap::RGBA8));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            std::uint8_t* p = bitmap->getPixels() + (y * size + x) * 4;
            // Dividing by size - 1 makes the last row and column reach exactly 255, and requires a
            // size of at least 2. For size 32, row 31 has red 0 and blue 255.
            p[0] = std::uint8_t(255 - y * 255 / (size - 1));
            p[1] = 64;
            p[2] = std::uint8_t(y * 255 / (size - 1));
            p[3] = std::uint8_t(x * 255 / (size - 1));
        }
    return bitmap;
}

eRef<eMaterial> texturedMaterial(eBitmap* bitmap, std::uint32_t flags = 0) {
    // Callers pass a bitmap whose own reference is a temporary that ends with their statement, so
    // from then on the material's hold on it is what keeps it alive.
    eRef<eMaterial> material(new eMaterial(bitmap));
    material->flags = flags;
    return material;
}

class ReferenceImages : public RenderFixture {
protected:
    void SetUp() override {
        startRenderer(W, H, false);
        observer = new eObserver(eString("observer"));
        observer->setFov(60.0f);
        observer->setNearFar(1.0f, 100.0f);
        observer->setPosition(ePoint3(0.0f, -8.0f, 4.0f));
        // Aims from (0, -8, 4) at (0, 0, 0.5), just above the origin, with z up.
        ePoint3 direction(0.0f, 8.0f, -3.5f);
        direction.normalize();
        observer->setViewDir(direction);
    }
    void TearDown() override {
        observer = nullptr;
        stopRenderer();
    }

    // A view of the observer with the immediate mode's model-view at the camera.
    void beginView() {
        context->begin(observer);
        context->loadWorldMatrix();
    }

    // Lit and unlit immediate-mode primitives: a lit floor and wall under a directional and a
    // point light, lines, a strip of points and a line strip.
    void drawLitPrimitives() {
        // Opens and closes its own view, so a caller can go on with a 2D view in the same frame,
        // as the device-loss test does.
        beginFrame(0.15f, 0.15f, 0.25f);
        beginView();
        glDisable(GL_TEXTURE_2D);
        glEnable(GL_LIGHTING);
        const float ambient[4] = {0.15f, 0.15f, 0.15f, 1.0f};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        // The fourth component 0 makes this a direction; the lamp's 1 makes it a point in the
        // scene. Both go through the model-view current at the call, so they are set after
        // beginView() has loaded the camera.
        const float sun[4] = {1.0f, -1.0f, 2.0f, 0.0f};
        const float sunColour[4] = {1.0f, 0.9f, 0.7f, 1.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, sun);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, sunColour);
        glEnable(GL_LIGHT0);
        const float lamp[4] = {-2.5f, -1.0f, 1.5f, 1.0f};
        const float lampColour[4] = {0.2f, 0.4f, 1.0f, 1.0f};
        glLightfv(GL_LIGHT0 + 1, GL_POSITION, lamp);
        glLightfv(GL_LIGHT0 + 1, GL_DIFFUSE, lampColour);
        glEnable(GL_LIGHT0 + 1);
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        const float glow[4] = {0.05f, 0.0f, 0.0f, 1.0f};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, glow);

        glColor3f(0.55f, 0.55f, 0.55f);
        glNormal3f(0.0f, 0.0f, 1.0f);
        glBegin(GL_QUADS_CODE);
        glVertex3f(-4.0f, -3.0f, 0.0f);
        glVertex3f(4.0f, -3.0f, 0.0f);
        glVertex3f(4.0f, 4.0f, 0.0f);
        glVertex3f(-4.0f, 4.0f, 0.0f);
        glEnd();

        // A wall facing the camera (counter-clockwise as seen), and behind it one facing away,
        // which the clockwise cull mode drops.
        glNormal3f(0.0f, -1.0f, 0.0f);
        glBegin(GL_TRIANGLE_STRIP_CODE);
        // Each vertex takes up the current colour, so a colour set before a top and bottom pair
        // blends across the wall into that of the next pair.
        glColor3f(1.0f, 0.3f, 0.2f);
        glVertex3f(-3.0f, 2.0f, 2.5f);
        glVertex3f(-3.0f, 2.0f, 0.0f);
        glColor3f(0.2f, 1.0f, 0.3f);
        glVertex3f(0.0f, 2.0f, 2.5f);
        glVertex3f(0.0f, 2.0f, 0.0f);
        glColor3f(0.3f, 0.4f, 1.0f);
        glVertex3f(3.0f, 2.0f, 2.5f);
        glVertex3f(3.0f, 2.0f, 0.0f);
        glEnd();
        glColor3f(1.0f, 1.0f, 1.0f);
        // The corners run clockwise as seen from the camera and the tip, at z = 4, rises over the
        // wall's 2.5, so the triangle would show in the picture if culling stopped working.
        glBegin(GL_TRIANGLES_CODE);
        glVertex3f(-1.0f, 3.0f, 0.0f);
        glVertex3f(-1.0f, 3.0f, 4.0f);
        glVertex3f(1.0f, 3.0f, 0.0f);
        glEnd();

        glDisable(GL_LIGHTING);
        glColor3f(1.0f, 1.0f, 0.0f);
        glBegin(GL_LINES_CODE);
        // Lines and points sit a little above z = 0, since at the floor's own depth they would
        // compete with it in the depth test.
        glVertex3f(-4.0f, -2.0f, 0.05f);
        glVertex3f(4.0f, -2.0f, 0.05f);
        glVertex3f(-4.0f, -1.0f, 0.05f);
        glVertex3f(4.0f, 0.0f, 0.05f);
        glEnd();
        glColor3f(1.0f, 0.0f, 1.0f);
        glBegin(GL_LINE_LOOP_CODE);
        glVertex3f(-2.0f, 1.0f, 0.1f);
        glVertex3f(-1.0f, 1.5f, 0.1f);
        glVertex3f(0.0f, 1.0f, 0.1f);
        glVertex3f(1.0f, 1.5f, 0.1f);
        glEnd();
        glColor3f(1.0f, 1.0f, 1.0f);
        glBegin(GL_POINTS_CODE);
        for (int i = 0; i < 8; ++i)
            glVertex3f(-3.5f + float(i), -2.5f, 0.05f);
        glEnd();
        context->end();
    }

    eRef<eObserver> observer;
};

} // namespace

TEST_F(ReferenceImages, ImmediatePrimitivesWithLightsAndMaterials) {
    drawLitPrimitives();
    EXPECT_TRUE(matchesReference("immediate_lit", readPicture()));
}

TEST_F(ReferenceImages, TexturedQuads) {
    beginFrame(0.1f, 0.1f, 0.1f);
    context->begin(nullptr);
    context->begin2D(0.0f, float(W), float(H), 0.0f);
    glDisable(GL_CULL_FACE);
    eRef<eMaterial> board = texturedMaterial(checker(32, 0xFFFFFFFF, 0x2060C0FF));
    eRef<eMaterial> fade = texturedMaterial(gradient(32), 1 << 1);
    context->setMaterial(board, 0);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    drawTexturedRect(4.0f, 4.0f, 56.0f, 40.0f);
    // The same board mirrored top to bottom, tinted, and turned about its centre.
    drawColoredRectFlipped(ePoint3(1.0f, 0.6f, 0.6f), 1.0f, 68.0f, 4.0f, 56.0f, 40.0f, 1);
    drawColoredRectRotated(ePoint3(0.6f, 1.0f, 0.6f), 1.0f, 8.0f, 52.0f, 36.0f, 36.0f, 0.4f);
    // A blended gradient over everything, and the two layers multiplied.
    context->setMaterial(fade, 0);
    // Spans x from 30 to 100 and so crosses both upper boards and the gap between them. It blends
    // with what is already there, so it has to follow them.
    drawColoredRect(ePoint3(1.0f, 1.0f, 1.0f), 1.0f, 30.0f, 20.0f, 70.0f, 30.0f);
    eRef<eMaterial> layered = texturedMaterial(checker(32, 0xFFFFFFFF, 0x404040FF));
    layered->layers.push(eRef<eTexture>(new eTexture(gradient(32))));
    context->setMaterial(layered, 0);
    const float insets0[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Each layer has its own insets: the quarter taken off the gradient's left side leaves the
    // checker untouched, so mixing up the two sets would show.
    const float insets1[4] = {0.25f, 0.25f, 0.0f, 0.0f};
    drawQuad2DTwoLayers(ePoint2(60, 52), ePoint2(124, 52), ePoint2(60, 92), ePoint2(124, 92), insets0,
                        insets1);
    context->setMaterial(nullptr, 0);
    glColor3f(1.0f, 1.0f, 0.0f);
    // Half coordinates put the lines on pixel centres. The outline runs to 61.5 and 45.5 and so
    // encloses the first board, which ends at 60 and 44.
    drawRectOutline(2.5f, 2.5f, 59.0f, 43.0f);
    context->end2D();
    context->end();
    EXPECT_TRUE(matchesReference("textured_quads", readPicture()));
}

TEST_F(ReferenceImages, ScreenText) {
    beginFrame(0.3f, 0.3f, 0.35f);
    context->begin(nullptr);
    drawScreenText(12, 80, "Quillmere 1.0");
    setScreenTextBackground(false);
    setScreenTextColor3f(0.0f, 1.0f, 1.0f);
    drawScreenText(4, 50, "gy@|_Wq 42!");
    setScreenTextBackground(true);
    resetScreenTextColor();
    context->begin2D(0.0f, float(W), float(H), 0.0f);
    glColor3f(1.0f, 0.5f, 0.0f);
    // 2 centres the string on x = 64, the middle of the 128 columns; 1 further down ends it at x =
    // 124.
    setTextAlign(2);
    drawString(64, 76, "centre");
    setTextAlign(1);
    glColor3f(1.0f, 1.0f, 1.0f);
    drawString(124, 92, "right");
    setTextAlign(0);
    context->end2D();
    context->end();
    EXPECT_TRUE(matchesReference("screen_text", readPicture()));
}

TEST_F(ReferenceImages, DebugShapes) {
    // Large enough for the wireframes to show as lines.
    stopRenderer();
    // 256 x 192 has the same proportions as 128 x 96, and the observer from SetUp is kept across
    // the restart, so the view is the same with twice the detail.
    startRenderer(2 * W, 2 * H, false);
    beginFrame(0.1f, 0.12f, 0.1f);
    beginView();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    drawAxes(2.0f);
    glColor3f(1.0f, 0.2f, 0.2f);
    drawBox(eBox3(ePoint3(-3.5f, -1.0f, 0.0f), ePoint3(-1.5f, 1.0f, 1.5f)), false);
    glEnable(GL_LIGHTING);
    const float sun[4] = {1.0f, -2.0f, 3.0f, 0.0f};
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, sun);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, grey);
    glEnable(GL_LIGHT0);
    glColor3f(0.0f, 0.5f, 0.0f);
    drawSphere(ePoint3(2.2f, 0.0f, 1.0f), 0.9f, true);
    glDisable(GL_LIGHTING);
    glColor3f(0.3f, 0.6f, 1.0f);
    drawCylinderZ(eCylinderZ{ePoint3(0.0f, 2.5f, 1.0f), 2.0f, 0.8f});
    glColor3f(1.0f, 1.0f, 1.0f);
    drawArrow(ePoint3(-3.0f, -2.5f, 0.2f), ePoint3(3.0f, -2.5f, 2.0f));
    // glutWireSphere draws about the origin, so the matrix places it, and the push and pop keep
    // the move from reaching later draws.
    glPushMatrix();
    glTranslatef(2.2f, 2.5f, 2.8f);
    glutWireSphere(0.5, 8, 6);
    glPopMatrix();
    context->end();
    EXPECT_TRUE(matchesReference("debug_shapes", readPicture()));
}

// The debug views: a square in the wireframe fill beside the same square filled, an omni light's
// sphere and the wire sphere of its fall-off radius, a directional light's sphere and the arrow to
// its target.
TEST_F(ReferenceImages, WireframeFillAndLightDebugShapes) {
    stopRenderer();
    startRenderer(2 * W, 2 * H, false);
    beginFrame(0.1f, 0.1f, 0.15f);
    beginView();
    glDisable(GL_CULL_FACE);
    glPushMatrix();
    glTranslatef(-1.6f, 0.0f, 1.0f);
    context->setFillMode(true);
    drawFacingSquare(1.2f, 0.0f);
    context->setFillMode(false);
    glPopMatrix();
    glPushMatrix();
    glTranslatef(1.6f, 0.0f, 1.0f);
    drawFacingSquare(1.2f, 0.0f);
    glPopMatrix();

    // The switches outlast the test's drawing, so the old value is kept here and set back once
    // both lights have drawn their shapes.
    std::uint32_t switches = drawSwitches();
    setDrawSwitch(DRAW_SWITCH_LIGHTS, true);
    eRef<eOmniLight> omni(new eOmniLight(eString("omni")));
    omni->position = ePoint3(-22.0f, 70.0f, 4.0f);
    omni->diffuse = ePoint4(1.0f, 0.6f, 0.2f, 1.0f);
    // The quadratic term reaches 1 at a distance of 20, as 20 * 20 / 400 = 1.
    omni->quadraticAttenuation = 1.0f / 400.0f;
    omni->apply(*context, 3);
    eRef<eTransform> frame(new eTransform(eString("frame")));
    eRef<eTransform> target(new eTransform(eString("target")));
    eSRP at = eSRP::identity();
    at.position = ePoint3(25.0f, 70.0f, 12.0f);
    frame->setWorldSRP(at);
    at.position = ePoint3(12.0f, 40.0f, 0.0f);
    target->setWorldSRP(at);
    eRef<eDirectionalLight> sun(new eDirectionalLight(eString("sun")));
    sun->setParentTransformCache(frame);
    sun->setTarget(target);
    sun->diffuse = ePoint4(0.3f, 0.5f, 1.0f, 1.0f);
    sun->apply(*context, 0);
    setDrawSwitches(switches);
    context->end();
    // The picture alone would not show a fill mode left on wireframe after the last draw, so the
    // device state is checked as well.
    EXPECT_EQ(DXRDR->getDevice()->getRenderState(RS_FILLMODE), std::uint32_t(FILL_SOLID));
    EXPECT_TRUE(matchesReference("debug_views", readPicture()));
}

TEST_F(ReferenceImages, AGeometrySetThroughTheDrawContextWithFog) {
    // A row of upright textured panels receding from the camera, as joined strips over indices.
    const int panels = 8;
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS | eGeoSet::NORMALS | eGeoSet::TEXCOORDS;
    set->numVertices = panels * 4;
    set->points[0] = new e3fXArray(set->numVertices);
    set->normals[0] = new e3fXArray(set->numVertices);
    set->texCoords[0] = new eGeoArray<ePoint2>(set->numVertices);
    set->strips = new eGeoArray<ushort>(panels);
    set->indices = new eGeoArray<ushort>(panels * 4);
    for (int p = 0; p < panels; ++p) {
        // Panels stand at y = 1, 5 and so on to 29, which is 7 to 35 units from the camera at y =
        // -6 and spreads them across the fog's range of 6 to 30.
        float y = 1.0f + 4.0f * float(p);
        float x = (p % 2) ? 1.0f : -3.0f;
        // Bottom and top alternate to form a strip. Seen from the camera that order runs
        // clockwise, so the panels depend on the material being two-sided.
        const float corners[4][3] = {{x, y, 0.0f}, {x, y, 2.0f}, {x + 2.0f, y, 0.0f}, {x + 2.0f, y, 2.0f}};
        const float uv[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
        for (int k = 0; k < 4; ++k) {
            int i = p * 4 + k;
            (*set->points[0])[i] = ePoint4(corners[k][0], corners[k][1], corners[k][2], 1.0f);
            (*set->normals[0])[i] = ePoint4(0.0f, -1.0f, 0.0f, 0.0f);
            (*set->texCoords[0])[i] = ePoint2(uv[k][0], uv[k][1]);
            (*set->indices)[i] = ushort(i);
        }
        (*set->strips)[p] = 4;
    }
    // Has to follow the loop, as the buffers are made from the arrays filled there.
    set->staticBuffer = createGeoSetBuffers(set, true);
    eRef<eMaterial> material = texturedMaterial(checker(32, 0xF0D080FF, 0x805020FF), eMaterial::TWO_SIDED);
    eRef<eFogEnv> fog(new eFogEnv(ePoint4(0.55f, 0.6f, 0.7f, 1.0f), 6.0f, 30.0f));

    // Lit by one light: the material's state is lit, the scene has one light.
    eRef<eMaterialState> lit(new eMaterialState());
    material->materialState = lit;
    context->nextDirectionalLightSlot = 1;
    // The camera is moved before beginView(), which opens the view from wherever the observer then
    // stands.
    observer->setPosition(ePoint3(0.0f, -6.0f, 1.8f));
    ePoint3 direction(0.0f, 1.0f, -0.12f);
    direction.normalize();
    observer->setViewDir(direction);

    // Clearing to the fog's own colour lets the panels beyond its far end merge into the
    // background.
    beginFrame(0.55f, 0.6f, 0.7f);
    beginView();
    const float sun[4] = {-1.0f, -2.0f, 1.0f, 0.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, sun);
    glEnable(GL_LIGHTING);
    context->setAmbientColor(ePoint4(0.3f, 0.3f, 0.3f, 1.0f));
    context->setFog(fog);
    context->setMaterial(material, 0);
    eFXStaticMesh* effect = DXRDR->getStaticEffect();
    // This draw picks its effect by hand, and in order: the material first, then the static
    // effect, its technique, and the buffers.
    DXRDR->setCurrentEffect(effect, false);
    effect->selectTechnique(0);
    drawGeoSetBuffers(set->staticBuffer, 1);
    // The same set again, moved aside and drawn by the instance batching.
    context->matrices.push();
    // The copies land at x from 0 to 2 and from 4 to 6, clear of the originals at -3 to -1 and 1
    // to 3.
    context->matrices.translate(ePoint3(3.0f, 0.0f, 0.0f));
    context->addInstance(set, material);
    // The matrix is popped before the view ends, so addInstance must have taken what it needs from
    // it by now.
    context->matrices.pop();
    context->end();
    context->setFog(nullptr);
    context->nextDirectionalLightSlot = 0;
    EXPECT_TRUE(matchesReference("geoset_fog", readPicture()));
}

// The frame after a forced device loss, recovered the way the message loop does it, is the
// frame before it.
TEST_F(ReferenceImages, TheFrameAfterAForcedDeviceLossIsTheSame) {
    stopRenderer();
    startRenderer(W, H, true);
    installDXRenderer();
    eRef<eMaterial> board = texturedMaterial(checker(32, 0xFFFFFFFF, 0xC02020FF), eMaterial::TWO_SIDED);
    // The board is made once, outside the lambda, so the second frame also tests that a texture
    // created before the loss can be drawn after it.
    auto frame = [&] {
        drawLitPrimitives();
        context->begin(nullptr);
        context->begin2D(0.0f, float(W), float(H), 0.0f);
        context->setMaterial(board, 0);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        drawTexturedRect(88.0f, 4.0f, 36.0f, 24.0f);
        context->end2D();
        drawScreenText(4, 4, "lost?");
        context->end();
        DXRDR->presentFrame();
        return readPicture();
    };
    Picture before = frame();
    ASSERT_TRUE(loseAndRecoverDevice());
    Picture after = frame();
    // The two frames must agree byte for byte, which is checked apart from the comparison with the
    // reference.
    EXPECT_TRUE(before.rgba == after.rgba);
    EXPECT_TRUE(matchesReference("after_device_loss", after));
    setRenderLink(nullptr);
}
