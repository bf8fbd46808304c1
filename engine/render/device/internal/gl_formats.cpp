#include "engine/render/device/internal/gl_formats.h"

#include "engine/render/device/gfx_types.h"

#include <epoxy/gl.h>
#include <squish.h>

#include <algorithm>
#include <vector>

using namespace gfx;

namespace glformat {

bool isTextureFormat(int format) {
    return format == FMT_A8R8G8B8 || format == FMT_X8R8G8B8 || format == FMT_R5G6B5 || format == FMT_DXT1;
}

int levelBytes(int format, int width, int height) {
    switch (format) {
    case FMT_R5G6B5:
        return width * height * 2;
    case FMT_DXT1:
        return std::max(1, (width + 3) / 4) * std::max(1, (height + 3) / 4) * 8;
    default:
        return width * height * 4;
    }
}

int rowPitch(int format, int width) {
    switch (format) {
    case FMT_R5G6B5:
        return width * 2;
    case FMT_DXT1:
        return std::max(1, (width + 3) / 4) * 8;
    default:
        return width * 4;
    }
}

void upload(int format, int level, int width, int height, const std::uint8_t* pixels) {
    switch (format) {
    case FMT_R5G6B5:
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGB565, width, height, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                     pixels);
        return;
    case FMT_DXT1: {
        // Decoded here, so that drivers without block compression show the same picture.
        std::vector<std::uint8_t> rgba;
        if (pixels) {
            rgba.assign(std::size_t(width) * std::size_t(height) * 4, 0);
            squish::DecompressImage(rgba.data(), width, height, pixels, squish::kDxt1);
        }
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pixels ? rgba.data() : nullptr);
        return;
    }
    case FMT_X8R8G8B8:
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        return;
    default:
        glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
        return;
    }
}

int attributeLocation(int usage, int usageIndex) {
    switch (usage) {
    case DECLUSAGE_POSITION:
        return usageIndex == 0 ? ATTRIB_POSITION : -1;
    case DECLUSAGE_NORMAL:
        return usageIndex == 0 ? ATTRIB_NORMAL : -1;
    case DECLUSAGE_COLOR:
        return usageIndex == 0 ? ATTRIB_COLOR : -1;
    case DECLUSAGE_TEXCOORD:
        return usageIndex <= 2 ? ATTRIB_TEXCOORD0 + usageIndex : -1;
    case DECLUSAGE_TANGENT:
        return ATTRIB_TANGENT;
    case DECLUSAGE_BINORMAL:
        return ATTRIB_BINORMAL;
    case DECLUSAGE_BLENDINDICES:
        return ATTRIB_BLENDINDICES;
    case DECLUSAGE_BLENDWEIGHT:
        return ATTRIB_BLENDWEIGHT;
    default:
        return -1;
    }
}

} // namespace glformat
