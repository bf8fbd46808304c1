/*
 * Turns UTF-16 text into glyph indices, and those into widths, line breaks, immediate quads or
 * vertex arrays. forEachGlyph is the shared path: it resolves plain characters through glyphIndex
 * and '#' codes through readInlineCode, and hands one index per glyph to the measuring and drawing
 * code. The lookup is a binary search, so the table must be filled in ascending code order first.
 * Colour override, italic and bold stay set until clearStyle and affect only draw calls that pass
 * fontStyle.
 */
#include "ui/font.h"

#include "engine/material/bitmap.h"
#include "engine/material/texture.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"
#include "ui/ui_screen.h"
#include "xml/input_desc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

constexpr eErrorSite TOO_MANY_GLYPHS{"fonts", 206};
constexpr eErrorSite NO_REPLACEMENT{"fonts", 362};

// Glyphs overlap by this many texture pixels when drawn.
constexpr float OVERLAP = 4.0f;

int textLength(const char16_t* text) {
    int n = 0;
    while (text && text[n])
        ++n;
    return n;
}

// Calls visit(glyph index, raw character) for each glyph of text[0, end).
template <class Visit>
void forEachGlyph(const eFont& font, const char16_t* text, int end, Visit&& visit) {
    for (int i = 0; i < end && text[i];) {
        char16_t c = text[i++];
        int glyph;
        if (c == u'#') {
            i += font.readInlineCode(text + i, glyph);
            // readInlineCode reads towards the terminating zero and knows nothing of end, so a
            // code running past a measured word is clamped here.
            i = std::min(i, end);
        } else {
            glyph = font.glyphIndex(c);
        }
        visit(glyph, c);
    }
}

// Adds full glyph widths, without the OVERLAP that drawGlyphs takes off each advance. A glyph 20
// pixels wide at size 1 counts 20 * 0.5 = 10 units here but advances (20 - 4) * 0.5 = 8 when
// drawn.
float widthOf(const eFont& font, const char16_t* text, int end, float size) {
    float width = 0.0f;
    float s = size * font.fontScale();
    forEachGlyph(font, text, end, [&](int g, char16_t) { width += font.glyph(g).pixelWidth() * s; });
    return width;
}

bool isSeparator(char16_t c) {
    return c == u' ' || c == u'-' || c == u'|';
}

bool isFrenchMark(char16_t c) {
    return c == u'!' || c == u'?' || c == u':';
}

// One attempt of the line breaking: the line's end and the rest's start in text; the line is
// empty when the first word does not fit.
struct LineCut {
    int lineEnd = 0;
    int restStart = 0;
};

