// Arbitrary bytes as a model's build archive, loaded the way a model set loads it: the archive is
// read through the external-reference loader and digested (kept xforms, mesh entries, masks), or a
// fatal report names what is damaged. The current scene is set back to none after each input.
#include "fuzz/engine_model/model_fuzz_setup.h"

#include "engine/model/model.h"
#include "engine/scene/core/scene.h"
#include "lang/exception.h"
#include "testing/leaks_ignored.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startModelFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A damaged archive leaves what was read before the damage to its fate.
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    fuzzFolder().put("pony/_build/_output.ar", data, size);
    try {
        eRef<eModel> model(new eModel);
        model->load(eString("pony"), {});
    } catch (const eException&) {
    }
    eScene::setCurrent(nullptr);
    return 0;
}
