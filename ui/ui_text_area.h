// eUITextArea: a node showing a localised text in lines with one font, size, colour and
// alignment; it can shrink the font until the text fits, and show a growing prefix of its text at
// the places of the whole text's layout. Lines cut by the clip fade and lose the cut part of their
// glyphs. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_node.h"

#include <cstdint>

class eFont;

struct eUITextLine {
    eWString text;
    bool paragraphEnd = false;
    float width = 0.0f;
    // The characters of the text the line came from, its removed space included.
    int consumed = 0;
};
template <>
struct eRelocatable<eUITextLine> : std::true_type {};

class eUITextArea : public eUINode {
    E_CLASS(eUITextArea)

    enum Align : std::int32_t { JUSTIFIED, LEFT, CENTER };
    static constexpr int MAX_FITS = 20;

    eUITextArea();
    ~eUITextArea() override;

    // The tag's text, or the text set.
    bool postEdit() override;
    void restart() override;
    ePoint2 getContentSize() const override { return _contentSize; }

    // The language table's text; an unknown tag warns and shows as "%tag%".
    void setTag(const eString& tag);
    void setText(const eWString& text);
    // The visible text where the full text's letters stand.
    void setPartialText(const eWString& visible, const eWString& full);
    const eWString& getText() const noexcept { return _text; }
    void setFontSize(float size) noexcept { _fontSize = size; }
    void setFit(bool fit) noexcept { _fit = fit; }
    void setSizeFactor(float factor) noexcept { _sizeFactor = factor; }
    void setFontScale(float scale) noexcept { _fontScale = scale; }
    float getFontScale() const noexcept { return _fontScale; }
    void setDrawOption(bool outline) noexcept { _drawOption = outline; }
    void setAlign(int align) noexcept { _align = align; }
    void setLineSpacing(float spacing) noexcept { _lineSpacing = spacing; }
    void setColor(float r, float g, float b, float a) noexcept {
        _fontColor = ePoint3(r, g, b);
        _alpha = a;
    }
    void setFont(eFont* font);
    float alpha() const noexcept { return _alpha; }

    const eArray<eUITextLine>& lines() const noexcept { return _lines; }
    const eArray<eUITextLine>& partialLines() const noexcept { return _partialLines; }
    float fittedSize() const noexcept { return _fittedSize; }
    float lineHeight() const noexcept { return _lineHeight; }

    eString _tag;
    float _fontSize = 1.0f;
    ePoint3 _fontColor{1.0f, 1.0f, 1.0f};
    std::int32_t _align = JUSTIFIED;

protected:
    void drawContent(eDrawContext* context, const eUIRect& clip, float blend) override;

private:
    void layout();

    eWString _text;
    eRef<eFont> _font;
    eArray<eUITextLine> _lines;
    eArray<eUITextLine> _partialLines;
    ePoint2 _contentSize{0.0f, 0.0f};
    float _lineHeight = 0.0f;
    float _fittedSize = 1.0f;
    float _sizeFactor = 1.0f;
    float _fontScale = 1.0f;
    float _lineSpacing = 0.0f;
    float _alpha = 1.0f;
    bool _fit = false;
    bool _drawOption = false;
};
