/*
 * These tests run the hero's movement against floors, walls and ceilings built from triangles, and
 * check where the hero ends up and what the physics and the history report. Some call a single
 * calculation directly, such as the sub-step count or gravity. The others start a physics gadget
 * through the fixture, run whole frames and compare positions with sums worked out by hand. Where
 * the animation must not matter, a scripted movement supplies the same motion for each frame. A
 * recording rail and an extra box stand in for the spline and the precipice watch, and both must
 * be handed to the physics before the frames that use them.
 */
#include "engine/scene/core/scene.h"
#include "gadgets/hero/extra_albox.h"
#include "gadgets/hero/hero_shape.h"
#include "gadgets/hero/physics.h"
#include "gadgets/hero/tests/movement_fixture.h"
#include "lang/boxes.h"
#include "lang/msg.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float PI = 3.1415927f;

// A free movement whose motion is given from outside.
class ScriptedMotion : public ePhysics {
public:
    // Both results are needed: the proposed pose goes into srpNew, counted from where the frame
    // began, and the same motion is returned. Only the position is written, so the rotation stays
    // as it was.
    ePoint3 computeMotion() override {
        srpNew.position = srpBefore.position + next;
        return next;
    }
    // Stays in force for each later frame until a test changes it; the zero default makes the hero
    // stand still.
    ePoint3 next{0.0f, 0.0f, 0.0f};
};

