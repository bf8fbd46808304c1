/*
 * Drives the herd gadgets directly, without running a scene. Each member gets its own script,
 * actor and gadget, and begin() enters it in a record table that all members share; herd() then
 * advances one foal by a frame time, reading the others through that table. The table, the area
 * and the paddock are static and outlive a test, so the fixture sets the bounds before each one
 * and ends its members after it. Results are read from the record, the actor's local position and
 * the messages it received.
 */
#include "game/rules/horse_boids.h"
#include "game/rules/tests/gadget_test_support.h"
#include "testing/fatal_capture.h"

#include <cmath>
#include <deque>

namespace {

// Foals (eHorseBoids) and a rider's horse (a predator eBoidsBase) in a wide area whose fence line
// lies far behind them unless a test moves it.
class Herd : public SceneFixture {
protected:
    // The script is held by reference so that it lasts until the member's end() has been called
    // with it.
    struct Member {
        eRef<Script> script;
        EventActor* actor = nullptr;
        eBoidsBase* boid = nullptr;
        // Valid for members made by foal() alone; a rider's gadget is a plain eBoidsBase.
        eHorseBoids* foal() const { return static_cast<eHorseBoids*>(boid); }
    };

    void SetUp() override {
        SceneFixture::SetUp();
        eBoidsBase::area().mapMin = ePoint2(-5000.0f, -5000.0f);
        eBoidsBase::area().mapMax = ePoint2(5000.0f, 5000.0f);
        eHorseBoids::paddock().fence1 = ePoint2(-100.0f, -4000.0f);
        eHorseBoids::paddock().fence2 = ePoint2(100.0f, -4000.0f);
        eHorseBoids::paddock().insideFenceDist = 0.0f;
    }
    // Members that a test has already ended have no owner and are skipped. The others must leave
    // the shared table before their actors go, or the next test would start with their records.
    void TearDown() override {
        for (Member& m : members)
            if (m.boid->owner())
                m.boid->end(m.actor, m.script);
        members.clear();
        SceneFixture::TearDown();
    }
    // The gadget is declared before the actor is bound to the script, and its slot number then
    // finds the actor's own instance. Position and predator mark are set before begin() and
    // restart(), so the member starts with both in place.
    Member& add(const eTypeInfo* type, float x, float y, bool predator = false) {
        Member m;
        m.script = new Script(eString("boid"));
        int slot = m.script->declareGadget(m.script, eString("boid"), type);
        m.actor = makeActor(m.script, "boid");
        m.actor->placeAt(ePoint3(x, y, 0.0f), eQuat::identity());
        m.boid = static_cast<eBoidsBase*>(m.actor->gadget(slot));
        m.boid->predator = predator;
        m.boid->begin(m.actor, m.script);
        m.boid->restart();
        members.push_back(m);
        return members.back();
    }
    Member& foal(float x, float y) { return add(&eHorseBoids::typeInfo, x, y); }
    Member& rider(float x, float y) { return add(&eBoidsBase::typeInfo, x, y, true); }
    ePoint3 at(const Member& m) { return m.actor->getLocalSRP().position; }
    // Places the actor where the last update left it, as the scene's update would.
    void settle(Member& m) { m.actor->setWorldSRP(m.actor->getLocalSRP()); }

