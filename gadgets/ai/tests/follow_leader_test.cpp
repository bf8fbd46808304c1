/*
 * Checks eFollowLeader: its speed, the distance it keeps, its way round obstacles and the move it
 * picks on the mesh or by trace. addActor builds an actor with script cells, box and eHistory;
 * addFollower puts a follower on one, begins it and sets actor and locator to the same place. tick
 * then runs one update, after which tests read the place, the follower's open state and the
 * messages heard. The leader "$hero" and the tracker "$hero-2" are found by actor name, so names
 * matter, and the tracker is added before a follower that needs it.
 */
#include "engine/anim/animate.h"
#include "engine/navi/tests/navi_test_mesh.h"
#include "engine/world/al_box.h"
#include "gadgets/ai/ai_state.h"
#include "gadgets/ai/follow_leader.h"
#include "gadgets/ai/script_cells.h"
#include "gadgets/ai/tests/ai_fixture.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/push_physics.h"
#include "lang/boxes.h"
#include "script/runtime/actor/node_refs.h"
#include "script/runtime/actor/state.h"
#include "script/runtime/code/runtime_type.h"
#include "script/vocabulary/native_adapter.h"
#include "script/vocabulary/script_type.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>

using ::testing::HasSubstr;

namespace {

// One script cell, by type code and value. Its index in the list gives its meaning to a follower:
// 0 is the radius, 1 whether it blocks followers, 2 whether it is oriented and 3 whether it can be
// attacked.
struct Cell {
    int code;
    float value;
};

// A follower whose ground and surfaces the test decides.
class GroundedFollower : public eFollowLeader {
public:
    ePoint3 groundHeight(const ePoint3& p) const override {
        // Without a ground function the point comes back unchanged, so the ground is wherever the
        // follower asks; with one, only z is replaced.
        return ground ? ePoint3(p.x, p.y, ground(p)) : p;
    }
    Surfaces probeSurfaces(const ePoint3&) override { return surfaces; }
    std::function<float(const ePoint3&)> ground;
    Surfaces surfaces;
};

// Drops the height so that lengths are measured in the ground plane alone.
ePoint3 flat(const ePoint3& p) {
    return ePoint3(p.x, p.y, 0.0f);
}

// The rotation about the vertical that makes an actor face along the angle (degrees, atan2(y, x)).
eQuat facingAngle(float degrees) {
    // Unrotated, an actor faces (0, -1, 0), which is -90 degrees, so -90 gives no turn at all. The
    // minus sign fits the sense in which this quaternion turns, and the check below proves it for
    // each angle used.
    const eQuat q = eQuat::fromAxisAngle(ePoint3(0, 0, 1), -(degrees + 90.0f) * 0.017453292f);
    const ePoint3 f = q.rotate(ePoint3(0, -1, 0));
    // remainder folds the difference into half a turn either way, so 180 and -180 count as the
    // same direction.
    EXPECT_NEAR(std::remainder(std::atan2(f.y, f.x) * 57.29578f - degrees, 360.0f), 0.0f, 1e-3f);
    return q;
}

// A field of flat ground from (-500, -500) to (500, 500) with the leader "$hero" at its centre.
class FollowerTest : public GroupFixture {
protected:
    void SetUp() override {
        GroupFixture::SetUp();
        navigation.a = makeTestNaviGrid("field", 10, 10, 100, ePoint3(-500, -500, 0));
        theNaviWorld.setMeshes({navigation.a}, 1);
        leaderActor = addActor("$hero", ePoint3(0, 0, 0), {{ST_FLOAT, 30.0f}});
        // The services and the link both have to name the new leader in place of the fixture's
        // hero.
        services.heroes = {leaderActor};
        link.hero = leaderActor;
        animation.setFrameStep(1.0f);
        savedMode = NodeRefLinker::mode();
        // The mode is global, hence the saved copy put back in TearDown. Silent suits the tests
        // that add a follower without any tracker.
        NodeRefLinker::setMode(NodeRefLinker::MODE_SILENT);
    }
    void TearDown() override {
        for (eFollowLeader* f : followers)
            if (f->owner())
                f->end(f->owner(), nullptr);
        NodeRefLinker::setMode(savedMode);
        GroupFixture::TearDown();
    }

