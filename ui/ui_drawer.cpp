/*
 * Runs the interface for a drawn frame: it keeps the registered screens sorted by priority, fades
 * them, and draws them from low to high, followed by the cursor, the loading screen and the
 * tooltip. begin sets up the proxy that links this drawer to the scene, restart resets the state
 * of a run, and end takes the proxy down again. Within draw(), onPostUpdate settles blends, timers
 * and the tooltip before the screens are drawn. Three sorted threshold lists say below which
 * priority screens are hidden, disabled or locked, and scripts change them through the methods
 * that meta() lists.
 */
#include "ui/ui_drawer.h"

#include "engine/render/draw_context.h"
#include "engine/scene/core/scene.h"
#include "engine/window/pads.h"
#include "io/file_system.h"
#include "platform/fatal_error.h"
#include "platform/log.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "script/vocabulary/option_text.h"
#include "ui/ortho_2d.h"
#include "ui/ui_asset.h"
#include "ui/ui_manager.h"
#include "ui/ui_node.h"
#include "ui/ui_root.h"
#include "ui/ui_screen.h"
#include "ui/ui_text_area.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The cursor fades in or out over this many frames.
constexpr float CURSOR_FADE_FRAMES = 17.0f;
// These limits are compared with timers that grow by frameStep(), so they count in scene steps.
constexpr float TOOLTIP_DELAY = 5.0f;
// A request is withdrawn once the timer passes 2 and may be renewed once it passes 4. Renewal sets
// the timer back to 0, so there is a gap between two requests.
constexpr float POINTER_RENEW_AFTER = 4.0f;
constexpr float POINTER_WITHDRAW_AFTER = 2.0f;
constexpr float WAND_FRAMES = 100.0f;

bool startsWithShow(const eString& name) {
    eString lower = name;
    lower.toLower();
    return lower.startsWith("show_");
}

eUIArrayArea* areaOf(eUINode* node) {
    return node && node->isKindOf(&eUIArrayArea::typeInfo) ? static_cast<eUIArrayArea*>(node) : nullptr;
}

// Null for a missing node or an index past the end. As place and resize take null as well,
// layOutTooltip can address a tooltip's parts without checking them one by one.
eUINode* childOf(eUINode* node, int index) {
    return node && index < node->childCount() ? node->child(index) : nullptr;
}

void place(eUINode* node, const ePoint2& leftTop) {
    if (node)
        node->setLeftTop(leftTop);
}

void resize(eUINode* node, const ePoint2& size) {
    if (node)
        node->setMaxSpaceDeep(size);
}

} // namespace

eUIDrawer theUIDrawer;

eUIDrawer::eUIDrawer() {
    setName(eString("theUIDrawer"));
}

eUIDrawer::~eUIDrawer() = default;

float eUIDrawer::frameStep() {
    // Without a current scene the step is 0, so timers and fades stand still.
    return eScene::current() ? eScene::current()->step : 0.0f;
}

Actor* eUIDrawer::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    _drawProxy = new eDrawProxy(this, false, false);
    _drawProxy->setName(eString("eUIDrawer drawProxy"));
    if (eOrtho2D* ortho = theUIManager.orthoNode())
        ortho->attachChild(_drawProxy.get());
    _begun = true;
    _assetsRead = false;
    // Screens can register before begin or after it: this loop covers the early ones and
    // registerRoot the late ones. One screen that is no overlay is enough to read the assets.
    for (const eUIScreenEntry& entry : _screens)
        if (!entry.screen->isOverlay()) {
            readAssets();
            break;
        }
    if (_reloadOnFocus)
        addFocusCallback(this);
    _forceCursor = false;
    _pointerMode = true;
    return result;
}

// A level without screens reads neither asset, so its file list stays its own.
void eUIDrawer::readAssets() {
    // Set before the files are tried, so one that is not there is not looked for again with the
    // next screen.
    _assetsRead = true;
    // Files are reached only while loading; a level whose streams lack the assets goes without.
    const bool reachable = eFS::isLoadingPhase();
    _cursorAsset = reachable && fileExists(CURSOR_FILE) ? loadUIAsset(CURSOR_FILE) : nullptr;
    // Logged, not shown: a warning box would end an unattended run.
    if (!_cursorAsset)
        eLogf("brak cursor.exui\n");
    _tooltipAsset = reachable && fileExists(TOOLTIP_FILE) ? loadUIAsset(TOOLTIP_FILE) : nullptr;
}

