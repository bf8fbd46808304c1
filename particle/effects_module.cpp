/*
 * Wires the effects into the engine once at start-up: a single full-screen sprite is created and
 * entered in the static pool beside the customisation manager, then the effect hooks and the
 * shadow preparation function are installed.
 */
#include "particle/effects_module.h"

#include "customisation/customisation_asset_manager.h"
#include "game/framework/gamelet/level_preparation.h"
#include "lang/ref.h"
#include "particle/fs_sprite.h"
#include "particle/grass_generation.h"
#include "particle/one_shaft.h"
#include "particle/shadow_caster.h"
#include "script/runtime/actor/static_pool.h"

namespace {

// Released with the other statics at exit; the pool holds it unowned.
eRef<eFSSprite>& theStaticSprite() {
    static eRef<eFSSprite> sprite;
    return sprite;
}

} // namespace

void initEffectsModule() {
    static bool done = false;
    if (done)
        return;
    // Set before the work, so a call made from within one of the steps below also returns at once.
    done = true;
    theStaticSprite() = new eFSSprite;
    theStaticPool.addGadget(theStaticSprite().get());
    theStaticPool.addGadget(&theCustomisationManager);
    installFullScreenSpriteFade();
    installShaftLink();
    installExplosionShaftLink();
    installGrassGeneration();
    setShadowPreparation(&eShadowManager::prepareScene);
}

eFSSprite* staticFullScreenSprite() noexcept {
    return theStaticSprite().get();
}
