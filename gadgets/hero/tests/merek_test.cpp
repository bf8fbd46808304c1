// The hero collision action against small fixtures: the vertical probe, the walls with their push
// and corners, the surface kinds' hurt and destroy rules, the shape nodes and the collision
// gadgets, and input that is not a number.
#include "engine/scene/nodes/cyl_node.h"
#include "gadgets/hero/item_services.h"
#include "gadgets/hero/merek.h"
#include "gadgets/hero/merek_tracers.h"
#include "gadgets/hero/tests/movement_fixture.h"
#include "gadgets/hero/walking_physics.h"
#include "script/runtime/gadgets/collision_gadgets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Stays walkable on steeper slopes than kind 0: the slope test accepts it at 60 degrees and not at
// 70, where kind 0 passes at 30 and fails at 40.
constexpr std::uint32_t SWAMP_FLOOR = 0x40000004;
// A wall of this kind sends the hurt notice but does not push the hero out, unlike HURT_OBJECT,
// which does both.
constexpr std::uint32_t HURT_GROUND = 0x20000006;
constexpr std::uint32_t HURT_OBJECT = 0x20000007;
// An ordinary solid surface until the installed item services report the jump attack; then it is
// touched but no longer blocks.
constexpr std::uint32_t DESTROYABLE = 0x80000000;
constexpr float PI = 3.14159265f;

// A hero making a jump attack.
class JumpAttack : public eHeroItemServices {
public:
    // The collision code reads this through the services set with setHeroItemServices; 8 is the
    // value that makes it treat destroyable material as breakable.
    int attackType(Actor*) override { return 8; }
};

// A collision cylinder standing at a chosen place.
class PlacedCylinder : public eCollisionCylinder {
public:
    ePoint3 getPosition() override { return at; }
    ePoint3 at{0.0f, 0.0f, 0.0f};
};

// Leaves the hero's colliders when it is destroyed: the hero's walk over them must not mind.
class LeavingActor : public RecordingActor {
public:
    // The box is taken out while the message is being handled, which changes the collider list the
    // hero has just walked. The base class then records the message, so the test can still count
    // it.
    int handleMsg(eMsg* msg) override {
        if (msg->name() == "destroy" && heroBox)
            heroBox->removeCollider(getALBox());
        return RecordingActor::handleMsg(msg);
    }
    // Left null, the actor stays in the list and merely records.
    eALBox* heroBox = nullptr;
};

int count(const std::vector<std::string>& names, const std::string& name) {
    return int(std::count(names.begin(), names.end(), name));
}

// Gives the hero a three-section shape and runs the collision action without any movement gadget,
// so a test sees the raw contacts, push and ground values. Colliders reach the query through the
// hero's own box, which is why the helpers and tests add to or empty that box.
class MerekTest : public MovementTest {
protected:
    void SetUp() override {
        MovementTest::SetUp();
        // The hero's shape: feet 15 below a cone up to radius 30 at 40, a cylinder to 95 and a cone
        // to a point at 115.
        shape = new eHShape();
        shape->beginEdit();
        shape->setBase(15.0f, 0.0f);
        // Each section gives its end radius and its height, stacked from the base: 15 + 25 = 40,
        // 40 + 55 = 95, 95 + 20 = 115. Most expected numbers below depend on these, so a change
        // here means reworking them.
        shape->setSection(0, 30.0f, 25.0f);
        shape->setSection(1, 30.0f, 55.0f);
        shape->setSection(2, 0.0f, 20.0f);
        shape->endEdit();
        actor->attachChild(shape);
        merek.attachToActor(actor, history.get());
        merek.horizontalEdgesOnly = false;
    }
    void TearDown() override {
        // A test's JumpAttack is a local of its body and is gone by now, so the registered pointer
        // must be cleared before another query can read it.
        setHeroItemServices(nullptr);
        MovementTest::TearDown();
    }
    // Takes every collider out of the hero's box.
    void clearLevel() {
        eALBox* box = actor->getALBox();
        // Runs from the last entry down, because each removal shortens the list and would shift
        // the entries still to come. The nodes stay in the level; they are just no longer
        // colliders.
        for (int i = box->colliders().count() - 1; i >= 0; --i)
            box->removeCollider(box->colliders()[i]->getALBox());
    }
    // The order matters: the position is set first, beginQuery clears the previous results, the
    // walk finds ground and ceiling and gathers shapes, and the contacts are collected last.
    // resolveWalls and computeGroundCorrection work on these results, so they are called after it.
    void query(const ePoint3& at) {
        merek.setPosition(at);
        merek.beginQuery();
        merek.iterateColliders(actor->getALBox());
        merek.collectContacts();
    }
    // A vertical wall from plan point p to q, z -100 to 300.
    eTriMesh* addWall(ePoint3 p, ePoint3 q, std::uint32_t kind = 0) {
        // The right-hand normal lies to the right of the way from p to q. Going from x = 1000 to x
        // = -1000, as the straight walls below do, it points to +y, at the hero.
        ePoint3 a(p.x, p.y, -100), b(q.x, q.y, -100), c(q.x, q.y, 300), d(p.x, p.y, 300);
        return addTriangles({a, b, c, a, c, d}, kind);
    }
    // A plane through (0, 0, z) rising at angle degrees towards +x.
    void addSlope(float z, float degrees, std::uint32_t kind = 0) {
        // The height gained over the 500 units from the axis to the edge, about 289 at 30 degrees.
        // The plane keeps height z at x = 0, so the ground under the hero is at z for any angle
        // below 90.
        float t = std::tan(degrees * PI / 180.0f) * 500.0f;
        addTriangles({{-500, -500, z - t},
                      {500, -500, z + t},
                      {500, 500, z + t},
                      {-500, -500, z - t},
                      {500, 500, z + t},
                      {-500, 500, z - t}},
                     kind);
    }