void eUIDrawer::end(Actor* owner, State* state) {
    Gadget::end(owner, state);
    _begun = false;
    _assetsRead = false;
    _cursorAsset = nullptr;
    _tooltipAsset = nullptr;
    _screens.clear();
    _hideThresholds.clear();
    _disableThresholds.clear();
    if (_drawProxy) {
        if (eGroup* parent = _drawProxy->getParent())
            parent->detachChild(_drawProxy.get());
        // The target is cleared before the reference is dropped, so a proxy still held elsewhere
        // no longer points at this drawer.
        _drawProxy->setTarget(nullptr);
        _drawProxy = nullptr;
    }
    if (_reloadOnFocus)
        removeFocusCallback(this);
    _tooltipNode = nullptr;
    _tooltipScreen = nullptr;
    _started = false;
}

void eUIDrawer::restart() {
    _started = true;
    _hideThresholds.clear();
    _disableThresholds.clear();
    _lockThresholds.clear();
    _pointerTimer = 0.0f;
    _tooltipTimer = 0.0f;
    _pointerMode = true;
    _strongWand = false;
    _tooltipShown = false;
    withdrawPadPointer(this);
}

// Places the screen after those of equal priority, so of two equals the later one is drawn on top.
// A 2 added to 1, 2, 3 is pushed to the end and swapped back once, giving 1, 2, 2, 3.
void eUIDrawer::registerRoot(eUIRoot* screen, float priority) {
    int at = 0;
    while (at < _screens.count() && _screens[at].priority <= priority)
        ++at;
    _screens.push(eUIScreenEntry{screen, priority});
    for (int i = _screens.count() - 1; i > at; --i)
        std::swap(_screens[i], _screens[i - 1]);
    if (_begun && !_assetsRead && !screen->isOverlay())
        readAssets();
}

bool eUIDrawer::isRegistered(const eUIRoot* screen) const noexcept {
    for (const eUIScreenEntry& entry : _screens)
        if (entry.screen == screen)
            return true;
    return false;
}

void eUIDrawer::unregisterRoot(const eUIRoot* screen) noexcept {
    // Runs from the end, so removing an entry does not shift one still to be checked, and a screen
    // registered twice loses both entries.
    for (int i = _screens.count() - 1; i >= 0; --i)
        if (_screens[i].screen == screen)
            _screens.removeAt(i);
    if (_tooltipScreen == screen) {
        _tooltipScreen = nullptr;
        _tooltipNode = nullptr;
    }
}

float eUIDrawer::startLoadingScreen() {
    withdrawPadPointer(this);
    return _loadingScreen ? _loadingScreen->show() : 0.0f;
}

void eUIDrawer::endLoadingScreen() {
    if (_loadingScreen)
        _loadingScreen->hide();
}

// The lists rise, so the last threshold is the highest and decides alone. With 10 and 20 set, a
// screen at 15 is affected until 20 is removed; one at exactly 20 is not.
bool eUIDrawer::isBelow(const eArray<float>& thresholds, float priority) noexcept {
    return thresholds.count() > 0 && priority < thresholds[thresholds.count() - 1];
}

// Equal values are kept side by side, so two hides at one priority need two reveals.
void eUIDrawer::insertThreshold(eArray<float>& thresholds, float priority) {
    int at = 0;
    while (at < thresholds.count() && thresholds[at] <= priority)
        ++at;
    thresholds.push(priority);
    for (int i = thresholds.count() - 1; i > at; --i)
        std::swap(thresholds[i], thresholds[i - 1]);
}

void eUIDrawer::removeThreshold(eArray<float>& thresholds, float priority) {
    // The float is matched exactly and one entry goes, so the caller must pass the same value it
    // set; an unknown value changes nothing.
    for (int i = 0; i < thresholds.count(); ++i)
        if (thresholds[i] == priority) {
            thresholds.removeAt(i);
            return;
        }
}

void eUIDrawer::hideAllBelow(float priority) {
    insertThreshold(_hideThresholds, priority);
    withdrawPadPointer(this);
}

void eUIDrawer::revealAllBelow(float priority) {
    removeThreshold(_hideThresholds, priority);
}

void eUIDrawer::disableAllBelow(float priority) {
    insertThreshold(_disableThresholds, priority);
    if (_tooltipShown && _tooltipScreen && priorityOf(_tooltipScreen) < priority)
        setTooltipSource(_tooltipScreen, _tooltipNode.get(), false);
}

