/*
 * Exercises a horse's life from begin through restart, respawn and end, by building riders with
 * the HorseTest fixture and reading the state straight from the horse's fields. Tests that need a
 * standing horse lay the ground first, since a restart sets the horse down on it. A respawn joins
 * three things: the horse's course progress, its course spline and the obstacle table shared by
 * the process. That table, the global settings and the debug key counts outlive a test, so a test
 * that changes one puts it back before it ends.
 */
#include "data/global_settings.h"

#include "engine/anim/spline3d.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/world/ode_chassis.h"
#include "gadgets/hero/tests/horse_fixture.h"
#include "platform/debug_keys.h"

#include <cmath>
#include <string>

namespace {

// What the horse cannot do without stops the level with the name of what is missing.
TEST_F(HorseTest, AMissingCompanionOrBoneIsNamed) {
    // leftOut names the bone the horse is built without; null leaves the skeleton whole, so that
    // the history is what is missing.
    struct Case {
        const char* leftOut;
        bool noHistory;
        const char* message;
    };
    // The name reported need not be the bone's own: without LeftShoulder the message says
    // Left_Clavicle.
    const Case cases[] = {
        {nullptr, true, "Need eHistory..."},
        {"LeftShoulder", false, "Left_Clavicle"},
        {"RightShoulder", false, "Right_Clavicle"},
        {"Spine1", false, "Spine1"},
        {"tail01", false, "xform 'tail01' not found."},
        {"RightToe_end", false, "xform 'RightToe_end' not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Rider& r = makeHorse("$hero", ePoint3(0, 0, 0), c.leftOut);
        if (c.noHistory)
            r.horse->setCompanions(nullptr, nullptr, nullptr);
        // begin is called directly below, not through the fixture's begin(r), so the flag is set
        // by hand.
        r.begun = true;
        std::string message = fatalMessage([&] { r.horse->begin(r.actor, nullptr); });
        // The first line of the report is compared; with no newline, find gives npos and substr
        // keeps the whole message.
        EXPECT_EQ(message.substr(0, message.find('\n')), c.message);
        // The horse never began: the next one still gets index 0.
        EXPECT_EQ(eOde_horse::horseCounter(), 0);
        endRiders();
    }
}

// One end resets the numbering although b is still running: c gets 0, where a counter merely
// stepped down from 2 would give 1.
TEST_F(HorseTest, HorsesAreNumberedFromZeroAgainAfterAnEnd) {
    addGround(0.0f);
    Rider& a = makeHorse("$hero", ePoint3(0, 0, 0));
    Rider& b = makeHorse("rival", ePoint3(1000, 0, 0));
    EXPECT_EQ(begin(a)->getHorseIndex(), 0);
    EXPECT_EQ(begin(b)->getHorseIndex(), 1);
    EXPECT_EQ(eOde_horse::horseCounter(), 2);
    a.horse->end(a.actor, nullptr);
    a.begun = false;
    Rider& c = makeHorse("third", ePoint3(-1000, 0, 0));
    EXPECT_EQ(begin(c)->getHorseIndex(), 0);
}

// The contact tables hold five horses: a sixth is refused before it takes an index past them.
TEST_F(HorseTest, ASixthHorseIsRefused) {
    addGround(0.0f);
    // The five stand 600 apart along x, from 0 to 2400, and each takes the index of its turn.
    for (int i = 0; i < eOde_horse::MAX_HORSES; ++i)
        EXPECT_EQ(begin(makeHorse("rival", ePoint3(600.0f * float(i), 0, 0)))->getHorseIndex(), i);
    Rider& sixth = makeHorse("rival", ePoint3(-600, 0, 0));
    sixth.begun = true;
    std::string message = fatalMessage([&] { sixth.horse->begin(sixth.actor, nullptr); });
    EXPECT_EQ(message.substr(0, message.find('\n')),
              "Too many horses: 6 begun, the physics world has contact rows for 5.");
    // The message counts the refused horse, 6, but the counter stays at 5, because the check comes
    // before the increment.
    EXPECT_EQ(eOde_horse::horseCounter(), eOde_horse::MAX_HORSES);
}

TEST_F(HorseTest, RestartPutsTheHorseOnTheGroundUnderItsActor) {
    // The starting height of 900 is dropped: the actor lands on the ground at 40 and the body 100
    // above it, at 140, while x stays 300.
    addGround(40.0f);
    eOde_horse* horse = startHorse("$hero", ePoint3(300, 200, 900));
    EXPECT_NEAR(horse->getBodyPosition().z, 140.0f, 1e-3f);
    EXPECT_NEAR(riders.back().actor->getLocalSRP().position.z, 40.0f, 1e-3f);
    EXPECT_NEAR(horse->getBodyPosition().x, 300.0f, 1e-3f);
    // A restart leaves the horse unsettled until the first update after it.
    EXPECT_FALSE(horse->settled);
    EXPECT_EQ(horse->plotTimer, 100.0f);
    EXPECT_EQ(horse->wallDistance, 500.0f);
    EXPECT_EQ(horse->vibrationTimer, -100.0f);
    horse->update(nullptr);
    EXPECT_TRUE(horse->settled);
}

// Expert mode needs the motion-remote switch and the hardest level; easy mode is level 0.
TEST_F(HorseTest, TheDifficultyAndTheRemoteSwitchSetTheModesEveryUpdate) {
    struct Case {
        bool wii;
        int difficulty;
        bool expert;
        bool easy;
    };
    const Case cases[] = {
        {false, 0, false, true}, {false, 2, false, false}, {true, 2, true, false}, {true, 1, false, false}};
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    // The old values are kept here and put back at the end. The loop checks with EXPECT, which
    // goes on after a failure, so the restoring lines are still reached.
    const bool wii = theGlobalSettings.wii;
    const int difficulty = theGlobalSettings.difficulty;
    // One horse runs through the cases in turn, so the expert mode set by the third has to be
    // cleared by the fourth, where the switch is on but difficulty 1 gives neither mode.
    for (const Case& c : cases) {
        theGlobalSettings.wii = c.wii;
        theGlobalSettings.difficulty = c.difficulty;
        horse->update(nullptr);
        EXPECT_EQ(horse->isWii, c.wii);
        EXPECT_EQ(horse->isExpertMode, c.expert) << c.wii << " " << c.difficulty;
        EXPECT_EQ(horse->isEnableEasyMode, c.easy) << c.wii << " " << c.difficulty;
    }
    theGlobalSettings.wii = wii;
    theGlobalSettings.difficulty = difficulty;
}

TEST_F(HorseTest, RestartAttributesKeepsTheCourseProgressAndRestsTheSprings) {
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    // Non-zero values go in first, so that what the restart keeps can be told from what it wipes.
    horse->course.nextObstacle = 2;
    horse->course.penaltyPoints = 4;
    horse->course.numRightJump = 1;
    horse->_maxVelocityXY = 12.0f;
    horse->turnAngle = 0.3f;
    horse->spineAngle = 0.2f;
    horse->isBraking = true;
    horse->settled = true;
    horse->restartAttributes();
    EXPECT_EQ(horse->course.nextObstacle, 2);
    EXPECT_EQ(horse->course.penaltyPoints, 4);
    EXPECT_EQ(horse->course.numRightJump, 1);
    EXPECT_EQ(horse->_maxVelocityXY, 12.0f);
    EXPECT_EQ(horse->turnAngle, 0.0f);
    EXPECT_EQ(horse->spineAngle, 0.0f);
    EXPECT_FALSE(horse->isBraking);
    EXPECT_FALSE(horse->settled);
}

// A straight course spline along -y from (0, 2000) to (0, -2000).
eBezierSplineNode* addCourse(eGroup* parent) {
    auto* node = new eBezierSplineNode(eString("spline"), parent);
    eRef<eSpline3D> spline(new eSpline3D);
    // The outer control points coincide with the knots and the inner ones lie at y 1000 and -1000,
    // so the curve is symmetric about the origin and parameter 0.5 falls on (0, 0, 0).
    spline->addKnot(ePoint3(0, 2000, 0), ePoint3(0, 2000, 0), ePoint3(0, 1000, 0), eString(""));
    spline->addKnot(ePoint3(0, -2000, 0), ePoint3(0, -1000, 0), ePoint3(0, -2000, 0), eString(""));
    spline->computeLength();
    node->splines().push(spline);
    return node;
}

TEST_F(HorseTest, RespawnWithEveryObstaclePassedLeavesTheHorseWhereItIs) {
    addGround(0.0f);
    eOde_horse* horse = startHorse("$hero", ePoint3(500, 300, 0));
    horse->courseSpline = addCourse(level);
    frame(horse, 3);
    ePoint3 before = horse->getBodyPosition();
    // A marker: a respawn that rests the springs zeroes this angle. With no obstacle left ahead,
    // neither the angle nor the body may change.
    horse->turnAngle = 0.2f;
    horse->restartAfterRespawn();
    EXPECT_EQ((horse->getBodyPosition() - before).length(), 0.0f);
    EXPECT_EQ(horse->turnAngle, 0.2f);
}

// Two obstacles on a straight course along -y from (0, 6000) to (0, -6000): the first at y 3000, the
// second at y. The respawn before the second goes 3000 back from it when they stand more than 3200
// apart along the course, else 400 past the first's far side.
TEST_F(HorseTest, RespawnGoesBackBeforeTheNextObstacleOrPastThePreviousOne) {
    struct Case {
        float second;
        bool pastFirst;
    };
    // With the second at -1000 the two are 4000 apart, so the respawn is at -1000 + 3000 = 2000.
    // At 1000 they are 2000 apart, and it is at 3000 - 30 - 400 = 2570.
    const Case cases[] = {{-1000.0f, false}, {1000.0f, true}};
    addGround(0.0f, 7000.0f);
    eOde_horse* horse = startHorse("$hero", ePoint3(0, 5000, 0));
    auto* node = new eBezierSplineNode(eString("spline"), level);
    eRef<eSpline3D> spline(new eSpline3D);
    spline->addKnot(ePoint3(0, 6000, 0), ePoint3(0, 6000, 0), ePoint3(0, 2000, 0), eString(""));
    spline->addKnot(ePoint3(0, -6000, 0), ePoint3(0, -2000, 0), ePoint3(0, -6000, 0), eString(""));
    spline->computeLength();
    node->splines().push(spline);
    horse->courseSpline = node;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        // These references keep the actors alive while the table built from the bare pointers is
        // in use.
        std::vector<eRef<Actor>> obstacles;
        std::vector<eObstacleSource> sources;
        for (float y : {3000.0f, c.second}) {
            eRef<Actor> o(new Actor);
            o->setName(eString("gpobjects\\obstacle_120_200_30"));
            o->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, y, 0)));
            o->setVisible(true);
            sources.push_back({o.get(), o->getName(), o->getName()});
            obstacles.push_back(o);
        }
        eHorseObstacleTable& table = theHorseObstacles();
        table.build(sources, &node->splines(), horse->course.zones, false, "course01");
        ASSERT_EQ(table.count(), 2);
        // Index 1 puts the obstacle at y 3000 behind the horse and makes c.second the one to
        // respawn before.
        horse->course.nextObstacle = 1;
        horse->turnAngle = 0.2f;
        horse->restartAfterRespawn();
        float expected = c.pastFirst ? 3000.0f - table[0].depth - 400.0f : c.second + 3000.0f;
        EXPECT_NEAR(horse->course.coursePoint.y, expected, 2.0f);
        EXPECT_NEAR(horse->course.coursePoint.x, 0.0f, 1e-3f);
        // The horse's own forward is -y, so an unturned horse faces along this course. A dot
        // product above 0.99 allows about 8 degrees.
        ePoint3 forward = horse->getBodyRotation().rotate(ePoint3(0, -1, 0));
        EXPECT_GT(forward.dot(ePoint3(0, -1, 0)), 0.99f) << "facing along the course";
        EXPECT_EQ(horse->turnAngle, 0.0f) << "the attempt's state is back at rest";
        EXPECT_EQ(horse->course.nextObstacle, 1) << "the progress stays";
        // This round's actors are released when the loop body ends, so the table is emptied before
        // that.
        table.clear();
    }
}

