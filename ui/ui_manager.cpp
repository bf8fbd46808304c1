/*
 * Owns the scene branch under which the user interface hangs: an orthographic root, an environment
 * that carries the fade, one group for each player and a common group. begin builds the branch,
 * restart attaches it to the application's scene, and end or the destructor lets it go. Script
 * calls arrive through meta; setVisible just picks a target that updateFade then approaches step
 * by step. The link and the opacity hook let other code supply player information and follow the
 * fade.
 */
#include "ui/ui_manager.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/static_switch.h"
#include "engine/window/pads.h"
#include "engine/window/window.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ortho_2d.h"
#include "ui/ui_screen.h"

#include <algorithm>
#include <iostream>

namespace {

constexpr eErrorSite NOT_FROM_ACTOR{"uiManager", 163};

eUIManagerLink theDefaultLink;
// Not null at any time, because setUIManagerLink puts the default back when given null;
// uiManagerLink can therefore dereference it unchecked.
eUIManagerLink* theLink = &theDefaultLink;
eFullScreenOpacityHook theOpacityHook = nullptr;

} // namespace

eUIManagerLink::~eUIManagerLink() = default;

bool eUIManagerLink::isMPMode() {
    return false;
}

// With the default link no actor has a player, so getGroupForActor settles on the common group.
int eUIManagerLink::playerIndexOfHero(const eObject*) {
    return -1;
}

eUIManagerLink& uiManagerLink() {
    return *theLink;
}

void setUIManagerLink(eUIManagerLink* link) {
    theLink = link ? link : &theDefaultLink;
}

void setFullScreenOpacityHook(eFullScreenOpacityHook hook) noexcept {
    theOpacityHook = hook;
}

eUIManager theUIManager;

eUIManager::eUIManager() {
    setName(eString("theUIManager"));
}

eUIManager::~eUIManager() {
    release();
}

Actor* eUIManager::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (theApplication)
        theApplication->addPostUpdateCallback(this);
    // Drops what an earlier begin built, since the groups below are appended and would otherwise
    // pile up.
    release();
    _orthoNode = new eOrtho2D;
    _orthoNode->setName(eString("OrthoNode"));
    _orthoNode->setPostProcess(true);
    auto* environment = new eEnvironment(eString("UI Enviroment"));
    _orthoNode->attachChild(environment);
    _environment = environment;
    const bool twoPlayers = uiManagerLink().isMPMode();
    if (twoPlayers) {
        _switchNode = new eStaticSwitch;
        _switchNode->setName(eString("UI Switch Node"));
        environment->attachChild(_switchNode.get());
    } else {
        // With one player the environment itself stands in for the switch, so the loop below can
        // attach groups the same way in both cases.
        _switchNode = environment;
    }
    for (int i = 0; i < (twoPlayers ? 2 : 1); ++i) {
        eRef<eGroup> group(new eGroup(eString::format("UI group for player %d", i)));
        _groups.push(group);
        _switchNode->attachChild(group.get());
    }
    // Has to be pushed last, because getGroupForActor takes the last entry as the common group. It
    // hangs on the environment directly, so the player switch does not govern it.
    eRef<eGroup> common(new eGroup(eString("UI Common Group")));
    _groups.push(common);
    environment->attachChild(common.get());
    return result;
}

void eUIManager::release() {
    _groups.clear();
    _switchNode = nullptr;
    _orthoNode = nullptr;
    _environment = nullptr;
}

void eUIManager::end(Actor* owner, State* state) {
    release();
    if (theApplication)
        theApplication->removePostUpdateCallback(this);
    Gadget::end(owner, state);
}

void eUIManager::restart() {
    _visibility = 1.0f;
    attachToScene(theApplication ? theApplication->scene.get() : nullptr);
}

void eUIManager::attachToScene(eGroup* scene) {
    if (!_orthoNode || !scene)
        return;
    // The UI is the scene's last branch, so it is drawn over everything and found by name.
    if (eGroup* parent = _orthoNode->getParent()) {
        // Nothing to do when the branch is already last. Otherwise it is detached even from the
        // same scene, so that attaching it again moves it behind children added since.
        if (parent == scene && scene->child(scene->childCount() - 1) == _orthoNode.get())
            return;
        parent->detachChild(_orthoNode.get());
    }
    scene->attachChild(_orthoNode.get());
}

void eUIManager::onPostUpdate() {
    if (isPadButtonDown(KF_R1_BUTTON))
        std::cout << " KF_R1 pressed" << std::endl;
}

eGroup* eUIManager::getGroupForActor(const eObject* actor, bool forced) const {
    if (_groups.count() == 0)
        return nullptr;
    eGroup* common = _groups[_groups.count() - 1].get();
    // A forced request ignores the actor and is the one case where the override group counts.
    if (forced)
        return _overrideGroup ? _overrideGroup : common;
    int player = uiManagerLink().playerIndexOfHero(actor);
    // The common group is last: only the ones before it are players'.
    return player >= 0 && player < _groups.count() - 1 ? _groups[player].get() : common;
}

// Moves the opacity towards the target by a tenth of the scene step: from 0.5 towards 1 with a
// step of 1 it becomes 0.6. setVisible and restart set the target to 0 or 1, so the clamp makes
// the last step land on it exactly. Without a current scene the step is 0, yet the hook is still
// told the value.
void eUIManager::updateFade() {
    if (!_environment)
        return;
    const float alpha = _environment->getAlpha();
    const float sign = alpha > _visibility ? -1.0f : alpha < _visibility ? 1.0f : 0.0f;
    const float step = eScene::current() ? eScene::current()->step : 0.0f;
    const double next = double(alpha) + double(step) * double(0.1f) * double(sign);
    const float faded = float(std::clamp(next, 0.0, 1.0));
    _environment->setAlpha(faded);
    if (theOpacityHook)
        theOpacityHook(faded);
}

float eUIManager::getOrthoW() {
    return uiScreenWidth();
}

float eUIManager::getOrthoH() {
    return uiScreenHeight();
}

float eUIManager::getAspect() {
    return aspectRatio();
}

void eUIManager::setAspect(int w, int h) {
    setAspectRatio(w, h);
}

void eUIManager::setVisible(bool visible) {
    _visibility = visible ? 1.0f : 0.0f;
}

int eUIManager::meta(eObject* object, eMsg* msg) {
    // After listing its own methods this falls through to the base handler, so that inherited ones
    // are listed too.
    if (msg->name() == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        visitor->enumMessage("setSender", nullptr);
        enumNativeMethod<eUIManager>(visitor, "getOrthoW", &eUIManager::getOrthoW, ST_FLOAT, {});
        enumNativeMethod<eUIManager>(visitor, "getOrthoH", &eUIManager::getOrthoH, ST_FLOAT, {});
        enumNativeMethod<eUIManager>(visitor, "getAspect", &eUIManager::getAspect, ST_FLOAT, {});
        enumNativeMethod<eUIManager>(visitor, "setAspect", &eUIManager::setAspect, ST_VOID, {ST_INT, ST_INT});
        enumNativeMethod<eUIManager>(visitor, "setVisible", &eUIManager::setVisible, ST_VOID, {ST_BOOL});
    } else if (object && msg->name() == "setSender") {
        eObject* sender = msg->sender();
        if (!sender || !sender->isKindOf(&Actor::typeInfo))
            eErrorfAt(NOT_FROM_ACTOR, "setSender can be called only from character actor");
        // The sender is stored after its kind has been checked. Returning 1 here ends the message
        // without passing it to the base handler.
        static_cast<eUIManager*>(object)->_sender = sender;
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}
