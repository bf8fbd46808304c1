#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/nodes/recording_draw.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Cells are boxes; portals are quads given by two opposite corners in a plane of constant x, y or
// z. The observer looks along +y (heading 0) or -y (heading 180) from the eye.
class VisibleCellsTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        scene = new eScene();
        observer = new eObserver();
    }

    int addCell(const ePoint3& lo, const ePoint3& hi) {
        eVisCell cell;
        eConvexVolume volume;
        const ePlane planes[] = {ePlane(ePoint3(1, 0, 0), -lo.x), ePlane(ePoint3(-1, 0, 0), hi.x),
                                 ePlane(ePoint3(0, 1, 0), -lo.y), ePlane(ePoint3(0, -1, 0), hi.y),
                                 ePlane(ePoint3(0, 0, 1), -lo.z), ePlane(ePoint3(0, 0, -1), hi.z)};
        for (const ePlane& plane : planes)
            volume.planes.push(plane);
        cell.volumes.push(volume);
        scene->visCells.push(cell);
        return scene->visCells.count() - 1;
    }

    // Cell i spans y from 200 i to 200 i + 200; the doorway to the next is 100 wide and 150 high.
    void addRow(int cells) {
        for (int i = 0; i < cells; ++i)
            addCell(ePoint3(-100, 200.0f * i, 0), ePoint3(100, 200.0f * i + 200, 200));
        for (int i = 0; i + 1 < cells; ++i)
            addPortal(i, i + 1, ePoint3(-50, 200.0f * i + 200, 0), ePoint3(50, 200.0f * i + 200, 150));
    }

    int addPortal(int a, int b, const ePoint3& p, const ePoint3& q, std::uint8_t flags = 1,
                  std::uint64_t exclusion = 0) {
        eVisPortal portal;
        portal.cellA = std::uint8_t(a);
        portal.cellB = std::uint8_t(b);
        portal.flags = flags;
        portal.exclusionSet = exclusion;
        if (p.x == q.x) {
            const ePoint3 corners[4] = {p, ePoint3(p.x, q.y, p.z), q, ePoint3(p.x, p.y, q.z)};
            std::copy(corners, corners + 4, portal.corners);
        } else if (p.y == q.y) {
            const ePoint3 corners[4] = {p, ePoint3(q.x, p.y, p.z), q, ePoint3(p.x, p.y, q.z)};
            std::copy(corners, corners + 4, portal.corners);
        } else {
            const ePoint3 corners[4] = {p, ePoint3(q.x, p.y, p.z), q, ePoint3(p.x, q.y, p.z)};
            std::copy(corners, corners + 4, portal.corners);
        }
        int j = scene->visPortals.count();
        scene->visPortals.push(portal);
        scene->visCells[a].portals.push(std::uint8_t(j));
        scene->visCells[b].portals.push(std::uint8_t(j));
        return j;
    }

    std::uint32_t seen(const ePoint3& eye, float heading = 0.0f) {
        observer->setPosition(eye);
        observer->setViewAngles(0.0f, heading);
        eRef<eRecordingDraw> draw(new eRecordingDraw());
        draw->observer = observer;
        observer->setupView(draw.get());
        // The view as the renderer's matrix stack makes it: to the eye first, then turned.
        eMatrix4 toEye = eMatrix4::identity();
        toEye.m[12] = -eye.x;
        toEye.m[13] = -eye.y;
        toEye.m[14] = -eye.z;
        eMatrix4 view =
            eMatrix4::lookAtRotation(eye, eye + observer->getForward(), observer->getUp()) * toEye;
        draw->loadMatrix(view, 1.0f);
        EXPECT_LT(view.transformPoint(eye).length(), 1e-3f);
        EXPECT_LT(view.transformPoint(eye + observer->getForward()).z, 0.0f) << "looking along -z";
        return scene->visibleCells(*draw);
    }

    eRef<eScene> scene;
    eRef<eObserver> observer;
};

const ePoint3 EYE(0, 100, 100);

TEST_F(VisibleCellsTest, EverythingIsSeenWithoutAWalk) {
    EXPECT_EQ(seen(EYE), 0xFFFFFFFFu) << "no cells";
    addRow(3);
    scene->visPortals[0].flags = 0;
    EXPECT_EQ(seen(ePoint3(0, -50, 100)), 0xFFFFFFFFu) << "the eye in no cell";
    observer->setOrtho(-100, 100, -100, 100);
    EXPECT_EQ(seen(EYE), 0xFFFFFFFFu) << "orthographic";
    observer->setFov(75.0f);
    EXPECT_EQ(seen(EYE), 0b1u) << "a cell with only closed portals";
    eRecordingDraw without;
    EXPECT_EQ(scene->visibleCells(without), 0xFFFFFFFFu) << "no observer";
}

