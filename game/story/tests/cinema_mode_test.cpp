/*
 * Drives the gadget through fake frames of 1.0 and reads the curtains back from their transforms,
 * with no rendering. The fixture makes a scene current, hangs the UI root in it and only then
 * begins the gadget, since begin places both curtains in that root. Each test triggers a slide
 * through enableCinemaMode, enableHint or disableCinemaMode and steps it with run; a full slide
 * takes 30 frames. The enable and disable calls are wrapped in stdoutOf, which keeps their console
 * output out of the test log.
 */
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "game/story/cinema_mode.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"
#include "ui/ortho_2d.h"
#include "ui/ui_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class Curtains : public FatalReportTest {
protected:
    void SetUp() override {
        scene = new eScene();
        eScene::setCurrent(scene.get());
        ortho = new eOrtho2D();
        scene->attachChild(ortho.get());
        cinema = new eCinemaMode;
        cinema->begin(nullptr, nullptr);
    }
    void TearDown() override {
        cinema->end(nullptr, nullptr);
        cinema = nullptr;
        eScene::setCurrent(nullptr);
    }
    void run(int frames) {
        for (int i = 0; i < frames; ++i)
            cinema->moveCurtains(1.0f);
    }
    float topY() const { return cinema->topCurtain()->getLocalSRP().position.y; }
    float bottomY() const { return cinema->bottomCurtain()->getLocalSRP().position.y; }

    eRef<eScene> scene;
    eRef<eOrtho2D> ortho;
    eRef<eCinemaMode> cinema;
};

TEST_F(Curtains, HangFirstInTheUIRootAndComeInAlongASine) {
    EXPECT_EQ(ortho->child(0), cinema->bottomCurtain());
    EXPECT_EQ(ortho->child(1), cinema->topCurtain());
    EXPECT_FALSE(cinema->topCurtain()->isEnabled());
    EXPECT_EQ(stdoutOf([&] { cinema->enableCinemaMode(); }), " enableCinemaMode\n");
    run(15);
    // The angle grows 3 degrees a frame, so 15 frames give 45 degrees and y = 0.7071 * 60 - 64,
    // about -21.6.
    EXPECT_NEAR(topY(), std::sin(45.0f * 3.14159265f / 180.0f) * 60.0f - 64.0f, 1e-3f);
    run(14);
    EXPECT_LT(cinema->topAngle(), 90.0f);
    run(1);
    EXPECT_FLOAT_EQ(cinema->topAngle(), 90.0f);
    EXPECT_NEAR(topY(), 60.0f - 64.0f, 1e-3f);
    EXPECT_NEAR(bottomY(), uiScreenHeight() + 64.0f - 60.0f, 1e-3f);
}

TEST_F(Curtains, CountActiveGadgetsOnceAndStayActiveWhileSlidingOut) {
    // The count is static and shared by all gadgets, so the test compares against its value on
    // entry.
    int before = eCinemaMode::activeCount();
    stdoutOf([&] {
        cinema->enableCinemaMode();
        cinema->enableCinemaMode();
    });
    EXPECT_EQ(eCinemaMode::activeCount(), before + 1);
    run(30);
    stdoutOf([&] { cinema->disableCinemaMode(); });
    EXPECT_EQ(eCinemaMode::activeCount(), before);
    stdoutOf([&] { cinema->disableCinemaMode(); });
    EXPECT_EQ(eCinemaMode::activeCount(), before) << "an inactive gadget takes nothing away";
    // One frame short of the 30 a full slide takes, the curtains still count as active although
    // activeCount has already dropped.
    run(29);
    EXPECT_TRUE(cinema->isAnyActive());
    EXPECT_TRUE(cinema->status(eString("isAnyActive"), nullptr));
    run(1);
    EXPECT_FALSE(cinema->topCurtain()->isEnabled());
    EXPECT_FALSE(cinema->isAnyActive());
}

TEST_F(Curtains, AHintBringsTheLowerCurtainAloneUntilCinemaModeFollows) {
    stdoutOf([&] { cinema->enableHint(); });
    run(30);
    EXPECT_FLOAT_EQ(cinema->bottomAngle(), 90.0f);
    EXPECT_FLOAT_EQ(cinema->topAngle(), 0.0f);
    EXPECT_FALSE(cinema->topCurtain()->isEnabled());
    // The lower curtain is already fully in, so these 30 frames are needed by the upper one.
    stdoutOf([&] { cinema->enableCinemaMode(); });
    run(30);
    EXPECT_FLOAT_EQ(cinema->topAngle(), 90.0f);
    cinema->restart();
    EXPECT_FALSE(cinema->isAnyActive());
}

// Where a curtain's plane (centred on its own origin) lands on the screen: its holder and the
// curtain's mirroring scale applied to the plane's corners.
struct ScreenSpan {
    float left, right, top, bottom;
};

ScreenSpan spanOf(eTransform* curtain) {
    auto* holder = static_cast<eTransform*>(curtain->child(0));
    const float halfWidth = (uiScreenWidth() + 2.0f) / 2.0f;
    // Starts inside out, so the first corner replaces all four limits.
    ScreenSpan span{1e9f, -1e9f, 1e9f, -1e9f};
    for (float x : {-halfWidth, halfWidth})
        for (float y : {-32.0f, 32.0f}) {
            // The holder is the inner transform, so it applies first and the curtain's own second.
            ePoint3 p =
                curtain->getLocalSRP().transformPoint(holder->getLocalSRP().transformPoint(ePoint3(x, y, 0)));
            span = {std::min(span.left, p.x), std::max(span.right, p.x), std::min(span.top, p.y),
                    std::max(span.bottom, p.y)};
        }
    return span;
}

TEST_F(Curtains, BarsSpanTheScreenAndShowAsMuchAsTheyTravel) {
    for (eTransform* curtain : {cinema->topCurtain(), cinema->bottomCurtain()}) {
        ScreenSpan hidden = spanOf(curtain);
        EXPECT_NEAR(hidden.left, -1.0f, 1e-3f);
        EXPECT_NEAR(hidden.right, uiScreenWidth() + 1.0f, 1e-3f);
    }
    EXPECT_NEAR(spanOf(cinema->topCurtain()).bottom, 0.0f, 1e-3f) << "hidden above the screen";
    EXPECT_NEAR(spanOf(cinema->bottomCurtain()).top, uiScreenHeight(), 1e-3f) << "hidden below the screen";
    stdoutOf([&] { cinema->enableCinemaMode(); });
    run(30);
    // The origin rests at y = -64 with the bar's lower edge 64 below it, at 0. Travelling 60 moves
    // the origin to -4 and the edge to 60.
    EXPECT_NEAR(spanOf(cinema->topCurtain()).bottom, 60.0f, 1e-3f);
    EXPECT_NEAR(spanOf(cinema->bottomCurtain()).top, uiScreenHeight() - 60.0f, 1e-3f);
}

} // namespace
