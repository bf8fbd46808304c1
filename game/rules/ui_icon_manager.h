// eUIIconManager, the singleton gadget "theUIIconManager": decides which of the world icons
// floating over objects is on top. Icons register, report a priority every frame (smaller is
// nearer) and show or hide themselves; of the shown icons the one with the smallest priority
// (the earliest shown on a tie) takes the player's presses, the others ask amITop and refuse.
// A shown icon keeps the priority it had when it was shown. Each list holds a reference on its
// icons. Main thread only.
#pragma once

#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

#include <vector>

struct eIconEntry {
    eRef<Gadget> icon;
    float priority = 0.0f;
    bool visible = false;
};

class eUIIconManager : public Gadget {
    E_CLASS(eUIIconManager)

    // Behind every priority the icons report (-1000 to 1000).
    static constexpr float UNREPORTED = 2000.0f;

    // Named "theUIIconManager".
    eUIIconManager();

    void registerIcon(Gadget* icon);
    void setIconPriority(Gadget* icon, float priority);
    // The shown copy, if any, stays.
    void unregisterIcon(Gadget* icon);
    // Shown: a copy of the registered entry goes on the stack once. Hidden: off the stack.
    void setIconVisible(Gadget* icon, bool visible);
    // True with nothing shown; otherwise whether icon is on top (else the top's actor is printed).
    bool amITop(Gadget* icon);

    // Script interface.
    void clearStack();

    void restart() override { clearStack(); }

    const std::vector<eIconEntry>& registered() const noexcept { return _registered; }
    const std::vector<eIconEntry>& stack() const noexcept { return _stack; }

private:
    eIconEntry* entryOf(std::vector<eIconEntry>& list, const Gadget* icon);

    std::vector<eIconEntry> _registered;
    std::vector<eIconEntry> _stack;
};

// The class handler: "enum" declares the script interface.
int uiIconManagerMsgHandler(eObject* object, eMsg* msg);

extern eUIIconManager theUIIconManager;
