// The device textures of bitmaps. A bitmap gets its texture the first time it is drawn (its
// pixels converted to the device's 32-bit or DXT1 layout, mip levels made unless it holds its
// own) and keeps it until the bitmap's texture is released or the renderer shuts down. Image
// files kept in memory (DDS) are decoded first. Main thread only.
#pragma once

class eBitmap;
class eGfxTexture;

// Null without a device. A bitmap with neither pixels nor an image file is fatal.
eGfxTexture* textureOfBitmap(eBitmap& bitmap);
// Uploads the bitmaps marked changed again and clears their marks.
void uploadDirtyBitmapTextures();
// Releases every bitmap texture (renderer shutdown).
void releaseBitmapTextures();
int getBitmapTextureCount();
