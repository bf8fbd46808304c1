/*
 * Checks the rules of a jumping course: where the zone before an obstacle opens, how a take-off is
 * judged, and when a run ends, goes the wrong way or may pass the gates. The fixture builds an
 * obstacle table, a course state and a context that holds the horse's pose, and the tests set that
 * pose by hand instead of running physics. A typical path is courseProgress for the place on the
 * course, courseStep for the zone, then enterJump, setJump and jumpResult for the verdict.
 * Messages go through ctx.send into a log, and ray results are written straight into the global
 * physics world.
 */
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/transform.h"
#include "engine/world/ode_world.h"
#include "gadgets/hero/horse_course.h"
#include "script/runtime/actor/actor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr float PI = 3.1415927f;

// A course running along -y from (0, 5000) to (0, -5000), obstacles 120 high, 200 wide and 30 deep
// facing +y (the side the horse comes from), each with two bars. The horse faces -y with identity.
class HorseCourseTest : public ::testing::Test {
protected:
    // The handles lie a third of the length from each end, so the curve's parameter runs evenly
    // along the 10000 units; y = 2500, for example, is a quarter of the way.
    void SetUp() override {
        eRef<eSpline3D> spline(new eSpline3D);
        spline->addKnot({0, 5000, 0}, {0, 5000, 0}, {0, 5000 - 3333.3f, 0}, eString());
        spline->addKnot({0, -5000, 0}, {0, -5000 + 3333.3f, 0}, {0, -5000, 0}, eString());
        spline->computeLength();
        course.push(spline);
        horse = new Actor;
        horse->setName(eString("$hero"));
        ctx.actor = horse;
        ctx.course = &course;
        ctx.maxVelocityXY = 20.0f;
        ctx.send = [this](eObject* target, const char* message) {
            log.push_back(std::string(eNode::nameOf(target)) + ":" + message);
        };
    }
    // The world is global, so hits written by one test would be seen by the next. Only touch is
    // cleared here; a test that writes nearest has to reset it itself.
    void TearDown() { std::memset(&theOdeWorld().touch, 0, sizeof theOdeWorld().touch); }

    // The first bar is 15 in front of the centre, on the side the horse comes from, and the second
    // 15 behind it; with bars = 1 only the front one exists. The actors list keeps the obstacle
    // alive behind the returned pointer. Add obstacles in riding order and before build(), which
    // reads the sources.
    Actor* addObstacle(float y, int bars = 2) {
        eRef<Actor> actor(new Actor);
        actor->setName(eString("gpobjects\\obstacle_120_200_30"));
        actor->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, y, 0)));
        actor->setVisible(true);
        for (int i = 1; i <= bars; ++i) {
            auto* bar = new Actor;
            bar->setName(eString(i == 1 ? "+belka01" : "+belka02"));
            bar->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, y + (i == 1 ? 15.0f : -15.0f), 100)));
            actor->attachChild(bar, -1);
        }
        actors.push_back(actor);
        sources.push_back({actor.get(), actor->getName(), actor->getName()});
        return actor.get();
    }
    // Free jumping builds the table without a course. The restart comes last because it needs the
    // finished table.
    void build(bool freeJumping = false) {
        table.build(sources, freeJumping ? nullptr : &course, state.zones, freeJumping, "course01");
        state.checkIfFreeJumping = freeJumping;
        state.restart(table);
    }
    // The horse's body at y on the course, turned by the angle (degrees) about z.
    void placeHorse(float y, float degrees = 0.0f) {
        ctx.bodyPosition = ePoint3(0, y, 100);
        // Body and actor get the same rotation. At 0 degrees the horse faces -y, along the course;
        // at 180 it faces back.
        ctx.bodyRotation = ctx.actorRotation = eQuat::fromAxisAngle(ePoint3(0, 0, 1), degrees * PI / 180.0f);
    }

    eSplineList course;
    eRef<Actor> horse;
    std::vector<eRef<Actor>> actors;
    std::vector<eObstacleSource> sources;
    eHorseObstacleTable table;
    eHorseCourse state;
    eHorseCourseContext ctx;
    std::vector<std::string> log;
};

