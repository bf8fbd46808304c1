// A screen of the user interface updated, laid out and drawn a frame at a time, beside the same
// quads drawn straight through the draw layer: 1,000 image nodes (a grid of 40 x 25 plates, the
// texture switched between two every node) and 200 text lines in the built-in font, all under one
// array area on the 448-unit virtual screen. Ours runs the node tree as the drawer runs a screen
// each frame (update, then draw with its clipping, blends and text lines); the peer has every
// rectangle, colour and glyph quad worked out beforehand (each glyph over its shadow, as the text
// area draws) and sends the same material switches, colours and strips through the same layer, the
// same number of device draws. Both wait for the device at the end of a frame. The figure is the
// time ratio, goal at most 1.5x. QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"

#include "engine/material/bitmap.h"
#include "engine/render/draw_context.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/quads.h"
#include "ui/font.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int COLUMNS = 40;
constexpr int ROWS = 25;
constexpr int LINES = 200;
constexpr float SCREEN_W = 448.0f * 4.0f / 3.0f;
constexpr float SCREEN_H = 448.0f;
constexpr int GLYPHS_PER_LINE = 32;

} // namespace

// After the draw layer's names: OpenGL's own headers would take them over. The names this file
// calls on the layer are taken back from libepoxy's macros.
#include "bench/support/ui_bench_setup.h"
#undef glBegin
#undef glEnd
#undef glColor4f
#undef glTexCoord2f
#undef glVertex2f

namespace {

bench::PairedFigure& figure() {
    static bench::PairedFigure made("A screen of 1,000 images and 200 text lines, one frame", "UI node tree",
                                    "the same quads through the draw layer", bench::RatioKind::TIME, 1.5);
    return made;
}

struct PlainQuad {
    eMaterial* material;
    float x, y, w, h;
    ePoint4 colour;
};

struct TextBlock {
    std::vector<ePoint4> corners;
    std::vector<ePoint2> uvs;
    float shadowShift = 0.0f;
};

struct Screen {
    Screen() {
        context = bench::startUIBench();

        for (int k = 0; k < 2; ++k) {
            auto* bitmap = new eBitmap(16, 16, eBitmap::RGBA8);
            std::fill(bitmap->getPixels(), bitmap->getPixels() + 16 * 16 * 4, std::uint8_t(0x80 + 0x40 * k));
            bitmaps[k] = bitmap;
        }
        root = new eUIArrayArea;
        root->_maxSpace = ePoint2(SCREEN_W, SCREEN_H);
        const float w = SCREEN_W / COLUMNS, h = SCREEN_H / ROWS;
        for (int j = 0; j < ROWS; ++j)
            for (int i = 0; i < COLUMNS; ++i) {
                eRef<eUIImage> image(new eUIImage);
                image->setBitmap(bitmaps[(i + j) & 1].get());
                image->_leftTop = ePoint2(float(i) * w, float(j) * h);
                image->_maxSpace = ePoint2(w - 2.0f, h - 2.0f);
                image->_fitToMaxSpace = true;
                image->postEdit();
                root->addChild(image.get());
                images.push_back(image);
            }
        for (int k = 0; k < LINES; ++k) {
            eRef<eUITextArea> text(new eUITextArea);
            eWString line;
            for (int c = 0; c < GLYPHS_PER_LINE; ++c)
                line += char16_t('A' + (k + c) % 26);
            text->setText(line);
            text->_fontSize = 1.0f;
            text->_align = eUITextArea::LEFT;
            text->_leftTop = ePoint2(float(k % 4) * SCREEN_W / 4.0f, float(k / 4) * SCREEN_H / (LINES / 4));
            text->_maxSpace = ePoint2(SCREEN_W / 4.0f, SCREEN_H / (LINES / 4));
            text->postEdit();
            text->restart();
            root->addChild(text.get());
            texts.push_back(text);
        }
        root->postEdit();
        root->restart();
        // The peer's quads: where the tree puts each plate once laid out, and each line's glyphs.
        root->update(1.0f / 30.0f);
        for (const eRef<eUIImage>& image : images) {
            const ePoint2 at = image->getWorldLeftTop();
            const ePoint2 size = image->getContentSize();
            plates.push_back({image->getMaterial(), at.x, at.y, size.x, size.y, ePoint4(1, 1, 1, 1)});
        }
        font = uiTextFont.get();
        // Each laid-out line's glyphs where the area writes them (left-aligned), each drawn over its
        // shadow as the area draws text.
        for (const eRef<eUITextArea>& text : texts) {
            const ePoint2 at = text->getWorldLeftTop(), offset = text->getContentOffset();
            const ePoint2 base(at.x + offset.x, at.y + offset.y);
            TextBlock block;
            block.shadowShift = 6.0f * text->fittedSize() * font->fontScale();
            for (int i = 0; i < text->lines().count(); ++i) {
                const eWString& line = text->lines()[i].text;
                std::vector<ePoint4> corners(std::size_t(line.length()) * 4);
                std::vector<ePoint2> uvs(corners.size());
                const float y = base.y + text->lineHeight() * float(i);
                int n = font->buildGlyphQuads(corners.data(), uvs.data(), line.c_str(), base.x, y,
                                              text->fittedSize(), false);
                for (int v = 0; v < n; v += 4) {
                    // Strip order: top left, top right, bottom left, bottom right.
                    std::swap(corners[std::size_t(v) + 2], corners[std::size_t(v) + 3]);
                    std::swap(uvs[std::size_t(v) + 2], uvs[std::size_t(v) + 3]);
                }
                block.corners.insert(block.corners.end(), corners.begin(), corners.begin() + n);
                block.uvs.insert(block.uvs.end(), uvs.begin(), uvs.begin() + n);
            }
            blocks.push_back(std::move(block));
        }
    }
    ~Screen() {
        images.clear();
        texts.clear();
        root = nullptr;
        releaseFonts();
        context = nullptr;
    }

