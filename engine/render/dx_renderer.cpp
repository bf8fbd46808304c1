/*
 * Owns the graphics device and what depends on it, and carries both through creation, loss, reset
 * and shutdown. init makes the effect objects and installs the global hooks; createDevice then
 * makes the device, the render targets and the effects' device objects. While bloom is on, a frame
 * is redirected into an off-screen colour surface, and presentFrame copies it back before
 * presenting. After a loss the order is onLostDevice, reset, onResetDevice, and shutdown takes
 * things apart with the device last. The effects and the GL-style layer share the render context,
 * through which the device pointer is reached.
 */
#include "engine/render/dx_renderer.h"

#include "engine/app/debug_keys.h"
#include "engine/app/main_loop.h"
#include "engine/material/material.h"
#include "engine/material/material_device.h"
#include "engine/render/device/dx_report.h"
#include "engine/render/device/gfx_font.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_shader_factory.h"
#include "engine/render/effects/effect.h"
#include "engine/render/effects/fx_ffp_emulator.h"
#include "engine/render/effects/fx_skinned_mesh.h"
#include "engine/render/effects/fx_static_mesh.h"
#include "engine/render/fx_post_process.h"
#include "engine/render/fx_water.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/material_binding.h"
#include "engine/window/window.h"
#include "platform/console_color.h"
#include "platform/fatal_error.h"

#include <chrono>
#include <cstdio>

using namespace gfx;

// The null is in place before any constructor runs, and theDXRenderer's constructor then replaces
// it. Code run by another file's static initialisers may therefore still find null.
eDXRenderer* DXRDR = nullptr;
eDXRenderer theDXRenderer;

namespace {

// The longest the end of a frame waits for the GPU: 1/15 s.
constexpr std::uint64_t GPU_WAIT_NANOSECONDS = 66666667;

// Uses the steady clock, so a change of the system time cannot bend the measured durations.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The engine's effects in the order their device-loss steps run: the emulator, skinned, tree,
// grass, proxy, default static, post-process and water effects, then the user effects.
std::vector<eEffect*> deviceEffects(eDXRenderer& r) {
    // The pointers hold no references, so the list is built for one pass and must not outlive the
    // renderer's own references. Engine effects that are null are skipped, which lets the
    // device-loss steps run even before init.
    std::vector<eEffect*> effects;
    for (eEffect* effect :
         {static_cast<eEffect*>(r.ffpEffect.get()), static_cast<eEffect*>(r.skinnedEffect.get()),
          static_cast<eEffect*>(r.treeEffect.get()), static_cast<eEffect*>(r.grassEffect.get()),
          static_cast<eEffect*>(r.proxyEffect.get()), static_cast<eEffect*>(r.staticEffect.get()),
          static_cast<eEffect*>(r.postEffect.get()), static_cast<eEffect*>(r.waterEffect.get())})
        if (effect)
            effects.push_back(effect);
    for (eRef<eEffect>& effect : r.userEffects)
        effects.push_back(effect);
    return effects;
}

} // namespace

// Only the pointer and the frame target link are set up here; the device waits for init and
// createDevice, as this runs before main.
eDXRenderer::eDXRenderer() {
    DXRDR = this;
    context.setFrameTargetLink(this);
}

// Bloom is asked about on every call, so with it off drawing stays on the current target.
void eDXRenderer::beginFrameTarget() {
    if (bloomEnabled())
        beginColorBufferFrame();
}

eDXRenderer::~eDXRenderer() {
    // Each global hook is cleared only if it still points at this renderer, so one that has since
    // been installed by something else is left alone.
    if (getDrawLayerContext() == &context)
        setDrawLayerContext(nullptr);
    if (&materialDevice() == &renderMaterialDevice())
        setMaterialDevice(nullptr);
    if (DXRDR == this)
        DXRDR = nullptr;
}

void eDXRenderer::init() {
    // From here on the GL-style layer works in this renderer's context and the material family
    // reaches this renderer's device.
    setDrawLayerContext(&context);
    // The hooks are in place before the effects are constructed below. init needs no device, only
    // the adapter's capabilities.
    setMaterialDevice(&renderMaterialDevice());
    d3d = true;
    caps = eGfxDevice::getAdapterCaps();
    effectPool = std::make_unique<eFxPool>();
    // The context borrows the pool and the emulator, while this object owns them; shutdown
    // therefore has to null the context's copies too.
    context.effectPool = effectPool.get();
    ffpEffect = new eFXFFPEmulator();
    context.ffpEffect = ffpEffect.get();
    staticEffect = new eFXStaticMesh("", true);
    skinnedEffect = new eFXSkinnedMesh();
    treeEffect = new eFXStaticMesh("Tree", false);
    grassEffect = new eFXStaticMesh("Grass", false);
    proxyEffect = new eFXStaticMesh("Proxy", false);
    waterEffect = new eFXWater();
    postEffect = new eFXPostProcess();
}