    eRef<eHShape> shape;
    eMerekIA merek;
};

TEST_F(MerekTest, GroundBelowIsWalkableUnderItsKindsSlopeLimitAndSnapsDown) {
    struct Case {
        float degrees;
        // Class 1 is ground the hero can stand on, class 2 ground too steep for its kind.
        std::uint32_t kind;
        int groundClass;
    } cases[] = {{0, 0, 1}, {30, 0, 1}, {40, 0, 2}, {60, SWAMP_FLOOR, 1}, {70, SWAMP_FLOOR, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        clearLevel();
        addSlope(-20.0f, c.degrees, c.kind);
        query(ePoint3(0, 0, 0));
        EXPECT_EQ(merek.groundClass, c.groundClass);
        EXPECT_NEAR(merek.groundPoint.z, -20.0f, 0.01f);
        // Read before the correction, the kind is that of the surface found, even a steep one. The
        // correction below may replace it with -1.
        EXPECT_EQ(merek.getGroundKind(), std::int32_t(c.kind));
        merek.computeGroundCorrection(ePoint3(0, 0, 0), 0.0f, -1, 30.0f);
        if (c.groundClass == 1) {
            // The correction is the signed way to the ground: from 0 down to -20.
            EXPECT_NEAR(merek.getGroundCorrection().z, -20.0f, 0.01f);
            EXPECT_EQ(merek.getGroundKind(), std::int32_t(c.kind));
        } else {
            EXPECT_EQ(merek.getGroundKind(), -1) << "a steep floor 20 below is out of reach of the slide";
        }
    }
}

TEST_F(MerekTest, AFlatLedgeAtMidHeightIsAStepThatLiftsOnlyWhenUnder30) {
    addFloor(40.0f);
    query(ePoint3(0, 0, 0));
    EXPECT_EQ(merek.midClass, 1);
    EXPECT_NEAR(merek.midPoint.z, 40.0f, 0.01f);
    // From height 0 the ledge is 40 up, more than the limit of 30, so there is no lift.
    merek.computeGroundCorrection(ePoint3(0, 0, 0), 0.0f, 0, 30.0f);
    EXPECT_EQ(merek.getGroundCorrection().z, 0.0f);
    // The query is not repeated: the same recorded ledge is measured from a position 15 higher,
    // and 40 - 15 = 25 is within the limit.
    merek.computeGroundCorrection(ePoint3(0, 0, 15), 0.0f, 0, 30.0f);
    EXPECT_NEAR(merek.getGroundCorrection().z, 25.0f, 0.01f);
}

TEST_F(MerekTest, TheHigherFloorAndTheLowerCeilingWinAndCeilingsStartAt60) {
    // Four planes made the same way; height alone decides which serve as ground and which as
    // ceiling. Both winners are added second, so keeping the first one found would fail.
    addFloor(-30.0f);
    addFloor(-10.0f);
    addFloor(150.0f);
    addFloor(120.0f);
    query(ePoint3(0, 0, 0));
    EXPECT_NEAR(merek.groundPoint.z, -10.0f, 0.01f);
    ePoint3 ceiling;
    EXPECT_TRUE(merek.getCeilingPoint(ceiling));
    EXPECT_NEAR(ceiling.z, 120.0f, 0.01f);

    struct Case {
        float z;
        bool ceiling;
    } cases[] = {{59.0f, false}, {60.0f, true}};
    for (const Case& c : cases) {
        clearLevel();
        addFloor(c.z);
        query(ePoint3(0, 0, 0));
        EXPECT_EQ(merek.hasCeiling, c.ceiling) << c.z;
        // A plane is one or the other: at 59 it is a mid-height surface, at 60 a ceiling.
        EXPECT_EQ(merek.midClass != 0, !c.ceiling) << c.z;
    }
}

TEST_F(MerekTest, NearlyFlatTrianglesAreNoWallsAndVerticalOnesNoGround) {
    // Tilted so that |n.z| is about 0.96, through the shape's sections.
    addSlope(50.0f, 16.0f);
    query(ePoint3(0, 0, 0));
    EXPECT_EQ(merek.getContactCount(), 0);
    // Zero here means that the triangles were dropped before the wall test, not tested and found
    // to miss.
    EXPECT_EQ(merek.trianglesTested, 0);

    clearLevel();
    // A vertical triangle standing on the axis.
    addTriangles({{-50, 0, -50}, {50, 0, -50}, {0, 0, 150}});
    query(ePoint3(0, 0, 0));
    EXPECT_EQ(merek.groundClass, 0);
    EXPECT_EQ(merek.midClass, 0);
    EXPECT_FALSE(merek.hasCeiling);
}

TEST_F(MerekTest, AWallPushesOutToTheSectionRadiusInPlan) {
    struct Case {
        float distance;
        float push;
    } cases[] = {{30.0f, 0.0f}, {40.0f, 0.0f}, {20.0f, 10.0f}, {5.0f, 25.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        clearLevel();
        addWall(ePoint3(1000, -c.distance, 0), ePoint3(-1000, -c.distance, 0));
        query(ePoint3(0, 0, 0));
        merek.resolveWalls(ePoint3(0, 0, 0), 0.0f, 0.0f);
        EXPECT_FALSE(merek.isCornered());
        EXPECT_NEAR(merek.getPushOut().x, 0.0f, 0.01f);
        EXPECT_NEAR(merek.getPushOut().y, c.push, 0.01f);
        EXPECT_EQ(merek.getPushOut().z, 0.0f);
    }
}

TEST_F(MerekTest, AWedgeCornersTheHeroAndSlidesItAlongTheBisector) {
    // Two walls meeting at (0, 40) at 60 degrees, each 20 from the axis.
    const ePoint3 apex(0, 40, 0);
    // Each wall runs 30 degrees off the y axis, so its distance from the origin is 40 * sin 30 =
    // 20. That is inside the radius of 30, and the two pushes work against each other in x.
    addWall(apex, apex + ePoint3(-500, -866, 0));
    addWall(apex + ePoint3(500, -866, 0), apex);
    query(ePoint3(0, 0, 0));
    merek.resolveWalls(ePoint3(0, 0, 0), 0.0f, 0.0f);
    ASSERT_TRUE(merek.isCornered());
    ePoint3 slide = merek.getPushOut();
    // When cornered, the push-out is a direction of length 1 and not a distance, so a caller has
    // to ask isCornered before using it. It points out of the open side of the wedge, towards -y.
    EXPECT_NEAR(slide.length(), 1.0f, 0.001f);
    EXPECT_NEAR(slide.x, 0.0f, 0.01f);
    EXPECT_LT(slide.y, -0.9f);
}

TEST_F(MerekTest, HurtingWallsSendTheirNoticeAndOnlyHurtObjectPushes) {
    struct Case {
        std::uint32_t kind;
        float push;
    } cases[] = {{HURT_GROUND, 0.0f}, {HURT_OBJECT, 10.0f}, {0, 10.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        clearLevel();
        // The actor is the same in each row, so notices of the row before must not be counted.
        actor->received.clear();
        addWall(ePoint3(1000, -20, 0), ePoint3(-1000, -20, 0), c.kind);
        query(ePoint3(0, 0, 0));
        merek.resolveWalls(ePoint3(0, 0, 0), 0.0f, 0.0f);
        EXPECT_NEAR(merek.getPushOut().y, c.push, 0.01f);
        // Checks that a notice came, not how many, as the wall consists of two triangles.
        EXPECT_EQ(count(actor->received, "decrease_energy_position") > 0, c.kind != 0);
        EXPECT_EQ(merek.isTouched(c.kind), true);
    }
}

TEST_F(MerekTest, AJumpAttackPassesThroughDestroyableMaterialAndTouchesIt) {
    JumpAttack attack;
    setHeroItemServices(&attack);
    addWall(ePoint3(1000, -20, 0), ePoint3(-1000, -20, 0), DESTROYABLE);
    // A floor as well as a wall, because ground and wall contacts are found by separate steps and
    // both have to let the attack through.
    addFloor(-10.0f, DESTROYABLE);
    query(ePoint3(0, 0, 0));
    EXPECT_EQ(merek.getContactCount(), 0);
    EXPECT_EQ(merek.groundClass, 0);
    // Passing through still leaves the kind marked as touched.
    EXPECT_TRUE(merek.isTouched(DESTROYABLE));

    setHeroItemServices(nullptr);
    query(ePoint3(0, 0, 0));
    EXPECT_GT(merek.getContactCount(), 0) << "without the attack the box is a wall";
}

TEST_F(MerekTest, TheSeventeenthGadgetContactOverruns) {
    merek.setPosition(ePoint3(0, 0, 0));
    merek.beginQuery();
    eMerekContact record;
    merek.makeGadgetContact(record, ePoint3(0, 1, 0), ePoint3(0, 0, 50), 10.0f, 30.0f);
    testing::internal::CaptureStdout();
    // The same record fills all slots, which also shows that equal contacts are not merged.
    for (int i = 0; i < eMerekIA::GADGET_SLOTS; ++i)
        merek.addGadgetContact(record);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    // One more than fits: it is dropped with a message, and the count stays at the limit.
    merek.addGadgetContact(record);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "overrun\n");
    EXPECT_EQ(merek.getGadgetCount(), eMerekIA::GADGET_SLOTS);
    // The record: a vertical edge of 100 through the point moved by the distance against n.
    EXPECT_NEAR((record.b - record.a).length(), 100.0f, 0.001f);
    // The point's y of 0 minus the distance of 10 along the normal (0, 1, 0).
    EXPECT_NEAR(record.a.y, -10.0f, 0.001f);
    EXPECT_EQ(record.flags, 5u);
}

TEST_F(MerekTest, KindsOutsideTheFlagTableReadAsNormalWithOneWarning) {
    addFloor(-10.0f, 0x0FFFFFFF);
    testing::internal::CaptureStdout();
    // Two queries over the same floor, so a warning given once per query would show up twice.
    query(ePoint3(0, 0, 0));
    query(ePoint3(0, 0, 0));
    std::string out = testing::internal::GetCapturedStdout();
    // The unknown kind is replaced by 0, and the floor then counts as ordinary walkable ground.
    EXPECT_EQ(merek.getGroundKind(), 0);
    EXPECT_EQ(merek.groundClass, 1);
    size_t first = out.find("WARNING");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find("WARNING", first + 1), std::string::npos) << out;
    EXPECT_NE(out.find("mesh"), std::string::npos) << out;
}

TEST_F(MerekTest, NonFiniteTrianglesAndPositionsAreSkipped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Every ordered comparison with NaN is false, so a check written as "skip if outside" would
    // let this triangle through.
    addTriangles({{nan, -50, -10}, {50, -50, -10}, {0, 50, -10}});
    addTriangles({{-50, -50, inf}, {50, -50, -10}, {0, 50, -10}});
    // Degenerate: all three on one point, and on one line.
    addTriangles({{0, 0, -10}, {0, 0, -10}, {0, 0, -10}, {-50, -20, 0}, {0, -20, 50}, {50, -20, 100}});
    query(ePoint3(0, 0, 0));
    merek.resolveWalls(ePoint3(0, 0, 0), 0.0f, 0.0f);
    EXPECT_EQ(merek.groundClass, 0);
    EXPECT_EQ(merek.getContactCount(), 0);

    // A floor that a query at the origin would find, so finding no ground below is due to the NaN
    // position. The correction and the wall step must cope with that position too.
    addFloor(-10.0f);
    query(ePoint3(nan, 0, 0));
    merek.computeGroundCorrection(merek.getPosition(), 0.0f, -1, 30.0f);
    merek.resolveWalls(merek.getPosition(), 0.0f, 0.0f);
    EXPECT_EQ(merek.groundClass, 0);
    EXPECT_EQ(merek.getContactCount(), 0);
}

TEST_F(MerekTest, ACylinderNodeUnderAJumpAttackOnDestroyableIsDestroyedWithoutContacts) {
    eRef<LeavingActor> target(new LeavingActor);
    target->setName(eString("post"));
    // Needed before the attack: without it the actor would stay in the hero's list when told to
    // destroy itself.
    target->heroBox = actor->getALBox();
    target->setNoCollideFlags(0);
    const float bounds[6] = {-100, -100, 0, 100, 100, 200};
    new eALBox(target, bounds);
    auto* frame = new eTransform(eString("frame"), target.get());
    // The post's axis is at y = -40 and its radius is 30, so its near side is at y = -10, well
    // inside the hero's radius of 30.
    frame->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, -40, 0)));
    auto* post = new eCylNode(30.0f, 150.0f);
    eRef<eMaterial> material(new eMaterial());
    material->surface.kind = DESTROYABLE;
    post->setMaterial(material);
    frame->attachChild(post);
    for (eNode* node : {static_cast<eNode*>(frame), static_cast<eNode*>(post)}) {
        node->setEnabled(true);
        node->setNoCollideFlags(0);
    }
    // The box belongs to the actor, not to the post, so the query reaches the cylinder by going
    // down from the actor through the frame.
    actor->getALBox()->addCollider(target->getALBox());

    query(ePoint3(0, 0, 0));
    merek.resolveWalls(ePoint3(0, 0, 0), 0.0f, 0.0f);
    EXPECT_GT(merek.getContactCount(), 0);
    EXPECT_GT(merek.getPushOut().y, 0.0f) << "the post pushes the hero away";
    // An ordinary query on destroyable material is a plain collision and sends nothing.
    EXPECT_EQ(count(target->received, "destroy"), 0);

    JumpAttack attack;
    setHeroItemServices(&attack);
    query(ePoint3(0, 0, 0));
    EXPECT_EQ(merek.getContactCount(), 0);
    EXPECT_TRUE(merek.isTouched(DESTROYABLE));
    // Sent once the walk is over; the post then left the hero's colliders.
    EXPECT_EQ(count(target->received, "destroy"), 1);
    EXPECT_EQ(actor->getALBox()->colliders().count(), 0);
}

