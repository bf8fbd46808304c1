// How a bitmap's pixels lie in memory, shared by the bitmap's conversions and by the upload of
// its texture: the bytes of one level, and the DXT1 mip levels, each of which starts on a
// 32-byte boundary after the one before it.
#pragma once

#include "io/image_data.h"

#include <algorithm>
#include <cstdint>

namespace bitmap_layout {

// Bytes the pixels of one level take in memory: DXT1 rounds up to whole 4 x 4 blocks of 8 bytes.
inline std::int64_t storageBytes(std::int32_t format, int width, int height) {
    if (format == ImageFormat::DXT1) {
        std::int64_t blocks = std::int64_t((width + 3) / 4) * ((height + 3) / 4);
        return std::max(blocks * 8, ImageFormat::dataSize(format, width, height));
    }
    return ImageFormat::dataSize(format, width, height);
}

// Bytes one DXT1 mip level takes in a bitmap's pixel memory: its whole blocks, rounded up so
// that the next level starts on a 32-byte boundary. A level with a side of 0 takes none.
inline std::int64_t dxt1LevelBytes(int width, int height) {
    if (width <= 0 || height <= 0)
        return 0;
    std::int64_t blocks = std::int64_t((width + 3) / 4) * ((height + 3) / 4);
    return (blocks * 8 + 31) & ~std::int64_t(31);
}

} // namespace bitmap_layout
