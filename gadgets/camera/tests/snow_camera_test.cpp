#include "engine/scene/core/scene.h"
#include "gadgets/camera/snow_camera.h"
#include "gadgets/camera/tests/camera_fixture.h"

#include <cmath>
#include <string>

namespace {

class SnowCameraTest : public CameraFixture {
protected:
    eSnowCameraCtrl& startCamera(const ePoint3& at = ePoint3(0, 0, 0)) {
        int slot = declare<eSnowCameraCtrl>("camera");
        start(at, {slot});
        camera = static_cast<eSnowCameraCtrl*>(actor->gadget(slot));
        camera->cutIn();
        return *camera;
    }
    // One camera frame as the game camera runs it.
    void step(float dt = 1.0f) {
        camera->trackActor();
        camera->updateTarget(dt, 1.0f);
        camera->endFrame();
    }
    float targetHeight() {
        ePoint3 p;
        return camera->getTargetPoint(p).z;
    }
    // Gives the mesh one normal per corner.
    static void setNormals(eTriMesh* mesh, std::initializer_list<ePoint3> normals) {
        eGeoSet* set = mesh->getGeoSet();
        auto* array = new e3fXArray(int(normals.size()));
        int i = 0;
        for (const ePoint3& n : normals)
            array->data[i++] = ePoint4(n.x, n.y, n.z, 0.0f);
        set->normals[0] = array;
    }

