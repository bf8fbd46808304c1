// Arbitrary bytes read from memory as a scene archive with every scene class and the sound
// emitters registered (scene_archive_input.h).
#include "fuzz/engine_scene_loading/scene_archive_input.h"

#include "engine/scene/loading/scene_classes.h"
#include "lang/registration.h"
#include "sound/sound_classes.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    bindSceneArchiveClasses();
    bindSoundClasses();
    ClassTable::registerAll();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    readSceneArchiveInput(data, size);
    return 0;
}
