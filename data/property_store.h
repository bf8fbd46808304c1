// Property stores: XML files that override the published fields of actors' gadgets when a
// level loads. Each actor picks its store with the script key "propertyStore": "level" (the
// level folder's "levelProps.exlprops", entries per actor name), "instance" (beside its own
// script, named after the actor), "subclass" (its own script's store) or "class" (the store
// of the script that declares the key). Stores are collected afresh for each load or save;
// descriptors point at actors without owning them. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

class Actor;

class ePropertyStoreDesc : public eRefCounter {
public:
    eString path;
    // normalizePath(path, lower case): the identity of the store.
    eString normalizedPath;
    bool isLevel = false;
    eArray<Actor*> actors;
};

using PropertyStoreList = eArray<eRef<ePropertyStoreDesc>>;

// The stores of every actor of theActors, in order of first use.
void collectPropertyStores(PropertyStoreList& stores, const eString& levelFolder);
// Applies every store file that exists; false as soon as one has the wrong structure (the
// stores applied before it keep their effect).
bool loadPropertyStore(const eString& levelFolder);
// Writes one store from the current values of its actors' gadgets.
bool savePropertyStore(const ePropertyStoreDesc& store);
// Saves every store of the level folder of the global settings; true when all saves succeed.
bool saveAllPropertyStores();