TEST_F(HorseCourseTest, RidingPastAnObstacleEndsTheRunOnce) {
    addObstacle(0);
    addObstacle(-2000);
    build();
    state.setStartCompetition();
    placeHorse(1000);
    state.courseProgress(ctx, table, 1.0f);
    placeHorse(-300);
    state.courseProgress(ctx, table, 1.0f);
    EXPECT_TRUE(log.empty()) << "a flat course checks no avoided obstacle";

    // With the flat-course setting off, the same position counts as having ridden past the first
    // obstacle without a jump. That ends the run, although the second obstacle is still ahead.
    state.zones.checkifIsPlane = false;
    state.courseProgress(ctx, table, 1.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"$hero:avoidanceObstacle", "$hero:koniec"}));
    state.courseStep(ctx, table, 1.0f);
    state.courseProgress(ctx, table, 1.0f);
    EXPECT_EQ(log.size(), 2u) << "not again on the following steps";
}

TEST_F(HorseCourseTest, ApproachInsideTheZoneOpensTheJumpZone) {
    addObstacle(0);
    build();
    state.setStartCompetition();
    ctx.isEnableEasyMode = true;
    struct Case {
        const char* what;
        float y;
        float degrees;
        bool zone;
        bool canJump;
        // The distance from hoof to bar plane, stored only when the zone opens. For y = 530 it is
        // 530 - 100 - 30 = 400, and for y = 680 it is 550. At y = 900 it would be 770, beyond the
        // zone, so the stored value stays 0.
        float takeOff;
    } cases[] = {
        // hoof 100 ahead of the body, the bar plane 30 in front of the obstacle: 400 from it.
        {"in the success part", 530, 0, true, true, 400},
        {"late in the zone", 680, 0, true, false, 550},
        {"too far", 900, 0, false, false, 0},
        {"turned away", 530, 60, false, false, 0},
    };
    for (const Case& c : cases) {
        // Clears the previous case's result; without this the 550 of the second case would still
        // be there in the third, which expects 0.
        state.restartAttributes(table);
        placeHorse(c.y, c.degrees);
        state.courseProgress(ctx, table, 1.0f);
        state.courseStep(ctx, table, 1.0f);
        EXPECT_EQ(state.isJumpZone, c.zone) << c.what;
        EXPECT_EQ(state._canJump, c.canJump) << c.what;
        EXPECT_NEAR(state.results[0].takeOffDistance, c.takeOff, 0.01f) << c.what;
        if (!c.zone && c.degrees == 0) {
            // The obstacle faces +y and the horse -y, so riding straight at it reads as 180
            // degrees, not 0.
            EXPECT_EQ(state.approachAngle, 180.0f) << c.what;
        }
    }
}

TEST_F(HorseCourseTest, ARefusalCloseToTheBarBrakesAndKeepsTheAngle) {
    addObstacle(0);
    build();
    state.setStartCompetition();
    ctx.world = &theOdeWorld();
    // No collision pass runs in this test, so the hit of the front ray is written by hand.
    theOdeWorld().touch[RAY_FRONT] = ODE_SWAMP_SLOW;
    // The hoof 100 in front of the bar plane: inside half the zone's start.
    placeHorse(230, 10);
    state.courseStep(ctx, table, 1.0f);
    EXPECT_TRUE(ctx.isBraking);
    EXPECT_NEAR(std::fabs(state.angleHit), 10.0f, 0.01f);
    EXPECT_FALSE(state.approaching);
    // A refusal is not a take-off, so no distance is recorded for it.
    EXPECT_EQ(state.results[0].takeOffDistance, 0.0f);

    // Slower than 18 units a frame, the horse walks up without braking.
    ctx.isBraking = false;
    // Braking is cleared by hand and the same step repeated with only the speed changed, from 20
    // to 15, so the speed alone decides the outcome.
    ctx.maxVelocityXY = 15.0f;
    state.courseStep(ctx, table, 1.0f);
    EXPECT_FALSE(ctx.isBraking);
}