void eUIDrawer::enableAllBelow(float priority) {
    removeThreshold(_disableThresholds, priority);
}

void eUIDrawer::lockAllBelow(float priority) {
    insertThreshold(_lockThresholds, priority);
}

void eUIDrawer::unlockAllBelow(float priority) {
    removeThreshold(_lockThresholds, priority);
}

float eUIDrawer::priorityOf(const eUIRoot* screen) const {
    return screen ? screen->_priority : 0.0f;
}

// Remembers the last show_ effect played forwards and forgets it when a show_ effect is played
// backwards. The name is noted even without a cursor asset.
void eUIDrawer::playCursorEffect(eString name, bool forward, bool restart) {
    if (startsWithShow(name))
        _currentCursorEffect = forward ? name : eString();
    if (_cursorAsset)
        _cursorAsset->playEffect(name, forward, restart);
}

// Goes to the asset directly, because playCursorEffect would clear the remembered name and
// restoreCursor could not bring the effect back.
void eUIDrawer::switchCursorToNormal() {
    if (!_currentCursorEffect.isEmpty() && _cursorAsset)
        _cursorAsset->playEffect(_currentCursorEffect, false, false);
}

void eUIDrawer::restoreCursor() {
    if (!_currentCursorEffect.isEmpty() && _cursorAsset)
        _cursorAsset->playEffect(_currentCursorEffect, true, false);
}

void eUIDrawer::cursorGotWand(float t) {
    wand(t, false);
}

void eUIDrawer::cursorGotWandStrong(float t) {
    wand(t, true);
}

void eUIDrawer::wand(float t, bool strong) {
    // A call with t = 0 starts the flight; after that drawCursor calls this with a growing t until
    // it reaches 1.
    if (t == 0.0f) {
        _wandTime = 0.0f;
        playCursorEffect(eString("got_wand_stars"), true, false);
        if (strong) {
            _strongWand = true;
            playCursorEffect(eString("resize_wand"), true, false);
        }
    }
    if (t < 1.0f) {
        _pointerMode = false;
        const ePoint2 pointer = getPadPointer();
        // Circles in on the pointer: the centre moves from (0.5, 0.5) to the pointer while the
        // radius shrinks from 0.5 to 0. At t = 0.5 with the pointer at (0.8, 0.4), the centre is
        // (0.65, 0.45) and the radius 0.25. A turn takes about 31 steps, as the angle is _wandTime
        // / 5.
        const float a = _wandTime / 5.0f;
        const float rest = 0.5f * (1.0f - t);
        _cursorPosition =
            ePoint2(pointer.x * t + rest + rest * std::sin(a), pointer.y * t + rest + rest * std::cos(a));
    } else {
        _pointerMode = true;
        playCursorEffect(eString("got_wand_stars"), false, false);
        if (strong)
            playCursorEffect(eString("resize_wand"), false, false);
    }
}

void eUIDrawer::addHoldTime(float amount) {
    _pointerTimer += amount;
    // Updates at once, so a request held past its limit is withdrawn without waiting for the next
    // draw; the fades and the other timers take an extra step as well.
    onPostUpdate();
}

void eUIDrawer::renewPointerRequest() {
    if (!isPadPointerRequested() && _pointerTimer > POINTER_RENEW_AFTER) {
        requestPadPointer(this);
        _pointerTimer = 0.0f;
    }
}

bool eUIDrawer::isCursorWanted() const {
    // The topmost screen is not asked; overlays are no screens here.
    bool topmost = true;
    for (int i = _screens.count() - 1; i >= 0; --i) {
        const eUIRoot* screen = _screens[i].screen;
        if (screen->isOverlay())
            continue;
        if (!topmost && screen->wantsCursor() && screen->isSteeringEnabled())
            return true;
        topmost = false;
    }
    return false;
}

