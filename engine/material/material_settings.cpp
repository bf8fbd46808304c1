/*
 * Keeps a copy of the source's two function pointers and calls them on each read; either one, when
 * null, falls back independently.
 */
#include "engine/material/material_settings.h"

namespace {

eMaterialSettingsSource installed;

} // namespace

eMaterialSettings materialSettings() {
    return installed.settings ? installed.settings() : eMaterialSettings{};
}

eString materialMiscString(const char* key, const char* fallback) {
    return installed.miscString ? installed.miscString(key, fallback) : eString(fallback);
}

void setMaterialSettingsSource(const eMaterialSettingsSource& source) {
    installed = source;
}
