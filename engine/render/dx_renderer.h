// eDXRenderer: the one object that owns the graphics device: the present parameters, the
// effect pool and the engine's effects, the off-screen targets of the post-process chain, the
// white texture, the event query, the debug font, the texture manager, and the render context
// (render_context.h) that the effects and the GL-style layer below it work in, which holds the
// fixed-function emulation state. Exactly one exists for the whole run (theDXRenderer, reached
// through DXRDR by the code above the renderer). The window layer drives it: init once (which
// installs its render context in the GL-style layer and its material device, material_binding.h,
// for the material family), createDevice with the window, onLostDevice / reset / onResetDevice
// when the device is lost or the window changes, shutdown when the window goes. Main thread only.
#pragma once

#include "engine/render/device/gfx_device.h"
#include "engine/render/effects/fx_effect.h"
#include "engine/render/effects/render_context.h"
#include "engine/render/effects/render_state.h"
#include "engine/render/texture_manager.h"
#include "lang/ref.h"

#include <cstdint>
#include <memory>
#include <vector>

class eBitmap;
class eDrawContext;
class eEffect;
class eDXShaderFactory;
class eFXFFPEmulator;
class eFXSkinnedMesh;
class eFXStaticMesh;
class eFXPostProcess;
class eFXWater;
class eGfxFont;

class eDXRenderer : private eFrameTargetLink {
public:
    eDXRenderer();
    ~eDXRenderer() override;
    eDXRenderer(const eDXRenderer&) = delete;
    eDXRenderer& operator=(const eDXRenderer&) = delete;

    // The hooks installed, the adapter, the effect pool and the effect objects (no device yet).
    void init();
    // The device for the display record's window (null, or a window not made for OpenGL: off
    // screen), then its objects.
    void createDevice();
    void fillPresentParameters();
    gfx::Result reset();
    void onLostDevice();
    void onResetDevice();
    void shutdown();
    bool isDeviceLost();

    void createPostProcessTargets();
    void releasePostProcessTargets();
    eGfxTexture* createRenderTexture(int width, int height, int format, const char* name);
    void createEventQuery();

    // glPushAttrib / glPopAttrib: a captured state block with a copy of the emulation state.
    void pushState() { context.pushState(); }
    void popState() { context.popState(); }
    // Makes an effect current; when it changes, a pass the previous one held open is closed.
    void setCurrentEffect(eEffect* effect, bool autoBegin) { context.setCurrentEffect(effect, autoBegin); }

    // A user effect on the effect of the default static (or the skinned) effect, kept with the
    // renderer's effects.
    void registerUserStaticEffect(eEffect* effect);
    void registerUserSkinnedEffect(eEffect* effect);

    // The frame's post-process chain, run once the scene is drawn into the colour surface (before
    // the overlay): motion blur, bright pass, blur and bloom, the optional second blur and the
    // combine back into the colour surface. Nothing while post-processing is off; the caller has
    // made no effect current.
    void drawPostProcess();

    // End of frame: dynamic bitmaps whose pixels changed refresh their textures.
    void uploadDirtyTextures();
    // The frame's end as the window layer runs it: no effect current, the draw context's
    // material reset, the colour buffer copied to the back buffer while post-processing, end
    // of the scene, the bounded wait on the event query, present (left out for a frame not
    // shown). Returns the seconds taken.
    float presentFrame(bool shown = true);
    // At most 1/15 s on the event query, a warning when it runs out; nothing while debug key
    // 'y' is toggled.
    void waitForGPU();

    // The test hook: the back buffer (or the colour buffer while drawing into it) as red,
    // green, blue and alpha bytes, top row first.
    bool readBackBuffer(std::vector<std::uint8_t>& rgba, int* width, int* height);
    // Loses the device as a mode change does.
    void simulateDeviceLoss();

