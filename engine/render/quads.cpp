/*
 * Turns rectangles and quads into four strip corners and sends them to the device by one of two
 * routes. Plain textured shapes go through drawCorners and the glBegin layer; vertices with two
 * coordinate sets and bare positions are drawn straight from memory, once per effect pass. The
 * depth kept here is shared state: some drawers use it, others draw at 0 or at a depth they are
 * given. The coloured drawers set the current colour and leave it set for whatever is drawn next.
 */
#include "engine/render/quads.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/effects/fx_ffp_emulator.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/window/window.h"
#include "io/image_file.h"
#include "platform/fatal_error.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace gfx;

namespace {

// Stays in force until the next set2DDepth. Used by the inset quads, with one or two layers, and
// by the rectangle outline; the rectangle drawers and the cropped quads ignore it.
float theDepth2D = 0.0f;

// Reorders as well as converts: insets {0.1, 0.2, 0.3, 0.4} give left 0.1, top 0.3, right 0.8 and
// bottom 0.6.
eTexRect fromInsets(const float* insets) {
    return eTexRect{insets[0], insets[2], 1.0f - insets[1], 1.0f - insets[3]};
}

// The four corners as a strip with the texture rectangle, at a depth.
void drawCorners(const ePoint2* p, const eTexRect& t, float z) {
    const float uv[4][2] = {
        {t.uLeft, t.vTop}, {t.uRight, t.vTop}, {t.uLeft, t.vBottom}, {t.uRight, t.vBottom}};
    glBegin(GL_TRIANGLE_STRIP_CODE);
    for (int i = 0; i < 4; ++i) {
        // The coordinate goes before its vertex, because glVertex3f emits the vertex with the
        // coordinate current at that moment.
        glTexCoord2f(uv[i][0], uv[i][1]);
        glVertex3f(p[i].x, p[i].y, z);
    }
    glEnd();
}

void rectCorners(float x, float y, float w, float h, ePoint2* p) {
    p[0] = ePoint2(x, y);
    p[1] = ePoint2(x + w, y);
    p[2] = ePoint2(x, y + h);
    p[3] = ePoint2(x + w, y + h);
}

// Without a current draw context the draw still happens and just goes uncounted.
void countStat(int counter, int n = 1) {
    if (eDrawContext* context = eDrawContext::getCurrent())
        context->count(counter, n);
}

// The components are cut to integers without scaling, so the current colour is read as being on a
// byte scale already. It is stored red, green, blue, alpha, while packArgb takes alpha first.
std::uint32_t currentColorWord() {
    const float* c = getCurrentColor();
    return packArgb(std::uint32_t(std::int32_t(c[3])), std::uint32_t(std::int32_t(c[0])),
                    std::uint32_t(std::int32_t(c[1])), std::uint32_t(std::int32_t(c[2])));
}

eFXFFPEmulator::Vertex makeVertex(const float* position, const float* uv0, const float* uv1,
                                  std::uint32_t color) {
    // Value-initialised, so the fields not set below are zero and the normal is exactly (0, 0, 1).
    eFXFFPEmulator::Vertex v{};
    std::memcpy(v.position, position, sizeof v.position);
    v.normal[2] = 1.0f;
    v.color = color;
    v.tex0[0] = uv0[0];
    v.tex0[1] = uv0[1];
    v.tex1[0] = uv1[0];
    v.tex1[1] = uv1[1];
    return v;
}

} // namespace

void set2DDepth(float z) {
    theDepth2D = z;
}

float get2DDepth() {
    return theDepth2D;
}

void drawTexturedQuad2D(const ePoint2& p0, const ePoint2& p1, const ePoint2& p2, const ePoint2& p3,
                        const float* insets) {
    const ePoint2 p[4] = {p0, p1, p2, p3};
    drawCorners(p, fromInsets(insets), theDepth2D);
}