TEST_F(HorseCourseTest, TheSecondObstacleOfACombinationMayBeTakenAtOnce) {
    addObstacle(0);
    addObstacle(-1000);
    build();
    // Obstacles 1000 apart belong to one combination, and this one is second in it.
    ASSERT_EQ(table[1].combinationPosition, 2);
    state.setStartCompetition();
    state.nextObstacle = 1;
    // Landed between the two, the hoof 200 in front of the second's bar: short of its zone.
    placeHorse(-670);
    state.courseStep(ctx, table, 1.0f);
    EXPECT_TRUE(state._canJump) << "the combination's take-off needs no zone";
    // The recorded distance is the middle of the success part, not the 200 actually measured, so a
    // jump from between the two obstacles is not judged as too early or too late.
    EXPECT_NEAR(state.results[1].takeOffDistance, table[1].successMiddle(), 1e-3f);
    ctx.jumpHolding = true;
    // Cleared by hand to show that the step does not raise it again while the hold lasts.
    state._canJump = false;
    state.courseStep(ctx, table, 1.0f);
    EXPECT_FALSE(state._canJump) << "not while the last jump is held";
}

TEST_F(HorseCourseTest, FreeJumpingMeasuresTheTakeOffAlongTheRayAhead) {
    addObstacle(0);
    build(true);
    // Only the address of this char matters, as a mark by which the table's bar and the ray's hit
    // are matched. It is not a real geom and must never be dereferenced.
    char fakeBar;
    table[0].barGeom = reinterpret_cast<dxGeom*>(&fakeBar);
    eOdeWorld& world = theOdeWorld();
    ctx.world = &world;
    world.touch[RAY_AHEAD] = ODE_SWAMP_SLOW;
    world.nearest[RAY_AHEAD].g1 = table[0].barGeom;
    // The ray meets the bar at y = 30. Here the distance runs from the body, not from the hoof: y
    // = 530 gives 500, y = 560 gives 530, and y = 1400 gives 1370, beyond 40 * 20 = 800.
    world.nearest[RAY_AHEAD].pos[1] = 30.0f;
    world.nearest[RAY_AHEAD].pos[2] = 100.0f;
    struct Case {
        float y;
        bool zone;
        bool canJump;
    } cases[] = {
        // The body 500 from the bar: below the middle of the zone's early part (about 514.7).
        {530, true, true},
        {560, true, false},
        // Beyond 40 frames at 20 units a frame.
        {1400, false, false},
    };
    for (const Case& c : cases) {
        state.restartAttributes(table);
        placeHorse(c.y);
        // This must come before freeJumpStep, since it sets the obstacle that the step measures
        // against.
        state.findObstacleAhead(ctx, table);
        ASSERT_EQ(state.obstacleAhead, 0);
        state.freeJumpStep(ctx, table, 1.0f);
        EXPECT_EQ(state.isJumpZone, c.zone) << c.y;
        EXPECT_EQ(state._canJump, c.canJump) << c.y;
    }
    // TearDown leaves nearest alone, and the pointer to the local char would outlive this test.
    world.nearest[RAY_AHEAD] = {};
}

