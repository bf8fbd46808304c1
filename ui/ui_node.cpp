/*
 * Lays out and draws a tree of 2D nodes on the UI screen. Positions, scales, boxes and blends are
 * not cached but computed on request by walking up the parent links, so a change to a parent shows
 * in its children at once. Drawing runs the other way: a node narrows the area it is given to its
 * own box, then draws its underlay, content and overlay with it. Areas pass the calls on to their
 * children, reference nodes to an embedded asset, and images end the path with one textured quad.
 * Parent links must therefore be set before layout is asked for.
 */
#include "ui/ui_node.h"

#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/render/draw_context.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/quads.h"
#include "ui/ui_asset.h"
#include "ui/ui_effect.h"
#include "ui/ui_screen.h"

#include <algorithm>

namespace {

ePoint2 add(const ePoint2& a, const ePoint2& b) {
    return ePoint2(a.x + b.x, a.y + b.y);
}

ePoint2 mul(const ePoint2& a, const ePoint2& b) {
    return ePoint2(a.x * b.x, a.y * b.y);
}

ePoint2 uiScreenSize() {
    return ePoint2(uiScreenWidth(), uiScreenHeight());
}

// The fraction of a whole that a column (0 left, 1 middle, 2 right) or row stands for.
float anchorShare(std::int32_t part) {
    return part == 1 ? 0.5f : part == 2 ? 1.0f : 0.0f;
}

// Null and objects of another type both give null, so callers can treat either as no effect.
eUIEffect* asEffect(eObject* object) {
    return object && object->isKindOf(&eUIEffect::typeInfo) ? static_cast<eUIEffect*>(object) : nullptr;
}

// Turned by degrees about the centre c on the screen, in the 2D pass's model-view matrix.
void pushTurn(const ePoint2& c, float degrees) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // OpenGL applies these to a vertex in reverse order: c is moved to the origin, the turn is
    // made there, and the result is moved back.
    glTranslatef(c.x, c.y, 0.0f);
    glRotatef(degrees, 0.0f, 0.0f, 1.0f);
    glTranslatef(-c.x, -c.y, 0.0f);
}

void popTurn() {
    // The matrix mode is selected again because drawing in between may have changed it, and the
    // pop must hit the stack that was pushed.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

} // namespace

eUIRect intersectUIRect(const eUIRect& a, const eUIRect& b) noexcept {
    eUIRect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    // Rectangles that don't meet collapse to zero size instead of a negative one: 0..10 with
    // 20..30 first gives 20..10, then 10..10.
    r.x0 = std::min(r.x0, r.x1);
    r.y0 = std::min(r.y0, r.y1);
    return r;
}

eUINode::eUINode() = default;
eUINode::~eUINode() = default;

bool eUINode::postEdit() {
    _currentBlend = _startInvisible ? 0.0f : 1.0f;
    return eRefCounter::postEdit();
}

// Puts the runtime state back to its start and leaves the authored position, scale, alignment and
// pivot alone.
void eUINode::restart() {
    _offset = ePoint2(0.0f, 0.0f);
    _layoutOffset = ePoint2(0.0f, 0.0f);
    _contentOffset = ePoint2(0.0f, 0.0f);
    _runtimeScale = ePoint2(1.0f, 1.0f);
    _runtimeRotation = 0.0f;
    _currentBlend = _startInvisible ? 0.0f : 1.0f;
    selectedLatch = false;
    pressedLatch = false;
    if (eUIEffect* effect = onSelectEffect()) {
        effect->rewind();
        // A looping select effect rests well into its cycle.
        if (_processingType == 1)
            effect->advance(123.0f);
    }
}

void eUINode::update(float) {}

void eUINode::setUnderlay(eUINode* node) {
    _underlay = node;
    if (node)
        node->setParent(this);
}

void eUINode::setOverlay(eUINode* node) {
    _overlay = node;
    if (node)
        node->setParent(this);
}

void eUINode::setMaxSpaceDeep(const ePoint2& maxSpace) {
    // Underlays are followed by the loop and overlays by recursion, so the whole stack around this
    // node shares one box. Children held by an area are not visited.
    for (eUINode* node = this; node; node = node->_underlay.get()) {
        node->_maxSpace = maxSpace;
        if (node->_overlay)
            node->_overlay->setMaxSpaceDeep(maxSpace);
    }
}

