/*
 * Checks eFlockEx, which walks an enemy over the navigation mesh towards the hero, its start place
 * or a numbered point. addFlock builds an enemy with script cells and the four gadgets, begins
 * them and returns the flock; tick runs one update, after which tests read the place, the messages
 * heard or a status. The flocks share the list behind destinations(), and theLeaderLocation is
 * global too, so both are reset around each test. theLeaderLocation does not follow the hero by
 * itself: locateLeader sets it from the hero's place.
 */
#include "engine/anim/animate.h"
#include "engine/navi/tests/navi_test_mesh.h"
#include "engine/world/al_box.h"
#include "gadgets/ai/flock_ex.h"
#include "gadgets/ai/script_cells.h"
#include "gadgets/ai/tests/ai_fixture.h"
#include "lang/boxes.h"
#include "script/runtime/code/runtime_type.h"
#include "script/vocabulary/native_adapter.h"
#include "script/vocabulary/script_type.h"
#include "testing/fatal_capture.h"
#include "testing/output_capture.h"

#include <climits>
#include <cmath>
#include <limits>

namespace {

// Statuses take their number boxed as an eFloat; the reference keeps the box alive until the call
// has returned.
bool ask(eFlockEx* f, const char* status, float x) {
    eRef<eFloat> box(new eFloat(x));
    return f->status(eString(status), box.get());
}

// One script cell: its type code and its value, held as a float whatever the type and turned into
// the right word when it is written to the actor.
struct Cell {
    int code;
    float value;
};

// A field of flat ground from (-500, -500) to (500, 500), the hero standing on it at (300, 0).
class FlockTest : public GroupFixture {
protected:
    void SetUp() override {
        GroupFixture::SetUp();
        navigation.a = makeTestNaviGrid("field", 10, 10, 100, ePoint3(-500, -500, 0));
        theNaviWorld.setMeshes({navigation.a, navigation.b}, 1);
        place(hero.get(), ePoint3(300, 0, 0));
        // Needs the meshes set and the hero placed first, since it looks up the hero's world place
        // on those meshes.
        locateLeader();
        eFlockEx::destinations().clear();
        animation.setFrameStep(1.0f);
        scene->step = 1.0f;
    }
    void TearDown() override {
        // end is handed the owner, so a flock that has none is passed over.
        for (eFlockEx* f : flocks)
            if (f->owner())
                f->end(f->owner(), nullptr);
        eFlockEx::destinations().clear();
        theLeaderLocation = {};
        GroupFixture::TearDown();
    }
    void locateLeader() {
        // Receives the point on the mesh, which is not used; only the mesh and triangle of the
        // result are kept.
        ePoint3 out;
        eNaviWorld::Location at = theNaviWorld.moveToBoundaryS(out, hero->getWorldSRP().position, 7, false);
        theLeaderLocation = {at.mesh, at.tri};
    }