void drawCroppedQuad2D(const ePoint2& p0, const ePoint2& p1, const ePoint2& p2, const ePoint2& p3,
                       const ePoint2& fraction) {
    float mu = (1.0f - fraction.x) / 2.0f;
    float mv = (1.0f - fraction.y) / 2.0f;
    const ePoint2 p[4] = {p0, p1, p2, p3};
    drawCorners(p, eTexRect{mu, mv, 1.0f - mu, 1.0f - mv}, 0.0f);
}

void drawTexturedRect(float x, float y, float w, float h) {
    drawTexturedRectUV(x, y, w, h, 0.0f, 0.0f, 1.0f, 1.0f);
}

void drawTexturedRectUV(float x, float y, float w, float h, float uLeft, float vTop, float uRight,
                        float vBottom) {
    ePoint2 p[4];
    rectCorners(x, y, w, h, p);
    drawCorners(p, eTexRect{uLeft, vTop, uRight, vBottom}, 0.0f);
}

// Gives each corner its own coordinate, which allows quarter turns and diagonal mirrorings that a
// left-top-right-bottom rectangle cannot express.
void drawTexturedRectCorners(float x, float y, float w, float h, const ePoint2& t0, const ePoint2& t1,
                             const ePoint2& t2, const ePoint2& t3) {
    ePoint2 p[4];
    rectCorners(x, y, w, h, p);
    const ePoint2 t[4] = {t0, t1, t2, t3};
    glBegin(GL_TRIANGLE_STRIP_CODE);
    for (int i = 0; i < 4; ++i) {
        glTexCoord2f(t[i].x, t[i].y);
        glVertex3f(p[i].x, p[i].y, 0.0f);
    }
    glEnd();
}

void drawTexturedRectAtDepth(float x, float y, float z, float w, float h) {
    ePoint2 p[4];
    rectCorners(x, y, w, h, p);
    drawCorners(p, eTexRect{0.0f, 0.0f, 1.0f, 1.0f}, z);
}

// Goes around the glBegin route, since a second coordinate set is needed; the corners are paired
// with both rectangles in the same strip order as drawCorners.
void drawQuad2DTwoLayers(const ePoint2& p0, const ePoint2& p1, const ePoint2& p2, const ePoint2& p3,
                         const float* insets0, const float* insets1) {
    const ePoint2 p[4] = {p0, p1, p2, p3};
    eTexRect t0 = fromInsets(insets0);
    eTexRect t1 = fromInsets(insets1);
    const float uv0[4][2] = {
        {t0.uLeft, t0.vTop}, {t0.uRight, t0.vTop}, {t0.uLeft, t0.vBottom}, {t0.uRight, t0.vBottom}};
    const float uv1[4][2] = {
        {t1.uLeft, t1.vTop}, {t1.uRight, t1.vTop}, {t1.uLeft, t1.vBottom}, {t1.uRight, t1.vBottom}};
    eQuadCorner corners[4];
    for (int i = 0; i < 4; ++i)
        corners[i] = eQuadCorner{ePoint3(p[i].x, p[i].y, theDepth2D), ePoint2(uv0[i][0], uv0[i][1]),
                                 ePoint2(uv1[i][0], uv1[i][1])};
    drawQuadTwoTexCoords(corners);
}

void drawColoredRect(const ePoint3& color, float alpha, float x, float y, float w, float h) {
    glColor4f(color.x, color.y, color.z, alpha);
    drawTexturedRect(x, y, w, h);
}

// Flips by swapping the texture edges while the rectangle stays in place: mode 1 swaps top and
// bottom, 2 and 7 swap left and right, 3 and 5 swap both, and other modes draw the picture
// upright.
void drawColoredRectFlipped(const ePoint3& color, float alpha, float x, float y, float w, float h, int mode) {
    glColor4f(color.x, color.y, color.z, alpha);
    switch (mode) {
    case 1:
        drawTexturedRectUV(x, y, w, h, 0.0f, 1.0f, 1.0f, 0.0f);
        break;
    case 2:
    case 7:
        drawTexturedRectUV(x, y, w, h, 1.0f, 0.0f, 0.0f, 1.0f);
        break;
    case 3:
    case 5:
        drawTexturedRectUV(x, y, w, h, 1.0f, 1.0f, 0.0f, 0.0f);
        break;
    default:
        drawTexturedRectUV(x, y, w, h, 0.0f, 0.0f, 1.0f, 1.0f);
        break;
    }
}

