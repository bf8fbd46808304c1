/*
 * Runs the five-slot save screen: it reads each slot into a record, shows the matching scene
 * actor, and turns pad, pointer and script input into a selection, a load, a new game or an erase.
 * Pad input passes from update to processAction or pickSelected, and slot changes end in
 * selectSlot, which refreshes arrow, erase effects, time text, button tag and beam. The script has
 * to call loadStates before a slot can be selected, since the records start empty. Reading slots
 * goes through the shared theGame, so what a save holds must be used before the next one is
 * loaded. While _confirming is set, only "yes" and "no" act.
 */
#include "game/screens/slot_selection.h"

#include "customisation/customisation_asset_manager.h"
#include "customisation/customizator.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/window/pads.h"
#include "gadgets/hero/pad_gadget.h"
#include "game/framework/gamelet/level_changer.h"
#include "game/framework/progress/level_list.h"
#include "game/framework/save/memory_card.h"
#include "game/rules/mission_manager.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_button.h"
#include "ui/ui_node.h"
#include "ui/ui_text_area.h"

#include <chrono>
#include <cstdio>

E_TABLE_CLASS_RECORD(eUISlotSelection, eUIRoot, eCreate<eUISlotSelection>, eUISlotSelection::meta);

namespace {

constexpr const char* AVATAR_BLOCK = "My_Avatar";
// The persistent float that tells a girl's save from a boy's.
constexpr int GIRL_FLOAT = 8;

// A negative slot means the prefix is the whole name. Otherwise the number is appended, so "slot"
// with 3 looks for names starting with "slot3". "empty_slot3" does not start that way, so the two
// kinds of actor are not mixed up. Passing Actor::typeInfo to the search is what the cast relies
// on. The result is null without a current scene.
Actor* findSceneActor(const char* prefix, int slot) {
    eScene* scene = eScene::current();
    if (!scene)
        return nullptr;
    eString name = slot < 0 ? eString(prefix) : eString::format("%s%d", prefix, slot);
    return static_cast<Actor*>(findNodeByNameStartsWith(scene, name, &Actor::typeInfo));
}

// Accepts null, so callers can pass a scene actor that was not found. Enabled and visible change
// together, so a hidden actor is also disabled.
void show(Actor* actor, bool on) {
    if (!actor)
        return;
    actor->setEnabled(on);
    actor->setVisible(on);
}

// The save's avatar block, only when it exists with the record's size: reading a missing block
// would create it, and one of another size reads as zeros.
bool hasAvatarBlock() {
    // A negative size means that the block is missing, which is a normal case and returns false
    // without a warning. Only a block of the wrong size is reported.
    const int size = theGame.saveBlocks().blockSize(AVATAR_BLOCK);
    if (size < 0)
        return false;
    if (size == CustomizatorSelection::SAVE_BLOCK_SIZE)
        return true;
    std::printf("WARNING: eUISlotSelection: the save's block '%s' holds %i bytes, not %i; the avatar "
                "keeps the bank's look.\n",
                AVATAR_BLOCK, size, CustomizatorSelection::SAVE_BLOCK_SIZE);
    return false;
}

} // namespace

eUISlotSelection::eUISlotSelection() = default;
eUISlotSelection::~eUISlotSelection() = default;

Actor* eUISlotSelection::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    // The records are not filled here. Until loadStates runs, selectSlot rejects every index
    // because _slots is empty.
    _currentSlot = 0;
    playAssetEffect(eString("root"), eString("show_right"), true, false);
    playAssetEffect(eString("root"), eString("show_left"), false, false);
    _arrow = getNode(eString("arrow"));
    _leftLatch = _rightLatch = _pickLatch = false;
    _pad = owner ? static_cast<ePadGadget*>(owner->findGadget(&ePadGadget::typeInfo)) : nullptr;
    if (!_pad)
        errorf("Need ePadGadget...");
    _time = textArea(eString("time"));
    _beam = findSceneActor("+slot_selection_beam", -1);
    // The beam stays hidden until selectSlot finds a slot with a rider actor and sends "showMe".
    if (_beam)
        sendMsg(_beam, "hideMe");
    return result;
}