TEST_F(HorseCourseTest, TakeOffTwentyDegreesOffLetsABarFallForOnePenalty) {
    addObstacle(0);
    addObstacle(-3000);
    build();
    struct Case {
        float degrees;
        bool fault;
    } cases[] = {{0, false}, {19.9f, false}, {20.1f, true}, {45, true}};
    // The cases lie close to both sides of 20 degrees. The fault is already set in enterJump, but
    // the penalty, the count of good jumps and the fallen bar come only with jumpResult.
    for (const Case& c : cases) {
        state.restart(table);
        log.clear();
        placeHorse(530, c.degrees);
        state.enterJump(ctx, table);
        EXPECT_EQ(state.currentObstacle, 0);
        EXPECT_EQ(state.nextObstacle, 1);
        EXPECT_TRUE(ctx.jumping && ctx.jumpHolding);
        EXPECT_EQ(state.jumpFault, c.fault) << c.degrees;
        state.setJump(ctx, false);
        state.jumpResult(ctx, table);
        EXPECT_EQ(state.penaltyPoints, c.fault ? 1 : 0) << c.degrees;
        EXPECT_EQ(state.numRightJump, c.fault ? 0 : 1) << c.degrees;
        EXPECT_EQ(state.results[0].knocked, c.fault ? 1 : 0) << c.degrees;
        EXPECT_EQ(log, c.fault ? std::vector<std::string>{"+belka01:spada"} : std::vector<std::string>{})
            << c.degrees;
        if (c.fault) {
            EXPECT_FALSE(state.opinionJump);
            EXPECT_EQ(ctx.vibrationTimer, 10);
        }
    }
    // A late take-off knocks the far bar instead.
    state.restart(table);
    log.clear();
    placeHorse(530, 30);
    // The distance is written over before the jump: 550, which the zone test above has as too far
    // out for a good take-off. Now "+belka02" falls, the bar behind the obstacle's centre.
    state.results[0].takeOffDistance = 550.0f;
    state.enterJump(ctx, table);
    state.jumpResult(ctx, table);
    EXPECT_EQ(log, std::vector<std::string>{"+belka02:spada"});
}

TEST_F(HorseCourseTest, FreeJumpOverTheOnlyObstacleJudgesThatObstacle) {
    addObstacle(0, 1);
    build(true);
    placeHorse(530, 30);
    state.enterJump(ctx, table);
    // Since next stays at 0, the verdict has to use the obstacle stored at take-off; counting back
    // from the next one would point before the start of the table.
    EXPECT_EQ(state.nextObstacle, 0) << "free jumping does not advance along the course";
    state.jumpResult(ctx, table);
    EXPECT_EQ(state.penaltyPoints, 1);
    EXPECT_EQ(state.results[0].knocked, 1);
    EXPECT_EQ(log, std::vector<std::string>{"+belka01:spada"});
}

TEST_F(HorseCourseTest, TheRayAheadPicksTheObstacleWhoseBarItSees) {
    addObstacle(0);
    addObstacle(-3000);
    build(true);
    char fakeGeoms[2];
    table[0].barGeom = reinterpret_cast<dxGeom*>(&fakeGeoms[0]);
    table[1].barGeom = reinterpret_cast<dxGeom*>(&fakeGeoms[1]);
    eOdeWorld& world = theOdeWorld();
    ctx.world = &world;
    world.touch[RAY_AHEAD] = ODE_SWAMP_SLOW;
    // The bar is the second geom of the contact here and the first in the test above, so a hit has
    // to be matched on either side.
    world.nearest[RAY_AHEAD].g2 = table[1].barGeom;
    state.findObstacleAhead(ctx, table);
    EXPECT_EQ(state.obstacleAhead, 1);
    EXPECT_EQ(state.nextObstacle, 1);

    // The contact still names the second bar, so it is the kind of surface touched that makes the
    // ray see no obstacle.
    world.touch[RAY_AHEAD] = ODE_SOLID;
    state.findObstacleAhead(ctx, table);
    EXPECT_EQ(state.obstacleAhead, -1);
    EXPECT_EQ(state.nextObstacle, 1) << "the last one seen stays next";
    world.nearest[RAY_AHEAD] = {};
}

TEST_F(HorseCourseTest, AfterTheLastJumpTheClockStopsThenTheRunEnds) {
    addObstacle(0);
    build();
    state.setStartCompetition();
    placeHorse(530);
    state.enterJump(ctx, table);
    state.setJump(ctx, false);
    ctx.jumpHolding = false;
    placeHorse(-500);
    // Sixty steps are enough for both messages, and the exact comparison of the log shows that
    // each is sent once and in this order.
    for (int frame = 0; frame < 60; ++frame)
        state.courseStep(ctx, table, 1.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"$hero:timeStop", "$hero:koniec"}));
    EXPECT_TRUE(state.finishSent);
}