TEST_F(HorseTest, PlacingOnTheCourseFacesAlongItWithTheBodyOnTheGround) {
    // The third argument slopes the ground along y: its height is 0.1 y, which the check of body.z
    // relies on.
    addGround(0.0f, 3000.0f, 0.1f);
    eOde_horse* horse = startHorse("$hero", ePoint3(500, 300, 0));
    horse->courseSpline = addCourse(level);
    horse->placeOnCourse(0.5f);
    // The point is y 0, so the ground is taken at y -80 and y 100. The middle is y 10, where the
    // ground is 1 high.
    ePoint3 point = horse->courseSpline->getLocalPoint(0.5f);
    ePoint3 body = horse->getBodyPosition();
    EXPECT_NEAR(body.x, point.x, 1e-2f);
    // Midway between the ground points 80 ahead and 100 behind.
    EXPECT_NEAR(body.y, point.y + 10.0f, 0.5f);
    // The body itself is put on the ground; the ground hold lifts it once settled.
    EXPECT_NEAR(body.z, 0.1f * body.y, 0.5f);
    ePoint3 forward = horse->getBodyRotation().rotate(ePoint3(0, -1, 0));
    EXPECT_GT(forward.dot(ePoint3(0, -1, 0)), 0.99f);
    EXPECT_EQ(horse->getBodyVelocity().length(), 0.0f);
}

} // namespace

namespace {

TEST_F(HorseTest, TheFinishDebugKeySendsKoniecOnceUntilTheRestart) {
    addGround(0.0f);
    eOde_horse* horse = startHorse();
    HorseActor* actor = riders.back().actor.get();
    setDebugKeyCount('b', 1);
    horse->update(nullptr);
    // The key is still toggled at this second update, yet nothing more is sent.
    horse->update(nullptr);
    EXPECT_EQ(actor->count("koniec"), 1);
    // The restart clears the key itself, so the update after it finds no toggle to answer and the
    // count stays 1.
    horse->restart();
    EXPECT_FALSE(isDebugKeyToggled('b'));
    horse->update(nullptr);
    EXPECT_EQ(actor->count("koniec"), 1);
    clearDebugKeyCounts();
}

} // namespace
