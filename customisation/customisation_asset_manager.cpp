/*
 * Loads banks of actor presets from archives into one list and answers lookups over it by walking
 * banks in load order and returning the first match. Loading stores each bank under a normalised
 * folder name, which is the key that folder lookups rebuild from their argument. Live actors are
 * attached to the preset records inside the banks, so those links vanish with the banks. A
 * separate list of named actors is filled from script through the two methods that the message
 * handler exposes. Both lists hold plain actor pointers, so an actor must be unregistered before
 * it is destroyed.
 */
#include "customisation/customisation_asset_manager.h"

#include "data/global_settings.h"

#include "io/path.h"
#include "lang/archive.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cstdio>
#include <strings.h>

E_TABLE_CLASS_RECORD(eCustomisationAssetManager, Gadget, eCreate<eCustomisationAssetManager>,
                     eCustomisationAssetManager::meta);

namespace {

using M = eCustomisationAssetManager;

bool sameIgnoringCase(const eString& a, const eString& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

} // namespace

eCustomisationAssetManager::eCustomisationAssetManager() {
    setName(eString("theCustomisationManager"));
}

eCustomisationAssetManager::~eCustomisationAssetManager() = default;

// The type lists must follow the parameter order of the methods they describe. An enum message
// still goes on to the Gadget handler afterwards, so the base class can answer it too.
int eCustomisationAssetManager::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<M>(e, "registerExtraRtcActor", &M::registerExtraRtcActor, ST_VOID,
                            {ST_STR, ST_ACTOR});
        enumNativeMethod<M>(e, "unregisterExtraRtcActor", &M::unregisterExtraRtcActor, ST_VOID, {ST_ACTOR});
    }
    return Gadget::typeInfo.handler()(object, msg);
}

void eCustomisationAssetManager::loadBank(const eString& assetFolder) {
    // The file part begins with its own separator, so the asset folder is expected without a
    // trailing one.
    eString file = theGlobalSettings.wii ? "\\_customization\\bank_low.car" : "\\_customization\\bank.car";
    eString path = assetFolder + file;
    std::printf(" LOAD CUSTOMISATION BANK %s\n", path.c_str());
    eObject* root = loadObjectFromArchive(path.c_str(), BANK_OLDEST_VERSION, BANK_CURRENT_VERSION);
    if (!root || !root->isKindOf(&eCustomizationBank::typeInfo)) {
        eContinuableErrorf("%s: the root object is %s, not an eCustomizationBank; the bank is not loaded.",
                           path.c_str(), root ? root->getTypeInfo()->name() : "null");
        // The rejected root is still owned here. A counted object has to go through a reference
        // that releases it, and anything else is deleted directly. A null root fails the cast and
        // reaches delete, which does nothing with null.
        if (auto* counted = dynamic_cast<eRefCounter*>(root))
            eRef<eRefCounter> dropped(counted);
        else
            delete root;
        return;
    }
    eRef<eCustomizationBank> bank(static_cast<eCustomizationBank*>(root));
    // Must use the same normalisation as getBank, which compares this name exactly.
    bank->setName(normalizePath(assetFolder, PATH_LOWER));
    _banks.push(bank);
}

void eCustomisationAssetManager::checkActorNames() {
    struct Entry {
        const eCustomizationBank* bank;
        const CustomizationActor* record;
    };
    eArray<Entry> entries;
    for (const eRef<eCustomizationBank>& bank : _banks)
        for (const CustomizationActor& record : bank->_actors)
            entries.push({bank.get(), &record});
    // Starting j at i + 1 visits each pair once and never pairs a record with itself. Three
    // records sharing a name give three errors: (0,1), (0,2) and (1,2). Pairs within one bank are
    // checked as well.
    for (int i = 0; i < entries.count(); ++i)
        for (int j = i + 1; j < entries.count(); ++j) {
            const Entry& a = entries[i];
            const Entry& b = entries[j];
            if (sameIgnoringCase(a.record->name, b.record->name))
                eContinuableErrorf("Customization Actor '%s' already in use. (In bank '%s' and bank '%s').",
                                   a.record->name.c_str(), a.bank->_name.c_str(), b.bank->_name.c_str());
            if (sameIgnoringCase(a.record->prefix, b.record->prefix))
                eContinuableErrorf("Customization Prefix '%s' already in use. (In bank '%s' and bank '%s').",
                                   a.record->prefix.c_str(), a.bank->_name.c_str(), b.bank->_name.c_str());
        }
}

eCustomizationBank* eCustomisationAssetManager::getBank(const eString& assetFolder) const {
    eString key = normalizePath(assetFolder, PATH_LOWER);
    for (const eRef<eCustomizationBank>& bank : _banks)
        if (bank->_name == key)
            return bank.get();
    return nullptr;
}

// The record pointer leads into the bank's own array, so it must not be kept beyond the bank's
// release.
eCustomisationAssetManager::ActorMatch eCustomisationAssetManager::findActor(const eString& name) const {
    for (const eRef<eCustomizationBank>& bank : _banks)
        for (CustomizationActor& record : bank->_actors)
            if (sameIgnoringCase(record.name, name))
                return {bank.get(), &record};
    return {};
}

// An unknown name is ignored, and a second registration replaces the first actor.
void eCustomisationAssetManager::registerActor(const eString& name, Actor* actor) {
    if (CustomizationActor* record = findActor(name).record)
        record->actor = actor;
}

// One call clears one record, the first that holds this actor.
void eCustomisationAssetManager::unregisterActor(Actor* actor) {
    for (const eRef<eCustomizationBank>& bank : _banks)
        for (CustomizationActor& record : bank->_actors)
            if (record.actor == actor) {
                record.actor = nullptr;
                return;
            }
}

eCustomisationAssetManager::ActorModel eCustomisationAssetManager::findActorModel(const eString& name) const {
    ActorMatch match = findActor(name);
    if (!match.record)
        return {};
    return {match.bank->_modelFolder, match.record->prefix};
}

CustomizationActor* eCustomisationAssetManager::findActorByPrefix(const eString& prefix) const {
    for (const eRef<eCustomizationBank>& bank : _banks)
        for (CustomizationActor& record : bank->_actors)
            if (record.prefix == prefix)
                return &record;
    return nullptr;
}

Actor* eCustomisationAssetManager::findExtraRtcActor(const eString& name) const {
    for (const ExtraRtcActor& entry : _extraRtcActors)
        if (entry.name == name)
            return entry.actor;
    return nullptr;
}

void eCustomisationAssetManager::registerExtraRtcActor(const eString& name, Actor* actor) {
    for (ExtraRtcActor& entry : _extraRtcActors)
        if (entry.name == name) {
            // Replacing in place keeps names unique in the list, so findExtraRtcActor has at most
            // one entry to find.
            entry.actor = actor;
            return;
        }
    _extraRtcActors.push({actor, name});
}

// Removes one entry per call: an actor registered under two names needs two calls.
void eCustomisationAssetManager::unregisterExtraRtcActor(Actor* actor) {
    for (int i = 0; i < _extraRtcActors.count(); ++i)
        if (_extraRtcActors[i].actor == actor) {
            _extraRtcActors.removeAt(i);
            return;
        }
}

// Assigning empty arrays drops the manager's references, so bank and record pointers obtained
// earlier may dangle afterwards.
void eCustomisationAssetManager::releaseBanks() {
    _banks = eArray<eRef<eCustomizationBank>>();
    _extraRtcActors = eArray<ExtraRtcActor>();
}

// Construction order across source files is unspecified, so constructors of other static objects
// must not rely on this instance.
eCustomisationAssetManager theCustomisationManager;
