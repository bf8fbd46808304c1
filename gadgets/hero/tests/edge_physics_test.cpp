#include "gadgets/hero/edge_physics.h"
#include "gadgets/hero/tests/edge_test_support.h"
#include "gadgets/hero/tests/movement_fixture.h"

#include <cmath>

namespace {

// A hero hanging from an edge along x at the height 100, grabbed at the origin's x.
class EdgeHanging : public MovementTest {
protected:
    void SetUp() override {
        MovementTest::SetUp();
        ledge = new eTransform(eString("ledge"), level.get());
        ledge->setWorldSRP(eSRP::identity());
        ledge->setPrevWorldSRP(eSRP::identity());
        edge = addLedgeEdge(ledge.get(), actor->getALBox(), ePoint3(-200, 0, 100), ePoint3(200, 0, 100));
    }
    eEdgePhysics* startHanging(const ePoint3& at, const ePoint3& normal = ePoint3(0, 1, 0)) {
        auto* physics = start(new eEdgePhysics, at);
        physics->d = 20.0f;
        physics->H = 100.0f;
        grab(normal);
        return physics;
    }
    void grab(const ePoint3& normal) {
        history->edgeOwner = edge;
        history->edgeNavyPoint = ePoint3(0, 0, 100);
        history->edgeNormal = normal;
    }
    void moveLedge(const ePoint3& by) {
        ledge->setPrevWorldSRP(ledge->getWorldSRP());
        eSRP now = ledge->getWorldSRP();
        now.position = now.position + by;
        ledge->setWorldSRP(now);
    }

    eRef<eTransform> ledge;
    eGeoEdge* edge = nullptr;
};

void expectNear(const ePoint3& actual, const ePoint3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-2f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-2f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-2f) << what;
}

TEST_F(EdgeHanging, TheHeroHangsBelowTheEdgeOnTheSideItsNormalPointsToFacingTheEdge) {
    struct Case {
        ePoint3 normal;
        const char* what;
    };
    const Case cases[] = {
        {{0, 1, 0}, "normal +y"},
        {{1, 0, 0}, "normal +x"},
        {{0, -1, 0}, "normal -y"},
        {{-1, 0, 0}, "normal -x"},
        {{0.6f, 0.8f, 0.3f}, "slanted normal, its height ignored"},
    };
    auto* physics = startHanging(ePoint3(0, 0, 0));
    for (const Case& c : cases) {
        grab(c.normal);
        ePoint3 position;
        eQuat rotation;
        ASSERT_TRUE(physics->hangTransform(position, rotation, eEdgePhysics::POSE)) << c.what;
        ePoint3 n = ePoint3(c.normal.x, c.normal.y, 0).normalized();
        expectNear(position, ePoint3(0, 0, 100) + n * 20.0f - ePoint3(0, 0, 100), c.what);
        expectNear(rotation.rotate(ePoint3(0, -1, 0)), -n, c.what);
    }
    history->edgeOwner = nullptr;
    ePoint3 untouched(7, 7, 7);
    eQuat rotation;
    EXPECT_FALSE(physics->hangTransform(untouched, rotation, eEdgePhysics::POSE));
    expectNear(untouched, ePoint3(7, 7, 7), "no edge, no pose");
}

TEST_F(EdgeHanging, TheBlendReachesTheHangingPoseAfterInterpTotalFrames) {
    struct Case {
        float interpTotal;
        int framesToPose;
        bool cameraHeldAtEntry;
    };
    const Case cases[] = {{3.0f, 3, false}, {1.0f, 1, false}, {0.0f, 0, true}};
    const ePoint3 entry(0, 200, 40);
    const ePoint3 pose(0, 20, 0);
    for (const Case& c : cases) {
        RecordingCameraTarget camera;
        auto* physics = startHanging(entry);
        physics->interpTotal = c.interpTotal;
        physics->onStateEnter(nullptr);
        physics->hanging = true;
        EXPECT_EQ(!camera.held.empty(), c.cameraHeldAtEntry) << c.interpTotal;
        for (int frame = 1; frame <= 4; ++frame) {
            frames(1);
            float e = frame >= c.framesToPose ? 1.0f : float(frame) / c.interpTotal;
            expectNear(position(), entry + (pose - entry) * e, "blend");
            EXPECT_EQ(history->getGroundNode(), edge) << "the hero rides the edge's node";
        }
        EXPECT_TRUE(physics->wasCameraNotified());
        for (float z : camera.held)
            EXPECT_FLOAT_EQ(z, 100.0f) << "held at the edge";
        physics->end(actor, nullptr);
        gadget = nullptr;
    }
}

