/*
 * Draws a font into a pixel atlas in memory and wraps it as an eFont, or as the bytes of an
 * archive holding that font. buildBuiltInFont walks the atlas cell by cell, first the text
 * characters, then the buttons, then the replacement box, and each drawing step is paired with a
 * glyph record for the same cell. builtInFontImage builds the font afresh and serializes it.
 */
#include "ui/built_in_font.h"

#include "engine/material/bitmap.h"
#include "engine/render/device/gfx_font.h"
#include "engine/scene/core/scene.h"
#include "lang/archive.h"
#include "ui/font.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The atlas has 256/16 = 16 columns and 128/16 = 8 rows, so 128 cells. The font uses 95
// characters, 21 buttons and one replacement, 117 in all; more than 11 further glyphs need a
// larger atlas.
constexpr int ATLAS_WIDTH = 256;
constexpr int ATLAS_HEIGHT = 128;
constexpr int CELL = 16;
// A text glyph is the debug cell with two clear columns each side, which drawing overlaps.
constexpr int TEXT_WIDTH = eGfxFont::CELL_WIDTH + 4;

// The button glyphs of "localization/input.xml", each a frame around a letter.
struct Button {
    std::uint32_t code;
    char letter;
};
constexpr Button BUTTONS[] = {
    {0xE000, 'E'}, {0xE001, 'S'}, {0xE002, '_'}, {0xE003, '+'}, {0xE004, 'L'}, {0xE005, 'R'}, {0xE006, '<'},
    {0xE010, 'A'}, {0xE011, 'B'}, {0xE012, 'X'}, {0xE013, 'Y'}, {0xE014, '+'}, {0xE015, '<'}, {0xE020, 'A'},
    {0xE021, 'B'}, {0xE022, '1'}, {0xE023, '2'}, {0xE024, '+'}, {0xE025, '-'}, {0xE026, '+'}, {0xE027, '<'},
};

class Atlas {
public:
    // Zero in all four channels gives a fully transparent ground, so only pixels passed to set()
    // show.
    Atlas() : _pixels(std::size_t(ATLAS_WIDTH) * ATLAS_HEIGHT * 4, 0) {}

    void set(int x, int y) {
        // Four bytes per pixel, row by row: x 2, y 1 starts at byte (256 + 2) * 4 = 1032. There is
        // no range check, so callers must stay inside the atlas.
        std::uint8_t* p = &_pixels[(std::size_t(y) * ATLAS_WIDTH + std::size_t(x)) * 4];
        p[0] = p[1] = p[2] = p[3] = 255;
    }
    void letter(unsigned char c, int x0, int y0) {
        // Each row is one byte with the leftmost pixel in the top bit, so 0x80 >> x picks column
        // x.
        const std::uint8_t* rows = eGfxFont::cellRows(c);
        for (int y = 0; y < eGfxFont::CELL_HEIGHT; ++y)
            for (int x = 0; x < eGfxFont::CELL_WIDTH; ++x)
                if (rows[y] & (0x80 >> x))
                    set(x0 + x, y0 + y);
    }
    void frame(int x0, int y0, int w, int h) {
        for (int x = x0; x < x0 + w; ++x) {
            set(x, y0);
            set(x, y0 + h - 1);
        }
        for (int y = y0; y < y0 + h; ++y) {
            set(x0, y);
            set(x0 + w - 1, y);
        }
    }
    // The record of the cell's top-left w x CELL pixels.
    eGlyph glyph(std::uint32_t code, int cell, int w) const {
        // The integer division and remainder come before the conversion to float, so positions
        // fall on whole cells. Cell 17 is column 1, row 1: x and y are 16, stored as 16/256 =
        // 0.0625 and 16/128 = 0.125.
        const float x = float(cell % (ATLAS_WIDTH / CELL) * CELL),
                    y = float(cell / (ATLAS_WIDTH / CELL) * CELL);
        return {code,
                x / ATLAS_WIDTH,
                y / ATLAS_HEIGHT,
                float(w) / ATLAS_WIDTH,
                float(CELL) / ATLAS_HEIGHT,
                ATLAS_WIDTH,
                ATLAS_HEIGHT};
    }
    static int cellX(int cell) { return cell % (ATLAS_WIDTH / CELL) * CELL; }
    static int cellY(int cell) { return cell / (ATLAS_WIDTH / CELL) * CELL; }

    // Copies the pixels to a new[] block that outlives the atlas; the receiver becomes responsible
    // for it.
    std::uint8_t* release() {
        auto* block = new std::uint8_t[_pixels.size()];
        std::copy(_pixels.begin(), _pixels.end(), block);
        return block;
    }

private:
    std::vector<std::uint8_t> _pixels;
};

} // namespace

eRef<eFont> buildBuiltInFont() {
    Atlas atlas;
    std::vector<eGlyph> glyphs;
    int cell = 0;
    // 'A' is 65, so its cell is 65 - 32 = 33, column 1 and row 2. The cell starts at 16,32 and the
    // letter at 18,33, which leaves the two clear columns on its left.
    for (unsigned c = 32; c <= 126; ++c, ++cell) {
        atlas.letter((unsigned char)c, Atlas::cellX(cell) + 2, Atlas::cellY(cell) + 1);
        glyphs.push_back(atlas.glyph(c, cell, TEXT_WIDTH));
    }
    for (const Button& button : BUTTONS) {
        // The frame is 12 pixels wide and fills columns 2 to 13 over the cell's full height. The
        // letter starts two columns inside it, while the record spans all 16 columns.
        atlas.frame(Atlas::cellX(cell) + 2, Atlas::cellY(cell), CELL - 4, CELL);
        atlas.letter((unsigned char)button.letter, Atlas::cellX(cell) + 4, Atlas::cellY(cell) + 1);
        // The cell advances only after the record is made, so drawing and record name the same
        // cell.
        glyphs.push_back(atlas.glyph(button.code, cell++, CELL));
    }
    // The replacement: an empty box.
    atlas.frame(Atlas::cellX(cell) + 3, Atlas::cellY(cell) + 3, TEXT_WIDTH - 6, CELL - 5);
    // Has the width of a text glyph, so an unknown character takes up as much of the atlas cell as
    // a known one.
    glyphs.push_back(atlas.glyph(eFont::REPLACEMENT, cell, TEXT_WIDTH));

    eRef<eFont> font(new eFont);
    font->flags |= eMaterial::TWO_SIDED;
    font->setTranspMode(eMaterial::TM_BLEND);
    font->buildFromBitmap(new eBitmap(ATLAS_WIDTH, ATLAS_HEIGHT, atlas.release(), eBitmap::RGBA8),
                          glyphs.data(), int(glyphs.size()));
    return font;
}

std::vector<std::uint8_t> builtInFontImage() {
    eRef<eFont> font = buildBuiltInFont();
    Archive archive;
    archive.beginWrite(eScene::NEWEST_VERSION, false);
    eObject* root = font.get();
    archive.serializeObject(root);
    archive.endWrite();
    // The bytes are copied out because the archive is local, and only after endWrite has finished
    // it.
    return std::vector<std::uint8_t>(archive.data(), archive.data() + archive.size());
}
