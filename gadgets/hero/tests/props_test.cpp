#include "engine/scene/core/transform.h"
#include "engine/world/ode_body.h"
#include "engine/world/ode_world.h"
#include "gadgets/hero/ball_physics.h"
#include "gadgets/hero/fore_top.h"
#include "gadgets/hero/tail.h"
#include "script/runtime/actor/actor.h"
#include "testing/fatal_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr float PI = 3.1415927f;

// The world's users must all leave, so that the next test starts from a fresh world.
class PropsTest : public ::testing::Test {
protected:
    void SetUp() override {
        actor = new Actor;
        actor->setName(eString("prop"));
    }
    void TearDown() override { EXPECT_EQ(theOdeWorld().userCount(), 0) << "a test left a user behind"; }

    // A chain of transforms below the actor, each first child of the one before, 20 apart along -x.
    std::vector<eTransform*> chain(const std::vector<const char*>& names, eGroup* under = nullptr) {
        std::vector<eTransform*> bones;
        eGroup* parent = under ? under : actor.get();
        for (const char* name : names) {
            auto* bone = new eTransform(eString(name));
            bone->setSRP(
                eSRP(1.0f, eQuat::identity(), ePoint3(parent == actor.get() ? 0.0f : -20.0f, 0.0f, 0.0f)));
            parent->attachChild(bone, 0);
            bones.push_back(bone);
            parent = bone;
        }
        return bones;
    }

    // Ground of two triangles at height z, shared by the level-mesh records.
    struct Ground {
        explicit Ground(float z, float half = 5000.0f) {
            const float c[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
            for (int i = 0; i < 4; ++i)
                vertices[i] = ePoint4(c[i][0], c[i][1], z, 0.0f);
        }
        std::vector<int> list() const { return {0, 1, 2, 0, 2, 3}; }
        ePoint4 vertices[4];
    };

