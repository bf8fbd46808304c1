/*
 * Keeps an icon on the screen above a target in the world and lets the icon manager decide which
 * of several icons may take a press. setParameters supplies the target and the action prefix. On
 * each draw drawChildren projects the target's position, registers the icon with its depth, or
 * unregisters it when it cannot be shown, and draws the children at that depth. update reports the
 * selection to the manager, and processAction asks it before letting presses through. The target
 * is a plain pointer, so it must stay alive until it is replaced.
 */
#include "game/screens/icon_handler.h"

#include "engine/anim/animate.h"
#include "engine/app/application.h"
#include "engine/material/material.h"
#include "engine/render/device/gfx_types.h"
#include "engine/render/draw_context.h"
#include "engine/render/quads.h"
#include "engine/render/screen_text.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/transform.h"
#include "game/rules/ui_icon_manager.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_asset.h"

#include <algorithm>
#include <cmath>
#include <iostream>

E_TABLE_CLASS_RECORD(eUIIconHandler, eUIRoot, eCreate<eUIIconHandler>, eUIIconHandler::meta);

namespace {

constexpr float MARGIN = 0.95f;

} // namespace

eUIIconHandler::eUIIconHandler() = default;

eUIIconHandler::~eUIIconHandler() {
    // The area may live on in the asset, so its pointer back to this object is cleared.
    if (_iconArea)
        _iconArea->setCustomDrawChildren(nullptr);
}

float eUIIconHandler::scaleAt(float distance) {
    // Falls in a straight line from 1 at the camera to 0 at RANGE: a distance of 850 gives 0.5.
    return distance > RANGE ? 0.0f : 1.0f - distance / RANGE;
}

Actor* eUIIconHandler::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    eUINode* icon = getNode(eString("icon"));
    // If "icon" is not an array area the ref stays null, and the methods that use it check for
    // that.
    _iconArea = icon->isKindOf(&eUIArrayArea::typeInfo) ? static_cast<eUIArrayArea*>(icon) : nullptr;
    if (_iconArea) {
        _iconArea->setCustomDrawChildren(this);
        eUINode* first = _iconArea->childCount() > 0 ? _iconArea->child(0) : nullptr;
        if (first && first->isKindOf(&eUIImage::typeInfo))
            if (eMaterial* material = static_cast<eUIImage*>(first)->getMaterial()) {
                // Alpha testing instead of blending keeps the icons' depth order.
                material->flags &= ~eMaterial::BLEND_MASK;
                material->setAlphaTest(true);
            }
    }
    return result;
}

void eUIIconHandler::end(Actor* owner, State* state) {
    // The manager is given this object's address, so the icon is taken out when the screen ends.
    theUIIconManager.unregisterIcon(this);
    eUIRoot::end(owner, state);
}

void eUIIconHandler::setParameters(eTransform* target, const eString& prefix) {
    _target = target;
    _prefix = prefix;
    if (_iconArea) {
        // The area's four actions get the prefix in front: "door" gives "doorPressed".
        // processAction builds the same names, so the suffixes must agree in both places.
        _iconArea->_pressedAction = prefix + "Pressed";
        _iconArea->_depressedAction = prefix + "Depressed";
        _iconArea->_selectAction = prefix + "Selected";
        _iconArea->_deselectAction = prefix + "Deselected";
    }
    _shown = true;
    if (eUIAsset* asset = rootAsset())
        asset->playEffect(eString("show"), true, true);
}

void eUIIconHandler::showIcon(bool shown) {
    _shown = shown;
    if (eUIAsset* asset = rootAsset())
        asset->playEffect(eString("show"), shown, false);
}

bool eUIIconHandler::isIconSelected() const {
    // The selection is an index into the action nodes; it is checked against both ends because it
    // may be negative or past the list.
    const int index = selection();
    return _iconArea && index >= 0 && index < actionNodes().count() &&
           actionNodes()[index] == _iconArea.get();
}

void eUIIconHandler::reportSelection() {
    theUIIconManager.setIconVisible(this, isIconSelected());
}

void eUIIconHandler::update(eAnimate* animation) {
    eUIRoot::update(animation);
    reportSelection();
}

void eUIIconHandler::processAction(const eString& action) {
    // Only presses and releases are held back from an icon that is not on top; selecting and
    // deselecting pass through. An empty prefix turns the check off.
    if (!_prefix.isEmpty() && (action == _prefix + "Pressed" || action == _prefix + "Depressed") &&
        !theUIIconManager.amITop(this)) {
        std::cout << "action " << action.c_str() << "cannot be passed \n" << std::flush;
        return;
    }
    eUIRoot::processAction(action);
}

void eUIIconHandler::drawChildren(eDrawContext* context, const eArray<eRef<eRefCounter>>& children,
                                  const eUIRect& clip, float blend) {
    if (!_target || !_iconArea) {
        theUIIconManager.unregisterIcon(this);
        return;
    }
    const eSRP& srp = _target->getWorldSRP();
    // The offset is rotated with the target, so the icon stays along the target's own z axis and
    // leans when the target tilts.
    ePoint3 point = srp.position + srp.rotation.rotate(ePoint3(0.0f, 0.0f, height));
    // On success point holds screen x and y, and in z the depth used for sorting below.
    if (!projectToScreen(point, MARGIN) || !_shown) {
        _iconArea->setEnabled(false);
        theUIIconManager.unregisterIcon(this);
        return;
    }
    theUIIconManager.registerIcon(this);
    _iconArea->setEnabled(true);
    float distance = 0.0f;
    if (eObserver* observer = theApplication ? theApplication->getObserver() : nullptr) {
        const ePoint3 d = observer->getWorldSRP().position - srp.position;
        // The distance ignores height: offsets of 300 and 400 give 500, hence a scale of about
        // 0.71. Without an observer it stays 0 and the icon has full size.
        distance = std::sqrt(d.x * d.x + d.y * d.y);
    }
    const float s = scaleAt(distance);
    // Stretches depth 0..1 to -1000..1000, so 0.25 gives -500. The manager gets this value and the
    // 2D layer its negative, which ties the order of presses to the order of drawing.
    const float t = std::clamp(point.z, 0.0f, 1.0f) * 2000.0f - 1000.0f;
    theUIIconManager.setIconPriority(this, t);
    const int previous = exchangeDepthFunc(gfx::CMP_LESSEQUAL);
    set2DDepth(-t);
    _iconArea->setLeftTop(ePoint2(point.x, point.y));
    _iconArea->_scale = ePoint2(s, s);
    for (int i = 0; i < children.count(); ++i)
        if (auto* node = dynamic_cast<eUINode*>(children[i].get()))
            node->draw(context, clip, blend);
    // Depth and compare function are shared drawing state; both are put back so that what is drawn
    // next is unaffected.
    set2DDepth(0.0f);
    exchangeDepthFunc(previous);
}

int eUIIconHandler::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        using C = eUIIconHandler;
        auto* v = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<C>(v, "setParameters", &C::setParameters, ST_VOID, {ST_OBJECT, ST_STR});
        enumNativeMethod<C>(v, "showIcon", &C::showIcon, ST_VOID, {ST_BOOL});
        v->enumFloatProp("height", propertyOffset(&C::height), 220.0f);
    }
    return eUIRoot::meta(object, msg);
}
