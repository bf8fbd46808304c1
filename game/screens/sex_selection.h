// eUISexSelection: the new-game screen where the player picks a girl or a boy rider. A choice
// dresses the scene's "sex_selection_slot" rider at once in the default look of the chosen avatar
// bank; every action then goes on to the script, which records the choice. Main thread only.
#pragma once

#include "lang/string.h"
#include "ui/ui_root.h"

class eCustomizator;

class eUISexSelection : public eUIRoot {
    E_CLASS(eUISexSelection)

    eUISexSelection();
    ~eUISexSelection() override;

    Actor* begin(Actor* owner, State* state) override;
    // "chooseGirl" and "chooseBoy" dress the rider; without a rider, its customizator or the
    // bank, the look stays as it was after a warning.
    void processAction(const eString& action) override;

    Actor* rider() const noexcept { return _rider; }
    eCustomizator* customizator() const noexcept { return _customizator; }

    static int meta(eObject* object, eMsg* msg);

private:
    void dress(const char* avatar);

    // Scene actors: the scene owns them and outlives the screen's begin-to-end span.
    Actor* _rider = nullptr;
    eCustomizator* _customizator = nullptr;
};
