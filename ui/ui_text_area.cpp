/*
 * Turns a text into measured lines and draws them. setTag, setText and setPartialText all go
 * through layout, which fills _lines, _lineHeight and _contentSize for drawContent to read. The
 * setters for font, font size, fit, font scale and line spacing only store their value, so they
 * show after the next of those three calls, while colour, alignment and draw option are read at
 * each draw. A non-empty _partialLines switches drawContent to partial mode, and setText ends that
 * mode.
 */
#include "ui/ui_text_area.h"

#include "data/lang.h"

#include "engine/render/draw_context.h"
#include "platform/console_color.h"
#include "platform/log.h"
#include "ui/font.h"
#include "ui/ui_fonts.h"
#include "ui/ui_screen.h"

#include <algorithm>
#include <cmath>
#include <iostream>

eUITextArea::eUITextArea() : _font(uiTextFont) {}

eUITextArea::~eUITextArea() = default;

void eUITextArea::setFont(eFont* font) {
    _font = font;
}

// A non-empty tag wins over the stored text. Both ways lay the text out again before the node's
// own postEdit runs.
bool eUITextArea::postEdit() {
    if (!_tag.isEmpty())
        setTag(_tag);
    else
        setText(_text);
    return eUINode::postEdit();
}

void eUITextArea::restart() {
    _sizeFactor = 1.0f;
    eUINode::restart();
}

void eUITextArea::setTag(const eString& tag) {
    // postEdit passes _tag itself, so this can be a self-assignment.
    _tag = tag;
    if (tag.isEmpty() || theLang.hasTag(tag.c_str())) {
        setText(theLang.convert(tag.c_str()));
        return;
    }
    eString line =
        eString::format("WARNING: eUITextArea: '%s': tag '%s' not found.\n", _name.c_str(), tag.c_str());
    // The line goes through "%s" because the tag may contain a percent sign, which must not be
    // read as a format.
    eLogf("%s", line.c_str());
    std::cout << colorRed << line.c_str() << colorDefault << std::flush;
    setText(eWString(eString("%") + tag + "%"));
}

void eUITextArea::layout() {
    _lines.clear();
    if (!_font) {
        _contentSize = ePoint2(0.0f, 0.0f);
        return;
    }
    const float W = uiScreenWidth();
    eWString remaining = _text;
    // wrapText takes its line off the front of remaining, and the loop ends only because each call
    // shortens it.
    while (!remaining.isEmpty()) {
        float w = getMaxSpace().x;
        // A box without a width means the whole screen. wrapText is handed what the box leaves
        // free, W - w: a box of 300 on a screen 1280 wide passes 980.
        if (w == 0.0f)
            w = W;
        bool paragraphEnd = false;
        eWString line =
            _font->wrapText(remaining, 0.0f, W - w, _fittedSize * _fontScale, false, &paragraphEnd);
        _lines.push(eUITextLine{line, paragraphEnd, 0.0f, line.length() + (paragraphEnd ? 1 : 0)});
    }
    // This is set after consumed was stored, so the last line does not count a line break that the
    // text may not have.
    if (_lines.count() > 0)
        _lines[_lines.count() - 1].paragraphEnd = true;
    _lineHeight = _font->getLineHeight() * _fittedSize + _lineSpacing;
    float width = 0.0f;
    for (eUITextLine& line : _lines) {
        // The space at a wrap would push centred lines off centre. consumed keeps counting it,
        // which setPartialText needs to stay in step with the full text.
        if (line.text.length() > 0 && line.text[line.text.length() - 1] == u' ')
            line.text = line.text.left(line.text.length() - 1);
        const float plain = _font->getTextWidth(line.text.c_str(), _fittedSize);
        line.width = plain * _sizeFactor;
        width = std::max(width, plain);
    }
    _contentSize = ePoint2(width, _lineHeight * float(_lines.count()) * _sizeFactor);
}

void eUITextArea::setText(const eWString& text) {
    _text = text;
    _fittedSize = _fontSize;
    layout();
    if (_fit) {
        // Only a single line (or none) that fits the box stops the shrinking early. Otherwise all
        // 20 steps run and leave about 0.36 of _fontSize, since 0.95 to the 20th is 0.358.
        for (int i = 0; i < MAX_FITS; ++i) {
            const ePoint2 box = getMaxSpace();
            if (_lines.count() <= 1 && box.x >= _contentSize.x && box.y >= _contentSize.y)
                break;
            _fittedSize *= 0.95f;
            layout();
        }
    }
    _partialLines.clear();
}