void eUIDrawer::onPostUpdate() {
    const float s = frameStep();
    for (const eUIScreenEntry& entry : _screens) {
        eUIRoot* screen = entry.screen;
        const bool hidden = isBelow(_hideThresholds, entry.priority) || !screen->isVisible();
        // The blend moves by 0.1 per step, so a full fade takes ten steps, but steering is cut at
        // once, while a hidden screen is still fading.
        screen->setBlend(std::clamp(screen->getBlend() + (hidden ? -0.1f : 0.1f) * s, 0.0f, 1.0f));
        screen->setSteeringEnabled(!hidden && !isBelow(_disableThresholds, entry.priority));
        screen->setInputLocked(isBelow(_lockThresholds, entry.priority));
    }
    if (_cursorAsset)
        _cursorAsset->update(s);
    if (_tooltipAsset)
        _tooltipAsset->update(s);
    if (_tooltipShown)
        placeTooltip();
    // Rises or falls by 1/17 per step, so at step 1 the cursor needs 17 updates from unseen to
    // full.
    const float fade = (isCursorWanted() || _forceCursor ? s : -s) / CURSOR_FADE_FRAMES;
    _cursorAlpha = std::clamp(_cursorAlpha + fade, 0.0f, 1.0f);
    _pointerTimer += s;
    _tooltipTimer += s;
    if (_tooltipScreen) {
        const float priority = priorityOf(_tooltipScreen);
        for (const eArray<float>* thresholds : {&_hideThresholds, &_lockThresholds, &_disableThresholds})
            if (_tooltipScreen && isBelow(*thresholds, priority))
                setTooltipSource(_tooltipScreen, _tooltipNode.get(), false);
    }
    // The timer restarts when a node with a tooltip is entered, so the delay counts from the
    // latest one. The layout comes before the effect, so the tooltip appears at its final size.
    if (_tooltipTimer > TOOLTIP_DELAY && !_tooltipShown && _tooltipNode) {
        _tooltipShown = true;
        layOutTooltip();
        if (_tooltipAsset)
            _tooltipAsset->playEffect(eString("show"), true, false);
    }
    if (isPadPointerRequested() && _pointerTimer > POINTER_WITHDRAW_AFTER)
        withdrawPadPointer(this);
}

// Entering a node without tooltip text changes nothing. Leaving the current source forgets it,
// whereas leaving some other node keeps the source and restarts its delay; both take the tooltip
// down.
void eUIDrawer::setTooltipSource(eUIRoot* screen, eUINode* node, bool enter) {
    if (enter) {
        if (!node || node->getTooltip().isEmpty())
            return;
        _tooltipNode = node;
        _tooltipScreen = screen;
        _tooltipTimer = 0.0f;
        return;
    }
    if (node && node == _tooltipNode.get()) {
        _tooltipNode = nullptr;
        _tooltipScreen = nullptr;
    } else {
        _tooltipTimer = 0.0f;
    }
    _tooltipShown = false;
    if (_tooltipAsset)
        _tooltipAsset->playEffect(eString("show"), false, false);
}

void eUIDrawer::setTooltipAsset(eUIAsset* asset) {
    _tooltipAsset = asset;
}

void eUIDrawer::setCursorAsset(eUIAsset* asset) {
    _cursorAsset = asset;
}

