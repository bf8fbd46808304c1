/*
 * Draws nodes into an off-screen target and copies the result into bitmaps that materials can
 * show. begin saves the device's surfaces and the global view settings and puts the helper's in
 * their place, draw renders into them, and end copies the picture and restores what begin saved.
 * There is one set of saved values, so pictures cannot be nested. Bitmaps outlive the device
 * objects, which can be released and made again at any time between pictures.
 */
#include "engine/render/render_to_bitmap.h"

#include "engine/app/main_loop.h"
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/render/device/dx_report.h"
#include "engine/render/device/gfx_device.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/scene/core/node.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "lang/cloner.h"
#include "platform/fatal_error.h"

#include <cstdio>

namespace {

constexpr const char* SOURCE = "DXRenderToBitmapHelper";
// Each site goes with one device call, so a fatal report tells which call failed.
constexpr eErrorSite GET_TARGET{SOURCE, 64};
constexpr eErrorSite GET_DEPTH_STENCIL{SOURCE, 65};
constexpr eErrorSite SET_TARGET{SOURCE, 66};
constexpr eErrorSite SET_DEPTH_STENCIL{SOURCE, 67};
constexpr eErrorSite CLEAR_TARGET{SOURCE, 70};
constexpr eErrorSite CREATE_TARGET{SOURCE, 168};
constexpr eErrorSite CREATE_DEPTH_STENCIL{SOURCE, 169};

// Null until there is a renderer; createDeviceObjects relies on this to do nothing yet.
eGfxDevice* device() {
    return DXRDR ? DXRDR->getDevice() : nullptr;
}

void check(gfx::Result result, eErrorSite site, const char* text) {
    if (result != gfx::OK)
        dxFatal(site, result, text);
}

// Meant for 0 to 1 and cut, not rounded: 0.5 gives 127. The mask keeps a value out of range from
// spilling into the neighbouring channels.
std::uint32_t channel(float c) {
    return std::uint32_t(std::int32_t(c * 255.0f)) & 0xFF;
}

// Clears the caller's pointer too, so a repeated release does nothing and createDeviceObjects sees
// that the surface must be made again.
void releaseSurface(eGfxSurface*& surface) {
    if (surface)
        surface->release();
    surface = nullptr;
}

} // namespace

eRef<eMaterial> eRenderToBitmapHelper::showInMaterial(eMaterial* material, int index) {
    eRef<eMaterial> shown(material);
    // The caller's reference and ours: more means another user.
    if (material->refCount() > 2) {
        eCloner cloner;
        shown = static_cast<eMaterial*>(cloner.clone(material));
    }
    // A material without layers, or with an empty first one, is returned without the bitmap.
    eRef<eTexture> layer = shown->layers.count() > 0 ? shown->layers[0] : eRef<eTexture>();
    if (!layer)
        return shown;
    // The two expected references are the material's layer slot and the local one. More means the
    // texture is used elsewhere, and changing its bitmap would change the picture there as well.
    if (layer->refCount() > 2) {
        eCloner cloner;
        layer = static_cast<eTexture*>(cloner.clone(layer.get()));
        shown->layers[0] = layer;
    }
    layer->bitmap = getBitmap(index);
    return shown;
}

eDXRenderToBitmapHelper::eDXRenderToBitmapHelper() {
    if (DXRDR)
        DXRDR->textureManager.addRenderToBitmapHelper(this);
}

eDXRenderToBitmapHelper::~eDXRenderToBitmapHelper() {
    // On exit the texture manager and the device objects are left alone. Otherwise the helper is
    // taken off the manager's list first, so that no pointer to it remains there.
    if (!isExiting()) {
        if (DXRDR)
            DXRDR->textureManager.removeRenderToBitmapHelper(this);
        releaseDeviceObjects();
    }
    _bitmaps.clear();
}

void eDXRenderToBitmapHelper::createTargets(int count, int width, int height) {
    _width = width;
    _height = height;
    for (int i = 0; i < count; ++i) {
        eRef<eBitmap> bitmap(new eBitmap(width, height, eBitmap::RGBX8));
        char name[64];
        // Numbered by the bitmaps already held, so names match indices across calls: after a first
        // call for 3, the next bitmap is #3.
        std::snprintf(name, sizeof name, "RenderToBitmapHelper: #%i", _bitmaps.count());
        bitmap->setName(eString(name));
        _bitmaps.pushRef(bitmap);
    }
    createDeviceObjects();
}

