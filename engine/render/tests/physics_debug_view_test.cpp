// The physics debug view on the renderer: key 'U' draws the global world's geoms (a ball on its
// body, a disabled body's ball in black, a capsule without a body) and, pressed three times, the
// level meshes too, all in world space under the observer's view.
#include "engine/render/scene_view_draw.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/world/ode_body.h"
#include "engine/world/ode_world.h"
#include "platform/debug_keys.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

class WorldUser : public ePhysicsStepClient {
public:
    bool needsStaticTriMeshes() override { return false; }
};

class PhysicsDebugViewTest : public RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        clearDebugKeyCounts();
        scene = new eScene();
        eScene::setCurrent(scene);
        observer = new eObserver(eString("eye"));
        observer->setNearFar(10.0f, 5000.0f);
        observer->setPosition(ePoint3(0.0f, -900.0f, 300.0f));
        observer->setViewDir(ePoint3(0.0f, 900.0f, -250.0f));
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
        eScene::setCurrent(nullptr);
        scene = nullptr;
        observer = nullptr;
        clearDebugKeyCounts();
        RenderFixture::TearDown();
    }

    Picture drawView() {
        beginFrame(0.1f, 0.2f, 0.4f);
        drawSceneView(scene, context, observer);
        return readPicture();
    }

    WorldUser user;
    ePoint4 ground[4];
    eRef<eScene> scene;
    eRef<eObserver> observer;
};

// Pixels that are not the clear colour.
int drawnPixels(const Picture& picture) {
    int count = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.at(x, y);
            if (std::abs(p[0] - 26) > 2 || std::abs(p[1] - 51) > 2 || std::abs(p[2] - 102) > 2)
                ++count;
        }
    return count;
}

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
