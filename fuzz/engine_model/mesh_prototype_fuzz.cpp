// Arbitrary bytes as a mesh-instance prototype, "build/actors/<name>.ar", attached the way a script
// attaches it: the archive is read through the external-reference loader, its meshes gathered under
// the root with their companion sets, and copies hung on a group; or a fatal report names what is
// damaged. The manager forgets the prototype and the current scene is set back after each input.
#include "engine/model/mesh_instance_mgr.h"
#include "engine/model/model_classes.h"
#include "engine/scene/core/group.h"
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
#define PROTOTYPE_FUZZ_LSAN 1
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
#if defined(PROTOTYPE_FUZZ_LSAN)
    // A damaged archive leaves what was read before the damage to its fate.
    [[maybe_unused]] __lsan::ScopedDisabler leaksIgnored;
#endif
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
