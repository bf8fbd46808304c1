// eCustomizationBitmap: one texture layer of a customisation bank. The stored image is the layer
// cut to its visible content (placed at x, y inside a full layer of width x height), palettised
// with an HSV palette; "_sa" names its optional secondary image. load rebuilds both from the
// asset's source files; a file that cannot be read leaves the layer without image, reported as a
// continuable error. Main thread only.
#pragma once

#include "customisation/customization_items.h"
#include "engine/material/bitmap.h"

#include <cstdint>

class eCustomizationBitmap : public eCustomizationItem {
    E_CLASS(eCustomizationBitmap)

    eCustomizationBitmap();
    ~eCustomizationBitmap() override;
    void serialize(Archive& archive) override;

    // Reloads the layer from assetFolder + "\_customization\" + name (and its "_sa" companion).
    void load(const eString& assetFolder, bool halfSize, bool crop);
    // Cuts the freshly loaded 32-bit image (and the secondary one) to its non-transparent
    // pixels with a 4-pixel margin on 4-pixel steps; sets width and height to the full size and
    // x, y to the cut's corner when it cuts.
    void cropToContent();

    std::int32_t _blendMode = 0;
    bool _hasSecondary = false;
    std::int32_t _x = 0;
    std::int32_t _y = 0;
    std::int32_t _width = 0;
    std::int32_t _height = 0;
    eRef<eBitmap> _image;
    eRef<eBitmap> _secondaryImage;
    // Modification times of the source files when last loaded; not stored.
    std::int64_t _imageTime = 0;
    std::int64_t _secondaryTime = 0;
};

// The companion name: "_sa" before the last '.'.
eString secondaryImagePath(const eString& path);
// Rewrites the 256 palette entries of a palettised bitmap as (hue * 255/360, saturation * 255,
// value * 255, alpha), each byte truncated.
void paletteToHsv(eBitmap& bitmap);
// The modification time of a data file, looked up under the local then the remote common path;
// 0 (logged) when neither has it.
std::int64_t dataFileTime(const eString& path);
