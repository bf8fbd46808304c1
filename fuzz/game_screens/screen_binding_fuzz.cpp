// Arbitrary bytes as the ".exui" asset of every game screen class: the bytes up to the last zero
// byte are the file "ui/screen.exui" (all of them when there is none), and each byte after it
// picks an action from the screens' vocabulary or an effect to play. Each screen begins on the
// file (a missing node, a bad file or an unknown root effect ends in a fatal report, which throws
// here), runs 10 updates with the picked actions, restarts and ends. Leaks after a fatal report are
// not looked for.
#include "engine/material/bitmap.h"
#include "engine/material/material_classes.h"
#include "engine/scene/loading/scene_classes.h"
#include "game/screens/screen_classes.h"
#include "io/resource_cache.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/fuzz_setup.h"
#include "testing/leaks_ignored.h"
#include "ui/ui_asset.h"
#include "ui/ui_classes.h"
#include "ui/ui_drawer.h"
#include "ui/ui_fonts.h"
#include "ui/ui_root.h"
#include "xml/xml_classes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

const char* const ACTIONS[] = {"accept",        "cancel",        "newGame",
                               "loadGame",      "multiplayer",   "options",
                               "credits",       "exit",          "close",
                               "shown",         "closed",        "",
                               "plus",          "minus",         "ok",
                               "back",          "pressedSlot9",  "pressedSlot2",
                               "option-1",      "option1",       "selectionChangedTo3",
                               "open",          "left",          "right",
                               "choseJumping",  "choseDressage", "choseCrossCountry",
                               "showCurrentBG", "contestChosen"};
const char* const EFFECTS[] = {"show", "restart", "nowhere", "show3", "contestChosen"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    bindScriptRuntimeClasses();
    bindXmlClasses();
    bindSceneClasses();
    ClassTable::bind(materialClassRegistrations());
    bindUIClasses();
    ClassTable::bind(gameScreenClassRegistrations());
    ClassTable::registerAll();
    registerUIAssetType();
    registerBitmapAssetType();
    loadFonts(1);
    // A 2 x 2 picture standing for every picture the screens and the seeds load.
    static const std::uint8_t FACE[] = {0, 0,   2, 0, 0,   0,    0,   0,   0,   0,   0, 0,
                                        2, 0,   2, 0, 32,  0x28, 255, 0,   0,   255, 0, 255,
                                        0, 255, 0, 0, 255, 255,  255, 255, 255, 128};
    // A screen that stops half-built leaves its frames hanging in their parents, so every picture that
    // the code-built screens read is here: only the fuzzed asset may fail.
    std::string pictures[] = {"ui/startmenu/tlo_menu.tga",
                              "ui/startmenu/quv_logo.tga",
                              "ui/startmenu/sel_vrin_logo.tga",
                              "ui/infobox/enlightenment.tga",
                              "ui/gadgets/white.tga",
                              "ui/test/button.tga",
                              "ui/loading/loc/en/logo.tga",
                              "ui/loadgame/kropka.tga",
                              "ui/loadgame/tlo1_slot.tga",
                              "ui/loadgame/tlo2_slot.tga",
                              "ui/loadgame/back.tga",
                              "ui/loadgame/medal_brown.tga",
                              "ui/loadgame/medal_gold.tga",
                              "ui/loadgame/medal_silver.tga",
                              "ui/loadgame/ok_button.tga",
                              "ui/loadgame/selekcja.tga",
                              "ui/loadgame/white_line.tga",
                              "ui/loadgame/white_line_v.tga",
                              "ui/loadgame/no_medal.tga",
                              "ui/menu/option.tga",
                              "ui/menu/option_dol.tga",
                              "ui/menu/option_gora.tga",
                              "ui/menu/option_kwadrat.tga",
                              "ui/menu/option_selected.tga",
                              "ui/menu/option_selected_dol.tga",
                              "ui/menu/option_selected_gora.tga",
                              "ui/menu/selection.tga",
                              "ui/menu/shadow_option_selected.tga",
                              "ui/menu/shadow_option_selected_dol.tga",
                              "ui/menu/shadow_option_selected_gora.tga",
                              "ui/radar/placeholder.tga",
                              "ui/radar/radar_alpha.tga",
                              "ui/radar/point.tga",
                              "ui/backpack/jumping.tga",
                              "ui/startmenu/left.tga",
                              "ui/startmenu/right.tga",
                              "ui/hud/medals/gold.tga",
                              "ui/hud/medals/silver.tga",
                              "ui/hud/medals/bronze.tga",
                              "ui/hub/maps/black_background.tga",
                              "ui/hub/maps/map0.tga",
                              "ui/hub/maps/map1.tga",
                              "ui/hub/maps/map2.tga",
                              "ui/hub/maps/map3.tga",
                              "ui/hub/maps/map4.tga",
                              "ui/hub/maps/map5.tga",
                              "ui/hub/maps/map6.tga",
                              "ui/hub/maps/map7.tga"};
    for (const std::string& picture : pictures)
        fuzzFolder().put(picture, FACE, sizeof(FACE));
    for (const char* frame : {"ui/frame/", "ui/frame2/", "ui/frame_flash/"}) {
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 3; ++k)
                fuzzFolder().put(frame + std::to_string(r) + std::to_string(k) + ".tga", FACE, sizeof(FACE));
        fuzzFolder().put(std::string(frame) + "colorMask.tga", FACE, sizeof(FACE));
        fuzzFolder().put(std::string(frame) + "pattern.tga", FACE, sizeof(FACE));
    }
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
