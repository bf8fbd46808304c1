/*
 * Lets the player stroke, feed and brush an avatar, and lowers three needs kept as persistent
 * floats, where 0 means cared for. Button actions reach processAction, which opens menus, starts
 * drags and prepares strokes; step then moves the held item, the brushing targets and the hearts.
 * Script calls complete the cycle: startStroking begins a stroke, and finishEating lifts the lock
 * that tryFeeding sets. Action sets, draggable item sets and particle slots are matched by index,
 * so their order must agree.
 */
#include "game/screens/grooming_activities.h"

#include "engine/anim/animate.h"
#include "engine/render/screen_text.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/environment.h"
#include "engine/window/pads.h"
#include "engine/window/window.h"
#include "engine/world/al_box.h"
#include "gadgets/hero/extra_albox.h"
#include "game/framework/progress/level_list.h"
#include "io/resource_cache.h"
#include "lang/msg.h"
#include "lang/random.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_asset.h"
#include "ui/ui_drawer.h"
#include "ui/ui_particles.h"
#include "ui/ui_text_area.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

E_TABLE_CLASS_RECORD(eUIGroomingActivities, eUIRoot, eCreate<eUIGroomingActivities>,
                     eUIGroomingActivities::meta);

namespace {

// Persistent float numbers of the food stocks, read and written through need and setNeed just like
// the three needs.
constexpr int PF_APPLES = 101;
constexpr int PF_CARROTS = 102;
constexpr int PF_SUGAR = 103;
// tryFeeding disables below this priority and finishEating enables below it, so both must use the
// same value.
constexpr float EATING_PRIORITY = 21.0f;

// 120 becomes 100 and -5 becomes 0; NaN fails both comparisons and ends at the last 0.
float clampNeed(float value) {
    // NaN counts as cared for.
    return value > 100.0f ? 100.0f : value >= 0.0f ? value : 0.0f;
}

// Null children are left out, so an index in the list can be lower than the child's index in the
// node. A null node gives an empty list.
void childrenOf(eUINode* node, eArray<eRef<eUINode>>& into) {
    into.clear();
    if (!node)
        return;
    for (int i = 0; i < node->childCount(); ++i)
        if (eUINode* child = node->child(i))
            into.push(eRef<eUINode>(child));
}

// Null for a missing node or one that is not an xref, so callers need only one test.
eUIAsset* assetOf(eUINode* node) {
    return node && node->isKindOf(&eUIXrefNode::typeInfo) ? static_cast<eUIXrefNode*>(node)->asset()
                                                          : nullptr;
}

bool endsWith(const eString& text, const char* tail) {
    // The length is compared first; otherwise a text shorter than the tail would make the pointer
    // start before the text.
    std::size_t n = std::strlen(tail), length = std::strlen(text.c_str());
    return length >= n && std::strcmp(text.c_str() + length - n, tail) == 0;
}

bool startsWith(const eString& text, const eString& head) {
    return std::strncmp(text.c_str(), head.c_str(), std::strlen(head.c_str())) == 0;
}

} // namespace

eUIGroomingActivities::eUIGroomingActivities() = default;
eUIGroomingActivities::~eUIGroomingActivities() = default;

float eUIGroomingActivities::need(int pf) {
    return theGame.getPersistentFloat(pf);
}

void eUIGroomingActivities::setNeed(int pf, float value) {
    theGame.setPersistentFloat(pf, value);
}

void eUIGroomingActivities::playAsset(const eString& effect, bool forward, bool restart) {
    if (eUIAsset* asset = rootAsset())
        asset->playEffect(effect, forward, restart);
}

bool eUIGroomingActivities::assetPlaying(const char* effect) {
    eUIAsset* asset = rootAsset();
    return asset && asset->isPlayingEffect(eString(effect));
}

Actor* eUIGroomingActivities::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    _iconShown = false;
    _activityEnabled.clear();
    _activityNodes.clear();
    // Only the hero's screen looks these two up. Elsewhere they may be null, and step tests them
    // before use.
    if (owner && owner->getName() == "$hero") {
        _exclamationIconNode = getNode("exclamationIcon");
        _postExclamationNode = getNode("postExclamation");
    }
    _activitiesNode = getNode("activities");
    _targetNode = getNode("target");
    childrenOf(_activitiesNode.get(), _activityNodes);
    // _activityEnabled runs parallel to _activityNodes, so both must always be rebuilt together.
    for (int i = 0; i < _activityNodes.count(); ++i)
        _activityEnabled.push(true);
    _actionsNode = getNode("actions");
    childrenOf(_actionsNode.get(), _actionNodes);
    // The i-th child here holds the draggable items of the i-th child of "actions".
    _actionsMovingNode = getNode("actionsMoving");
    childrenOf(_actionsMovingNode.get(), _movingNodes);
    for (const eRef<eUINode>& moving : _movingNodes)
        moving->setBlend(0.0f);
    // Starts with the first set; openActionMenu replaces both lists when a set is opened.
    childrenOf(_movingNodes.count() > 0 ? _movingNodes[0].get() : nullptr, _menuItems);
    childrenOf(_actionNodes.count() > 0 ? _actionNodes[0].get() : nullptr, _menuButtons);
    _currentActions = eString();
    _menuShown = _menuPending = _dragging = _targetHovered = false;
    _heldIndex = _selectedActionSet = -1;
    loadParticleSlots();
    buildSmallHearts(*this, HEART_COUNT, _hearts);
    collectNodes();
    return result;
}

