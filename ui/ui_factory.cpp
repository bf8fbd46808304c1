/*
 * Builds nodes and effect trees in code and wires them into parents the caller supplies. A frame
 * loads its pictures, cuts its area into nine pieces and lays pattern and mask beneath them; the
 * two panel kinds wrap such a frame, add a flash frame as overlay and prepare an appear effect
 * that the caller has to play. Effects built with a parent effect are left to that parent, while
 * trees without one are returned by reference. Sizes are worked out before nodes join their
 * parent, since the placement depends on them.
 */
#include "ui/ui_factory.h"

#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/render/draw_context.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/quads.h"
#include "ui/ui_effect.h"
#include "ui/ui_root.h"
#include "ui/ui_screen.h"
#include "ui/ui_text_area.h"

namespace {

constexpr int BLEND_MODE = 1;
constexpr int ADDITIVE_MODE = 2;
constexpr float PATTERN_OPACITY = 0.77f;
constexpr int TOP = 1;

ePoint2 add(const ePoint2& a, const ePoint2& b) {
    return ePoint2(a.x + b.x, a.y + b.y);
}

ePoint2 sub(const ePoint2& a, const ePoint2& b) {
    return ePoint2(a.x - b.x, a.y - b.y);
}

ePoint2 divide(const ePoint2& a, const ePoint2& b) {
    return ePoint2(a.x / b.x, a.y / b.y);
}

eRef<eMaterial> loadPicture(const eString& name, int mode) {
    return loadClampedMaterial(name.c_str(), mode, false);
}

// Changes both directions of the first layer's texture together and leaves its other flags alone.
// The material must have a texture in layer 0. The pattern needs clamping off because its
// coordinates run past 1: a corner at x 600 over a tile of 120 gives 5.
void setClamped(eMaterial* material, bool clamped) {
    eTexture* layer = material->layers[0].get();
    const std::uint32_t both = eTexture::CLAMP_U | eTexture::CLAMP_V;
    layer->flags = clamped ? layer->flags | both : layer->flags & ~both;
}

// A blend from start to end whose duration is seconds, optionally in a parent.
eUIBlendEffect* blend(eUIMultiEffect* parent, eUINode* node, float seconds, float start, float end) {
    // Returns a raw pointer: callers with a parent may drop it, while a null parent means the
    // caller has to take a reference, as createUnderlayFade does.
    return new eUIBlendEffect(parent, node, seconds, start, end);
}

} // namespace

// Frame

eUIFactory::eFrame::eFrame(eUIArrayArea* parent, const eString& folder, const ePoint2& topLeft,
                           const ePoint2& cornerSize, const ePoint2& middleSize, bool withPattern) {
    // Every picture first: a missing one is fatal before any parent holds the frame.
    eRef<eMaterial> slices[9];
    // Row by row, so row 1, column 2 is picture "12.tga" at index 5. The sizes in setMiddleSize
    // and the offsets in placePieces rely on the same order, and innerRect takes 0, 4 and 8 as
    // first corner, centre and last corner.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            slices[3 * r + k] = loadPicture(folder + eString::format("%d%d", r, k) + ".tga", BLEND_MODE);
    _colorMask = loadPicture(folder + "colorMask.tga", BLEND_MODE);
    setClamped(_colorMask.get(), true);
    if (withPattern) {
        _pattern = loadPicture(folder + "pattern.tga", BLEND_MODE);
        setClamped(_pattern.get(), false);
    }

    // The box is what remains after topLeft: a start at (0.25, 0.5) leaves (0.75, 0.5) of the
    // parent.
    if (parent)
        parent->addChildAt(this, topLeft, ePoint2(1.0f - topLeft.x, 1.0f - topLeft.y));
    else
        setMaxSpaceDeep(ePoint2(uiScreenWidth(), uiScreenHeight()));
    for (int i = 0; i < 9; ++i) {
        eRef<eUIImage> piece(new eUIImage(slices[i].get()));
        piece->setSize(cornerSize, true);
        addChildAt(piece.get(), ePoint2(0.0f, 0.0f), ePoint2(1.0f, 1.0f));
        piece->setFitToMaxSpace(false);
        piece->setIgnoreDrawingArea(true);
        _pieces[i] = piece;
    }
    // Set before the call below, which reads the corner size and also needs all nine pieces to
    // exist.
    _cornerSize = cornerSize;
    setMiddleSize(middleSize);
}

eUIFactory::eFrame::~eFrame() = default;

