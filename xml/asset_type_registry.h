// The asset type registry: the classes whose objects are stored as files of their own (bitmaps,
// UI assets, particle assets, node graphs). An object file refers to such an object by its
// file name instead of writing it inline, and may override the asset's editables. Subsystems
// register their types at start-up; entries live for the whole run and are never removed.
// Main thread only.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"

#include <deque>

class eNgTypeEditabler;
class eRefCounter;
class eTypeInfo;

// Loads the asset named fileName as an object of type; null when it cannot.
using eAssetLoader = eRef<eRefCounter> (*)(const eString& fileName, const eTypeInfo* type);
// The file name an asset was loaded from.
using eAssetNameGetter = eString (*)(eRefCounter* asset);
// The asset's editable set, or null.
using eAssetEditablesGetter = eNgTypeEditabler* (*)(eRefCounter* asset);

struct eAssetType {
    const eTypeInfo* typeInfo;
    // Display name of the file type.
    eString description;
    // File-name patterns, ';'-separated.
    eString filePattern;
    eAssetLoader load;
    eAssetNameGetter nameOf;
    // Optional.
    eAssetEditablesGetter editablesOf;
};

class eAssetTypeRegistry {
public:
    // Appends an entry; returns it.
    const eAssetType& registerType(const eTypeInfo* type, const char* description, const char* filePattern,
                                   eAssetLoader load, eAssetNameGetter nameOf,
                                   eAssetEditablesGetter editablesOf = nullptr);
    // The first entry, in registration order, whose class is type or one of its ancestors;
    // null for none (and for a null type).
    const eAssetType* findType(const eTypeInfo* type) const;

    int count() const noexcept { return int(_types.size()); }
    const eAssetType& type(int index) const { return _types[std::size_t(index)]; }

private:
    // A deque keeps entries where they are as more are added.
    std::deque<eAssetType> _types;
};

extern eAssetTypeRegistry theAssetTypeRegistry;