    // An enemy with the group gadgets and an eFlockEx, its script cells as given; set runs before
    // the flock begins, so that its properties count from the start.
    eFlockEx* addFlock(const ePoint3& at, std::vector<Cell> cells = {{ST_FLOAT, 20.0f}},
                       const std::function<void(eFlockEx&)>& set = {}) {
        // The script must have its fields and gadget slots before the actor takes it, because the
        // actor's words and slots are then addressed by the offsets and numbers declared here.
        eRef<Script> script(new Script(eString("flocker")));
        for (std::size_t i = 0; i < cells.size(); ++i)
            script->addField(eString(("cell" + std::to_string(i)).c_str()), basicRuntimeType(cells[i].code),
                             0);
        const int slots[4] = {
            script->declareGadget(script.get(), eString("eGroupCtrl"), &eGroupCtrl::typeInfo),
            script->declareGadget(script.get(), eString("eGroupInfo"), &eGroupInfo::typeInfo),
            script->declareGadget(script.get(), eString("eNaviMeshHelper"), &eNaviMeshHelper::typeInfo),
            script->declareGadget(script.get(), eString("eFlockEx"), &eFlockEx::typeInfo)};
        auto* enemy = new EnemyActor;
        enemy->setName(eString(("flocker" + std::to_string(enemies.size())).c_str()));
        enemy->setScript(script.get());
        // Comes before the cells are written, as a later reset could wipe the values given by the
        // test.
        enemy->resetFields(true);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            ScriptWord& w = enemy->fieldWords()[script->field(int(i)).offset];
            // A float cell keeps its bits as a float word; the others become whole numbers, so
            // {ST_BOOL, 1} is stored as the integer 1.
            w = cells[i].code == ST_FLOAT ? floatWord(cells[i].value) : intWord(std::int32_t(cells[i].value));
        }
        auto* ctrl = new eGroupCtrl;
        auto* helper = new eNaviMeshHelper;
        auto* flock = new eFlockEx;
        enemy->setGadget(slots[0], ctrl);
        enemy->setGadget(slots[1], new eGroupInfo);
        enemy->setGadget(slots[2], helper);
        enemy->setGadget(slots[3], flock);
        place(enemy, at);
        enemy->setEnabled(true);
        scene->attachChild(enemy, -1);
        enemies.emplace_back(enemy);
        // The companions begin before the flock, whose own begin looks for the mesh helper and is
        // fatal without it.
        ctrl->begin(enemy, nullptr);
        enemy->gadget(slots[1])->begin(enemy, nullptr);
        helper->begin(enemy, nullptr);
        helper->restart();
        if (set)
            set(*flock);
        flock->begin(enemy, nullptr);
        flock->restart();
        flock->onStateEnter(nullptr);
        // Tests read the world place through at(), so it is worked out before the first tick.
        enemy->updateWorldSRP();
        flocks.push_back(flock);
        return flock;
    }
    // One frame of the flock, its world place brought up to date as the scene would.
    void tick(eFlockEx* flock) {
        Actor* me = flock->owner();
        // The place before the update is kept as the previous one, so the motion of this frame can
        // be told from the two.
        me->setPrevWorldSRP(me->getWorldSRP());
        flock->update(&animation);
        me->updateWorldSRP();
    }
    // The cast holds because addFlock puts its flocks on EnemyActor objects only.
    static EnemyActor* actorOf(eFlockEx* flock) { return static_cast<EnemyActor*>(flock->owner()); }
    static ePoint3 at(eFlockEx* flock) { return flock->owner()->getWorldSRP().position; }
    eRef<eTransform> addNode(const char* name, const ePoint3& where) {
        eRef<eTransform> node(new eTransform);
        node->setName(eString(name));
        node->setSRP(eSRP(1.0f, eQuat::identity(), where));
        node->updateWorldSRP();
        scene->attachChild(node.get(), -1);
        return node;
    }
    static void touch(Actor* a, Actor* b) {
        // A box made here registers itself with its actor, as the getALBox calls below rely on.
        // The colliders are entered by hand on both sides, so the two count as touching wherever
        // they stand, until one is removed.
        const float bounds[6] = {-50, -50, -50, 50, 50, 50};
        if (!a->getALBox())
            new eALBox(a, bounds);
        if (!b->getALBox())
            new eALBox(b, bounds);
        a->getALBox()->addCollider(b->getALBox());
        b->getALBox()->addCollider(a->getALBox());
    }

    eAnimate animation;
    // Each flock made by addFlock, kept so that TearDown can end it while its enemy and the scene
    // still exist.
    std::vector<eFlockEx*> flocks;
};

// The search counts up from 01 and stops at the first missing number: with 03 absent, 04 is not
// reached and the list holds two. The nodes are added before the flock, because the list is filled
// while the flock starts.
TEST_F(FlockTest, DestinationsRunFromOneUpToTheFirstGap) {
    addNode("DestPoint01", ePoint3(100, 100, 0));
    addNode("DestPoint02", ePoint3(-100, 100, 0));
    addNode("DestPoint04", ePoint3(0, -300, 0));
    addFlock(ePoint3(0, 0, 0), {{ST_FLOAT, 20}}, [](eFlockEx& f) { f.gotoNaviPoint = true; });
    ASSERT_EQ(eFlockEx::destinations().size(), 2u);
    EXPECT_EQ(eFlockEx::destinations()[1].node->getName(), eString("DestPoint02"));
    // Names stay within their buffer whatever the number.
    EXPECT_EQ(eFlockEx::destinationName(7), eString("DestPoint07"));
    // Numbers are padded to two digits and longer ones are kept whole; INT_MIN is the longest text
    // an int can give, eleven characters with its sign.
    EXPECT_EQ(eFlockEx::destinationName(123), eString("DestPoint123"));
    EXPECT_EQ(eFlockEx::destinationName(INT_MIN), eString("DestPoint-2147483648"));
}

