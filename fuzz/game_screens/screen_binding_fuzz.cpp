// Arbitrary bytes as the ".exui" asset of every game screen class: the bytes up to the last zero
// byte are the file "ui/screen.exui" (all of them when there is none), and each byte after it
// picks an action from the screens' vocabulary or an effect to play. Each screen begins on the
// file (a missing node, a bad file or an unknown root effect ends in a fatal report, which throws
// here), runs 10 updates with the picked actions, restarts and ends. Leaks after a fatal report are
// not looked for.
#include "engine/material/bitmap.h"
#include "game/screens/tests/screen_pictures.h"
#include "game/screens/tests/screen_test_classes.h"
#include "io/resource_cache.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "testing/fuzz_setup.h"
#include "testing/leaks_ignored.h"
#include "ui/ui_asset.h"
#include "ui/ui_drawer.h"
#include "ui/ui_fonts.h"
#include "ui/ui_root.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

const char* const ACTIONS[] = {"accept",
                               "cancel",
                               "newGame",
                               "loadGame",
                               "multiplayer",
                               "options",
                               "credits",
                               "exit",
                               "close",
                               "shown",
                               "closed",
                               "",
                               "plus",
                               "minus",
                               "ok",
                               "back",
                               "pressedSlot9",
                               "pressedSlot2",
                               "option-1",
                               "option1",
                               "selectionChangedTo3",
                               "open",
                               "left",
                               "right",
                               "choseJumping",
                               "choseDressage",
                               "choseCrossCountry",
                               "showCurrentBG",
                               "contestChosen",
                               "backPressed",
                               "petting_1Pressed",
                               "sugarPressed",
                               "strokePressed",
                               "applePressed",
                               "apple_target_selected",
                               "apple_targetdeselected",
                               "appleReleased",
                               "yes",
                               "no",
                               "a",
                               "d",
                               "skip",
                               "notes",
                               "quiz0",
                               "quiz",
                               "btnSelected",
                               "depressed0",
                               "depressed7",
                               "selected1",
                               "deselected2",
                               "upSelected",
                               "upPressed",
                               "upDepressed",
                               "upDeselected",
                               "leftPressed",
                               "finished",
                               "musicPressed",
                               "soundPressed",
                               "soundDeselected",
                               "musicSelected",
                               "iconPressed",
                               "iconSelected",
                               "scrollLeft",
                               "scrollRight",
                               "button3",
                               "button17",
                               "button99",
                               "pressed1",
                               "random",
                               "okPressed",
                               "body",
                               "gear",
                               "backTop",
                               "start",
                               "erase3",
                               "next",
                               "chooseGirl"};
const char* const EFFECTS[] = {"show",          "restart",     "nowhere", "show3",
                               "contestChosen", "startMoving", "shift",   "fade"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    registerScreenClassTable();
    registerUIAssetType();
    registerBitmapAssetType();
    loadFonts(1);
    // A screen that stops half-built leaves its frames hanging in their parents, so every picture
    // that the code-built screens read is there: only the fuzzed asset may fail.
    putScreenPictures(fuzzFolder());
    // The button every customisation page clones: its frame takes the press.
    fuzzFolder().put("ui/cbutton.exui",
                     std::string("<object type=\"eUIAsset\"><property name=\"_nodes\" type=\"objectRef[]\">"
                                 "<item value=\"eUIImage\"><property name=\"_name\" type=\"string\" "
                                 "value=\"frame\"/></item></property></object>"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    std::size_t fileSize = size;
    while (fileSize > 0 && data[fileSize - 1] != 0)
        --fileSize;
    if (fileSize == 0)
        fileSize = size;
    const std::uint8_t* picks = data + fileSize;
    const std::size_t pickCount = size - fileSize;
    // Every input is a new file under the same name: nothing may come from the cache.
    theFactory.clear();
    const std::size_t assetSize = fileSize == size ? size : fileSize - 1;
    int index = 0;
    for (const eClassRegistration& registration : gameScreenClassRegistrations()) {
        // Only the screens show an asset; the other gadgets of the library have none to bind.
        if (!registration.record->isDerivedFrom(&eUIRoot::typeInfo))
            continue;
        // Each screen reads the file under a name of its own: the cache lends one asset to one holder
        // at a time, and a screen that builds into its asset would hand the next one its nodes.
        const std::string name = "ui/screen" + std::to_string(index++) + ".exui";
        fuzzFolder().put(name, data, assetSize);
        eRef<eUIRoot> screen(static_cast<eUIRoot*>(registration.record->create()));
        std::string path = name;
        std::replace(path.begin(), path.end(), '/', '\\');
        screen->_rootAssetFilename = path.c_str();
        try {
            screen->begin(nullptr, nullptr);
            for (int frame = 0; frame < 10; ++frame) {
                if (std::size_t(frame) < pickCount) {
                    const std::uint8_t pick = picks[frame];
                    if (pick & 0x80)
                        screen->playEffect(eString(EFFECTS[(pick & 0x7F) % std::size(EFFECTS)]), pick & 1,
                                           (pick & 2) != 0);
                    else
                        screen->processAction(eString(ACTIONS[pick % std::size(ACTIONS)]));
                }
                screen->updateFrames(1.0f + float(frame % 3));
            }
            screen->restart();
            screen->updateFrames(1.0f);
        } catch (const eException&) {
        }
        try {
            screen->end(nullptr, nullptr);
        } catch (const eException&) {
        }
    }
    theUIDrawer.end(nullptr, nullptr);
    return 0;
}
