/*
 * Loads a customisation layer and prepares it for the bake. load reads the image and, if wanted,
 * its secondary image, brings both to one size in RGBA8, cuts them to the visible part, then
 * palettises the image and turns its palette into HSV. Fatal reports during this become exceptions
 * that load catches, so a failure ends as a logged error. serialize keeps older archives readable
 * by giving defaults to fields they lack.
 */
#include "customisation/customization_bitmap.h"

#include "io/file_system.h"
#include "io/host_path.h"
#include "lang/archive.h"
#include "lang/exception.h"
#include "lang/random.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "platform/log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

E_TABLE_CLASS_RECORD(eCustomizationBitmap, eCustomizationItem, eCreate<eCustomizationBitmap>, noMsgHandler);

namespace {

// Archive versions from which the fields are present; an older archive has no bytes for them, so
// reading them anyway would shift all that follows.
constexpr int SECONDARY_VERSION = 166;
constexpr int SIZE_VERSION = 169;
constexpr int BLEND_MODE_VERSION = 170;

constexpr int MIN_LAYER_SIDE = 16;
constexpr int CROP_STEP = 4;

// Fatal reports throw quietly while a layer loads, so a bad file costs the layer, not the run.
class ThrowingFatalReports {
public:
    // Remembers both settings so that the destructor can put them back, also when an exception
    // leaves the scope.
    ThrowingFatalReports() : _throws(getErrorfThrows()), _quiet(getErrorfQuiet()) {
        installErrorfThrower();
        setErrorfThrows(true);
        setErrorfQuiet(true);
    }
    ~ThrowingFatalReports() {
        setErrorfThrows(_throws);
        setErrorfQuiet(_quiet);
    }
    ThrowingFatalReports(const ThrowingFatalReports&) = delete;
    ThrowingFatalReports& operator=(const ThrowingFatalReports&) = delete;

private:
    bool _throws;
    bool _quiet;
};

int roundDown(int value) {
    return value / CROP_STEP * CROP_STEP;
}

// The cut's start and end on one axis from the first and last visible pixel.
void cropRange(int first, int last, int size, int& from, int& to) {
    // Leaves a margin and lands on multiples of 4. With size 64 and visible pixels 13 to 30, the
    // start is 13 - 4 = 9, rounded to 8, and the end is 30 + 4 = 34, rounded to 32. The end is
    // exclusive and stays above the last visible pixel.
    from = first < CROP_STEP ? 0 : roundDown(first - CROP_STEP);
    to = last > size - CROP_STEP ? size : roundDown(last + CROP_STEP);
}

// The pixels of rectangle (x, y, w, h) of a 32-bit image as a new image of that size; rows or
// columns outside the source stay transparent.
eRef<eBitmap> cut(const eBitmap& source, int x, int y, int w, int h) {
    eRef<eBitmap> result(new eBitmap(w, h, eBitmap::RGBA8));
    // fetchLayerBitmap compares this name with the item's path; without it a cut image would be
    // loaded again at each bake.
    result->setName(source.getName());
    const std::uint8_t* from = source.getPixels();
    std::uint8_t* to = result->getPixels();
    int copied = std::max(0, std::min(w, source.getWidth() - x));
    // Source rows are stepped by the storage width, which may differ from the visible width; rows
    // of the result are w pixels long.
    for (int row = 0; row < h && y + row < source.getHeight(); ++row)
        std::memcpy(to + std::size_t(row) * w * 4,
                    from + (std::size_t(y + row) * source.getStorageWidth() + x) * 4,
                    std::size_t(copied) * 4);
    return result;
}

} // namespace

eCustomizationBitmap::eCustomizationBitmap() = default;
eCustomizationBitmap::~eCustomizationBitmap() = default;

// The order of the calls is the archive's layout, so new fields belong at the end behind a version
// of their own.
void eCustomizationBitmap::serialize(Archive& archive) {
    eCustomizationItem::serialize(archive);
    archive.serializeRef(_image);
    archive.serialize(_x);
    archive.serialize(_y);
    if (archive.version() >= SECONDARY_VERSION) {
        archive.serializeRef(_secondaryImage);
        archive.serialize(_hasSecondary);
    } else if (archive.isReading()) {
        _secondaryImage = nullptr;
        _hasSecondary = false;
    }
    if (archive.version() >= SIZE_VERSION) {
        archive.serialize(_width);
        archive.serialize(_height);
    } else if (archive.isReading()) {
        _width = 0;
        _height = 0;
    }
    if (archive.version() >= BLEND_MODE_VERSION)
        archive.serialize(_blendMode);
    else if (archive.isReading())
        _blendMode = 0;
}

namespace {

// A bake during play (the first look after a level load, a screen's choice) reads its layers as the
// music and the memory card read theirs: a load of its own, not a file forgotten by the level's.
class LayerLoadingPhase {
public:
    // Remembers whether a loading phase was already running; the destructor ends it only if this
    // object began it, so a level load around the bake goes on.
    LayerLoadingPhase() : _wasLoading(eFS::beginLoadingPhase()) {}
    ~LayerLoadingPhase() {
        if (!_wasLoading)
            eFS::endLoadingPhase();
    }
    LayerLoadingPhase(const LayerLoadingPhase&) = delete;
    LayerLoadingPhase& operator=(const LayerLoadingPhase&) = delete;

private:
    bool _wasLoading;
};

} // namespace

