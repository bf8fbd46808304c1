// Arbitrary bytes as a model or external-reference archive file, taken apart the way an actor's
// shared model is: eScene::loadXref reads it through the file layer, prepares it as a loaded
// scene and detaches its "xref-pivot" or first actor, or a fatal report names the file and what
// is damaged. The current scene is set back either way. The sound emitters are registered, as
// external references drop theirs.
#include "fuzz/engine_scene_loading/scene_archive_input.h"

#include "engine/scene/loading/scene_classes.h"
#include "io/file_system.h"
#include "lang/registration.h"
#include "sound/sound_classes.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    bindSceneArchiveClasses();
    bindSoundClasses();
    ClassTable::registerAll();
    installArchiveFileAccess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    fuzzFolder().put("model_build_output.ar", data, size);
    try {
        eRef<eNode> detached = eScene::loadXref("model_build_output.ar");
    } catch (const eException&) {
    }
    eScene::setCurrent(nullptr);
    return 0;
}