void eUIGroomingActivities::loadParticleSlots() {
    _slots.clear();
    const eString names[PARTICLE_SLOTS] = {_brushingParticle, _feedingParticle, eString(), eString()};
    // brushStroke picks a slot by action set index, so every name adds one, even when it is empty
    // or its file fails. Skipping one would shift the slots after it.
    for (const eString& name : names) {
        eGroomingParticleSlot slot;
        if (!name.isEmpty()) {
            eRef<eRefCounter> loaded = theFactory.getUnique(name.c_str(), loadGroupFromFile);
            if (!loaded || !loaded->isKindOf(&eNode::typeInfo)) {
                warningf("eUIGroomingActivities: the particle file '%s' holds no scene node; its slot stays "
                         "empty.",
                         name.c_str());
            } else {
                auto* emitter = static_cast<eNode*>(loaded.get());
                // The emitter gets a transform of its own, so brushStroke can move it to the point
                // that was hit.
                slot.transform = new eTransform;
                eGroup* env = getGlobalEnv();
                if (env)
                    slot.transform->attachTo(env, -1);
                emitter->attachTo(slot.transform.get(), -1);
                slot.emitter = loaded;
                // Ends the emission right after loading; brushStroke restarts it when a stroke
                // hits.
                if (const eUIParticleLink* link = uiParticleLink())
                    if (eIUIParticleSystem* system = link->systemOf ? link->systemOf(loaded.get()) : nullptr)
                        system->finishEmit();
            }
        }
        _slots.push(slot);
    }
}

void eUIGroomingActivities::restart() {
    eUIRoot::restart();
    _spawnTimer = _clock = 0.0f;
    _heartInterval = 10.0f;
    _stroking = _postExclamation = _menuShown = _menuPending = _dragging = _targetHovered = false;
    _heldIndex = _selectedActionSet = -1;
    showNodes(false);
    // Every activity is enabled again, whatever activateNode has switched off.
    _activityEnabled.clear();
    for (int i = 0; i < _activityNodes.count(); ++i)
        _activityEnabled.push(true);
    // 0 makes step begin again at 100 when the icon is next shown.
    _exclamationDuration = 0.0f;
    _currentActions = eString();
    _movingEnabled = true;
    _exitGrooming = false;
    _transformNodes.clear();
    _eatingLock = false;
    _actionsShown = _nodesShown = false;
    _curveSpeed = 20.0f;
    _curveSpread = 400.0f;
    // A default curve; setUpCurves can replace it, together with the speed and spread.
    _curve.p[0] = ePoint2(0.0f, 0.0f);
    _curve.p[1] = ePoint2(50.0f, 200.0f);
    _curve.p[2] = ePoint2(150.0f, 50.0f);
    _curve.p[3] = ePoint2(200.0f, 150.0f);
}

// A name without a node counts as disabled.
bool eUIGroomingActivities::activityEnabled(const char* name) const {
    for (int i = 0; i < _activityNodes.count(); ++i)
        if (_activityNodes[i]->_name == name)
            return _activityEnabled[i];
    return false;
}

// Sets only the flag; the icons follow at the next showNodes(true). An unknown name changes
// nothing.
void eUIGroomingActivities::activateNode(const eString& name, bool on) {
    for (int i = 0; i < _activityNodes.count(); ++i)
        if (_activityNodes[i]->_name == name)
            _activityEnabled[i] = on;
}

// heart1 is stroking, heart2 feeding and heart3 brushing; the other methods that draw a gauge rely
// on the same pairing.
void eUIGroomingActivities::showGauges() {
    showHeartGauge(getNode("heart1.fill"), need(_pfStroking));
    showHeartGauge(getNode("heart2.fill"), need(_pfFeeding));
    showHeartGauge(getNode("heart3.fill"), need(_pfBrushing));
}

void eUIGroomingActivities::showNodes(bool show) {
    if (!show) {
        _nodesShown = false;
        _menuShown = false;
        for (const char* effect :
             {"show_menu", "show_all", "show_heart_stroking", "show_heart_brushing", "show_heart_feeding"})
            playAsset(effect, false);
        return;
    }
    _nodesShown = true;
    // Lays the enabled icons out in a row, and disabled ones take no room. With icons 75 wide and
    // gaps of 5 they sit at x = 42.5, 122.5 and 202.5.
    float x = _spaceWidth;
    int enabled = 0;
    for (int i = 0; i < _activityNodes.count(); ++i) {
        eUINode* node = _activityNodes[i].get();
        if (!_activityEnabled[i]) {
            node->setBlend(0.0f);
            continue;
        }
        ++enabled;
        node->setBlend(1.0f);
        x += _iconWidth * 0.5f;
        node->setLeftTop(ePoint2(x, 0.0f));
        x += _iconWidth * 0.5f + _spaceWidth;
    }
    if (_activitiesNode) {
        float b = float(enabled);
        // Three enabled icons need 4 * 5 + 3 * 75 + 20 = 265 units.
        _activitiesNode->_maxSpace = ePoint2((b + 1.0f) * _spaceWidth + b * _iconWidth + 20.0f, 100.0f);
        _activitiesNode->postEdit();
    }
    playAsset("show_all", true);
    showGauges();
    const char* activities[3] = {"brush", "feed", "stroke"};
    const char* places[3] = {"place_heart_brushing", "place_heart_feeding", "place_heart_stroking"};
    const char* hearts[3] = {"show_heart_brushing", "show_heart_feeding", "show_heart_stroking"};
    // The three arrays are read by the same index. Each heart's "place" effect is reversed, but
    // only the hearts of enabled activities are shown.
    for (int i = 0; i < 3; ++i) {
        playAsset(places[i], false);
        if (activityEnabled(activities[i]))
            playAsset(hearts[i], true);
    }
}

void eUIGroomingActivities::showActions(const eString& actionSet, bool show) {
    if (!show) {
        _actionsShown = false;
        _currentActions = eString();
        // The brushing targets are reversed only where the asset has that effect; the feeding ones
        // are played without asking.
        if (eUIAsset* asset = rootAsset(); asset && asset->getEffect(eString("show_targets_brushing"), false))
            playAsset("show_targets_brushing", false);
        playAsset("show_targets_feeding", false);
        playAsset("show_menu", false);
        return;
    }
    _actionsShown = true;
    _currentActions = actionSet;
    playAsset("show_heart_stroking", false);
    playAsset("show_heart_brushing", false);
    playAsset("show_heart_feeding", false);
    // An open menu has to close before its buttons are exchanged. _menuPending makes step open the
    // new set once "show_menu" has stopped playing.
    if (_menuShown) {
        playAsset("show_menu", false);
        if (eUIAsset* asset = rootAsset(); asset && asset->getEffect(eString("show_targets_brushing"), false))
            playAsset("show_targets_brushing", false);
        playAsset("show_targets_feeding", false);
        _menuPending = true;
    } else {
        openActionMenu();
    }
}

