// Arbitrary bytes as a model's build archive, loaded the way a model set loads it: the archive is
// read through the external-reference loader and digested (kept xforms, mesh entries, masks), or a
// fatal report names what is damaged. The current scene is set back to none after each input.
#include "engine/model/model.h"
#include "engine/model/model_classes.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/loading/scene_classes.h"
#include "engine/world/world_classes.h"
#include "io/file_system.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define MODEL_FUZZ_LSAN 1
#endif
#endif

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    bindSceneArchiveClasses();
    bindWorldClasses();
    bindScriptRuntimeClasses();
    bindModelClasses();
    ClassTable::registerAll();
    installArchiveFileAccess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#if defined(MODEL_FUZZ_LSAN)
    // A damaged archive leaves what was read before the damage to its fate.
    [[maybe_unused]] __lsan::ScopedDisabler leaksIgnored;
#endif
    fuzzFolder().put("pony/_build/_output.ar", data, size);
    try {
        eRef<eModel> model(new eModel);
        model->load(eString("pony"), {});
    } catch (const eException&) {
    }
    eScene::setCurrent(nullptr);
    return 0;
}