TEST_F(HorseCourseTest, LeavingAnObstacleSkipsItsWholeCombination) {
    addObstacle(0);
    addObstacle(-1000);
    addObstacle(-2000);
    addObstacle(-5000);
    build();
    ASSERT_EQ(table[2].combinationPosition, 3);
    // The first three obstacles are 1000 apart and form one combination, while the fourth is 3000
    // further on. Leaving the first therefore moves next from 0 to 3, and leaving the fourth moves
    // it to 4, the number of obstacles, which means none is left.
    state.leaveObstacle(table);
    EXPECT_EQ(state.nextObstacle, 3);
    EXPECT_TRUE(table[0].passed && table[1].passed && table[2].passed);
    state.leaveObstacle(table);
    EXPECT_EQ(state.nextObstacle, 4);
    state.leaveObstacle(table);
    EXPECT_EQ(state.nextObstacle, 4) << "nothing after the last";

    state.restart(table);
    EXPECT_FALSE(table[0].passed);
    EXPECT_EQ(state.nextObstacle, 0);
}

TEST_F(HorseCourseTest, RidingBackAlongTheCourseTurnsWrongWayAfterFourSeconds) {
    addObstacle(-4000);
    build();
    state.setStartCompetition();
    state.zones.checkifIsPlane = false;
    placeHorse(0, 180);
    state.courseProgress(ctx, table, 1.0f);
    for (int frame = 1; frame <= 121; ++frame) {
        // Each frame takes the horse 5 units back towards the start. At 30 frames a second, 120
        // frames are the four seconds, and the flag rises on the frame after them. The only
        // obstacle is far away at -4000, so none is passed meanwhile.
        placeHorse(float(frame) * 5.0f, 180);
        state.courseProgress(ctx, table, 1.0f);
        EXPECT_EQ(state.isWrongWay, frame > 120) << frame;
    }
    placeHorse(0, 0);
    // A single frame in the right direction clears the flag; it does not have to count down again.
    state.courseProgress(ctx, table, 1.0f);
    EXPECT_FALSE(state.isWrongWay);
}

TEST_F(HorseCourseTest, TheGatesOpenOnlyForAHorseGoingAlongTheCourse) {
    addObstacle(0);
    build();
    EXPECT_TRUE(state.checkCorrectGate(ctx)) << "no gates in the level";
    eRef<Actor> gates(new Actor);
    gates->setName(eString("T_messanger01"));
    state.gatesActor = gates.get();
    placeHorse(1000);
    // Finds the direction of the course at the horse's place, against which the gate check
    // compares its movement.
    state.courseProgress(ctx, table, 1.0f);
    ctx.bodyVelocity = ePoint3(0, -300, 0);
    EXPECT_TRUE(state.checkCorrectGate(ctx));
    EXPECT_EQ(log, std::vector<std::string>{"T_messanger01:hideGates"});
    placeHorse(1000, 180);
    ctx.bodyVelocity = ePoint3(0, 300, 0);
    EXPECT_FALSE(state.checkCorrectGate(ctx));
    // A refused horse sends nothing, so the log still holds only the message from the first pass.
    EXPECT_EQ(log.size(), 1u);
}

// The runtime's answer: the path the actor was made from.
class DefNameLink : public eActorScriptLink {
public:
    // The link registers itself for as long as it lives, so it has to exist before begin() asks
    // for script names and stay until the test is over.
    DefNameLink() { setActorScriptLink(this); }
    ~DefNameLink() override { setActorScriptLink(nullptr); }
    bool scriptName(eNode* node, eString& name) override {
        // The cast is unchecked, so each node asked about has to be an Actor.
        name = static_cast<Actor*>(node)->defName();
        return true;
    }
};