TEST_F(FlockTest, TheFirstToArriveTakesThePointAndTheOtherChoosesAgain) {
    // Choosing a point does not reserve it; arriving does. far heads for the first point, near
    // then reaches it and marks it taken, and far has to notice on its next update and switch to
    // the second.
    addNode("DestPoint01", ePoint3(100, 0, 0));
    addNode("DestPoint02", ePoint3(-300, 300, 0));
    auto walker = [](eFlockEx& f) {
        f.gotoNaviPoint = true;
        f.forceSpeed = 10.0f;
    };
    // 5 away with a step of 10, so near arrives in a single tick. far, below, is about 283 from
    // the first point and 539 from the second.
    eFlockEx* near = addFlock(ePoint3(95, 0, 0), {{ST_FLOAT, 20}}, walker);
    eFlockEx* far = addFlock(ePoint3(-100, -200, 0), {{ST_FLOAT, 20}}, walker);
    tick(far);
    EXPECT_EQ(far->destination, 0);
    tick(near);
    EXPECT_EQ(actorOf(near)->count("naviPointReached"), 1);
    EXPECT_NEAR(at(near).x, 100.0f, 1e-3f);
    EXPECT_FALSE(eFlockEx::destinations()[0].free);
    tick(far);
    EXPECT_EQ(far->destination, 1);
    // "freeCurrentNavi" gives the point back.
    near->freeCurrentNavi();
    // Giving the point back also clears the flock's own choice, so it no longer counts as heading
    // there.
    EXPECT_TRUE(eFlockEx::destinations()[0].free);
    EXPECT_EQ(near->destination, -1);
}

// No DestPoint node exists, so the list is empty. The flock says so and stands still; it does not
// turn to the hero instead, though it has a speed of 10.
TEST_F(FlockTest, WithoutAFreePointNothingMoves) {
    eFlockEx* f = addFlock(ePoint3(0, 0, 0), {{ST_FLOAT, 20}}, [](eFlockEx& g) {
        g.gotoNaviPoint = true;
        g.forceSpeed = 10.0f;
    });
    tick(f);
    EXPECT_EQ(actorOf(f)->count("cantFindFreeNavi"), 1);
    EXPECT_EQ(at(f).x, 0.0f);
    EXPECT_EQ(at(f).y, 0.0f);
}

TEST_F(FlockTest, AFlockEndingEmptiesTheSharedListAndTheOthersNeverReadPastIt) {
    addNode("DestPoint01", ePoint3(400, 400, 0));
    auto walker = [](eFlockEx& g) {
        g.gotoNaviPoint = true;
        g.forceSpeed = 10.0f;
    };
    eFlockEx* a = addFlock(ePoint3(0, 0, 0), {{ST_FLOAT, 20}}, walker);
    eFlockEx* b = addFlock(ePoint3(50, 0, 0), {{ST_FLOAT, 20}}, walker);
    tick(b);
    ASSERT_EQ(b->destination, 0);
    // b still holds index 0 while the shared list is now empty. Its next update has to check the
    // index against the list before using it, then drop it to -1 and report that nothing is free.
    a->end(a->owner(), nullptr);
    EXPECT_TRUE(eFlockEx::destinations().empty());
    tick(b);
    EXPECT_EQ(actorOf(b)->count("cantFindFreeNavi"), 1);
    EXPECT_EQ(b->destination, -1);
}

