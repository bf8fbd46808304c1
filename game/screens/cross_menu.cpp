/*
 * Shares one accept button between a list of action buttons and a cross of four directions, each
 * of which can hold one registered target. Registrations fill _buttons and _entries; processAction
 * turns the cross's UI actions into messages to the entry's target, while advance polls the pad
 * and sends the chosen action button's event. _lockActionButton arbitrates between the two: while
 * it is set, the pad's accept does not reach the action buttons. _slotOrder records the order in
 * which directions were registered and drives the effects that move them into place.
 */
#include "game/screens/cross_menu.h"

#include "data/global_settings.h"

#include "engine/anim/animate.h"
#include "engine/material/material.h"
#include "engine/window/pads.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_asset.h"
#include "ui/ui_drawer.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

E_TABLE_CLASS_RECORD(eUICrossMenu, eUIRoot, eCreate<eUICrossMenu>, eUICrossMenu::meta);

namespace {

// The index is the direction number callers pass: 0 up, 1 right, 2 down, 3 left. The names also
// form the effect and action names, such as "activate_up" and "upSelected", so they must match
// those in the UI asset.
constexpr const char* NAMES[eUICrossMenu::DIRECTIONS] = {"up", "right", "down", "left"};
constexpr const char* EVENTS[eUICrossMenu::DIRECTIONS] = {"onCrossUp", "onCrossRight", "onCrossDown",
                                                          "onCrossLeft"};

eString activateEffect(int direction) {
    return eString::format("activate_%s", NAMES[direction]);
}

} // namespace

eUICrossMenu::eUICrossMenu() = default;
eUICrossMenu::~eUICrossMenu() = default;

const char* eUICrossMenu::directionName(int direction) {
    return direction >= 0 && direction < DIRECTIONS ? NAMES[direction] : "";
}

void eUICrossMenu::playCrossEffect(const eString& name, bool forward) {
    if (eUIAsset* asset = rootAsset())
        asset->playEffect(name, forward, true);
}

void eUICrossMenu::sendTo(eRefCounter* target, const eString& event) {
    if (target)
        sendMsg(target, event.c_str());
}

// Drops all registrations and both locks. Accept presses are ignored afterwards until event
// processing is switched on again, and _action reads "dummy" until a direction is pressed.
void eUICrossMenu::reset() {
    _buttons.clear();
    _lockActionButton = false;
    _lockCross = false;
    setPictures();
    _action = eString("dummy");
    _canProcessEvents = false;
    for (int d = 0; d < DIRECTIONS; ++d) {
        _entries[d] = Entry();
        _entries[d].event = eString(EVENTS[d]);
    }
    _acceptLatch = false;
}

Actor* eUICrossMenu::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    _slotOrder.clear();
    // Comes after the root's begin because reset looks up the "actionButton" node to set its
    // pictures.
    reset();
    return result;
}

void eUICrossMenu::end(Actor* owner, State* state) {
    eUIRoot::end(owner, state);
    // Clearing the entries and buttons releases the counted links to their targets, so a finished
    // menu does not keep them alive.
    for (Entry& entry : _entries)
        entry = Entry();
    _buttons.clear();
    _slotOrder.clear();
}

void eUICrossMenu::restart() {
    _slotOrder.clear();
    reset();
    eUIRoot::restart();
}

// The button node's child 0 is the enabled picture and child 1 the disabled one; showLabel uses
// child 2 for the text. On a platform that matches neither branch the pictures stay as they are.
void eUICrossMenu::setPictures() {
    eUINode* button = getNode(eString("actionButton"));
    const char* enabled = nullptr;
    const char* disabled = nullptr;
    if (theGlobalSettings.wii) {
        enabled = "ui\\crossMenu\\actionButton.tga";
        disabled = "ui\\crossMenu\\actionButton_disabled.tga";
    } else if (theGlobalSettings.isPCOrSim()) {
        enabled = "ui\\crossMenu\\LMB.tga";
        disabled = "ui\\crossMenu\\LMB_disabled.tga";
    }
    if (!enabled || button->childCount() < 2)
        return;
    const char* files[2] = {enabled, disabled};
    for (int i = 0; i < 2; ++i) {
        eUINode* picture = button->child(i);
        if (picture && picture->isKindOf(&eUIImage::typeInfo)) {
            eRef<eMaterial> material = loadClampedMaterial(files[i], 1, false);
            static_cast<eUIImage*>(picture)->setMaterial(material.get());
        }
    }
}