void eUIGroomingActivities::openActionMenu() {
    bool matched = false;
    // Shows the set whose name matches and blends out the others. Without a match the method stops
    // below, leaving _menuShown as it was.
    for (int i = 0; i < _actionNodes.count(); ++i) {
        eUINode* moving = i < _movingNodes.count() ? _movingNodes[i].get() : nullptr;
        if (_actionNodes[i]->_name == _currentActions) {
            _actionNodes[i]->setBlend(1.0f);
            // A set marked _startInvisible is not blended in here, and processAction starts no
            // drag from a set whose blend is 0.
            if (moving && !moving->_startInvisible)
                moving->setBlend(1.0f);
            _selectedActionSet = i;
            matched = true;
        } else {
            _actionNodes[i]->setBlend(0.0f);
            if (moving)
                moving->setBlend(0.0f);
        }
    }
    if (!matched)
        return;
    // The menu still opens in this case, only without items to drag, because openMovingNode
    // returns null.
    if (_selectedActionSet >= _movingNodes.count())
        warningf("eUIGroomingActivities: the action set '%s' has no draggable items in 'actionsMoving'.",
                 _currentActions.c_str());
    showGauges();
    // Only the gauge of the opened activity moves to its menu place, and only if that activity is
    // enabled.
    if (_currentActions == "feeding_actions" && activityEnabled("feed")) {
        playAsset("place_heart_feeding", true);
        playAsset("show_heart_feeding", true);
    } else if (_currentActions == "petting_actions" && activityEnabled("stroke")) {
        playAsset("place_heart_stroking", true);
        playAsset("show_heart_stroking", true);
    } else if (_currentActions == "brushing_actions" && activityEnabled("brush")) {
        playAsset("place_heart_brushing", true);
        playAsset("show_heart_brushing", true);
    }
    childrenOf(_actionNodes[_selectedActionSet].get(), _menuButtons);
    childrenOf(openMovingNode(), _menuItems);
    int n = _menuButtons.count();
    // Centres the column on 0. Four buttons of 75 without gaps make 300, so y starts at -150 and
    // the buttons sit at -112.5, -37.5, 37.5 and 112.5.
    float total = float(n) * _iconHeight + float(n + 1) * _spaceHeight;
    float y = _spaceHeight - total * 0.5f;
    for (int j = 0; j < n; ++j) {
        eUINode* button = _menuButtons[j].get();
        y += _iconHeight * 0.5f;
        button->setLeftTop(ePoint2(0.0f, y));
        // The last button never gets a draggable item; processAction leaves it out in the same
        // way.
        eUINode* item = j < n - 1 && j < _menuItems.count() ? _menuItems[j].get() : nullptr;
        if (item)
            item->setLeftTop(ePoint2(button->_leftTop.x - (_iconWidth * 0.5f + 30.0f), button->_leftTop.y));
        if (button->_name == "apple" || button->_name == "carrot" || button->_name == "sugar")
            showFoodCount(button);
        // Items stay hidden until they are dragged. One being dragged right now must not vanish
        // when the menu is rebuilt.
        if (item && !(_dragging && j == _heldIndex))
            item->setBlend(0.0f);
        y += _iconHeight * 0.5f + _spaceHeight;
    }
    if (_actionsNode) {
        _actionsNode->_maxSpace = ePoint2(100.0f, total);
    }
    playAsset("show_menu", true);
    playAsset("show_all", false);
    if (_currentActions == "feeding_actions")
        playAsset("show_targets_feeding", true);
    _menuShown = true;
}

void eUIGroomingActivities::showFoodCount(eUINode* button) {
    int pf = button->_name == "apple" ? PF_APPLES : button->_name == "carrot" ? PF_CARROTS : PF_SUGAR;
    // The count label is expected as the third child of the first root of the button's asset; any
    // other layout only gives a warning.
    eUIAsset* asset = assetOf(button);
    eUINode* top = asset && asset->rootCount() > 0 ? asset->root(0) : nullptr;
    eUINode* label = top && top->childCount() > 2 ? top->child(2) : nullptr;
    if (!label || !label->isKindOf(&eUITextArea::typeInfo)) {
        warningf("eUIGroomingActivities: the button '%s' has no count label.", button->_name.c_str());
        return;
    }
    // The stock is cut to a whole number, so 2.9 shows as 2.
    static_cast<eUITextArea*>(label)->setText(eWString::format("%i", int(need(pf))));
}

void eUIGroomingActivities::showIcon(eRefCounter* target, bool show) {
    // step sends "exclamationPressed" to this target, not to the owner.
    _iconTarget = target;
    _iconShown = show;
    playAsset("show_icon", show);
    // Lets the next showing start from the full duration again.
    if (!show)
        _exclamationDuration = 0.0f;
}

void eUIGroomingActivities::showArrow(bool inMenu, const eString& nodeName, const eString& actionName) {
    _arrowAction = actionName;
    const eArray<eRef<eUINode>>& list = inMenu ? _menuButtons : _activityNodes;
    eUINode* found = nullptr;
    for (const eRef<eUINode>& node : list)
        if (node->_name == nodeName) {
            found = node.get();
            break;
        }
    // An unknown name leaves the arrow where it is.
    if (!found)
        return;
    eUINode* arrow = getNode("arrow");
    ePoint2 at = found->getWorldLeftTop();
    if (inMenu) {
        // With icons of 75 the arrow is moved by (-150, 37.5) in a menu and by (37.5, -150) at an
        // activity, turned to suit.
        arrow->setLeftTop(ePoint2(at.x - 2.0f * _iconWidth, at.y + 0.5f * _iconHeight));
        arrow->setRotation(90.0f);
    } else {
        arrow->setLeftTop(ePoint2(at.x + 0.5f * _iconWidth, at.y - 2.0f * _iconHeight));
        arrow->setRotation(0.0f);
    }
}