TEST_F(FlockTest, MakingProgressIsTrueUntilTenStillFrames) {
    // The status needs a full record to say no: nine entries of 0 still count as progress. The
    // tenth makes it false since all are 0.5 or less, and a single entry of 1.0 turns it true
    // again.
    eFlockEx* f = addFlock(ePoint3(0, 0, 0), {{ST_FLOAT, 20}}, [](eFlockEx& g) { g.forceSpeed = 1.0f; });
    for (int i = 0; i < 9; ++i)
        f->progress.push_back(0.0f);
    EXPECT_TRUE(f->status(eString("isMakingProgress"), nullptr));
    f->progress.push_back(0.5f);
    EXPECT_FALSE(f->status(eString("isMakingProgress"), nullptr));
    f->progress[3] = 1.0f;
    EXPECT_TRUE(f->status(eString("isMakingProgress"), nullptr));
    // Only moving frames record, never more than ten.
    f->progress.clear();
    for (int i = 0; i < 14; ++i)
        tick(f);
    // Fourteen moving frames leave ten entries, so the older ones make way.
    EXPECT_EQ(f->progress.size(), std::size_t(eFlockEx::PROGRESS_FRAMES));
    // Without speed there is no move, and a frame without a move adds no entry.
    f->forceSpeed = 0.0f;
    f->progress.clear();
    tick(f);
    EXPECT_TRUE(f->progress.empty());
}

TEST_F(FlockTest, BoundaryDistanceStatuses) {
    eFlockEx* f = addFlock(ePoint3(0, 0, 0));
    eNaviMeshHelper* h = actorOf(f)->helper();
    // The first status has only a lower limit: for 10, a zone distance of 30 or -5 passes and -15
    // fails. The second also has an upper limit, so 30 fails there while 5 and -5 pass.
    struct Case {
        float zone, d;
        bool first, second;
    } cases[] = {{30, 10, true, false}, {5, 10, true, true}, {-5, 10, true, true}, {-15, 10, false, false}};
    for (const Case& c : cases) {
        // Set directly on the helper; no update runs before the status is asked, so the value
        // stands.
        h->zoneDistance = c.zone;
        EXPECT_EQ(ask(f, "heroIsInDistFromBoundary", c.d), c.first) << c.zone;
        EXPECT_EQ(ask(f, "heroIsInDistFromBoundary2", c.d), c.second) << c.zone;
    }
    // Not on the leader's mesh: all false.
    theLeaderLocation.mesh = navigation.b.get();
    // 5 would pass both checks above, so the false answers come from the leader being on another
    // mesh.
    h->zoneDistance = 5;
    EXPECT_FALSE(ask(f, "heroIsInDistFromBoundary", 10));
    EXPECT_FALSE(f->status(eString("heroInsideNM"), nullptr));
}

TEST_F(FlockTest, OrientationAgainstFacingThenMotion) {
    eFlockEx* f = addFlock(ePoint3(0, 0, 0));
    Actor* me = f->owner();
    // Equal places mean no motion, which leaves the facing as the reference direction.
    me->setPrevWorldSRP(me->getWorldSRP());
    // Facing (0, -1, 0): its left is +x. Straight ahead and both 45-degree edges count as forward.
    const float s = std::sqrt(0.5f);
    struct Case {
        ePoint3 p;
        int quarter;
    } quarters[] = {{ePoint3(0, -100, 0), eFlockEx::FORWARD},
                    {ePoint3(100 * s, -100 * s, 0), eFlockEx::FORWARD},
                    {ePoint3(-100 * s, -100 * s, 0), eFlockEx::FORWARD},
                    {ePoint3(-100, 0, 0), eFlockEx::RIGHT},
                    {ePoint3(0, 100, 0), eFlockEx::BACK},
                    {ePoint3(100, 0, 0), eFlockEx::LEFT}};
    for (const Case& c : quarters)
        EXPECT_EQ(eFlockEx::orientationOf(me, c.p), c.quarter) << c.p.x << "," << c.p.y;
    // The halves split along the line 45 degrees left of the facing.
    Case halves[] = {{ePoint3(-100, -10, 0), eFlockEx::RIGHT},
                     {ePoint3(100, 10, 0), eFlockEx::LEFT},
                     {ePoint3(-100, 50, 0), eFlockEx::RIGHT},
                     {ePoint3(100, -50, 0), eFlockEx::LEFT}};
    // That line runs along (1, -1), so the sign of x + y decides: (-100, 50) gives -50 and lies
    // right, (100, -50) gives 50 and lies left.
    for (const Case& c : halves)
        EXPECT_EQ(eFlockEx::halfOf(me, c.p), c.quarter) << c.p.x << "," << c.p.y;
    // Moving towards +y: the same point is now ahead, not behind.
    eSRP before = me->getWorldSRP();
    // The actor stands at the origin, so this makes a step of 0.5 towards +y, against the facing,
    // and the motion wins.
    before.position = ePoint3(0, -0.5f, 0);
    me->setPrevWorldSRP(before);
    EXPECT_EQ(eFlockEx::orientationOf(me, ePoint3(0, 100, 0)), eFlockEx::FORWARD);
    // Now the step is 0.05 towards -y, the same way as the facing, so +y is behind by either
    // measure.
    before.position = ePoint3(0, 0.05f, 0);
    me->setPrevWorldSRP(before);
    EXPECT_EQ(eFlockEx::orientationOf(me, ePoint3(0, 100, 0)), eFlockEx::BACK);
}