    // An actor whose script declares the cells given, then an eHistory and, when wanted, a follower.
    EnemyActor* addActor(const char* name, const ePoint3& at, std::vector<Cell> cells,
                         GroundedFollower* follower = nullptr, ePushPhysics* push = nullptr) {
        eRef<Script> script(new Script(eString(name)));
        for (std::size_t i = 0; i < cells.size(); ++i)
            script->addField(eString(("cell" + std::to_string(i)).c_str()), basicRuntimeType(cells[i].code),
                             0);
        const int historySlot = script->declareGadget(script.get(), eString("eHistory"), &eHistory::typeInfo);
        // Slots are declared before the actor takes the script. -1 stands for a gadget not asked
        // for and is not used, since the setGadget calls further down are guarded by the same
        // pointers.
        const int followerSlot =
            follower ? script->declareGadget(script.get(), eString("eFollowLeader"), &eFollowLeader::typeInfo)
                     : -1;
        const int pushSlot =
            push ? script->declareGadget(script.get(), eString("ePushPhysics"), &ePushPhysics::typeInfo) : -1;
        auto* actor = new EnemyActor;
        actor->setName(eString(name));
        actor->setScript(script.get());
        // The cells are written after the reset, which could otherwise wipe them.
        actor->resetFields(true);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            ScriptWord& w = actor->fieldWords()[script->field(int(i)).offset];
            w = cells[i].code == ST_FLOAT ? floatWord(cells[i].value) : intWord(std::int32_t(cells[i].value));
        }
        // Each actor gets one, the leader included; a follower's begin is fatal on an owner
        // without it.
        actor->setGadget(historySlot, new eHistory);
        if (follower)
            actor->setGadget(followerSlot, follower);
        if (push)
            actor->setGadget(pushSlot, push);
        place(actor, at);
        actor->setEnabled(true);
        const float bounds[6] = {-50, -50, -50, 50, 50, 50};
        new eALBox(actor, bounds);
        scene->attachChild(actor, -1);
        enemies.emplace_back(actor);
        return actor;
    }
    // A follower of radius 20 named name, begun and restarted, then put at `at`.
    GroundedFollower* addFollower(const char* name, const ePoint3& at,
                                  const std::function<void(GroundedFollower&)>& set = {},
                                  std::vector<Cell> cells = {{ST_FLOAT, 20.0f}}) {
        auto* f = new GroundedFollower;
        // Set ahead of the caller's function, so that a test can switch the tracker check back on
        // before begin.
        f->skipTrackerCheck = true;
        if (set)
            set(*f);
        EnemyActor* actor = addActor(name, at, std::move(cells), f);
        f->begin(actor, nullptr);
        f->restart();
        // Placed once more after restart, so that the actor and the locator start from one point
        // whatever restart did.
        putAt(f, at);
        followers.push_back(f);
        return f;
    }
    void putAt(eFollowLeader* f, const ePoint3& at) {
        // The locator has a position of its own. Moving the actor alone would leave the two apart,
        // which the trace test does on purpose.
        place(f->owner(), at);
        f->locator.place(at);
    }
    void tick(eFollowLeader* f) {
        Actor* me = f->owner();
        // Keeps the place from before the update as the previous one, so the motion of this frame
        // can be told.
        me->setPrevWorldSRP(me->getWorldSRP());
        f->update(&animation);
        me->updateWorldSRP();
    }
    static EnemyActor* actorOf(eFollowLeader* f) { return static_cast<EnemyActor*>(f->owner()); }
    static ePoint3 at(eFollowLeader* f) { return f->owner()->getLocalSRP().position; }
    static bool ask(eFollowLeader* f, const char* status, float x = 0.0f) {
        // The box is passed even to statuses that take no number; they are asked with the default
        // 0.
        eRef<eFloat> box(new eFloat(x));
        return f->status(eString(status), box.get());
    }

    eAnimate animation;
    NodeRefLinker::Mode savedMode = NodeRefLinker::MODE_WARNING_BOX;
    EnemyActor* leaderActor = nullptr;
    // Followers made by addFollower, kept so that TearDown can end those that still have an owner.
    std::vector<eFollowLeader*> followers;
};

// --- speed and separation ---

TEST(FollowerRules, SpeedGrowsWithTheDistanceUpToMaxSpeed) {
    // The rise is 10 over a distance of 350: at 175 the speed is 18 + 10 x 175 / 350 = 23, and
    // from 350 on it stays at 28. A negative distance gives 0, and a normal speed of 10 does not
    // rise at all.
    struct Case {
        float normal, distance, speed;
    } cases[] = {{18, 0, 18}, {18, 175, 23}, {18, 350, 28}, {18, 1000, 28},
                 {18, -1, 0}, {10, 0, 10},   {10, 1000, 10}};
    for (const Case& c : cases) {
        // speedFor needs no owner and no scene, so a bare follower is enough.
        eFollowLeader f;
        f.normalSpeed = c.normal;
        EXPECT_FLOAT_EQ(f.speedFor(c.distance), c.speed) << c.normal << " at " << c.distance;
    }
}

