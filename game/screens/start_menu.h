// eUIStartMenu: the title menu, built wholly in code (its root asset name stays empty): a
// background, two logos and a framed column of entries for a new game, loading a game,
// multiplayer, options, credits and, on the PC only, leaving the program. Scripts open it by
// playing "show" forwards; an entry's action closes it (plays "show" backwards) and is stored for
// "getOptionSelected", which the script reads after the inherited "endPlayEffect". "accept" and
// "cancel" never close it. Each entry is an action node that presses its action, so pointer and
// pad reach it. Every begin builds a new asset; a root asset name set by a script is not shown.
// Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "ui/ui_root.h"

class eUIEffect;

class eUIStartMenu : public eUIRoot {
    E_CLASS(eUIStartMenu)

    struct Entry {
        const char* tag;
        const char* action;
        // Offered as disabled (and drawn at half opacity) in the demo.
        bool demoDisabled;
    };
    static constexpr int ENTRY_COUNT = 6;
    static constexpr Entry ENTRIES[ENTRY_COUNT] = {{"startmenu_new_game", "newGame", false},
                                                   {"startmenu_load_game", "loadGame", true},
                                                   {"startmenu_multiplayer", "multiplayer", true},
                                                   {"options", "options", false},
                                                   {"credits", "credits", false},
                                                   {"startmenu_exit", "exit", false}};

    eUIStartMenu();
    ~eUIStartMenu() override;

    Actor* begin(Actor* owner, State* state) override;
    void restart() override;
    void processAction(const eString& action) override;

    const eString& getOptionSelected() const noexcept { return _optionSelected; }
    // The entries shown: all six on the PC, five without the exit entry on a console.
    static int shownEntryCount();
    static float rowStep();

    static int meta(eObject* object, eMsg* msg);

private:
    eString _optionSelected;
    // The entries' highlight effects: the nodes point at them unowned, so they stay as long as the
    // nodes (until the next begin builds new ones, or the destructor).
    eArray<eRef<eUIEffect>> _highlights;
};