void eDXRenderer::createDevice() {
    // Hardware vertex processing needs transform and lighting and vertex shaders above 1.1.
    int vertexProcessing =
        (caps.devCaps & DEVCAPS_HWTRANSFORMANDLIGHT) && caps.vertexShaderVersion > 0xFFFE0101
            ? CREATE_HARDWARE_VERTEXPROCESSING
            : CREATE_SOFTWARE_VERTEXPROCESSING;
    (void)vertexProcessing;
    Result result = OK;
    // The context holds the only device pointer, which the effects and the GL-style layer read, so
    // it must be set before anything below is created.
    context.device = eGfxDevice::create(presentParameters, &result);
    eGfxDevice* device = context.device;
    if (!device)
        dxFatal(result, "GLUT ERROR: Could not create device.");

    if (failed(eGfxFont::create(device, -12, 0, 700, 1, false, 1, 0, 0, 0, "System", &font)))
        dxFatal(ERR_NOT_AVAILABLE, "Could not create debug font");
    // The default states go onto the new device before the targets are made, as making them
    // already clears textures.
    setDefaultDrawStates();
    createPostProcessTargets();

    std::printf("Compiling shaders: ");
    auto start = std::chrono::steady_clock::now();
    // The emulator comes first because its effect slot is handed to the skinned, static, tree,
    // grass, proxy and water effects. The post-process effect gets null, as it does not share that
    // slot.
    ffpEffect->create(context, nullptr);
    eFxEffect** shared = ffpEffect->getEffectSlot();
    skinnedEffect->create(context, shared);
    staticEffect->create(context, shared);
    treeEffect->create(context, shared);
    grassEffect->create(context, shared);
    proxyEffect->create(context, shared);
    waterEffect->create(context, shared);
    postEffect->create(context, nullptr);
    std::printf("done... (%i ms)\n", int(secondsSince(start) * 1000.0));
    createEventQuery();
    shaderFactory = new eDXShaderFactory();
    // The instance is published before load runs, and shutdown takes it back if it is still this
    // one.
    eShaderFactory::instance = shaderFactory;
    shaderFactory->load();
}

void eDXRenderer::fillPresentParameters() {
    eDisplayRecord& display = displayRecord();
    DisplayMode desktop = eGfxDevice::getAdapterDisplayMode();
    // The desktop mode is read afresh on each call, because a windowed back buffer takes its
    // format from it.
    display.desktopMode =
        eDisplayMode{int(desktop.width), int(desktop.height), int(desktop.refreshRate), desktop.format};
    presentParameters = PresentParameters{};
    presentParameters.backBufferWidth = std::uint32_t(display.backBufferWidth);
    presentParameters.backBufferHeight = std::uint32_t(display.backBufferHeight);
    presentParameters.backBufferFormat = display.fullScreen ? FMT_A8R8G8B8 : display.desktopMode.format;
    presentParameters.backBufferCount = 3;
    // With bloom on the frame is drawn into the colour surface, which carries the display's
    // multisampling instead; the back buffer only receives the finished copy and needs one sample.
    presentParameters.multiSampleType = bloomEnabled() ? MULTISAMPLE_NONE : display.multiSampleType;
    presentParameters.multiSampleQuality = 0;
    presentParameters.swapEffect = SWAPEFFECT_DISCARD;
    presentParameters.deviceWindow = display.hwnd;
    presentParameters.windowed = !display.fullScreen;
    presentParameters.enableAutoDepthStencil = true;
    presentParameters.autoDepthStencilFormat = FMT_D24S8;
    presentParameters.flags = 0;
    // Only full screen asks for a refresh rate; a window passes 0 and runs at the desktop's.
    presentParameters.fullScreenRefreshRate = display.fullScreen ? std::uint32_t(display.refreshRate) : 0;
    presentParameters.presentationInterval =
        display.verticalSync ? PRESENT_INTERVAL_ONE : PRESENT_INTERVAL_IMMEDIATE;
}