// The script declares the flock alone, so begin finds no helper on the owner. This flock is not
// entered in flocks, and TearDown does not end it.
TEST_F(FlockTest, BeginWithoutTheMeshCompanionIsFatal) {
    eRef<Script> script(new Script(eString("lonely")));
    const int slot = script->declareGadget(script.get(), eString("eFlockEx"), &eFlockEx::typeInfo);
    eRef<EnemyActor> enemy(new EnemyActor);
    enemy->setScript(script.get());
    auto* flock = new eFlockEx;
    enemy->setGadget(slot, flock);
    QuietFatalReports quiet;
    EXPECT_NE(fatalMessage([&] { flock->begin(enemy.get(), nullptr); }).find("eNaviMeshHelper not found."),
              std::string::npos);
}

TEST_F(FlockTest, HomeWithinThreePlusAStepSnapsAndTellsEveryFrame) {
    // The reach is 3 plus the step of this frame, here 4 x 1, so 7 in all. Arriving does not
    // switch the walk off: a second tick at home sends the message again.
    eFlockEx* f = addFlock(ePoint3(0, 0, 0), {{ST_FLOAT, 20}}, [](eFlockEx& g) {
        g.gotoInitialPos = true;
        g.forceSpeed = 4.0f;
    });
    // The restart position stays at the origin; the actor stands 6.9 away (3 + 4 covers it).
    place(f->owner(), ePoint3(6.9f, 0, 0));
    tick(f);
    EXPECT_EQ(actorOf(f)->count("initialPosReached"), 1);
    EXPECT_NEAR(at(f).x, 0.0f, 1e-4f);
    tick(f);
    EXPECT_EQ(actorOf(f)->count("initialPosReached"), 2);
    // 7.1 away is one more step.
    place(f->owner(), ePoint3(7.1f, 0, 0));
    tick(f);
    EXPECT_EQ(actorOf(f)->count("initialPosReached"), 2);
    // 7.1 - 4 = 3.1: the walker takes a plain step, and no message is added.
    EXPECT_NEAR(at(f).x, 3.1f, 1e-3f);
}

TEST_F(FlockTest, TouchingActorsSteerBySeparationAlone) {
    auto walker = [](eFlockEx& g) { g.forceSpeed = 2.0f; };
    eFlockEx* a = addFlock(ePoint3(0, 0, 0), {{ST_FLOAT, 20}}, walker);
    eFlockEx* b = addFlock(ePoint3(30, 0, 0), {{ST_FLOAT, 20}}, walker);
    touch(a->owner(), b->owner());
    tick(a);
    // The hero is along +x, but the neighbour on that side turns the walker aside.
    EXPECT_NEAR(a->direction.x, 0.0f, 1e-4f);
    // Either side will do, so the sign of y is left open.
    EXPECT_NEAR(std::fabs(a->direction.y), 1.0f, 1e-4f);
    // Parted, the attraction leads again.
    a->owner()->getALBox()->removeCollider(b->owner()->getALBox());
    // Only a's own list has lost b, and that is enough for a's steering.
    tick(a);
    EXPECT_NEAR(a->direction.x, 1.0f, 1e-3f);
}

