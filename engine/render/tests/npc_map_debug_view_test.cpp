// The NPC map on the renderer: while the debug key '?' is toggled the grid draws as shaded quads
// over the cells' ground heights (weights darker, blocked cells black, classes 3 and 4 tinted, a
// class-5 block left out), in the frame of the transform above the map; without the key nothing.
#include "engine/render/tests/scene_view_fixture.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/npc_map.h"

#include <gtest/gtest.h>

namespace {

class NpcMapDebugViewTest : public SceneViewFixture {
protected:
    void SetUp() override {
        SceneViewFixture::SetUp();
        stopRenderer();
        startRenderer(2 * WIDTH, 2 * HEIGHT, false);
        eScene::setCurrent(scene);
        look(ePoint3(-50.0f, -650.0f, 600.0f), ePoint3(0.0f, 650.0f, -600.0f), 10.0f, 5000.0f);
        clear[1] = 0.1f;
        clear[2] = 0.15f;
        // An 8 x 6 map of 100-unit cells centred under a shifted frame, with a ridge along one
        // row, a weighted band, a blocked cell, a class-3 and a class-4 patch and a class-5 block.
        auto* frame = new eTransform(eString("place"));
        eSRP srp = eSRP::identity();
        srp.position = ePoint3(-400.0f, -300.0f, 0.0f);
        frame->setSRP(srp);
        auto* map = new eNPCMap;
        map->setName(eString("crowd"));
        map->setGrid(8, 6, 100.0f, eBox3(ePoint3(0, 0, -50), ePoint3(800, 600, 50)));
        for (int c = 0; c < 8; ++c) {
            map->setCellHeight(c, 3, 40);
            map->setCellState(c, 1, std::uint8_t(2 * c));
        }
        map->setCellState(3, 4, eNPCMap::BLOCKED);
        map->setCellState(0, 4, 3 << 4);
        map->setCellState(1, 4, 3 << 4);
        map->setCellState(6, 4, 4 << 4);
        for (int c = 4; c <= 5; ++c)
            for (int r = 2; r <= 3; ++r)
                map->setCellState(c, r, 5 << 4);
        frame->attachChild(map);
        scene->attachChild(frame);
    }
};

TEST_F(NpcMapDebugViewTest, TheKeyDrawsTheGridAsShadedQuads) {
    EXPECT_EQ(drawnPixels(drawView()), 0) << "nothing without the key";
    countDebugKey('?');
    Picture grid = drawView();
    EXPECT_GT(drawnPixels(grid), grid.width * grid.height / 20);
    EXPECT_TRUE(matchesReference("npc_map_debug", grid));
}

} // namespace
