// eBinoculars: the binocular overlay a rider sees in the follow camera's binocular view. At begin
// it loads the overlay (an ePivot archive "objects/<name>.ar", or an empty pivot with one "default"
// track when `name` is empty) and hangs it, named after the gadget, under the 2-D layer's
// "binoculars - switch", which shows each player view its own overlay. With several player views
// the owner's children move into an "#isw" invisibility switch so the rider can be hidden in its
// own view only. Opening plays the overlay's first track forwards once, closing plays it
// backwards once. A missing 2-D layer, an overlay that is no pivot or has no track are fatal.
// Main thread only.
#pragma once

#include "engine/scene/core/pivot.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

class eGroup;
class eInvisibilitySwitch;

class eBinoculars : public Gadget {
    E_CLASS(eBinoculars)

    eBinoculars();
    ~eBinoculars() override;

    Actor* begin(Actor* owner, State* state) override;
    // The overlay leaves the 2-D layer.
    void end(Actor* owner, State* state) override;
    // Pauses the overlay's animation once it has played through in the direction it runs.
    void update(eAnimate* animation) override;
    // The owner is shown again and the overlay reset.
    void restart() override;

    void openOverlay();
    void closeOverlay();
    // Hidden, disabled (also across restarts) and no longer updated.
    void resetOverlay();
    void showOwner() { setOwnerShown(true); }
    void hideOwner() { setOwnerShown(false); }

    ePivot* overlay() const noexcept { return _overlay.get(); }
    eInvisibilitySwitch* ownerSwitch() const noexcept { return _ownerSwitch.get(); }

    static int meta(eObject* object, eMsg* msg);

    // The overlay's archive name without ".ar" (the script property "name").
    eString archiveName;

private:
    eRef<ePivot> loadOverlay();
    void setOwnerShown(bool shown);

    eRef<ePivot> _overlay;
    eRef<eInvisibilitySwitch> _ownerSwitch;
};

// The first 2-D layer (eOrtho2D) below the root, found through its class id, or null.
eGroup* findOrtho2D(eNode* root);
// Every node of the subtree drawn in pass 1 is drawn in pass 2 instead; pass 3 is kept.
void passToPass2(eNode* root);