TEST_F(FlockTest, ForcesInterpolationKeepsOrFollows) {
    // The factor says how much of the new force direction is taken. At 0 the walker keeps its
    // start direction (0, -1); at 1 it turns to the hero at +x within one frame.
    struct Case {
        float factor;
        ePoint3 expected;
    } cases[] = {{0.0f, ePoint3(0, -1, 0)}, {1.0f, ePoint3(1, 0, 0)}};
    for (const Case& c : cases) {
        eFlockEx* f = addFlock(ePoint3(0, 0, 0), {{ST_FLOAT, 20}}, [&](eFlockEx& g) {
            g.forceSpeed = 1.0f;
            g.forcesInterpolation = c.factor;
        });
        tick(f);
        EXPECT_NEAR(f->direction.x, c.expected.x, 1e-4f) << c.factor;
        EXPECT_NEAR(f->direction.y, c.expected.y, 1e-4f) << c.factor;
    }
}

TEST_F(FlockTest, MatchingTheHeroNeverExceeds25) {
    place(hero.get(), ePoint3(300, 20, 0));
    locateLeader();
    eFlockEx* f = addFlock(ePoint3(10, 20, 0), {{ST_FLOAT, 20}}, [](eFlockEx& g) {
        g.forceSpeed = 3.0f;
        g.traceHeroSpeed = true;
        g.forcesInterpolation = 1.0f;
        g.forceField = 0.0f;
    });
    // The hero's own step is added to the fixed speed of 3, up to 25: 3 + 100 is cut to 25 and 3 +
    // 10 gives 13. A hero coming closer adds nothing, so -10 leaves 3.
    struct Case {
        float heroStep;
        float expected;
    } cases[] = {{100.0f, 25.0f}, {10.0f, 13.0f}, {-10.0f, 3.0f}};
    float heroX = 300.0f;
    for (const Case& c : cases) {
        eSRP before = hero->getWorldSRP();
        // Stored before the hero is moved, so that the hero's step is read as exactly heroStep.
        hero->setPrevWorldSRP(before);
        heroX += c.heroStep;
        place(hero.get(), ePoint3(heroX, 20, 0));
        locateLeader();
        const float x0 = at(f).x;
        tick(f);
        EXPECT_NEAR(at(f).x - x0, c.expected, 1e-3f) << c.heroStep;
    }
    // Within both radii (20 and the hero's none) and 20, the fixed speed holds even while the hero
    // runs off.
    place(f->owner(), ePoint3(heroX - 30.0f, 20, 0));
    hero->setPrevWorldSRP(hero->getWorldSRP());
    place(hero.get(), ePoint3(heroX + 5.0f, 20, 0));
    const float x0 = at(f).x;
    tick(f);
    // The hero is 35 away, inside 20 + 20 = 40, so its step of 5 is not added; otherwise the move
    // would be 8.
    EXPECT_NEAR(at(f).x - x0, 3.0f, 1e-3f);
}

TEST_F(FlockTest, NoGroundUnderAVerticalTraceFallsAStep) {
    eFlockEx* f = addFlock(ePoint3(0, 0, 50), {{ST_FLOAT, 20}}, [](eFlockEx& g) {
        // With the smoothing of z off the whole drop shows in one frame, and with no speed nothing
        // but the fall can move the actor.
        g.useVerticalTrace = true;
        g.useZOffsetInterpolation = false;
        g.forceSpeed = 0.0f;
    });
    const float bounds[6] = {-50, -50, -50, 50, 50, 50};
    new eALBox(f->owner(), bounds);
    animation.setFrameStep(0.5f);
    const float z0 = at(f).z;
    tick(f);
    // The drop is 50 for a frame step of 0.5.
    EXPECT_NEAR(at(f).z, z0 - 50.0f, 1e-4f);
    EXPECT_FALSE(f->status(eString("isOnGround"), nullptr));
}