void eUICrossMenu::showLabel(const eWString& label) {
    eUINode* button = getNode(eString("actionButton"));
    eUINode* text = button->childCount() > 2 ? button->child(2) : nullptr;
    if (text && text->isKindOf(&eUITextArea::typeInfo))
        static_cast<eUITextArea*>(text)->setText(label);
}

int eUICrossMenu::chosenButton() const {
    // An index of -1 means no action button is registered; callers test for it before indexing.
    if (_buttons.isEmpty())
        return -1;
    int chosen = 0;
    for (int i = 1; i < _buttons.count(); ++i)
        if (_buttons[i].number > _buttons[0].number)
            chosen = i;
    return chosen;
}

// Gives the button back to the action button list, or blanks and deactivates it when the list is
// empty.
void eUICrossMenu::refreshActionButton() {
    const int chosen = chosenButton();
    if (chosen >= 0) {
        showLabel(_buttons[chosen].label);
        playCrossEffect(eString("activate_A"), true);
    } else {
        showLabel(eWString());
        playCrossEffect(eString("activate_A"), false);
    }
}

// Target and event together identify a button. Registering the same pair again only updates its
// label and number, so the list holds no duplicates; the same target may register several events.
void eUICrossMenu::registerActionButton(const eWString& label, int number, eRefCounter* target,
                                        const eString& event) {
    eRefCounter* counted = target;
    bool found = false;
    for (eCrossMenuButton& button : _buttons)
        if (button.event == event && button.target.get() == counted) {
            button.label = label;
            button.number = number;
            found = true;
            break;
        }
    if (!found) {
        eCrossMenuButton added;
        added.label = label;
        added.target = counted;
        added.event = event;
        added.number = number;
        _buttons.push(added);
    }
    // While a direction holds the button its label must stay, so the new entry is only stored. The
    // list cannot be empty here, which makes the index from chosenButton valid.
    if (!_lockActionButton) {
        showLabel(_buttons[chosenButton()].label);
        playCrossEffect(eString("activate_A"), true);
    }
}

void eUICrossMenu::unregisterActionButton(eRefCounter* target, const eString& event) {
    for (int i = 0; i < _buttons.count(); ++i)
        if (_buttons[i].event == event && _buttons[i].target.get() == target) {
            // One removal is enough because registerActionButton keeps each pair unique.
            _buttons.removeAt(i);
            break;
        }
    const int chosen = chosenButton();
    if (chosen >= 0) {
        showLabel(_buttons[chosen].label);
    } else {
        showLabel(eWString());
        playCrossEffect(eString("activate_A"), false);
    }
}

// Binds a direction to a target, or frees it when the event is the reserved word "unregister".
// Only the target that holds a direction can free it, and another target is refused with a warning
// until then. The holder may register again to change its label and event, which leaves its slot
// unchanged.
void eUICrossMenu::registerForEvent(const eWString& label, int direction, eRefCounter* target,
                                    const eString& event) {
    if (direction < 0 || direction >= DIRECTIONS) {
        eWarningf("eUICrossMenu: direction %d is not one of 0 to 3; \"%s\" is not registered", direction,
                  event.c_str());
        return;
    }
    Entry& entry = _entries[direction];
    eRefCounter* counted = target;
    if (event == "unregister") {
        if (entry.registered && entry.target.get() == counted) {
            entry.registered = false;
            // The counted link goes with the registration.
            entry.target = nullptr;
            // The direction may have been holding the button; without lifting the lock, accept
            // would stay cut off from the action buttons.
            _lockActionButton = false;
            refreshActionButton();
            playCrossEffect(activateEffect(direction), false);
            leaveSlot(direction);
        }
        return;
    }
    if (entry.registered && entry.target.get() != counted) {
        eWarningf("There is something already registered for event %s", entry.event.c_str());
        return;
    }
    entry.label = label;
    entry.target = counted;
    entry.event = event;
    entry.registered = true;
    playCrossEffect(activateEffect(direction), true);
    enterSlot(direction);
}

