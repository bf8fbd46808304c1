// eCustomisationAssetManager ("theCustomisationManager"): the static gadget that owns every loaded
// customisation bank, finds banks by asset folder and actor presets by name or prefix, remembers
// which live actor plays each preset and keeps the extra cutscene actors scripts register. Live
// actors are never counted references: their owners register and unregister them. The one
// instance lives from static construction to exit. Main thread only.
#pragma once

#include "customisation/customization_items.h"
#include "lang/array.h"
#include "lang/ref.h"
#include "lang/relocatable.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

class Actor;

// A cutscene actor registered by name; the actor is not counted.
struct ExtraRtcActor {
    Actor* actor;
    eString name;
};

template <>
struct eRelocatable<ExtraRtcActor> : std::true_type {};

class eCustomisationAssetManager : public Gadget {
    E_CLASS(eCustomisationAssetManager)

    struct ActorMatch {
        eCustomizationBank* bank = nullptr;
        CustomizationActor* record = nullptr;
    };
    struct ActorModel {
        eString modelFolder;
        eString prefix;
    };

    eCustomisationAssetManager();
    ~eCustomisationAssetManager() override;

    // Reads "<assetFolder>\_customization\bank.car" ("bank_low.car" for the console target) and
    // keeps it under the folder's normalised name. A missing or damaged file is the archive
    // reader's fatal error; a root that is no bank is refused with a continuable error naming
    // the file, and nothing is kept.
    void loadBank(const eString& assetFolder);
    // Continuable errors for every two actor records (over all banks) sharing a name or a
    // prefix, without regard to case.
    void checkActorNames();

    // Folder names compare normalised: lower case, '\' separators.
    eCustomizationBank* getBank(const eString& assetFolder) const;
    // By name without regard to case; the first in bank order.
    ActorMatch findActor(const eString& name) const;
    void registerActor(const eString& name, Actor* actor);
    void unregisterActor(Actor* actor);
    // ("", "") when no record has the name.
    ActorModel findActorModel(const eString& name) const;
    // By exact prefix.
    CustomizationActor* findActorByPrefix(const eString& prefix) const;
    // By exact name.
    Actor* findExtraRtcActor(const eString& name) const;
    // Script interface.
    void registerExtraRtcActor(const eString& name, Actor* actor);
    void unregisterExtraRtcActor(Actor* actor);

    // Forgets every bank and extra actor.
    void releaseBanks();
    const eArray<eRef<eCustomizationBank>>& banks() const noexcept { return _banks; }
    const eArray<ExtraRtcActor>& extraRtcActors() const noexcept { return _extraRtcActors; }

    static int meta(eObject* object, eMsg* msg);

private:
    eArray<ExtraRtcActor> _extraRtcActors;
    eArray<eRef<eCustomizationBank>> _banks;
};

extern eCustomisationAssetManager theCustomisationManager;
