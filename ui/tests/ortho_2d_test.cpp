// The overlay as the frame's post-processing point: with its flag set it runs the chain in the
// second pass before its own content, so the views are post-processed and what it draws is not.
#include "engine/app/main_loop.h"
#include "engine/app/render_link.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_render_link.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "engine/render/quads.h"
#include "engine/render/scene_view_draw.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "testing/render_fixture.h"
#include "ui/draw_proxy.h"
#include "ui/ortho_2d.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t SECOND_PASS = eNode::VISIBLE | eNode::ENABLED | eNode::NO_VFC | eNode::DRAW_PASS_2;

// A green panel of user interface, in the overlay's pixels.
class Panel : public eNode {
public:
    Panel() { setFlags(SECOND_PASS, true); }
    void drawNode(eSceneDraw&) override {
        glDisable(GL_TEXTURE_2D);
        glColor3f(0.0f, 1.0f, 0.0f);
        drawTexturedRect(64.0f, 21.0f, 20.0f, 30.0f);
    }
};

class OverlayPostProcess : public RenderFixture {
protected:
    void SetUp() override {
        installDXRenderer();
        startRenderer(WIDTH, HEIGHT, true);
        overlay = new eOrtho2D;
        overlay->setFlags(SECOND_PASS, true);
        overlay->setAutoSize(false);
        overlay->setHorizontal(0.0f, float(WIDTH));
        overlay->setVertical(float(HEIGHT), 0.0f);
        overlay->attachChild(new Panel);
        scene = new eScene;
        scene->attachChild(overlay.get());
        eye = new eObserver(eString("eye"));
    }
    void TearDown() override {
        scene = nullptr;
        overlay = nullptr;
        eye = nullptr;
        RenderFixture::TearDown();
        setRenderLink(nullptr);
    }

    // A frame of a bright square on dark (whose bloom glows over the panel's place), then the view
    // with the overlay; the application's call after the views runs the chain only when the
    // overlay did not.
    Picture frame() {
        // The application's end of a frame: the next one starts without the chain.
        if (isSceneBegun())
            renderLink().presentFrame(false);
        beginFrame(0.05f, 0.05f, 0.1f);
        context->begin2D(0.0f, float(WIDTH), float(HEIGHT), 0.0f);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        glColor3f(1.0f, 1.0f, 1.0f);
        drawTexturedRect(33.0f, 21.0f, 30.0f, 30.0f);
        context->end2D();
        drawSceneView(scene, context, eye);
        drawnInView = renderLink().isPostProcessDrawn();
        if (!drawnInView)
            renderLink().drawPostProcess();
        return readPicture();
    }

    eRef<eOrtho2D> overlay;
    eRef<eScene> scene;
    eRef<eObserver> eye;
    bool drawnInView = false;
};

TEST_F(OverlayPostProcess, TheOverlayStartsTheChainAndItsOwnContentStaysAsDrawn) {
    overlay->setPostProcess(true);
    Picture started = frame();
    EXPECT_TRUE(drawnInView);
    overlay->setPostProcess(false);
    Picture after = frame();
    EXPECT_FALSE(drawnInView) << "a new frame starts without the chain";

    // The panel keeps its colour when the overlay starts the chain; post-processed after the
    // views, the square's glow lies over it.
    const std::uint8_t* panel = started.at(66, 36);
    EXPECT_EQ(panel[0], 0);
    EXPECT_EQ(panel[1], 255);
    EXPECT_EQ(panel[2], 0);
    EXPECT_GT(after.at(66, 36)[0], 10);
    // Both ways the views are post-processed alike: the glow left of the square is the same.
    EXPECT_GT(started.at(30, 36)[0], 20);
    EXPECT_EQ(started.at(30, 36)[0], after.at(30, 36)[0]);
}

// A game screen's drawing (it sets up its own projection): counted.
class RedBar : public eDrawProxyTarget {
public:
    void draw(eSceneDraw&) override {
        ++draws;
        glDisable(GL_TEXTURE_2D);
        glColor3f(1.0f, 0.0f, 0.0f);
        drawTexturedRect(90.0f, 21.0f, 10.0f, 30.0f);
    }
    int draws = 0;
};

TEST_F(OverlayPostProcess, TheOverlayTargetDrawsAfterTheChain) {
    RedBar bar;
    overlay->setOverlayTarget(&bar);
    overlay->setPostProcess(true);
    frame();
    EXPECT_EQ(bar.draws, 1);
    overlay->setPostProcess(false);
    frame();
    EXPECT_EQ(bar.draws, 1) << "without the chain there is no overlay";
    overlay->setOverlayTarget(nullptr);
}

TEST_F(OverlayPostProcess, BloomOffLeavesTheFrameAsDrawn) {
    overlay->setPostProcess(true);
    setBloomEnabled(false);
    Picture off = frame();
    setBloomEnabled(true);
    EXPECT_LT(off.at(30, 36)[0], 20) << "no glow beside the square";
    EXPECT_EQ(off.at(66, 36)[1], 255);
}

} // namespace

namespace {

// A piece of the layer that the camera's view would cull.
class OutOfView : public eNode {
public:
    OutOfView() { setFlags(SECOND_PASS & ~eNode::NO_VFC, true); }
    int cull(eSceneDraw&) override { return eSceneDraw::OUTSIDE; }
    void drawNode(eSceneDraw&) override { ++draws; }
    int draws = 0;
};

// Canvas units are no place in the camera's view, so the layer's content is never tested against it.
TEST_F(OverlayPostProcess, ItsContentIsNotCulledByTheCamerasView) {
    eRef<OutOfView> piece(new OutOfView);
    overlay->attachChild(piece.get());
    frame();
    EXPECT_EQ(piece->draws, 1);
}

} // namespace

namespace {

// A piece of the layer that notes the matrix it would draw with.
class MatrixProbe : public eNode {
public:
    MatrixProbe() { setFlags(SECOND_PASS, true); }
    void drawNode(eSceneDraw& context) override { seen = context.getTopMatrix(); }
    eMatrix4 seen;
};

// The layer's transforms are in canvas units: the camera's view, at the bottom of the matrix
// stack, must not move them (a turret's sight was drawn somewhere off the screen).
TEST_F(OverlayPostProcess, ItsContentStacksOnNoCameraView) {
    eSRP place = eSRP::identity();
    place.position = ePoint3(300.0f, -800.0f, 120.0f);
    eye->setSRP(place);
    eye->setWorldSRP(place);
    eRef<MatrixProbe> probe(new MatrixProbe);
    overlay->attachChild(probe.get());
    frame();
    const eMatrix4 identity = eMatrix4::identity();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(probe->seen[r][c], identity[r][c]) << r << ", " << c;
}

} // namespace