void eUIGroomingActivities::setAvatar(Actor* avatar) {
    _avatar = avatar;
}

int eUIGroomingActivities::getRandomNum() {
    return randomInt15();
}

void eUIGroomingActivities::setTargetTransform(eTransform* transform, const eString& nodeName) {
    if (!transform)
        return;
    // The first node paired with a transform stays until restart clears the list; a second call
    // for the same transform is ignored.
    for (const eGroomingTransformNode& pair : _transformNodes)
        if (pair.transform.get() == transform)
            return;
    eGroomingTransformNode pair;
    pair.transform = transform;
    pair.node = getNode(nodeName);
    _transformNodes.push(pair);
}

// strokeStep draws each heart's speed and offset from the first two values, and flyHearts uses
// p3.x as the finish line.
void eUIGroomingActivities::setUpCurves(float speed, float spread, const ePoint2& p0, const ePoint2& p1,
                                        const ePoint2& p2, const ePoint2& p3) {
    _curveSpeed = speed;
    _curveSpread = spread;
    _curve.p[0] = p0;
    _curve.p[1] = p1;
    _curve.p[2] = p2;
    _curve.p[3] = p3;
}

void eUIGroomingActivities::setUpTargets(const eString& nodeName, int) {
    eUINode* node = getNode(nodeName);
    int c = node->childCount();
    // Also keeps the random pick below from dividing by zero.
    if (c <= 0)
        return;
    float b = clampNeed(need(_pfBrushing));
    // The more brushing is needed, the more targets appear. With 4 children a step is 20, so a
    // need of 50 shows 2 and a need of 19 none. A need of 100 gives 5, one more than there are,
    // and the last pass finds nothing free.
    int n = int(b / (100.0f / float(c + 1)));
    for (int i = 0; i < c; ++i)
        if (eUINode* child = node->child(i))
            child->setCurrentBlend(0.0f);
    for (int k = 0; k < n; ++k) {
        int r = randomInt15() % c;
        eUINode* chosen = node->child(r);
        // If the random child is already shown, the first hidden one is taken, so each pass adds a
        // target while one is free.
        if (chosen && chosen->getBlend() != 0.0f) {
            chosen = nullptr;
            for (int i = 0; i < c && !chosen; ++i)
                if (eUINode* child = node->child(i); child && child->getBlend() == 0.0f)
                    chosen = child;
        }
        if (chosen)
            chosen->setCurrentBlend(1.0f);
    }
}

// Follows a petting button, for which processAction has set _strokingMax. The gain is cleared
// because flyHearts subtracts the running total from the base read here.
void eUIGroomingActivities::startStroking() {
    _spawnTimer = 0.0f;
    _stroking = true;
    _strokingBase = need(_pfStroking);
    _bonusGained = 0.0f;
}

bool eUIGroomingActivities::isStroking() {
    if (_stroking)
        return true;
    // Hearts still in flight count as stroking, which keeps processAction from starting a new
    // petting before they are done.
    for (const eCareHeart& heart : _hearts)
        if (!heart.idle)
            return true;
    return false;
}

// Undoes what tryFeeding set up; until this is called processAction drops every action.
void eUIGroomingActivities::finishEating() {
    theUIDrawer.enableAllBelow(EATING_PRIORITY);
    theUIDrawer.forceCursorDisplay(false);
    playAsset("disable_actions", false);
    _eatingLock = false;
}

void eUIGroomingActivities::bonusEating() {
    // Brings the stored feeding need into 0..100 and shows it; the need is not otherwise lowered
    // here.
    float value = clampNeed(need(_pfFeeding));
    setNeed(_pfFeeding, value);
    showHeartGauge(getNode("heart2.fill"), value);
    playAsset("heart_bonus", true, true);
}

// Null when no set is open or the open set has no counterpart in "actionsMoving".
eUINode* eUIGroomingActivities::openMovingNode() const {
    return _selectedActionSet >= 0 && _selectedActionSet < _movingNodes.count()
               ? _movingNodes[_selectedActionSet].get()
               : nullptr;
}

// Null when nothing is held or the index lies outside the current items, so callers test the
// result instead of the index.
eUINode* eUIGroomingActivities::heldItem() const {
    return _heldIndex >= 0 && _heldIndex < _menuItems.count() ? _menuItems[_heldIndex].get() : nullptr;
}

eUIAsset* eUIGroomingActivities::heldItemAsset() const {
    return assetOf(heldItem());
}