// Returns to slot 0 and drops a pending erase question and half-finished presses. The slot records
// stay as they are; the next loadStates selects slot 0, because it reselects _currentSlot.
void eUISlotSelection::restart() {
    eUIRoot::restart();
    _currentSlot = 0;
    playAssetEffect(eString("root"), eString("arrow_resize"), true, false);
    _leftLatch = _rightLatch = _pickLatch = false;
    _confirming = false;
}

// Each button acts on release, and only if an earlier or the same update saw it down. The latch is
// cleared before the action runs, so one press gives one action. Accept goes to pickSelected,
// which works from the actors' selected state and not from the current slot.
void eUISlotSelection::update(eAnimate* animation) {
    eUIRoot::update(animation);
    if (isPadButtonDown(LEFT_BUTTON))
        _leftLatch = true;
    if (isPadButtonDown(RIGHT_BUTTON))
        _rightLatch = true;
    if (isPadButtonDown(ACCEPT_BUTTON))
        _pickLatch = true;
    if (_leftLatch && isPadButtonUp(LEFT_BUTTON)) {
        _leftLatch = false;
        processAction(eString("left"));
    }
    if (_rightLatch && isPadButtonUp(RIGHT_BUTTON)) {
        _rightLatch = false;
        processAction(eString("right"));
    }
    if (_pickLatch && isPadButtonUp(ACCEPT_BUTTON)) {
        _pickLatch = false;
        pickSelected();
    }
}

void eUISlotSelection::pickSelected() {
    if (_slots.count() == 0 || _confirming)
        return;
    // Either actor of the pair counts, so saved and empty slots are picked in the same way. Both
    // may be null if the scene lacks them.
    auto selected = [&](int s) {
        const eSlotRecord& r = _slots[s];
        return (r.slotActor && r.slotActor->isSelected()) || (r.emptyActor && r.emptyActor->isSelected());
    };
    int last = _slots.count() - 1;
    if (last == SLOTS - 1 && selected(last)) {
        selectSlot(last);
        return;
    }
    int picked = -1;
    // The loop does not stop at the first hit, so a later slot replaces an earlier one: with 1 and
    // 3 both selected, picked ends as 3.
    for (int s = 0; s < last && s < SLOTS - 1; ++s)
        if (selected(s))
            picked = s;
    if (picked >= 0)
        selectSlot(picked);
}

// The zero is added by hand for minutes up to 9: 125 gives "2:05", 59 gives "0:59" and 600 gives
// "10:00". Hours are not wrapped into days.
eString eUISlotSelection::formatPlayedTime(int minutes) {
    return eString::format("%d:%s%d", minutes / 60, minutes % 60 <= 9 ? "0" : "", minutes % 60);
}

eUITextArea* eUISlotSelection::textArea(const eString& name) {
    eUINode* node = getNode(name);
    // The type test must come before the cast below, which does no checking of its own.
    if (!node->isKindOf(&eUITextArea::typeInfo))
        errorf("eUISlotSelection: the node \"%s\" of '%s' is not a text area", name.c_str(),
               _rootAssetFilename.c_str());
    return static_cast<eUITextArea*>(node);
}