// Fills the line word by word, each with its trailing separator. The running width starts at b and
// must stay strictly below the screen width minus a. Both returned positions are 0 when nothing
// could be placed, which wrapText takes as a failed attempt.
LineCut cutLine(const eFont& font, const char16_t* text, int n, float a, float b, float size,
                bool ignoreParentheses, bool french) {
    const float limit = uiScreenWidth() - a;
    float lineWidth = b;
    bool inGroup = false;
    bool hasPrevious = false;
    int previousStart = 0, previousLength = 0;
    bool previousHash = false, previousDigits = false;
    int pos = 0;
    for (;;) {
        const int wordStart = pos;
        int j = pos;
        int separator = -1;
        for (; j < n; ++j) {
            char16_t c = text[j];
            if (!ignoreParentheses) {
                if (c == u'(')
                    inGroup = true;
                else if (c == u')')
                    inGroup = false;
            }
            // In French a separator before '!', '?' or ':' belongs to the word, so the mark stays
            // with the text it follows.
            if (!isSeparator(c) || (french && j + 1 < n && isFrenchMark(text[j + 1])))
                continue;
            // Inside parentheses a separator does not end the word while the text up to it still
            // fits, which keeps the group on one line if possible. Once it does not fit, the cut
            // moves back to the last space after wordStart; without one the whole word goes to the
            // next line.
            if (inGroup) {
                if (lineWidth + widthOf(font, text + wordStart, j + 1 - wordStart, size) < limit)
                    continue;
                int space = j - 1;
                while (space > wordStart && text[space] != u' ')
                    --space;
                if (space > wordStart) {
                    inGroup = false;
                    separator = space;
                    j = space;
                    break;
                }
                return {wordStart, wordStart};
            }
            separator = j;
            break;
        }
        const bool bar = separator >= 0 && text[separator] == u'|';
        const int wordEnd = separator >= 0 ? separator + 1 : n;
        const int measuredEnd = bar ? separator : wordEnd;
        const float width = widthOf(font, text + wordStart, measuredEnd - wordStart, size);
        if (!(limit > lineWidth + width)) {
            // A short, numeric or '#' word moves down together with the word that failed. In
            // "level 12 apples" with no room for "apples", the previous word "12 " is all digits,
            // so the line ends after "level ". previousLength includes the separator, so 2 means
            // one letter and a space.
            if (hasPrevious && (previousLength <= 2 || previousHash || previousDigits))
                return {previousStart, previousStart};
            return {wordStart, wordStart};
        }
        lineWidth += width;
        // For "ab|cd" this gives lineEnd 2 and restStart 3, so the bar belongs to neither line.
        if (bar)
            return {separator, separator + 1};
        if (separator < 0)
            return {n, n};
        hasPrevious = true;
        previousStart = wordStart;
        previousLength = wordEnd - wordStart;
        previousHash = text[wordStart] == u'#';
        previousDigits = std::all_of(text + wordStart, text + separator,
                                     [](char16_t c) { return c >= u'0' && c <= u'9'; });
        pos = wordEnd;
    }
}

void emitCorner(float u, float v, float x, float y, const float* offsets, int corner) {
    glTexCoord2f(u, v);
    glVertex3f(x + (offsets ? offsets[2 * corner] : 0.0f), y + (offsets ? offsets[2 * corner + 1] : 0.0f),
               0.0f);
}

} // namespace

eFont::eFont() = default;

eFont::eFont(const eFont& source, eCloner& cloner)
    : eMaterial(source, cloner), _glyphCount(source._glyphCount), _fontScale(source._fontScale),
      _colourStyle(source._colourStyle), _italicStyle(source._italicStyle), _boldStyle(source._boldStyle),
      _styleColour(source._styleColour) {
    std::memcpy(_glyphs, source._glyphs, sizeof(_glyphs));
}

eObject* eFont::clone(eCloner& cloner) {
    return new eFont(*this, cloner);
}

void eFont::serialize(Archive& archive) {
    eMaterial::serialize(archive);
    // All 256 records of 24 bytes are transferred whatever the count, so changing MAX_GLYPHS or
    // eGlyph changes the archive layout.
    archive.serializeBytes(_glyphs, int(sizeof(_glyphs)));
    archive.serialize(_glyphCount);
    // findGlyph uses the count as its search bound, so a value beyond the table must stop here.
    if (archive.isReading() && (_glyphCount < 0 || _glyphCount > MAX_GLYPHS))
        eErrorf("%s: a font of %d glyphs (0 to %d can be used).", archive.name(), int(_glyphCount),
                MAX_GLYPHS);
    _fontScale = 0.5f;
}

