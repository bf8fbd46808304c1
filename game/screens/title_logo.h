// eUITitleScreenLogo: the game's localised logo on the title screen: at begin the asset's image
// node "logo" takes the loading screen's logo bitmap (the one of the current language's loading
// folder) and starts again from its own opacity. Everything else is eUIRoot's. Main thread only.
#pragma once

#include "ui/ui_root.h"

class eUITitleScreenLogo : public eUIRoot {
    E_CLASS(eUITitleScreenLogo)

    eUITitleScreenLogo();
    ~eUITitleScreenLogo() override;

    Actor* begin(Actor* owner, State* state) override;

    static int meta(eObject* object, eMsg* msg);
};
