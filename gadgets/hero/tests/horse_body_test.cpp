#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/world/ode_chassis.h"
#include "gadgets/hero/tests/horse_fixture.h"

#include <cmath>

namespace {

ePoint3 up(const eQuat& q) {
    return q.rotate(ePoint3(0.0f, 0.0f, 1.0f));
}

// The actor's origin after every sub-step lies bodyHeight below the body centre along the body's
// own up axis, and the body stands 100 above the ground found under the placement point.
TEST_F(HorseTest, PlacementStandsTheBodyAHundredAboveTheGroundAlsoOnASlope) {
    struct Case {
        const char* name;
        float slope;
        float y;
    };
    const Case cases[] = {{"flat", 0.0f, 200.0f}, {"slope", 0.3f, 200.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        endRiders();
        meshes.clear();
        odeCorners.clear();
        addGround(0.0f, 3000.0f, c.slope);
        eOde_horse* horse = startHorse("$hero", ePoint3(0.0f, 0.0f, 500.0f));
        HorseActor* actor = riders.back().actor.get();

        horse->setPosP(ePoint3(0.0f, c.y, 400.0f));
        const float ground = c.slope * c.y;
        EXPECT_NEAR(horse->getBodyPosition().z, ground + 100.0f, 0.01f);
        EXPECT_NEAR(actor->getLocalSRP().position.z, ground, 0.01f);
        EXPECT_FALSE(horse->settled);

        for (int i = 0; i < 60; ++i) {
            frame(horse);
            ePoint3 expected = horse->getBodyPosition() - up(horse->getBodyRotation()) * 100.0f;
            ePoint3 got = actor->getLocalSRP().position;
            ASSERT_NEAR((got - expected).length(), 0.0f, 1e-3f) << "frame " << i;
        }
        // Standing on the slope, the body has tilted with it: its up axis is the slope's normal.
        ePoint3 normal = ePoint3(0.0f, -c.slope, 1.0f).normalized();
        EXPECT_GT(up(horse->getBodyRotation()).dot(normal), 0.999f);
    }
}

// A restart where the traces meet nothing (no level under or over the horse) must not drop the
// horse to the far end of the trace.
TEST_F(HorseTest, ARestartWithNoGroundFoundLeavesTheHorseWhereItStands) {
    eOde_horse* horse = startHorse("$hero", ePoint3(0.0f, 1500.0f, 20.0f));
    EXPECT_NEAR(horse->getBodyPosition().z, 120.0f, 0.01f);
    EXPECT_NEAR(horse->getBodyPosition().y, 1500.0f, 0.01f);
    EXPECT_NEAR(riders.back().actor->getLocalSRP().position.z, 20.0f, 0.01f);
}

TEST_F(HorseTest, TwoHorsesCollideWithEachOtherButNeverWithTheirOwnProbes) {
    addGround(0.0f);
    Rider& first = makeHorse("$hero", ePoint3(0, 0, 0));
    Rider& second = makeHorse("rival", ePoint3(70, 0, 0));
    eOde_horse* a = begin(first);
    eOde_horse* b = begin(second);
    buildOdeGround();
    a->restart();
    b->restart();
    EXPECT_EQ(a->getHorseIndex(), 0);
    EXPECT_EQ(b->getHorseIndex(), 1);
    EXPECT_EQ(getOdeGeomCategory(a->chassisBox()), 2u);
    EXPECT_EQ(getOdeGeomCategory(b->chassisBox()), 8u);
    EXPECT_EQ(getOdeGeomCollide(b->chassisBox()), ~8u);
    EXPECT_EQ(getOdeGeomCategory(b->probe(eOde_horse::FORE)), 8u);
    // Each chassis is one body of the world's table, the records a net game sends.
    ASSERT_EQ(odeBodyCount(theOdeWorld()), 2);
    EXPECT_EQ(odeBodyAt(theOdeWorld(), 0), a->chassisBody());
    EXPECT_EQ(odeBodyAt(theOdeWorld(), 1), b->chassisBody());

    step();
    eOdeWorld& world = theOdeWorld();
    // The boxes overlap by 14: each chassis sees the other's horse-body flag.
    EXPECT_TRUE(world.touch[0 * 16 + REST] & ODE_WATER);
    EXPECT_TRUE(world.touch[1 * 16 + REST] & ODE_WATER);
    // The ground probes start inside their own chassis and still report the ground below it.
    for (int index : {0, 1}) {
        const eOdeNearestContact& fore = world.nearest[index * 16 + RAY_FORE];
        ASSERT_NE(fore.g1, nullptr);
        EXPECT_NEAR(fore.pos[2], 0.0f, 0.01f) << "horse " << index;
    }
}

TEST_F(HorseTest, OnlyTheHeroHasTheAvatarSensorsAndOnlyABallMakesTheKickCapsule) {
    addGround(0.0f);
    eOde_horse* hero = startHorse("$hero");
    eOde_horse* other = startHorse("rival", ePoint3(1000, 0, 0));
    EXPECT_NE(hero->avatarBox(), nullptr);
    EXPECT_NE(hero->avatarRay(), nullptr);
    EXPECT_EQ(other->avatarBox(), nullptr);
    EXPECT_EQ(other->avatarRay(), nullptr);
    EXPECT_EQ(hero->kickGeom(), nullptr);
    EXPECT_TRUE(other->course.checkIfFreeJumping);
    // The hero without a course or obstacles does not jump freely.
    EXPECT_FALSE(hero->course.checkIfFreeJumping);
    eOdeWorld& world = theOdeWorld();
    int named = 0;
    for (int i = 0; i < world.geomCount(); ++i)
        named += world.geomEntry(i).name == "geomBoxTrans";
    EXPECT_EQ(named, 2);
}

TEST_F(HorseTest, AProbeThatFindsNoGroundKeepsThePreviousTerrainFrame) {
    addGround(0.0f, 3000.0f, 0.2f);
    eOde_horse* horse = startHorse("$hero", ePoint3(0, 0, 0));
    frame(horse, 5);
    eQuat before = horse->terrainFrame();
    EXPECT_GT(std::fabs(up(before).y), 0.1f) << "the slope tilts the frame";
    // Far off the ground both probes meet nothing in the next pass.
    setOdeBodyPosition(horse->chassisBody(), ePoint3(9000.0f, 0.0f, 100.0f));
    horse->placeGroundProbes();
    theOdeWorld().collide();
    EXPECT_EQ(theOdeWorld().nearest[RAY_FORE].g1, nullptr);
    eQuat after = horse->terrainFrame();
    EXPECT_NEAR(up(after).dot(up(before)), 1.0f, 1e-6f);
}

TEST_F(HorseTest, SetRotQPutsTheHorseBackOnTheGroundFacingTheNewWay) {
    addGround(0.0f);
    eOde_horse* horse = startHorse("$hero", ePoint3(0, 0, 0));
    frame(horse, 3);
    eQuat turned = eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, 1.0f);
    setOdeBodyAngularVelocity(horse->chassisBody(), ePoint3(0, 0, 3));
    horse->setRotQ(turned);
    ePoint3 forward = horse->getBodyRotation().rotate(ePoint3(0, -1, 0));
    EXPECT_NEAR(forward.dot(turned.rotate(ePoint3(0, -1, 0))), 1.0f, 1e-4f);
    EXPECT_NEAR(horse->getBodyPosition().z, 100.0f, 1e-3f);
    EXPECT_NEAR(getOdeBodyAngularVelocity(horse->chassisBody()).length(), 0.0f, 1e-6f);
}

} // namespace

