/*
 * Runs the display for catching a horse: scripts set progress, horse position and selection
 * through the methods published in meta, and each update moves the bar, lasso and arrow to match.
 * The bar's children are drawn by this class: begin installs it as the bar's custom drawer,
 * drawChildren paints the gauge from the strips of catcherPieStrips, and end removes the hook.
 * Showing and hiding goes through named effects of the root asset, played forward or backward. The
 * stored progress links the parts, since it sets both the gauge's fill and the button hint.
 */
#include "game/screens/horse_catcher.h"

#include "data/global_settings.h"

#include "engine/material/material.h"
#include "engine/render/draw_context.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/screen_text.h"
#include "engine/window/pads.h"
#include "engine/window/window.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_asset.h"
#include "ui/ui_text_area.h"

#include <cmath>

E_TABLE_CLASS_RECORD(eUIHorseCatcher, eUIRoot, eCreate<eUIHorseCatcher>, eUIHorseCatcher::meta);

namespace {

constexpr float DEGREES_TO_RADIANS = 0.017453292f;

} // namespace

eArray<eCatcherPieStrip> catcherPieStrips(const ePoint2& leftTop, const ePoint2& size, float progress) {
    eArray<eCatcherPieStrip> strips;
    // Turns percent into degrees with -90 at the top; as y grows downwards, rising angles run
    // clockwise. Progress 0 gives -90, 25 gives 0 (right), 50 gives 90 (bottom) and 100 gives 270
    // (top again).
    float a = progress * 360.0f / 100.0f - 90.0f;
    // Written as a negated range test so that a NaN progress also yields no strips.
    if (!(a >= -90.0f && a <= 270.0f))
        return strips;
    float w = size.x, h = size.y;
    float x0 = leftTop.x, y0 = leftTop.y;
    ePoint2 m(x0 + w * 0.5f, y0 + h * 0.5f);
    ePoint2 top(m.x, y0), topRight(x0 + w, y0), right(x0 + w, m.y), bottomRight(x0 + w, y0 + h);
    ePoint2 bottom(m.x, y0 + h), bottomLeft(x0, y0 + h), left(x0, m.y), topLeft(x0, y0);
    ePoint2 q(m.x + std::cos(a * DEGREES_TO_RADIANS) * w * 0.5f,
              m.y + std::sin(a * DEGREES_TO_RADIANS) * w * 0.5f);
    // Each part runs from its first boundary point round the centre; the quarter from the right
    // centre to the bottom centre is one part passing its corner.
    struct Part {
        float end;
        ePoint2 from, corner, to;
        bool hasCorner;
    };
    // The ends must rise and the last must be 270, the largest angle let through above, so that
    // the loop always meets a part that contains the angle and closes the fill there.
    const Part parts[7] = {
        {-45.0f, top, top, topRight, false},           {0.0f, topRight, topRight, right, false},
        {90.0f, right, bottomRight, bottom, true},     {135.0f, bottom, bottom, bottomLeft, false},
        {180.0f, bottomLeft, bottomLeft, left, false}, {225.0f, left, left, topLeft, false},
        {270.0f, topLeft, topLeft, top, false},
    };
    for (const Part& part : parts) {
        bool last = a <= part.end;
        eCatcherPieStrip strip;
        strip.vertex[0] = part.from;
        strip.vertex[1] = m;
        if (last) {
            // A corner part spans 90 degrees with its corner in the middle. Progress 40 gives 54
            // degrees, past the corner at 45, so the strip is right, centre, bottom right, q;
            // progress 30 gives 18 degrees and stops at q before the corner.
            bool pastCorner = part.hasCorner && a > part.end - 45.0f;
            strip.vertex[2] = pastCorner ? part.corner : q;
            strip.vertex[3] = q;
        } else {
            // Without a corner the last two vertices coincide, so the strip's second triangle has
            // no area and one four-vertex layout serves both kinds of part.
            strip.vertex[2] = part.hasCorner ? part.corner : part.to;
            strip.vertex[3] = part.to;
        }
        strips.push(strip);
        if (last)
            break;
    }
    return strips;
}

eUIHorseCatcher::eUIHorseCatcher() = default;
eUIHorseCatcher::~eUIHorseCatcher() = default;

Actor* eUIHorseCatcher::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    eUINode* bar = getNode("bar");
    if (!bar->isKindOf(&eUIArrayArea::typeInfo))
        errorf("eUIHorseCatcher: node 'bar' of '%s' is not an eUIArrayArea", _rootAssetFilename.c_str());
    _bar = static_cast<eUIArrayArea*>(bar);
    // From here on the bar calls drawChildren of this object for its children.
    _bar->setCustomDrawChildren(this);
    _arrow = getNode("arrow");
    _lasso = getNode("lasso");
    eUINode* button = getNode("btn.img");
    if (theGlobalSettings.wii && button->isKindOf(&eUIImage::typeInfo)) {
        eRef<eMaterial> material = loadClampedMaterial("ui\\crossMenu\\actionButton.tga", 0, false);
        static_cast<eUIImage*>(button)->setMaterial(material.get());
        button->postEdit();
    }
    return result;
}

void eUIHorseCatcher::end(Actor* owner, State* state) {
    // The bar belongs to the asset, which may outlive this screen.
    if (_bar)
        _bar->setCustomDrawChildren(nullptr);
    eUIRoot::end(owner, state);
}

void eUIHorseCatcher::playAsset(const char* effect, bool forward) {
    if (eUIAsset* asset = rootAsset())
        asset->playEffect(eString(effect), forward, false);
}