void eUIFactory::eFrame::setMiddleSize(const ePoint2& m) {
    _middleSize = m;
    const ePoint2 c = _cornerSize;
    // Corners stay fixed, top and bottom edges stretch in x, side edges in y and the centre in
    // both. With corners of 16 and a middle of 100 by 50, piece 1 is 100 by 16 and piece 3 is 16
    // by 50.
    const ePoint2 sizes[9] = {c, ePoint2(m.x, c.y), c, ePoint2(c.x, m.y), m, ePoint2(c.x, m.y),
                              c, ePoint2(m.x, c.y), c};
    for (int i = 0; i < 9; ++i)
        _pieces[i]->setSize(sizes[i], true);
}

// Runs on each draw, because the world scale can change between draws, for example while a resize
// effect plays. With corners of 16 and a middle 100 wide, the columns start at 0, 16 and 116 at
// scale 1, and at 0, 8 and 58 at scale 0.5.
void eUIFactory::eFrame::placePieces() {
    const ePoint2 s = getWorldScale();
    const float X[3] = {0.0f, _cornerSize.x, _cornerSize.x + _middleSize.x};
    const float Y[3] = {0.0f, _cornerSize.y, _cornerSize.y + _middleSize.y};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            _pieces[3 * r + k]->setOffset(ePoint2(X[k] * s.x, Y[r] * s.y));
}

// Reads the pieces' current sizes and the first one's world position, so placePieces has to come
// before it. At scale 1, with corners of 16 and a middle 100 wide, the rectangle starts 5.5 in and
// is 10.5 + 100 + 10.5 = 121 wide, which leaves 5.5 on the far side too.
eUIRect eUIFactory::eFrame::innerRect() const {
    const ePoint2 s = getWorldScale();
    const ePoint2 first = _pieces[0]->getSize();
    const ePoint2 centre = _pieces[4]->getSize();
    const ePoint2 last = _pieces[8]->getSize();
    const ePoint2 at = _pieces[0]->getWorldLeftTop();
    const ePoint2 leftTop(at.x + INNER_START * first.x, at.y + INNER_START * first.y);
    const ePoint2 size((INNER_SPAN * first.x + centre.x + INNER_SPAN * last.x) * s.x,
                       (INNER_SPAN * first.y + centre.y + INNER_SPAN * last.y) * s.y);
    return eUIRect{leftTop.x, leftTop.y, leftTop.x + size.x, leftTop.y + size.y};
}

// Placement comes first because the inner rectangle depends on it. Pattern and mask are drawn
// before the base class draws, so that the slices end up over them. Without a context the overlays
// are skipped, but the pieces are still placed and the base draw still runs.
void eUIFactory::eFrame::draw(eDrawContext* context, const eUIRect& area, float blendFactor) {
    placePieces();
    const eUIRect inner = innerRect();
    // The overlays follow the node's own fade and stay below full strength: a global blend of 0.5
    // and a factor of 1 give 0.385.
    const float a = getGlobalBlend() * PATTERN_OPACITY * blendFactor;
    if (context) {
        if (_pattern) {
            _patternTile = ePoint2(PATTERN_TILE, PATTERN_TILE);
            context->setMaterial(_pattern.get(), 0);
            glColor4f(1.0f, 1.0f, 1.0f, a);
            // At zero opacity the geometry is skipped, though the material and colour have been
            // set by then.
            if (a != 0.0f) {
                // Tiled: texture coordinates are the positions over the tile.
                const ePoint2 corners[4] = {ePoint2(inner.x0, inner.y0), ePoint2(inner.x0, inner.y1),
                                            ePoint2(inner.x1, inner.y0), ePoint2(inner.x1, inner.y1)};
                // A strip needs the corners in this zigzag order, left pair and then right pair,
                // to cover the rectangle with two triangles. Listing them around the edge would
                // not fill it.
                glBegin(GL_TRIANGLE_STRIP_CODE);
                for (const ePoint2& p : corners) {
                    glTexCoord2f(p.x / _patternTile.x, p.y / _patternTile.y);
                    glVertex2f(p.x, p.y);
                }
                glEnd();
            }
        }
        context->setMaterial(_colorMask.get(), 0);
        glColor4f(1.0f, 1.0f, 1.0f, a);
        if (a != 0.0f)
            drawColoredRect(ePoint3(1.0f, 1.0f, 1.0f), a, inner.x0, inner.y0, inner.x1 - inner.x0,
                            inner.y1 - inner.y0);
    }
    eUINode::draw(context, area, blendFactor);
}