    eGfxDevice* getDevice() const noexcept { return context.device; }
    eFxPool* getEffectPool() const noexcept { return effectPool.get(); }
    eFXFFPEmulator* getFFPEffect() const noexcept { return ffpEffect; }
    eFXStaticMesh* getStaticEffect() const noexcept { return staticEffect; }
    eFXStaticMesh* getGrassEffect() const noexcept { return grassEffect; }
    eFXStaticMesh* getTreeEffect() const noexcept { return treeEffect; }
    eFXStaticMesh* getProxyEffect() const noexcept { return proxyEffect; }
    eFXSkinnedMesh* getSkinnedEffect() const noexcept { return skinnedEffect; }
    eFXWater* getWaterEffect() const noexcept { return waterEffect; }
    eFXPostProcess* getPostEffect() const noexcept { return postEffect; }
    // The shader factory made with the device (null before).
    eDXShaderFactory* getShaderFactory() const noexcept { return shaderFactory; }
    eGfxFont* getFont() const noexcept { return font; }
    eGfxTexture* getWhiteTexture() const noexcept { return whiteTexture; }
    // The render target frames draw into while post-processing is on.
    eGfxSurface* getColorSurface() const noexcept { return colorSurface; }
    eGfxSurface* getDepthStencilSurface() const noexcept { return depthStencilSurface; }
    bool isDrawingToColorBuffer() const noexcept { return savedBackBuffer != nullptr; }
    // glClear's redirect: the current target is kept and the colour buffer drawn into.
    void beginColorBufferFrame();

    // What the effects and the GL-style layer work in; its device is the renderer's.
    eRenderContext context;
    // The emulation state, which the render context owns.
    eRenderState& state = context.state;
    eGfxFont* font = nullptr;
    bool d3d = false;
    gfx::Caps caps{};
    gfx::PresentParameters presentParameters{};
    eGfxQuery* eventQuery = nullptr;
    eRef<eFXFFPEmulator> ffpEffect;
    eRef<eFXSkinnedMesh> skinnedEffect;
    eRef<eFXStaticMesh> staticEffect;
    eRef<eFXStaticMesh> treeEffect;
    eRef<eFXStaticMesh> grassEffect;
    eRef<eFXStaticMesh> proxyEffect;
    eRef<eFXWater> waterEffect;
    eRef<eFXPostProcess> postEffect;
    std::vector<eRef<eEffect>> userEffects;
    eDXShaderFactory* shaderFactory = nullptr;
    std::unique_ptr<eFxPool> effectPool;
    // The window layer's display record (engine/window/window.h) is the one this renderer reads;
    // post-processing follows the shell's bloomEnabled.
    eGfxSurface* depthStencilSurface = nullptr;
    eGfxSurface* postProcessSurface = nullptr;
    eGfxTexture* brightPassTexture = nullptr;
    eGfxTexture* bloomTexture = nullptr;
    eGfxSurface* colorSurface = nullptr;
    // Without multisampling the colour surface is level 0 of this texture, so that the chain reads
    // the frame where it was drawn; the chain swaps it with the colour-buffer texture.
    eGfxTexture* colorSurfaceTexture = nullptr;
    eGfxTexture* colorBufferTexture = nullptr;
    eGfxTexture* blurTexture = nullptr;
    eGfxTexture* whiteTexture = nullptr;
    eGfxSurface* brightPassRenderSurface = nullptr;
    eGfxSurface* blurRenderSurface = nullptr;
    std::uint32_t colorSurfaceQuality = 0;
    eGfxSurface* savedBackBuffer = nullptr;
    float lastPresentTime = 0.0f;
    // Every bitmap with a texture on the device.
    eTextureManager textureManager;

private:
    // The render context's frame target: the colour buffer while post-processing.
    void beginFrameTarget() override;
};

// The renderer built before the program's main function, and the pointer everyone uses.
extern eDXRenderer theDXRenderer;
extern eDXRenderer* DXRDR;
