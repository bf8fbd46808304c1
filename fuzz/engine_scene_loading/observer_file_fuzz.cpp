// Arbitrary bytes read from memory as the saved observer file (state only, versions 6 to 20) into
// an observer, as the application loads it: the observer reads its form or a fatal report names
// what is damaged.
#include "engine/scene/core/observer.h"
#include "engine/scene/loading/scene_classes.h"
#include "lang/archive.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "script/vocabulary/vocabulary_classes.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    bindScriptVocabularyClasses();
    bindSceneClasses();
    ClassTable::registerAll();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    eRef<eObserver> observer(new eObserver());
    try {
        Archive archive;
        archive.openRead(data, int(size));
        archive.beginRead(6, 20, true);
        observer->serialize(archive);
        archive.endRead();
    } catch (const eException&) {
    }
    return 0;
}
