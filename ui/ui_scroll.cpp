/*
 * Draws an upper and a lower arrow in a box and moves an array area vertically while a hovered
 * arrow is pressed. postEdit turns the arrow bitmaps into materials and notes the area's size,
 * which later limits the scrolling. drawContent places the arrows and records their rectangles,
 * and update tests the pad pointer against them, so hovering follows the last recorded draw.
 * restart puts the area back at its home position.
 */
#include "ui/ui_scroll.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/render/draw_context.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/quads.h"
#include "engine/window/pads.h"
#include "ui/ui_screen.h"

#include <algorithm>

namespace {

constexpr float SHADOW_ALPHA = 0.3f;

eBitmap* bitmapOf(const eRef<eRefCounter>& object) {
    eRefCounter* held = object.get();
    return held && held->isKindOf(&eBitmap::typeInfo) ? static_cast<eBitmap*>(held) : nullptr;
}

bool inside(const eUIRect& r, const ePoint2& p) {
    return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1;
}

} // namespace

eUIScroll::eUIScroll() = default;

eUIScroll::~eUIScroll() = default;

eUIArrayArea* eUIScroll::area() const {
    return _arrayArea && _arrayArea->isKindOf(&eUIArrayArea::typeInfo)
               ? static_cast<eUIArrayArea*>(_arrayArea)
               : nullptr;
}

bool eUIScroll::postEdit() {
    // The order must match the indices NORMAL, PRESSED, SELECTED and SHADOW by which drawContent
    // picks the materials.
    const eRef<eRefCounter>* bitmaps[ARROWS] = {&_arrowNormal, &_arrowPressed, &_arrowSelected,
                                                &_arrowShadow};
    for (int i = 0; i < ARROWS; ++i) {
        eBitmap* bitmap = bitmapOf(*bitmaps[i]);
        _materials[i] = bitmap ? new eMaterial(bitmap) : nullptr;
        if (_materials[i]) {
            _materials[i]->flags = eMaterial::TWO_SIDED | eMaterial::TM_BLEND << 1;
            _materials[i]->layers[0]->setRepeat(false);
        }
    }
    // The size is copied here, so a later resize of the area changes the scroll limit only after
    // another postEdit.
    if (eUIArrayArea* scrolled = area())
        _areaBox = scrolled->getMaxSpace();
    return eUINode::postEdit();
}

void eUIScroll::restart() {
    _scrolling = false;
    _upperHovered = false;
    _lowerHovered = false;
    if (eUIArrayArea* scrolled = area())
        scrolled->setLeftTop(_home);
}

void eUIScroll::update(float dt) {
    if (selectedLatch) {
        const ePoint2 pad = getPadPointer();
        // The pointer is scaled by the virtual screen size to be comparable with the recorded
        // rectangles.
        const ePoint2 pointer(pad.x * uiScreenWidth(), pad.y * uiScreenHeight());
        _upperHovered = inside(_upperRect, pointer);
        _lowerHovered = inside(_lowerRect, pointer);
    } else {
        _upperHovered = _lowerHovered = false;
    }
    _scrolling = pressedLatch;
    eUIArrayArea* scrolled = area();
    if (!_scrolling || !scrolled)
        return;
    // If both arrows are hovered the lower one wins; with neither, the step is zero.
    const float d = _lowerHovered ? -1.0f : _upperHovered ? 1.0f : 0.0f;
    if (_scrollType != VERTICAL)
        return;
    ePoint2 at = scrolled->_leftTop;
    // The lower arrow moves the content up: with a step of 60 and dt 0.5, y goes from 0 to -30.
    // The range runs from minus the area's height to home, and std::clamp needs the first to be no
    // greater than the second.
    at.y = std::clamp(at.y + _scrollStep.y * d * dt, -_areaBox.y, _home.y);
    scrolled->setLeftTop(at);
}

void eUIScroll::drawArrow(eDrawContext* context, eMaterial* material, const eUIRect& box, bool lower,
                          const ePoint2& shift, float alpha, bool record) {
    eBitmap* bitmap = material && material->layers.count() > 0 && material->layers[0]
                          ? material->layers[0]->bitmap.get()
                          : nullptr;
    if (!bitmap)
        return;
    const ePoint2 scale = getWorldScale();
    float w = float(bitmap->getWidth()) * scale.x;
    const float h = float(bitmap->getHeight()) * scale.y;
    const float boxWidth = box.x1 - box.x0;
    // Wider than the box: cut equally on both sides, with the texture.
    float u0 = 0.0f, u1 = 1.0f;
    // A bitmap 40 wide in a box of 30 gives a cut of 0.125, so u runs from 0.125 to 0.875. The
    // height is not cut.
    if (w > boxWidth && w > 0.0f) {
        const float cut = (w - boxWidth) * 0.5f / w;
        u0 = cut;
        u1 = 1.0f - cut;
        w = boxWidth;
    }
    const float x = box.x0 + (boxWidth - w) * 0.5f + shift.x;
    const float y = (lower ? box.y1 - h : box.y0) + shift.y;
    // Recorded before the context test, so a call without a context still updates the hit
    // rectangle.
    if (record) {
        const eUIRect placed{x, y, x + w, y + h};
        (lower ? _lowerRect : _upperRect) = placed;
    }
    if (!context)
        return;
    context->setMaterial(material, 0);
    glColor4f(1.0f, 1.0f, 1.0f, alpha);
    // The lower arrow is the upper one mirrored.
    drawTexturedRectUV(x, y, w, h, u0, lower ? 1.0f : 0.0f, u1, lower ? 0.0f : 1.0f);
}

void eUIScroll::drawContent(eDrawContext* context, const eUIRect& clip, float blend) {
    const ePoint2 scale = getWorldScale();
    const ePoint2 size = getMaxSpace();
    eUIRect full{0.0f, 0.0f, size.x * scale.x, size.y * scale.y};
    // Clipping happens before the world position and content offset are added, so clip must be
    // relative to the node.
    eUIRect box = _ignoreDrawingArea ? full : intersectUIRect(full, clip);
    const ePoint2 at = getWorldLeftTop();
    const ePoint2 offset = getContentOffset();
    box = eUIRect{box.x0 + at.x + offset.x, box.y0 + at.y + offset.y, box.x1 + at.x + offset.x,
                  box.y1 + at.y + offset.y};
    const float alpha = getGlobalBlend() * blend;
    const ePoint2 none(0.0f, 0.0f);
    // Both shadows go first so that neither covers an arrow.
    for (bool lower : {false, true}) {
        if (_materials[SHADOW])
            drawArrow(context, _materials[SHADOW].get(), box, lower, ePoint2(1.0f, 1.0f),
                      alpha * SHADOW_ALPHA, false);
    }
    for (bool lower : {false, true}) {
        // Only this layer records rectangles; without its material the old ones stay in use.
        if (_materials[NORMAL])
            drawArrow(context, _materials[NORMAL].get(), box, lower, none, alpha, true);
        const bool hovered = lower ? _lowerHovered : _upperHovered;
        if (hovered && _materials[SELECTED])
            drawArrow(context, _materials[SELECTED].get(), box, lower, none, alpha, false);
        if (hovered && _scrolling && _materials[PRESSED])
            drawArrow(context, _materials[PRESSED].get(), box, lower, none, alpha, false);
    }
}
