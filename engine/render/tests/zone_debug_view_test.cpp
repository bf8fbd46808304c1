// Box zones on the renderer: under the box-zone draw switch each zone draws its box as a wireframe
// (green, or its layer mask's colour), its axes and its name, in the frame of the transform above
// it; without the switch nothing.
#include "engine/render/scene_view_draw.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/zone.h"
#include "platform/debug_keys.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

class ZoneDebugViewTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        stopRenderer();
        startRenderer(2 * WIDTH, 2 * HEIGHT, false);
        clearDebugKeyCounts();
        savedSwitches = drawSwitches();
        scene = new eScene();
        eScene::setCurrent(scene);
        observer = new eObserver(eString("eye"));
        observer->setNearFar(10.0f, 5000.0f);
        observer->setPosition(ePoint3(0.0f, -900.0f, 600.0f));
        observer->setViewDir(ePoint3(0.0f, 900.0f, -600.0f));
        // A plain zone at the left, and a turned one in orange at the right.
        scene->attachChild(zoneUnder("left", ePoint3(-250.0f, 0.0f, 0.0f), 0.0f, "gate", -1));
        scene->attachChild(zoneUnder("right", ePoint3(250.0f, 100.0f, 0.0f), 0.6f, "pond", 0x00FF8000));
    }
    void TearDown() override {
        setDrawSwitches(savedSwitches);
        eScene::setCurrent(nullptr);
        scene = nullptr;
        observer = nullptr;
        RenderFixture::TearDown();
    }

    static eTransform* zoneUnder(const char* place, const ePoint3& at, float turn, const char* name,
                                 std::int32_t mask) {
        auto* frame = new eTransform(eString(place));
        eSRP srp = eSRP::identity();
        srp.position = at;
        srp.rotation = eQuat(0.0f, 0.0f, std::sin(turn / 2.0f), std::cos(turn / 2.0f));
        frame->setSRP(srp);
        auto* zone = new eBoxZone();
        zone->setName(eString(name));
        zone->box = eBox3(ePoint3(-150.0f, -100.0f, 0.0f), ePoint3(150.0f, 100.0f, 120.0f));
        zone->setLayerMask(mask);
        frame->attachChild(zone);
        return frame;
    }

    Picture drawView() {
        beginFrame(0.1f, 0.1f, 0.15f);
        drawSceneView(scene, context, observer);
        return readPicture();
    }

    std::uint32_t savedSwitches = 0;
    eRef<eScene> scene;
    eRef<eObserver> observer;
};

int drawnPixels(const Picture& picture) {
    int count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.at(x, y);
            if (std::abs(p[0] - 26) > 2 || std::abs(p[1] - 26) > 2 || std::abs(p[2] - 38) > 2)
                ++count;
        }
    return count;
}

TEST_F(ZoneDebugViewTest, TheSwitchDrawsEachBoxWithItsAxesAndName) {
    setDrawSwitch(DRAW_SWITCH_BOX_ZONES, false);
    EXPECT_EQ(drawnPixels(drawView()), 0) << "nothing without the switch";
    setDrawSwitch(DRAW_SWITCH_BOX_ZONES, true);
    Picture zones = drawView();
    EXPECT_GT(drawnPixels(zones), 0);
    EXPECT_TRUE(matchesReference("box_zones_debug", zones));
}

} // namespace
