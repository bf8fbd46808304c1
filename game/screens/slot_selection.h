// eUISlotSelection: the new-game screen where the player picks one of five save slots in the 3-D
// scene. Each slot has a rider actor ("slot<n>", dressed from its save's avatar block) and an
// actor standing for an empty slot ("empty_slot<n>"); a beam marks the current slot. "loadStates"
// reads every slot through theMC and always leaves theGame as a new game with no current slot.
// "start" loads a saved slot and the hub, or hands an empty slot to the script; an erase deletes
// only the current slot's file. Scene actors are the scene's; main thread only.
#pragma once

#include "lang/array.h"
#include "lang/relocatable.h"
#include "lang/string.h"
#include "ui/ui_root.h"

class ePadGadget;
class eUINode;
class eUITextArea;

struct eSlotRecord {
    Actor* slotActor = nullptr;
    Actor* emptyActor = nullptr;
    bool empty = true;
    eString timeText;
    eUITextArea* textNode = nullptr;
};
template <>
struct eRelocatable<eSlotRecord> : std::true_type {};

class eUISlotSelection : public eUIRoot {
    E_CLASS(eUISlotSelection)

    static constexpr int SLOTS = 5;
    // Pad buttons: left, right, accept.
    static constexpr int LEFT_BUTTON = 35;
    static constexpr int RIGHT_BUTTON = 36;
    static constexpr int ACCEPT_BUTTON = 0;

    eUISlotSelection();
    ~eUISlotSelection() override;

    // Without an ePadGadget on the owner: fatal.
    Actor* begin(Actor* owner, State* state) override;
    void restart() override;
    void update(eAnimate* animation) override;
    void processAction(const eString& action) override;

    // Script interface.
    void loadStates();
    void setAvatar(Actor* avatar) noexcept { _avatar = avatar; }
    // False before the first loadStates.
    bool noSaves() const;
    void hideAll();
    void showAll();
    void processEraseCurrent();

    // The played time as the slot shows it: hours, then minutes in two digits.
    static eString formatPlayedTime(int minutes);
    // Dresses the actor's customizator from the save theGame holds: the avatar bank of the
    // saved sex, the "My_Avatar" record, then the save's own block when it has one.
    static void dressFromSave(Actor* actor);

    int currentSlot() const noexcept { return _currentSlot; }
    bool isConfirming() const noexcept { return _confirming; }
    int slotCount() const noexcept { return _slots.count(); }
    const eSlotRecord& slot(int n) const { return _slots[n]; }
    Actor* beam() const noexcept { return _beam; }

    static int meta(eObject* object, eMsg* msg);

    // The slot whose rider or empty-slot actor is under the pointer becomes current: slot 4 first,
    // else the highest of the others; none, or an erase waiting for its answer, changes nothing.
    void pickSelected();

private:
    void selectSlot(int slot);
    // The named node, which must be a text area.
    eUITextArea* textArea(const eString& name);

    ePadGadget* _pad = nullptr;
    eArray<eSlotRecord> _slots;
    eUINode* _arrow = nullptr;
    eUITextArea* _time = nullptr;
    int _currentSlot = 0;
    bool _leftLatch = false;
    bool _rightLatch = false;
    bool _pickLatch = false;
    bool _confirming = false;
    Actor* _avatar = nullptr;
    Actor* _beam = nullptr;
};
