// Box zones on the renderer: under the box-zone draw switch each zone draws its box as a wireframe
// (green, or its layer mask's colour), its axes and its name, in the frame of the transform above
// it; without the switch nothing.
#include "engine/render/tests/scene_view_fixture.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/zone.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class ZoneDebugViewTest : public SceneViewFixture {
protected:
    void SetUp() override {
        SceneViewFixture::SetUp();
        stopRenderer();
        startRenderer(2 * WIDTH, 2 * HEIGHT, false);
        savedSwitches = drawSwitches();
        eScene::setCurrent(scene);
        look(ePoint3(0.0f, -900.0f, 600.0f), ePoint3(0.0f, 900.0f, -600.0f), 10.0f, 5000.0f);
        clear[1] = 0.1f;
        clear[2] = 0.15f;
        // A plain zone at the left, and a turned one in orange at the right.
        scene->attachChild(zoneUnder("left", ePoint3(-250.0f, 0.0f, 0.0f), 0.0f, "gate", -1));
        scene->attachChild(zoneUnder("right", ePoint3(250.0f, 100.0f, 0.0f), 0.6f, "pond", 0x00FF8000));
    }
    void TearDown() override {
        setDrawSwitches(savedSwitches);
        SceneViewFixture::TearDown();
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

    std::uint32_t savedSwitches = 0;
};

TEST_F(ZoneDebugViewTest, TheSwitchDrawsEachBoxWithItsAxesAndName) {
    setDrawSwitch(DRAW_SWITCH_BOX_ZONES, false);
    EXPECT_EQ(drawnPixels(drawView()), 0) << "nothing without the switch";
    setDrawSwitch(DRAW_SWITCH_BOX_ZONES, true);
    Picture zones = drawView();
    EXPECT_GT(drawnPixels(zones), 0);
    EXPECT_TRUE(matchesReference("box_zones_debug", zones));
}

} // namespace
