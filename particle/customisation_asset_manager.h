// eCustomisationAssetManager ("theCustomisationManager"): the static gadget that will hold the
// customisation banks. Until the customisation library exists it is a stand-in that only takes its
// place in the static pool. Main thread only.
#pragma once

#include "script/runtime/actor/gadget.h"

class eCustomisationAssetManager : public Gadget {
    E_CLASS(eCustomisationAssetManager)

    eCustomisationAssetManager();

    static int meta(eObject* object, eMsg* msg) { return Gadget::typeInfo.handler()(object, msg); }
};

extern eCustomisationAssetManager theCustomisationManager;