void eUIDrawer::layOutTooltip() {
    eUINode* root = _tooltipAsset && _tooltipAsset->rootCount() > 0 ? _tooltipAsset->root(0) : nullptr;
    eUIArrayArea* r = areaOf(root);
    if (!r || !_tooltipNode)
        return;
    // Starts from a fixed size to measure the text, then fits the box to it: text of 120.6 by 30
    // gives 120 + 40 = 160 by 30 + 25 = 55.
    resize(r, ePoint2(250.0f, 75.0f));
    eUINode* frame = childOf(r, 0);
    eUINode* text = childOf(r, 1);
    ePoint2 textSize(0.0f, 0.0f);
    if (text && text->isKindOf(&eUITextArea::typeInfo)) {
        static_cast<eUITextArea*>(text)->setTag(_tooltipNode->getTooltip());
        textSize = text->getContentSize();
    }
    const float w = float(int(textSize.x)) + 40.0f, h = float(int(textSize.y)) + 25.0f;
    resize(r, ePoint2(w, h));
    // Children 0 and 2 of the frame are two sets of pieces with borders 16 wide. For a 160 by 55
    // box the right column stands at x 144, the bottom row at y 39, and the stretched borders are
    // 128 wide or 23 high.
    eUINode* a = childOf(frame, 0);
    eUINode* b = childOf(frame, 2);
    place(childOf(a, 1), ePoint2(0.0f, h - 16.0f));
    place(childOf(a, 2), ePoint2(w - 16.0f, h - 16.0f));
    place(childOf(a, 3), ePoint2(w - 16.0f, 0.0f));
    place(childOf(a, 4), ePoint2(w - 16.0f, 16.0f));
    resize(childOf(a, 4), ePoint2(16.0f, h - 32.0f));
    resize(childOf(a, 5), ePoint2(16.0f, h - 32.0f));
    resize(childOf(a, 6), ePoint2(w - 32.0f, h));
    place(childOf(b, 1), ePoint2(0.0f, h - 16.0f));
    place(childOf(b, 2), ePoint2(w - 16.0f, 0.0f));
    place(childOf(b, 3), ePoint2(w - 16.0f, h - 16.0f));
    resize(childOf(b, 4), ePoint2(16.0f, h - 32.0f));
    place(childOf(b, 5), ePoint2(w - 16.0f, 16.0f));
    resize(childOf(b, 5), ePoint2(16.0f, h - 32.0f));
    resize(childOf(b, 6), ePoint2(w - 32.0f, 16.0f));
    place(childOf(b, 7), ePoint2(16.0f, h - 16.0f));
    resize(childOf(b, 7), ePoint2(w - 32.0f, 16.0f));
    const float cx = _cursorPosition.x, cy = _cursorPosition.y;
    const float halfW = uiScreenWidth() / 2.0f, halfH = uiScreenHeight() / 2.0f;
    // The quarter of the screen is picked here once per showing, while placeTooltip runs in later
    // updates too, so the box does not jump to the cursor's other side when the cursor crosses the
    // middle.
    if (cx < halfW && cy < halfH)
        _tooltipQuadrant = 0;
    else if (cx >= halfW && cy < halfH)
        _tooltipQuadrant = 1;
    else if (cx < halfW && cy >= halfH)
        _tooltipQuadrant = 2;
    else if (cx >= halfW && cy >= halfH)
        _tooltipQuadrant = 3;
    placeTooltip();
}

void eUIDrawer::placeTooltip() {
    eUINode* root = _tooltipAsset && _tooltipAsset->rootCount() > 0 ? _tooltipAsset->root(0) : nullptr;
    if (!root)
        return;
    const ePoint2 box = root->getMaxSpace();
    const float w = box.x, h = box.y, W = uiScreenWidth(), H = uiScreenHeight();
    // Quadrants 1 and 3 have the larger x, 2 and 3 the larger y; there the box lies on the
    // cursor's smaller side. It is then kept inside the edge it opens towards: on a screen 1024
    // wide, a box 160 wide at x 950 in quadrant 0 moves to 864.
    const bool left = _tooltipQuadrant == 1 || _tooltipQuadrant == 3;
    const bool up = _tooltipQuadrant >= 2;
    float x = left ? _cursorPosition.x - w : _cursorPosition.x;
    float y = up ? _cursorPosition.y - h : _cursorPosition.y;
    if (!left && x + w > W)
        x = W - w;
    if (left && x < 0.0f)
        x = 0.0f;
    if (!up && y + h > H)
        y = H - h;
    if (up && y < 0.0f)
        y = 0.0f;
    root->setLeftTop(ePoint2(x, y));
}

void eUIDrawer::drawCursor(eDrawContext* context) {
    if (!(_cursorAlpha > 0.0f) || !_cursorAsset)
        return;
    const bool down = isPadButtonDown(0);
    if (!_cursorPressed && down) {
        playCursorEffect(eString("pressed"), true, false);
        _cursorPressed = true;
    }
    if (_cursorPressed && !down) {
        playCursorEffect(eString("pressed"), false, false);
        _cursorPressed = false;
    }
    if (_pointerMode) {
        _cursorPosition = getPadPointer();
    } else {
        // The flight clock runs here, so the flight waits while the cursor is faded out.
        _wandTime += frameStep();
        wand(_wandTime / WAND_FRAMES, _strongWand);
    }
    // Up to here the position is a fraction of the screen; the tooltip code relies on the scaled
    // value.
    _cursorPosition = ePoint2(_cursorPosition.x * uiScreenWidth(), _cursorPosition.y * uiScreenHeight());
    if (_cursorAsset->rootCount() > 0)
        _cursorAsset->root(0)->setLeftTop(_cursorPosition);
    _cursorAsset->draw(context, 0.0f, 0.0f, uiScreenWidth(), uiScreenHeight(), _cursorAlpha);
}

