// How the device's texture formats and vertex-element usages meet OpenGL.
#pragma once

#include <cstdint>

namespace glformat {

bool isTextureFormat(int format);
// Bytes of one level and of one row (of blocks, for DXT1).
int levelBytes(int format, int width, int height);
int rowPitch(int format, int width);
// The internal format OpenGL stores a texture format in.
int internalFormat(int format);
// Specifies a level of the bound texture; null pixels only allocate it.
void upload(int format, int level, int width, int height, const std::uint8_t* pixels);
// Replaces rows [top, top + count) of a specified level of the bound texture (not DXT1).
void uploadRows(int format, int level, int width, int top, int count, const std::uint8_t* pixels);
// Replaces rows [top, top + count) of a specified 32-bit level of the bound texture from texels in
// red, green, blue, alpha order whose rows lie rowLength texels apart.
void uploadRedFirstRows(int level, int width, int top, int count, int rowLength, const std::uint8_t* pixels);
// The shader input location of an element usage, or -1 when shaders do not read it.
int attributeLocation(int usage, int usageIndex);

} // namespace glformat
