// Arbitrary bytes as a customisation bank: stored as an asset folder's "bank.car", loaded by the
// manager, its actor names checked, then every actor record of the loaded banks baked on a fixture
// actor with meshes of the sample banks' names (the layers are files the fuzz folder lacks, so the
// bake composes its checkerboard). Each input ends in a loaded bank, a refused one or a fatal
// report naming the file; no bake may write past its tables. Leaks after a fatal report are not
// looked for.
#include "fuzz/customisation/customisation_fuzz_setup.h"

#include "customisation/customisation_asset_manager.h"
#include "customisation/customisation_controller.h"
#include "customisation/customizator.h"
#include "lang/exception.h"
#include "testing/leaks_ignored.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startCustomisationFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    fuzzFolder().put("characters/fuzzed/_customization/bank.car", data, size);
    eCustomisationAssetManager manager;
    try {
        manager.loadBank(eString("characters\\fuzzed"));
        manager.checkActorNames();
        eCustomizationBank* bank = manager.getBank(eString("characters\\fuzzed"));
        if (bank) {
            eRef<Actor> actor = fixtureActor();
            eRef<eCustomisationController> controller(new eCustomisationController);
            controller->assetName = bank->_name;
            controller->dumpFinal = false;
            for (const CustomizationActor& record : bank->_actors) {
                controller->meshPrefix = eString();
                controller->refreshCustomisableMeshes(actor.get());
                controller->customize(bank, actor.get(), record.values, CustomizatorSelection::PARTS, false,
                                      true);
                controller->applyBoneScales(actor.get(), record.bodyScale, record.headScale);
            }
        }
    } catch (const eException&) {
        // A damaged bank's fatal report.
    }
    manager.releaseBanks();
    return 0;
}