    eRef<Actor> actor;
};

TEST_F(PropsTest, TailSegmentTablesFollowTheChainIndex) {
    struct Case {
        int i;
        float mass;
        float radius;
    };
    const Case cases[] = {{0, 10.0f, 2.5f}, {1, 1.4f, 2.75f}, {2, 1.3f, 3.0f},
                          {3, 1.2f, 7.0f},  {6, 0.9f, 10.0f}, {14, 0.1f, 10.0f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(eTail::segmentMass(c.i), c.mass, 1e-6f) << c.i;
        EXPECT_FLOAT_EQ(eTail::segmentRadius(c.i), c.radius) << c.i;
    }
}

TEST_F(PropsTest, TailVisibilityTestsDepthAndEverySidePlane) {
    // Unit sides facing in: bottom (y up), top (y down), left (x right), right (x left), all at 1000.
    const ePlane sides[4] = {ePlane(ePoint3(0, 1, 0), 1000.0f), ePlane(ePoint3(0, -1, 0), 1000.0f),
                             ePlane(ePoint3(1, 0, 0), 1000.0f), ePlane(ePoint3(-1, 0, 0), 1000.0f)};
    struct Case {
        ePoint3 view;
        float degradation;
        bool visible;
    };
    const Case cases[] = {
        {ePoint3(0, 0, -500), 0.0f, true},
        {ePoint3(0, 0, 150), 0.0f, false},
        {ePoint3(0, 0, -1023), 0.0f, true},
        {ePoint3(0, 0, -1025), 0.0f, false},
        {ePoint3(0, 0, -3000), 2000.0f, true},
        {ePoint3(0, -1250, -500), 0.0f, true},
        // Only the bottom side rejects it: the first side takes part too.
        {ePoint3(0, -1350, -500), 0.0f, false},
        {ePoint3(0, 1350, -500), 0.0f, false},
        {ePoint3(-1350, 0, -500), 0.0f, false},
        {ePoint3(1350, 0, -500), 0.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eTail::isInView(c.view, sides, c.degradation), c.visible)
            << c.view.x << "," << c.view.y << "," << c.view.z;
}

TEST_F(PropsTest, TailOfThreeBonesHangsSwingsAndGoesBackToRestAfterAJump) {
    std::vector<eTransform*> bones = chain({"rump", "t1", "t2"});
    auto* ass = new eTransform(eString("tail"));
    actor->attachChild(ass, -1);
    eRef<eTail> tail(new eTail);
    tail->firstBoneName = eString("rump");
    tail->lastBoneName = eString("t2");
    tail->begin(actor, nullptr);
    ASSERT_EQ(tail->boneCount(), 3);
    EXPECT_EQ(tail->bone(2), bones[2]);
    EXPECT_NEAR(tail->mass(2), 1.3f, 1e-6f);
    EXPECT_FLOAT_EQ(tail->radius(1), 2.75f);
    // The private world keeps the global world alive as a sub-world.
    EXPECT_EQ(tail->privateWorld().userCount(), 1);
    EXPECT_EQ(theOdeWorld().userCount(), 1);
    EXPECT_EQ(tail->privateWorld().geomCount(), 4);
    EXPECT_EQ(tail->privateWorld().geomEntry(3).name, "zad");
    tail->restart();
    const eQuat rest = bones[1]->getLocalSRP().rotation;

    for (int frame = 0; frame < 30; ++frame)
        tail->update(nullptr);
    EXPECT_TRUE(tail->isRunning());
    // Gravity bends the chain that stood straight out: the bones turn and the tip sinks.
    EXPECT_FALSE(bones[1]->getLocalSRP().rotation.equals(rest, 1e-3f));
    EXPECT_LT(getOdeBodyPosition(tail->body(2)).z, -1.0f);
    // While running the collider pushes the spheres (category 2).
    EXPECT_EQ(getOdeGeomCategory(tail->collider()), 2u);

    // A jump of 600 units in a frame puts the chain back to rest at the new place.
    eSRP moved = actor->getLocalSRP();
    moved.position = ePoint3(600.0f, 0.0f, 0.0f);
    actor->setSRP(moved);
    tail->update(nullptr);
    EXPECT_TRUE(bones[1]->getLocalSRP().rotation.equals(rest, 1e-6f));
    EXPECT_NEAR(getOdeBodyPosition(tail->body(2)).x, 560.0f, 1e-3f);
    EXPECT_NEAR(getOdeBodyVelocity(tail->body(2)).length(), 0.0f, 1e-6f);

    tail->end(actor, nullptr);
    EXPECT_EQ(theOdeWorld().userCount(), 0);
    EXPECT_EQ(theOdeWorld().world(), nullptr);
}

TEST_F(PropsTest, TailWithoutItsBonesNamesTheMissingOne) {
    chain({"rump", "t1"});
    eRef<eTail> tail(new eTail);
    tail->firstBoneName = eString("rump");
    std::string message = fatalMessage([&] { tail->begin(actor, nullptr); });
    EXPECT_NE(message.find("xform 'Undefined bone Last' not found."), std::string::npos) << message;
    tail->end(actor, nullptr);
}

class ForeTopTest : public PropsTest {
protected:
    void SetUp() override {
        PropsTest::SetUp();
        const char* names[] = {"Bone01", "Bone02", "Bone03", "Bone04", "Bone05", "Bone06",
                               "Bone07", "Bone08", "Bone09", "Bone10", "Bone11"};
        for (const char* name : names) {
            auto* bone = new eTransform(eString(name));
            actor->attachChild(bone, -1);
        }
        top = new eForeTop;
        top->begin(actor, nullptr);
    }
    // The tip moved by delta during the last frame (its previous world SRP behind it).
    void moveTip(const ePoint3& delta) {
        eTransform* tip = top->bone(eForeTop::B11);
        eSRP now = tip->getWorldSRP();
        eSRP before = now;
        before.position = now.position - delta;
        tip->setPrevWorldSRP(before);
    }
    void holdTip() {
        eTransform* tip = top->bone(eForeTop::B11);
        tip->setPrevWorldSRP(tip->getWorldSRP());
    }
    eRef<eForeTop> top;
};

TEST_F(ForeTopTest, SubStepsFollowTheFrameRate) {
    const std::pair<float, int> cases[] = {{0.5f, 1}, {1.0f, 2}, {1.5f, 3}, {2.0f, 4}};
    for (auto [step, n] : cases) {
        holdTip();
        top->swing(step);
        EXPECT_EQ(top->lastSubSteps(), n) << step;
    }
}

TEST_F(ForeTopTest, SecondSpringSwingsForwardOnlyAndIgnoresViolentJolts) {
    // The tip jumps up by 5 units in a frame from rest: spring 2 swings the six bones about y.
    moveTip(ePoint3(0.0f, 0.0f, 5.0f));
    top->swing(1.0f);
    EXPECT_GT(top->angle2(), 0.0f);
    eQuat expected = eQuat::fromAxisAngle(ePoint3(0.0f, 1.0f, 0.0f), top->angle2());
    EXPECT_TRUE(top->bone(eForeTop::B06)->getLocalSRP().rotation.equals(expected, 1e-6f));
    eQuat mirrored = eQuat::fromAxisAngle(ePoint3(0.0f, -1.0f, 0.0f), top->angle2());
    EXPECT_TRUE(top->bone(eForeTop::B09)->getLocalSRP().rotation.equals(mirrored, 1e-6f));

    // A fall of the tip drives the angle below 0: the chain snaps back to rest.
    top->restartForeTop();
    moveTip(ePoint3(0.0f, 0.0f, -5.0f));
    top->swing(1.0f);
    EXPECT_EQ(top->angle2(), 0.0f);
    EXPECT_EQ(top->speed2(), 0.0f);

    // A vertical jolt above 10 units per frame squared does not reach spring 2 (one sub-step at
    // 60 frames a second; a second sub-step would start from the damped force).
    top->restartForeTop();
    moveTip(ePoint3(0.0f, 0.0f, 20.0f));
    top->swing(0.5f);
    EXPECT_EQ(top->angle2(), 0.0f);
}

TEST_F(ForeTopTest, SideSwayTurnsTheFirstSpringsBonesAboutZ) {
    eTransform* tip = top->bone(eForeTop::B11);
    eSRP srp = tip->getWorldSRP();
    srp.position = ePoint3(0.0f, -100.0f, 0.0f);
    tip->setWorldSRP(srp);
    moveTip(ePoint3(3.0f, 0.0f, 0.0f));
    top->swing(1.0f);
    EXPECT_NE(top->angle1(), 0.0f);
    eQuat expected = eQuat::fromAxisAngle(ePoint3(0.0f, 0.0f, 1.0f), top->angle1());
    EXPECT_TRUE(top->bone(eForeTop::B04)->getLocalSRP().rotation.equals(expected, 1e-6f));
    // Bone02 is only put back on restart.
    EXPECT_TRUE(top->bone(eForeTop::B02)->getLocalSRP().rotation.equals(eQuat::identity(), 0.0f));
}

TEST_F(ForeTopTest, AMissingBoneIsNamed) {
    eRef<Actor> bare(new Actor);
    eRef<eForeTop> other(new eForeTop);
    std::string message = fatalMessage([&] { other->begin(bare, nullptr); });
    EXPECT_NE(message.find("xform 'Bone04' not found."), std::string::npos) << message;
}

TEST_F(PropsTest, BallFallsRestsOnTheGroundAndReportsTheHorse) {
    eSRP start = actor->getLocalSRP();
    start.position = ePoint3(0.0f, 0.0f, 400.0f);
    actor->setSRP(start);
    eRef<eBallPhysics> ball(new eBallPhysics);
    ball->begin(actor, nullptr);
    eOdeWorld& world = theOdeWorld();
    Ground ground(0.0f);
    ASSERT_EQ(world.addLevelMesh(ground.vertices, 4, ground.list(), ODE_SOLID, nullptr, nullptr, "ground"),
              0);
    EXPECT_EQ(odeGeomGetId(ball->geom()), 11);
    EXPECT_EQ(odeGeomGetFlags(ball->geom()), ODE_WATER);

    for (int i = 0; i < 120; ++i)
        invokeOdeWorldStep(1.0f / 30.0f);
    EXPECT_NEAR(actor->getLocalSRP().position.z, 150.0f, 2.0f);
    EXPECT_TRUE(ball->isContactWithGround());
    EXPECT_FALSE(ball->isContactWithHorse());
    EXPECT_EQ(ball->getImpulse(), 0.0f);
    EXPECT_LT(ball->getAngularVel(), 1.0f);

    // Anything carrying the water flag counts as the horse: a horse at 600 units a second hits
    // the ball at rest with an impulse of 600.
    dxGeom* horse = createOdeSphere(world.space(), 60.0f);
    placeOdeGeom(horse, ePoint3(200.0f, 0.0f, 150.0f), eQuat::identity());
    odeGeomSetId(horse, 1);
    odeGeomSetFlags(horse, ODE_WATER);
    const ePoint3 horseVelocity(-600.0f, 0.0f, 0.0f);
    ball->setHorseVelocity(&horseVelocity);
    invokeOdeWorldStep(1.0f / 60.0f);
    EXPECT_TRUE(ball->isContactWithHorse());
    EXPECT_NEAR(ball->getImpulse(), 600.0f, 1.0f);
    ball->setHorseVelocity(nullptr);

    ball->end(actor, nullptr);
}

TEST_F(PropsTest, ImitationHumanStandsOnItsActorAndHiddenMeetsNothing) {
    eRef<eImitOdeHuman> human(new eImitOdeHuman);
    human->begin(actor, nullptr);
    eOdeWorld& world = theOdeWorld();
    EXPECT_EQ(world.geomEntry(world.geomCount() - 1).name, "geomHuman");
    eRef<Actor> other(new Actor);
    eSRP at = other->getLocalSRP();
    at.position = ePoint3(0.0f, 0.0f, 300.0f);
    other->setSRP(at);
    eRef<eBallPhysics> ball(new eBallPhysics);
    ball->begin(other, nullptr);
    // Standing: the capsule's centre 100 above the actor; the ball falls onto it.
    EXPECT_NEAR(getOdeGeomPosition(human->geom()).z, 100.0f, 1e-4f);
    bool touched = false;
    for (int i = 0; i < 20; ++i) {
        invokeOdeWorldStep(1.0f / 30.0f);
        touched = touched || ball->isContactWithHorse();
    }
    EXPECT_TRUE(touched);

    ball->restart();
    actor->setVisible(false);
    bool touchedHidden = false;
    for (int i = 0; i < 20; ++i) {
        invokeOdeWorldStep(1.0f / 30.0f);
        touchedHidden = touchedHidden || ball->isContactWithHorse();
    }
    EXPECT_FALSE(touchedHidden);
    EXPECT_FALSE(isOdeGeomEnabled(human->geom()));
    ball->end(other, nullptr);
    human->end(actor, nullptr);
}

} // namespace