void eCustomizationBitmap::load(const eString& assetFolder, bool halfSize, bool crop) {
    // Cleared first, so that a failed read leaves null and fetchLayerBitmap can put its
    // checkerboard there.
    _image = nullptr;
    LayerLoadingPhase loading;
    ThrowingFatalReports throwing;
    try {
        eString path = assetFolder + "\\_customization\\" + _name;
        // Taken before the read but stored at the very end, so a load that fails keeps the earlier
        // times.
        std::int64_t imageTime = dataFileTime(path);
        eString secondaryPath;
        std::int64_t secondaryTime = 0;
        if (_hasSecondary) {
            secondaryPath = secondaryImagePath(path);
            secondaryTime = dataFileTime(secondaryPath);
        }
        std::printf(" Load bitmap from disk %s\n", path.c_str());
        _image = eBitmap::load(path.c_str());
        _secondaryImage = nullptr;
        if (secondaryPath.length() > 0)
            _secondaryImage = eBitmap::load(secondaryPath.c_str());
        // Neither side goes below 16: an image 20 wide would halve to 10 and becomes 16.
        int w = halfSize ? std::max(_image->getWidth() / 2, MIN_LAYER_SIDE)
                         : std::max(_image->getWidth(), MIN_LAYER_SIDE);
        int h = halfSize ? std::max(_image->getHeight() / 2, MIN_LAYER_SIDE)
                         : std::max(_image->getHeight(), MIN_LAYER_SIDE);
        // Conversion comes before the crop because cut copies four bytes per pixel.
        if (_image->getFormat() != eBitmap::RGBA8)
            _image->convertTo(eBitmap::RGBA8);
        _image->resize(w, h);
        if (_secondaryImage) {
            if (_secondaryImage->getFormat() != eBitmap::RGBA8)
                _secondaryImage->convertTo(eBitmap::RGBA8);
            // Same size as the main image, so that one crop rectangle fits both.
            _secondaryImage->resize(w, h);
        }
        eBitmap::setStoreNamedPixels(true);
        if (crop) {
            cropToContent();
            if (_secondaryImage)
                _secondaryImage->convertTo(eBitmap::PAL8_RGBA8);
        }
        _image->convertTo(eBitmap::PAL8_RGBA8);
        // Changing the 256 palette entries recolours the whole image without touching its pixels,
        // which is why it follows the conversion to a palette.
        paletteToHsv(*_image);
        _imageTime = imageTime;
        _secondaryTime = secondaryTime;
    } catch (const eException& e) {
        eContinuableErrorf("%s\n", e.getMessage().c_str());
    }
}

void eCustomizationBitmap::cropToContent() {
    int w = _image->getWidth();
    int h = _image->getHeight();
    // The size before the cut is recorded even if nothing is cut off; the bake sizes its texture
    // by it.
    _width = w;
    _height = h;
    // The minimums start past the end and the maximums at 0, so the first visible pixel sets all
    // four.
    int minX = w, maxX = 0, minY = h, maxY = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (_image->getPixel(x, y, false, false) >> 24 != 0) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    int x0, x1, y0, y1;
    cropRange(minX, maxX, w, x0, x1);
    cropRange(minY, maxY, h, y0, y1);
    if (x0 == 0 && x1 == w && y0 == 0 && y1 == h)
        return;
    // Matters for an image with no visible pixel: at 16 x 16 the range runs from 12 to 4, and the
    // lower bound turns -8 into a 4 x 4 cut at (12, 12).
    int cw = std::max(x1 - x0, CROP_STEP);
    int ch = std::max(y1 - y0, CROP_STEP);
    _image = cut(*_image, x0, y0, cw, ch);
    if (_secondaryImage)
        _secondaryImage = cut(*_secondaryImage, x0, y0, cw, ch);
    // Where the cut lies within the full layer.
    _x = x0;
    _y = y0;
}

// "hat.png" gives "hat_sa.png"; a path without a dot gets "_sa" at its end.
eString secondaryImagePath(const eString& path) {
    int dot = path.findLast('.');
    if (dot < 0)
        return path + "_sa";
    return path.left(dot) + "_sa" + path.mid(dot, path.length() - dot);
}

// Rewrites the palette in place and leaves the fourth byte of each entry alone. Run it once per
// palette: a second run would read HSV as RGB. Hue is scaled from 360 degrees to one byte, so 180
// becomes 127, and pure red becomes 0, 255, 255.
void paletteToHsv(eBitmap& bitmap) {
    std::uint8_t* palette = bitmap.getPalette();
    if (!palette)
        return;
    const float hueScale = 255.0f / 360.0f;
    for (int i = 0; i < 256; ++i) {
        std::uint8_t* entry = palette + 4 * i;
        float h, s, v;
        rgbToHsv(entry[0] / 255.0f, entry[1] / 255.0f, entry[2] / 255.0f, h, s, v);
        entry[0] = std::uint8_t(int(std::min(h * hueScale, 255.0f)));
        entry[1] = std::uint8_t(int(s * 255.0f));
        entry[2] = std::uint8_t(int(v * 255.0f));
    }
}

std::int64_t dataFileTime(const eString& path) {
    // The local root is asked before the remote one and an unset root is skipped. If neither has
    // the file, the result is 0 and a log line, not an error.
    for (const eString& root : {getLocalCommonPath(), getRemoteCommonPath()}) {
        if (root.length() == 0)
            continue;
        struct stat status;
        if (::stat(hostPath((root + path).c_str()).c_str(), &status) == 0)
            return std::int64_t(status.st_mtime);
    }
    eLogf("Unable to _stat file <%s>.\n", path.c_str());
    return 0;
}