// The cases are tried in order, and the handled ones pass the action on to the base class and
// return. Drag handling comes last, because its first test takes in any action left over while
// nothing is held.
void eUIGroomingActivities::processAction(const eString& action) {
    if (_eatingLock)
        return;
    if (action == "backPressed") {
        // Back does nothing during a stroke.
        if (_stroking)
            return;
        playAsset("show_small_hearts", false);
        // From an action menu, back returns to the activity icons. From the icons it raises
        // _exitGrooming, which scripts read through isExitGrooming.
        if (!_currentActions.isEmpty()) {
            showActions(_currentActions, false);
            _currentActions = eString();
            showNodes(true);
            _exitGrooming = false;
            _movingEnabled = true;
        } else {
            _exitGrooming = true;
        }
        eUIRoot::processAction(action);
        return;
    }
    if (action == "petting_1Pressed" || action == "petting_2Pressed" || action == "petting_3Pressed") {
        if (isStroking())
            return;
        _strokingBase = need(_pfStroking);
        float drop = action == "petting_1Pressed" ? 20.0f : action == "petting_2Pressed" ? 30.0f : 50.0f;
        // The lowest need this stroke aims at: 80 with the second button gives 50. It may be
        // negative, as flyHearts clamps the result.
        _strokingMax = _strokingBase - drop;
        _pointerSamples.clear();
        // Launch times are measured on this clock, so it may only go back to 0 when no heart is in
        // flight; the isStroking test above ensures that.
        _clock = 0.0f;
        playAsset("show_menu", false);
        eUIRoot::processAction(action);
        return;
    }
    if (action == "sugarPressed") {
        // A lump of sugar clears the stroking need entirely and costs one from the stock. With
        // none left the action is still passed on.
        if (need(PF_SUGAR) >= 1.0f) {
            eUINode* heart = getNode("heart1.fill");
            if (heart->isKindOf(&eUIImage::typeInfo))
                static_cast<eUIImage*>(heart)->_crop = ePoint4(0.0f, 0.0f, 0.0f, 0.0f);
            heart->setLeftTop(ePoint2(0.0f, 0.0f));
            playAsset("heart_bonus", true, true);
            setNeed(_pfStroking, 0.0f);
            setNeed(PF_SUGAR, need(PF_SUGAR) - 1.0f);
            for (const eRef<eUINode>& button : _menuButtons)
                if (button->_name == "sugar")
                    showFoodCount(button.get());
        }
        eUIRoot::processAction(action);
        return;
    }
    if (action == "strokePressed" || action == "pStrokePressed") {
        _strokingBase = need(_pfStroking);
        showHeartGauge(getNode("heart1.fill"), _strokingBase);
        playAsset("show_small_hearts", true);
        eUIRoot::processAction(action);
        return;
    }
    // A drag starts only when nothing is held. The loop skips the last button, which has no item,
    // so a single button is not enough.
    if (_heldIndex < 0 && _movingEnabled && _menuButtons.count() >= 2) {
        for (int j = 0; j < _menuButtons.count() - 1; ++j) {
            const eString& pressed = _menuButtons[j]->_pressedAction;
            if (pressed.isEmpty() || pressed != action)
                continue;
            eUINode* moving = openMovingNode();
            bool allowed = moving && moving->_blend != 0.0f;
            // Apples and carrots must be in stock; other items have no count to check.
            if (action == "applePressed" && need(PF_APPLES) < 1.0f)
                allowed = false;
            if (action == "carrotPressed" && need(PF_CARROTS) < 1.0f)
                allowed = false;
            if (allowed)
                startDrag(j);
            break;
        }
        eUIRoot::processAction(action);
        return;
    }
    if (_movingEnabled && _dragging && heldItem()) {
        eString prefix = heldItem()->_name + "_target";
        // For an item named "apple" this accepts "apple_target_selected" and
        // "apple_target_deselected". The underscore in "_selected" tells the two apart.
        if (startsWith(action, prefix) && (endsWith(action, "_selected") || endsWith(action, "deselected"))) {
            hover(action);
            eUIRoot::processAction(action);
            return;
        }
    }
    // moveHeld sends this same action when the button is let go, so releasing the button ends up
    // here as well.
    if (_dragging && heldItem() && action == heldItem()->_depressedAction)
        drop();
    eUIRoot::processAction(action);
}

void eUIGroomingActivities::startDrag(int index) {
    // Button and item share the index, so a menu with fewer items than buttons is caught here.
    if (index >= _menuItems.count()) {
        warningf("eUIGroomingActivities: the button '%s' has no draggable item.",
                 _menuButtons[index]->_name.c_str());
        return;
    }
    _heldIndex = index;
    _dragging = true;
    // Each fall starts slow again.
    _fallTime = 0.0f;
    eUINode* item = heldItem();
    item->setBlend(1.0f);
    if (eUIAsset* asset = heldItemAsset()) {
        asset->playEffect(eString("fade"), false, true);
        asset->playEffect(eString("activate"), false, false);
        asset->playEffect(eString("targeteff"), false, false);
    }
    item->pressedLatch = true;
    _targetHovered = false;
    // A first guess by name; hover replaces it with the node the item is really over.
    _targetNode = getNode(_menuButtons[index]->_name + "_target");
}

void eUIGroomingActivities::hover(const eString& action) {
    eUIAsset* asset = heldItemAsset();
    if (endsWith(action, "_selected")) {
        if (asset)
            asset->playEffect(eString("targeteff"), true, false);
        _targetHovered = true;
        // The node is found by its select action, since the action text is all that arrives here.
        for (eUINode* node : actionNodes())
            if (node->_selectAction == action) {
                _targetNode = node;
                // Food is given as soon as it is over the target, without waiting for the release;
                // for other items this call does nothing.
                tryFeeding();
                break;
            }
        return;
    }
    if (asset)
        asset->playEffect(eString("targeteff"), false, false);
    // Once the item has left the target, a release no longer brushes.
    _targetHovered = false;
    _targetNode = nullptr;
}

void eUIGroomingActivities::fadeHeld() {
    if (eUIAsset* asset = heldItemAsset()) {
        asset->playEffect(eString("fade"), true, false);
        asset->playEffect(eString("activate"), false, false);
        asset->playEffect(eString("targeteff"), false, false);
    }
}

void eUIGroomingActivities::drop() {
    _dragging = false;
    // Must come before _heldIndex is cleared, because fadeHeld finds the asset through it.
    fadeHeld();
    _heldIndex = -1;
    // Feeding has already happened in hover, so only other sets act on the release.
    if (_targetHovered && _currentActions != "feeding_actions")
        brushStroke(getPadPointer());
}

void eUIGroomingActivities::tryFeeding() {
    eUINode* item = heldItem();
    if (!item)
        return;
    // 0 stands for oats, which have no stock to reduce.
    int pf = 0;
    if (item->_name == "apple")
        pf = PF_APPLES;
    else if (item->_name == "carrot")
        pf = PF_CARROTS;
    else if (item->_name != "oats")
        return;
    // step counts from here until the eaten item fades. With the drag ended and the lock set
    // below, moveHeld leaves the item where it is.
    _spawnTimer = 0.0f;
    _dragging = false;
    // Goes straight to the base class, past this class's own handling of actions.
    eUIRoot::processAction(item->_depressedAction);
    if (owner())
        sendMsg(owner(), "feedingTime");
    _eatingLock = true;
    theUIDrawer.disableAllBelow(EATING_PRIORITY);
    theUIDrawer.forceCursorDisplay(true);
    playAsset("disable_actions", true);
    if (pf) {
        // processAction allowed the drag only with at least one in stock.
        setNeed(pf, need(pf) - 1.0f);
        if (_heldIndex < _menuButtons.count())
            showFoodCount(_menuButtons[_heldIndex].get());
    }
}