// Rereads the display record first, so a changed size, mode or sync setting takes effect with the
// reset. It belongs between onLostDevice and onResetDevice and needs an existing device.
Result eDXRenderer::reset() {
    fillPresentParameters();
    return context.device->reset(presentParameters);
}

// Gives up what onResetDevice makes again: the targets and the event query are released outright,
// while textures, font and effects are told to drop their own device side. The effect objects
// themselves stay alive.
void eDXRenderer::onLostDevice() {
    textureManager.onLostDevice();
    if (font)
        font->onLostDevice();
    context.releaseStateBlocks(false);
    releasePostProcessTargets();
    for (eEffect* effect : deviceEffects(*this))
        effect->onLostDevice();
    releaseAndNull(eventQuery);
}

// Textures, font and effects recover before the targets are made again. The query and the targets
// are built from the parameters that reset has just refreshed.
void eDXRenderer::onResetDevice() {
    textureManager.onResetDevice();
    if (font)
        font->onResetDevice();
    for (eEffect* effect : deviceEffects(*this))
        effect->onResetDevice();
    createEventQuery();
    createPostProcessTargets();
}

bool eDXRenderer::isDeviceLost() {
    // Any failing result counts as lost, including a device that is ready to be reset. Without a
    // device the answer is false.
    return context.device && failed(context.device->testCooperativeLevel());
}

void eDXRenderer::shutdown() {
    if (font) {
        font->release();
        font = nullptr;
    }
    // Unlike onLostDevice, which passes false, this passes true because the device is going away
    // for good.
    context.releaseStateBlocks(true);
    releasePostProcessTargets();
    textureManager.releaseAll();
    state.effect = nullptr;
    // The descriptions outlive the effects they point to.
    if (shaderFactory) {
        // The factory must let go of its effect pointers before the effects are destroyed below.
        shaderFactory->forgetEffects();
        if (eShaderFactory::instance == shaderFactory)
            eShaderFactory::instance = nullptr;
        shaderFactory = nullptr;
    }
    // The device side of the effects goes while the device and the pool still exist; dropping the
    // references comes after. User effects are cleared as well, so they have to be registered
    // again for a new device.
    for (eEffect* effect : deviceEffects(*this))
        effect->destroyDeviceObjects();
    ffpEffect = nullptr;
    context.ffpEffect = nullptr;
    skinnedEffect = nullptr;
    staticEffect = nullptr;
    treeEffect = nullptr;
    grassEffect = nullptr;
    proxyEffect = nullptr;
    waterEffect = nullptr;
    postEffect = nullptr;
    userEffects.clear();
    releaseAndNull(eventQuery);
    // The pool goes only after the references to the effects made with it are dropped.
    effectPool.reset();
    context.effectPool = nullptr;
    releaseAndNull(savedBackBuffer);
    // The device is deleted last, since the releases above are for objects created from it.
    // Clearing d3d lets the render link's init run again.
    delete context.device;
    context.device = nullptr;
    d3d = false;
    setSceneBegun(false);
}