// A cylinder node of radius 30 and height 150 standing in the level with its base at at.
eCylNode* addPost(eTransform* level, eALBox* heroBox, const eSRP& at) {
    // The frame carries the pose. A test can move the post later by setting the world pose of its
    // parent transform.
    auto* frame = new eTransform(eString("frame"), level);
    frame->setWorldSRP(at);
    auto* post = new eCylNode(30.0f, 150.0f);
    frame->attachChild(post);
    post->setEnabled(true);
    post->setNoCollideFlags(0);
    const float bounds[6] = {-200, -200, -200, 200, 200, 200};
    // The box is made on the node itself, so getALBox below returns this one and clearLevel can
    // take the post out again.
    new eALBox(post, bounds);
    heroBox->addCollider(post->getALBox());
    return post;
}

TEST(MerekTracers, TheCylinderTraceKeepsTheHitNearestInPlanInWorldSpace) {
    // A cylinder of radius 10 and height 20, scaled by 2 and turned a quarter about z, at (100, 0, 0):
    // in the world radius 20, height 40.
    const eSRP world(2.0f, eQuat::fromAxisAngle16(ePoint3(0, 0, 1), 16384), ePoint3(100, 0, 0));
    struct Case {
        // From outside, the side is hit at 100 - 20 = 80. A trace starting on the axis hits the
        // same side from within at 120, with the normal still pointing outwards. The misses stay
        // close to the edge: 41 is just over the top at 40, and 79 ends 1 short of the side.
        const char* name;
        ePoint3 from, to;
        bool found;
        ePoint3 point, normal;
    } cases[] = {
        {"the side, from outside", {0, 0, 10}, {100, 0, 10}, true, {80, 0, 10}, {-1, 0, 0}},
        {"the side, from the axis outwards", {100, 0, 10}, {150, 0, 10}, true, {120, 0, 10}, {1, 0, 0}},
        {"the top cap, from above", {105, 0, 60}, {105, 0, 30}, true, {105, 0, 40}, {0, 0, 1}},
        {"above the top", {0, 0, 41}, {200, 0, 41}, false, {}, {}},
        {"beside the cylinder", {0, 30, 10}, {200, 30, 10}, false, {}, {}},
        {"short of the side", {0, 0, 10}, {79, 0, 10}, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Distances measured from the trace's start.
        eTraceCylinderAndGetClosest trace(c.from, world);
        // Radius and height are given unscaled; the world pose passed to the constructor scales
        // them to 20 and 40.
        trace.trace(c.from, c.to, 10.0f, 20.0f);
        ASSERT_EQ(trace.found, c.found);
        if (!c.found)
            continue;
        EXPECT_NEAR((trace.nearestPoint - c.point).length(), 0.0f, 0.01f);
        EXPECT_NEAR((trace.nearestNormal - c.normal).length(), 0.0f, 0.01f);
    }

    // Over two traces the nearer hit in plan stays, whichever came first.
    eTraceCylinderAndGetClosest trace(ePoint3(0, 0, 0), world);
    trace.trace(ePoint3(100, -100, 10), ePoint3(100, 0, 10), 10.0f, 20.0f);
    trace.trace(ePoint3(0, 0, 10), ePoint3(100, 0, 10), 10.0f, 20.0f);
    trace.trace(ePoint3(100, 100, 10), ePoint3(100, 0, 10), 10.0f, 20.0f);
    // Measured in plan: the hit is 10 above the origin, and with the height included the distance
    // would be 80.6.
    EXPECT_NEAR(trace.nearestDistance, 80.0f, 0.01f);
    EXPECT_NEAR(trace.nearestPoint.x, 80.0f, 0.01f);
}

TEST_F(MerekTest, TheVerticalCylinderTraceRecordsCapsOrFindsADestroyUnderTheFeet) {
    clearLevel();
    // Its top 20 below the feet, its bottom 150 below that, out of the trace's reach.
    eCylNode* post =
        addPost(level.get(), actor->getALBox(), eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, -170)));
    // The trace is run by hand here rather than through query, so the position and the reset have
    // to be given first.
    merek.setPosition(ePoint3(0, 0, 0));
    merek.beginQuery();
    eDIACyilinderTrace trace(merek, ePoint3(0, 0, -100), ePoint3(0, 0, 200), ePoint3(0, 0, 0), false);
    EXPECT_TRUE(trace.run(post));
    EXPECT_EQ(merek.groundClass, 1);
    EXPECT_NEAR(merek.groundPoint.z, -20.0f, 0.01f);
    EXPECT_FALSE(trace.destroyFound());

    // Under the destroy switch the same cap is a destroy and nothing is recorded; a cap more than 1
    // above the feet is not.
    for (float top : {-20.0f, 0.5f, 1.5f}) {
        SCOPED_TRACE(top);
        // The post is 150 high, so its base goes 150 below the wanted top.
        post->getParentTransform()->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, top - 150.0f)));
        // Clears the ground recorded by the trace before, which would otherwise break the check
        // for no ground below.
        merek.beginQuery();
        eDIACyilinderTrace destroy(merek, ePoint3(0, 0, -100), ePoint3(0, 0, 200), ePoint3(0, 0, 0), true);
        destroy.run(post);
        EXPECT_EQ(destroy.destroyFound(), top < 1.0f);
        // Holds for the cap at 1.5 too: under the destroy switch a cap that is too high for a
        // destroy is not recorded as ground either.
        EXPECT_EQ(merek.groundClass, 0);
    }
}

