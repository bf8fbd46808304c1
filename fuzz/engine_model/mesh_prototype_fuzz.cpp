// Arbitrary bytes as a mesh-instance prototype, "build/actors/<name>.ar", attached the way a script
// attaches it: the archive is read through the external-reference loader, its meshes gathered under
// the root with their companion sets, and copies hung on a group; or a fatal report names what is
// damaged. The manager forgets the prototype and the current scene is set back after each input.
#include "fuzz/engine_model/model_fuzz_setup.h"

#include "engine/model/mesh_instance_mgr.h"
#include "engine/scene/core/group.h"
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
    fuzzFolder().put("build/actors/fuzzed.ar", data, size);
    try {
        eRef<eGroup> target(new eGroup);
        theMeshInstanceMgr.attach(target, eString("fuzzed"));
        theMeshInstanceMgr.attach(target, eString("fuzzed"));
    } catch (const eException&) {
    }
    theMeshInstanceMgr.clear();
    eScene::setCurrent(nullptr);
    return 0;
}
