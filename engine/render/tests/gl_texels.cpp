/*
 * Copies one texture level out of the driver at four bytes per texel.
 */
#include "engine/render/tests/gl_texels.h"

#include <epoxy/gl.h>

std::vector<std::uint8_t> glTexels(std::uint32_t name, int level, int width, int height) {
    std::vector<std::uint8_t> out(std::size_t(width) * std::size_t(height) * 4);
    // The texture stays bound to GL_TEXTURE_2D after the call.
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexImage(GL_TEXTURE_2D, level, GL_BGRA, GL_UNSIGNED_BYTE, out.data());
    return out;
}
