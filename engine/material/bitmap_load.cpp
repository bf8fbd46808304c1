// Loading bitmaps by name: the readers, built bitmap archives, the treatments the name asks for
// (colour settings, shadow masks, halving) and the shared cache.
#include "engine/material/bitmap.h"
#include "engine/material/ifl_bitmap.h"
#include "engine/material/material_settings.h"
#include "io/image_file.h"
#include "io/path.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/random.h"
#include "lang/text_utils.h"
#include "platform/fatal_error.h"
#include "xml/asset_type_registry.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr eErrorSite INVALID_NAME{"Bitmap", 1604};
constexpr eErrorSite NO_ARCHIVE_NAME{"Bitmap", 1586};
constexpr eErrorSite UNSUPPORTED_FORMAT{"Bitmap", 1508};

// The archive versions built bitmaps are read with.
constexpr int BUILT_MIN_VERSION = 139;
constexpr int BUILT_MAX_VERSION = 177;

// Whether the last three characters are the extension, in any case; names of fewer than five
// characters have none.
bool hasExtension(const char* name, const char* extension) {
    // The length test keeps out names with nothing before a dot and three letters: ".tga" has four
    // characters and fails, "a.tga" has five and passes.
    return std::strlen(name) >= 5 && strEndsWithNoCase(name, extension);
}

eRef<eBitmap> readBuiltArchive(const char* archiveName) {
    // The root comes back without a reference of its own: the first one taken owns it.
    eObject* root = loadObjectFromArchive(archiveName, BUILT_MIN_VERSION, BUILT_MAX_VERSION);
    if (!root || !root->isKindOf(&eBitmap::typeInfo)) {
        // A wrong root that counts references is given to a short-lived eRef, which releases it
        // before the error is raised.
        if (root && root->isKindOf(&eRefCounter::typeInfo))
            eRef<eRefCounter> dropped(static_cast<eRefCounter*>(root));
        eErrorf("%s: a built bitmap archive holds no bitmap.", archiveName);
    }
    return eRef<eBitmap>(static_cast<eBitmap*>(root));
}

// Without built bitmaps the extension picks the reader. With them, image lists are still read as
// lists, and the platform settings choose between the DDS reader and a built archive.
eRef<eBitmap> readByName(const char* name) {
    const eMaterialSettings settings = materialSettings();
    bool ifl = hasExtension(name, "ifl");
    if (!settings.useBuiltBitmaps) {
        if (hasExtension(name, "tga"))
            return new eBitmap(tgaLoad(name));
        if (hasExtension(name, "bmp"))
            return new eBitmap(bmpLoad(name));
        if (hasExtension(name, "dds"))
            return new eBitmap(ddsLoad(name, true));
        if (ifl)
            return new eIflBitmap(name);
        eErrorfAt(INVALID_NAME, "eBitmap::load: invalid bitmap name \"%s\".", name);
    }
    if (ifl)
        return new eIflBitmap(name);
    // Taken for Xbox and also when no console is set. The name reaches the DDS reader unchanged,
    // whatever its extension, so the checks below concern PS2 and Wii.
    if (settings.xbox || (!settings.ps2 && !settings.wii))
        return new eBitmap(ddsLoad(name, true));
    // Each source type has its own archive extension, so wall.tga and wall.bmp in one folder do
    // not end up at the same archive.
    const char* builtExtension = hasExtension(name, "tga")   ? "ebt"
                                 : hasExtension(name, "bmp") ? "ebb"
                                 : hasExtension(name, "dds") ? "ebd"
                                                             : nullptr;
    if (!builtExtension)
        eErrorfAt(NO_ARCHIVE_NAME, "eBitmap::load: invalid bitmap name \"%s\".", name);
    eString archiveName = replaceExtension(name, builtExtension);
    // The PS2 mark goes behind the new extension, not in front of it.
    if (settings.ps2)
        archiveName += "_ps2";
    return readBuiltArchive(archiveName.c_str());
}

// The name ends with the suffix followed by ".tga" or ".bmp", in any case.
bool hasSuffix(const char* name, const char* suffix) {
    // Sixteen bytes hold a suffix of up to 11 characters, the four of the extension and the
    // closing zero. A longer suffix would be cut short and match wrongly.
    char tga[16];
    char bmp[16];
    std::snprintf(tga, sizeof tga, "%s.tga", suffix);
    std::snprintf(bmp, sizeof bmp, "%s.bmp", suffix);
    return strEndsWithNoCase(name, tga) || strEndsWithNoCase(name, bmp);
}

// strtod stops at the first character that is not part of a number, so a fallback such as "0.0f"
// reads as 0, and so does text with no number in it.
float decimal(const char* key, const char* fallback) {
    eString text = materialMiscString(key, fallback);
    return float(std::strtod(text.c_str(), nullptr));
}

// One colour through the settings; alpha is left alone.
void adjustColour(std::uint8_t* rgb, float brightness, float saturation, float hue, const float offsets[3]) {
    float h, s, v;
    rgbToHsv(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, h, s, v);
    // Hue is a shift in degrees, and a negative one means no shift. The remainder keeps the sum on
    // the circle: 300 + 90 = 390 becomes 30.
    if (hue >= 0.0f)
        h = std::fmod(h + hue, 360.0f);
    s = std::min(s * saturation, 1.0f);
    v = std::min(v * brightness, 1.0f);
    float out[3];
    hsvToRgb(h, s, v, out[0], out[1], out[2]);
    // Offsets are on the 0 to 1 scale. Clamping after they are added keeps the cast to a byte in
    // range, and the fraction is dropped: 0.5 gives 127.
    for (int c = 0; c < 3; ++c)
        rgb[c] = std::uint8_t(std::clamp(out[c] + offsets[c], 0.0f, 1.0f) * 255.0f);
}

} // namespace

