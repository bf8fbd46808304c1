/*
 * Gives the title screen's "logo" node the bitmap that the loading screen holds, once, while the
 * gadget begins; updating and drawing stay with eUIRoot.
 */
#include "game/screens/title_logo.h"

#include "engine/material/bitmap.h"
#include "game/framework/gamelet/loading_screen.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "ui/ui_drawer.h"
#include "ui/ui_node.h"

E_TABLE_CLASS_RECORD(eUITitleScreenLogo, eUIRoot, eCreate<eUITitleScreenLogo>, eUITitleScreenLogo::meta);

eUITitleScreenLogo::eUITitleScreenLogo() = default;
eUITitleScreenLogo::~eUITitleScreenLogo() = default;

Actor* eUITitleScreenLogo::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    eUINode* node = getNode(eString("logo"));
    // The cast below is valid for an image node alone, so another kind of node is reported and
    // left as the asset made it.
    if (!node->isKindOf(&eUIImage::typeInfo)) {
        warningf("eUITitleScreenLogo: node 'logo' is not an image");
        return result;
    }
    auto* logo = static_cast<eUIImage*>(node);
    // The program's loading screen chose the logo by language; a run without one keeps the asset's.
    if (auto* loading = dynamic_cast<eLoadingScreen*>(theUIDrawer.getLoadingScreen())) {
        logo->setBitmap(loading->logoBitmap());
        logo->postEdit();
    }
    // Runs with or without a new bitmap, so both cases start the same way.
    logo->restart();
    return result;
}

int eUITitleScreenLogo::meta(eObject* object, eMsg* msg) {
    return eUIRoot::meta(object, msg);
}
