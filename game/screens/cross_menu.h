// eUICrossMenu: a heads-up four-way cross (up, right, down, left) and an action button. Scripts hang
// an event with a label and a target on each direction; selecting and pressing a direction sends
// "uiCrossMenuEvent" and then the direction's event to its target. Scripts also register action
// buttons, of which one is shown and fired when the accept button goes down. Locks freeze the
// cross or the action button. The menu holds a counted reference to every target while it is
// registered, so no event goes to a destroyed object. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_root.h"

#include <cstdint>

class eUITextArea;

struct eCrossMenuButton {
    eWString label;
    eRef<eRefCounter> target;
    eString event;
    std::int32_t number = 0;
};
template <>
struct eRelocatable<eCrossMenuButton> : std::true_type {};

class eUICrossMenu : public eUIRoot {
    E_CLASS(eUICrossMenu)

    enum Direction : std::int32_t { UP, RIGHT, DOWN, LEFT, DIRECTIONS };

    struct Entry {
        eRef<eRefCounter> target;
        eString event;
        eWString label;
        bool registered = false;
        bool selected = false;
        bool pressed = false;
    };

    eUICrossMenu();
    ~eUICrossMenu() override;

    Actor* begin(Actor* owner, State* state) override;
    // Also lets go of every target, so a menu that targets its own actor holds no cycle.
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    void processAction(const eString& action) override;

    // The update by dt UI frame steps, with the accept button's state.
    void advance(float dt, bool acceptDown);

    void registerForEvent(const eWString& label, int direction, eRefCounter* target, const eString& event);
    void registerActionButton(const eWString& label, int number, eRefCounter* target, const eString& event);
    void unregisterActionButton(eRefCounter* target, const eString& event);
    void setCanProcessEvents(bool on) { _canProcessEvents = on; }
    bool getCanProcessEvents() { return _canProcessEvents; }
    eString getAction() { return _action; }
    void setLockActionButton(bool on) { _lockActionButton = on; }
    void setLockCross(bool on) { _lockCross = on; }

    // The index of the shown action button, -1 when none.
    int chosenButton() const;

    const Entry& entry(int direction) const { return _entries[direction]; }
    const eArray<std::int32_t>& slotOrder() const noexcept { return _slotOrder; }
    const eArray<eCrossMenuButton>& buttons() const noexcept { return _buttons; }
    bool isActionButtonLocked() const noexcept { return _lockActionButton; }

    static const char* directionName(int direction);

    static int meta(eObject* object, eMsg* msg);

protected:
    // Plays an effect of the asset; a name the asset lacks does nothing.
    virtual void playCrossEffect(const eString& name, bool forward);

private:
    void reset();
    void refreshActionButton();
    void showLabel(const eWString& label);
    void setPictures();
    void enterSlot(int direction);
    void leaveSlot(int direction);
    void moveToSlot(int direction, int slot, bool forward);
    void sendTo(eRefCounter* target, const eString& event);

    Entry _entries[DIRECTIONS];
    eArray<std::int32_t> _slotOrder;
    eArray<eCrossMenuButton> _buttons;
    bool _canProcessEvents = false;
    bool _acceptLatch = false;
    eString _action{"dummy"};
    bool _lockActionButton = false;
    bool _lockCross = false;
};