// Big frame

eUIFactory::eUIBigFrame::eUIBigFrame(eUIMultiEffect* effectParent, eUIArrayArea* parent, bool withoutFlash,
                                     const ePoint2& topLeft, const ePoint2& box) {
    // The parent gets the frame only once it is whole: a missing picture throws, and whoever
    // catches it must not find the parent holding a half-built, freed node. Until then the frame
    // takes the place it will have, so that its pieces are laid out as in the parent.
    setLeftTop(parent->placed(topLeft));
    setMaxSpaceDeep(parent->placed(box));
    const ePoint2 corner(16.0f, 16.0f);
    // Takes off one 16-unit corner on either side, so a box of 200 by 100 leaves a middle of 168
    // by 68. The box has to exceed 32 both ways for the middle to be positive.
    const ePoint2 middle = sub(box, ePoint2(32.0f, 32.0f));
    _frame = new eFrame(this, "ui//frame//", ePoint2(0.0f, 0.0f), corner, middle, true);
    if (!withoutFlash) {
        // Has no parent because it hangs on this node as an overlay. It shares the corner and
        // middle sizes of the main frame so that the two outlines match.
        _flash = new eFrame(nullptr, "ui//frame_flash//", ePoint2(0.0f, 0.0f), corner, middle, false);
        setOverlay(_flash.get());
    }
    parent->addChildAt(this, topLeft, box);

    // The steps run in sequence: a wait of 0.4, then the stretch of 0.35 + 0.1 with the fade of
    // 0.4 beside it, then a wait of 0.3. The flash therefore starts at 0.4 + 0.45 + 0.3 = 1.15 and
    // ends at 1.45.
    _appear = new eUISerialEffect();
    new eUIEmptyEffect(_appear.get(), 0.4f);
    auto* grow = new eUIParallelEffect(_appear.get());
    auto* stretch = new eUISerialEffect(grow);
    new eUIResizeEffect(stretch, this, 0.35f, ePoint2(1.0f, 0.0f), ePoint2(1.0f, 1.1f));
    new eUIResizeEffect(stretch, this, 0.1f, ePoint2(1.0f, 1.1f), ePoint2(1.0f, 1.0f));
    blend(grow, this, 0.4f, 0.0f, 1.0f);
    new eUIEmptyEffect(_appear.get(), 0.3f);
    // The peak interpolation brings the blend up to 0.5 and back to 0, so the flash leaves nothing
    // behind.
    if (_flash)
        blend(_appear.get(), _flash.get(), 0.3f, 0.0f, 0.5f)
            ->setInterpolationType(eUISimpleEffect::LINEAR_PEAK);

    // A blend of no duration from 0 to 0 acts as a plain assignment when the parent effect reaches
    // it. The flash is a separate node and gets its own.
    if (effectParent) {
        if (_flash)
            blend(effectParent, _flash.get(), 0.0f, 0.0f, 0.0f);
        blend(effectParent, this, 0.0f, 0.0f, 0.0f);
    }
}

eUIFactory::eUIBigFrame::~eUIBigFrame() = default;

// Small frame with text

