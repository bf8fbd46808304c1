/*
 * Checks the texture viewer in two ways. Its helpers for category, memory estimate, layout, paging
 * and highlight are called directly with worked values and no render fixture; then a fixture test
 * draws the overlay over a white frame and reads pixels back. That last test also draws text
 * afterwards, since the viewer and later text share the alignment state.
 */
#include "engine/material/bitmap.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/screen_text.h"
#include "engine/render/texture_viewer.h"
#include "engine/window/pads.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(TextureViewer, NamesFallIntoTheFirstCategoryTheyStartWith) {
    struct Case {
        const char* name;
        const char* category;
    };
    // Case and the direction of the slash do not matter, but the separator does: "Ui/menu" matches
    // "ui\", while "uimenu" falls through to OTHER, as does an empty name.
    const Case cases[] = {
        {"characters\\horse\\body.tga", "characters\\"},
        {"RenderToBitmap3", "RenderToBitmap"},
        {"customization_mane", "Customization"},
        {"levels/meadow/grass.tga", "levels\\"},
        {"UI\\font.tga", "ui\\"},
        {"Ui/menu/back.tga", "ui\\"},
        {"uimenu.tga", "OTHER"},
        {"", "OTHER"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(VIEWER_CATEGORY_NAMES[viewerCategory(c.name)], c.category) << c.name;
}

TEST(TextureViewer, EstimatesForMipsAndTheConsoleLayout) {
    eBitmap bitmap(256, 256, eBitmap::RGBA8);
    struct Case {
        const char* name;
        bool control;
        bool alt;
        std::int64_t kilobytes;
    };
    // 256 x 256 pixels at 4 bytes are 256 KB; alt adds the mip chain, a third more, 341.3 rounded
    // up to 342. With control a pixel takes one byte: 64 KB, or 85.3 rounded up to 86 with mips.
    const Case cases[] = {
        {"levels\\a.tga", false, false, 256}, {"levels\\a.tga", false, true, 342},
        {"levels\\a.tga", true, false, 64},   {"ui\\a.tga", true, false, 65},
        {"levels\\a.tga", true, true, 86},
    };
    for (const Case& c : cases) {
        bitmap.setName(c.name);
        EXPECT_EQ(viewerKilobytes(viewerMemoryEstimate(bitmap, c.control, c.alt)), c.kilobytes)
            << c.name << " control " << c.control << " alt " << c.alt;
    }
    eBitmap opaque(256, 256, eBitmap::RGBX8);
    EXPECT_EQ(viewerKilobytes(viewerMemoryEstimate(opaque, true, false)), 32)
        << "no alpha: half a byte a pixel";
}

TEST(TextureViewer, LayoutAndPaging) {
    // 27 bitmaps at 13 a page need 3 pages, the last holding one. Pages count from 0, so 2 is the
    // last, and with no pages at all the result stays 0.
    ViewerLayout layout = viewerLayout(1280, 1024, 27);
    EXPECT_EQ(layout.columns, 18);
    EXPECT_EQ(layout.perPage, 13);
    EXPECT_EQ(layout.pages, 3);
    EXPECT_EQ(viewerLayout(1280, 1024, 0).pages, 0);
    EXPECT_EQ(viewerPage(0, 3, true, false), 1);
    EXPECT_EQ(viewerPage(2, 3, true, false), 2) << "D on the last page stays there";
    EXPECT_EQ(viewerPage(0, 3, false, true), 0);
    EXPECT_EQ(viewerPage(0, 0, true, false), 0);
}

// The wave repeats every 2: 1.25 is on the way down, 2 - 1.25 = 0.75, and 2.5 is rising again at
// 0.5.
TEST(TextureViewer, TheHighlightRisesAndFalls) {
    EXPECT_FLOAT_EQ(viewerTriangle(0.25f), 0.25f);
    EXPECT_FLOAT_EQ(viewerTriangle(1.25f), 0.75f);
    EXPECT_FLOAT_EQ(viewerTriangle(2.5f), 0.5f);
}

class TextureViewerDraw : public RenderFixture {};

// The overlay darkens the frame and shows the uploaded bitmaps; the page keys and the
// pointer's hover change nothing that breaks drawing.
TEST_F(TextureViewerDraw, TheOverlayDarkensTheFrameAndDrawsThumbnails) {
    eRef<eBitmap> white(new eBitmap(16, 16, eBitmap::RGBA8));
    white->clearRGBA(255, 255, 255, 255);
    white->setName("levels\\white.tga");
    white->upload();
    ASSERT_GE(DXRDR->textureManager.bitmaps().count(), 1);
    beginFrame(1.0f, 1.0f, 1.0f);
    context->begin(nullptr);
    setKeyboardState(0x20, 0x80);
    DXRDR->textureManager.drawViewer(context);
    setKeyboardState(0x20, 0);
    context->end();
    Picture picture = readPicture();
    // The label column is darkened to a tenth.
    const std::uint8_t* corner = picture.at(2, picture.height - 2);
    // A tenth of white is about 25, so 40 leaves some room, while an undarkened frame would read
    // 255.
    EXPECT_LE(corner[0], 40);
    // The "levels\" row (the fourth) holds the white thumbnail right of the labels.
    const float unitsX = float(picture.width) / float(viewerLayout(WIDTH, HEIGHT, 1).columns * 128);
    const float unitsY = float(picture.height) / 1920.0f;
    // The probe at (740, 484) in viewer units lies past the 640 units of labels, 100 units into a
    // 128-unit cell each way.
    const std::uint8_t* thumb = picture.at(int((640 + 100) * unitsX), int((3 * 128 + 100) * unitsY));
    EXPECT_GE(thumb[0], 200);
    // Text drawn after the viewer is left-aligned again: it starts at its point.
    DXRDR->getDevice()->clear(gfx::CLEAR_TARGET, 0xFF000000, 1.0f, 0);
    context->begin2D(0.0f, float(WIDTH), float(HEIGHT), 0.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    drawString(48, 40, "MM");
    context->end2D();
    Picture text = readPicture();
    // Starting at WIDTH makes a picture without text fail the check against 64; centred or
    // right-aligned text would begin left of 48.
    int left = WIDTH;
    for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x)
            if (text.at(x, y)[0] != 0)
                left = std::min(left, x);
    EXPECT_GE(left, 48);
    EXPECT_LT(left, 64);
    white->releaseTexture();
}

} // namespace
