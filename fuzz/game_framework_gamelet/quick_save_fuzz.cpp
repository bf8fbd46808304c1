// Arbitrary bytes as the game's quick save "_quicksave.qs" (a snapshot archive of the observer and
// the hero), loaded onto a fresh hero and observer the way the quick-load key does: the two read
// their state or a fatal report names what is damaged.
#include "engine/scene/core/observer.h"
#include "game/framework/gamelet/framework_classes.h"
#include "game/framework/gamelet/game_application.h"
#include "io/file_system.h"
#include "lang/exception.h"
#include "script/runtime/actor/actor.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>

namespace {

class QuickLoadApplication : public eGameApplication {
public:
    QuickLoadApplication() { _levelFolder = eString("levels\\yard"); }
    void place(eObserver* camera) { observer = camera; }
};

QuickLoadApplication* application = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    registerFrameworkClasses();
    installArchiveFileAccess();
    application = new QuickLoadApplication;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzFolder().put("levels/yard/_build/_quicksave.qs", data, size);
    application->hero = new Actor;
    application->hero->setDefName(eString("characters/Hero.def"));
    application->place(new eObserver(eString("camera")));
    try {
        application->loadObserver();
    } catch (const eException&) {
        // A fatal report ends the program there; the file layer's phase is put back for the next.
        eFS::endLoadingPhase();
    }
    application->hero = nullptr;
    application->place(nullptr);
    return 0;
}