// Reads the bloom setting and the back buffer size at the time of the call. Existing targets are
// overwritten rather than released, so releasePostProcessTargets has to come first when they are
// made anew.
void eDXRenderer::createPostProcessTargets() {
    eGfxDevice* device = context.device;
    eDisplayRecord& display = displayRecord();
    int w = display.backBufferWidth;
    int h = display.backBufferHeight;
    device->getDisplayMode();
    if (bloomEnabled()) {
        colorBufferTexture = createRenderTexture(w, h, FMT_A8R8G8B8, "color buffer texture");
        // The bloom and blur textures have an eighth of the screen's width and height, the bright
        // pass a quarter plus 2 texels. At 1280 by 720 that is 160 by 90 and 322 by 182; integer
        // division drops any remainder.
        bloomTexture = createRenderTexture(w / 8, h / 8, FMT_A8R8G8B8, "bloom texture");
        blurTexture = createRenderTexture(w / 8, h / 8, FMT_A8R8G8B8, "blur texture");
        brightPassTexture =
            createRenderTexture(w / 4 + 2, h / 4 + 2, FMT_A8R8G8B8, "bright pass post process texture");
        eFXPostProcess::clearTexture(colorBufferTexture, 0.0f, 0.0f, 0.0f, 1.0f);
        eFXPostProcess::clearTexture(brightPassTexture, 0.0f, 0.0f, 0.0f, 1.0f);
        eFXPostProcess::clearTexture(bloomTexture, 0.0f, 0.0f, 0.0f, 1.0f);
        eFXPostProcess::clearTexture(blurTexture, 0.0f, 0.0f, 0.0f, 1.0f);
        eFXPostProcess::createRenderSurfaceFor(blurTexture, &blurRenderSurface);
        eFXPostProcess::createRenderSurfaceFor(brightPassTexture, &brightPassRenderSurface);
    }
    whiteTexture = createRenderTexture(2, 2, FMT_A8R8G8B8, "white texture");
    // Made whether bloom is on or not, because getWhiteTexture serves code beyond the post-process
    // chain.
    eFXPostProcess::clearTexture(whiteTexture, 1.0f, 1.0f, 1.0f, 1.0f);

    std::uint32_t levels = 0;
    if (failed(eGfxDevice::checkMultiSampleType(FMT_A8R8G8B8, presentParameters.windowed,
                                                display.multiSampleType, &levels))) {
        // The fallback is written into the display record, so the surfaces below and later calls
        // of fillPresentParameters drop multisampling too.
        display.multiSampleType = MULTISAMPLE_NONE;
        colorSurfaceQuality = 0;
    } else {
        // Quality levels count from 0, so the highest is one less than their number: 4 levels give
        // quality 3.
        colorSurfaceQuality = levels ? levels - 1 : 0;
    }
    Result result = OK;
    // Only a surface without multisampling can be a texture level that the chain reads directly;
    // otherwise a plain render target is made. The texture and its level 0 are two pointers, and
    // both are released.
    if (bloomEnabled() && display.multiSampleType == MULTISAMPLE_NONE) {
        colorSurfaceTexture = createRenderTexture(w, h, FMT_A8R8G8B8, "color buffer surface");
        colorSurface = colorSurfaceTexture->getSurfaceLevel(0);
    } else {
        result = device->createRenderTarget(w, h, FMT_A8R8G8B8, display.multiSampleType, colorSurfaceQuality,
                                            false, &colorSurface);
    }
    if (!colorSurface)
        eErrorf("Not enough memory for Color buffer surface.\nPlease close unnecessary applications,\ncheck "
                "desired resolution or upgrade your hardware.\n(hr=0x%08X)",
                result);
    result = device->createRenderTarget(w, h, presentParameters.backBufferFormat, MULTISAMPLE_NONE, 0, true,
                                        &postProcessSurface);
    if (!postProcessSurface)
        eErrorf("Not enough memory for Post Processing effects surface.\n Please close unnecessary "
                "applications,\n check desired resolution or upgrade your hardware\n(hr=0x%08X)",
                result);
    // Takes the same sample type and quality as the colour surface, because a depth surface must
    // match the render target it is bound with.
    result = device->createDepthStencilSurface(w, h, FMT_D24S8, display.multiSampleType, colorSurfaceQuality,
                                               false, &depthStencilSurface);
    if (!depthStencilSurface)
        eErrorf("Not enough memory for Depth Stencil surface. \nPlease close unnecessary applications, "
                "\ncheck desired resolution or upgrade your hardware\n (hr=0x%08X)",
                result);
}

// Null pointers are expected here: with bloom off several targets were never made. The pointers
// are nulled as well, so a second call does no harm and beginColorBufferFrame sees that there is
// no colour surface.
void eDXRenderer::releasePostProcessTargets() {
    releaseAndNull(depthStencilSurface);
    releaseAndNull(postProcessSurface);
    releaseAndNull(blurRenderSurface);
    releaseAndNull(brightPassRenderSurface);
    releaseAndNull(brightPassTexture);
    releaseAndNull(bloomTexture);
    releaseAndNull(colorBufferTexture);
    releaseAndNull(colorSurface);
    releaseAndNull(colorSurfaceTexture);
    releaseAndNull(blurTexture);
    releaseAndNull(whiteTexture);
}

// Makes a single mip level in the default pool, the pool whose contents a Direct3D-style device
// gives up on a reset. The name serves only the error message.
eGfxTexture* eDXRenderer::createRenderTexture(int width, int height, int format, const char* name) {
    eGfxTexture* texture = nullptr;
    Result result =
        context.device->createTexture(width, height, 1, USAGE_RENDERTARGET, format, POOL_DEFAULT, &texture);
    if (!texture)
        eErrorf(
            "Not enough memory for %s.\nPlease close unnecessary applications,\ncheck desired resolution or "
            "upgrade your hardware.\n\n(hr=0x%08X, w=%i, h=%i, fmt=0x%X).",
            name, result, width, height, format);
    return texture;
}

