// eFont: a bitmap font for the user interface: a material whose texture holds the glyph images
// and a sorted table of up to 256 glyph records placing each character in it. Sizes are UI units:
// a glyph's pixel size times the size argument times the font scale (0.5). Text after '#' names a
// button glyph of the input description. Measuring, line breaking, immediate quads per glyph and
// batched glyph quads. Main thread only.
#pragma once

#include "engine/material/material.h"
#include "lang/math/point.h"
#include "lang/string.h"

#include <cstdint>

class eBitmap;

// One glyph, 24 bytes in memory and in archives.
struct eGlyph {
    // A UTF-16 unit in the low 16 bits.
    std::uint32_t code;
    float u, v, du, dv;
    std::uint16_t textureWidth, textureHeight;

    float pixelWidth() const noexcept { return float(textureWidth) * du; }
    float pixelHeight() const noexcept { return float(textureHeight) * dv; }
};
static_assert(sizeof(eGlyph) == 24);

class eFont : public eMaterial {
    E_CLASS(eFont)

    static constexpr int MAX_GLYPHS = 256;
    static constexpr char16_t REPLACEMENT = 0xFEFE;
    // Longer texts are not broken into lines.
    static constexpr int MAX_WRAP_LENGTH = 2048;

    eFont();
    eFont(const eFont& source, eCloner& cloner);

    eObject* clone(eCloner& cloner) override;
    // The material, the whole glyph table and the glyph count; a count outside 0-256 is fatal
    // naming the archive. The font scale is 0.5 afterwards either way.
    void serialize(Archive& archive) override;

    // -1 when absent.
    int findGlyph(std::uint32_t code) const;
    // 0x92 as the apostrophe; absent characters as the replacement, whose absence is fatal.
    int glyphIndex(char16_t ch) const;
    // text: just after a '#'. Returns the characters consumed and sets glyph.
    int readInlineCode(const char16_t* text, int& glyph) const;
    int countGlyphs(const char16_t* text) const;
    float getTextWidth(const char16_t* text, float size) const;
    float getLineHeight() const;
    float getCharHeight(char16_t ch) const;
    // Cuts the first line, at most W - a - b wide (W the UI screen width), off text and returns it;
    // forcedBreak (may be null) tells whether a '|' ended it.
    eWString wrapText(eWString& text, float a, float b, float size, bool ignoreParentheses,
                      bool* forcedBreak) const;

    // offsets: an x, y pair per corner (top-left, top-right, bottom-left, bottom-right), or null.
    void drawGlyph(int glyph, float x, float y, float scale, bool italic, bool bold, const float* offsets,
                   float crop, const ePoint4& colour) const;
    // useX false centres the text on the screen.
    void drawText(const char16_t* text, float x, float y, float size, bool useX, float r, float g, float b,
                  float ignored, float alpha, bool outline, bool shadow, bool fontStyle, float crop) const;
    void drawTextCentered(const char16_t* text, float x0, float x1, float y, float size, float r, float g,
                          float b, float ignored, float alpha, bool outline, bool shadow, bool fontStyle,
                          float crop) const;
    // Only as many glyphs as reveal has characters are visible; the layout is the whole text's.
    void drawTextPartial(const char16_t* reveal, const char16_t* text, float x, float y, float size,
                         bool useX, float r, float g, float b, float ignored, float alpha, bool outline,
                         bool shadow, bool fontStyle, float crop) const;
    void drawTextPartialCentered(const char16_t* reveal, const char16_t* text, float x0, float x1, float y,
                                 float size, float r, float g, float b, float ignored, float alpha,
                                 bool outline, bool shadow, bool fontStyle, float crop) const;
    // Four corners (x, y, 0, 1) and four texture coordinates per glyph; returns the vertex count.
    int buildGlyphQuads(ePoint4* corners, ePoint2* uvs, const char16_t* text, float x, float y, float size,
                        bool italic) const;

    // The bitmap becomes the only texture; more than 256 records are fatal.
    void buildFromBitmap(eBitmap* bitmap, const eGlyph* glyphs, int count);

    void setColourOverride(float r, float g, float b);
    void setItalic() noexcept { _italicStyle = true; }
    void setBold() noexcept { _boldStyle = true; }
    void clearStyle() noexcept { _colourStyle = _italicStyle = _boldStyle = false; }

    int glyphCount() const noexcept { return _glyphCount; }
    const eGlyph& glyph(int index) const noexcept { return _glyphs[index]; }
    float fontScale() const noexcept { return _fontScale; }

private:
    void drawGlyphs(const char16_t* reveal, const char16_t* text, float x, float y, float size, bool useX,
                    const ePoint3& colour, float alpha, bool outline, bool shadow, bool fontStyle,
                    float crop) const;

    eGlyph _glyphs[MAX_GLYPHS] = {};
    std::int32_t _glyphCount = 0;
    float _fontScale = 0.5f;
    bool _colourStyle = false;
    bool _italicStyle = false;
    bool _boldStyle = false;
    ePoint3 _styleColour{1.0f, 1.0f, 1.0f};
};
