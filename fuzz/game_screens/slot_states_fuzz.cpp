// Arbitrary bytes through the save-slot screen: the first 80 bytes are a save's "My_Avatar" block
// (the first byte's low bit also picks the girl's or the boy's bank), which dresses a rider the way
// a saved slot's rider is dressed; the rest, when there is any, is slot 2's file, which the screen
// reads with the other four slots and then tries to start. A save must never crash the screen or
// leave it without five slot records.
#include "customisation/customisation_asset_manager.h"
#include "customisation/customizator.h"
#include "customisation/tests/customisation_test_support.h"
#include "engine/scene/core/scene.h"
#include "gadgets/hero/pad_gadget.h"
#include "game/framework/progress/level_list.h"
#include "game/framework/save/memory_card_win32.h"
#include "game/screens/slot_selection.h"
#include "game/screens/tests/hud_screen_support.h"
#include "io/file_system.h"
#include "io/memory_card_pc.h"
#include "lang/exception.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "testing/archive_bytes.h"
#include "testing/fuzz_setup.h"
#include "testing/leaks_ignored.h"
#include "ui/ui_asset.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace exui;

// Set up once in LLVMFuzzerInitialize and reused by every input, so what one input changes in the
// screen or the scene is still there for the next.
eRef<eScene> scene;
eRef<Actor> owner;
eRef<eUISlotSelection> screen;
// A borrowed pointer: the reference that keeps this actor alive is the one addActor puts in kept.
Actor* rider = nullptr;
std::vector<eRef<eRefCounter>> kept;

// Builds a bank of three parts whose numbers step by ten: with first = 100, Part0 gets 100 and 101
// in group A and 102 in group B, and Part2 ends at 122. The boy's bank starts at 200, so no number
// occurs in both.
void putBank(const std::string& folder, std::int32_t first) {
    eRef<eCustomizationBank> bank(new eCustomizationBank);
    bank->_modelFolder = eString((folder + "_model").c_str());
    for (int k = 0; k < 3; ++k) {
        eRef<eCustomizationPart> p =
            part(("Part" + std::to_string(k)).c_str(),
                 {group("A", {predef("a", first + 10 * k), predef("b", first + 10 * k + 1)}),
                  group("B", {predef("c", first + 10 * k + 2, nullptr, nullptr, true)})});
        p->_requireCamera = false;
        bank->_parts.push(p);
    }
    // loadBank receives only the folder name, so the archive has to be in the folder before the
    // call.
    fuzzFolder().put(folder + "/_customization/bank.car", archiveBytes(bank.get(), BANK_CURRENT_VERSION));
    theCustomisationManager.loadBank(eString(folder.c_str()));
}

// The gadget is declared before the script goes to the actor, and the customizator is looked up
// only after that. An actor that has none skips the begin call. The caller gets a plain pointer,
// valid as long as kept holds the actor.
Actor* addActor(const std::string& name, bool dressed) {
    eRef<Script> script(new Script(eString(name.c_str())));
    if (dressed)
        script->declareGadget(script.get(), eString("looks"), &eCustomizator::typeInfo);
    eRef<Actor> actor(new Actor);
    actor->setName(eString(name.c_str()));
    actor->setScript(script.get());
    scene->attachChild(actor.get());
    // The qualified call runs Gadget's own begin and bypasses virtual dispatch, so an override in
    // a derived class would not run here.
    if (eCustomizator* c = findCustomizatorOf(actor.get()))
        c->Gadget::begin(actor.get(), nullptr);
    kept.push_back(script);
    kept.push_back(actor);
    return actor.get();
}

std::string slotAsset() {
    std::string roots = image("arrow") + text("time") + "<item value=\"eUIButton\">" +
                        prop("_name", "string", "start") + "</item>";
    for (int i = 0; i < eUISlotSelection::SLOTS; ++i)
        roots += text(("slot" + std::to_string(i) + ".text").c_str());
    return asset(roots, "");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    registerScreenTestClasses();
    installArchiveFileAccess();
    putBank("characters/Girl_avatar", 100);
    putBank("characters/Boy_avatar", 200);
    theMC = new eMemoryCardWin32;
    scene = new eScene();
    eScene::setCurrent(scene.get());
    // Each slot gets two actors, such as "slot2" with a customizator and "empty_slot2" without
    // one.
    for (int i = 0; i < eUISlotSelection::SLOTS; ++i) {
        addActor("slot" + std::to_string(i), true);
        addActor("empty_slot" + std::to_string(i), false);
    }
    rider = addActor("avatar", true);
    eRef<Script> menu(new Script(eString("menu")));
    menu->declareGadget(menu.get(), eString("pad"), &ePadGadget::typeInfo);
    owner = new Actor;
    owner->setScript(menu.get());
    kept.push_back(menu);
    fuzzFolder().put("ui/slots.exui", slotAsset());
    screen = new eUISlotSelection;
    // Let go before the drawer the screen is registered with is destroyed at exit.
    std::atexit([] { screen = nullptr; });
    screen->_rootAssetFilename = "ui\\slots.exui";
    // Begun last, once the banks, the card, the actors, the pad script and the asset file are all
    // in place.
    screen->begin(owner.get(), nullptr);
    screen->restart();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    std::uint8_t block[CustomizatorSelection::SAVE_BLOCK_SIZE] = {};
    // A short input leaves the rest of the block zero: 30 bytes fill 30 of the 80, and no bytes
    // remain for the slot file. With 100 bytes, the last 20 become that file.
    const std::size_t blockBytes = size < sizeof block ? size : sizeof block;
    std::memcpy(block, data, blockBytes);
    theGame.newGame();
    theGame.setPersistentFloat(8, float(block[0] & 1));
    theGame.writeSaveBlock("My_Avatar", block, int(sizeof block));
    // This runs outside the try block below, so a report thrown while dressing is not swallowed
    // and ends the run.
    eUISlotSelection::dressFromSave(rider);

    // Slot 2's file changes between inputs, so what the card remembers about unreadable slots must
    // not carry over.
    MemoryCardPC::forgetUnreadableSlots();
    // The folder outlives an input: without bytes for this slot, the file left by an earlier input
    // is removed, or it would be read again.
    const char* slotFile = "savegames/savegame2.VurirIvuzo";
    if (size > blockBytes)
        fuzzFolder().put(slotFile, data + blockBytes, size - blockBytes);
    else
        std::remove(fuzzFolder().pathOf(slotFile).c_str());
    try {
        screen->loadStates();
        // The abort is not an exception, so the catch below cannot hide a wrong count.
        if (screen->slotCount() != eUISlotSelection::SLOTS) {
            std::fprintf(stderr, "the screen holds %d slot records after reading\n", screen->slotCount());
            std::abort();
        }
        // Two steps right lead from slot 0 to slot 2, the one with the fuzzed file. The two steps
        // left after the start undo them, as the same screen serves the next input.
        screen->processAction(eString("right"));
        screen->processAction(eString("right"));
        screen->processAction(eString("start"));
        screen->processAction(eString("left"));
        screen->processAction(eString("left"));
    } catch (const eException&) {
    }
    return 0;
}