// Only slots 1 and 2 have a move effect; a direction in slot 0 or 3 plays none.
void eUICrossMenu::moveToSlot(int direction, int slot, bool forward) {
    if (slot == 1 || slot == 2)
        playCrossEffect(eString::format("move_%s_to_%d", NAMES[direction], slot), forward);
}

// Slots follow the order of registration. If up and then left register, up takes slot 0 without
// moving and left plays "move_left_to_1". A direction already listed keeps its slot.
void eUICrossMenu::enterSlot(int direction) {
    for (std::int32_t d : _slotOrder)
        if (d == direction)
            return;
    _slotOrder.push(direction);
    moveToSlot(direction, _slotOrder.count() - 1, true);
}

void eUICrossMenu::leaveSlot(int direction) {
    int d = -1;
    for (int i = 0; i < _slotOrder.count(); ++i)
        if (_slotOrder[i] == direction)
            d = i;
    if (d < 0)
        return;
    const int n = _slotOrder.count();
    // Closes the gap in two passes: the later directions first undo the move to their old slot,
    // then play the one to the slot before it. With up, right, down and up leaving, right undoes
    // slot 1 and down undoes slot 2, after which right rests in slot 0 and down moves to 1.
    for (int i = d + 1; i < n; ++i)
        moveToSlot(_slotOrder[i], i, false);
    for (int j = d; j < n - 1; ++j)
        moveToSlot(_slotOrder[j + 1], j, true);
    moveToSlot(direction, d, false);
    // Removed last, since both loops above still index the old order.
    _slotOrder.removeAt(d);
}

// Follows a direction through selected, pressed, depressed and deselected. Each stage needs a
// registered entry and an unlocked cross, and the later ones also need the earlier selection, so a
// stray press does nothing.
void eUICrossMenu::processAction(const eString& action) {
    for (int d = 0; d < DIRECTIONS; ++d) {
        Entry& e = _entries[d];
        if (action == eString::format("%sSelected", NAMES[d]) && e.registered && !_lockCross) {
            e.selected = true;
            // Selecting again rearms the entry: pressed blocks repeated presses until this point.
            e.pressed = false;
            _lockActionButton = true;
            showLabel(e.label);
            playCrossEffect(eString("activate_A"), true);
            theUIDrawer.switchCursorToNormal();
            if (owner())
                sendMsg(owner(), "disableMouseInteraction");
        }
    }
    for (int d = 0; d < DIRECTIONS; ++d) {
        Entry& e = _entries[d];
        if (action == eString::format("%sPressed", NAMES[d]) && e.registered && !e.pressed && !_lockCross &&
            e.selected) {
            e.pressed = true;
            refreshActionButton();
            // Set before the messages go out, so it already names this event when the target's
            // handler runs.
            _action = e.event;
            theUIDrawer.restoreCursor();
            // The target may unregister itself from its handler.
            eRef<eRefCounter> target = e.target;
            // Copied because a handler of the first message may register the direction anew and
            // change e.event before the second is sent.
            const eString event = e.event;
            sendTo(target.get(), eString("uiCrossMenuEvent"));
            sendTo(target.get(), event);
        }
    }
    for (int d = 0; d < DIRECTIONS; ++d) {
        const Entry& e = _entries[d];
        if (action == eString::format("%sDepressed", NAMES[d]) && e.registered && !_lockCross && e.selected &&
            owner())
            sendMsg(owner(), "enableMouseInteraction");
    }
    for (int d = 0; d < DIRECTIONS; ++d) {
        Entry& e = _entries[d];
        if (action == eString::format("%sDeselected", NAMES[d]) && e.registered && !_lockCross &&
            e.selected) {
            e.selected = false;
            // After a press the cursor has already been restored, so this is done only for a
            // selection left without one. The lock then stays on until something else lifts it,
            // such as unregistering the direction or a reset.
            if (!e.pressed) {
                _lockActionButton = false;
                theUIDrawer.restoreCursor();
                if (owner())
                    sendMsg(owner(), "enableMouseInteraction");
            }
            refreshActionButton();
        }
    }
    eUIRoot::processAction(action);
}

