/*
 * Connects material code to the renderer through one shared device object that keeps no state of
 * its own. Bitmap calls go on to the bitmap texture functions, while texture layers and destroyed
 * materials go to a draw context.
 */
#include "engine/render/material_binding.h"

#include "engine/app/debug_keys.h"
#include "engine/material/material_device.h"
#include "engine/material/texture.h"
#include "engine/render/bitmap_texture.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_renderer.h"

namespace {

class eRenderMaterialDevice final : public eMaterialDevice {
public:
    void uploadBitmap(eBitmap& bitmap) override { uploadBitmapTexture(bitmap); }
    void refreshBitmap(eBitmap& bitmap) override { refreshBitmapTexture(bitmap); }
    void releaseBitmap(eBitmap& bitmap) override { releaseBitmapTexture(bitmap); }
    void bindBitmap(eBitmap& bitmap, eDrawContext* context, int stage) override {
        bindBitmapTexture(bitmap, context, stage);
    }

    void applyTexture(eTexture& texture, eDrawContext* context, int stage) override {
        // A layer without a bitmap must empty the stage, or the texture bound there before would
        // still be sampled; flags and transform are set in both cases.
        if (texture.bitmap)
            texture.bitmap->bind(context, stage);
        else if (eGfxDevice* device = DXRDR->getDevice())
            device->setTexture(stage, nullptr);
        context->setSamplerFlags(std::int32_t(texture.flags), stage);
        context->setTextureTransform(texture.transform, stage);
    }

    bool hasDrawContext() const override { return eDrawContext::getCurrent() != nullptr; }
    bool dumpsShowLayers() const override { return isDebugKeyToggled('T'); }

    void materialDestroyed(eMaterial& material) override {
        // With no current context there is nothing to notify, so materials may be destroyed
        // outside drawing.
        if (eDrawContext* context = eDrawContext::getCurrent())
            context->onMaterialDestroyed(&material);
    }
};

} // namespace

eMaterialDevice& renderMaterialDevice() {
    // Never destroyed: it may be asked for after the static objects' destructors ran.
    static eRenderMaterialDevice* device = new eRenderMaterialDevice;
    return *device;
}
