// The full-screen image list: how fast it fades in and out, and that it draws only above its
// threshold, at its strength.
#include "engine/anim/animate.h"
#include "engine/app/render_link.h"
#include "engine/material/ifl.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/mesh_draw_link.h"
#include "particle/full_screen_ifl.h"
#include "particle/tests/particle_test_classes.h"
#include "testing/render_fixture.h"
#include "ui/ui_screen.h"

#include <gtest/gtest.h>

namespace {

// Frames of update at step 1 until the strength reaches the target.
int framesUntil(eEFullScreenIFL& overlay, float target) {
    eAnimate animation;
    animation.setFrameStep(1.0f);
    for (int frames = 1; frames <= 100; ++frames) {
        overlay.update(&animation);
        // The comparison is exact, so the strength has to be cut to the target when a step would
        // pass it. An overlay that overshoots or stalls ends in -1 after 100 frames instead of
        // looping for good.
        if (overlay.strength == target)
            return frames;
    }
    return -1;
}

TEST(FullScreenIFL, FadesInOverThirtyFourFramesAndOutOverTen) {
    eRef<eEFullScreenIFL> overlay(new eEFullScreenIFL);
    overlay->start();
    // An even rise of 0.03 a frame would give this count: 0.99 after 33 frames, then the 34th
    // passes 1 and is cut to it.
    EXPECT_EQ(framesUntil(*overlay, 1.0f), 34);
    overlay->stop();
    EXPECT_EQ(framesUntil(*overlay, 0.0f), 10);
    overlay->start();
    framesUntil(*overlay, 1.0f);
    // From full strength, restart() drops straight to 0 without the ten-frame fade that stop()
    // goes through.
    overlay->restart();
    EXPECT_EQ(overlay->strength, 0.0f);
    EXPECT_FALSE(overlay->running);
}

class FullScreenIFLDraw : public RenderFixture {
protected:
    static void SetUpTestSuite() { registerParticleTestClasses(); }
    void SetUp() override {
        installDXRenderer();
        startRenderer(WIDTH, HEIGHT, false);
        eScene::setCurrent(scene.get());
        // A one-image list of an untextured blended material, as lists are loaded: white over the
        // frame.
        eRef<eMaterial> white(new eMaterial);
        white->setTranspMode(eMaterial::TM_BLEND);
        overlay->imageList = new eIfl();
        overlay->imageList->materials.pushRef(white);
    }
    void TearDown() override {
        // The overlay, with its list and material, goes while the renderer is still up. The links
        // are cleared after the base class has finished, so nothing later reaches a renderer that
        // is gone.
        overlay = nullptr;
        eScene::setCurrent(nullptr);
        RenderFixture::TearDown();
        setRenderLink(nullptr);
        setMeshDrawLink(nullptr);
    }
    // Red alone is enough, since a white image over a grey frame changes the three channels
    // equally.
    float drawnCentreRed() {
        beginFrame(0.2f, 0.2f, 0.2f);
        context->begin2D(0.0f, uiScreenWidth(), uiScreenHeight(), 0.0f);
        glDisable(GL_CULL_FACE);
        overlay->draw(*context);
        context->end2D();
        Picture picture = readPicture();
        DXRDR->presentFrame(false);
        return picture.at(WIDTH / 2, HEIGHT / 2)[0] / 255.0f;
    }

    eRef<eScene> scene{new eScene};
    eRef<eEFullScreenIFL> overlay{new eEFullScreenIFL};
};

TEST_F(FullScreenIFLDraw, DrawsAtItsStrengthOnlyAboveTheThreshold) {
    struct Case {
        float strength;
        float red;
    };
    // The image is white, so red is 0.2 + 0.8 * strength: 0.6 at 0.5. At 0.05 that would be 0.24,
    // outside the tolerance, so 0.2 shows that nothing was drawn. The overlay is not started here;
    // the strength alone decides. The comma expression sets it before the frame is drawn.
    for (const Case& c : {Case{0.0f, 0.2f}, Case{0.05f, 0.2f}, Case{0.5f, 0.6f}, Case{1.0f, 1.0f}})
        EXPECT_NEAR((overlay->strength = c.strength, drawnCentreRed()), c.red, 0.02f) << c.strength;
}

} // namespace