// Serves both the first creation and the one after a device reset. Surfaces that exist are kept,
// and before createTargets has set a size nothing is made.
void eDXRenderToBitmapHelper::createDeviceObjects() {
    eGfxDevice* gfx = device();
    if (!gfx || _width <= 0 || _height <= 0)
        return;
    if (!_target)
        check(gfx->createRenderTarget(_width, _height, gfx::FMT_A8R8G8B8, gfx::MULTISAMPLE_NONE, 0, false,
                                      &_target),
              CREATE_TARGET, "createRenderTarget");
    if (!_depthStencil)
        check(gfx->createDepthStencilSurface(_width, _height, gfx::FMT_D24S8, gfx::MULTISAMPLE_NONE, 0, false,
                                             &_depthStencil),
              CREATE_DEPTH_STENCIL, "createDepthStencil");
    // A switch for all bitmaps, so it goes back off right after the loop; left on, later uploads
    // of ordinary bitmaps would be affected too.
    eBitmap::setUploadAsRenderTarget(true);
    for (eBitmap* bitmap : _bitmaps)
        bitmap->upload();
    eBitmap::setUploadAsRenderTarget(false);
}

// The bitmaps themselves stay in the array and give up just their textures, so indices and
// materials remain valid until the next upload.
void eDXRenderToBitmapHelper::releaseDeviceObjects() {
    releaseSurface(_target);
    releaseSurface(_depthStencil);
    for (eBitmap* bitmap : _bitmaps)
        bitmap->releaseTexture();
}

eBitmap* eDXRenderToBitmapHelper::getBitmap(int index) {
    if (index < 0 || index >= _bitmaps.count())
        eErrorf("getBitmap: index %i outside the %i bitmaps of the helper.", index, _bitmaps.count());
    return _bitmaps[index];
}

// Needs a device and the surfaces from createTargets. The current surfaces are fetched before they
// are replaced, and the clear comes after both are set so that it hits the helper's own.
void eDXRenderToBitmapHelper::begin(float r, float g, float b, float a) {
    eGfxDevice* gfx = device();
    check(gfx->getRenderTarget(0, &_savedTarget), GET_TARGET, "getRT");
    check(gfx->getDepthStencilSurface(&_savedDepthStencil), GET_DEPTH_STENCIL, "getDS");
    check(gfx->setRenderTarget(0, _target), SET_TARGET, "setRT)");
    check(gfx->setDepthStencilSurface(_depthStencil), SET_DEPTH_STENCIL, "setDS)");
    check(gfx->clear(gfx::CLEAR_TARGET | gfx::CLEAR_ZBUFFER | gfx::CLEAR_STENCIL,
                     gfx::packArgb(channel(a), channel(r), channel(g), channel(b)), 1.0f, 0),
          CLEAR_TARGET, "clear");
    _savedLetterbox = isLetterboxEnabled();
    setLetterboxEnabled(false);
    // Saved here although draw is what changes it, so end can restore it even when draw returned
    // early.
    _savedVisibilityMask = globalLayerMask();
    gfx->beginScene();
    setFixedTargetSize(_width, _height);
}

void eDXRenderToBitmapHelper::draw(eDrawContext* context, eNode* node, eObserver* observer) {
    // Without a draw context (no device) the target keeps its clear colour.
    if (!context || !node || !observer)
        return;
    eScene* scene = eScene::current();
    context->setAmbientColor(scene ? scene->ambientColor : ePoint4(0.0f, 0.0f, 0.0f, 0.0f));
    context->begin(observer);
    glEnable(GL_LIGHTING);
    context->pushMatrix();
    // All layers on, so a node hidden in the main view is still drawn; end puts the saved mask
    // back.
    setGlobalLayerMask(0xFFFFFFFF);
    for (std::int32_t pass : {0x10000009, 0x20000009}) {
        context->drawPassMask = pass;
        node->drawNode(*context);
        // Flushed inside the loop, so instances gathered in one pass are drawn before the mask
        // changes for the next.
        context->flushInstances(nullptr);
    }
    context->setCullMode(2);
    context->popMatrix();
    glDisable(GL_LIGHTING);
    context->end();
}

// Must follow begin, since it restores the values saved there. A bitmap without a texture loses
// the picture, but the device state is still put back.
void eDXRenderToBitmapHelper::end(int index) {
    eGfxDevice* gfx = device();
    gfx->endScene();
    setGlobalLayerMask(_savedVisibilityMask);
    setLetterboxEnabled(_savedLetterbox);
    setFixedTargetSize(0, 0);
    eBitmap* bitmap = getBitmap(index);
    if (eGfxTexture* texture = bitmap->getTexture()) {
        eGfxSurface* surface = texture->getSurfaceLevel(0);
        // No filter is needed, as target and bitmap are created with the same width and height.
        gfx->stretchRect(_target, surface, gfx::TEXF_NONE);
        if (surface)
            surface->release();
    }
    gfx->setRenderTarget(0, _savedTarget);
    gfx->setDepthStencilSurface(_savedDepthStencil);
    // Drops the references begin obtained, after the device has its surfaces back.
    releaseSurface(_savedTarget);
    releaseSurface(_savedDepthStencil);
}

eRef<eRenderToBitmapHelper> createRenderToBitmapHelper() {
    return eRef<eRenderToBitmapHelper>(new eDXRenderToBitmapHelper);
}
