/*
 * Keeps asset types in the order of their registration and finds the one for a class by walking
 * that list.
 */
#include "xml/asset_type_registry.h"

#include "lang/type_info.h"

eAssetTypeRegistry theAssetTypeRegistry;

const eAssetType& eAssetTypeRegistry::registerType(const eTypeInfo* type, const char* description,
                                                   const char* filePattern, eAssetLoader load,
                                                   eAssetNameGetter nameOf,
                                                   eAssetEditablesGetter editablesOf) {
    _types.push_back({type, description, filePattern, load, nameOf, editablesOf});
    return _types.back();
}

const eAssetType* eAssetTypeRegistry::findType(const eTypeInfo* type) const {
    if (!type)
        return nullptr;
    // The first match wins, not the closest: a base registered before its derived class also
    // answers for the derived one.
    for (const eAssetType& entry : _types)
        if (type->isDerivedFrom(entry.typeInfo))
            return &entry;
    return nullptr;
}
