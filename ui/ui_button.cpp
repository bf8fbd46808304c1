/*
 * Turns a button's box, text and press state into quads and text lines, then draws them. postEdit
 * builds the materials and wraps the text into _lines; update runs the growth clock and hands the
 * scale to the base node. When drawing, planDraw works out positions, cuts and alphas without
 * drawing anything, and drawContent carries the plan out in order. The plan refers to _lines and
 * _materials by index, so it holds just until the text or the materials change.
 */
#include "ui/ui_button.h"

#include "data/lang.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/render/draw_context.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/quads.h"
#include "lang/math/geometry.h"
#include "platform/console_color.h"
#include "platform/log.h"
#include "ui/font.h"
#include "ui/ui_fonts.h"
#include "ui/ui_screen.h"

#include <algorithm>
#include <iostream>

namespace {

// Gives null for an empty reference and for an object that is no eBitmap. clampedMaterialOf passes
// that null on, and planDraw then skips the layer.
eBitmap* bitmapOf(const eRef<eRefCounter>& object) {
    eRefCounter* held = object.get();
    return held && held->isKindOf(&eBitmap::typeInfo) ? static_cast<eBitmap*>(held) : nullptr;
}

// A blended, two-sided material on the bitmap, clamped both ways.
eRef<eMaterial> clampedMaterialOf(eBitmap* bitmap) {
    if (!bitmap)
        return nullptr;
    eRef<eMaterial> material(new eMaterial(bitmap));
    material->flags = eMaterial::TWO_SIDED | eMaterial::TM_BLEND << 1;
    material->name = bitmap->getName();
    material->layers[0]->setRepeat(false);
    return material;
}

bool isEmpty(const eUIRect& r) {
    return r.x1 <= r.x0 || r.y1 <= r.y0;
}

} // namespace

eUIButton::eUIButton() : _font(uiTextFont) {}

eUIButton::~eUIButton() = default;

bool eUIButton::postEdit() {
    // The order must match the Layer enum, since planDraw and material() index _materials by
    // Layer.
    const eRef<eRefCounter>* bitmaps[LAYERS] = {&_shadow, &_normal, &_pressed};
    for (int i = 0; i < LAYERS; ++i)
        _materials[i] = clampedMaterialOf(bitmapOf(*bitmaps[i]));
    if (eBitmap* normal = bitmapOf(_normal); normal && (_size.x < 0.0f || _size.y < 0.0f))
        _size = ePoint2(float(normal->getWidth()), float(normal->getHeight()));
    // Comes after the size is settled, because the wrap in layout() reads _size.x.
    setTag(_tag);
    return eUINode::postEdit();
}

void eUIButton::restart() {
    _selected = false;
    _resizeTime = 0.0f;
    _textScale = 1.0f;
    eUINode::restart();
}

void eUIButton::update(float dt) {
    _selected = selectedLatch;
    // A zero duration grows at once instead of dividing by zero.
    const float t = _resizeDuration > 0.0f ? _resizeTime / _resizeDuration : 1.0f;
    // The clock is read before this frame's step, so the scale set below trails it by one update.
    // With _resizeAmount 1.1 and e at 0.5, k is 1 + 0.1 * 0.5 = 1.05.
    const float e = easeInOut(t, 0.5f, 0.5f);
    if (!_resizeOnSelect)
        return;
    const float k = 1.0f + (_resizeAmount - 1.0f) * e;
    if (_selected && _resizeAmount > getRuntimeScale().x && _resizeTime <= _resizeDuration) {
        // The clock stays between 0 and _resizeDuration, so a button deselected halfway shrinks
        // from the size it had reached, not from full size.
        _resizeTime = std::min(_resizeTime + dt, _resizeDuration);
        setRuntimeScale(ePoint2(k, k));
    } else if (!_selected && getRuntimeScale().x > 1.0f && _resizeTime >= 0.0f) {
        _resizeTime = std::max(_resizeTime - dt, 0.0f);
        setRuntimeScale(ePoint2(k, k));
    }
}

ePoint2 eUIButton::getContentSize() const {
    return _fitToMaxSpace ? getMaxSpace() : _size;
}