TEST_F(FollowerTest, NoSeparationAtAllExactlyOnTheLeader) {
    Actor* tracker = addFollower("$hero-2", ePoint3(100, 0, 0))->owner();
    // Standing on the leader there is no direction to push in, so the whole force is zero, even
    // though the tracker is 100 away and could push as well.
    GroundedFollower* f = addFollower("Gorund", ePoint3(0, 0, 0));
    EXPECT_EQ(f->tracker(), tracker);
    const ePoint3 none = f->separationForce();
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    // Off the leader it pushes away from both, the nearer harder.
    putAt(f, ePoint3(50, 0, 0));
    // Halfway between the leader and the tracker the two pushes cancel.
    EXPECT_NEAR(f->separationForce().x, 0.0f, 1e-5f);
    // The leader pushes straight along +y and the tracker at (100, 0) partly so, which leaves y
    // above 0.
    putAt(f, ePoint3(0, 50, 0));
    EXPECT_GT(f->separationForce().y, 0.0f);
}

// --- statuses ---

TEST_F(FollowerTest, HeroInsightWrapsAroundTheTurn) {
    GroundedFollower* f = addFollower("Gorund", ePoint3(0, 0, 0));
    // The limit asked is 30 degrees. 175 and -175 differ by 350 as plain numbers but by 10 around
    // the turn, so the leader is seen; 40 is too far off.
    struct Case {
        float facing, towardsLeader;
        bool seen;
    } cases[] = {{0, 10, true}, {175, -175, true}, {0, 40, false}, {-90, -90, true}};
    for (const Case& c : cases) {
        eSRP srp(1.0f, facingAngle(c.facing), ePoint3(0, 0, 0));
        f->owner()->setSRP(srp);
        const float a = c.towardsLeader * 0.017453292f;
        // The leader is put on a circle of 300 about the follower, at the angle of the case.
        place(leaderActor, ePoint3(300 * std::cos(a), 300 * std::sin(a), 0));
        EXPECT_EQ(ask(f, "heroInsight", 30.0f), c.seen) << c.facing << " / " << c.towardsLeader;
    }
}

TEST_F(FollowerTest, BeginFaultsAndTheMissingTracker) {
    {
        eRef<Script> script(new Script(eString("bare")));
        const int slot =
            script->declareGadget(script.get(), eString("eFollowLeader"), &eFollowLeader::typeInfo);
        eRef<EnemyActor> bare(new EnemyActor);
        bare->setName(eString("bare"));
        bare->setScript(script.get());
        auto* f = new eFollowLeader;
        bare->setGadget(slot, f);
        QuietFatalReports quiet;
        EXPECT_THAT(fatalMessage([&] { f->begin(bare.get(), nullptr); }), HasSubstr("no eHistory."));
        // This follower is not in the list that TearDown works through, so it is ended here.
        f->end(bare.get(), nullptr);
    }
    // Console mode sends the warning to stdout, where it can be captured. It is printed during
    // begin, so the whole of addFollower runs inside the capture.
    NodeRefLinker::setMode(NodeRefLinker::MODE_CONSOLE);
    GroundedFollower* f = nullptr;
    const std::string out = stdoutOf([&] {
        f = addFollower("Gorund", ePoint3(0, 0, 0), [](GroundedFollower& g) { g.skipTrackerCheck = false; });
    });
    EXPECT_THAT(out, HasSubstr("WARNING: 2nd tracker not found. (Gorund)"));
    // It stands in as its own tracker and partner.
    EXPECT_EQ(f->tracker(), f->owner());
    EXPECT_EQ(f->partner, f);
    EXPECT_EQ(f->leader(), leaderActor);
}

// --- obstacles ---

