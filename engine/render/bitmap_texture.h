// The device side of eBitmap, as the renderer's material device carries it out: upload, refresh,
// release and bind make, refill and give back the bitmap's texture on the renderer's device and
// keep the renderer's texture manager up to date. Pixels go to the device as 32-bit texels with
// a full mip chain built from level 0; DXT1 bitmaps keep their blocks and their own mip levels;
// an image file kept in memory (DDS: DXT1, DXT3, DXT5 or uncompressed RGB with masks) is decoded
// at upload. Without a device each does nothing. Main thread only.
#pragma once

class eBitmap;
class eDrawContext;

// eBitmap::upload's work (see bitmap.h for what it does to the bitmap's pixels).
void uploadBitmapTexture(eBitmap& bitmap);
// eBitmap::refreshTexture's: a texture that no longer fits the pixels is made anew.
void refreshBitmapTexture(eBitmap& bitmap);
// eBitmap::releaseTexture's; nothing while the process exits.
void releaseBitmapTexture(eBitmap& bitmap);
// eBitmap::bind's: the frame for the context's time on the stage, uploaded first when it is not.
void bindBitmapTexture(eBitmap& bitmap, eDrawContext* context, int stage);
