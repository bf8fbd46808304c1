/*
 * Connects customisation to the game's start-up and hooks. installCustomisation registers the step
 * that loads and releases the banks, has bake times reported through the level-loaded hook, and
 * installs the links for customizators and game actors. The banks themselves are loaded when the
 * step runs, not during the install.
 */
#include "customisation/customisation_module.h"

#include "customisation/customisation_asset_manager.h"
#include "customisation/customisation_controller.h"
#include "customisation/customizator.h"
#include "engine/model/base_and_clips.h"
#include "game/framework/gamelet/static_resources.h"

namespace {

void loadBanks() {
    for (const char* folder : CUSTOMISATION_ASSET_FOLDERS)
        theCustomisationManager.loadBank(eString(folder));
    theCustomisationManager.checkActorNames();
}

void releaseBanks() {
    theCustomisationManager.releaseBanks();
}

// Cutscene characters written "@name" take the model folder and node prefix of that preset.
class ManagerGameActors final : public eGameActorLink {
public:
    void findGameActor(const char* name, eString& assetPath, eString& prefix) override {
        eCustomisationAssetManager::ActorModel model = theCustomisationManager.findActorModel(eString(name));
        assetPath = model.modelFolder;
        prefix = model.prefix;
    }
};

} // namespace

void installCustomisation() {
    addStaticResourceStep({"theCustomisationManager.loadBanks", loadBanks, releaseBanks});
    setLevelLoadedHook(&eCustomisationController::dumpProcessingTime);
    installCustomizatorLink();
    // Static because the link is handed over by address and must outlive this call.
    static ManagerGameActors gameActors;
    setGameActorLink(&gameActors);
}