// Compares only the low 16 bits, and the records must ascend by them; neither serialize nor
// buildFromBitmap sorts. With no glyphs hi starts at -1 and the loop is skipped.
int eFont::findGlyph(std::uint32_t code) const {
    code &= 0xffff;
    int lo = 0, hi = _glyphCount - 1;
    while (lo <= hi) {
        int mid = lo + (hi - lo) / 2;
        std::uint32_t c = _glyphs[mid].code & 0xffff;
        if (c == code)
            return mid;
        if (c < code)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// Callers index the table with the result unchecked, so a miss must end in the replacement or a
// fatal error, not in -1.
int eFont::glyphIndex(char16_t ch) const {
    int g = findGlyph(ch == 0x92 ? 0x27 : ch);
    if (g < 0)
        g = findGlyph(REPLACEMENT);
    if (g < 0)
        eErrorfAt(NO_REPLACEMENT, "Replacement character for nonprintable characters not found in font.");
    return g;
}

int eFont::readInlineCode(const char16_t* text, int& glyph) const {
    int code = NO_BUTTON_GLYPH;
    int consumed = theInputDesc.findButtonGlyph(text, code);
    // Without a button glyph, everything up to the next '#' or the end is skipped, yet one glyph
    // still results. That '#' is not consumed, so forEachGlyph reads it as the start of another
    // code.
    if (code == NO_BUTTON_GLYPH) {
        consumed = 0;
        while (text[consumed] && text[consumed] != u'#')
            ++consumed;
    }
    glyph = glyphIndex(char16_t(code));
    return consumed;
}

// A '#' code counts once however long its name is, so buildGlyphQuads needs four times this count
// in each array.
int eFont::countGlyphs(const char16_t* text) const {
    int count = 0;
    forEachGlyph(*this, text, textLength(text), [&](int, char16_t) { ++count; });
    return count;
}

float eFont::getTextWidth(const char16_t* text, float size) const {
    return widthOf(*this, text, textLength(text), size);
}

float eFont::getLineHeight() const {
    return _glyphs[glyphIndex(u'W')].pixelHeight() * _fontScale;
}

float eFont::getCharHeight(char16_t ch) const {
    return _glyphs[glyphIndex(ch)].pixelHeight() * _fontScale;
}

// Each successful call removes the returned line from text, so repeated calls walk through it. At
// 2048 characters or more, text stays unchanged and a message is returned instead of a line.
eWString eFont::wrapText(eWString& text, float a, float b, float size, bool ignoreParentheses,
                         bool* forcedBreak) const {
    if (forcedBreak)
        *forcedBreak = false;
    const int n = text.length();
    if (n >= MAX_WRAP_LENGTH)
        return eWString("Text size too big to get line");
    if (n == 0)
        return eWString();
    const bool french = inputDescLink().language() == "fr";
    for (int attempt = 0; attempt <= 10; ++attempt) {
        LineCut cut =
            cutLine(*this, text.c_str(), n, a, b - 100.0f * float(attempt), size, ignoreParentheses, french);
        // restStart is tested, not lineEnd, because a text beginning with '|' gives a valid empty
        // line with lineEnd 0 and restStart 1.
        if (cut.restStart > 0) {
            eWString line = text.left(cut.lineEnd);
            // Must be read before text is replaced below, since lineEnd indexes the old text.
            if (forcedBreak)
                *forcedBreak = cut.lineEnd < n && text[cut.lineEnd] == u'|';
            text = text.mid(cut.restStart, n - cut.restStart);
            return line;
        }
        std::cout << colorRed << "Text doesn't fit within specified space:" << text << colorEndl;
    }
    std::cout << colorRed << "Text doesn't fit within strongly extended space" << colorEndl;
    std::cout << colorRed << "Text length: " << n << colorEndl;
    text.clear();
    return eWString();
}

// A positive crop cuts that share off the bottom, a negative one off the top. Position and texture
// are cut alike, so the image is not squeezed: at height 40, crop 0.25 ends the quad at y + 30 and
// crop -0.25 starts it at y + 10.
void eFont::drawGlyph(int glyph, float x, float y, float scale, bool italic, bool bold, const float* offsets,
                      float crop, const ePoint4& colour) const {
    const eGlyph& g = _glyphs[glyph];
    const std::uint32_t code = g.code & 0xffff;
    // Codes outside 0x20 to 0xF000 stay upright, among them REPLACEMENT at 0xFEFE.
    if (code < 0x20 || code > 0xF000)
        italic = false;
    const float pw = g.pixelWidth() * scale, ph = g.pixelHeight() * scale;
    const float u0 = g.u, u1 = g.u + g.du;
    const float v0 = crop < 0.0f ? g.v - crop * g.dv : g.v;
    const float v1 = crop > 0.0f ? g.v + (1.0f - crop) * g.dv : g.v + g.dv;
    const float top = crop < 0.0f ? y - crop * ph : y;
    const float bottom = crop > 0.0f ? y + (1.0f - crop) * ph : y + ph;
    float topShift = 0.0f, bottomShift = 0.0f;
    // A point shifts right by 0.2 of its height above the uncropped bottom, so cropping keeps the
    // angle. At height 40 and crop 0.25 the lower edge lies 10 up and shifts 40 * 0.2 * 0.25 = 2.
    if (italic) {
        topShift = (1.0f - std::fabs(crop <= 0.0f ? crop : 0.0f)) * ph * 0.2f;
        bottomShift = ph * 0.2f * std::max(crop, 0.0f);
    }
    glColor4f(colour.x, colour.y, colour.z, colour.w);
    auto quad = [&](float left) {
        glBegin(GL_TRIANGLE_STRIP_CODE);
        emitCorner(u0, v0, left + topShift, top, offsets, 0);
        emitCorner(u1, v0, left + pw + topShift, top, offsets, 1);
        emitCorner(u0, v1, left + bottomShift, bottom, offsets, 2);
        emitCorner(u1, v1, left + pw + bottomShift, bottom, offsets, 3);
        glEnd();
    };
    if (bold)
        quad(x - pw * 0.1f);
    quad(x);
}

void eFont::drawGlyphs(const char16_t* reveal, const char16_t* text, float x, float y, float size, bool useX,
                       const ePoint3& colour, float alpha, bool outline, bool shadow, bool fontStyle,
                       float crop) const {
    const float s = size * _fontScale;
    const int n = textLength(text);
    // This sum must use the same advance as the drawing loop below, overlap included, or the text
    // would sit off centre.
    if (!useX) {
        float width = 0.0f;
        forEachGlyph(*this, text, n,
                     [&](int g, char16_t) { width += (_glyphs[g].pixelWidth() - OVERLAP) * s; });
        x = (uiScreenWidth() - width) * 0.5f;
    }
    const bool italic = fontStyle && _italicStyle;
    const bool bold = fontStyle && _boldStyle;
    const ePoint3 rgb = fontStyle && _colourStyle ? _styleColour : colour;
    // -1 means no limit. Otherwise each glyph uses up one character, and at 0 the rest is drawn
    // with alpha 0 but still advances x, so visible glyphs do not move as reveal grows.
    int revealLeft = reveal ? textLength(reveal) : -1;
    forEachGlyph(*this, text, n, [&](int g, char16_t c) {
        float a = alpha;
        if (revealLeft == 0)
            a = 0.0f;
        else if (revealLeft > 0)
            --revealLeft;
        const ePoint4 paint(rgb.x, rgb.y, rgb.z, a);
        // The cube makes the shade fade faster than the glyph: 0.4 at full alpha, 0.05 at half.
        const ePoint4 shade(0.0f, 0.0f, 0.0f, a * a * a * 0.4f);
        if (c == 0xED)
            drawGlyph(g, x, y - 1.0f, s, italic, bold, nullptr, crop, paint);
        // Shadow and outline copies come before the glyph so that it is drawn over them.
        if (shadow)
            drawGlyph(g, x + 6.0f * s, y + 6.0f * s, s, italic, bold, nullptr, crop, shade);
        if (outline) {
            drawGlyph(g, x + 3.0f * s, y + 6.0f * s, s, italic, bold, nullptr, crop, shade);
            drawGlyph(g, x + 3.0f * s, y - 6.0f * s, s, italic, bold, nullptr, crop, shade);
            drawGlyph(g, x - 3.0f * s, y + 6.0f * s, s, italic, bold, nullptr, crop, shade);
            drawGlyph(g, x - 3.0f * s, y - 6.0f * s, s, italic, bold, nullptr, crop, shade);
        }
        drawGlyph(g, x, y, s, italic, bold, nullptr, crop, paint);
        x += (_glyphs[g].pixelWidth() - OVERLAP) * s;
    });
}

void eFont::drawText(const char16_t* text, float x, float y, float size, bool useX, float r, float g, float b,
                     float, float alpha, bool outline, bool shadow, bool fontStyle, float crop) const {
    drawGlyphs(nullptr, text, x, y, size, useX, ePoint3(r, g, b), alpha, outline, shadow, fontStyle, crop);
}

void eFont::drawTextCentered(const char16_t* text, float x0, float x1, float y, float size, float r, float g,
                             float b, float ignored, float alpha, bool outline, bool shadow, bool fontStyle,
                             float crop) const {
    float x = (x0 + x1 - getTextWidth(text, size)) * 0.5f;
    drawText(text, x, y + size, size, true, r, g, b, ignored, alpha, outline, shadow, fontStyle, crop);
}

void eFont::drawTextPartial(const char16_t* reveal, const char16_t* text, float x, float y, float size,
                            bool useX, float r, float g, float b, float, float alpha, bool outline,
                            bool shadow, bool fontStyle, float crop) const {
    // A null reveal must become an empty one, because drawGlyphs takes null as no limit and would
    // show the whole text.
    drawGlyphs(reveal ? reveal : u"", text, x, y, size, useX, ePoint3(r, g, b), alpha, outline, shadow,
               fontStyle, crop);
}

void eFont::drawTextPartialCentered(const char16_t* reveal, const char16_t* text, float x0, float x1, float y,
                                    float size, float r, float g, float b, float ignored, float alpha,
                                    bool outline, bool shadow, bool fontStyle, float crop) const {
    float x = (x0 + x1 - getTextWidth(text, size)) * 0.5f;
    drawTextPartial(reveal, text, x - 8.0f * size, y + size, size, true, r, g, b, ignored, alpha, outline,
                    shadow, fontStyle, crop);
}

// Corners run around the quad (top-left, top-right, bottom-right, bottom-left), unlike drawGlyph's
// strip order. Glyphs advance by their full width, matching getTextWidth. The italic lean totals
// 0.2 of the height as in drawGlyph, split between both edges.
int eFont::buildGlyphQuads(ePoint4* corners, ePoint2* uvs, const char16_t* text, float x, float y, float size,
                           bool italic) const {
    const float s = size * _fontScale;
    int vertices = 0;
    forEachGlyph(*this, text, textLength(text), [&](int index, char16_t) {
        const eGlyph& g = _glyphs[index];
        const float w = g.pixelWidth() * s, h = g.pixelHeight() * s;
        const float a = italic ? 0.1f * h : 0.0f, b = italic ? -0.1f * h : 0.0f;
        ePoint4* c = corners + vertices;
        ePoint2* t = uvs + vertices;
        c[0] = ePoint4(x + a, y, 0.0f, 1.0f);
        c[1] = ePoint4(x + w + a, y, 0.0f, 1.0f);
        c[2] = ePoint4(x + w + b, y + h, 0.0f, 1.0f);
        c[3] = ePoint4(x + b, y + h, 0.0f, 1.0f);
        t[0] = ePoint2(g.u, g.v);
        t[1] = ePoint2(g.u + g.du, g.v);
        t[2] = ePoint2(g.u + g.du, g.v + g.dv);
        t[3] = ePoint2(g.u, g.v + g.dv);
        x += w;
        vertices += 4;
    });
    return vertices;
}

// The records must not point into this font's own table, which is zeroed before the copy. A
// negative count is taken as 0.
void eFont::buildFromBitmap(eBitmap* bitmap, const eGlyph* glyphs, int count) {
    if (count > MAX_GLYPHS)
        eErrorfAt(TOO_MANY_GLYPHS, "Too many chrawcters in font ");
    count = std::max(count, 0);
    setNumTextures(1);
    layers[0] = eRef<eTexture>(new eTexture(bitmap));
    std::memset(_glyphs, 0, sizeof(_glyphs));
    if (count > 0)
        std::memcpy(_glyphs, glyphs, sizeof(eGlyph) * std::size_t(count));
    _glyphCount = count;
}

// Replaces the r, g and b passed to styled draw calls; their alpha still applies.
void eFont::setColourOverride(float r, float g, float b) {
    _styleColour = ePoint3(r, g, b);
    _colourStyle = true;
}
