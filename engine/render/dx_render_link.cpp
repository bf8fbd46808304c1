/*
 * Connects interfaces held by the application shell, the scene nodes and the script gadgets to the
 * renderer behind DXRDR. installDXRenderer hands out pointers to static link objects, whose
 * methods forward to the renderer, to the current draw context or to the GL-style layer. init has
 * to come before createDevice, because it makes the effect objects whose device side createDevice
 * builds. A frame runs from clearFrame through the drawing and drawPostProcess to presentFrame,
 * and the draw context's frame number ties the last two together.
 */
#include "engine/render/dx_render_link.h"

#include "engine/app/render_link.h"
#include "engine/material/texture.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/fx_water.h"
#include "engine/render/geo_set_pass.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/multi_transform_drawer.h"
#include "engine/render/quads.h"
#include "engine/render/screen_capture.h"
#include "engine/render/screen_text.h"
#include "engine/render/tex_transform_link.h"
#include "engine/scene/loading/level_mesh_fixups.h"
#include "engine/scene/nodes/alternative_projection.h"
#include "engine/scene/nodes/tracer.h"
#include "engine/window/window.h"
#include "script/runtime/gadgets/math_helpers.h"

#include <SDL2/SDL.h>

using namespace gfx;

namespace {

// Owns neither the device nor the draw context: both are looked up on each use, so a link call
// made before they exist or after shutdown has to cope with null.
class eDXRenderLink final : public eRenderLink {
public:
    std::uint32_t windowFlags() const override { return SDL_WINDOW_OPENGL; }

    void init() override {
        // The renderer's init sets d3d and its shutdown clears it, so a repeated call changes
        // nothing, while a call after shutdown builds the effects anew.
        if (!DXRDR->d3d)
            DXRDR->init();
    }

    void fillPresentParameters() override { DXRDR->fillPresentParameters(); }

    void createDevice(SDL_Window* window) override {
        // A null window keeps the handle already in the display record. The record is written
        // before fillPresentParameters, which copies hwnd into the parameters the device is
        // created with.
        if (window)
            displayRecord().hwnd = window;
        DXRDR->fillPresentParameters();
        DXRDR->createDevice();
    }

    void shutdown() override { DXRDR->shutdown(); }

    eDeviceState testCooperativeLevel() override {
        eGfxDevice* device = DXRDR->getDevice();
        if (!device)
            return eDeviceState::FAILED;
        // LOST means the device cannot be reset yet, NOT_RESET that a reset may now be tried. A
        // missing device and results without a case of their own both count as FAILED.
        switch (device->testCooperativeLevel()) {
        case OK:
            return eDeviceState::USABLE;
        case ERR_DEVICE_LOST:
            return eDeviceState::LOST;
        case ERR_DEVICE_NOT_RESET:
            return eDeviceState::NOT_RESET;
        default:
            return eDeviceState::FAILED;
        }
    }

    void onLostDevice() override { DXRDR->onLostDevice(); }
    std::int32_t reset() override { return std::int32_t(DXRDR->reset()); }
    void onResetDevice() override { DXRDR->onResetDevice(); }

    void afterReset() override {
        if (eDrawContext* context = eDrawContext::getCurrent())
            context->setMaterial(nullptr, 0);
        // The cull mode that initGLState chose is set again directly on the device, since a
        // Direct3D-style reset does not keep render states.
        if (eGfxDevice* device = DXRDR->getDevice())
            device->setRenderState(RS_CULLMODE, CULL_CW);
        // Otherwise every surface would lose the emission its vertex colours carry.
        restoreColorMaterial();
    }

    void initGLState() override {
        // The default lighting: the emission follows the vertex colour.
        glColorMaterial(GL_FRONT_AND_BACK, GL_EMISSION);
        // Light 0 gives diffuse light only: its ambient colour and the light model's are black, so
        // the white ambient material gets nothing from either. As emission follows the vertex
        // colour, the black glColor3f below starts surfaces off without a glow.
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
        glColor3f(0.0f, 0.0f, 0.0f);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0, GL_AMBIENT, black);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
        glCullFace(CULL_CW);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glDepthFunc(CMP_LESSEQUAL);
        glEnable(GL_DEPTH_TEST);
    }

    void setViewport(int x, int y, int width, int height) override { glViewport(x, y, width, height); }

    void clearFrame(float red, float green, float blue, float alpha) override {
        glClearColor(red, green, blue, alpha);
        // glClear obeys the write masks, so they are opened first; after a frame that ended with
        // depth writes off, the old depth values would otherwise survive the clear.
        glColorMask(true, true, true, true);
        glDepthMask(true);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }

    void selectFirstBuiltInMaterial() override {
        if (eDrawContext* context = eDrawContext::getCurrent())
            context->setDefaultMaterial(0);
    }

    void drawBars(const int (*rectangles)[4], int count, int windowWidth, int windowHeight) override {
        eDrawContext* context = eDrawContext::getCurrent();
        if (!context)
            return;
        glColor3ub(212, 208, 200);
        // The 2D range is the window's own size, so the rectangles' integers are used as window
        // pixels without scaling.
        context->begin2D(0.0f, float(windowWidth), float(windowHeight), 0.0f);
        for (int i = 0; i < count; ++i)
            drawTexturedRect(float(rectangles[i][0]), float(rectangles[i][1]), float(rectangles[i][2]),
                             float(rectangles[i][3]));
        context->end2D();
    }