ePoint2 eUINode::getMaxSpace() const {
    ePoint2 box = _maxSpace;
    // A negative component means "take it from the parent", separately for each axis: (-1, 40)
    // inside 640 by 480 gives (640, 40). A root falls back to the UI screen.
    if (box.x < 0.0f || box.y < 0.0f) {
        ePoint2 outer = _parent ? _parent->getMaxSpace() : uiScreenSize();
        if (box.x < 0.0f)
            box.x = outer.x;
        if (box.y < 0.0f)
            box.y = outer.y;
    }
    return box;
}

ePoint2 eUINode::getLocalLeftTop(bool unscaled) const {
    ePoint2 outer = _parent ? _parent->getMaxSpace() : uiScreenSize();
    // The alignment numbers a 3 by 3 grid row by row: the remainder is the column and the quotient
    // the row, so 5 is the right column of the middle row.
    std::int32_t a = _alignment;
    ePoint2 at(_leftTop.x + outer.x * anchorShare(a % 3), _leftTop.y + outer.y * anchorShare(a / 3));
    // The pivot uses the same grid to pick the point of the content that sits on the anchor. With
    // alignment 8 in a 640 by 480 box, content of 100 by 50 at scale 1 and that same pivot starts
    // at (540, 430).
    std::int32_t p = _pivot == PIVOT_OF_ALIGNMENT ? a : _pivot;
    ePoint2 content = getContentSize();
    ePoint2 s = unscaled ? _scale : mul(_scale, _runtimeScale);
    at.x -= content.x * anchorShare(p % 3) * s.x;
    at.y -= content.y * anchorShare(p / 3) * s.y;
    return at;
}

ePoint2 eUINode::getWorldScale() const {
    ePoint2 own = mul(_scale, _runtimeScale);
    return _parent ? mul(_parent->getWorldScale(), own) : own;
}

// Leaves out the runtime scales, so an animated scale does not disturb positions computed from it.
ePoint2 eUINode::getStaticScale() const {
    return _parent ? mul(_parent->getStaticScale(), _scale) : _scale;
}

ePoint2 eUINode::getWorldLeftTop() const {
    // The node's own shift is in its parent's units, so the parent's scale applies before the
    // parent's position is added: 10 under a parent at 100 with scale 2 lands at 120.
    ePoint2 b = add(add(getLocalLeftTop(false), _offset), _layoutOffset);
    return _parent ? add(mul(_parent->getWorldScale(), b), _parent->getWorldLeftTop()) : b;
}

ePoint2 eUINode::getBaseLeftTop() const {
    ePoint2 b = getLocalLeftTop(true);
    return _parent ? add(mul(_parent->getStaticScale(), b), _parent->getBaseLeftTop()) : b;
}

ePoint2 eUINode::getOffsetSum() const {
    return _parent ? add(mul(_parent->getStaticScale(), _offset), _parent->getOffsetSum()) : _offset;
}

// Counts the runtime offsets but neither runtime scales nor layout offsets, unlike
// getWorldLeftTop.
ePoint2 eUINode::getScreenLeftTop() const {
    return add(getOffsetSum(), getBaseLeftTop());
}

float eUINode::getGlobalBlend() const {
    // An owner takes precedence over the parent, so the fade follows the owner's chain. Blends
    // multiply along it: 0.5 under 0.5 shows at 0.25.
    const eUINode* above = _owner ? _owner : _parent;
    return _currentBlend * _blend * (above ? above->getGlobalBlend() : 1.0f);
}

bool eUINode::isEnabledInTree() const noexcept {
    for (const eUINode* node = this; node; node = node->_parent)
        if (!node->_enabled)
            return false;
    return true;
}

eUIEffect* eUINode::onSelectEffect() const {
    return asEffect(_onSelect);
}

eUIEffect* eUINode::onPressedEffect() const {
    return asEffect(_onPressed);
}