TEST(FollowerObstacles, NeighboursLeavingNoRoomMerge) {
    using C = eFollowLeader::Candidate;
    // The facing edges of the two circles decide. With centres at 0 and 130 and radius 50 they lie
    // at x 50 and 80, only 30 apart, too little for an r0 of 20. Two oriented circles merge about
    // the middle, 65, with radius 65 + 50 = 115. If one is not oriented, it keeps its centre and
    // grows to 130 + 50 = 180, and the result is not oriented either.
    struct Case {
        const char* what;
        float r0;
        C first, second;
        ePoint3 centre;
        float radius;
        bool oriented;
    } cases[] = {
        {"both oriented",
         20,
         {ePoint3(0, 0, 0), ePoint3(0, -1, 0), 50, true},
         {ePoint3(130, 0, 0), ePoint3(0, -1, 0), 50, true},
         ePoint3(65, 0, 0),
         115,
         true},
        {"first not oriented",
         20,
         {ePoint3(0, 0, 0), ePoint3(0, -1, 0), 50, false},
         {ePoint3(130, 0, 0), ePoint3(0, -1, 0), 50, true},
         ePoint3(0, 0, 0),
         180,
         false},
        {"second not oriented",
         20,
         {ePoint3(0, 0, 0), ePoint3(0, -1, 0), 50, true},
         {ePoint3(130, 0, 0), ePoint3(1, 0, 0), 50, false},
         ePoint3(130, 0, 0),
         180,
         false},
        // Near points 150 apart: no merge, the nearer circle (the first) stays.
        {"room between",
         40,
         {ePoint3(0, 0, 0), ePoint3(0, -1, 0), 100, true},
         {ePoint3(50, 0, 0), ePoint3(0, -1, 0), 100, true},
         ePoint3(0, 0, 0),
         100,
         true},
        {"inside",
         20,
         {ePoint3(0, 0, 0), ePoint3(0, -1, 0), 100, true},
         {ePoint3(10, 0, 0), ePoint3(0, -1, 0), 30, false},
         ePoint3(0, 0, 0),
         100,
         true},
    };
    for (const Case& c : cases) {
        const ePoint3 follower(-200, 0, 0);
        // A radius of 0 and a gap of NO_GAP mean that nothing has been found yet, so the first
        // candidate is taken as it is.
        eAIObstacle o;
        o.radius = 0.0f;
        float gap = eFollowLeader::NO_GAP;
        eFollowLeader::foldCandidate(
            o, gap, c.first, eFollowLeader::gapTo(follower, c.first.centre, c.first.radius), c.r0, follower);
        // The second candidate is folded into what the first one left, so the order of the calls
        // is part of each case.
        eFollowLeader::foldCandidate(o, gap, c.second,
                                     eFollowLeader::gapTo(follower, c.second.centre, c.second.radius), c.r0,
                                     follower);
        EXPECT_NEAR(o.position.x, c.centre.x, 1e-3f) << c.what;
        EXPECT_NEAR(o.position.y, c.centre.y, 1e-3f) << c.what;
        EXPECT_NEAR(o.radius, c.radius, 1e-3f) << c.what;
        EXPECT_EQ(o.oriented, c.oriented) << c.what;
    }
    // Without a merge the circle with the smaller gap wins, whichever comes first.
    const ePoint3 follower(200, 0, 0);
    eAIObstacle o;
    o.radius = 0.0f;
    float gap = eFollowLeader::NO_GAP;
    const C a{ePoint3(0, 0, 0), ePoint3(0, -1, 0), 100, true},
        b{ePoint3(50, 0, 0), ePoint3(0, -1, 0), 100, true};
    // From x 200 the gaps to the edges are 200 - 100 = 100 for a and 150 - 100 = 50 for b, so b
    // replaces a and its 50 becomes the gap to beat.
    eFollowLeader::foldCandidate(o, gap, a, eFollowLeader::gapTo(follower, a.centre, a.radius), 40, follower);
    eFollowLeader::foldCandidate(o, gap, b, eFollowLeader::gapTo(follower, b.centre, b.radius), 40, follower);
    EXPECT_NEAR(o.position.x, 50.0f, 1e-3f);
    EXPECT_NEAR(gap, 50.0f, 1e-3f);
}

TEST_F(FollowerTest, TouchingAnOrientedObstacleCirclesItByOneStepOfArc) {
    GroundedFollower* f =
        addFollower("Gorund", ePoint3(0, -120, 0), [](GroundedFollower& g) { g.normalSpeed = 10; });
    // The obstacle and the circling flag are written directly, so avoidObstacles is tested without
    // a search before it.
    f->obstacle.position = ePoint3(0, 0, 0);
    f->obstacle.forward = ePoint3(0, -1, 0);
    f->obstacle.radius = 100.0f;
    f->obstacle.oriented = true;
    f->circling = true;
    f->dest = f->mainDest = ePoint3(0, 300, 0);
    f->avoidObstacles(2.0f);
    EXPECT_TRUE(f->circling);
    EXPECT_TRUE(f->avoiding);
    // The circle walked has the obstacle's radius of 100 plus the follower's 20, and the new
    // destination must lie on it.
    const float K = 120.0f;
    EXPECT_NEAR(flat(f->dest).length(), K, 1e-2f);
    // The arc from the radial point (0, -120) is dt x speed = 20 long.
    const float arc = std::acos(std::clamp(flat(f->dest).dot(ePoint3(0, -1, 0)) / K, -1.0f, 1.0f)) * K;
    EXPECT_NEAR(arc, 20.0f, 1e-2f);
    EXPECT_NEAR(f->steerDir.length(), 1.0f, 1e-4f);
}

