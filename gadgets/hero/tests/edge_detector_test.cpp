#include "gadgets/hero/edge_detector.h"
#include "gadgets/hero/edge_physics.h"
#include "gadgets/hero/tests/edge_test_support.h"
#include "gadgets/hero/tests/movement_fixture.h"

namespace {

// A ledge: its top at the height 100 over y < 0 and its face along y = 0 below it, with an edge
// along its rim. The hero stands in front of it, facing it (towards -y).
class EdgeDetection : public MovementTest {
protected:
    void SetUp() override {
        MovementTest::SetUp();
        addTriangles({{-1000, -500, 100},
                      {1000, -500, 100},
                      {1000, 0, 100},
                      {-1000, -500, 100},
                      {1000, 0, 100},
                      {-1000, 0, 100}});
        addTriangles({{-1000, 0, -200},
                      {1000, 0, 100},
                      {1000, 0, -200},
                      {-1000, 0, -200},
                      {-1000, 0, 100},
                      {1000, 0, 100}});
        edge = addLedgeEdge(level.get(), actor->getALBox(), ePoint3(-200, 0, 100), ePoint3(200, 0, 100));
    }
    // A gadget whose grab disc of radius 40 lies 60 ahead of the feet at their height.
    template <class Physics>
    Physics* detector(Physics* physics, bool skipExtraCheck) {
        start(physics, ePoint3(0, 60, 95));
        physics->edgeDetectorR = 40.0f;
        physics->edgeDetectorY = 60.0f;
        physics->edgeDetectorZ = 0.0f;
        physics->skipExtraEdgeCheck = skipExtraCheck;
        return physics;
    }
    // Runs the detector for a frame that moved the feet from `from` to `to`.
    void detect(ePhysics& physics, const ePoint3& from, const ePoint3& to) {
        history->edgeOwner = nullptr;
        history->envState = 0;
        physics.srpBefore = eSRP(1.0f, eQuat::identity(), from);
        physics.srpNew = eSRP(1.0f, eQuat::identity(), to);
        detectEdge(physics);
    }
    bool flagged() const { return (history->envState & eHistory::ENV_EDGE) != 0; }

    eGeoEdge* edge = nullptr;
};

TEST_F(EdgeDetection, AnEdgeAboutAtTheFeetAndFreeAboveIsKept) {
    struct Case {
        ePoint3 from, to;
        bool found;
        const char* what;
    };
    const Case cases[] = {
        {{0, 60, 95}, {0, 60, 95}, true, "5 above the feet"},
        {{0, 60, 82}, {0, 60, 82}, true, "18 above"},
        {{0, 60, 109}, {0, 60, 109}, true, "9 below"},
        {{0, 60, 75}, {0, 60, 75}, false, "25 above"},
        {{0, 60, 112}, {0, 60, 112}, false, "12 below"},
        {{0, 60, 130}, {0, 60, 95}, true, "falling past: within at the end"},
        {{0, 60, 95}, {0, 60, 140}, true, "jumping past: within at the start"},
        {{0, 400, 95}, {0, 300, 95}, false, "too far from the edge"},
        {{0, 200, 95}, {0, 60, 95}, true, "run up to it within the frame"},
    };
    auto* physics = detector(new ePhysics, true);
    for (const Case& c : cases) {
        detect(*physics, c.from, c.to);
        EXPECT_EQ(history->edgeOwner == edge, c.found) << c.what;
        EXPECT_EQ(flagged(), c.found) << c.what;
        if (!c.found)
            continue;
        EXPECT_NEAR(history->edgeNavyPoint.x, 0.0f, 1e-3f) << c.what;
        EXPECT_NEAR(history->edgeNavyPoint.z, 100.0f, 1e-3f) << c.what;
        EXPECT_NEAR(history->edgeNormal.y, 1.0f, 1e-5f) << "facing the hero: " << c.what;
        EXPECT_FLOAT_EQ(history->edgeLocalBegin.x, -200.0f) << c.what;
        EXPECT_FLOAT_EQ(history->edgeLocalEnd.x, 200.0f) << c.what;
    }
}

TEST_F(EdgeDetection, SomethingAboveTheEdgeHidesIt) {
    // A roof over the rim, 50 above it.
    addTriangles({{-1000, -100, 150},
                  {1000, -100, 150},
                  {1000, 100, 150},
                  {-1000, -100, 150},
                  {1000, 100, 150},
                  {-1000, 100, 150}});
    auto* physics = detector(new ePhysics, true);
    detect(*physics, ePoint3(0, 60, 95), ePoint3(0, 60, 95));
    EXPECT_EQ(history->edgeOwner, nullptr);
    EXPECT_FALSE(flagged());
}

TEST_F(EdgeDetection, OnANetworkClientTheDetectorDoesNotRun) {
    ClientGame client;
    setMPGameLink(&client);
    auto* physics = detector(new ePhysics, true);
    detect(*physics, ePoint3(0, 60, 95), ePoint3(0, 60, 95));
    setMPGameLink(nullptr);
    EXPECT_EQ(history->edgeOwner, nullptr);
    EXPECT_FALSE(flagged());
}

TEST_F(EdgeDetection, WithoutTheExtraCheckSkippedTheHeroMustBeAbleToHang) {
    struct Case {
        float d;
        bool roofOverTheBody;
        bool flagged;
        const char* what;
    };
    const Case cases[] = {
        {40.0f, false, true, "room to hang"},
        {20.0f, false, false, "the pose presses into the face"},
        {40.0f, true, false, "no room for the upper body"},
    };
    for (const Case& c : cases) {
        if (c.roofOverTheBody) {
            // Over the hanging pose only, clear of the rim: the body's cylinder reaches from 81.25
            // to 108.75 above the pose (0, 40, 0).
            addTriangles({{-100, 20, 105},
                          {100, 20, 105},
                          {100, 70, 105},
                          {-100, 20, 105},
                          {100, 70, 105},
                          {-100, 70, 105}});
        }
        auto* physics = detector(new eEdgePhysics, false);
        physics->d = c.d;
        physics->H = 100.0f;
        detect(*physics, ePoint3(0, 60, 95), ePoint3(0, 60, 95));
        EXPECT_EQ(history->edgeOwner, edge) << "kept either way: " << c.what;
        EXPECT_EQ(flagged(), c.flagged) << c.what;
        gadget->end(actor, nullptr);
        gadget = nullptr;
    }
}

TEST_F(EdgeDetection, WithoutAnEdgeHangingGadgetTheEdgeIsKeptButNotOffered) {
    auto* physics = detector(new ePhysics, false);
    detect(*physics, ePoint3(0, 60, 95), ePoint3(0, 60, 95));
    EXPECT_EQ(history->edgeOwner, edge);
    EXPECT_FALSE(flagged());
}

TEST_F(EdgeDetection, TheFreeMovementLooksForEdgesAfterItsMove) {
    detector(new ePhysics, true);
    frames(1);
    EXPECT_EQ(history->edgeOwner, edge);
    EXPECT_TRUE(history->isEnvFlagSet(eHistory::ENV_EDGE)) << "raised to the script";
}

} // namespace