void drawColoredRectOriented(const ePoint3& color, float alpha, float x, float y, float w, float h,
                             int mode) {
    glColor4f(color.x, color.y, color.z, alpha);
    // Texture coordinates by mode for the corners in strip order. Mode 0 is upright; mode 2
    // reverses both axes, so the top left corner shows (1, 1); mode 3 is a quarter turn, with (1,
    // 0) at the top left and (1, 1) at the top right.
    static const ePoint2 CORNERS[4][4] = {
        {ePoint2(0, 0), ePoint2(1, 0), ePoint2(0, 1), ePoint2(1, 1)},
        {ePoint2(1, 1), ePoint2(1, 0), ePoint2(0, 1), ePoint2(0, 0)},
        {ePoint2(1, 1), ePoint2(0, 1), ePoint2(1, 0), ePoint2(0, 0)},
        {ePoint2(1, 0), ePoint2(1, 1), ePoint2(0, 0), ePoint2(0, 1)},
    };
    // An unknown mode draws nothing, but the colour set above stays current.
    if (mode < 0 || mode > 3)
        return;
    const ePoint2* t = CORNERS[mode];
    drawTexturedRectCorners(x, y, w, h, t[0], t[1], t[2], t[3]);
}

void drawColoredRectRotated(const ePoint3& color, float alpha, float x, float y, float w, float h,
                            float angle) {
    glColor4f(color.x, color.y, color.z, alpha);
    ePoint2 centre(x + w / 2.0f, y + h / 2.0f);
    ePoint2 p[4];
    rectCorners(x, y, w, h, p);
    // Each corner is turned as an offset from the centre, so the rectangle spins in place. The
    // texture coordinates stay with their corners and the picture turns along.
    for (ePoint2& corner : p) {
        ePoint2 offset(corner.x - centre.x, corner.y - centre.y);
        offset.rotate(angle);
        corner = ePoint2(centre.x + offset.x, centre.y + offset.y);
    }
    drawCorners(p, eTexRect{0.0f, 0.0f, 1.0f, 1.0f}, 0.0f);
}

// Shrinks the quad and its texture range by the same fraction, so the picture is trimmed at its
// edges and not rescaled. With width 200 and fraction.x 0.5 the quad reaches 50 to either side of
// the centre and shows u from 0.25 to 0.75.
void drawRotatedCroppedQuad(const ePoint2& centre, float width, float height, float angle,
                            const ePoint2& fraction) {
    float hx = width / 2.0f * fraction.x;
    float hy = height / 2.0f * fraction.y;
    ePoint2 p[4] = {ePoint2(-hx, -hy), ePoint2(hx, -hy), ePoint2(-hx, hy), ePoint2(hx, hy)};
    for (ePoint2& corner : p) {
        // Rotation comes before the move to the centre, because rotate turns about the origin.
        corner.rotate(angle);
        corner = ePoint2(corner.x + centre.x, corner.y + centre.y);
    }
    drawCroppedQuad2D(p[0], p[1], p[2], p[3], fraction);
}

void drawRectOutline(float x, float y, float w, float h) {
    glBegin(GL_LINE_STRIP_CODE);
    glVertex3f(x, y, theDepth2D);
    glVertex3f(x + w, y, theDepth2D);
    glVertex3f(x + w, y + h, theDepth2D);
    glVertex3f(x, y + h, theDepth2D);
    // Repeats the first corner, since a line strip does not close itself.
    glVertex3f(x, y, theDepth2D);
    glEnd();
}