    void presentFrame(bool shown) override {
        if (DXRDR->getDevice())
            DXRDR->presentFrame(shown);
        // The number goes up even without a device or for a frame that is not shown, so
        // isPostProcessDrawn stops answering true once the frame has ended.
        if (eDrawContext* context = eDrawContext::getCurrent())
            ++context->frameNumber;
    }

    void drawPostProcess() override {
        if (!DXRDR->getDevice())
            return;
        if (eDrawContext* context = eDrawContext::getCurrent()) {
            // Queued instances are flushed first so that they are part of the picture the chain
            // works on. Only then are the material and the effect dropped, as the renderer's
            // drawPostProcess expects no effect to be current.
            context->flushInstances(nullptr);
            context->setMaterial(nullptr, 0);
        }
        DXRDR->setCurrentEffect(nullptr, false);
        DXRDR->drawPostProcess();
        // The chain set device states behind the draw context's back.
        if (eDrawContext* context = eDrawContext::getCurrent()) {
            context->resetStateCache();
            _postProcessFrame = context->frameNumber;
        }
    }

    bool isPostProcessDrawn() override {
        eDrawContext* context = eDrawContext::getCurrent();
        // If the chain ran while frameNumber was 41, this is true until presentFrame makes it 42.
        return context && context->frameNumber == _postProcessFrame;
    }

    void takeScreenshot() override { ::takeScreenshot(); }
    void drawTextureViewer() override { DXRDR->textureManager.drawViewer(eDrawContext::getCurrent()); }
    bool captureAvi() override { return ::captureAvi(); }
    void captureAviFrame() override { ::captureAviFrame(); }
    void endAviCapture() override { captureAviStop(); }

    void drawOverlayText(int line, const char* text) override {
        eDrawContext* context = eDrawContext::getCurrent();
        if (!context || !DXRDR->getDevice())
            return;
        // The text is laid out on a fixed 640 by 480 area whatever the window's size, so line is a
        // height in that area: 240 is halfway.
        context->begin2D(0.0f, 640.0f, 480.0f, 0.0f);
        glColor3f(1.0f, 1.0f, 1.0f);
        drawString(8, line, text);
        context->end2D();
    }

    int trianglesPerFrame() override {
        eDrawContext* context = eDrawContext::getCurrent();
        if (!context)
            return 0;
        int total = 0;
        // Adds up the primitive counter over the draw context's statistics records, leaving their
        // other counters out.
        for (const DrawStats& record : context->stats)
            total += record.counters[DrawStats::PRIMITIVES];
        return total;
    }

    float lastPresentSeconds() override { return theDXRenderer.lastPresentTime; }

    eRefCounter* createDrawContext() override { return new eDrawContext(); }
    eDrawContext* drawContext() override { return eDrawContext::getCurrent(); }

    void setDrawContextTime(float frames) override {
        if (eDrawContext* context = eDrawContext::getCurrent())
            context->time = frames;
    }

private:
    // The draw context's frame in which the chain last ran.
    std::int32_t _postProcessFrame = -1;
};

eDXRenderLink theDXRenderLink;

// The math gadget's screen projection is the renderer's.
class ScreenProjection final : public eScreenProjectionLink {
public:
    bool project(ePoint3& point, float limit) override { return projectToScreen(point, limit); }
};

ScreenProjection theScreenProjection;

// The renderer's water, once its device objects exist; before that water meshes get nothing.
eFXWater* waterEffect() {
    // The renderer's init makes the effect and its shutdown drops it, so callers must expect null
    // at either end.
    return DXRDR ? DXRDR->getWaterEffect() : nullptr;
}

// Water meshes draw with the renderer's water effect and its normal map.
class WaterLink final : public eWaterEffectLink {
public:
    eTexture* normalMap() override {
        return waterEffect() ? waterEffect()->getNormalMap().get() : static_cast<eTexture*>(nullptr);
    }
    eRefCounter* effect() override { return static_cast<eRefCounter*>(waterEffect()); }
};

WaterLink theWaterLink;

class DepthStates : public eDepthStateLink {
public:
    void setDepthState(bool test, bool write, int compare) override {
        if (test)
            glEnable(GL_DEPTH_TEST);
        else
            glDisable(GL_DEPTH_TEST);
        glDepthMask(write);
        glDepthFunc(compare);
    }
    void clearDepthBuffer() override {
        // Goes straight to the device with the depth flag alone, so colour and stencil stay as
        // they are. Depth 1.0 is the farthest value, which lets whatever is drawn next pass a
        // less-or-equal test.
        if (DXRDR && DXRDR->getDevice())
            DXRDR->getDevice()->clear(gfx::CLEAR_ZBUFFER, 0, 1.0f, 0);
    }
};

DepthStates theDepthStates;

} // namespace

void installDXRenderer() {
    // Only pointers are registered here and no device is touched. The link objects are statics of
    // this translation unit, so the pointers hold until the program's static teardown.
    setRenderLink(&theDXRenderLink);
    setScreenProjectionLink(&theScreenProjection);
    installMeshDrawLink();
    installMultiTransformDrawer();
    setWaterEffectLink(&theWaterLink);
    setDepthStateLink(&theDepthStates);
    setTracerScreenText(&drawScreenText);
    installTexTransformControllers();
}
