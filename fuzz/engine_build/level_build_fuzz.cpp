// Arbitrary bytes (at most 64 KiB) read as a level's "_build/_source.ar"; a scene that loads is
// compiled as "-rebuildlevel" does (a fatal report naming the damage is fine).
#include "engine/build/level_build.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/loading/scene_classes.h"
#include "lang/archive.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "testing/fuzz_setup.h"
#include "testing/leaks_ignored.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::size_t MAX_SOURCE = 64 * 1024;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    bindSceneArchiveClasses();
    ClassTable::registerAll();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    if (size > MAX_SOURCE)
        return 0;
    try {
        eObject* root = loadObjectFromArchive(data, int(size), 139, 177);
        if (root && root->isKindOf(&eScene::typeInfo)) {
            eRef<eScene> scene(static_cast<eScene*>(root));
            eScene::setCurrent(scene);
            compileLevel(scene, eString("levels\\fuzz"), eString("[zub]"), nullptr);
        } else if (root && root->isKindOf(&eRefCounter::typeInfo)) {
            eRef<eRefCounter> held(static_cast<eRefCounter*>(root));
        }
    } catch (const eException&) {
    }
    eScene::setCurrent(nullptr);
    return 0;
}
