// Arbitrary bytes as a camera shake archive, "fx/<name>.ar", read the way the game camera and the
// camera shaker read it: the archive through the effect-proxy loader, its "+Dummy01" transform and
// the position controller of its combined controller, which is then played over a shake's 20
// frames; or the fatal text names the archive and what is wrong. The cache forgets the archive and
// the current scene is set back after each input.
#include "fuzz/gadgets_camera/camera_fuzz_setup.h"

#include "engine/scene/core/scene.h"
#include "gadgets/camera/camera_gadgets.h"
#include "io/resource_cache.h"
#include "lang/exception.h"
#include "testing/leaks_ignored.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startCameraArchiveFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A damaged archive leaves what was read before the damage to its fate.
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    fuzzFolder().put("fx/shake/_build/_output.ar", data, size);
    try {
        eString error;
        eRef<ePoint3Ctrl> shake = loadShakeController(eString("shake.ar"), error);
        if (shake)
            for (float frame = 0.0f; frame <= 20.0f; frame += 1.0f)
                (void)shake->evaluate(frame);
    } catch (const eException&) {
    }
    theFactory.clear();
    eScene::setCurrent(nullptr);
    return 0;
}