void eUIButton::setTag(const eString& tag) {
    _tag = tag;
    if (tag.isEmpty() || theLang.hasTag(tag.c_str())) {
        setText(theLang.convert(tag.c_str()));
        return;
    }
    eString line =
        eString::format("WARNING: eUIButton: '%s': tag '%s' not found.\n", _name.c_str(), tag.c_str());
    eLogf("%s", line.c_str());
    std::cout << colorRed << line.c_str() << colorDefault << std::flush;
    setText(eWString(eString("%") + tag + "%"));
}

// Wraps at once, and nothing else here calls layout(): a changed size, font size or layout scale
// reaches the line breaks with the next setText or setTag.
void eUIButton::setText(const eWString& text) {
    _text = text;
    layout();
}

void eUIButton::layout() {
    _lines.clear();
    if (!_font)
        return;
    const float W = uiScreenWidth();
    eWString rest = _text;
    // wrapText must take text off rest in each call, or the loop would not end. The size passed
    // leaves out the world scale and _textScale, so the line breaks stay put while the button
    // grows.
    while (!rest.isEmpty()) {
        const float width = _fitToMaxSpace ? getMaxSpace().x : _size.x;
        bool forced = false;
        eWString line = _font->wrapText(rest, 0.0f, W - width, _layoutScale * _fontSize, false, &forced);
        _lines.push(eUIButtonLine{line, forced});
    }
}

std::vector<eUIButton::Quad> eUIButton::sliceQuads(const ePoint2& leftTop, const ePoint2& box,
                                                   const eUIRect& visible) const {
    const float W = box.x, H = box.y;
    float S = _size.x * getWorldScale().x;
    if (S <= 0.0f)
        S = W;
    // With a cut of 0.1 and S and W both 200, c is 20: the slices run 0-20, 20-180 and 180-200 and
    // take u 0-0.1, 0.1-0.9 and 0.9-1.
    const float c = _textureCut * S;
    struct Slice {
        float x0, x1, u0, u1;
    } slices[3] = {
        {0.0f, c, 0.0f, _textureCut},
        {c, W - c, _textureCut, (W - c) / S},
        {W - c, W, 1.0f - _textureCut, 1.0f},
    };
    std::vector<Quad> quads;
    for (const Slice& s : slices) {
        const float x0 = std::max(s.x0, visible.x0), x1 = std::min(s.x1, visible.x1);
        // Drops slices outside the visible part and those of zero width, such as both end slices
        // at the default cut of 0. Past this test s.x1 - s.x0 is above zero, so u() can divide by
        // it.
        if (x1 <= x0)
            continue;
        auto u = [&](float x) { return s.u0 + (s.u1 - s.u0) * (x - s.x0) / (s.x1 - s.x0); };
        quads.push_back(Quad{{leftTop.x + x0, leftTop.y + visible.y0, leftTop.x + x1, leftTop.y + visible.y1},
                             u(x0),
                             visible.y0 / H,
                             u(x1),
                             visible.y1 / H});
    }
    return quads;
}