void eUIDrawer::draw(eSceneDraw& context) {
    if (_preDraw)
        _preDraw->onPreDrawInterface();
    onPostUpdate();
    theUIManager.updateFade();
    auto* drawContext = dynamic_cast<eDrawContext*>(&context);
    if (drawContext) {
        // The fog colour is overridden with 0 for the interface and the override is lifted at the
        // end, so it does not reach what is drawn later.
        drawContext->setFogColorOverride(true);
        drawContext->setOverrideFogColor(0);
    }
    for (int i = 0; i < _screens.count(); ++i)
        _screens[i].screen->draw(drawContext);
    drawCursor(drawContext);
    if (_loadingScreen)
        _loadingScreen->draw(context);
    if (_tooltipAsset)
        _tooltipAsset->draw(drawContext, 0.0f, 0.0f, uiScreenWidth(), uiScreenHeight(), 1.0f);
    if (drawContext)
        drawContext->setFogColorOverride(false);
}

void eUIDrawer::focusRegained() {
    if (!_reloadOnFocus || !_started)
        return;
    for (int i = 0; i < _screens.count(); ++i) {
        eUIRoot* screen = _screens[i].screen;
        // Blocked state and owner are read before end() and begin() run, so they tell how the
        // screen stood before the reload. An unblocked screen then replays its last effect.
        const bool blocked = screen->isDrawBlocked();
        Actor* owner = screen->owner();
        screen->end(owner, nullptr);
        screen->begin(owner, nullptr);
        screen->restart();
        if (!blocked && !screen->getLastEffect().isEmpty())
            screen->playEffect(screen->getLastEffect(), screen->getLastDirection(), true);
    }
}

int eUIDrawer::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "parseOption") {
        auto* drawer = static_cast<eUIDrawer*>(object);
        eString option;
        if (!drawer || !optionText(msg, option))
            return -1;
        drawer->_interfaceEditor = false;
        if (option.startsWith("-uireload")) {
            drawer->_reloadOnFocus = true;
            return 1;
        }
        if (option.startsWith("-ied")) {
            drawer->_interfaceEditor = true;
            return 1;
        }
        return -1;
    }
    if (msg->name() == "enum") {
        using D = eUIDrawer;
        auto* visitor = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<D>(visitor, "hideAllBelow", &D::hideAllBelow, ST_VOID, {ST_FLOAT});
        enumNativeMethod<D>(visitor, "revealAllBelow", &D::revealAllBelow, ST_VOID, {ST_FLOAT});
        enumNativeMethod<D>(visitor, "disableAllBelow", &D::disableAllBelow, ST_VOID, {ST_FLOAT});
        enumNativeMethod<D>(visitor, "enableAllBelow", &D::enableAllBelow, ST_VOID, {ST_FLOAT});
        enumNativeMethod<D>(visitor, "lockAllBelow", &D::lockAllBelow, ST_VOID, {ST_FLOAT});
        enumNativeMethod<D>(visitor, "unlockAllBelow", &D::unlockAllBelow, ST_VOID, {ST_FLOAT});
        enumNativeMethod<D>(visitor, "startLoadingScreen", &D::startLoadingScreen, ST_FLOAT, {});
        enumNativeMethod<D>(visitor, "cursorGotWand", &D::cursorGotWand, ST_VOID, {ST_FLOAT});
        enumNativeMethod<D>(visitor, "cursorGotWandStrong", &D::cursorGotWandStrong, ST_VOID, {ST_FLOAT});
        enumNativeMethod<D>(visitor, "forceCursorDisplay", &D::forceCursorDisplay, ST_VOID, {ST_BOOL});
        // The type list must follow the C++ parameters in order: the name, then the forward and
        // restart flags.
        enumNativeMethod<D>(visitor, "playCursorEffect", &D::playCursorEffect, ST_VOID,
                            {ST_STR, ST_BOOL, ST_BOOL});
        enumNativeMethod<D>(visitor, "endLoadingScreen", &D::endLoadingScreen, ST_VOID, {});
        enumNativeMethod<D>(visitor, "switchCursorToNormal", &D::switchCursorToNormal, ST_VOID, {});
        enumNativeMethod<D>(visitor, "restoreCursor", &D::restoreCursor, ST_VOID, {});
    }
    // An enum message comes through here too, so the base class can add its own methods after
    // these.
    return Gadget::typeInfo.handler()(object, msg);
}