TEST_F(EdgeHanging, LeavingTheStateLetsTheCameraGo) {
    RecordingCameraTarget camera;
    auto* physics = startHanging(ePoint3(0, 20, 0));
    physics->interpTotal = 0.0f;
    physics->onStateEnter(nullptr);
    physics->hanging = true;
    EXPECT_FALSE(physics->wasCameraNotified()) << "held once, at the entry";
    frames(1);
    EXPECT_TRUE(physics->wasCameraNotified());
    EXPECT_TRUE(physics->status(eString("wasCameraNotified"), nullptr));
    physics->onStateLeave(nullptr);
    EXPECT_EQ(camera.releases, 1);
    EXPECT_FALSE(physics->wasCameraNotified());
}

TEST_F(EdgeHanging, WithoutACameraTargetTheCameraCountsAsNotified) {
    auto* physics = startHanging(ePoint3(0, 20, 0));
    EXPECT_TRUE(physics->wasCameraNotified());
    physics->onStateLeave(nullptr);
    EXPECT_TRUE(physics->wasCameraNotified());
}

TEST_F(EdgeHanging, AnEdgeOnAMovingPlatformCarriesTheHangingHero) {
    auto* physics = startHanging(ePoint3(0, 20, 0));
    physics->interpTotal = 0.0f;
    physics->onStateEnter(nullptr);
    physics->hanging = true;
    frames(1);
    expectNear(position(), ePoint3(0, 20, 0), "hanging");
    for (int frame = 1; frame <= 3; ++frame) {
        moveLedge(ePoint3(30, 0, 5));
        frames(1);
        expectNear(position(), ePoint3(30.0f * float(frame), 20, 5.0f * float(frame)), "carried");
    }
}

TEST_F(EdgeHanging, NotHangingTheHeroLetsGoOfTheEdgeUnlessItsServerDecides) {
    struct Case {
        bool client;
        bool kept;
    };
    const Case cases[] = {{false, false}, {true, true}};
    for (const Case& c : cases) {
        ClientGame client;
        if (c.client)
            setMPGameLink(&client);
        startHanging(ePoint3(0, 300, 0))->hanging = false;
        frames(1);
        setMPGameLink(nullptr);
        EXPECT_EQ(history->edgeOwner == edge, c.kept) << "client " << c.client;
        EXPECT_EQ(history->getGroundNode(), nullptr);
        expectNear(position(), ePoint3(0, 300, 0), "no root motion, no move");
        gadget->end(actor, nullptr);
        gadget = nullptr;
    }
}

TEST(EdgeHangTest, TheCollisionTestTakesOneStepPerTenUnitsUpToTen) {
    struct Case {
        float distance;
        int steps;
    };
    const Case cases[] = {{0.0f, 1}, {10.0f, 1}, {10.5f, 2}, {25.0f, 3}, {100.0f, 10}, {500.0f, 10}};
    for (const Case& c : cases)
        EXPECT_EQ(eEdgePhysics::hangTestSteps(c.distance), c.steps) << c.distance;
}

TEST_F(EdgeHanging, TheWayToTheHangingPoseIsBlockedByWhatPushesTheHeroOut) {
    // The ledge's face below the edge.
    addTriangles({{-1000, 0, -200},
                  {1000, 0, 100},
                  {1000, 0, -200},
                  {-1000, 0, -200},
                  {-1000, 0, 100},
                  {1000, 0, 100}});
    struct Case {
        float d;
        ePoint3 start;
        bool blocked;
        const char* what;
    };
    const Case cases[] = {
        {40.0f, {0, 60, 0}, false, "free in front of the face"},
        {20.0f, {0, 60, 0}, true, "the pose is closer to the face than the hero's radius"},
        {40.0f, {0, -60, 0}, true, "the way runs through the face"},
    };
    auto* physics = startHanging(ePoint3(0, 60, 0));
    for (const Case& c : cases) {
        physics->d = c.d;
        EXPECT_EQ(physics->isHangBlocked(c.start), c.blocked) << c.what;
    }
    history->edgeOwner = nullptr;
    EXPECT_TRUE(physics->isHangBlocked(ePoint3(0, 60, 0))) << "no edge, nowhere to hang";
}

} // namespace