eUIGroomingActivities::BrushTrace eUIGroomingActivities::traceBrush(const ePoint2& pointer) {
    BrushTrace result;
    eALBox* box = _avatar ? _avatar->getALBox() : nullptr;
    if (!box)
        return result;
    eCareCamera camera;
    if (!careCameraOf(owner(), camera))
        return result;
    ePoint3 velocity = owner() ? owner()->motionVector : ePoint3(0.0f, 0.0f, 0.0f);
    eCareRay ray;
    if (!pointerRay(camera, careViewAspect(), pointer, velocity, 400.0f, ray))
        return result;
    eGroomingTracer tracer;
    ePoint3 from = ray.start;
    // The trace may stop at a point without an actor. It then goes on from 0.1% further along the
    // rest of the ray, so with 200 units left it skips 0.2. It ends at an actor, at the ray's end
    // or after MAX_TRACES, which bounds the loop.
    for (;;) {
        eGroomingTracer::Result hit = tracer.traceRay(box, from, ray.end);
        ++result.traces;
        result.point = hit.point;
        result.actor = hit.actor;
        bool atEnd = hit.point.x == ray.end.x && hit.point.y == ray.end.y && hit.point.z == ray.end.z;
        if (hit.actor || atEnd || result.traces >= MAX_TRACES)
            break;
        from = hit.point + (ray.end - hit.point) * 0.001f;
    }
    return result;
}

void eUIGroomingActivities::brushStroke(const ePoint2& pointer) {
    BrushTrace hit = traceBrush(pointer);
    if (!hit.actor)
        return;
    if (_selectedActionSet < 0 || _selectedActionSet >= _slots.count()) {
        // Warned about once only, as each further stroke would repeat it.
        if (!_slotWarned) {
            _slotWarned = true;
            warningf("eUIGroomingActivities: the action set %i has no particle slot; the stroke is ignored.",
                     _selectedActionSet);
        }
        return;
    }
    eGroomingParticleSlot& slot = _slots[_selectedActionSet];
    if (!slot.emitter)
        return;
    if (slot.transform) {
        eSRP srp = slot.transform->getLocalSRP();
        srp.position = hit.point;
        slot.transform->setSRP(srp);
        slot.transform->setWorldSRP(srp);
    }
    if (const eUIParticleLink* link = uiParticleLink())
        if (eIUIParticleSystem* system = link->systemOf ? link->systemOf(slot.emitter.get()) : nullptr)
            system->restartThenPlay();
    slot.lastHit = hit.actor;
    // The particles play for every set, but only brushing with a target lowers a need.
    if (_currentActions != "brushing_actions" || !_targetNode)
        return;
    eUINode* parent = _targetNode->getParent();
    int count = parent ? parent->childCount() : 0;
    if (count <= 0)
        return;
    // Each target is worth an equal share: with 4 of them one stroke takes a need of 90 to 65.
    float step = 100.0f / float(count);
    float value = clampNeed(clampNeed(need(_pfBrushing)) - step);
    setNeed(_pfBrushing, value);
    // Copied now because _targetNode is cleared before the message with this name goes out.
    eString brushed = _targetNode->_name;
    // A hidden target is no longer moved by followTargets.
    _targetNode->setCurrentBlend(0.0f);
    _targetNode = nullptr;
    showHeartGauge(getNode("heart3.fill"), value);
    playAsset("heart_bonus", true, true);
    if (owner())
        sendMsg(owner(), brushed.c_str());
}

void eUIGroomingActivities::update(eAnimate* animation) {
    // Converts to thirtieths of a second, or takes one unit when there is no animation.
    float dt = animation ? animation->frameStep() * (30.0f / eAnimate::FRAMES_PER_SECOND) : 1.0f;
    step(dt, getPadPointer(), isPadButtonDown(0));
}

void eUIGroomingActivities::step(float dt, const ePoint2& pointer, bool buttonDown) {
    // The running effects count too, so a closing menu or icon can finish. When nothing is visible
    // the whole step is skipped and the clock stands still.
    bool visible = _actionsShown || _nodesShown || _iconShown || assetPlaying("show_all") ||
                   assetPlaying("show_menu") || assetPlaying("show_icon");
    if (!visible && _postExclamation && _postExclamationNode)
        visible = _postExclamationNode->getGlobalBlend() != 0.0f || assetPlaying("show_postExclamation");
    if (!visible)
        return;
    eUIRoot::updateFrames(dt);
    if (_iconShown) {
        if (_exclamationDuration == 0.0f)
            _exclamationDuration = 100.0f;
        if (!assetPlaying("show_icon")) {
            playAsset("show_icon", true);
            playAsset("highlightExclamation", true);
        }
        // Falls by 0.1 per time unit from 100 and stops at 3, which takes about 970 units.
        _exclamationDuration = std::max(_exclamationDuration - 0.1f * dt, 3.0f);
        if (eUIAsset* asset = rootAsset())
            asset->editables().setFloat(eString("exclamationDuration"), _exclamationDuration);
    }
    // The second half of a menu change begun in showActions.
    if (_menuPending && !assetPlaying("show_menu")) {
        _menuPending = false;
        openActionMenu();
    }
    moveHeld(dt, pointer, buttonDown);
    if (_currentActions == "brushing_actions")
        followTargets();
    if (_exclamationIconNode && _iconTarget) {
        eUIAsset* asset = rootAsset();
        eUINode* top = asset && asset->rootCount() > 0 ? asset->root(0) : nullptr;
        eUINode* second = top && top->childCount() > 1 ? top->child(1) : nullptr;
        if (second && getActionID() == second->_pressedAction)
            sendMsg(_iconTarget.get(), "exclamationPressed");
    }
    _clock += dt;
    // Runs before strokeStep, so a heart launched in this frame first moves in the next one.
    flyHearts();
    if (_stroking)
        strokeStep(dt, pointer);
    if (_eatingLock) {
        _spawnTimer += dt;
        // The food stays in view for 5 units before it fades and is let go. The timer is shared
        // with strokeStep, and tryFeeding sets it to 0.
        if (_spawnTimer > 5.0f && _heldIndex >= 0) {
            fadeHeld();
            _heldIndex = -1;
        }
    }
}