// The steps run in a fixed order: read, recolour, build the shadow mask, halve. Light maps, normal
// maps and _OP pictures skip the recolouring because their names say so, and shadow masks skip it
// too.
eRef<eBitmap> eBitmap::load(const char* name) {
    eRef<eBitmap> bitmap = readByName(name);
    bool keepsColours = hasSuffix(name, "_LM") || hasSuffix(name, "_NM") || hasSuffix(name, "_OP");
    bool shadowMask = hasSuffix(name, "_SM");
    if (!keepsColours && !shadowMask)
        bitmap->applyColourSettings();
    // A mask that already has alpha is used as it is; makeShadowMask would overwrite that alpha
    // with one worked out from the colours.
    if (shadowMask && !bitmap->hasAlpha())
        bitmap->makeShadowMask();
    // One long side is enough: 256 x 64 becomes 128 x 32. Paletted bitmaps and unparsed file
    // images keep their size.
    if (materialSettings().lowQualityTextures && !bitmap->isPaletted() && bitmap->getFormat() != FILE_IMAGE &&
        (bitmap->getWidth() >= 256 || bitmap->getHeight() >= 256))
        bitmap->resize(bitmap->getWidth() / 2, bitmap->getHeight() / 2);
    return bitmap;
}

void eBitmap::factoryLoad(eRef<eRefCounter>& result, const char* name) {
    // The temporary reference returned by load lives until the end of this statement, so result
    // takes its own before the bitmap could be freed.
    result = load(name).get();
}

void eBitmap::applyColourSettings() {
    float brightness = std::clamp(decimal("brightness", "1.0"), 0.0f, 2.0f);
    float saturation = std::clamp(decimal("saturation", "1.0"), 0.0f, 2.0f);
    // The default of -1 lies outside the circle and stands for no hue shift; 0 would send every
    // colour through the HSV conversion for nothing.
    float hue = std::clamp(decimal("hue", "-1.0"), -1.0f, 360.0f);
    adjustColours(brightness, saturation, hue, decimal("offsetR", "0.0f"), decimal("offsetG", "0.0f"),
                  decimal("offsetB", "0.0f"));
}

void eBitmap::adjustColours(float brightness, float saturation, float hue, float offsetR, float offsetG,
                            float offsetB) {
    // Neutral settings return before the format is looked at. DXT1 or RGB8 bitmaps therefore load
    // with the defaults, but reach the error below as soon as one setting differs.
    if (brightness == 1.0f && saturation == 1.0f && hue < 0.0f && offsetR == 0.0f && offsetG == 0.0f &&
        offsetB == 0.0f)
        return;
    const float offsets[3] = {offsetR, offsetG, offsetB};
    if (_format == PAL8_RGBA8 || _format == PAL8_RGBX8) {
        // Recolouring the palette changes each pixel that refers to it, so the indices stay as
        // they are.
        for (int i = 0; i < PALETTE_ENTRIES; ++i)
            adjustColour(_palette + 4 * i, brightness, saturation, hue, offsets);
    } else if (_format == RGBA8 || _format == RGBX8) {
        // Only the logical picture is changed, but rows are stepped by the storage width, which
        // may be larger.
        for (int y = 0; y < _height; ++y)
            for (int x = 0; x < _width; ++x)
                adjustColour(_pixels + (std::int64_t(y) * _storageWidth + x) * 4, brightness, saturation, hue,
                             offsets);
    } else {
        eErrorfAt(UNSUPPORTED_FORMAT, "Bitmap format not supported - %i", _format);
    }
}

void eBitmap::makeShadowMask() {
    auto blacken = [](std::uint8_t* rgba) {
        // Brightness turns into transparency: white gets alpha 0, black gets 255, and (200, 100,
        // 0) with a mean of 100 gets 155.
        int mean = (rgba[0] + rgba[1] + rgba[2]) / 3;
        rgba[0] = rgba[1] = rgba[2] = 0;
        rgba[3] = std::uint8_t(255 - mean);
    };
    if (isPaletted()) {
        // The conversion comes first so that the fourth palette byte counts as alpha when blacken
        // fills it.
        convertTo(PAL8_RGBA8);
        for (int i = 0; i < PALETTE_ENTRIES; ++i)
            blacken(_palette + 4 * i);
        return;
    }
    convertTo(RGBA8);
    std::int64_t count = std::int64_t(_storageWidth) * _storageHeight;
    for (std::int64_t i = 0; i < count; ++i)
        blacken(_pixels + 4 * i);
}

eRef<eBitmap> loadSharedBitmap(const char* name) {
    eRef<eRefCounter> shared = theFactory.getShared(name, eBitmap::factoryLoad);
    if (shared && shared->isKindOf(&eIflBitmap::typeInfo)) {
        eCloner cloner;
        // Frame lists are cloned so that one user's start time, speed or offset does not move
        // another's animation. Other bitmaps are handed out as the shared object itself.
        return static_cast<eBitmap*>(cloner.clone(shared.get()));
    }
    return static_cast<eBitmap*>(shared.get());
}

void registerBitmapAssetType() {
    theAssetTypeRegistry.registerType(
        &eBitmap::typeInfo, "Bitmap Files", "*.bmp;*.tga;*.dds;*.ifl",
        [](const eString& fileName, const eTypeInfo*) -> eRef<eRefCounter> {
            return loadSharedBitmap(fileName.c_str());
        },
        [](eRefCounter* asset) { return static_cast<eBitmap*>(asset)->getName(); });
}