TEST_F(MerekTest, ACylinderNodeBesideTheHeroPushesItToTheSectionRadiusFromItsSide) {
    clearLevel();
    // Upright, and tilted 30 degrees about x: the side nearest the hero lies within the sections'
    // radius of 30 in plan either way.
    struct Case {
        const char* name;
        eQuat rotation;
        ePoint3 base;
    } cases[] = {
        {"upright", eQuat::identity(), ePoint3(50, 0, 0)},
        {"tilted", eQuat::fromAxisAngle16(ePoint3(1, 0, 0), 65536 / 12), ePoint3(50, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearLevel();
        addPost(level.get(), actor->getALBox(), eSRP(1.0f, c.rotation, c.base));
        query(ePoint3(0, 0, 0));
        merek.resolveWalls(ePoint3(0, 0, 0), 0.0f, 0.0f);
        ASSERT_GT(merek.getGadgetCount(), 0);
        // The post must meet the bottom cone or the cylinder section, so each contact has to carry
        // at least one of those two flags.
        for (int i = 0; i < merek.getContactCount(); ++i)
            EXPECT_TRUE(eMerekIA::contact(i).flags & (eMerekContact::SECTION0 | eMerekContact::SECTION1));
        EXPECT_LT(merek.getPushOut().x, -1.0f) << "pushed away from the post";
        EXPECT_NEAR(merek.getPushOut().z, 0.0f, 0.0001f);
    }
    // The upright one pushes exactly to 30 from its side.
    clearLevel();
    addPost(level.get(), actor->getALBox(), eSRP(1.0f, eQuat::identity(), ePoint3(50, 0, 0)));
    query(ePoint3(0, 0, 0));
    merek.resolveWalls(ePoint3(0, 0, 0), 0.0f, 0.0f);
    // The near side is at 50 - 30 = 20, and 30 - 20 = 10 is missing.
    EXPECT_NEAR(merek.getPushOut().x, -10.0f, 0.01f);
    EXPECT_NEAR(merek.getPushOut().y, 0.0f, 0.01f);
    // Out of reach: no contact.
    clearLevel();
    // The near side is now at 31, just past the radius of 30.
    addPost(level.get(), actor->getALBox(), eSRP(1.0f, eQuat::identity(), ePoint3(61, 0, 0)));
    query(ePoint3(0, 0, 0));
    EXPECT_EQ(merek.getGadgetCount(), 0);
}

TEST_F(MerekTest, ACollisionCylinderToStandOnGivesItsFacesOnlyUnderTheAxis) {
    eRef<RecordingActor> owner(new RecordingActor);
    owner->setNoCollideFlags(0);
    const float bounds[6] = {-200, -200, -200, 200, 200, 200};
    new eALBox(owner, bounds);
    eRef<PlacedCylinder> gadget(new PlacedCylinder);
    gadget->r = 50.0f;
    gadget->h = 20.0f;
    gadget->heroResponse = 1;
    gadget->canStandOn = 1;
    owner->addCollisionGadget(gadget.get());
    actor->getALBox()->addCollider(owner->getALBox());

    // Its top at 20, 5 above the bottom cone's apex, where the cone's radius is 6.
    struct Case {
        float x;
        bool faces;
        bool hit;
    } cases[] = {{0.0f, true, true},
                 {45.0f, true, true},
                 {50.0f, true, true},
                 {51.0f, false, true},
                 {57.0f, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        gadget->at = ePoint3(c.x, 0, 0);
        // Cleared for each row, so that a hit from the row before cannot pass for one here.
        gadget->_hitKinds = 0;
        query(ePoint3(0, 0, 0));
        EXPECT_EQ(merek.groundClass == 1 && std::fabs(merek.groundPoint.z - 20.0f) < 0.01f, c.faces);
        EXPECT_EQ((gadget->hitKinds() & eCollision::HIT_NORMAL) != 0, c.hit);
        // Standing on the faces adds no second contact: there is one for the side, or none.
        EXPECT_EQ(merek.getGadgetCount(), c.hit ? 1 : 0);
    }
    gadget->heroResponse = 0;
    gadget->at = ePoint3(0, 0, 0);
    query(ePoint3(0, 0, 0));
    EXPECT_EQ(merek.groundClass, 0) << "without a response nothing stands";
}

TEST_F(MerekTest, ASphereNodeWithinTheTopConesHeightMakesNoConeContact) {
    auto* frame = new eTransform(eString("frame"), level.get());
    // The ball overlaps the cone: its centre is about 4.7 from the cone's slanted side, less than
    // its radius of 5. The missing contact is therefore a rule for this section and not a miss.
    // The ball spans 99 to 109, inside the cone's 95 to 115.
    frame->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, -25, 104)));
    auto* ball = new eSphNode(5.0f);
    frame->attachChild(ball);
    ball->setEnabled(true);
    ball->setNoCollideFlags(0);
    eRef<eMaterial> material(new eMaterial());
    material->surface.kind = DESTROYABLE;
    ball->setMaterial(material);
    const float bounds[6] = {-100, -100, 0, 100, 100, 200};
    new eALBox(ball, bounds);
    actor->getALBox()->addCollider(ball->getALBox());

    testing::internal::CaptureStdout();
    // As the warning comes once per run, a test that put destroyable material on a sphere node
    // earlier in the same process would use it up and make this one fail.
    query(ePoint3(0, 0, 0));
    query(ePoint3(0, 0, 0));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(merek.getGadgetCount(), 0);
    // The warning is the run's first and only one.
    size_t first = out.find("WARNING : destroyable material on eSphNode[");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find("WARNING", first + 1), std::string::npos) << out;

    // Across the middle section's span it pushes.
    frame->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, -25, 60)));
    query(ePoint3(0, 0, 0));
    EXPECT_EQ(merek.getGadgetCount(), 1);
}

} // namespace

