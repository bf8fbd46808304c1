// Arbitrary bytes as the binoculars' overlay archive, "objects/binoculars.ar", taken up by the
// binoculars gadget the way a rider's script begins it: loaded through the object-proxy loader,
// checked to be a pivot with a track, hung under the 2-D layer and opened, run and closed; or a
// fatal report names what is wrong. The cache forgets the overlay and the current scene is set
// back after each input.
#include "fuzz/gadgets_camera/camera_fuzz_setup.h"

#include "engine/scene/core/scene.h"
#include "gadgets/camera/binoculars.h"
#include "gadgets/camera/camera_gadgets.h"
#include "io/resource_cache.h"
#include "lang/exception.h"
#include "script/runtime/actor/actor.h"
#include "testing/leaks_ignored.h"

#include <cstddef>
#include <cstdint>

namespace {

// The user interface's 2-D layer as the gadget finds it: a group of its class id.
class Ortho : public eGroup {
public:
    const eTypeInfo* getTypeInfo() const override { return TypeInfo::getTypeInfo(0xAACC); }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startCameraArchiveFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A damaged archive leaves what was read before the damage to its fate.
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    fuzzFolder().put("objects/binoculars/_build/_output.ar", data, size);
    eRef<eScene> scene(new eScene);
    eScene::setCurrent(scene);
    scene->attachChild(new Ortho);
    eRef<Actor> rider(new Actor);
    scene->attachChild(rider);
    try {
        eRef<eBinoculars> binoculars(new eBinoculars);
        binoculars->begin(rider, nullptr);
        binoculars->restart();
        binoculars->openOverlay();
        for (int frame = 0; frame < 3; ++frame) {
            binoculars->overlay()->animation()->update(5.0f);
            binoculars->update(rider->animation());
        }
        binoculars->closeOverlay();
        binoculars->overlay()->animation()->update(5.0f);
        binoculars->update(rider->animation());
        binoculars->end(rider, nullptr);
    } catch (const eException&) {
    }
    theFactory.clear();
    eScene::setCurrent(nullptr);
    return 0;
}