eUIFactory::eUISmallFrameWithText::eUISmallFrameWithText(eUIMultiEffect* hideParent, eUIArrayArea* parent,
                                                         const eWString& text, bool withoutFlash,
                                                         const ePoint2& position, float fontSize,
                                                         int slideMode) {
    const float W = uiScreenWidth(), H = uiScreenHeight();
    // Font size, available width and fitting are set before the content size is read below, since
    // the whole box is derived from that measurement.
    _text = new eUITextArea();
    _text->setFontSize(fontSize);
    _text->setMaxSpaceDeep(ePoint2(W - 100.0f, H));
    _text->setFit(true);
    _text->setText(text);

    // The margin is 32 by 24. A text of 200 by 40 gives a content of 232 by 64, which in a parent
    // of 800 by 600 is a box of about 0.29 by 0.107; centred, it starts at 0.355 across.
    const ePoint2 content = add(_text->getContentSize(), ePoint2(32.0f, 24.0f));
    const ePoint2 box = divide(content, parent->getMaxSpace());
    // Both coordinates must be exactly -1; a single -1 is taken as an ordinary position.
    const bool centred = position.x == -1.0f && position.y == -1.0f;
    const ePoint2 at = centred ? ePoint2(0.5f - box.x / 2.0f, 0.5f - box.y / 2.0f) : position;
    // As with the big frame, the parent gets the box only once its pictures have loaded.
    setLeftTop(parent->placed(at));
    setMaxSpaceDeep(parent->placed(box));

    const ePoint2 corner(16.0f, 16.0f);
    const ePoint2 middle = sub(content, ePoint2(32.0f, 32.0f));
    _frame = new eFrame(this, "ui//frame2//", ePoint2(0.0f, 0.0f), corner, middle, false);
    setRotation(0.03f);
    // No member keeps the flash, so this local reference holds it until the overlay and the
    // effects below have been given it.
    eRef<eFrame> flash;
    if (!withoutFlash) {
        flash = new eFrame(nullptr, "ui//frame_flash//", ePoint2(0.0f, 0.0f), corner, middle, false);
        setOverlay(flash.get());
    }
    addChildAt(_text.get(), ePoint2(0.0f, 0.0f), ePoint2(1.0f, 1.0f));
    if (centred)
        parent->setContentSize(content);
    parent->addChildAt(this, at, box);

    _appear = new eUISerialEffect();
    // The appear effect exists but stays empty here, so appearEffect() is not null for these modes
    // either. The test also keeps the index slideMode - 1 below within 0 to 2.
    if (slideMode < 1 || slideMode > 3) {
        if (hideParent)
            blend(hideParent, this, 0.0f, 0.0f, 0.0f);
        return;
    }
    // From off screen to 30 units past the place, then back onto it.
    struct Slide {
        ePoint2 from, overshoot, settle;
    };
    const Slide slides[3] = {
        {ePoint2(-1.5f * W, 0.0f), ePoint2(30.0f, 0.1f), ePoint2(30.0f, 0.0f)},
        {ePoint2(1.5f * W, 0.0f), ePoint2(-30.0f, 0.1f), ePoint2(-30.0f, 0.0f)},
        {ePoint2(0.0f, -H), ePoint2(0.0f, 30.0f), ePoint2(0.0f, 30.0f)},
    };
    // With a screen 800 wide, mode 2 starts at x 1200, runs past its place to -30 and settles from
    // there to 0.
    const Slide& slide = slides[slideMode - 1];
    auto* move = new eUISerialEffect(_appear.get());
    new eUIMoveEffect(move, this, 0.35f, slide.from, slide.overshoot);
    new eUIMoveEffect(move, this, 0.1f, slide.settle, ePoint2(0.0f, 0.0f));
    new eUIEmptyEffect(_appear.get(), 0.3f);
    if (flash) {
        blend(_appear.get(), flash.get(), 0.3f, 0.0f, 0.5f)
            ->setInterpolationType(eUISimpleEffect::LINEAR_PEAK);
        if (hideParent)
            blend(hideParent, flash.get(), 1.0f, 0.0f, 0.0f);
    }
    if (hideParent) {
        // Start and end are equal and the duration is 0, so the box jumps off screen to the left
        // whichever side it will enter from; the appear move has its own starting point. The box
        // is moved and not blended out because the sliding appear effect changes its position and
        // would not bring a zero blend back.
        const ePoint2 parked(-1.5f * W, 0.0f);
        new eUIMoveEffect(hideParent, this, 0.0f, parked, parked);
    }
}

eUIFactory::eUISmallFrameWithText::~eUISmallFrameWithText() = default;

// Builders

void eUIFactory::addToScreen(eUIRoot* screen, eUINode* node) {
    screen->addNode(node, ePoint2(0.0f, 0.0f), ePoint2(-1.0f, -1.0f));
    node->_alignment = TOP;
}

eRef<eUISerialEffect> eUIFactory::createPulseEffect(eUINode* node, float seconds, float factor) {
    eRef<eUISerialEffect> pulse(new eUISerialEffect());
    const float half = seconds / 2.0f;
    new eUIResizeEffect(pulse.get(), node, half, ePoint2(1.0f, 1.0f), ePoint2(factor, factor));
    new eUIResizeEffect(pulse.get(), node, half, ePoint2(1.0f, 1.0f), ePoint2(1.0f / factor, 1.0f / factor));
    // The cast holds because the two resize effects above are the tree's sole children; another
    // kind added here would have to be a simple effect as well.
    for (int i = 0; i < pulse->effectCount(); ++i)
        static_cast<eUISimpleEffect*>(pulse->effect(i))->setInterpolationType(eUISimpleEffect::LINEAR_PEAK);
    node->setIgnoreDrawingArea(true);
    return pulse;
}