void drawCenteredFrame(eDrawContext* drawContext, float width, float height, float fractionX, float fractionY,
                       float r, float g, float b) {
    // The material is cleared first so that the lines take the plain colour; neither the material
    // nor the colour is put back afterwards.
    drawContext->setMaterial(nullptr, 0);
    glColor3f(r, g, b);
    // The margin is half of what the fraction leaves: with 0.85 and a width of 640 it is 0.075, so
    // the frame runs from x = 48 to 592.
    float mx = (1.0f - fractionX) / 2.0f;
    float my = (1.0f - fractionY) / 2.0f;
    glBegin(GL_LINE_STRIP_CODE);
    glVertex2f(mx * width, my * height);
    glVertex2f((1.0f - mx) * width, my * height);
    glVertex2f((1.0f - mx) * width, (1.0f - my) * height);
    glVertex2f(mx * width, (1.0f - my) * height);
    glVertex2f(mx * width, my * height);
    glEnd();
}

void drawSafeFrame(eDrawContext* drawContext) {
    drawCenteredFrame(drawContext, virtualScreenWidth(), virtualScreenHeight(), 0.85f, 0.85f, 1.0f, 1.0f,
                      0.0f);
}

// Expects four corners in strip order. The effect is taken from the renderer's state after
// chooseEffect has run for two layers, and all four vertices share the current colour.
void drawQuadTwoTexCoords(const eQuadCorner* corners) {
    chooseEffect(DXRDR->state, eFXFFPEmulator::TWO_LAYERS);
    eEffect* effect = DXRDR->state.effect;
    std::uint32_t color = currentColorWord();
    eFXFFPEmulator::Vertex vertices[4];
    for (int i = 0; i < 4; ++i) {
        const float position[3] = {corners[i].position.x, corners[i].position.y, corners[i].position.z};
        const float uv0[2] = {corners[i].uv0.x, corners[i].uv0.y};
        const float uv1[2] = {corners[i].uv1.x, corners[i].uv1.y};
        vertices[i] = makeVertex(position, uv0, uv1, color);
    }
    int passes = 0;
    effect->begin(&passes);
    for (int pass = 0; pass < passes; ++pass) {
        effect->beginPass(pass);
        // Two triangles from four vertices, read directly from the local array. Draws and
        // primitives are counted in each pass, the batch once after the last.
        DXRDR->getDevice()->drawPrimitiveUP(PT_TRIANGLESTRIP, 2, vertices, sizeof(eFXFFPEmulator::Vertex));
        countStat(DrawStats::IMMEDIATE_DRAWS);
        countStat(DrawStats::PRIMITIVES, 2);
        effect->endPass();
    }
    effect->end();
    countStat(DrawStats::IMMEDIATE_BATCHES);
}

// Gathers three separate streams into one vertex array. The strides are in bytes, so the streams
// may also be interleaved in one buffer; each vertex takes two floats from either coordinate
// stream.
void drawStripTwoTexCoords(int count, const float* positions, int positionStride, const float* coords0,
                           int stride0, const float* coords1, int stride1) {
    // The technique follows the renderer's current switches: texturing or lighting that is off
    // adds its own flag to the two-layer one.
    int flags = eFXFFPEmulator::TWO_LAYERS;
    if (!DXRDR->state.texturingOn)
        flags |= eFXFFPEmulator::NO_TEXTURE;
    if (!DXRDR->state.lightingOn)
        flags |= eFXFFPEmulator::NO_LIGHTING;
    eFXFFPEmulator* ffp = DXRDR->getFFPEffect();
    DXRDR->setCurrentEffect(ffp, false);
    ffp->selectTechnique(flags);
    std::uint32_t color = currentColorWord();
    std::vector<eFXFFPEmulator::Vertex> vertices(std::size_t(count > 0 ? count : 0));
    // Steps through bytes rather than floats, because a stride is a byte count: with stride 20,
    // vertex 2 starts 40 bytes in.
    auto at = [](const float* base, int stride, int i) {
        return reinterpret_cast<const float*>(reinterpret_cast<const std::uint8_t*>(base) +
                                              std::ptrdiff_t(i) * stride);
    };
    for (int i = 0; i < count; ++i)
        vertices[std::size_t(i)] = makeVertex(at(positions, positionStride, i), at(coords0, stride0, i),
                                              at(coords1, stride1, i), color);
    int passes = 0;
    ffp->begin(&passes);
    for (int pass = 0; pass < passes; ++pass) {
        ffp->beginPass(pass);
        // Each vertex after the second adds a triangle, so 6 vertices make 4.
        DXRDR->getDevice()->drawPrimitiveUP(PT_TRIANGLESTRIP, count - 2, vertices.data(),
                                            sizeof(eFXFFPEmulator::Vertex));
        countStat(DrawStats::IMMEDIATE_DRAWS);
        countStat(DrawStats::PRIMITIVES, count - 2);
        ffp->endPass();
    }
    ffp->end();
    countStat(DrawStats::IMMEDIATE_BATCHES);
}

