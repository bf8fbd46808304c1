/*
 * Tests how a billboard turns towards the viewer, upright or screen-aligned, under a rotated
 * parent, on the matrix stack and after an archive read, and when it stays as it is. The fixture
 * hangs the board under a tilted, scaled parent and routes the observer lookup to theViewer.
 * update() runs the parent's frame update, which reaches the board and rewrites its local
 * rotation; TearDown resets the shared lookup and key counts.
 */
#include "engine/scene/core/observer.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/nodes/billboard.h"
#include "engine/scene/nodes/recording_draw.h"
#include "platform/debug_keys.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Kept at file scope because the lookup lambda captures nothing and so cannot reach the fixture.
// Setting it to null makes the lookup answer that there is no viewer.
eObserver* theViewer = nullptr;

class BillboardTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        viewer = new eObserver(ePoint3(0.0f, -50.0f, 10.0f), 0.3f, 0.7f);
        theViewer = viewer.get();
        setObserverLookup([] { return theViewer; });
        parent->setSRP(
            eSRP(2.0f, eQuat::fromAxisAngle(ePoint3(1.0f, 0.0f, 0.0f), 0.5f), ePoint3(5.0f, 0.0f, 0.0f)));
        parent->attachChild(board.get());
        board->setSRP(
            eSRP(1.0f, eQuat::fromAxisAngle(ePoint3(0.0f, 1.0f, 0.0f), 1.0f), ePoint3(0.0f, 0.0f, 3.0f)));
    }
    void TearDown() override {
        setObserverLookup(nullptr);
        theViewer = nullptr;
        clearDebugKeyCounts();
        SceneTest::TearDown();
    }
    void update() { parent->updateFrame(nullptr, 0.0f, 0.0f, nullptr, false); }

    eRef<eObserver> viewer;
    eRef<eTransform> parent{new eTransform(eString("parent"))};
    eRef<eBillboard> board{new eBillboard(eString("board"))};
};

void expectSameRotation(const eQuat& a, const eQuat& b) {
    // A quaternion and its negative describe the same rotation, so the test is a dot product of 1
    // or -1 and not equal components.
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
}

TEST_F(BillboardTest, UprightUnderARotatedParentTurnsOnlyAboutTheVertical) {
    update();
    const eSRP& world = board->getWorldSRP();
    expectSameRotation(world.rotation, viewer->getUprightFacingRotation());
    // With x and y at zero the rotation axis is z, the vertical, although the parent is tilted by
    // 0.5 about x.
    EXPECT_NEAR(world.rotation.x, 0.0f, 1e-6f);
    EXPECT_NEAR(world.rotation.y, 0.0f, 1e-6f);
    // Local followed by the parent gives the facing rotation; position and scale still compose.
    expectSameRotation(board->getLocalSRP().rotation * parent->getWorldSRP().rotation, world.rotation);
    EXPECT_FLOAT_EQ(world.scale, 2.0f);
    ePoint3 expected = parent->getWorldSRP().transformPoint(ePoint3(0.0f, 0.0f, 3.0f));
    EXPECT_NEAR(world.position.x, expected.x, 1e-5f);
    EXPECT_NEAR(world.position.y, expected.y, 1e-5f);
    EXPECT_NEAR(world.position.z, expected.z, 1e-5f);

    board->setScreenAligned(true);
    update();
    expectSameRotation(board->getWorldSRP().rotation, viewer->getFullFacingRotation());
}

TEST_F(BillboardTest, WithTheKeyRToggledOrNoViewerItIsAPlainTransform) {
    // This is the fixture's turn of 1 radian about y; an update that faced the viewer would
    // overwrite it.
    eQuat stored = board->getLocalSRP().rotation;
    countDebugKey('R');
    update();
    expectSameRotation(board->getLocalSRP().rotation, stored);
    clearDebugKeyCounts();
    theViewer = nullptr;
    update();
    expectSameRotation(board->getLocalSRP().rotation, stored);
}

TEST_F(BillboardTest, ArchivesBefore87AreUpright) {
    // Without a parent, so the archive holds the board alone.
    eRef<eBillboard> lone(new eBillboard(eString("lone")));
    // Writing the screen-aligned state makes the loss visible: version 87 brings it back, while
    // version 86 must come back upright.
    lone->setScreenAligned(true);
    for (int version : {87, 86}) {
        SCOPED_TRACE(version);
        eRef<eRefCounter> back = readArchive(archiveBytes(lone.get(), version), 86);
        ASSERT_TRUE(back && back->isKindOf(&eBillboard::typeInfo));
        EXPECT_EQ(static_cast<eBillboard*>(back.get())->isScreenAligned(), version >= 87);
    }
}

TEST_F(BillboardTest, AScreenAlignedBoardFacesTheScreenWhereTheStackPutsIt) {
    board->setScreenAligned(true);
    board->setSRP(eSRP(3.0f, eQuat::identity(), ePoint3(1.0f, 2.0f, 3.0f)));
    eRecordingDraw context;
    context.pushMatrix();
    context.multMatrix(
        eSRP(2.0f, eQuat::fromAxisAngle(ePoint3(0.0f, 0.0f, 1.0f), 0.4f), ePoint3(7.0f, 0.0f, 0.0f)));
    // Copied before applyLocalTransform changes the top matrix, because the expected position
    // comes from the stack as it was.
    eMatrix4 before = context.getTopMatrix();
    ePoint3 at = before.transformPoint(ePoint3(1.0f, 2.0f, 3.0f));
    board->applyLocalTransform(context);
    const float* m = context.getTopMatrix().m;
    // The stack's scale of 2 times the board's 3 gives 6. The stack's turn of 0.4 about z does not
    // appear in the expected axes; it affects only the position.
    const float e = 6.0f;
    const float expected[16] = {e, 0, 0, 0, 0, 0, -e, 0, 0, e, 0, 0, at.x, at.y, at.z, 0.9999f};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], expected[i], 1e-4f) << "element " << i;
    EXPECT_NEAR(context.getTopScale(), e, 1e-4f);
}

TEST_F(BillboardTest, DrawSwitch0x20HidesBillboardsButTheyStillUpdate) {
    struct Probe : eNode {
        void drawNode(eSceneDraw&) override { ++draws; }
        int draws = 0;
    };
    eRef<Probe> probe(new Probe());
    probe->setFlags(eNode::DRAW_PASS_1 | eNode::NO_VFC, true);
    board->attachChild(probe.get());
    eRecordingDraw context;
    context.drawPassMask = eNode::DRAW_PASS_1;
    board->drawNode(context);
    EXPECT_EQ(probe->draws, 1);
    setDrawSwitch(DRAW_SWITCH_BILLBOARDS, false);
    board->drawNode(context);
    EXPECT_EQ(probe->draws, 1);
    // No update has run in this test so far, so this is still the fixture's rotation, and a
    // difference afterwards shows that the facing was computed with drawing switched off.
    eQuat stored = board->getLocalSRP().rotation;
    update();
    EXPECT_NE(board->getLocalSRP().rotation, stored);
}

} // namespace
