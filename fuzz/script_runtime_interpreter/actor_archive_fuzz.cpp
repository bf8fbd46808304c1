// Arbitrary bytes read from memory as a level archive (scene_archive_input.h) with the scene and
// the script runtime's classes registered, so actors, their script shells, node references and
// gadgets are read too; nothing read is registered.
#include "fuzz/engine_scene_loading/scene_archive_input.h"

#include "engine/scene/loading/scene_classes.h"
#include "engine/world/world_classes.h"
#include "lang/registration.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "sound/sound_classes.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    bindSceneArchiveClasses();
    bindWorldClasses();
    bindScriptRuntimeClasses();
    bindSoundClasses();
    ClassTable::registerAll();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    readSceneArchiveInput(data, size);
    return 0;
}