namespace {

// The scene decides the optional parts: a ball makes the hero's kick capsule (sensor only until
// the horse has settled), the course spline is found by name, and another horse follows "$hero".
TEST_F(HorseTest, TheSceneGivesTheKickCapsuleTheCourseAndTheFollowedHero) {
    eRef<eScene> scene(new eScene());
    auto* ball = new Actor;
    ball->setName(eString("g_ball01"));
    scene->attachChild(ball);
    new eBezierSplineNode(eString("spline"), scene.get());
    addGround(0.0f);
    Rider& heroRider = makeHorse("$hero", ePoint3(0, 0, 0));
    scene->attachChild(heroRider.actor);
    Rider& rivalRider = makeHorse("rival", ePoint3(250, 0, 0));
    eOde_horse* hero = begin(heroRider);
    eOde_horse* rival = begin(rivalRider);
    buildOdeGround();
    hero->restart();
    rival->restart();

    ASSERT_NE(hero->kickGeom(), nullptr);
    EXPECT_EQ(odeGeomGetId(hero->kickGeom()), HEAD);
    EXPECT_EQ(odeGeomGetFlags(hero->kickGeom()), ODE_NO_RESPONSE);
    EXPECT_NE(hero->courseSpline, nullptr);
    EXPECT_FALSE(hero->course.checkIfFreeJumping);
    EXPECT_TRUE(rival->course.checkIfFreeJumping);
    EXPECT_EQ(rival->course.followActor, heroRider.actor.get());
    EXPECT_EQ(hero->course.followActor, nullptr);

    hero->update(nullptr);
    rival->update(nullptr);
    step();
    EXPECT_EQ(odeGeomGetFlags(hero->kickGeom()), ODE_WATER);
    EXPECT_TRUE(rival->isAvatarInFollowZone);
    rival->setPosP(ePoint3(600, 0, 0));
    step();
    EXPECT_FALSE(rival->isAvatarInFollowZone);
}

} // namespace