void eUIGroomingActivities::moveHeld(float dt, const ePoint2& pointer, bool buttonDown) {
    eUINode* item = heldItem();
    if (!item)
        return;
    float width = virtualScreenWidth(), height = virtualScreenHeight();
    if (_dragging) {
        eUINode* button = _menuButtons[_heldIndex].get();
        float w = button->getMaxSpace().x * 0.5f * button->_selectArea.x;
        item->setBlend(1.0f);
        // The item's position counts from the right edge and the middle of the screen. On a 1280 x
        // 720 screen a centred pointer gives (-640 - w, 0), where w is half the button's
        // selectable width.
        item->setLeftTop(ePoint2(pointer.x * width - width - w, pointer.y * height - height * 0.5f));
        // Letting go is reported as the item's own release action, which leads processAction to
        // drop.
        if (!buttonDown)
            processAction(eString(item->_depressedAction));
        return;
    }
    if (_eatingLock)
        return;
    // An item that is neither dragged nor being eaten falls, faster each frame. With steps of 1 it
    // moves 0.1, then 0.4, then 0.9.
    _fallTime += dt;
    ePoint2 at = item->_leftTop;
    at.y = _fallTime * 0.1f * _fallTime + at.y;
    item->setLeftTop(at);
    // Let go once it is a full icon below the bottom edge: past 435 for a height of 720 and icons
    // of 75.
    if (!(at.y <= height * 0.5f + _iconHeight))
        _heldIndex = -1;
}

void eUIGroomingActivities::followTargets() {
    eUINode* targets = getNode("targets_brushing");
    for (int i = 0; i < targets->childCount(); ++i) {
        eUINode* child = targets->child(i);
        // Only targets fully shown by setUpTargets follow the avatar; brushed ones are skipped.
        if (!child || child->getBlend() != 1.0f)
            continue;
        for (const eGroomingTransformNode& pair : _transformNodes) {
            if (pair.node.get() != child)
                continue;
            ePoint3 at = pair.transform->getWorldSRP().position;
            // Overwrites at with screen coordinates; half the node's size is then taken off to
            // centre it there.
            projectToScreen(at, 0.95f);
            ePoint2 half(child->getMaxSpace().x * 0.5f, child->getMaxSpace().y * 0.5f);
            child->setLeftTop(ePoint2(at.x - half.x, at.y - half.y));
            child->_alignment = 0;
            break;
        }
    }
}

void eUIGroomingActivities::strokeStep(float dt, const ePoint2& pointer) {
    _spawnTimer += dt;
    int r = randomInt15() % 20;
    // r is 0 to 19, so an interval of 10 varies from about 6.7 to 13 units, drawn anew each frame.
    if (_heartInterval + (float(r - 10) / 10.0f) * _heartInterval / 3.0f <= _spawnTimer &&
        _hearts.count() > 0) {
        // Samples are added only when a heart is due, so the stroke is judged over the whole time
        // between hearts.
        addPointerSample(_pointerSamples,
                         ePoint2(pointer.x * virtualScreenWidth(), pointer.y * virtualScreenHeight()));
        bool good = true;
        if (_pointerSamples.count() >= 2) {
            float q = strokeQuality(_pointerSamples, _heartInterval);
            good = !(q > 8.0f || q < 2.0f);
        }
        // If no slot is idle, slot 0 is used and its flight starts over.
        int index = 0;
        for (int i = 0; i < _hearts.count(); ++i)
            if (_hearts[i].idle) {
                index = i;
                break;
            }
        eCareHeart& heart = _hearts[index];
        if (heart.node) {
            heart.node->setLeftTop(ePoint2(0.0f, 0.0f));
            // A poor stroke launches a heart too, but with its mark hidden, and flyHearts then
            // gives no gain for it.
            if (eUINode* mark = heart.node->child(0))
                mark->setCurrentBlend(good ? 1.0f : 0.0f);
        }
        playAsset(smallHeartEffect(index), true, false);
        heart.launchTime = _clock;
        heart.idle = heart.arrived = false;
        // Scripts set these values, and one below 1 would make the remainder divide by zero.
        int speedRange = std::max(int(_curveSpeed), 1);
        int spreadRange = std::max(int(_curveSpread), 1);
        // With the values from restart, speed is 0.010 to 0.029 per time unit and the offset -200
        // to 199.
        heart.speed = (float(randomInt15() % speedRange) + _curveSpeed * 0.5f) * 0.001f;
        heart.offset = float(randomInt15() % spreadRange) - _curveSpread * 0.5f;
        _spawnTimer = 0.0f;
    }
    Actor* actor = owner();
    // The stroke lasts as long as the owner's animation. The end time lets flyHearts go on for one
    // more interval to clear the hearts still flying.
    if (actor && actor->animation()->isAtEnd()) {
        _stroking = false;
        playAsset("show_menu", true);
        _strokingEndTime = _clock;
        sendMsg(actor, "strokingDone");
    }
}