TEST_F(HorseCourseTest, TheHeroBuildsTheSharedTableAndAnyEndEmptiesIt) {
    DefNameLink link;
    eRef<eTransform> scene(new eTransform(eString("course01"), nullptr));
    for (float y : {0.0f, -2000.0f})
        scene->attachChild(addObstacle(y), -1);
    // Bars run scripts from their obstacle's folder: parts of it, not obstacles of their own.
    for (int i = 0; i < actors[0]->childCount(); ++i)
        static_cast<Actor*>(actors[0]->child(i))
            ->setDefName(eString("gpobjects\\obstacle_120_200_30\\_scripts\\Bar.def"));
    // Named for the level, found by its script.
    Actor* third = addObstacle(-4000);
    third->setName(eString("jump03"));
    third->setDefName(eString("gpObjects\\obstacle_130_200_30\\_scripts\\Przeszkoda.def"));
    scene->attachChild(third, -1);
    scene->attachChild(horse.get(), -1);
    auto* foal = new Actor;
    foal->setName(eString("c_foal_crossed01"));
    scene->attachChild(foal, -1);
    auto* gates = new Actor;
    gates->setName(eString("T_messanger01"));
    scene->attachChild(gates, -1);

    // begin() searches the scene and fills the global table, not the fixture's own table, so the
    // sources collected by addObstacle play no part here.
    state.begin(scene.get(), horse.get(), &course);
    EXPECT_FALSE(state.checkIfFreeJumping);
    EXPECT_EQ(state.followActor, nullptr);
    EXPECT_EQ(state.gatesActor, gates);
    ASSERT_EQ(theHorseObstacles().count(), 3);
    EXPECT_GT(theHorseObstacles()[1].courseParam, theHorseObstacles()[0].courseParam);
    EXPECT_EQ(theHorseObstacles()[2].actor, third);
    // The name "jump03" holds no size, so the 130 can only come from the script's path.
    EXPECT_EQ(theHorseObstacles()[2].heightClass, 130);
    EXPECT_EQ(theHorseFoals(), std::vector<Actor*>{foal});

    eRef<Actor> other(new Actor);
    other->setName(eString("horse02"));
    scene->attachChild(other.get(), -1);
    eHorseCourse second;
    second.begin(scene.get(), other.get(), &course);
    EXPECT_TRUE(second.checkIfFreeJumping) << "only \"$hero\" rides the course";
    EXPECT_EQ(second.followActor, horse.get());
    // The records hold the zones of the horse that updated last; each horse takes its own back
    // before it reads them, whatever order the two update in.
    state.updateZones();
    second.updateZones();
    EXPECT_NEAR(theHorseObstacles()[0].zoneEnd, 1503.0f, 1e-3f) << "the follower jumps freely, zones to 1670";
    EXPECT_EQ(theHorseObstacles()[2].heightClass, 130) << "the follower leaves the level's class";
    state.takeOwnZones();
    EXPECT_NEAR(theHorseObstacles()[0].zoneEnd, 603.0f, 1e-3f);
    EXPECT_NEAR(theHorseObstacles()[0].zoneStart, 238.5f, 1e-3f);
    second.takeOwnZones();
    EXPECT_NEAR(theHorseObstacles()[0].zoneEnd, 1503.0f, 1e-3f);
    // The same check with the hero updating last: the follower still gets its own 1503 back, not
    // the hero's 603.
    state.updateZones();
    second.takeOwnZones();
    EXPECT_NEAR(theHorseObstacles()[0].zoneEnd, 1503.0f, 1e-3f);

    state.placeOnCourse(&course, ePoint3(0, 2500, 0));
    // From 5000 down to 2500 is 2500 of 10000 units, which gives 0.25.
    EXPECT_NEAR(state.courseParam, 0.25f, 1e-3f);
    EXPECT_NEAR(state.courseDirection.y, -1.0f, 1e-4f);

    // The call is static and belongs to no single horse: it empties the shared lists even though
    // both courses still exist.
    eHorseCourse::end();
    EXPECT_TRUE(theHorseObstacles().isEmpty());
    EXPECT_TRUE(theHorseFoals().empty());

    // Without obstacles or a course, the hero has nothing to free-jump over either.
    eRef<eTransform> empty(new eTransform(eString("test01"), nullptr));
    eHorseCourse lone;
    lone.begin(empty.get(), horse.get(), nullptr);
    EXPECT_FALSE(lone.checkIfFreeJumping);
}

} // namespace
