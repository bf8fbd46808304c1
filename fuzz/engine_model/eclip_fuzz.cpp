// Arbitrary bytes as an animation clip (".eclip"), loaded into an actor the way a motion
// description loads it: the clip's controllers go into the node slots of a small skin, or a fatal
// report names what is damaged. The loaded clips are forgotten after each input.
#include "engine/model/base_and_clips.h"
#include "engine/model/model_classes.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_classes.h"
#include "engine/world/world_classes.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/archive_bytes.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define ECLIP_FUZZ_LSAN 1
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
    // A skin of two bones, and one motion of the fuzzed clip.
    eRef<Actor> skin(new Actor);
    for (const char* name : {"Bip01", "Head"}) {
        auto* bone = new eTransform;
        bone->setName(eString(name));
        skin->attachChild(bone);
    }
    fuzzFolder().put("pony/_build/zero_pos.eskin", archiveBytes(skin, 177));
    fuzzFolder().put("anims/#pva/pony.pva", std::string("fuzzed | fuzzed\n"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#if defined(ECLIP_FUZZ_LSAN)
    // A damaged archive leaves what was read before the damage to its fate.
    [[maybe_unused]] __lsan::ScopedDisabler leaksIgnored;
#endif
    fuzzFolder().put("pony/_build/fuzzed.eclip", data, size);
    try {
        eRef<Actor> actor = loadActorFromBaseAndClips("pony", "anims\\#pva\\pony.pva");
    } catch (const eException&) {
    }
    theFactory.clear();
    eScene::setCurrent(nullptr);
    return 0;
}