    // A deque, because add() hands out references that tests keep while they add more members;
    // push_back on a deque leaves those references valid, where a vector could move its elements.
    std::deque<Member> members;
};

// The table has no gaps: when a leaves slot 0 of a, b, c, the last record c takes that slot and b
// stays in slot 1. A record's index is thus not its position, as c keeps 2. Once the table has
// been emptied, numbering starts again at 0.
TEST_F(Herd, EndingAMemberMovesTheLastRecordIntoItsPlace) {
    Member& a = foal(0.0f, 0.0f);
    Member& b = foal(1000.0f, 0.0f);
    Member& c = foal(2000.0f, 0.0f);
    eArray<eBoidRecord>& table = eBoidsBase::table();
    ASSERT_EQ(table.count(), 3);
    a.boid->end(a.actor, a.script);
    ASSERT_EQ(table.count(), 2);
    EXPECT_EQ(table[0].actor.get(), c.actor);
    EXPECT_EQ(table[0].index, 2) << "the index is kept";
    EXPECT_EQ(table[1].actor.get(), b.actor);
    b.boid->end(b.actor, b.script);
    c.boid->end(c.actor, c.script);
    EXPECT_EQ(table.capacity(), 0) << "the last member frees the table";
    Member& d = foal(0.0f, 0.0f);
    EXPECT_EQ(d.boid->getBoid().index, 0);
    EXPECT_EQ(d.boid->getBoid().classId, 0x5EB0DC0u);
    EXPECT_EQ(rider(0.0f, 0.0f).boid->getBoid().classId, 0x7132D88u);
}

TEST_F(Herd, OrdersAndPause) {
    Member& a = foal(0.0f, 0.0f);
    eBoidRecord& record = a.boid->getBoid();
    EXPECT_EQ(record.animationState, eBoidsBase::STAND);
    EXPECT_EQ(record.command, eBoidsBase::NO_COMMAND);
    a.boid->pause();
    a.boid->run();
    EXPECT_TRUE(record.paused) << "only restart clears it";
    EXPECT_EQ(record.command, eBoidsBase::RUN);
    // 99 is above the running speed, so the record gets velocityRun instead.
    a.foal()->setInitialVelocity(99.0f);
    EXPECT_EQ(record.speed, a.boid->velocityRun);
    a.boid->restart();
    EXPECT_FALSE(record.paused);
    EXPECT_EQ(record.speed, 0.0f);
}

TEST_F(Herd, AGadgetWithoutARecordIsFatal) {
    // This gadget never went through begin(), so it has no record in the table for herd() to work
    // on.
    eRef<eHorseBoids> loose = new eHorseBoids;
    EXPECT_NE(fatalMessage([&] { loose->herd(1.0f); }).find("getBoid() error!"), std::string::npos);
}

TEST_F(Herd, StepsAreHalfFramesAndAnUpdateTakesAtMostTwoFrames) {
    struct Case {
        std::vector<float> dts;
        int steps;
        float left;
    };
    // Time is used up in steps of 0.5 and the remainder waits for the next call. An update of 5.0
    // is cut to 2.0, which gives 4 steps and leaves nothing; 0.3 twice makes 0.6, one step with
    // 0.1 left.
    const Case cases[] = {
        {{0.3f}, 0, 0.3f}, {{5.0f}, 4, 0.0f}, {{1.0f}, 2, 0.0f}, {{0.3f, 0.3f}, 1, 0.1f}, {{0.7f}, 1, 0.2f},
    };
    Member& a = foal(0.0f, 0.0f);
    for (const Case& c : cases) {
        // Clears the time left over from the case before, which would otherwise add to this one.
        a.boid->restart();
        for (float dt : c.dts)
            a.foal()->herd(dt);
        EXPECT_EQ(a.foal()->lastStepCount(), c.steps) << c.dts.size() << " " << c.dts[0];
        EXPECT_NEAR(a.foal()->timeAccumulator(), c.left, 1e-6f);
    }
}

TEST_F(Herd, MatesAreThoseStrictlyWithinMateDistance) {
    for (float distance : {399.0f, 400.0f}) {
        SCOPED_TRACE(distance);
        Member& a = foal(0.0f, 0.0f);
        Member& b = foal(distance, 0.0f);
        // Both foals lie on the x axis, so cohesion and separation act along x; a heading with y
        // above zero can come from alignment alone.
        b.boid->getBoid().direction = ePoint3(0.0f, 1.0f, 0.0f);
        a.foal()->herd(0.5f);
        const ePoint3 heading = a.boid->getBoid().direction;
        if (distance < 400.0f)
            EXPECT_GT(heading.y, 0.0f) << "b's heading aligns a's";
        else
            EXPECT_EQ(heading, ePoint3(0.0f, 0.0f, 0.0f)) << "alone, without a predator: no wish to turn";
        // The second distance needs a table without the first pair, so the members are ended here
        // as TearDown would do it.
        for (Member& m : members)
            m.boid->end(m.actor, m.script);
        members.clear();
        scene->clear();
    }
}

TEST_F(Herd, TwoFoalsCloserThanOneUnitPushByTheirRawDifference) {
    Member& a = foal(0.0f, 0.0f);
    foal(0.5f, 0.0f);
    // With cohesion and alignment off, separation alone shapes the heading, and a factor of 1 lets
    // it take effect in one step. The push is -0.5 × 350 / 2 = -87.5 along x, which as a unit
    // heading is -1.
    a.boid->cohesion = 0.0f;
    a.boid->alignment = 0.0f;
    a.boid->dirInterpolationFactor = 1.0f;
    a.foal()->herd(0.5f);
    // Separation (-0.5, 0) × 350, halved, not divided by the squared distance.
    EXPECT_NEAR(a.boid->getBoid().direction.x, -1.0f, 1e-6f);
}

TEST_F(Herd, CrossingTheFenceLineCompletesTheFoalOnce) {
    eHorseBoids::paddock().fence1 = ePoint2(-100.0f, 0.0f);
    Member& a = foal(0.0f, -10.0f);
    Member& b = foal(3000.0f, 3000.0f);
    rider(4000.0f, 4000.0f);
    a.boid->getBoid().direction = ePoint3(1.0f, 0.0f, 0.0f);
    // Drops the messages received during setup, so the count below covers this update alone.
    a.actor->events.clear();
    testing::internal::CaptureStdout();
    a.foal()->herd(2.0f);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("foalCompleted!"), std::string::npos);
    // Two frames make four steps, all of them beyond the fence, yet the message goes out once.
    EXPECT_EQ(std::count(a.actor->events.begin(), a.actor->events.end(), "foalCompleted"), 1);
    EXPECT_TRUE(a.foal()->isFoalCompleted());
    EXPECT_EQ(a.boid->getBoid().direction, ePoint3(1.0f, 0.0f, 0.0f)) << "no turning just past the line";
    EXPECT_EQ(a.foal()->timeBeyondFence(), 2.0f);
    // The counts are shared by the herd, so b sees that one foal of two is left although a was the
    // one updated.
    EXPECT_EQ(b.foal()->getNumFoals(), 1);
    EXPECT_EQ(b.foal()->getMaxNumFoals(), 2) << "the rider is no foal";
    EXPECT_LE(at(a).y, 0.0f) << "kept on the far side";
}