TEST_F(VisibleCellsTest, DoorwaysDownARow) {
    addRow(4);
    struct Case {
        const char* what;
        ePoint3 eye;
        float heading;
        int closed;
        std::uint32_t expected;
    } cases[] = {
        {"all open", EYE, 0, -1, 0b1111},
        {"the second door closed", EYE, 0, 1, 0b0011},
        {"looking back", EYE, 180, -1, 0b0001},
        {"from the far end looking back", ePoint3(0, 700, 100), 180, -1, 0b1111},
        {"turned aside", EYE, 90, -1, 0b0001},
        {"the door nearer than the near plane", ePoint3(0, 190, 100), 0, -1, 0b1111},
        {"the same door behind the eye", ePoint3(0, 210, 100), 0, -1, 0b1110},
        {"on the wall between two cells, its door closed", ePoint3(0, 200, 100), 0, 0, 0b1111},
        {"on a wall looking back, its door closed", ePoint3(0, 400, 100), 180, 1, 0b0111},
    };
    for (const Case& c : cases) {
        for (int j = 0; j < scene->visPortals.count(); ++j)
            scene->visPortals[j].flags = j == c.closed ? 0 : 1;
        EXPECT_EQ(seen(c.eye, c.heading), c.expected) << c.what;
    }
}

TEST_F(VisibleCellsTest, APortalThroughTheEyeOpensTheWholeScreen) {
    // A hatch in the plane of the eye, running ahead of it: clipped by the sides only, one of its
    // points is the eye itself.
    addCell(ePoint3(-100, 0, 0), ePoint3(100, 200, 200));
    addCell(ePoint3(-100, 0, 200), ePoint3(100, 200, 400));
    addPortal(0, 1, ePoint3(-50, 50, 100), ePoint3(50, 300, 100));
    EXPECT_EQ(seen(EYE), 0b11u);
}

TEST_F(VisibleCellsTest, RectanglesThatOnlyTouchStillOpen) {
    // Two portals side by side at the same depth: the first leads into cell 1, the second from
    // cell 1 into cell 2, starting where the first ends plus a gap in screen units.
    const float depth = 200.0f;
    seen(EYE);
    const float xScale = observer->getProjection().m[0];
    struct Case {
        float gap;
        std::uint32_t expected;
    } cases[] = {{0.0f, 0b111}, {0.0019f, 0b111}, {0.0021f, 0b011}, {-0.1f, 0b111}};
    for (const Case& c : cases) {
        scene->visCells.clear();
        scene->visPortals.clear();
        for (int i = 0; i < 3; ++i)
            addCell(ePoint3(-100, 0, 0), ePoint3(100, 200, 200));
        scene->visCells[1].volumes.clear();
        scene->visCells[2].volumes.clear();
        float y = EYE.y + depth;
        float gap = c.gap * depth / xScale;
        addPortal(0, 1, ePoint3(-50, y, 50), ePoint3(0, y, 150));
        addPortal(1, 2, ePoint3(gap, y, 50), ePoint3(50, y, 150));
        EXPECT_EQ(seen(EYE), c.expected) << c.gap;
    }
}

TEST_F(VisibleCellsTest, PathsNeitherLoopNorPassExcludedPortals) {
    // Three cells, each joined to both others by a portal in plain view; only cell 0 holds
    // the eye.
    for (int i = 0; i < 3; ++i)
        addCell(ePoint3(-100, 0, 0), ePoint3(100, 200, 200));
    scene->visCells[1].volumes.clear();
    scene->visCells[2].volumes.clear();
    const ePoint3 p(-50, 300, 50), q(50, 300, 150);
    addPortal(0, 1, p, q);
    addPortal(1, 2, p, q);
    addPortal(2, 0, p, q);
    EXPECT_EQ(seen(EYE), 0b111u) << "ends although every cell leads back to the first";

    // Through portal 0 into cell 1, portal 1 is excluded; cell 2 is still reached through
    // portal 2 directly.
    scene->visPortals[0].exclusionSet = 0b010;
    EXPECT_EQ(seen(EYE), 0b111u);
    scene->visPortals[2].flags = 0;
    EXPECT_EQ(seen(EYE), 0b011u) << "the only other way to cell 2 passes an excluded portal";
    scene->visPortals[0].exclusionSet = 0;
    EXPECT_EQ(seen(EYE), 0b111u);
}

TEST_F(VisibleCellsTest, ADeepChainAtTheLimits) {
    addRow(MAX_VIS_CELLS);
    EXPECT_EQ(seen(EYE), 0x7FFFFFFFu);
    EXPECT_EQ(seen(ePoint3(0, 200.0f * 30 + 100, 100), 180.0f), 0x7FFFFFFFu);
}

} // namespace
