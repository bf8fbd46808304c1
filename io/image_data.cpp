/*
 * Answers layout questions about bitmap format codes and manages picture buffers. Unknown codes
 * count as 0 bytes a pixel, which makes their data size 0 too.
 */
#include "io/image_data.h"

#include "io/file_system.h"

namespace ImageFormat {

int bytesPerPixel(std::int32_t format) noexcept {
    switch (format) {
    case RGBA8:
    case RGBX8:
    case RGBA8_SWIZZLED:
    case RGBX8_SWIZZLED:
        return 4;
    case RGB8:
        return 3;
    case PAL8_RGBA8:
    case PAL8_RGBX8:
    case PAL8_RGBA8_IDTEX8:
    case PAL8_RGBX8_IDTEX8:
    case PAL8_UNKNOWN_46:
    case PAL8_UNKNOWN_47:
    case DXT1:
    case FILE_IMAGE:
        return 1;
    default:
        return 0;
    }
}

bool isPaletted(std::int32_t format) noexcept {
    switch (format) {
    case PAL8_RGBA8:
    case PAL8_RGBX8:
    case PAL8_RGBA8_IDTEX8:
    case PAL8_RGBX8_IDTEX8:
    case PAL8_UNKNOWN_46:
    case PAL8_UNKNOWN_47:
        return true;
    default:
        return false;
    }
}

bool hasAlpha(std::int32_t format) noexcept {
    return format == RGBA8 || format == PAL8_RGBA8 || format == PAL8_RGBA8_IDTEX8 || format == RGBA8_SWIZZLED;
}

std::int64_t dataSize(std::int32_t format, std::int64_t width, std::int64_t height) noexcept {
    // Half a byte a pixel has no whole number in bytesPerPixel: 64 x 64 gives 2048 here, against
    // 16384 for RGBA8.
    if (format == DXT1)
        return width * height / 2;
    return width * height * bytesPerPixel(format);
}

} // namespace ImageFormat

ImageBuffer allocateImageBuffer(std::int64_t n) {
    // The trailing parentheses zero the block, slack included; n = 16 allocates 48 bytes.
    return ImageBuffer(new std::uint8_t[std::size_t(n + IMAGE_SLACK)]());
}

// Keeps release paired with eFS::allocBuffer, whatever type holds the pointer.
void FileBufferDeleter::operator()(std::uint8_t* buffer) const noexcept {
    eFS::freeBuffer(buffer);
}