// Lays out the full text at _fontSize, without fitting, keeps that layout in _partialLines and
// then cuts _lines down to the visible length. With lines that consumed 6 and 5 characters and 8
// visible, the first stays whole, the second keeps 8 - 6 = 2 and later ones become empty.
// Afterwards getText returns the visible text only.
void eUITextArea::setPartialText(const eWString& visible, const eWString& full) {
    _text = full;
    _fittedSize = _fontSize;
    layout();
    _text = visible;
    _partialLines = _lines;
    int before = 0;
    bool cut = false;
    for (eUITextLine& line : _lines) {
        const int length = line.consumed;
        if (cut) {
            line.text = eWString();
        } else if (before + length > visible.length()) {
            line.text = line.text.left(std::max(visible.length() - before, 0));
            cut = true;
        }
        before += length;
    }
}

void eUITextArea::drawContent(eDrawContext* context, const eUIRect& clip, float blend) {
    if (_lines.count() == 0 || !_font)
        return;
    const ePoint2 ws = getWorldScale();
    const float sy = ws.y;
    const float alpha = getGlobalBlend() * blend;
    if (sy == 0.0f || alpha == 0.0f)
        return;
    const ePoint2 offset = getContentOffset();
    const ePoint2 base(getWorldLeftTop().x + offset.x, getWorldLeftTop().y + offset.y);
    if (context)
        context->setMaterial(_font.get(), 0);
    const float lineStep = sy * _lineHeight * _sizeFactor;
    const float size = sy * _fittedSize * _sizeFactor;
    const float contentWidth = _contentSize.x * sy;
    const bool partial = _partialLines.count() > 0;
    for (int i = 0; i < _lines.count(); ++i) {
        const eUITextLine& line = _lines[i];
        const float top = lineStep * float(i);
        const float bottom = top + lineStep;
        float left = 0.0f, right = contentWidth;
        if (line.paragraphEnd) {
            const float m = (_contentSize.x - line.width) * 0.5f;
            left = m;
            right = contentWidth - m;
        }
        // The share of the line outside the clip, with its sign telling the side. A line step of
        // 20 with top 0 and clip.y0 10 gives -0.5, so half the glyph height is cut and the alpha
        // is halved. Sideways cuts count only when the line is not cut above or below.
        float a = 0.0f;
        if (!_ignoreDrawingArea) {
            if (bottom < clip.y0 || top > clip.y1)
                continue;
            if (top < clip.y0)
                a = (top - clip.y0) / lineStep;
            else if (bottom > clip.y1)
                a = (bottom - clip.y1) / lineStep;
            else if (left < clip.x0)
                a = (left - clip.x0) / (_sizeFactor * contentWidth);
            else if (right > clip.x1)
                a = (clip.x1 - right) / (_sizeFactor * contentWidth);
        }
        const float lineAlpha = alpha * std::max(0.0f, 1.0f - std::fabs(a));
        const char16_t* text = line.text.c_str();
        const float y = base.y + top;
        const ePoint3& c = _fontColor;
        if (_align == LEFT) {
            _font->drawText(text, base.x, y, size, true, c.x, c.y, c.z, 0.0f, lineAlpha, _drawOption, true,
                            true, a);
        } else if (!partial && _align == CENTER) {
            const float x = base.x + (getMaxSpace().x * ws.x - _font->getTextWidth(text, size)) * 0.5f;
            _font->drawText(text, x, y, size, true, c.x, c.y, c.z, 0.0f, lineAlpha, _drawOption, true, true,
                            a);
        } else if (!partial) {
            // left + right equals contentWidth for both kinds of line, so the text is centred in
            // the text block and not in the node's max space as CENTER does.
            const float x = base.x + (left + right - _font->getTextWidth(text, size)) * 0.5f;
            _font->drawText(text, x, y, size, true, c.x, c.y, c.z, 0.0f, lineAlpha, _drawOption, true, true,
                            a);
        } else if (_align == JUSTIFIED) {
            // The position comes from the whole line's width, so the visible prefix does not move
            // as it grows.
            const float x =
                base.x + (left + right - _font->getTextWidth(_partialLines[i].text.c_str(), size)) * 0.5f;
            _font->drawTextPartial(text, _partialLines[i].text.c_str(), x - 8.0f * size, y, size, true, c.x,
                                   c.y, c.z, 0.0f, lineAlpha, _drawOption, true, true, a);
        }
    }
}
