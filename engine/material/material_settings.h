// What the material family reads of the run's settings: the target the PC build imitates, the
// switches "-useeb" (read built bitmaps) and "-lqt" (halve large textures), the picture quality,
// and the colour keys of the current level's misc.ini. Those settings live in data/, above this
// library: it installs a source at start-up, and every read asks the source anew, so switches
// taken later are seen. Until one is installed the defaults answer: a PC target, no switches,
// quality 100, and every misc.ini key its default. Main thread only.
#pragma once

#include "lang/string.h"

struct eMaterialSettings {
    bool ps2 = false;
    bool wii = false;
    bool xbox = false;
    // "-useeb".
    bool useBuiltBitmaps = false;
    // "-lqt".
    bool lowQualityTextures = false;
    // 0 to 100; normal maps need 75 or more.
    float quality = 100.0f;
};

struct eMaterialSettingsSource {
    eMaterialSettings (*settings)() = nullptr;
    // The value text of a key of the current level's misc.ini, or the fallback.
    eString (*miscString)(const char* key, const char* fallback) = nullptr;
};

eMaterialSettings materialSettings();
eString materialMiscString(const char* key, const char* fallback);
// Either member may be null: that part then answers its defaults.
void setMaterialSettingsSource(const eMaterialSettingsSource& source);