eUIButton::DrawPlan eUIButton::planDraw(const eUIRect& clip, float blend) const {
    DrawPlan plan;
    const float a = getGlobalBlend() * blend;
    const ePoint2 ws = getWorldScale();
    const ePoint2 content = getContentSize();
    const ePoint2 box(content.x * ws.x, content.y * ws.y);
    const ePoint2 wl = getWorldLeftTop();
    const ePoint2 offset = getContentOffset();
    const ePoint2 leftTop(wl.x + offset.x, wl.y + offset.y);
    // Both rectangles are relative to the top-left of the drawn box, as clip is; leftTop is added
    // later.
    const eUIRect whole{0.0f, 0.0f, box.x, box.y};
    const eUIRect visible = _ignoreDrawingArea ? whole : intersectUIRect(whole, clip);
    if (a == 0.0f || isEmpty(visible))
        return plan;

    // Enum order is drawing order: the shadow lies lowest, and the pressed face is laid over the
    // normal one, not put in its place.
    for (int i = 0; i < LAYERS; ++i) {
        const Layer layer = Layer(i);
        if (!_materials[i] || (layer == PRESSED && !pressedLatch))
            continue;
        const bool shadow = layer == SHADOW;
        const ePoint2 at =
            shadow ? ePoint2(leftTop.x + _shadowOffset.x, leftTop.y + _shadowOffset.y) : leftTop;
        const float alpha = shadow ? a * _shadowBlend : a;
        plan.bitmaps.push_back(
            BitmapDraw{layer, ePoint4(_tint.x, _tint.y, _tint.z, alpha), sliceQuads(at, box, visible)});
    }

    if (ws.y == 0.0f || !_font || _lines.count() == 0)
        return plan;
    const float size = ws.y * _fontSize * _textScale;
    float m = 0.0f;
    // The widest line sets the block's width. A block of 120 in a box of 200 moves right by 40,
    // while one wider than the box starts at the left edge.
    for (const eUIButtonLine& line : _lines)
        m = std::max(m, _font->getTextWidth(line.text.c_str(), size));
    const float step = _font->getLineHeight() * ws.y * _fontSize;
    const float n = float(_lines.count());
    ePoint2 block = leftTop;
    if (m < box.x)
        block.x += (box.x - m) * 0.5f;
    if (n * step < box.y)
        block.y += (box.y - n * step) * 0.5f;
    block.x += _textOffset.x * ws.x;
    block.y += _textOffset.y * ws.y;
    const float lineHeight = _font->getLineHeight() * size;
    for (int i = 0; i < _lines.count(); ++i) {
        const float down = float(i) * step * ws.y * _textScale;
        LineDraw line{i, block.x, block.y + down, m, size, 0.0f};
        if (_textAlign == RIGHT) {
            line.x = leftTop.x;
            line.y = leftTop.y + down;
        }
        if (!_ignoreDrawingArea) {
            const float width = _textAlign == LEFT || _textAlign == RIGHT
                                    ? _font->getTextWidth(_lines[i].text.c_str(), size)
                                    : m;
            const eUIRect rel{line.x - leftTop.x, line.y - leftTop.y, line.x - leftTop.x + width,
                              line.y - leftTop.y + lineHeight};
            if (isEmpty(intersectUIRect(rel, visible)) || lineHeight <= 0.0f)
                continue;
            if (rel.y0 < visible.y0)
                line.crop = (rel.y0 - visible.y0) / lineHeight;
            else if (rel.y1 > visible.y1)
                line.crop = (rel.y1 - visible.y1) / lineHeight;
        }
        plan.lines.push_back(line);
    }
    return plan;
}

void eUIButton::drawContent(eDrawContext* context, const eUIRect& clip, float blend) {
    if (!context)
        return;
    const DrawPlan plan = planDraw(clip, blend);
    for (const BitmapDraw& bitmap : plan.bitmaps) {
        context->setMaterial(_materials[bitmap.layer].get(), 0);
        glColor4f(bitmap.colour.x, bitmap.colour.y, bitmap.colour.z, bitmap.colour.w);
        for (const Quad& q : bitmap.quads)
            drawTexturedRectUV(q.area.x0, q.area.y0, q.area.x1 - q.area.x0, q.area.y1 - q.area.y0, q.u0, q.v0,
                               q.u1, q.v1);
    }
    if (plan.lines.empty())
        return;
    context->setMaterial(_font.get(), 0);
    const float alpha = getGlobalBlend() * blend;
    const ePoint3& c = _fontColor;
    for (const LineDraw& line : plan.lines) {
        const char16_t* text = _lines[line.line].text.c_str();
        // Passing the block's left and right edges centres the line over the widest line, not over
        // the button's box.
        if (_textAlign == CENTER || _textAlign == JUSTIFIED)
            _font->drawTextCentered(text, line.x, line.x + line.blockWidth, line.y, line.size, c.x, c.y, c.z,
                                    0.0f, alpha, true, true, true, line.crop);
        else
            _font->drawText(text, line.x, line.y, line.size, true, c.x, c.y, c.z, 0.0f, alpha, true, true,
                            true, line.crop);
    }
}