TEST_F(FollowerTest, WithoutAnObstacleTheEscapeIsTheDestinationItself) {
    GroundedFollower* f = addFollower("Gorund", ePoint3(0, -200, 0));
    // A radius of 0 stands for no obstacle, so nothing bends the way.
    f->obstacle.radius = 0.0f;
    f->dest = ePoint3(0, -300, 0);
    // Starts as true to show that the search writes it, not only on success from a partner.
    bool fromPartner = true;
    ePoint3 escape;
    ASSERT_TRUE(f->escapeSearch(fromPartner, escape));
    EXPECT_FALSE(fromPartner);
    EXPECT_EQ(escape.y, -300.0f);
    EXPECT_TRUE(ask(f, "canRunAway"));
    // On the leader there is nowhere to go without a partner.
    f->dest = ePoint3(0, 0, 0);
    // The destination is now the leader's own place, and this follower is its own partner, so
    // neither offers a way out.
    EXPECT_FALSE(f->escapeSearch(fromPartner, escape));
}

TEST_F(FollowerTest, ObstacleSearchFindsBlockingActorsOnly) {
    GroundedFollower* f = addFollower("Gorund", ePoint3(-100, 0, 0));
    f->dest = ePoint3(200, 0, 0);
    // Cells: radius, blocks followers, oriented.
    EnemyActor* rock = addActor("rock", ePoint3(0, 0, 0), {{ST_FLOAT, 50}, {ST_BOOL, 1}, {ST_BOOL, 1}});
    EnemyActor* bush = addActor("bush", ePoint3(0, 40, 0), {{ST_FLOAT, 50}, {ST_BOOL, 0}});
    // Mistyped cells read as nothing: a non-float radius does not make an obstacle.
    EnemyActor* odd = addActor("odd", ePoint3(-60, 0, 0), {{ST_INT, 50}, {ST_BOOL, 1}});
    for (Actor* other : {static_cast<Actor*>(rock), static_cast<Actor*>(bush), static_cast<Actor*>(odd)}) {
        // Only the follower's own list is filled: the search goes by what its box touches, not by
        // distance in the scene.
        f->owner()->getALBox()->addCollider(other->getALBox());
    }
    f->searchObstacles();
    EXPECT_EQ(eAIObstacle::fromActor(*odd).radius, 0.0f);
    // bush has no third cell at all, which reads as not oriented.
    EXPECT_FALSE(eAIObstacle::fromActor(*bush).oriented);
    EXPECT_NEAR(f->obstacle.position.x, 0.0f, 1e-4f);
    EXPECT_EQ(f->obstacle.radius, 50.0f);
    EXPECT_TRUE(f->obstacle.oriented);
    EXPECT_FALSE(f->obstacle.cross);
}

// --- decision and movement ---

TEST_F(FollowerTest, AJumpLinkLandingTooHighIsRefusedOnLandButTakenSwimming) {
    GroundedFollower* f = addFollower("Gorund", ePoint3(-310, -290, 0));
    // The start is at height 0, so the landing height is also the climb. On land 420 is the last
    // one taken, while swimming it is 450.
    struct Case {
        bool swimming;
        float landing;
        bool refused;
    } cases[] = {
        {false, 420, false}, {false, 421, true}, {true, 421, false}, {true, 450, false}, {true, 451, true}};
    for (const Case& c : cases) {
        f->swimming = c.swimming;
        EXPECT_EQ(f->jumpRefused(ePoint3(-310, -290, 0), ePoint3(-250, -300, c.landing)), c.refused)
            << c.swimming << " " << c.landing;
    }
    // Never onto the leader.
    f->swimming = false;
    // The landing is level but only 10 from the leader, and that alone is enough to refuse it.
    EXPECT_TRUE(f->jumpRefused(ePoint3(-310, -290, 0), ePoint3(10, 0, 0)));
}