TEST_F(FlockTest, AHopLeavingTheMeshLeavesTheActorWhereItStands) {
    // A mesh of one square under the actor: every hop of 250 or more leaves it.
    navigation.a = makeTestNaviGrid("pad", 1, 1, 100, ePoint3(-50, -50, 0));
    theNaviWorld.setMeshes({navigation.a, navigation.b}, 1);
    // The location found in SetUp belongs to the mesh just replaced, so it has to be looked up
    // again.
    locateLeader();
    eFlockEx* f = addFlock(ePoint3(0, 0, 0), {{ST_FLOAT, 20}}, [](eFlockEx& g) {
        g.useGravity = true;
        g.forceSpeed = 5.0f;
        g.useZOffsetInterpolation = false;
    });
    tick(f);
    EXPECT_NEAR(at(f).x, 0.0f, 1e-4f);
    EXPECT_NEAR(at(f).y, 0.0f, 1e-4f);
    // The refused hop must not be left running, or the flock would go on waiting for its end.
    EXPECT_TRUE(f->status(eString("splFinished"), nullptr));
}

TEST_F(FlockTest, ScriptCellsOfAnyShapeReadSafely) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<Cell> cells;
        float radius;
        bool oriented;
    } cases[] = {
        {{}, 0.0f, false},
        {{{ST_FLOAT, 35.0f}, {ST_BOOL, 1}, {ST_BOOL, 1}}, 35.0f, true},
        {{{ST_INT, 35}, {ST_BOOL, 1}, {ST_FLOAT, 1.0f}}, 0.0f, false},
        {{{ST_FLOAT, -4.0f}, {ST_INT, 0}, {ST_INT, 7}}, 0.0f, true},
        {{{ST_FLOAT, nan}}, 0.0f, false},
        {{{ST_FLOAT, std::numeric_limits<float>::infinity()}}, 0.0f, false},
    };
    // A cell counts only if it exists and has a fitting type. The radius in cell 0 must be a
    // finite float above 0, so the integer 35, -4, NaN and infinity all read as 0. For the
    // oriented cell a bool or a nonzero integer such as 7 is true, while the float 1.0 is not.
    for (const Case& c : cases) {
        eFlockEx* f = addFlock(ePoint3(0, 0, 0), c.cells);
        EXPECT_EQ(scriptCellRadius(f->owner()), c.radius);
        EXPECT_EQ(scriptCellBool(f->owner(), CELL_ORIENTED), c.oriented);
        EXPECT_EQ(scriptCellFloat(f->owner(), CELL_BOX_Z), 0.0f);
    }
    // A null actor and a negative index give 0 and false.
    EXPECT_EQ(scriptCellFloat(nullptr, 0), 0.0f);
    EXPECT_FALSE(scriptCellBool(hero.get(), -1));
}