eRef<eUIBlendEffect> eUIFactory::createUnderlayFade(eUINode* node, float seconds, float endBlend,
                                                    const eString& picture, eUIMultiEffect* resetParent) {
    eRef<eMaterial> material = loadPicture(picture, ADDITIVE_MODE);
    eRef<eUIImage> image(new eUIImage(material.get()));
    image->setFitToMaxSpace(true);
    // Starts invisible, so adding the underlay changes nothing on screen until the returned effect
    // plays.
    image->setCurrentBlend(0.0f);
    image->setIgnoreDrawingArea(true);
    node->setUnderlay(image.get());
    node->setMaxSpaceDeep(node->getMaxSpace());
    if (resetParent)
        blend(resetParent, image.get(), 0.0f, 0.0f, 0.0f);
    // Made without a parent effect, so the returned reference is what keeps it; resetParent
    // receives just the separate reset blend.
    return eRef<eUIBlendEffect>(blend(nullptr, image.get(), seconds, 0.0f, endBlend));
}

// The text node must already have a parent, since the underlay is attached to that parent without
// a null check. The fade is added by hand because it was built without a parent effect, while the
// font effect joins through its constructor.
eRef<eUIParallelEffect> eUIFactory::createHighlightEffect(eUITextArea* textNode, eUIMultiEffect* resetParent,
                                                          const eString& picture) {
    eRef<eUIParallelEffect> highlight(new eUIParallelEffect());
    eRef<eUIBlendEffect> fade = createUnderlayFade(textNode->getParent(), 0.3f, 0.5f, picture, resetParent);
    highlight->addEffect(fade.get());
    new eUIFontSizeEffect(highlight.get(), textNode, 0.3f, 1.0f, 1.035f);
    return highlight;
}

eUITextArea* eUIFactory::createLabel(eUIArrayArea* parent, eUINode* owner, const eWString& text, int anchor,
                                     const ePoint2& position, bool withFrame) {
    static const ePoint2 ANCHORS[6] = {ePoint2(0.92f, 0.905f),  ePoint2(0.5f, 0.925f),
                                       ePoint2(0.075f, 0.925f), ePoint2(0.075f, 0.075f),
                                       ePoint2(0.5f, 0.075f),   ePoint2(0.92f, 0.075f)};
    const ePoint2 box = parent->getMaxSpace();
    // An anchor outside 0 to 5 falls back to the first point, but none of the shifts below apply
    // to it. With an explicit position, such an anchor makes that position the label's top left
    // corner.
    ePoint2 point = anchor >= 0 && anchor < 6 ? ANCHORS[anchor] : ANCHORS[0];
    if (position.x != 0.0f || position.y != 0.0f)
        point = position;

    eRef<eUITextArea> label(new eUITextArea());
    label->setAlign(eUITextArea::LEFT);
    label->setMaxSpaceDeep(box);
    label->setFontSize(0.33f);
    label->setLineSpacing(4.0f);
    label->setText(text);
    const ePoint2 content = label->getContentSize();
    // The text's size as a fraction of the parent, used to shift the point by anchor. In a parent
    // of 800 by 600, a text of 80 by 30 gives (0.1, 0.05), so anchor 0 moves from (0.92, 0.905) to
    // (0.82, 0.855).
    const ePoint2 d = divide(content, box);
    if (anchor == 2 || anchor == 3) {
        point.y -= d.y / 2.0f;
    } else if (anchor == 1 || anchor == 4) {
        point.x -= d.x / 2.0f;
        point.y -= d.y / 2.0f;
    } else if (anchor == 0 || anchor == 5) {
        point.x -= d.x;
        point.y -= d.y;
    }

    if (withFrame) {
        // Leaves equal margins around the text: the width is 8 + content + 6 + 8, so 22 extra with
        // 11 of it on the left, and the height is 16 extra with 8 above.
        eRef<eFrame> frame(new eFrame(parent, "ui\\frame\\",
                                      ePoint2(point.x - 11.0f / box.x, point.y - 8.0f / box.y),
                                      ePoint2(8.0f, 8.0f), add(content, ePoint2(6.0f, 0.0f)), true));
        frame->setOwner(owner);
    }
    parent->addChildAt(label.get(), point, content);
    label->setDrawOption(false);
    label->setOwner(owner);
    // The local reference ends here, so the pointer stays valid for as long as the parent or
    // someone else holds the label.
    return label.get();
}
