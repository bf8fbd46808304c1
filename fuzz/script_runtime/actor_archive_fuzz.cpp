// Arbitrary bytes read from memory as a level archive (versions 139 to 177) with the scene and the
// script runtime's classes registered, so actors, their script shells, node references and
// gadgets are read: a scene, or a fatal report naming what is damaged. Whatever is read is
// released without registering it. A damaged archive leaves the objects read before the damage to
// their fate (the program ends after the fatal report): the load runs with the leak checker
// looking away; the address checks stay on.
#include "engine/material/material_classes.h"
#include "engine/scene/geometry_classes.h"
#include "engine/scene/mesh_classes.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_classes.h"
#include "engine/world/world_classes.h"
#include "lang/archive.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "script/runtime/runtime_classes.h"
#include "script/vocabulary/vocabulary_classes.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define ACTOR_FUZZ_LSAN 1
#endif
#endif

namespace {

#if defined(ACTOR_FUZZ_LSAN)
using LeaksIgnored = __lsan::ScopedDisabler;
#else
struct LeaksIgnored {};
#endif

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    bindScriptVocabularyClasses();
    bindSceneClasses();
    ClassTable::bind(materialClassRegistrations());
    ClassTable::bind(geometryClassRegistrations());
    ClassTable::bind(meshClassRegistrations());
    bindWorldClasses();
    bindScriptRuntimeClasses();
    ClassTable::registerAll();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    try {
        // The root comes uncounted: holding it once and letting go releases it.
        eObject* root =
            loadObjectFromArchive(data, int(size), eScene::OLDEST_VERSION, eScene::NEWEST_VERSION);
        if (root && root->isKindOf(&eRefCounter::typeInfo))
            eRef<eRefCounter> held(static_cast<eRefCounter*>(root));
    } catch (const eException&) {
    }
    eScene::setCurrent(nullptr);
    return 0;
}