void eUICrossMenu::update(eAnimate* animation) {
    advance(animation ? animation->frameStep() * (30.0f / eAnimate::FRAMES_PER_SECOND) : 1.0f,
            isPadButtonDown(0));
}

// Handles one step with the accept state passed in. The latch turns a held button into a single
// message: held for ten steps, it sends on the first and can send again only after a release has
// been seen. Both setting and clearing the latch wait while the action button is locked.
void eUICrossMenu::advance(float dt, bool acceptDown) {
    const eString& last = getActionID();
    // Runs before the accept test so that the press which triggered a direction does not also fire
    // an action button in the same step.
    for (int d = 0; d < DIRECTIONS; ++d)
        if (last == eString::format("%sPressed", NAMES[d]) && _entries[d].registered && !_lockActionButton)
            _lockActionButton = true;
    if (_canProcessEvents) {
        if (acceptDown && !_acceptLatch && !_lockActionButton) {
            // Set even when no button is registered, so one that is added while accept is held
            // does not fire from that old press.
            _acceptLatch = true;
            const int chosen = chosenButton();
            if (chosen >= 0) {
                // A copy, because the handler may unregister the button and change _buttons during
                // the call; the copy also keeps the target alive.
                const eCrossMenuButton button = _buttons[chosen];
                sendTo(button.target.get(), button.event);
            }
        } else if (!acceptDown && _acceptLatch && !_lockActionButton) {
            _acceptLatch = false;
        }
    }
    updateFrames(dt);
}

int eUICrossMenu::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        using C = eUICrossMenu;
        auto* v = static_cast<eEnumMsg*>(msg);
        // Each type list has to follow the method's C++ parameters in number and order: here
        // label, direction, target, event.
        enumNativeMethod<C>(v, "registerForEvent", &C::registerForEvent, ST_VOID,
                            {ST_WSTR, ST_INT, ST_OBJECT, ST_STR});
        enumNativeMethod<C>(v, "registerActionButton", &C::registerActionButton, ST_VOID,
                            {ST_WSTR, ST_INT, ST_OBJECT, ST_STR});
        enumNativeMethod<C>(v, "unregisterActionButton", &C::unregisterActionButton, ST_VOID,
                            {ST_OBJECT, ST_STR});
        enumNativeMethod<C>(v, "setCanProcessEvents", &C::setCanProcessEvents, ST_VOID, {ST_BOOL});
        enumNativeMethod<C>(v, "getCanProcessEvents", &C::getCanProcessEvents, ST_BOOL, {});
        enumNativeMethod<C>(v, "getAction", &C::getAction, ST_STR, {});
        enumNativeMethod<C>(v, "setLockActionButton", &C::setLockActionButton, ST_VOID, {ST_BOOL});
        enumNativeMethod<C>(v, "setLockCross", &C::setLockCross, ST_VOID, {ST_BOOL});
        v->enumEvent("uiCrossMenuEvent", nullptr);
    }
    return eUIRoot::meta(object, msg);
}
