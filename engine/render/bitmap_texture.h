// The device side of eBitmap: upload, refresh, release and bind (members of eBitmap, defined in
// bitmap_texture.cpp) make, refill and give back the bitmap's texture on the renderer's device
// and keep the renderer's texture manager up to date. Pixels go to the device as 32-bit texels
// with a full mip chain built from level 0; DXT1 bitmaps keep their blocks and their own mip
// levels; an image file kept in memory (DDS: DXT1, DXT3, DXT5 or uncompressed RGB with masks) is
// decoded at upload. Main thread only.
#pragma once

class eBitmap;
class eGfxTexture;

// The bitmap's texture, uploaded first when it has none; null without a device (and for a
// bitmap of size 0 x 0).
eGfxTexture* textureOfBitmap(eBitmap& bitmap);
