// Arbitrary bytes as an animation clip (".eclip"), loaded into an actor the way a motion
// description loads it: the clip's controllers go into the node slots of a small skin, or a fatal
// report names what is damaged. The loaded clips are forgotten after each input.
#include "fuzz/engine_model/model_fuzz_setup.h"

#include "engine/model/base_and_clips.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "io/resource_cache.h"
#include "lang/exception.h"
#include "script/runtime/actor/actor.h"
#include "testing/archive_bytes.h"
#include "testing/leaks_ignored.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startModelFuzzing(argc, argv);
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
    // A damaged archive leaves what was read before the damage to its fate.
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    fuzzFolder().put("pony/_build/fuzzed.eclip", data, size);
    try {
        eRef<Actor> actor = loadActorFromBaseAndClips("pony", "anims\\#pva\\pony.pva");
    } catch (const eException&) {
    }
    theFactory.clear();
    eScene::setCurrent(nullptr);
    return 0;
}
