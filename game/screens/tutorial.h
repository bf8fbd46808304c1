// eUITutorial: tutorial pages shown from the screen's ".exui" asset. "setBackgroundSize" sizes
// the asset's background through its editable points "maxSpaceBg", "maxSpaceSideFrames" and
// "maxSpaceCenterBg": small for a page whose name, after its first eight characters, ends in
// "Tab" or "Icon", large otherwise. The screen wants the pointer cursor exactly while the asset's
// first root node shows. Its actions reach the script through the inherited "action" event.
// Main thread only.
#pragma once

#include "lang/math/point.h"
#include "lang/string.h"
#include "ui/ui_root.h"

class eUITutorial : public eUIRoot {
    E_CLASS(eUITutorial)

    struct BackgroundSizes {
        ePoint2 background;
        ePoint2 sideFrames;
        ePoint2 centerBackground;
    };

    eUITutorial();
    ~eUITutorial() override;

    void update(eAnimate* animation) override;
    void setBackgroundSize(const eString& name);
    // The three sizes for a page name.
    static BackgroundSizes backgroundSizesFor(const eString& name);

    static int meta(eObject* object, eMsg* msg);
};