void eUIHorseCatcher::update(eAnimate* animation) {
    eUIRoot::update(animation);
    follow(getPadPointer());
}

void eUIHorseCatcher::follow(const ePoint2& pointer) {
    ePoint2 p(pointer.x * virtualScreenWidth(), pointer.y * virtualScreenHeight());
    if (_bar) {
        ePoint2 at = _bar->_leftTop;
        // The bar covers three quarters of the remaining distance on each call: from 100 towards
        // 200 it goes to 175, then to 193.75. The step ignores frame time, so the trailing depends
        // on how often update runs.
        _bar->setLeftTop(ePoint2(at.x + 0.75f * (p.x - at.x), at.y + 0.75f * (p.y - at.y)));
    }
    if (_lasso)
        _lasso->setLeftTop(p);
    // The zero vector, the initial value, stands for "no horse position yet"; arrow and button
    // hint are left alone until the script sets another one.
    if (_horsePos.x != 0.0f || _horsePos.y != 0.0f || _horsePos.z != 0.0f) {
        ePoint3 above(_horsePos.x, _horsePos.y, _horsePos.z + 400.0f);
        // Overwrites the world point, raised by 400 units, with its screen position.
        projectToScreen(above, 0.95f);
        if (_arrow)
            _arrow->setLeftTop(ePoint2(above.x, above.y));
        // Needs exactly 100: at 99.9 the effect is played backward. It is requested on every
        // update while a position is set.
        playAsset("show_button", _progress == 100.0f);
    }
}

void eUIHorseCatcher::drawChildren(eDrawContext* context, const eArray<eRef<eRefCounter>>& children,
                                   const eUIRect& clip, float blend) {
    // Children are addressed by index (0 back, 1 gauge, 2 front), so their order in the asset
    // matters. A missing child or one that is not a node gives null and is skipped.
    auto node = [&](int i) -> eUINode* {
        eRefCounter* object = i < children.count() ? children[i].get() : nullptr;
        return object && object->isKindOf(&eUINode::typeInfo) ? static_cast<eUINode*>(object) : nullptr;
    };
    if (eUINode* back = node(0))
        back->draw(context, clip, blend);
    eUINode* gauge = node(1);
    if (gauge && context && gauge->isKindOf(&eUIImage::typeInfo)) {
        auto* image = static_cast<eUIImage*>(gauge);
        ePoint2 scale = gauge->getWorldScale();
        ePoint2 maxSpace = gauge->getMaxSpace();
        ePoint2 size(maxSpace.x * scale.x, maxSpace.y * scale.y);
        ePoint2 leftTop = gauge->getWorldLeftTop();
        eArray<eCatcherPieStrip> strips = catcherPieStrips(leftTop, size, _progress);
        // The width divides both texture coordinates below, so it has to be above zero. An
        // out-of-range progress leaves no strips, and then only back and front appear.
        if (strips.count() > 0 && image->getMaterial() && size.x > 0.0f) {
            context->setMaterial(image->getMaterial(), 0);
            // Immediate drawing bypasses the image's own draw, so the gauge's blend has to be
            // applied here as the alpha of the vertex colour.
            glColor4f(1.0f, 1.0f, 1.0f, gauge->getGlobalBlend());
            for (const eCatcherPieStrip& strip : strips) {
                glBegin(GL_TRIANGLE_STRIP_CODE);
                for (const ePoint2& v : strip.vertex) {
                    glTexCoord2f((v.x - leftTop.x) / size.x, (v.y - leftTop.y) / size.x);
                    glVertex2f(v.x, v.y);
                }
                glEnd();
            }
        }
    }
    if (eUINode* front = node(2))
        front->draw(context, clip, blend);
}

void eUIHorseCatcher::horseSelected(bool selected) {
    playAsset("show_bar", selected);
    _selected = selected;
    // Bar and arrow are opposites: selecting a horse plays the arrow's effect backward, and
    // deselecting brings back arrow and lasso unless _justBar is set.
    showArrow(!selected);
}

void eUIHorseCatcher::showArrow(bool show) {
    // With _justBar a request to show becomes a request to hide, so the arrow's effect still
    // plays, but backward.
    if (_justBar)
        show = false;
    playAsset("show_arrow", show);
    if (show)
        playAsset("lasso", true);
}

void eUIHorseCatcher::setCount(int count) {
    eUINode* node = getNode("counter.txt");
    if (node->isKindOf(&eUITextArea::typeInfo))
        static_cast<eUITextArea*>(node)->setText(eWString::format("%i", count));
}

void eUIHorseCatcher::showCounter(bool show) {
    playAsset("show_counter", show);
}

int eUIHorseCatcher::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        using C = eUIHorseCatcher;
        v->enumBoolProp("justBar", propertyOffset(&C::_justBar), false);
        enumNativeMethod<C>(v, "horseSelected", &C::horseSelected, ST_VOID, {ST_BOOL});
        enumNativeMethod<C>(v, "setProgress", &C::setProgress, ST_VOID, {ST_FLOAT});
        enumNativeMethod<C>(v, "setHorsePos", &C::setHorsePos, ST_VOID, {ST_PT3F});
        enumNativeMethod<C>(v, "showArrow", &C::showArrow, ST_VOID, {ST_BOOL});
        enumNativeMethod<C>(v, "setCount", &C::setCount, ST_VOID, {ST_INT});
        enumNativeMethod<C>(v, "showCounter", &C::showCounter, ST_VOID, {ST_BOOL});
    }
    // The enumeration goes on to the root, so that the inherited properties and methods are listed
    // too.
    return eUIRoot::meta(object, msg);
}