TEST(PhysicsSteps, SubStepsFollowTheLongerPartOfTheMotion) {
    struct Case {
        ePoint3 motion;
        bool spline;
        bool stuckWithGravity;
        int expected;
    };
    // A motion of zero still gives one step, and 300 gives no more than the 5 that 45 gives, so
    // the count is capped. The spline flag brings the first motion down from 5 to 1, while being
    // stuck with gravity raises a motion of 1 to 10.
    const Case cases[] = {
        {{45, 0, 100}, false, false, 5}, {{5, 0, 0}, false, false, 1},   {{0, 0, 0}, false, false, 1},
        {{0, 21, 0}, false, false, 3},   {{0, 0, -61}, false, false, 3}, {{300, 0, 0}, false, false, 5},
        {{45, 0, 100}, true, false, 1},  {{1, 0, 0}, false, true, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ePhysics::subStepCount(c.motion, c.spline, c.stuckWithGravity), c.expected)
            << c.motion.x << " " << c.motion.y << " " << c.motion.z;
    // Over these rates the count is twice the frame step, so each sub-step covers half a unit of
    // it: 1.5 gives 3.
    EXPECT_EQ(ePhysics::rateSubSteps(0.5f), 1);
    EXPECT_EQ(ePhysics::rateSubSteps(1.0f), 2);
    EXPECT_EQ(ePhysics::rateSubSteps(1.5f), 3);
    EXPECT_EQ(ePhysics::rateSubSteps(2.0f), 4);
}

TEST(PhysicsSteps, TheTurnSplitSeparatesYawFromTheTilts) {
    struct Case {
        ePoint3 axis;
        float yaw, tiltX, tiltY;
    };
    const Case cases[] = {
        {{0, 0, 1}, 0.3f, 0.0f, 0.0f},
        {{1, 0, 0}, 0.0f, 0.3f, 0.0f},
        {{0, 1, 0}, 0.0f, 0.0f, 0.3f},
    };
    // Each turn of 0.3 is about a single axis, so it must show up whole in one angle and leave the
    // other two at zero.
    for (const Case& c : cases) {
        eTurnAngles split = splitTurn(eQuat::fromAxisAngle(c.axis, 0.3f));
        EXPECT_NEAR(split.yaw, c.yaw, 1e-5f);
        EXPECT_NEAR(split.tiltX, c.tiltX, 1e-5f);
        EXPECT_NEAR(split.tiltY, c.tiltY, 1e-5f);
    }
    // A turn of more than a quarter circle must keep its sign and size in the yaw alone, rather
    // than come back as a smaller yaw mixed with tilts.
    eTurnAngles behind = splitTurn(eQuat::fromAxisAngle(ePoint3(0, 0, 1), -3.0f));
    EXPECT_NEAR(behind.yaw, -3.0f, 1e-5f) << "wrapped, not folded";
}

TEST_F(MovementTest, FallingFasterThanTheLimitKills) {
    struct Case {
        float vz;
        bool kill;
    };
    // Gravity 1 and no drag: the speed grows by exactly 1 in the frame.
    const Case cases[] = {{-77.5f, false}, {-77.85f, false}, {-78.0f, true}, {-100.0f, true}};
    // One gadget serves all the cases, so the loop sets the ground type, the speed and the pose
    // again after each restart. applyGravity is called directly, with no frame run to fill in
    // srpNew.
    auto* physics = start(new ePhysics, ePoint3(0, 0, 5000));
    physics->gravity = 1.0f;
    physics->dragCoeff = 0.0f;
    for (const Case& c : cases) {
        physics->restart();
        history->groundType = -1;
        actor->motionVector = ePoint3(0, 0, c.vz);
        physics->srpNew = actor->getLocalSRP();
        physics->applyGravity();
        EXPECT_NEAR(actor->motionVector.z, c.vz - 1.0f, 1e-5f);
        // The speed after gravity decides: -77.85 becomes -78.85 and survives, while -78 becomes
        // -79 and kills.
        EXPECT_EQ(physics->isToKill, c.kill) << c.vz;
    }
}

TEST_F(MovementTest, TurningIsLimitedByTheYawRateAndLeavesTheTiltsAlone) {
    addFloor(0.0f);
    auto* physics = start(new ePhysics);
    pad->setLeftStick(1.0f, 0.0f);
    // turnTowards is called outside a frame, so the pose it starts from has to be put into srpNew
    // first.
    physics->srpNew = actor->getLocalSRP();
    // A quarter turn is far more than one call may cover, so the result shows the limit and not
    // the arrival at the target.
    eQuat target = eQuat::fromAxisAngle(ePoint3(0, 0, 1), PI / 2);
    eQuat turned = physics->turnTowards(target);
    eTurnAngles split = splitTurn(turned);
    EXPECT_GT(split.yaw, 0.0f) << "towards the target";
    EXPECT_LE(split.yaw, physics->maxYawVelocity + 1e-6f);
    EXPECT_NEAR(split.tiltX, 0.0f, 1e-6f);
    EXPECT_NEAR(split.tiltY, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(physics->getYawVel(), physics->maxYawVelocity) << "the rate is clamped";

    // With the stick idle the yaw is not driven: the rate only decays.
    pad->setLeftStick(0.0f, 0.0f);
    // The first half left the rate at its maximum. Without this reset the decaying remainder would
    // still turn the hero and hide whether the idle stick drives anything.
    history->yawRate = 0.0f;
    physics->srpNew = actor->getLocalSRP();
    eTurnAngles idle = splitTurn(physics->turnTowards(target));
    EXPECT_NEAR(idle.yaw, 0.0f, 1e-6f);
}

TEST_F(MovementTest, AWalkOnTheFloorKeepsTheFeetOnItAndReportsTheGround) {
    eTriMesh* floor = addFloor(0.0f);
    auto* physics = start(new ePhysics);
    physics->constVel = 5.0f;
    // Ten frames at 5 units each give the 50 units checked below, along y only.
    frames(10);
    EXPECT_NEAR(position().x, 0.0f, 1e-3f);
    EXPECT_NEAR(position().y, -50.0f, 1e-3f) << "forward is local -y";
    EXPECT_NEAR(position().z, 0.0f, 1e-3f);
    EXPECT_EQ(history->groundType, 0);
    EXPECT_EQ(history->getGroundNode(), floor);
    // Needs at least two frames on the same floor, which the ten above provide.
    EXPECT_EQ(history->getGroundNodePrev(), floor) << "the ground of the frame before";
    EXPECT_EQ(history->groundMaterial, &floor->getMaterial()->surface);
    // The motion vector holds the movement of one frame, not the total of the walk.
    EXPECT_NEAR(actor->motionVector.y, -5.0f, 1e-3f);
    EXPECT_NEAR(physics->overGroundHeight, 0.0f, 1e-3f);
}

TEST_F(MovementTest, AWallStopsTheWalkUnlessCollisionIsOff) {
    addFloor(0.0f);
    addWallFacingPlusY(-40.0f);
    auto* physics = start(new ePhysics);
    physics->constVel = 5.0f;
    // Unhindered, 20 frames would reach y = -100. The wall at -40 stops the hero after about two
    // of them, and the rest check that pushing on neither creeps through nor climbs.
    frames(20);
    // The shape's radius keeps its axis 30 from the wall.
    EXPECT_NEAR(position().y, -10.0f, 0.5f);
    EXPECT_TRUE(physics->isActorMovingIntoWall());
    EXPECT_NEAR(position().z, 0.0f, 1e-3f);

    physics->collision = false;
    // From about -10, ten more frames of 5 lead to about -60, well past the wall at -40.
    frames(10);
    EXPECT_LT(position().y, -55.0f) << "through the wall on root motion alone";
}

TEST_F(MovementTest, AHeroWedgedUnderALowCeilingDoesNotMove) {
    addFloor(0.0f);
    // A solid ceiling lower than the shape's 115, facing down.
    addTriangles({{-1000, -1000, 100},
                  {1000, 1000, 100},
                  {1000, -1000, 100},
                  {-1000, -1000, 100},
                  {-1000, 1000, 100},
                  {1000, 1000, 100}});
    auto* physics = start(new ScriptedMotion, ePoint3(0, 0, 0));
    // The sideways motion is given up whole, not shortened: the hero must be back at the start in
    // both x and y.
    physics->next = ePoint3(7, 3, 0);
    frames(1);
    EXPECT_NEAR(position().x, 0.0f, 1e-4f);
    EXPECT_NEAR(position().y, 0.0f, 1e-4f);
}

TEST_F(MovementTest, TheGroundHeightAnswersTheStatusAndNoGroundIsAThousand) {
    auto* physics = start(new ScriptedMotion, ePoint3(0, 0, 100));
    frames(1);
    EXPECT_FLOAT_EQ(physics->overGroundHeight, 1000.0f);
    // The status compares strictly against the limit it is given, so 999 lies just under the 1000
    // that stands for no ground.
    eRef<eFloat> limit(new eFloat(999.0f));
    EXPECT_TRUE(physics->status(eString("overGroundHeightGT"), limit));

    addFloor(0.0f);
    // The hero ends this frame at 90, yet the height reads 100, because it is taken from the pose
    // before the motion.
    physics->next = ePoint3(0, 0, -10);
    frames(1);
    EXPECT_NEAR(physics->overGroundHeight, 100.0f, 1e-3f) << "measured from where the frame began";
    eRef<eFloat> rim(new eFloat(35.0f));
    // With the height forced to 0 a plain comparison would deny both limits. The flag makes
    // exactly 35 answer yes, and 34 still goes by the height.
    physics->overGroundHeight = 0.0f;
    physics->precipiceGround = true;
    EXPECT_TRUE(physics->status(eString("overGroundHeightGT"), rim)) << "the precipice question";
    eRef<eFloat> other(new eFloat(34.0f));
    EXPECT_FALSE(physics->status(eString("overGroundHeightGT"), other));
}

// A hero falling 5 a frame from 0 with an extra box that its movement asks the precipice question.
class PrecipiceWatch : public MovementTest {
protected:
    void SetUp() override {
        MovementTest::SetUp();
        scene = new eScene;
        extra = new eExtraAlbox;
        // The scene exists before the box begins, and its collision manager's requests are
        // processed afterwards, so the box is set up before a test runs its first frame.
        extra->begin(actor, nullptr);
        scene->collisionMgr().processRequests();
    }
    void TearDown() override {
        // The box needs the actor to end, so it leaves before the base fixture takes its own
        // things down.
        extra->end(actor, nullptr);
        MovementTest::TearDown();
    }
    ScriptedMotion* fall() {
        // After n frames the hero is at -5n as long as nothing stops it, which the tests use to
        // place floors and count frames.
        auto* physics = start(new ScriptedMotion, ePoint3(0, 0, 0));
        physics->extraAlbox = extra.get();
        physics->next = ePoint3(0, 0, -5);
        return physics;
    }
    long raised() const {
        // Counts from the start of the test, since nothing here empties the received list; an
        // event raised twice would therefore show.
        return std::count(actor->received.begin(), actor->received.end(), "intoPrecipiceFall");
    }

    // Declared before the box, so it is destroyed after it.
    eRef<eScene> scene;
    eRef<eExtraAlbox> extra;
};

// Nothing below starts the fall timer, which raises "intoPrecipiceFall" at maxPrecipiceFallingTime.
TEST_F(PrecipiceWatch, NothingBelowRaisesThePrecipiceFallAfterTheFallingTime) {
    ScriptedMotion* physics = fall();
    // Checks both sides of the boundary: silent through frame 34, raised once in frame 35.
    frames(34);
    EXPECT_EQ(physics->precipiceState, eExtraAlbox::NOTHING_BELOW);
    EXPECT_EQ(raised(), 0);
    frames(1);
    EXPECT_EQ(raised(), 1);
}

// A PRECIPICE surface within 100 below ends the watch for the fall: no timer, no event.
TEST_F(PrecipiceWatch, APrecipiceSurfaceCloseBelowEndsTheWatch) {
    extra->box()->addCollider(addFloor(-50.0f, 0x12, 100.0f)->getALBox());
    ScriptedMotion* physics = fall();
    // Longer than the 35 frames that raise the event when nothing is below, so the silence is due
    // to the marked surface 50 below the start.
    frames(40);
    EXPECT_EQ(physics->precipiceState, eExtraAlbox::PRECIPICE_ABOVE);
    EXPECT_EQ(raised(), 0);
}

// The freeze lasts for the marked fall only: a hero that lands and later falls where nothing is
// below is watched again.
TEST_F(PrecipiceWatch, ALandingEndsTheFreezeOfAMarkedPrecipice) {
    extra->box()->addCollider(addFloor(-50.0f, 0x12, 100.0f)->getALBox());
    ScriptedMotion* physics = fall();
    // Four frames bring the hero to -20, still above the marker at -50, so the state is set by the
    // marker alone before the floor is added.
    frames(4);
    ASSERT_EQ(physics->precipiceState, eExtraAlbox::PRECIPICE_ABOVE);
    addFloor(-40.0f, 0, 100.0f);
    // The floor at -40 is reached four frames later; the others keep pushing down and must leave
    // the hero standing there.
    frames(10);
    ASSERT_NEAR(position().z, -40.0f, 1e-3f);
    EXPECT_EQ(physics->precipiceState, 0) << "standing again";

    // Far from the floor and the marker: nothing below.
    actor->placeAt(ePoint3(3000, 0, -40), eQuat::identity());
    frames(1);
    EXPECT_EQ(physics->precipiceState, eExtraAlbox::NOTHING_BELOW);
    // Together with the frame above this makes 35, the same count as for a first fall, so the
    // timer started afresh.
    frames(34);
    EXPECT_EQ(raised(), 1);
}

TEST_F(MovementTest, AFallEndsOnTheGround) {
    addFloor(0.0f);
    auto* physics = start(new ScriptedMotion, ePoint3(0, 0, 60));
    physics->next = ePoint3(0, 0, -45);
    // The first frame ends at 15; the second would end at -30 and must be cut short at the floor.
    frames(2);
    EXPECT_NEAR(position().z, 0.0f, 1e-3f);
    EXPECT_EQ(history->groundType, 0);
}

TEST_F(MovementTest, AShapeTheActorCarriesIsKeptAndOneIsBuiltOtherwise) {
    auto* own = new eHShape();
    own->beginEdit();
    own->setBase(5.0f, 0.0f);
    own->endEdit();
    actor->attachChild(own);
    start(new ePhysics);
    // Two checks are needed: one shape among the children shows that no second was attached, and
    // the pointer shows that the collision uses the actor's own.
    int shapes = 0;
    for (int i = 0; i < actor->childCount(); ++i)
        shapes += dynamic_cast<eHShape*>(actor->child(i)) != nullptr;
    EXPECT_EQ(shapes, 1);
    EXPECT_EQ(gadget->collisionAction().getShape(), own);
}

TEST_F(MovementTest, TheBuiltShapeFollowsTheHistoryProperties) {
    start(new ePhysics);
    eHShape* shape = gadget->collisionAction().getShape();
    // Stops the test here, since the lines below read through the pointer.
    ASSERT_NE(shape, nullptr);
    // The tests above rely on these sizes: 115 does not fit under a ceiling at 100, and a radius
    // of 30 stops the hero 30 from a wall.
    EXPECT_FLOAT_EQ(shape->getTotalHeight(), 115.0f);
    EXPECT_FLOAT_EQ(shape->getSectionTopRadius(0), 30.0f);
    EXPECT_FLOAT_EQ(shape->getSectionTopRadius(2), 0.0f);
}

TEST_F(MovementTest, BeginNamesTheMissingCompanion) {
    eRef<ePhysics> physics(new ePhysics);
    physics->setCompanions(nullptr, pad);
    std::string message = fatalMessage([&] { physics->begin(actor, nullptr); });
    EXPECT_NE(message.find("Need eHistory..."), std::string::npos) << message;
    // end() is also called after a begin() that failed, so it has to cope with a gadget that never
    // got its companions.
    physics->end(actor, nullptr);

    eRef<ePhysics> noPad(new ePhysics);
    noPad->setCompanions(history.get(), nullptr);
    message = fatalMessage([&] { noPad->begin(actor, nullptr); });
    EXPECT_NE(message.find("Need ePadGadget..."), std::string::npos) << message;
    noPad->end(actor, nullptr);
}

TEST_F(MovementTest, WhileDisabledTheActorIsLeftAlone) {
    addFloor(0.0f);
    auto* physics = start(new ePhysics);
    physics->constVel = 5.0f;
    physics->disabled = true;
    // Calls the update directly; if it were not disabled, a constant velocity of 5 would move the
    // hero along y.
    physics->update(actor->animation());
    EXPECT_FLOAT_EQ(position().y, 0.0f);
}

} // namespace

namespace {

// A rail along x = 0 that records what the movement hands it; a step back puts the hero at backY.
class RailAtXZero : public eRefCounter, public eHeroSplineConstraint {
public:
    // Corrects x only and leaves y and z as the physics proposed them, so a test can tell the
    // rail's share of a move from the physics' share.
    void constrainToSpline(ePoint3& position, const ePoint3& motion) override {
        motions.push_back(motion);
        position.x = 0.0f;
    }
    void stepBack(ePoint3& position) override {
        ++stepsBack;
        position.x = 0.0f;
        position.y = backY;
    }
    // Holds one entry for each call, in order, so its size shows how often the physics asked the
    // rail.
    std::vector<ePoint3> motions;
    int stepsBack = 0;
    float backY = 0.0f;
};

// Goes through the message, as a script would. The result must be 1 even when the argument is null
// or no spline, because such a message is still handled.
void handOver(eBasePhysics& physics, eRefCounter* argument) {
    eRefMsg set(eString("setSplineExtension"), argument);
    EXPECT_EQ(physics.handleMsg(&set), 1);
}

TEST_F(MovementTest, ASplineExtensionPlacesTheWholeMoveInOneStepUntilTheRestart) {
    addFloor(0.0f);
    auto* physics = start(new ScriptedMotion, ePoint3(10, 0, 0));
    eRef<RailAtXZero> rail(new RailAtXZero);
    handOver(*physics, rail.get());
    ASSERT_EQ(physics->splineExtension(), rail.get());
    // Long enough for five sub-steps without the rail.
    physics->next = ePoint3(30, -30, 0);
    frames(1);
    // Then, maybe, the collision's correction.
    ASSERT_GE(rail->motions.size(), 1u);
    // Split into five, the first entry would be a fifth of this motion.
    EXPECT_EQ(rail->motions[0], ePoint3(30, -30, 0)) << "one sub-step on a spline";
    // The hero started at x = 10 and would be at 40 without the rail.
    EXPECT_NEAR(position().x, 0.0f, 1e-4f);
    EXPECT_NEAR(position().y, -30.0f, 1e-3f);
    EXPECT_NEAR(position().z, 0.0f, 1e-3f) << "the height stays the physics' own";

    physics->restart();
    EXPECT_EQ(physics->splineExtension(), nullptr);
    const std::size_t told = rail->motions.size();
    // With the rail let go the same motion counts in full: x goes from 0 to 30 and the rail hears
    // nothing more.
    frames(1);
    EXPECT_EQ(rail->motions.size(), told);
    EXPECT_NEAR(position().x, 30.0f, 1e-3f);
}

TEST_F(MovementTest, OnlyASplineConstraintIsTakenAndAnythingElseLetsTheHeroGo) {
    auto* physics = start(new ScriptedMotion);
    eRef<RailAtXZero> rail(new RailAtXZero);
    handOver(*physics, rail.get());
    handOver(*physics, pad.get());
    EXPECT_EQ(physics->splineExtension(), nullptr) << "a gadget that is no spline";
    // Taken again before the null, so that the empty result below comes from letting go and not
    // from the refusal above.
    handOver(*physics, rail.get());
    handOver(*physics, nullptr);
    EXPECT_EQ(physics->splineExtension(), nullptr);
}

TEST_F(MovementTest, AHeroWedgedOnASplineIsStoppedByTheSpline) {
    addFloor(0.0f);
    addTriangles({{-1000, -1000, 100},
                  {1000, 1000, 100},
                  {1000, -1000, 100},
                  {-1000, -1000, 100},
                  {-1000, 1000, 100},
                  {1000, 1000, 100}});
    auto* physics = start(new ScriptedMotion, ePoint3(10, 0, 0));
    eRef<RailAtXZero> rail(new RailAtXZero);
    // Neither the start at y = 0 nor the proposed y = 3, so only the rail's own step back can
    // produce it.
    rail->backY = -12.0f;
    handOver(*physics, rail.get());
    physics->next = ePoint3(7, 3, 0);
    frames(1);
    EXPECT_GE(rail->stepsBack, 1);
    EXPECT_NEAR(position().x, 0.0f, 1e-4f);
    EXPECT_NEAR(position().y, -12.0f, 1e-4f) << "where the spline steps back to";
}

} // namespace