void eUIGroomingActivities::flyHearts() {
    eUINode* flight = getNode("small_hearts");
    if (flight->getGlobalBlend() == 0.0f || !(_stroking || _clock < _strokingEndTime + _heartInterval))
        return;
    float s = heartCurveScale();
    for (int i = 0; i < _hearts.count(); ++i) {
        eCareHeart& heart = _hearts[i];
        if (heart.idle)
            continue;
        float t = (_clock - heart.launchTime) * heart.speed;
        // After the stroke the remaining hearts rush to the end, so that they land within that
        // last interval.
        if (!_stroking)
            t *= 100.0f;
        ePoint2 at = heartCurvePoint(_curve, s, heart.offset, t);
        if (heart.node)
            heart.node->setLeftTop(ePoint2(at.x, -at.y));
        if (heart.arrived) {
            float since = _clock - heart.arrivalTime;
            // During a stroke a landed heart waits before its slot is reused; afterwards it is
            // freed at once, so isStroking can turn false.
            if (!_stroking || (since > 10.0f && since < 20.0f))
                heart.idle = true;
            continue;
        }
        // The limits of 1000 also end flights on a curve whose points lead away from the finish
        // line.
        if (!(at.x > s * _curve.p[3].x || at.x > 1000.0f || at.x < -1000.0f))
            continue;
        playAsset(smallHeartEffect(i), false, false);
        heart.arrived = true;
        heart.arrivalTime = _clock;
        if (!_stroking) {
            heart.arrivalTime = _clock - 10.0f;
            heart.idle = true;
        }
        Actor* actor = owner();
        // The planned drop is spread over the clip. From 80 to 50 with a clip 300 long and an
        // interval of 10, a heart gives 30 / 300 * 10 * 1.1 = 1.1, so about 30 good hearts
        // slightly exceed the drop.
        float length = 0.0f;
        if (actor) {
            const ePlayRecord& clip = actor->animation()->head();
            length = clip.rangeEnd - clip.rangeStart;
        }
        // A clip without length gives no gain rather than an infinite one.
        float gain = length > 0.0f ? (_strokingBase - _strokingMax) / length * _heartInterval * 1.1f : 0.0f;
        eUINode* mark = heart.node ? heart.node->child(0) : nullptr;
        if (mark && mark->getBlend() == 1.0f) {
            _bonusGained += gain;
            // Worked out from the starting need and the total gain, so the clamp never distorts
            // later hearts.
            float value = clampNeed(_strokingBase - _bonusGained);
            setNeed(_pfStroking, value);
            showHeartGauge(getNode("heart1.fill"), value);
            if (_currentActions.isEmpty())
                playAsset("heart_bonus", true, true);
        }
        std::printf("bonusTotal = %g _strokingBase %g strokingMax %g\n", double(_strokingBase - _strokingMax),
                    double(_strokingBase), double(_strokingMax));
    }
}

void eUIGroomingActivities::drawChildren(eDrawContext*, const eArray<eRef<eRefCounter>>&, const eUIRect&,
                                         float) {
    // Never installed as an area's drawer, so never called.
}

int eUIGroomingActivities::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        using C = eUIGroomingActivities;
        v->enumFloatProp("iconWidth", propertyOffset(&C::_iconWidth), 75.0f);
        v->enumFloatProp("iconHeight", propertyOffset(&C::_iconHeight), 75.0f);
        v->enumFloatProp("spaceWidth", propertyOffset(&C::_spaceWidth), 5.0f);
        v->enumFloatProp("spaceHeight", propertyOffset(&C::_spaceHeight), 0.0f);
        v->enumGadgetProp("extraAlbox", propertyOffset(&C::_extraAlbox), &eExtraAlbox::typeInfo);
        v->enumStringProp("brushingParticle", propertyOffset(&C::_brushingParticle), nullptr);
        v->enumStringProp("feedingParticle", propertyOffset(&C::_feedingParticle), nullptr);
        v->enumIntProp("pfStroking", propertyOffset(&C::_pfStroking), 29);
        v->enumIntProp("pfFeeding", propertyOffset(&C::_pfFeeding), 30);
        v->enumIntProp("pfBrushing", propertyOffset(&C::_pfBrushing), 31);
        enumNativeMethod<C>(v, "activateNode", &C::activateNode, ST_VOID, {ST_STR, ST_BOOL});
        enumNativeMethod<C>(v, "showNodes", &C::showNodes, ST_VOID, {ST_BOOL});
        enumNativeMethod<C>(v, "showActions", &C::showActions, ST_VOID, {ST_STR, ST_BOOL});
        enumNativeMethod<C>(v, "showIcon", &C::showIcon, ST_VOID, {ST_OBJECT, ST_BOOL});
        enumNativeMethod<C>(v, "showArrow", &C::showArrow, ST_VOID, {ST_BOOL, ST_STR, ST_STR});
        enumNativeMethod<C>(v, "setAvatar", &C::setAvatar, ST_VOID, {ST_ACTOR});
        enumNativeMethod<C>(v, "getRandomNum", &C::getRandomNum, ST_INT, {});
        enumNativeMethod<C>(v, "setMovingEnabled", &C::setMovingEnabled, ST_VOID, {ST_BOOL});
        enumNativeMethod<C>(v, "setPfFeeding", &C::setPfFeeding, ST_VOID, {ST_INT});
        enumNativeMethod<C>(v, "setPostExclamation", &C::setPostExclamation, ST_VOID, {ST_BOOL});
        enumNativeMethod<C>(v, "isExitGrooming", &C::isExitGrooming, ST_BOOL, {});
        enumNativeMethod<C>(v, "setUpTargets", &C::setUpTargets, ST_VOID, {ST_STR, ST_INT});
        enumNativeMethod<C>(v, "setUpCurves", &C::setUpCurves, ST_VOID,
                            {ST_FLOAT, ST_FLOAT, ST_PT2F, ST_PT2F, ST_PT2F, ST_PT2F});
        enumNativeMethod<C>(v, "startStroking", &C::startStroking, ST_VOID, {});
        enumNativeMethod<C>(v, "finishEating", &C::finishEating, ST_VOID, {});
        enumNativeMethod<C>(v, "bonusEating", &C::bonusEating, ST_VOID, {});
        enumNativeMethod<C>(v, "setTargetTransform", &C::setTargetTransform, ST_VOID, {ST_NODE, ST_STR});
        enumNativeMethod<C>(v, "isStroking", &C::isStroking, ST_BOOL, {});
        // "exclamationPressed" goes to the icon's target, the other two to the owner. brushStroke
        // also sends the name of the brushed target, which depends on the asset and is not
        // declared here.
        v->enumEvent("exclamationPressed", nullptr);
        v->enumEvent("strokingDone", nullptr);
        v->enumEvent("feedingTime", nullptr);
    }
    return eUIRoot::meta(object, msg);
}
