// The scene draw asks the scene for the cells each view sees: nodes of cells behind a shut portal
// are neither drawn nor, until the next view, updated.
#include "engine/render/tests/scene_view_fixture.h"
#include "engine/scene/core/scene_draw.h"

#include <gtest/gtest.h>

namespace {

// Counts its draws.
class CountingLeaf : public eNode {
public:
    // The mask has one bit for each cell the leaf stands in: bit 0 for the near room, bit 1 for
    // the far one.
    CountingLeaf(eGroup* parent, std::int32_t cellMask) : eNode(eString("leaf"), parent) {
        setFlags(VISIBLE | ENABLED | NO_VFC | DRAW_PASS_1, true);
        setLayerMask(cellMask);
    }
    void draw(eSceneDraw&) override { ++draws; }
    int draws = 0;
};

class VisibleCellsViewTest : public SceneViewFixture {
protected:
    // Two rooms in a row along +y, 200 wide and high, joined by a doorway at y = 200.
    void SetUp() override {
        SceneViewFixture::SetUp();
        for (int i = 0; i < 2; ++i) {
            eVisCell cell;
            eConvexVolume volume;
            const float y0 = 200.0f * i;
            // The normals point into the room, and a point is inside where normal · point +
            // distance is not negative. For the second room y0 is 200, so the two y planes give y
            // - 200 >= 0 and 400 - y >= 0, which is y from 200 to 400.
            const ePlane planes[] = {ePlane(ePoint3(1, 0, 0), 100), ePlane(ePoint3(-1, 0, 0), 100),
                                     ePlane(ePoint3(0, 1, 0), -y0), ePlane(ePoint3(0, -1, 0), y0 + 200),
                                     ePlane(ePoint3(0, 0, 1), 0),   ePlane(ePoint3(0, 0, -1), 200)};
            for (const ePlane& plane : planes)
                volume.planes.push(plane);
            cell.volumes.push(volume);
            // Both rooms name portal 0, the door that is pushed after this loop.
            cell.portals.push(0);
            scene->visCells.push(cell);
        }
        eVisPortal door;
        door.cellA = 0;
        door.cellB = 1;
        // The doorway lies in the wall the rooms share and is smaller than it: 100 wide and 150
        // high in a wall of 200 by 200.
        const ePoint3 corners[4] = {ePoint3(-50, 200, 0), ePoint3(50, 200, 0), ePoint3(50, 200, 150),
                                    ePoint3(-50, 200, 150)};
        std::copy(corners, corners + 4, door.corners);
        scene->visPortals.push(door);
        near = new CountingLeaf(scene, 0b01);
        far = new CountingLeaf(scene, 0b10);
    }

    CountingLeaf* near = nullptr;
    CountingLeaf* far = nullptr;
};

// The mask has a bit for each cell reached from the eye, so 0b11 means both rooms. An eye outside
// every room gets all bits, and both leaves are drawn even with the door shut.
TEST_F(VisibleCellsViewTest, EachViewDrawsTheCellsItSees) {
    struct Case {
        const char* what;
        ePoint3 eye;
        ePoint3 direction;
        bool open;
        std::uint32_t mask;
        int nearDraws;
        int farDraws;
    } cases[] = {
        {"through the open door", ePoint3(0, 50, 80), ePoint3(0, 1, 0), true, 0b11, 1, 1},
        {"the door shut", ePoint3(0, 50, 80), ePoint3(0, 1, 0), false, 0b01, 1, 0},
        {"turned away from the door", ePoint3(0, 50, 80), ePoint3(0, -1, 0), true, 0b01, 1, 0},
        {"a second view from the far room", ePoint3(0, 350, 80), ePoint3(0, 1, 0), true, 0b10, 0, 1},
        {"the far room looking back", ePoint3(0, 350, 80), ePoint3(0, -1, 0), true, 0b11, 1, 1},
        {"outside every room", ePoint3(0, -500, 80), ePoint3(0, 1, 0), false, 0xFFFFFFFF, 1, 1},
    };
    for (const Case& c : cases) {
        // Bit 0 of the portal's flags is what opens it.
        scene->visPortals[0].flags = c.open ? 1 : 0;
        // The same two leaves serve every case, so their counts must start again from zero.
        near->draws = far->draws = 0;
        look(c.eye, c.direction, 10.0f, 5000.0f);
        drawView();
        // Read after drawView, since it is the draw that works out the mask for this eye and
        // direction.
        EXPECT_EQ(globalLayerMask(), c.mask) << c.what;
        EXPECT_EQ(near->draws, c.nearDraws) << c.what;
        EXPECT_EQ(far->draws, c.farDraws) << c.what;
    }
}

} // namespace
