// eUIButton: a menu button node: up to three bitmaps (shadow, normal face, pressed face) stretched
// over its box in three horizontal slices, and on top a localised text wrapped into lines and
// aligned in the box. While selected it grows smoothly to _resizeAmount and shrinks back when
// deselected. A clip cuts the bitmaps and the text on all four sides, so buttons in a scrolled
// area do not spill over its edges. Belongs to its asset. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_node.h"

#include <cstdint>
#include <vector>

class eBitmap;
class eFont;
class eMaterial;

struct eUIButtonLine {
    eWString text;
    bool forcedBreak = false;
};
template <>
struct eRelocatable<eUIButtonLine> : std::true_type {};

class eUIButton : public eUINode {
    E_CLASS(eUIButton)

    enum AlignType : std::int32_t { LEFT, CENTER, RIGHT, JUSTIFIED };
    enum Layer : std::int32_t { SHADOW, NORMAL, PRESSED, LAYERS };

    eUIButton();
    ~eUIButton() override;

    // Builds the materials, takes a negative _size part from the normal bitmap, shows the tag.
    bool postEdit() override;
    void restart() override;
    void update(float dt) override;
    // The resolved box with _fitToMaxSpace, else _size.
    ePoint2 getContentSize() const override;

    // The language table's text; an unknown tag warns and shows as "%tag%".
    void setTag(const eString& tag);
    void setText(const eWString& text);
    const eWString& getText() const noexcept { return _text; }
    const eArray<eUIButtonLine>& lines() const noexcept { return _lines; }
    eMaterial* material(Layer layer) const noexcept { return _materials[layer].get(); }
    void setTint(float r, float g, float b, float a) noexcept { _tint = ePoint4(r, g, b, a); }
    void setTextScale(float scale) noexcept { _textScale = scale; }
    void setLayoutScale(float scale) noexcept { _layoutScale = scale; }
    float resizeTime() const noexcept { return _resizeTime; }

    // One textured quad of a bitmap: screen rectangle and texture rectangle.
    struct Quad {
        eUIRect area;
        float u0, v0, u1, v1;
    };
    // A bitmap layer as drawn: its quads and colour, in drawing order.
    struct BitmapDraw {
        Layer layer;
        ePoint4 colour;
        std::vector<Quad> quads;
    };
    // A text line as drawn.
    struct LineDraw {
        int line;
        // x is the line's left, or for CENTER and JUSTIFIED the left of the block it is centred over.
        float x, y;
        float blockWidth;
        float size;
        // The glyph crop: negative cuts the top, positive the bottom, as a fraction of the line.
        float crop;
    };
    struct DrawPlan {
        std::vector<BitmapDraw> bitmaps;
        std::vector<LineDraw> lines;
    };
    // What drawContent draws for that clip (relative to the box's top-left) and blend.
    DrawPlan planDraw(const eUIRect& clip, float blend) const;

    bool _resizeOnSelect = true;
    float _resizeAmount = 1.1f;
    float _resizeDuration = 5.0f;
    std::int32_t _textAlign = CENTER;
    eString _tag;
    ePoint2 _textOffset{0.0f, 0.0f};
    float _fontSize = 1.0f;
    ePoint3 _fontColor{1.0f, 1.0f, 1.0f};
    ePoint2 _size{-1.0f, -1.0f};
    bool _fitToMaxSpace = false;
    float _textureCut = 0.0f;
    eRef<eRefCounter> _normal;
    eRef<eRefCounter> _pressed;
    eRef<eRefCounter> _shadow;
    float _shadowBlend = 0.3f;
    ePoint2 _shadowOffset{1.0f, 1.0f};

protected:
    void drawContent(eDrawContext* context, const eUIRect& clip, float blend) override;

private:
    void layout();
    // The three slices of a bitmap over the visible part of the box.
    std::vector<Quad> sliceQuads(const ePoint2& leftTop, const ePoint2& box, const eUIRect& visible) const;

    eArray<eUIButtonLine> _lines;
    eWString _text;
    eRef<eFont> _font;
    float _textScale = 1.0f;
    float _layoutScale = 1.0f;
    ePoint4 _tint{1.0f, 1.0f, 1.0f, 1.0f};
    eRef<eMaterial> _materials[LAYERS];
    bool _selected = false;
    float _resizeTime = 0.0f;
};