    double ours() {
        return bench::timed([&] {
            context->begin2D(0.0f, SCREEN_W, SCREEN_H, 0.0f);
            root->update(1.0f / 30.0f);
            root->draw(context.get(), eUIRect{0.0f, 0.0f, SCREEN_W, SCREEN_H}, 1.0f);
            context->end2D();
            DXRDR->waitForGPU();
        });
    }

    double peer() {
        return bench::timed([&] {
            context->begin2D(0.0f, SCREEN_W, SCREEN_H, 0.0f);
            const ePoint2 t0(0, 0), t1(1, 0), t2(0, 1), t3(1, 1);
            for (const PlainQuad& q : plates) {
                context->setMaterial(q.material, 0);
                glColor4f(q.colour.x, q.colour.y, q.colour.z, q.colour.w);
                drawTexturedRectCorners(q.x, q.y, q.w, q.h, t0, t1, t2, t3);
            }
            for (const TextBlock& block : blocks) {
                context->setMaterial(font, 0);
                for (std::size_t v = 0; v + 3 < block.corners.size(); v += 4) {
                    glyph(block, v, block.shadowShift, ePoint4(0.0f, 0.0f, 0.0f, 0.4f));
                    glyph(block, v, 0.0f, ePoint4(1.0f, 1.0f, 1.0f, 1.0f));
                }
            }
            context->end2D();
            DXRDR->waitForGPU();
        });
    }

    static void glyph(const TextBlock& block, std::size_t first, float shift, const ePoint4& colour) {
        glColor4f(colour.x, colour.y, colour.z, colour.w);
        glBegin(GL_TRIANGLE_STRIP_CODE);
        for (std::size_t c = first; c < first + 4; ++c) {
            glTexCoord2f(block.uvs[c].x, block.uvs[c].y);
            glVertex2f(block.corners[c].x + shift, block.corners[c].y + shift);
        }
        glEnd();
    }

    eRef<eDrawContext> context;
    eRef<eBitmap> bitmaps[2];
    eRef<eUIArrayArea> root;
    std::vector<eRef<eUIImage>> images;
    std::vector<eRef<eUITextArea>> texts;
    std::vector<PlainQuad> plates;
    eFont* font = nullptr;
    std::vector<TextBlock> blocks;
};

} // namespace

int main(int argc, char** argv) {
    Screen screen;
    // One frame of each first: the programs exist and the textures are uploaded.
    screen.ours();
    screen.peer();
    // Like with like: both sides send the device the same number of draws a frame.
    const auto [result, ourDraws, peerDraws] = bench::runDrawPairs("UIScreen", screen, figure(), argc, argv);
    std::size_t glyphs = 0;
    for (const TextBlock& block : screen.blocks)
        glyphs += block.corners.size() / 4;
    std::printf(
        "per frame: %zu plates, %zu glyphs drawn over their shadows; device draws %lld (ours) and %lld "
        "(peer)\n",
        screen.plates.size(), glyphs, ourDraws, peerDraws);
    return result;
}
