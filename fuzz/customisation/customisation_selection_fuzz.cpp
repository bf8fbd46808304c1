// Arbitrary bytes as an 80-byte selection block (a shorter input leaves the default choices after
// it; the first byte past the block chooses fast and final) through eCustomizator::performCustomization on a
// fixture actor, over a horse bank with two linked saddle parts, a part without choices and one whose groups
// share a layer. Afterwards every part outside a link holds one of its own choices, or -1 when it has none,
// and the block stored under the actor's name is the selection.
#include "fuzz/customisation/customisation_fuzz_setup.h"

#include "customisation/customizator.h"
#include "game/framework/progress/level_list.h"
#include "lang/exception.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

eRef<eCustomizationBank> horseBank() {
    eRef<eCustomizationBitmap> coat = item<eCustomizationBitmap>("coat.tga", 10);
    coat->_width = coat->_height = 16;
    coat->_image = new eBitmap(16, 16, eBitmap::PAL8_RGBA8);
    coat->_image->setName(eString("characters\\fuzz\\_customization\\coat.tga"));
    eRef<eCustomizationHLS> dark = item<eCustomizationHLS>("Dark", 20);
    dark->_lightness = 60.0f;
    eRef<eCustomizationBank> bank(new eCustomizationBank);
    bank->setName(eString("characters\\fuzz"));
    bank->_parts.push(
        part("Coat",
             {group("Coat", {predef("Bay", 1000, coat.get()), predef("Black", 1001, coat.get(), dark.get())},
                    {"horse_body"})}));
    bank->_parts.push(
        part("Saddle.leather",
             {group("Light", {predef("Tan", 1200, coat.get())}, {"horse_saddle_leather"}),
              group("Dark", {predef("Brown", 1201, coat.get(), dark.get())}, {"horse_saddle_leather"})}));
    bank->_parts.push(part("Empty", {group("None", {})}));
    bank->_parts.push(
        part("Saddle.western",
             {group("Light", {predef("Natural", 1300, coat.get())}, {"horse_saddle_western"}),
              group("Dark", {predef("Chestnut", 1301, coat.get(), dark.get())}, {"horse_saddle_western"})}));
    for (const eRef<eCustomizationPart>& p : bank->_parts)
        p->_requireCamera = false;
    return bank;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startCustomisationFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static eRef<eCustomizationBank> bank = horseBank();
    eRef<Actor> actor = fixtureActor();
    eRef<eCustomizator> gadget(new eCustomizator);
    gadget->Gadget::begin(actor.get(), nullptr);
    gadget->savegameId = "$(Name)";
    gadget->controller->dumpFinal = false;
    gadget->setBank(bank.get(), nullptr);
    CustomizatorSelection selection;
    gadget->getSelection(selection);
    std::memcpy(selection.values, data, size < sizeof selection.values ? size : sizeof selection.values);
    const std::uint8_t mode = size > sizeof selection.values ? data[sizeof selection.values] : 0;
    gadget->setSelection(selection);
    try {
        gadget->performCustomization((mode & 1) != 0, (mode & 2) == 0);
    } catch (const eException&) {
        std::abort();
    }
    for (int k = 0; k < gadget->partCount(); ++k) {
        if (gadget->selection.entries[k].link >= 0)
            continue;
        eCustomizationPart* p = bank->_parts[k].get();
        bool known = p->getCount() == 0 && gadget->selection.values[k] == -1;
        for (int i = 0; i < p->getCount() && !known; ++i)
            known = p->getItemValue(i) == gadget->selection.values[k];
        if (!known)
            std::abort();
    }
    std::int32_t stored[CustomizatorSelection::PARTS];
    if (theGame.readSaveBlock("Horse1", stored, sizeof stored) ||
        std::memcmp(stored, gadget->selection.values, sizeof stored) != 0)
        std::abort();
    gadget->Gadget::end(actor.get(), nullptr);
    return 0;
}
