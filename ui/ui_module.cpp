/*
 * Starts the UI once: asset types are registered before the singletons join the static pool in a
 * fixed order. The hall of fame hook runs between two of them, so it must be installed before that
 * call to take part.
 */
#include "ui/ui_module.h"

#include "script/runtime/actor/static_pool.h"
#include "ui/map_manager.h"
#include "ui/ui_asset.h"
#include "ui/ui_drawer.h"
#include "ui/ui_manager.h"
#include "ui/ui_particles.h"

namespace {

void (*theAddHallOfFame)() = nullptr;

} // namespace

void setUIHallOfFameHook(void (*addHallOfFame)()) {
    theAddHallOfFame = addHallOfFame;
}

void initUIModule() {
    static bool done = false;
    if (done)
        return;
    done = true;
    registerUIAssetType();
    if (const eUIParticleLink* particles = uiParticleLink(); particles && particles->registerAssetType)
        particles->registerAssetType();
    theStaticPool.addGadget(&theUIManager);
    if (theAddHallOfFame)
        theAddHallOfFame();
    theStaticPool.addGadget(&theUIDrawer);
    theStaticPool.addGadget(&theMapManager);
}
