// eMaterialDevice: what the material family asks of the renderer above it. A bitmap's device
// texture is made, refilled, released and bound only through it; a texture layer is applied to
// a stage of a draw context through it; a destroyed material is reported to it; image lists read
// the draw clock and material dumps the layer switch through it. The renderer
// installs its implementation when it starts; until one is installed (and in the material
// library's own tests) every operation does nothing, and bitmaps and materials stay plain data.
// Main thread only.
#pragma once

class eBitmap;
class eDrawContext;
class eMaterial;
class eTexture;

class eMaterialDevice {
public:
    virtual ~eMaterialDevice();

    // eBitmap::upload: the bitmap's texture on the device, entered into the texture manager.
    virtual void uploadBitmap(eBitmap& bitmap);
    // eBitmap::refreshTexture: the pixels copied into the existing texture.
    virtual void refreshBitmap(eBitmap& bitmap);
    // eBitmap::releaseTexture: the texture given back and the texture manager left.
    virtual void releaseBitmap(eBitmap& bitmap);
    // eBitmap::bind: the frame for the context's time on the texture stage.
    virtual void bindBitmap(eBitmap& bitmap, eDrawContext* context, int stage);
    // eTexture::apply: the bitmap bound, then the stage's sampler states and texture matrix.
    virtual void applyTexture(eTexture& texture, eDrawContext* context, int stage);
    // A material's destructor: the draw context forgets it when it is current.
    virtual void materialDestroyed(eMaterial& material);
    // Whether the one draw context exists (image lists build their materials only then).
    virtual bool hasDrawContext() const;
    // The current time of a draw context in seconds (null: the one draw context), which picks an
    // image list's frame; 0 by default.
    virtual float drawClockTime(const eDrawContext* context) const;
    // Whether material dumps list their layers (the renderer's debug key "T"); never by default.
    virtual bool dumpsShowLayers() const;
};

// The installed implementation, or the one that does nothing.
eMaterialDevice& materialDevice();
// Not owned; null goes back to the one that does nothing.
void setMaterialDevice(eMaterialDevice* device);
