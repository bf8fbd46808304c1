// eUITopCustomizator: the upper level of the customisation menu, on the same actor as the choice
// screen (eUICustomizator). Its "panel" holds one button per part of the customised actor's bank,
// each with the part's icon; a press opens the choice screen on that part, "random" gives every
// part a random unlocked value, "okPressed" closes the choice screen, "body" and "gear" switch the
// panel's lists and "backTop" returns. While its effects play (busy) those actions are ignored;
// every action still reaches the script. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/string.h"
#include "ui/ui_node.h"
#include "ui/ui_root.h"

class eCustomizationBank;
class eCustomizator;
class eUICustomizator;

class eUITopCustomizator : public eUIRoot, public eUIArrayArea::ICustomDrawChildren {
    E_CLASS(eUITopCustomizator)

    eUITopCustomizator();
    ~eUITopCustomizator() override;

    // Fatal: no eUICustomizator on the owner, no bank for its target's mesh, a missing "panel"
    // (or "panel4" when the asset's first node has more than three children), or a missing icon.
    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override;
    void update(eAnimate* animation) override;
    void processAction(const eString& action) override;
    void drawChildren(eDrawContext* context, const eArray<eRef<eRefCounter>>& children, const eUIRect& clip,
                      float blend) override;

    // Script: writes the current save image to the current slot when autosave is on, busy or not.
    void saveGame();

    // Every part gets a random value that is offered, unlocked and new when there is one.
    void randomize();
    bool isBusy() const noexcept { return _busy; }
    bool isTopLevel() const noexcept { return _topLevel; }
    eUICustomizator* choiceScreen() const noexcept { return _choice; }
    const eArray<eUINode*>& partButtons() const noexcept { return _partButtons; }
    // The folder under "ui\customizator\" that holds the part icons.
    const eString& iconFolder() const noexcept { return _iconFolder; }

    static int meta(eObject* object, eMsg* msg);

    eString _iconDir;

private:
    void playOwn(const char* effect, bool forward);
    void showList(bool body);

    eUICustomizator* _choice = nullptr;
    eCustomizationBank* _bank = nullptr;
    eUIArrayArea* _panel = nullptr;
    eUIArrayArea* _panel4 = nullptr;
    eArray<eUINode*> _partButtons;
    eCustomizator* _customizator = nullptr;
    eString _iconFolder;
    bool _busy = false;
    bool _topLevel = true;
};