TEST_F(FollowerTest, ArrivingAtAnAttackTarget) {
    struct Case {
        const char* name;
        bool bites;
    } cases[] = {{"Gorund", true}, {"Tobbin", false}};
    for (const Case& c : cases) {
        EnemyActor* prey =
            addActor("prey", ePoint3(200, 0, 0), {{ST_FLOAT, 0}, {ST_BOOL, 0}, {ST_BOOL, 0}, {ST_BOOL, 1}});
        // 5 away from the prey, which is less than one step, so the follower arrives on the first
        // tick.
        GroundedFollower* f = addFollower(c.name, ePoint3(195, 0, 0));
        // Both kinds reach the target, but a companion neither bites nor tells of its arrival
        // there.
        f->companion = !c.bites;
        f->gotoFlag = f->attacking = true;
        f->target = prey;
        tick(f);
        const EnemyActor* me = actorOf(f);
        EXPECT_NEAR(at(f).x, 200.0f, 1e-3f) << c.name;
        EXPECT_EQ(prey->count("bite"), c.bites ? 1 : 0) << c.name;
        EXPECT_EQ(me->count("destPointReached"), c.bites ? 1 : 0) << c.name;
        // A target that can no longer be attacked ends the attack.
        prey->fieldWords()[prey->script()->field(3).offset] = intWord(0);
        // Cleared so that the count covers the second tick alone.
        actorOf(f)->heard.clear();
        tick(f);
        EXPECT_GE(actorOf(f)->count("destPointReached"), 1) << c.name;
    }
}

TEST_F(FollowerTest, WaterAboveSwimsThenTheCeilingIsReportedOnce) {
    GroundedFollower* f = addFollower("Gorund", ePoint3(-310, -290, 0));
    // Water above sends the follower into swimming. That frame goes to the change alone, and the
    // place stays the same.
    f->surfaces.upper = eFollowLeader::KIND_WATER_SURFACE;
    tick(f);
    EXPECT_EQ(actorOf(f)->count("swim"), 1);
    EXPECT_EQ(at(f).x, -310.0f);
    EXPECT_TRUE(f->swimming);
    // -1 is no longer the water surface. The change back is told on the first of the two ticks and
    // not again on the second, because the swimming flag has gone down by then.
    f->surfaces.upper = -1;
    tick(f);
    tick(f);
    EXPECT_EQ(actorOf(f)->count("ceilOverWater"), 1);
    EXPECT_FALSE(f->swimming);
    EXPECT_NE(at(f).x, -310.0f);
}

TEST_F(FollowerTest, FollowsTheLeaderIntoFormationOnTheMesh) {
    GroundedFollower* f = addFollower("Gorund", ePoint3(-310, -290, 0));
    f->companion = true;
    // The start is about 424 from the leader and on the side it faces, so the follower has to come
    // round to y above 0. 200 frames are ample for that, and the tolerance of 25 allows for the
    // follower not standing quite still at its place.
    for (int i = 0; i < 200; ++i)
        tick(f);
    // Behind the leader (which faces -y), turned 35 degrees to one side, 200 away.
    EXPECT_NEAR(flat(at(f)).length(), 200.0f, 25.0f);
    EXPECT_GT(at(f).y, 0.0f);
    EXPECT_TRUE(ask(f, "isDestPointReachable"));
}

TEST_F(FollowerTest, AWayBlockedWhereItStandsIsUnreachableAndTheFollowerStays) {
    // Two fields with no way between them; the leader stands on the other one.
    eRef<eNaviMesh> left = makeTestNaviGrid("left", 5, 10, 100, ePoint3(-500, -500, 0));
    // left covers x from -500 to 0 and right from 100 to 600, so a strip 100 wide parts them.
    eRef<eNaviMesh> right = makeTestNaviGrid("right", 5, 10, 100, ePoint3(100, -500, 0));
    fillTestNaviTables({left, right}, 1);
    theNaviWorld.setMeshes({left, right}, 1);
    place(leaderActor, ePoint3(310, 10, 0));
    leaderActor->setInitialSRP(leaderActor->getLocalSRP());
    GroundedFollower* f = addFollower("Gorund", ePoint3(-310, -290, 0));
    // The destination is written by hand to the leader's new place, so the first update already
    // judges the way to the other field.
    f->mainDest = ePoint3(310, 10, 0);
    tick(f);
    EXPECT_FALSE(ask(f, "isDestPointReachable"));
    EXPECT_EQ(at(f).x, -310.0f);
    EXPECT_EQ(at(f).y, -290.0f);
    // Once the leader is on the same field the way opens.
    place(leaderActor, ePoint3(-100, 10, 0));
    // Moved along with the leader; otherwise the destination would still point at the other field.
    f->mainDest = ePoint3(-100, 10, 0);
    tick(f);
    EXPECT_TRUE(ask(f, "isDestPointReachable"));
    EXPECT_NE(at(f).x, -310.0f);
}