void eUINode::driveEffect(bool on, eUIEffect* effect, std::int32_t type, float dt) {
    if (!effect)
        return;
    if (type == 0) {
        // Type 0 plays forwards while on and backwards while off.
        effect->advance(on ? dt : -dt);
    } else if (type == 1) {
        if (!on) {
            effect->rewind();
            effect->advance(0.0f);
            return;
        }
        // Type 1 loops while on: time left over at the end is spent after the rewind, so the cycle
        // does not lose part of a frame. When off it is held at its start.
        float left = effect->advance(dt);
        if (left != 0.0f) {
            effect->rewind();
            effect->advance(left);
        }
    }
}

void eUINode::draw(eDrawContext* context, const eUIRect& area, float blend) {
    ePoint2 ps = _parent ? _parent->getWorldScale() : ePoint2(1.0f, 1.0f);
    ePoint2 sp = mul(ps, add(getLocalLeftTop(false), _offset));
    // Shifts the area so that this node's left-top is the zero point. An area of 0..100 with the
    // node at 20 becomes -20..80, and a box 50 wide then leaves 0..50.
    eUIRect rel{area.x0 - sp.x, area.y0 - sp.y, area.x1 - sp.x, area.y1 - sp.y};
    ePoint2 ws = getWorldScale();
    ePoint2 box = getMaxSpace();
    eUIRect clip = intersectUIRect(rel, eUIRect{0.0f, 0.0f, box.x * ws.x, box.y * ws.y});

    ePoint2 ls = mul(_scale, _runtimeScale);
    float degrees = _runtimeRotation + _rotationDegrees;
    // Without a context no matrix is touched. The flag also guards popTurn, which keeps push and
    // pop paired.
    bool rotated = degrees != 0.0f && context;
    if (rotated)
        pushTurn(add(getWorldLeftTop(), mul(ws, ePoint2(box.x * 0.5f, box.y * 0.5f))), degrees);
    eUIRect scaled{ls.x * clip.x0, ls.y * clip.y0, ls.x * clip.x1, ls.y * clip.y1};
    if (_underlay)
        _underlay->draw(context, scaled, blend);
    drawContent(context, clip, blend);
    if (_overlay)
        _overlay->draw(context, scaled, blend);
    if (rotated)
        popTurn();
}

// Entries of another type read as null, which the loops over the children skip. The index must be
// within the array.
eUINode* eUIArrayArea::child(int index) const {
    eRefCounter* node = _nodes[index].get();
    return node && node->isKindOf(&eUINode::typeInfo) ? static_cast<eUINode*>(node) : nullptr;
}

void eUIArrayArea::addChild(eUINode* node) {
    node->setParent(this);
    _nodes.push(eRef<eRefCounter>(node));
}

void eUIArrayArea::addChildAt(eUINode* node, const ePoint2& leftTop, const ePoint2& maxSpace) {
    addChild(node);
    node->setLeftTop(placed(leftTop));
    // The size follows the same rule as the position: (0.5, 0.25) in a 640 by 480 area becomes
    // (320, 120). A negative component stays negative after scaling, so that axis still inherits
    // the area's box.
    node->setMaxSpaceDeep(placed(maxSpace));
}

ePoint2 eUIArrayArea::placed(const ePoint2& p) const {
    // Values within [-2, 2] are fractions of the area's box; others are units.
    const bool fraction = p.x >= -2.0f && p.x <= 2.0f && p.y >= -2.0f && p.y <= 2.0f;
    return fraction ? mul(p, getMaxSpace()) : p;
}

// Sets the parent links of nodes that got into the array without addChild; without them the
// children would lay themselves out against the screen.
bool eUIArrayArea::postEdit() {
    for (int i = 0; i < childCount(); ++i)
        if (eUINode* node = child(i))
            node->setParent(this);
    return eUINode::postEdit();
}

void eUIArrayArea::restart() {
    for (int i = 0; i < childCount(); ++i)
        if (eUINode* node = child(i))
            node->restart();
    eUINode::restart();
}

void eUIArrayArea::update(float dt) {
    eUINode::update(dt);
    for (int i = 0; i < childCount(); ++i)
        if (eUINode* node = child(i))
            node->update(dt);
}

