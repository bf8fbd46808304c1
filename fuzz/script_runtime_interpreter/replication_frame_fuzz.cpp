// Arbitrary bytes as a block of replication frames, replayed in full onto a small scene of two
// registered actors: every length, index and parameter is checked against the bytes and the
// live objects, so bad input ends in a warning, never in a crash, a hang or a read past the
// block. No object or text block may be left behind.
#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "lang/exception.h"
#include "lang/object_table.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/replicator.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/string_pool.h"
#include "script/runtime/interpreter/runtime_classes.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

eScene* theSceneRoot = nullptr;

void setUp() {
    registerScriptRuntimeClasses();
    for (const char* name : {"ping", "value"})
        StringPool::add(eString(name));
    auto* script = new Script(eString("F"));
    script->setPath(eString("F.def"));
    script->addNewState(eString("Busy"));
    theSceneRoot = new eScene;
    theSceneRoot->addRef();
    for (const char* name : {"a", "b"}) {
        eRef<Actor> actor(new Actor);
        actor->setName(eString(name));
        actor->setScript(script);
        theSceneRoot->attachChild(actor);
        actor->registerObject();
        registerObjectInTheObjects(actor);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16)
        return 0;
    int blocks = eTextBlock_LiveCount;
    int objects = eObject_InstanceCount;
    try {
        RplReader::replayFrames(data, int(size), 0, 8);
    } catch (const eException&) {
    }
    for (int i = 0; i < 2; ++i)
        syncActorState(theActors[i], 0);
    if (eTextBlock_LiveCount != blocks || eObject_InstanceCount != objects)
        std::abort();
    return 0;
}