// count is the number of triangles, not of points: each reads three points of three packed floats,
// so a count of 2 reads 6 points or 72 bytes. No colour or texture coordinates are passed along.
void drawPositionTriangles(int count, const float* positions) {
    if (count == 0)
        return;
    eFXFFPEmulator* ffp = DXRDR->getFFPEffect();
    DXRDR->setCurrentEffect(ffp, false);
    ffp->selectTechnique(eFXFFPEmulator::POSITION_ONLY);
    int passes = 0;
    ffp->begin(&passes);
    for (int pass = 0; pass < passes; ++pass) {
        ffp->beginPass(pass);
        DXRDR->getDevice()->drawPrimitiveUP(PT_TRIANGLELIST, count, positions, 12);
        countStat(DrawStats::POSITION_TRIANGLES, count);
        ffp->endPass();
    }
    ffp->end();
}

void loadImageMaterial(eRef<eMaterial>& out, const char* path) {
    ImageData image = bmpLoad(path);
    // Checked before any copying, because the row loop below relies on 4 bytes a pixel and on the
    // picture fitting inside the 512 x 512 bitmap.
    if (ImageFormat::bytesPerPixel(image.format) != 4 || image.width > 512 || image.height > 512 ||
        !image.pixels)
        eErrorf("Loading picture '%s' must be a picture of 4 bytes a pixel, at most 512 x 512.", path);
    eRef<eBitmap> bitmap(new eBitmap(512, 512, ImageFormat::RGBA8));
    // Copied row by row because the row lengths differ: a picture 480 wide has rows of 1920 bytes,
    // the bitmap rows of 2048.
    for (int row = 0; row < image.height; ++row)
        std::memcpy(bitmap->getPixels() + std::size_t(row) * 512 * 4,
                    image.pixels.get() + std::size_t(row) * std::size_t(image.width) * 4,
                    std::size_t(image.width) * 4);
    eMaterial* material = new eMaterial(bitmap.get());
    // The mode, flags and emissive state are all in place before prepare is called, and out
    // receives the material only once it is complete.
    material->setTranspMode(eMaterial::TM_OPAQUE);
    material->flags |= eMaterial::TWO_SIDED;
    material->layers[0]->flags |= eTexture::CLAMP_U | eTexture::CLAMP_V;
    eMaterialState* state = new eMaterialState();
    state->emissive = ePoint4(1.0f, 1.0f, 1.0f, 1.0f);
    material->materialState = state;
    material->prepare();
    out = material;
}

// Stretches the top left 480 x 272 texels over the whole virtual screen: 0.9375 x 512 is 480 and
// 0.53125 x 512 is 272. The range is fixed, whatever size the loaded file had. A current draw
// context must exist.
void drawLoadingImage(eMaterial* material) {
    eDrawContext::getCurrent()->setMaterial(material, 0);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    drawTexturedRectUV(0.0f, 0.0f, virtualScreenWidth(), virtualScreenHeight(), 0.0f, 0.0f, 0.9375f,
                       0.53125f);
}