TEST_F(Herd, AFoalFacingTheNearPredatorStandsStill) {
    Member& a = foal(0.0f, 0.0f);
    rider(0.0f, 100.0f);
    a.foal()->setInitialVelocity(10.0f);
    // Starts in a run so that standing still is a change of state, which is what sends beginStand.
    a.foal()->setInitialState(eBoidsBase::RUN);
    a.boid->getBoid().direction = ePoint3(0.0f, 1.0f, 0.0f);
    a.actor->events.clear();
    a.foal()->herd(0.5f);
    EXPECT_EQ(a.actor->events, Events{"beginStand"});
    EXPECT_NEAR(at(a).x, 0.0f, 1e-4f);
    EXPECT_NEAR(at(a).y, 0.0f, 1e-4f);
    // The speed in the record rises while the position stays put, so speed alone does not tell
    // whether a foal is moving.
    EXPECT_GT(a.boid->getBoid().speed, 10.0f) << "afraid: it speeds up toward a run";
}

TEST_F(Herd, FoalsOnTheAreaEdgeOrWithoutAPredatorStayFinite) {
    // One foal sits exactly on a corner of the area, the other in the middle. They are about 7071
    // units apart, far beyond mate distance, so neither steers the other.
    Member& edge = foal(-5000.0f, 5000.0f);
    Member& lone = foal(0.0f, 0.0f);
    edge.foal()->setInitialVelocity(5.0f);
    for (int frame = 0; frame < 60; ++frame) {
        for (Member* m : {&edge, &lone}) {
            m->foal()->herd(1.0f);
            // Carries each result over before the next frame, so that the 60 frames build on one
            // another.
            settle(*m);
        }
    }
    for (Member* m : {&edge, &lone}) {
        const ePoint3 p = at(*m);
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << p.x << "," << p.y;
        EXPECT_GE(p.x, -5000.0f);
        EXPECT_LE(p.y, 5000.0f);
    }
    EXPECT_NEAR(lone.boid->getBoid().speed, lone.boid->velocityWalk, 1e-3f) << "calm foals walk";
}

} // namespace
