/*
 * Registers the class record and defines the one static gadget, which takes its name as it is
 * constructed.
 */
#include "particle/customisation_asset_manager.h"

#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eCustomisationAssetManager, Gadget, eCreate<eCustomisationAssetManager>,
                     eCustomisationAssetManager::meta);

eCustomisationAssetManager::eCustomisationAssetManager() {
    setName(eString("theCustomisationManager"));
}

eCustomisationAssetManager theCustomisationManager;