TEST_F(FollowerTest, ActorsThatEndAreLetGo) {
    EnemyActor* prey =
        addActor("prey", ePoint3(300, 0, 0), {{ST_FLOAT, 0}, {ST_BOOL, 0}, {ST_BOOL, 0}, {ST_BOOL, 1}});
    // The flag has to be up first, because its going down is what tells a follower that an actor
    // has ended.
    prey->setFlags(eNode::REGISTERED_ACTOR, true);
    leaderActor->setFlags(eNode::REGISTERED_ACTOR, true);
    GroundedFollower* f = addFollower("Gorund", ePoint3(-310, -290, 0));
    f->gotoFlag = f->attacking = true;
    f->target = prey;
    ASSERT_EQ(f->leader(), leaderActor);
    // The target ends: the attack ends with it and nothing is sent to it.
    prey->setFlags(eNode::REGISTERED_ACTOR, false);
    // The flag alone has not yet ended the attack; the update that follows clears the target and
    // both flags, without a bite.
    tick(f);
    EXPECT_EQ(f->target.get(), nullptr);
    EXPECT_FALSE(f->attacking);
    EXPECT_FALSE(f->gotoFlag);
    EXPECT_EQ(prey->count("bite"), 0);
    // A tracker that ends leaves the follower as its own tracker.
    GroundedFollower* pair = addFollower("$hero-2", ePoint3(-200, -290, 0));
    GroundedFollower* g = addFollower("Gorund", ePoint3(-250, -290, 0));
    ASSERT_EQ(g->tracker(), pair->owner());
    // Here the tracker's gadget ends while its actor stays in the scene. g is corrected at once,
    // without an update in between.
    pair->end(pair->owner(), nullptr);
    EXPECT_EQ(g->tracker(), g->owner());
    EXPECT_EQ(g->partner, g);
    // The leader ends: the follower stands.
    const ePoint3 before = at(f);
    leaderActor->setFlags(eNode::REGISTERED_ACTOR, false);
    // Without a leader there is nothing to follow, so the update must cope with a null leader and
    // leave the place alone.
    tick(f);
    EXPECT_EQ(f->leader(), nullptr);
    EXPECT_EQ(at(f).x, before.x);
    EXPECT_EQ(at(f).y, before.y);
}

TEST_F(FollowerTest, TheAIDigestFollowsTheFollowers) {
    GroundedFollower* f = addFollower("Gorund", ePoint3(-310, -290, 0));
    const std::uint32_t before = aiStateCrc(theGroupManager);
    // Taking the digest twice gives the same value, so computing it changes nothing by itself. One
    // tick moves the follower and must change it.
    EXPECT_EQ(aiStateCrc(theGroupManager), before);
    tick(f);
    EXPECT_NE(aiStateCrc(theGroupManager), before);
}

// An object the leader holds; only its node matters to a follower.
class HeldCrate : public ePushable {
public:
    // Keeps a plain pointer and owns nothing, so the actor must outlive this object. The rest of
    // the interface gives neutral answers such as 0, false or no action.
    explicit HeldCrate(Actor* actor) : actor(actor) {}
    eSRP worldSRP() const override { return actor->getWorldSRP(); }
    int handleCount() const override { return 1; }
    float handleOffset(int) const override { return 0.0f; }
    float handleTolerance() const override { return 0.0f; }
    void selectHandle(int) override {}
    int selectedHandle() const override { return 0; }
    float reach() const override { return 0.0f; }
    float extraOffset() const override { return 0.0f; }
    bool allowsPush() const override { return true; }
    bool allowsPull() const override { return true; }
    bool isRotatable() const override { return false; }
    bool isLocked() const override { return false; }
    bool isBusy() const override { return false; }
    bool canDetachByJumping() const override { return false; }
    bool autoContinues() const override { return false; }
    bool hasLimitedPath() const override { return false; }
    float remainingDistance() const override { return 0.0f; }
    void markAtEnd() override {}
    eNode* indicator() const override { return nullptr; }
    eNode* node() const override { return actor; }
    bool accepts(Actor*) override { return true; }
    void link(Actor*) override {}
    void release(Actor*) override {}
    bool pushStarted() override { return false; }
    float friction() const override { return 0.0f; }
    eSRP poseFor(const ePoint3&, Actor*) override { return actor->getWorldSRP(); }
    bool isBlocked(const eSRP&) override { return false; }
    void takePose(const eSRP&) override {}
    void stop() override {}

    Actor* actor;
};