ePoint2 eUIArrayArea::getContentSize() const {
    // A content size of (-1, -1) stands for the area's whole box.
    return _contentSize.x == -1.0f && _contentSize.y == -1.0f ? getMaxSpace() : _contentSize;
}

void eUIArrayArea::drawContent(eDrawContext* context, const eUIRect& clip, float blend) {
    if (getGlobalBlend() == 0.0f)
        return;
    // A custom drawer replaces the loop entirely and receives the raw array, so it must check the
    // entries' types itself.
    if (_customDraw) {
        _customDraw->drawChildren(context, _nodes, clip, blend);
        return;
    }
    // Children are drawn in array order, so later ones cover earlier ones.
    for (int i = 0; i < childCount(); ++i)
        if (eUINode* node = child(i))
            node->draw(context, clip, blend);
}

eUIXrefNode::eUIXrefNode() = default;
eUIXrefNode::~eUIXrefNode() = default;

eUIAsset* eUIXrefNode::asset() const {
    eRefCounter* asset = _asset.get();
    return asset && asset->isKindOf(&eUIAsset::typeInfo) ? static_cast<eUIAsset*>(asset) : nullptr;
}

bool eUIXrefNode::postEdit() {
    // Makes this node the owner of the embedded asset.
    if (eUIAsset* embedded = asset())
        embedded->setOwner(this);
    return eUINode::postEdit();
}

void eUIXrefNode::restart() {
    if (eUIAsset* embedded = asset())
        embedded->restart();
}

void eUIXrefNode::update(float dt) {
    eUINode::update(dt);
    if (eUIAsset* embedded = asset())
        embedded->update(dt);
}

void eUIXrefNode::drawContent(eDrawContext* context, const eUIRect& clip, float blend) {
    if (eUIAsset* embedded = asset())
        embedded->draw(context, clip, blend);
}

eUIImage::eUIImage() = default;

eUIImage::eUIImage(eMaterial* material) {
    setMaterial(material);
}
eUIImage::~eUIImage() = default;

bool eUIImage::postEdit() {
    eBitmap* bitmap = getBitmap();
    // The material is rebuilt from the bitmap, replacing any earlier one; with no bitmap it
    // becomes null and drawContent draws nothing.
    _material = bitmap ? new eMaterial(bitmap) : nullptr;
    if (_material)
        _material->flags = eMaterial::TWO_SIDED | eMaterial::TM_BLEND << 1;
    // One negative component is enough to take both from the bitmap, so (-1, 20) with a 64 by 32
    // picture becomes (64, 32).
    if (bitmap && (_size.x < 0.0f || _size.y < 0.0f))
        _size = ePoint2(float(bitmap->getWidth()), float(bitmap->getHeight()));
    return eUINode::postEdit();
}

void eUIImage::restart() {
    eUINode::restart();
    // Only the runtime crop is cleared; the authored crop still applies.
    _runtimeCrop = ePoint4(0.0f, 0.0f, 0.0f, 0.0f);
}

ePoint2 eUIImage::getContentSize() const {
    return _fitToMaxSpace ? getMaxSpace() : _size;
}

void eUIImage::setBitmap(eBitmap* bitmap) {
    _bitmap = bitmap;
}

eBitmap* eUIImage::getBitmap() const {
    eRefCounter* bitmap = _bitmap.get();
    return bitmap && bitmap->isKindOf(&eBitmap::typeInfo) ? static_cast<eBitmap*>(bitmap) : nullptr;
}

void eUIImage::setMaterial(eMaterial* material) {
    _material = material;
    // The bitmap is taken from the first layer's texture, and a null or layerless material leaves
    // it null. The size is not changed.
    eTexture* layer = material && material->layers.count() > 0 ? material->layers[0].get() : nullptr;
    _bitmap = layer ? layer->bitmap.get() : nullptr;
}

void eUIImage::setSize(const ePoint2& size, bool) noexcept {
    _size = size;
    // Must be cleared, or getContentSize would go on returning the box and ignore the new size.
    _fitToMaxSpace = false;
}

void eUIImage::setRuntimeCrop(float left, float right, float top, float bottom) noexcept {
    _runtimeCrop = ePoint4(left, right, top, bottom);
}