namespace {

// Counts what the movement tells it and turns the hero a quarter turn at each frame's end.
class CountingSink : public eRefCounter, public eHeroContactListener {
public:
    void beginFrame() override { ++frames; }
    void reportContact(const ePoint3& push, const eQuat&) override {
        ++contacts;
        // The wall lies on the hero's -y side, so it pushes towards +y.
        EXPECT_GT(push.y, 0.0f);
        // The sideways part is held to a hundredth of the push's own length, so the check is
        // equally strict for small and large pushes.
        EXPECT_NEAR(push.x, 0.0f, 0.01f * push.length());
    }
    // The rotation comes by reference, and what is written here becomes the hero's; left alone, it
    // stays as the movement made it.
    void endFrame(eQuat& rotation) override {
        ++ends;
        if (turn)
            rotation = eQuat::fromAxisAngle16(ePoint3(0, 0, 1), 16384);
    }
    bool turn = false;
    int frames = 0;
    int contacts = 0;
    int ends = 0;
};

TEST_F(MovementTest, AContactNotifierHearsTheWallContactsOfEverySubStepAndMayTurnTheHero) {
    addFloor(0.0f);
    addWallFacingPlusY(-60.0f);
    start(new eWalkingPhysics);
    eRef<CountingSink> sink(new CountingSink);
    eRefMsg set(eString("setContactNotifier"), sink.get());
    gadget->handleMsg(&set);
    // The message carries the sink as a counted object, and the gadget has to arrive at the
    // listener part of that same object.
    ASSERT_EQ(gadget->contactSink, sink.get());
    pad->setLeftStick(0.0f, -1.0f);
    frames(20);
    // Begin and end come once per frame, however many sub-steps a frame takes; contacts may come
    // several times or not at all.
    EXPECT_EQ(sink->frames, 20);
    EXPECT_EQ(sink->ends, 20);
    EXPECT_GT(sink->contacts, 0) << "the hero walks into the wall";
    // The hero's radius of 30 should hold it at y = -30; 0.1 is allowed for error.
    EXPECT_GT(position().y, -60.0f + 29.9f);

    sink->turn = true;
    frames(1);
    ePoint3 facing = actor->getLocalSRP().rotation.rotate(ePoint3(0, -1, 0));
    // A quarter turn takes -y onto the x axis. The absolute value accepts either direction along
    // it.
    EXPECT_NEAR(std::fabs(facing.x), 1.0f, 0.01f) << "the notifier's rotation is the hero's";
}

} // namespace
