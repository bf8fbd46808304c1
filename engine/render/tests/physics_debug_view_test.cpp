// The physics debug view on the renderer: key 'U' draws the global world's geoms (a ball on its
// body, a disabled body's ball in black, a capsule without a body) and, pressed three times, the
// level meshes too, all in world space under the observer's view.
#include "engine/render/tests/scene_view_fixture.h"
#include "engine/world/ode_body.h"
#include "engine/world/ode_world.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class WorldUser : public ePhysicsStepClient {
public:
    bool needsStaticTriMeshes() override { return false; }
};

class PhysicsDebugViewTest : public SceneViewFixture {
protected:
    void SetUp() override {
        SceneViewFixture::SetUp();
        eScene::setCurrent(scene);
        look(ePoint3(0.0f, -900.0f, 300.0f), ePoint3(0.0f, 900.0f, -250.0f), 10.0f, 5000.0f);
        registerPhysicsStepClient(&user);
        eOdeWorld& world = theOdeWorld();
        const float half = 600.0f;
        const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
        for (int i = 0; i < 4; ++i)
            ground[i] = ePoint4(corners[i][0], corners[i][1], 0.0f, 0.0f);
        world.addLevelMesh(ground, 4, {0, 1, 2, 0, 2, 3}, ODE_SOLID, nullptr, nullptr, "ground");
        dxBody* ball = createOdeSphereBody(world, 80.0f, 1.0f, "ball");
        setOdeBodyPosition(ball, ePoint3(-200.0f, 0.0f, 80.0f));
        dxBody* resting = createOdeSphereBody(world, 60.0f, 1.0f, "resting");
        setOdeBodyPosition(resting, ePoint3(250.0f, 100.0f, 60.0f));
        setOdeBodyEnabled(resting, false);
        dxGeom* capsule = createOdeCapsule(world.space(), 40.0f, 200.0f);
        placeOdeGeom(capsule, ePoint3(50.0f, 200.0f, 140.0f), eQuat::identity());
        world.registerGeom(nullptr, capsule, "post");
    }
    void TearDown() override {
        unregisterPhysicsStepClient(&user);
        SceneViewFixture::TearDown();
    }

    WorldUser user;
    ePoint4 ground[4];
};

TEST_F(PhysicsDebugViewTest, KeyUDrawsTheGeomsAndThreePressesAddTheLevelMeshes) {
    EXPECT_EQ(drawnPixels(drawView()), 0) << "nothing without the key";
    setDebugKeyCount('U', 1);
    Picture geoms = drawView();
    int geomPixels = drawnPixels(geoms);
    EXPECT_GT(geomPixels, 0);
    EXPECT_TRUE(matchesReference("physics_debug_geoms", geoms));
    setDebugKeyCount('U', 3);
    Picture withMeshes = drawView();
    EXPECT_GT(drawnPixels(withMeshes), geomPixels);
    EXPECT_TRUE(matchesReference("physics_debug_meshes", withMeshes));
}

} // namespace