// The clip is relative to the node's left-top, in scaled units. A quad with nothing to show comes
// back with visible unset, which the caller must check.
eUIImage::Quad eUIImage::quadFor(const eUIRect& clip) const {
    Quad quad;
    ePoint2 pos = add(getWorldLeftTop(), getContentOffset());
    ePoint2 size = mul(getWorldScale(), getContentSize());
    float w = size.x;
    float h = size.y;
    if (w <= 0.0f || h <= 0.0f)
        return quad;
    // Authored and runtime crops add up, as fractions in the order left, right, top, bottom.
    ePoint4 c(_crop.x + _runtimeCrop.x, _crop.y + _runtimeCrop.y, _crop.z + _runtimeCrop.z,
              _crop.w + _runtimeCrop.w);
    bool cropped = c.x != 0.0f || c.y != 0.0f || c.z != 0.0f || c.w != 0.0f;
    auto cut = [&](float cw, float ch) {
        eUIRect full{0.0f, 0.0f, cw, ch};
        return _ignoreDrawingArea ? full : intersectUIRect(full, clip);
    };
    auto clamp01 = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    eUIRect f;
    // Texture coordinates of the quad's left, top, right and bottom edges.
    float u0, v0, u1, v1;
    if (cropped && !_uvCrop) {
        // This crop shrinks the quad and keeps the picture's scale. A width of 100 with 0.25 off
        // each side gives a quad 50 wide, with u from 0.25 to 0.75.
        f = cut(w * (1.0f - c.x - c.y), h * (1.0f - c.z - c.w));
        u0 = clamp01(f.x0 / w + c.x);
        v0 = clamp01(f.y0 / h + c.z);
        u1 = clamp01(f.x1 / w + c.x);
        v1 = clamp01(f.y1 / h + c.z);
    } else {
        f = cut(w, h);
        u0 = clamp01(f.x0 / w);
        v0 = clamp01(f.y0 / h);
        u1 = clamp01(f.x1 / w);
        v1 = clamp01(f.y1 / h);
        if (cropped) {
            auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
            // Here the quad keeps its full size and the cropped part is stretched over it. With
            // 0.25 off each side, a clip at half the width has u1 = 0.5, which maps to 0.5 within
            // 0.25..0.75.
            u0 = lerp(c.x, 1.0f - c.y, u0);
            u1 = lerp(c.x, 1.0f - c.y, u1);
            v0 = lerp(c.z, 1.0f - c.w, v0);
            v1 = lerp(c.z, 1.0f - c.w, v1);
        }
    }
    if (f.x1 <= f.x0 || f.y1 <= f.y0)
        return quad;
    quad.area = eUIRect{pos.x + f.x0, pos.y + f.y0, pos.x + f.x1, pos.y + f.y1};
    // Corners top-left, top-right, bottom-left, bottom-right; a flip hands them over mirrored.
    ePoint2* t = quad.uv;
    t[0] = ePoint2(u0, v0);
    t[1] = ePoint2(u1, v0);
    t[2] = ePoint2(u0, v1);
    t[3] = ePoint2(u1, v1);
    if (_flip == HORIZONTAL || _flip == BOTH) {
        std::swap(t[0], t[1]);
        std::swap(t[2], t[3]);
    }
    // BOTH passes through this block and the one above, which turns the picture by 180 degrees.
    if (_flip == VERTICAL || _flip == BOTH) {
        std::swap(t[0], t[2]);
        std::swap(t[1], t[3]);
    }
    quad.visible = true;
    return quad;
}

void eUIImage::drawContent(eDrawContext* context, const eUIRect& clip, float blend) {
    // The inherited fade and the caller's blend multiply. A product of 0 skips the draw, and one
    // above 1 is capped when the colour is set.
    float alpha = getGlobalBlend() * blend;
    if (!_material || !context || alpha == 0.0f)
        return;
    Quad quad = quadFor(clip);
    if (!quad.visible)
        return;
    context->setMaterial(_material.get(), 0);
    glColor4f(_color.x, _color.y, _color.z, std::min(alpha, 1.0f));
    const eUIRect& r = quad.area;
    drawTexturedRectCorners(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0, quad.uv[0], quad.uv[1], quad.uv[2],
                            quad.uv[3]);
}
