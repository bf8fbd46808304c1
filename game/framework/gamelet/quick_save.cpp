// The quick save of eGameApplication: the observer's and the hero's placement in one snapshot
// archive under the level folder, read back onto the running hero.
#include "engine/app/debug_keys.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/traversal.h"
#include "game/framework/gamelet/game_application.h"
#include "io/file_not_found_exception.h"
#include "io/file_system.h"
#include "lang/archive.h"
#include "script/runtime/actor/actor.h"

#include <cstdio>

namespace {

// Written into each quick save, and the newest version loadObserver accepts.
constexpr int QUICK_SAVE_VERSION = 177;
// The oldest version loadObserver accepts.
constexpr int QUICK_SAVE_OLDEST = 139;

} // namespace

bool eGameApplication::quickSaveUsesObserverFile() {
    // Counts of 3, 7, 11 and so on select the observer file. Saving and loading both ask here, so
    // a count that changes in between makes the load read the other file. The null tests let both
    // callers use hero and observer unchecked.
    return getDebugKeyCount('*') % 4 == 3 || !getHero() || !getObserver();
}

void eGameApplication::saveObserver() {
    if (quickSaveUsesObserverFile()) {
        eApplication::saveObserver();
        return;
    }
    eObserver* camera = getObserver();
    Actor* current = getHero();
    Archive archive;
    archive.beginWrite(QUICK_SAVE_VERSION, true);
    // The order is part of the format: observer, then hero, for addObject and again for serialize.
    // loadObserver repeats it, so a change here needs the same change there.
    archive.addObject(camera);
    archive.addObject(current);
    camera->serialize(archive);
    current->serialize(archive);
    archive.endWrite();
    eString path = getLocalCommonPath() + quickSavePath();
    if (archive.saveToFile(path.c_str()))
        std::fprintf(stderr, "archive '%s' saved.\n", path.c_str());
}

void eGameApplication::loadObserver() {
    if (quickSaveUsesObserverFile()) {
        eApplication::loadObserver();
        return;
    }
    eObserver* camera = getObserver();
    Actor* current = getHero();
    eString path = quickSavePath();
    eFS::beginLoadingPhase();
    try {
        Archive archive;
        archive.openRead(path.c_str());
        archive.beginRead(QUICK_SAVE_OLDEST, QUICK_SAVE_VERSION, true);
        archive.addObject(camera);
        archive.addObject(current);
        camera->serialize(archive);
        current->serialize(archive);
        archive.endRead();
        // The loaded placement becomes the initial one first, so that restoreInitialState works
        // from it and not from the placement the hero had before.
        current->setInitialSRP(current->getLocalSRP());
        current->restoreInitialState(scene ? scene->animation() : nullptr);
        launchScene(current);
        sendMsg(current, "enablePlayer");
        sendMsg(current, "quickLoadNotification");
        std::fprintf(stderr, "archive '%s' loaded.\n", path.c_str());
    } catch (const eFileNotFoundException&) {
        // When openRead finds no file, nothing has been read yet: observer and hero stay as they
        // were, no message is sent, and the loading phase still ends below.
        std::fprintf(stderr, "archive '%s' not found.\n", path.c_str());
    }
    eFS::endLoadingPhase();
}