void eDXRenderer::createEventQuery() {
    Result result = context.device->createQuery(QUERY_EVENT, &eventQuery);
    // A missing query is not fatal: the pointer stays null and waitForGPU then returns at once,
    // leaving the frame's end without its bounded wait.
    if (failed(result)) {
        setConsoleColorRed();
        std::printf("Failed to create EventQuery: hr=%X\n", result);
        setConsoleColorDefault();
        eventQuery = nullptr;
    }
}

// The static effect must already have been created on the device, as its effect slot is passed on.
// The list keeps a reference, so the effect takes part in later loss, reset and shutdown steps.
void eDXRenderer::registerUserStaticEffect(eEffect* effect) {
    userEffects.push_back(eRef<eEffect>(effect));
    effect->create(context, staticEffect->getEffectSlot());
}

// Works as for static effects, but shares the skinned effect's slot.
void eDXRenderer::registerUserSkinnedEffect(eEffect* effect) {
    userEffects.push_back(eRef<eEffect>(effect));
    effect->create(context, skinnedEffect->getEffectSlot());
}

void eDXRenderer::uploadDirtyTextures() {
    textureManager.refreshDirty();
}

void eDXRenderer::beginColorBufferFrame() {
    eGfxDevice* device = context.device;
    // A saved back buffer means the redirect is already in place. Going on at a second clear in
    // the same frame would save the colour surface as if it were the back buffer, and the real one
    // would never be restored.
    if (savedBackBuffer || !colorSurface)
        return;
    // The reference obtained here is held until presentFrame has copied the frame and released it.
    device->getRenderTarget(0, &savedBackBuffer);
    device->setRenderTarget(0, colorSurface);
    device->setDepthStencilSurface(depthStencilSurface);
}

float eDXRenderer::presentFrame(bool shown) {
    eGfxDevice* device = context.device;
    auto start = std::chrono::steady_clock::now();
    setCurrentEffect(nullptr, false);
    if (eDrawContext* context = eDrawContext::getCurrent())
        context->setMaterial(nullptr, 0);
    // Without a begun scene nothing is copied, waited for, presented or uploaded; the effect and
    // the material are still dropped and the time is still measured.
    if (isSceneBegun()) {
        if (savedBackBuffer) {
            setCurrentEffect(nullptr, false);
            // The copy comes before endScene and before the target is switched back. Releasing the
            // saved buffer ends the redirect, so the next frame's clear can start it again.
            device->stretchRect(colorSurface, savedBackBuffer, TEXF_NONE);
            device->setRenderTarget(0, savedBackBuffer);
            releaseAndNull(savedBackBuffer);
        }
        device->endScene();
        // The wait precedes the present and also runs for a frame that is not shown, so the time
        // returned includes it.
        waitForGPU();
        if (shown)
            device->present();
        uploadDirtyTextures();
        setSceneBegun(false);
    }
    lastPresentTime = float(secondsSince(start));
    return lastPresentTime;
}

void eDXRenderer::waitForGPU() {
    if (isDebugKeyToggled('y') || !eventQuery)
        return;
    // Issuing the end marks a point behind the commands sent so far; the query is done when the
    // GPU reaches it. Running out of time only prints a warning and the frame goes on.
    eventQuery->issue(ISSUE_END);
    // The thread sleeps on the fence rather than polling it: a frame's wait costs no CPU.
    if (eventQuery->waitFor(GPU_WAIT_NANOSECONDS) == S_NOT_DONE) {
        setConsoleColorRed();
        std::printf("WARNING: EventQuery timeout...\n");
        setConsoleColorDefault();
    }
}

bool eDXRenderer::readBackBuffer(std::vector<std::uint8_t>& rgba, int* width, int* height) {
    eGfxDevice* device = context.device;
    if (!device)
        return false;
    // Reads whatever target 0 is at the moment, which during a redirected frame is the colour
    // surface. getRenderTarget adds a reference, released below whether or not the read succeeds.
    // The size is written even if the pixels could not be read.
    eGfxSurface* target = nullptr;
    if (failed(device->getRenderTarget(0, &target)))
        return false;
    bool ok = device->readSurface(target, rgba);
    *width = target->getWidth();
    *height = target->getHeight();
    target->release();
    return ok;
}

void eDXRenderer::simulateDeviceLoss() {
    // Only tells the device to act as lost; the recovery steps are left to the caller.
    if (context.device)
        context.device->simulateLoss();
}
