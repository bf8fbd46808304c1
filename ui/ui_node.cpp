#include "ui/ui_node.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/render/draw_context.h"
#include "engine/render/quads.h"

eUINode::eUINode() = default;
eUINode::~eUINode() = default;

// The asset's own post-edit step restarts its nodes once the whole tree is read, so that a node
// given a new bitmap mid-effect keeps its opacity.
bool eUINode::postEdit() {
    return eRefCounter::postEdit();
}

void eUINode::restart() {
    _currentBlend = _startInvisible ? 0.0f : _blend;
    for (int i = 0; i < childCount(); ++i)
        if (eUINode* node = child(i))
            node->restart();
}

void eUINode::draw(eDrawContext* context, const ePoint2& origin, float opacity) {
    float alpha = opacity * _currentBlend;
    if (alpha <= 0.0f)
        return;
    ePoint2 topLeft(origin.x + _leftTop.x, origin.y + _leftTop.y);
    drawSelf(context, topLeft, alpha > 1.0f ? 1.0f : alpha);
    for (int i = 0; i < childCount(); ++i)
        if (eUINode* node = child(i))
            node->draw(context, topLeft, alpha);
}

eUINode* eUIArrayArea::child(int index) const {
    eRefCounter* node = _nodes[index].get();
    return node && node->isKindOf(&eUINode::typeInfo) ? static_cast<eUINode*>(node) : nullptr;
}

eUIImage::eUIImage() = default;
eUIImage::~eUIImage() = default;

bool eUIImage::postEdit() {
    eBitmap* bitmap = getBitmap();
    _material = bitmap ? new eMaterial(bitmap) : nullptr;
    if (_material)
        _material->flags = eMaterial::TWO_SIDED | eMaterial::TM_BLEND << 1;
    return eUINode::postEdit();
}

void eUIImage::setBitmap(eBitmap* bitmap) {
    _bitmap = bitmap;
}

eBitmap* eUIImage::getBitmap() const {
    eRefCounter* bitmap = _bitmap.get();
    return bitmap && bitmap->isKindOf(&eBitmap::typeInfo) ? static_cast<eBitmap*>(bitmap) : nullptr;
}

void eUIImage::drawSelf(eDrawContext* context, const ePoint2& topLeft, float opacity) {
    if (!_material || !context)
        return;
    const ePoint2& size = _fitToMaxSpace ? _maxSpace : _size;
    context->setMaterial(_material.get(), 0);
    drawColoredRect(_color, opacity, topLeft.x, topLeft.y, size.x * _scale.x, size.y * _scale.y);
}