    eSnowCameraCtrl* camera = nullptr;
};

// A drift the character passes through (no-collide 0x20 without 0x10) above the actor's feet holds
// the floor for 10 frames of scene time; after that the trace is ignored until the next cut. A drift
// that also stops the camera, or an ordinary one, holds nothing.
TEST_F(SnowCameraTest, PassThroughDriftHoldsTheFloorForTenFrames) {
    eRef<eScene> scene(new eScene);
    scene->step = 2.5f;
    struct Case {
        std::uint16_t flags;
        bool holds;
    };
    for (Case k : {Case{0x20, true}, Case{0x30, false}, Case{0x00, false}}) {
        SCOPED_TRACE(k.flags);
        TearDown();
        begun.clear();
        meshes.clear();
        script = new Script(eString("walker"));
        addFloor(0.0f, -5000.0f, 5000.0f);
        eTriMesh* drift = addFloor(60.0f, -5000.0f, 5000.0f);
        drift->setNoCollideFlags(k.flags);
        eSnowCameraCtrl& c = startCamera();
        if (!k.holds) {
            step();
            EXPECT_FLOAT_EQ(c.passThroughTimer(), 0.0f);
            EXPECT_FLOAT_EQ(c.floorPoint().z, 0.0f);
            continue;
        }
        // The cut clears the hold its own trace began.
        EXPECT_FLOAT_EQ(c.passThroughTimer(), 0.0f);
        // While held, the target is the floor point, which follows the actor across.
        moveActor(ePoint3(300, 0, 0));
        step();
        EXPECT_FLOAT_EQ(c.passThroughTimer(), 2.5f);
        ePoint3 target;
        c.getTargetPoint(target);
        EXPECT_FLOAT_EQ(target.x, 300.0f);
        EXPECT_FLOAT_EQ(target.z, 0.0f);
        for (float expected : {5.0f, 7.5f, 10.0f, 12.5f}) {
            step();
            EXPECT_FLOAT_EQ(c.passThroughTimer(), expected);
        }
        // Past 10 the trace no longer counts: leaving the drift for raised ground changes nothing.
        drift->setNoCollideFlags(eNode::COLLIDES_WITH_NOTHING);
        addFloor(40.0f, 200.0f, 5000.0f);
        actor->getALBox()->addCollider(meshes.back()->getALBox());
        moveActor(ePoint3(400, 0, 40));
        step();
        EXPECT_FLOAT_EQ(c.passThroughTimer(), 12.5f);
        EXPECT_FLOAT_EQ(c.floorPoint().z, 0.0f);
        EXPECT_FLOAT_EQ(c.floorPoint().x, 400.0f);
        // The next cut clears the hold and the floor is traced again.
        c.cutIn();
        EXPECT_FLOAT_EQ(c.passThroughTimer(), 0.0f);
        step();
        EXPECT_FLOAT_EQ(c.floorPoint().z, 40.0f);
    }
}

// Down a step the snow point drops with the floor at once; up a step it snaps to the floor while the
// offset eases the visible height up.
TEST_F(SnowCameraTest, SnowPointDropsAtOnceAndEasesUp) {
    addFloor(0.0f, -5000.0f, 0.0f);
    addFloor(-30.0f, 0.0f, 1000.0f);
    addFloor(30.0f, 1000.0f, 5000.0f);
    eSnowCameraCtrl& c = startCamera(ePoint3(-100, 0, 0));
    c.traceToTargetRatio.set(0.0f);
    moveActor(ePoint3(100, 0, -30));
    step();
    EXPECT_FLOAT_EQ(c.snowPoint().z, -30.0f);
    for (int i = 0; i < 40; ++i)
        step();
    EXPECT_NEAR(targetHeight(), -30.0f, 1e-3f);

    moveActor(ePoint3(1100, 0, 30));
    step();
    EXPECT_FLOAT_EQ(c.snowPoint().z, 30.0f);
    EXPECT_TRUE(c.isOffsetEasing());
    float first = targetHeight();
    EXPECT_LT(first, 0.0f);
    for (int i = 0; i < 40; ++i)
        step();
    EXPECT_NEAR(targetHeight(), 30.0f, 1e-3f);
}

// The target lies between the snow point (ratio 0) and the actor (ratio 1); relative steering puts
// it on the floor point and counts as a trace point.
TEST_F(SnowCameraTest, TargetLiesBetweenSnowPointAndActor) {
    addFloor(0.0f, -5000.0f, 5000.0f);
    eSnowCameraCtrl& c = startCamera();
    moveActor(ePoint3(0, 0, 30));
    step();
    for (float ratio : {0.0f, 0.6f, 1.0f}) {
        c.traceToTargetRatio.set(ratio);
        EXPECT_NEAR(targetHeight(), 30.0f * ratio, 1e-4f) << ratio;
    }
    eRefMsg on(eString("enableRelativeSteering"), nullptr);
    on.addRef();
    EXPECT_EQ(eSnowCameraCtrl::meta(&c, &on), 1);
    EXPECT_TRUE(c.isTracePointEnabled());
    EXPECT_FLOAT_EQ(targetHeight(), 0.0f);
    EXPECT_FALSE(c.allowsSubSteps());
}

// Under water the surface lowered by the look-at height is the floor, unless the ground lies higher.
TEST_F(SnowCameraTest, UnderWaterTheLoweredSurfaceIsTheFloor) {
    addFloor(0.0f, -5000.0f, 5000.0f);
    addFloor(300.0f, -5000.0f, 0.0f, -5000.0f, 5000.0f, 0x10000003);
    addFloor(100.0f, 0.0f, 5000.0f, -5000.0f, 5000.0f, 0x10000003);
    eSnowCameraCtrl& c = startCamera(ePoint3(-100, 0, 0));
    EXPECT_TRUE(c.traceFloorCeil());
    EXPECT_FLOAT_EQ(c.floorPoint().z, 300.0f - 120.0f);
    moveActor(ePoint3(100, 0, 0));
    EXPECT_TRUE(c.traceFloorCeil());
    EXPECT_FLOAT_EQ(c.floorPoint().z, 0.0f);
    EXPECT_FLOAT_EQ(c.floorPoint().x, 100.0f);
}

// A floor mesh with normals bulging outward lifts the floor onto the curved triangle; flat normals
// keep the flat hit; without normals the flat hit is used after one warning per mesh.
TEST_F(SnowCameraTest, FloorFollowsTheCurvedSurface) {
    eTriMesh* mesh = addTriangles({{-300, -300, 0}, {300, -300, 0}, {0, 300, 0}});
    testing::internal::CaptureStdout();
    eSnowCameraCtrl& c = startCamera(ePoint3(0, -100, 0));
    step();
    step();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FLOAT_EQ(c.floorPoint().z, 0.0f);
    std::string warning = "WARNING: mesh has no normals.";
    ASSERT_NE(out.find(warning), std::string::npos) << out;
    EXPECT_EQ(out.find(warning, out.find(warning) + 1), std::string::npos) << "warned twice";

    setNormals(mesh, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    step();
    EXPECT_NEAR(c.floorPoint().z, 0.0f, 1e-4f);
    EXPECT_NEAR(c.floorPoint().y, -100.0f, 1e-3f);

    const float s = 0.5f;
    setNormals(mesh, {ePoint3(-s, -s, 1).normalized(), ePoint3(s, -s, 1).normalized(),
                      ePoint3(0, s, 1).normalized()});
    step();
    EXPECT_GT(c.floorPoint().z, 10.0f);

    c.disableNPatchTess = true;
    step();
    EXPECT_FLOAT_EQ(c.floorPoint().z, 0.0f);
}

} // namespace