TEST_F(FlockTest, OwnerBoxClampsAndTurnsTheWalkerAlongItsWall) {
    eFlockEx* f = addFlock(ePoint3(0, 20, 0), {{ST_FLOAT, 20}}, [](eFlockEx& g) {
        g.forceSpeed = 10.0f;
        g.forcesInterpolation = 1.0f;
        g.forceField = 0.0f;
    });
    // The owner's cells 7-9 hold a 100 x 100 x 100 box about (0, 0, 0).
    std::vector<Cell> boxCells(10, Cell{ST_FLOAT, 0.0f});
    boxCells[7].value = boxCells[8].value = boxCells[9].value = 100.0f;
    eFlockEx* boxHolder = addFlock(ePoint3(0, 0, 0), boxCells);
    // The box is read from the script cells of the walker's owner, so this link is what puts the
    // walker under the box.
    f->owner()->setOwner(boxHolder->owner(), 0);
    ePoint3 p(80, 10, 0);
    // A size of 100 about the centre reaches 50 to each side, so x 80 is cut to 50 and y 10 stays.
    // The return value tells whether anything was cut.
    EXPECT_TRUE(f->clampToOwnerBox(p));
    EXPECT_FLOAT_EQ(p.x, 50.0f);
    EXPECT_FLOAT_EQ(p.y, 10.0f);
    ePoint3 inside(20, -20, 40);
    EXPECT_FALSE(f->clampToOwnerBox(inside));
    // At the wall, heading for the hero at +x: turned a quarter, and the clamp is told.
    place(f->owner(), ePoint3(45, 0, 0));
    tick(f);
    EXPECT_NEAR(f->direction.y, 1.0f, 1e-4f);
    EXPECT_NEAR(at(f).x, 45.0f, 1e-3f);
    EXPECT_NEAR(at(f).y, 10.0f, 1e-3f);
    // Straight on, the step of 10 would end at x 55, past the wall at 50. Turned to +y it ends at
    // (45, 10), inside the box, so nothing is clamped.
    EXPECT_FALSE(f->status(eString("isMyPosClampedToGizmo"), nullptr));
    // Walking on out of the box raises the clamp flag.
    place(f->owner(), ePoint3(45, 45, 0));
    f->direction = ePoint3(0, 1, 0);
    // From (45, 45) the step along +y would end at y 55, so this time the clamp has to cut it.
    tick(f);
    EXPECT_TRUE(f->status(eString("isMyPosClampedToGizmo"), nullptr));
    // A flat box (cell 8 not above 0) is no box.
    boxHolder->owner()->fieldWords()[boxHolder->owner()->script()->field(8).offset] = floatWord(0.0f);
    ePoint3 far(800, 0, 0);
    EXPECT_FALSE(f->clampToOwnerBox(far));
}

TEST_F(FlockTest, ASpeedFromAZeroLengthAnimationKeepsTheOldOne) {
    // The speed is the distance to the hero over the animation's length less
    // subtractFromAnimLength. Here that is 10 - 0 - 10 = 0, so the division is skipped, the 7 is
    // kept and a message names the actor.
    eFlockEx* f = addFlock(ePoint3(0, 0, 0), {{ST_FLOAT, 20}}, [](eFlockEx& g) {
        g.forceSpeed = 7.0f;
        g.subtractFromAnimLength = 10.0f;
    });
    ePlayRecord& record = f->owner()->animation()->head();
    record.rangeStart = 0.0f;
    record.rangeEnd = 10.0f;
    // The call is made twice, once under each capture, so the message is found whichever stream it
    // goes to.
    const std::string out =
        stdoutOf([&] { f->recalcSpeedToHeroFromAnim(); }) + stderrOf([&] { f->recalcSpeedToHeroFromAnim(); });
    EXPECT_EQ(f->forceSpeed, 7.0f);
    EXPECT_TRUE(contains(out, actorOf(f)->getName().c_str())) << out;
    // 300 away over 40 - 10 frames.
    record.rangeEnd = 40.0f;
    f->recalcSpeedToHeroFromAnim();
    EXPECT_FLOAT_EQ(f->forceSpeed, 10.0f);
    // A negative length keeps its sign: the update then takes the root-motion speed.
    record.rangeEnd = 5.0f;
    f->recalcSpeedToHeroFromAnim();
    // 300 / (5 - 0 - 10) = -60.
    EXPECT_FLOAT_EQ(f->forceSpeed, -60.0f);
}

TEST_F(FlockTest, AHistoryOfNoSlotsSmoothsAsOne) {
    eFlockEx* f = addFlock(ePoint3(0, 0, 0), {{ST_FLOAT, 20}}, [](eFlockEx& g) { g.forceSpeed = 1.0f; });
    eNaviMeshHelper* h = actorOf(f)->helper();
    for (int size : {0, -3}) {
        // Sizes of 0 and below are taken as 1. The next slot of 5 lies outside the emptied
        // history, so the update must bring it into range before it writes. With one slot the
        // average is this frame's direction alone, straight to the hero.
        h->historySize = size;
        h->history.clear();
        h->historyNext = 5;
        tick(f);
        EXPECT_EQ(h->history.size(), 1u);
        EXPECT_NEAR(f->direction.x, 1.0f, 1e-4f);
    }
}

} // namespace
