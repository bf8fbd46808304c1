/*
 * Bridges two globals of the data layer to the material code by registering a pair of plain
 * functions that are called back when settings are wanted.
 */
#include "data/material_settings_source.h"

#include "data/global_settings.h"
#include "data/misc_ini.h"

#include "engine/material/material_settings.h"

namespace {

eMaterialSettings currentSettings() {
    const eGlobalSettings& g = theGlobalSettings;
    eMaterialSettings settings;
    settings.ps2 = g.ps2;
    settings.wii = g.wii;
    settings.xbox = g.xbox;
    settings.useBuiltBitmaps = g.useConvertedBitmaps;
    settings.lowQualityTextures = g.lowQualityTextures;
    settings.quality = g.quality;
    return settings;
}

// The lookup marks the key as referenced, so a key asked for here before warnUnreferenced runs is
// not reported.
eString miscString(const char* key, const char* fallback) {
    return theMiscINI.getString(key, fallback);
}

} // namespace

void installMaterialSettingsSource() {
    setMaterialSettingsSource(eMaterialSettingsSource{currentSettings, miscString});
}