void eUISlotSelection::loadStates() {
    auto started = std::chrono::steady_clock::now();
    _slots.clear();
    int active = 0;
    bool disabled = theGame.isSaveGameDisabled();
    // The card search starts before the first slotExists call. With saving disabled the card is
    // not touched at all and all five slots become empty ones.
    if (!disabled)
        theMC->beginSearch();
    for (int j = 0; j < SLOTS; ++j) {
        bool exists = !disabled && theMC->slotExists(j);
        // Loading overwrites theGame with this slot's save. The played time and the avatar data
        // must therefore be taken in this pass, before the next slot replaces them.
        bool valid = !disabled && exists && theMC->loadSlotAndDeserialize(j);
        eSlotRecord record;
        record.slotActor = findSceneActor("slot", j);
        record.emptyActor = findSceneActor("empty_slot", j);
        if (valid) {
            ++active;
            record.timeText = formatPlayedTime(theGame.getPlayMinutes());
            record.empty = false;
            show(record.emptyActor, false);
            show(record.slotActor, true);
            if (record.slotActor)
                dressFromSave(record.slotActor);
            record.textNode = textArea(eString::format("slot%d.text", j));
        } else if (exists) {
            // The file exists but could not be loaded. The slot still counts as occupied, so it
            // can be erased and is not offered as a new game; its rider is shown without being
            // dressed, and textNode stays null.
            record.timeText = eString("?:??");
            record.empty = false;
            show(record.emptyActor, false);
            show(record.slotActor, true);
        } else {
            record.timeText = eString("------");
            record.empty = true;
            record.textNode = textArea(eString::format("slot%d.text", j));
            record.textNode->setText(eWString());
            show(record.emptyActor, true);
            show(record.slotActor, false);
        }
        _slots.push(record);
    }
    // Runs after the loop because selectSlot checks the index against the finished array. Keeping
    // _currentSlot means the selection stays put when an erase reloads the slots.
    selectSlot(_currentSlot);
    // The loop left the last loaded save in theGame. Clearing the profile and starting a new game
    // removes it, which is why "start" has to load the chosen slot again.
    theMC->setActiveProfile(-1);
    theGame.newGame();
    std::printf("INFO: eUISlotSelection::loadStates(): %.3f seconds, %i active slots\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), active);
}

void eUISlotSelection::dressFromSave(Actor* actor) {
    // Works on whatever save theGame holds at this moment, so a slot must have been loaded just
    // before. Any value other than zero selects the girl's bank.
    bool girl = theGame.getPersistentFloat(GIRL_FLOAT) != 0.0f;
    eString folder("characters\\");
    folder += girl ? "Girl_avatar" : "Boy_avatar";
    auto* customizator = static_cast<eCustomizator*>(actor->findGadget(&eCustomizator::typeInfo));
    if (!customizator) {
        std::printf("WARNING: eUISlotSelection: '%s' has no customizator; it is not dressed.\n",
                    actor->getName().c_str());
        return;
    }
    eCustomizationBank* bank = theCustomisationManager.getBank(folder);
    if (!bank) {
        std::printf("WARNING: eUISlotSelection: the bank '%s' is not loaded; '%s' is not dressed.\n",
                    folder.c_str(), actor->getName().c_str());
        return;
    }
    // The look is built in layers, so the order matters: the bank first, then the "My_Avatar"
    // record, then the save's own choices on top. A missing record only gives a warning and the
    // later layers still apply.
    customizator->setBank(bank, nullptr);
    eCustomisationAssetManager::ActorMatch match = theCustomisationManager.findActor(eString(AVATAR_BLOCK));
    if (match.record)
        customizator->applyActorRecord(*match.record);
    else
        std::printf("WARNING: Customization actor 'My_Avatar' not found in theCustomisationManager.\n");
    CustomizatorSelection selection;
    // The current selection is read first, so the structure is filled before the save block
    // overwrites its values.
    customizator->getSelection(selection);
    if (hasAvatarBlock()) {
        theGame.readSaveBlock(AVATAR_BLOCK, selection.values, CustomizatorSelection::SAVE_BLOCK_SIZE);
        customizator->setSelection(selection);
    }
    customizator->performCustomization(false, true);
}

void eUISlotSelection::selectSlot(int slot) {
    if (slot < 0 || slot >= _slots.count())
        return;
    _currentSlot = slot;
    // Slots are 113 units apart, starting at -230: slot 0 puts the arrow at x = -230, slot 2 at -4
    // and slot 4 at 222.
    if (_arrow)
        _arrow->setLeftTop(ePoint2(float(slot * 113 - 230), 117.0f));
    // All five erase effects are played with false first, and then only the current slot's with
    // true, and only if it has a save.
    for (int i = 0; i < SLOTS; ++i)
        playAssetEffect(eString("root"), eString::format("show_erase%d", i), false, false);
    eUINode* start = getNode(eString("start"));
    const eSlotRecord& record = _slots[slot];
    if (!record.empty)
        playAssetEffect(eString("root"), eString::format("show_erase%d", slot), true, false);
    if (_time)
        _time->setText(eWString(record.timeText));
    if (start->isKindOf(&eUIButton::typeInfo))
        static_cast<eUIButton*>(start)->setTag(eString(record.empty ? "startmenu_new_game" : "button_load"));
    if (_beam && record.slotActor) {
        sendMsg(_beam, "showMe");
        eSRP srp = _beam->getLocalSRP();
        // Only the position comes from the rider; the beam keeps its own rotation and scale.
        srp.position = record.slotActor->getWorldSRP().position;
        _beam->setSRP(srp);
        _beam->markBoundDirty();
    }
}

bool eUISlotSelection::noSaves() const {
    if (_slots.count() == 0)
        return false;
    // A save that exists but could not be read has empty set to false, so it counts as a save
    // here.
    for (const eSlotRecord& record : _slots)
        if (!record.empty)
            return false;
    return true;
}

void eUISlotSelection::hideAll() {
    for (const eSlotRecord& record : _slots) {
        show(record.slotActor, false);
        show(record.emptyActor, false);
    }
}

void eUISlotSelection::showAll() {
    // Restores from the records the same pairing loadStates set up: the empty-slot actor for an
    // empty slot, the rider for any other.
    for (const eSlotRecord& record : _slots) {
        show(record.emptyActor, record.empty);
        show(record.slotActor, !record.empty);
    }
}

void eUISlotSelection::processEraseCurrent() {
    processAction(eString::format("erase%d", _currentSlot));
}

void eUISlotSelection::processAction(const eString& action) {
    if (action == "left" || action == "right") {
        if (_confirming)
            return;
        int step = action == "left" ? -1 : 1;
        int slot = _currentSlot + step;
        // Clamps instead of wrapping: left from slot 0 stays at 0, and right from slot 4 stays at
        // 4.
        selectSlot(slot < 0 ? 0 : slot > SLOTS - 1 ? SLOTS - 1 : slot);
        eUIRoot::processAction(action);
    } else if (action == "start") {
        if (_confirming)
            return;
        if (_currentSlot < _slots.count() && !_slots[_currentSlot].empty) {
            // The reset comes before the load, so it cannot undo anything the load restores.
            theMissionManager.reset();
            if (!theMC->loadSlotAndDeserialize(_currentSlot)) {
                if (owner())
                    sendMsg(owner(), "failedToLoad");
                return;
            }
            if (_avatar)
                dressFromSave(_avatar);
            theLevelChanger.loadLevelByName(eString("hub"));
            return;
        }
        // An empty slot, or no records yet: the slot becomes the active profile and the inherited
        // handler passes "start" on. A saved slot returns above without reaching that handler.
        theMC->setActiveProfile(_currentSlot);
        theMissionManager.reset();
        eUIRoot::processAction(action);
    } else if (action.startsWith("erase")) {
        if (_confirming)
            return;
        playAssetEffect(eString("root"), eString("show_confirmation"), true, false);
        // From here left, right, start, another erase and pointer picks are ignored until "yes" or
        // "no" arrives.
        _confirming = true;
        if (owner())
            sendMsg(owner(), "disableSelection");
    } else if (action == "yes" && _confirming) {
        // Only the current slot's file, whatever number followed "erase".
        char name[eMemoryCard::FILE_NAME_SIZE];
        theMC->getSlotFileName(_currentSlot, name);
        theMC->deleteFile(name);
        // Rereads every slot, so the erased one turns into an empty slot. The "no" that follows
        // does the shared closing work: it hides the question, clears _confirming and sends
        // "enableSelection".
        loadStates();
        processAction(eString("no"));
    } else if (action == "no") {
        playAssetEffect(eString("root"), eString("show_confirmation"), false, false);
        _confirming = false;
        if (owner())
            sendMsg(owner(), "enableSelection");
        eUIRoot::processAction(action);
    } else if (!_confirming) {
        eUIRoot::processAction(action);
    }
}

int eUISlotSelection::meta(eObject* object, eMsg* msg) {
    // Both the name and the type are checked before the cast. The event names listed below have to
    // match the strings processAction sends to the owner.
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        using S = eUISlotSelection;
        auto* v = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<S>(v, "loadStates", &S::loadStates, ST_VOID, {});
        enumNativeMethod<S>(v, "setAvatar", &S::setAvatar, ST_VOID, {ST_ACTOR});
        enumNativeMethod<S>(v, "noSaves", &S::noSaves, ST_BOOL, {});
        enumNativeMethod<S>(v, "hideAll", &S::hideAll, ST_VOID, {});
        enumNativeMethod<S>(v, "showAll", &S::showAll, ST_VOID, {});
        enumNativeMethod<S>(v, "processEraseCurrent", &S::processEraseCurrent, ST_VOID, {});
        v->enumEvent("failedToLoad", nullptr);
        v->enumEvent("disableSelection", nullptr);
        v->enumEvent("enableSelection", nullptr);
    }
    return eUIRoot::meta(object, msg);
}