TEST_F(FollowerTest, StandingInThePushedObjectsWayHopsOverIt) {
    // The leader pushes a crate of radius 60 at (200, 0); the follower is sent to a goal.
    auto* push = new ePushPhysics;
    EnemyActor* pusher = addActor("pusher", ePoint3(300, 0, 0), {{ST_FLOAT, 30.0f}}, nullptr, push);
    EnemyActor* crate = addActor("crate", ePoint3(200, 0, 0), {{ST_FLOAT, 60.0f}});
    // Lives on this test's stack, and the push gadget gets only a pointer to it.
    HeldCrate held(crate);
    eRef<State> pushing(new State(eString("push")));
    // The first follower is about 14 from the crate's centre, well inside its radius of 60, and
    // hops. At (100, 0) it is 100 away, more than 60 + 20, and need not. A goal at (210, 0) lies
    // within the crate too, so a hop would not get clear. The last two cases take away the pushing
    // state and the held object in turn.
    struct Case {
        const char* what;
        ePoint3 follower;
        ePoint3 goal;
        bool pushingState;
        bool holding;
        bool hops;
    } cases[] = {
        {"in the way, goal clear", {190, 10, 0}, {-200, 0, 0}, true, true, true},
        {"beside the crate", {100, 0, 0}, {-200, 0, 0}, true, true, false},
        {"goal behind the crate too", {190, 10, 0}, {210, 0, 0}, true, true, false},
        {"leader walking", {190, 10, 0}, {-200, 0, 0}, false, true, false},
        {"nothing held", {190, 10, 0}, {-200, 0, 0}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroundedFollower* f = addFollower("Gorund", c.follower);
        // The pusher replaces "$hero" as leader, since the state and the held object are looked up
        // on the leader.
        f->setLeader(pusher);
        pusher->setActiveState(1, pushing.get());
        // The state sits at index 1 and so needs a depth of 2 to be active; with 0 no state is,
        // and the leader counts as walking.
        pusher->setActiveDepth(c.pushingState ? 2 : 0);
        push->object = c.holding ? &held : nullptr;
        f->gotoFlag = true;
        f->gotoPos = c.goal;
        tick(f);
        EXPECT_EQ(actorOf(f)->count("jumpOverPushableObject"), c.hops ? 1 : 0);
        if (c.hops) {
            // The hop is aimed at the goal itself, not at the far edge of the crate.
            EXPECT_EQ(f->way.linkTarget.x, c.goal.x);
            EXPECT_EQ(f->way.linkTarget.y, c.goal.y);
        }
    }
    pusher->setActiveDepth(0);
    // held is gone before TearDown runs, so the gadget must let go of it here.
    push->object = nullptr;
}

// --- trace movement ---

TEST_F(FollowerTest, TraceMovementArrivesOrJumps) {
    GroundedFollower* f = addFollower("Gorund", ePoint3(0, 0, 0), [](GroundedFollower& g) {
        g.moveUsingTrace = true;
        g.normalSpeed = 0.5f;
    });
    // Within max(step, 1) of the locator: placed there, told, the locator left alone.
    place(f->owner(), ePoint3(0, 0, -10));
    // The locator is now 0.8 ahead in the plane. The step is only 0.5, so it is the lower bound of
    // 1 that lets the follower arrive, and the 10 of height between them does not count.
    f->locator.place(ePoint3(0.8f, 0, 0));
    tick(f);
    EXPECT_EQ(actorOf(f)->count("naviMeshReached"), 1);
    EXPECT_EQ(at(f).x, 0.8f);
    EXPECT_EQ(at(f).z, 0.0f);
    EXPECT_EQ(f->locator.pos.x, 0.8f);
    // Beyond 2r with ground one radius ahead 60 higher: a jump there, no move.
    place(f->owner(), ePoint3(0, 0, 0));
    f->locator.place(ePoint3(100, 0, 0));
    // A ledge at x 15. With radius 20 the follower looks at x 20, finds ground 60 up and makes
    // that point the target of the jump. The locator is 100 away, beyond 2 x 20 = 40.
    f->ground = [](const ePoint3& p) { return p.x >= 15.0f ? 60.0f : 0.0f; };
    tick(f);
    EXPECT_EQ(actorOf(f)->count("jump"), 1);
    EXPECT_NEAR(f->way.linkTarget.x, 20.0f, 1e-4f);
    EXPECT_EQ(f->way.linkTarget.z, 60.0f);
    EXPECT_EQ(at(f).x, 0.0f);
    // Ground rising by less than a step is walked.
    f->ground = [](const ePoint3& p) { return p.x * 0.5f; };
    f->normalSpeed = 10.0f;
    tick(f);
    // The step of 10 is measured along the slope: for each unit of x the path is sqrt(1 + 0.25)
    // long, so x grows by about 8.94.
    EXPECT_NEAR(at(f).x, 10.0f / std::sqrt(1.25f), 1e-3f);
    EXPECT_EQ(actorOf(f)->count("jump"), 1);
}

} // namespace
