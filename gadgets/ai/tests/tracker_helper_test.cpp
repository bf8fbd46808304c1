/*
 * Drives the tracker gadget through begin, restart, update, status and meta on a flat test mesh,
 * and reads the outcome from its lists, its answers and the messages its actor counts. A test
 * places the items it wants found before it adds the tracker, because the tracker surveys the
 * scene once, as it begins. Whether an item is visible, enabled or ended is looked at on later
 * calls, so tests change those flags after the survey. The fixture installs a fake power-up
 * service and a server test for each test and takes them out again.
 */
#include "engine/navi/tests/navi_test_mesh.h"
#include "gadgets/ai/base_ctrl.h"
#include "gadgets/ai/tests/ai_fixture.h"
#include "gadgets/ai/tracker_helper.h"
#include "lang/boxes.h"
#include "testing/output_capture.h"

#include <gmock/gmock.h>

#include <set>

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The gadgets listed are power-up managers, each owning weapons.
class FakePowerUps : public eTrackerPowerUps {
public:
    // Any gadget passes as a manager by its pointer alone, so plain eEmptyCtrl objects can play
    // the part.
    bool isManager(const Gadget* g) override { return managers.count(g) != 0; }
    int weaponCount(Gadget*) override { return weapons; }
    std::set<const Gadget*> managers;
    int weapons = 0;
};

// update stops early while no server test is set, so the fixture installs this one.
bool serverRuns() {
    return true;
}

// A field of flat ground from (-500, -500) to (500, 500); player 0's hero at its centre.
class TrackerTest : public GroupFixture {
protected:
    void SetUp() override {
        GroupFixture::SetUp();
        navigation.a = makeTestNaviGrid("field", 10, 10, 100, ePoint3(-500, -500, 0));
        theNaviWorld.setMeshes({navigation.a}, 1);
        setTrackerPowerUps(&powerUps);
        eTrackerHelper::setServerTest(&serverRuns);
    }
    void TearDown() override {
        // Each end lowers a count of begun trackers that lasts from test to test. Without it the
        // first tracker of the next test would not count as the first and would print no survey.
        for (eTrackerHelper* t : trackers)
            if (t->owner())
                t->end(t->owner(), nullptr);
        // Neither static may keep pointing at this fixture: null turns update off and brings the
        // default power-ups back.
        eTrackerHelper::setServerTest(nullptr);
        setTrackerPowerUps(nullptr);
        GroupFixture::TearDown();
    }
    // An actor running the script named kind, with the gadgets given in its declaration order.
    EnemyActor* addItem(const char* kind, const ePoint3& at, std::vector<Gadget*> gadgets = {}) {
        eRef<Script> script(new Script(eString(kind)));
        std::vector<int> slots;
        for (Gadget* g : gadgets)
            slots.push_back(script->declareGadget(script.get(), eString("g"), g->getTypeInfo()));
        auto* actor = new EnemyActor;
        // The number is the count of enemies so far, which keeps names apart within a test: the
        // second item placed there is PowerUpBase1.
        actor->setName(eString((std::string(kind) + std::to_string(enemies.size())).c_str()));
        actor->setScript(script.get());
        for (std::size_t i = 0; i < gadgets.size(); ++i)
            actor->setGadget(slots[i], gadgets[i]);
        place(actor, at);
        actor->setEnabled(true);
        actor->setVisible(true);
        scene->attachChild(actor, -1);
        enemies.emplace_back(actor);
        return actor;
    }
    // The tracker goes last in its actor's gadget list, so with one gadget before it the tracker
    // sits at index 1. begin fills the lists; restart then clears the held actors and the patrol
    // index but keeps the lists.
    eTrackerHelper* addTracker(const ePoint3& at, std::vector<Gadget*> before = {}) {
        auto* t = new eTrackerHelper;
        before.push_back(t);
        EnemyActor* actor = addItem("Bot", at, before);
        t->begin(actor, nullptr);
        t->restart();
        trackers.push_back(t);
        return t;
    }
    static EnemyActor* actorOf(eTrackerHelper* t) { return static_cast<EnemyActor*>(t->owner()); }
    // The number is boxed for every question, and those that take none ignore it. The eRef keeps
    // the box alive until the answer is back.
    static bool ask(eTrackerHelper* t, const char* status, float x = 0.0f) {
        eRef<eFloat> box(new eFloat(x));
        return t->status(eString(status), box.get());
    }
    static void order(eTrackerHelper* t, const char* message) {
        eMsg msg{eString(message)};
        eTrackerHelper::meta(t, &msg);
    }

    FakePowerUps powerUps;
    std::vector<eTrackerHelper*> trackers;
};

TEST_F(TrackerTest, AnItemIsReachableWithinItsRangeOfTheMeshAndNeverFarAboveOrBelow) {
    // The ground is at z 0 and heights are compared with a point 64 above it, less than 100 away:
    // 163 is 99 off and passes, 165 is 101 off and fails; below ground -35 passes and -37 fails. x
    // 700 lies 200 beyond the mesh edge at 500, inside a range of 290 but not of 1.
    struct Case {
        ePoint3 at;
        float range;
        bool reachable;
    } cases[] = {
        {ePoint3(10, 10, 30), 1, true},   {ePoint3(10, 10, 163), 1, true},
        {ePoint3(10, 10, 165), 1, false}, {ePoint3(10, 10, -35), 1, true},
        {ePoint3(10, 10, -37), 1, false}, {ePoint3(700, 10, 30), 290, true},
        {ePoint3(700, 10, 30), 1, false}, {ePoint3(700, 10, 300), 290, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eTrackerHelper::reachTest(c.at, c.range), c.reachable)
            << c.at.x << " " << c.at.z << " range " << c.range;
}

TEST_F(TrackerTest, TheSurveySortsItemsAndOnlyTheFirstTrackerPrintsIt) {
    addItem("PowerUpBase", ePoint3(100, 0, 0));
    // At z 400 the item is 336 from the height compared, so it is printed with isEatable 0 and
    // left out of weapons.
    addItem("PowerUpBase", ePoint3(100, 0, 400));
    addItem("MPGoal", ePoint3(-100, 0, 400));
    // This lies 200 off the mesh edge, but goal targets get a range of 290, so it counts as
    // reachable.
    addItem("MPGoalTarget", ePoint3(700, 0, 0));
    addItem("PatrolPoint", ePoint3(0, 200, 0));
    // Energy items are kept even when out of reach, so this one at z 900 still makes their count
    // 1.
    addItem("GigotMP", ePoint3(0, 200, 900));
    eTrackerHelper* first = nullptr;
    const std::string out = stdoutOf([&] { first = addTracker(ePoint3(0, 0, 0)); });
    EXPECT_THAT(out, HasSubstr("================== ITEM INFO ========================================"));
    EXPECT_THAT(out, HasSubstr("Stuph actor PowerUpBase1 isEatable 0"));
    EXPECT_THAT(out, HasSubstr("NUM GOALS         1\n"));
    EXPECT_EQ(first->weapons.count(), 1);
    // A goal out of reach still enters goals and the printed total; reachableGoals leaves it out.
    EXPECT_EQ(first->goals.count(), 1);
    EXPECT_EQ(first->reachableGoals.count(), 0);
    EXPECT_EQ(first->reachableGoalTargets.count(), 1);
    EXPECT_EQ(first->patrolPoints.count(), 1);
    EXPECT_EQ(first->energyItems.count(), 1);
    // One tracker is already begun, so this one raises the count to 2 and stays silent.
    const std::string second = stdoutOf([&] { addTracker(ePoint3(0, 0, 0)); });
    EXPECT_THAT(second, Not(HasSubstr("ITEM INFO")));
    EXPECT_EQ(eTrackerHelper::begunCount(), 2);
}

TEST_F(TrackerTest, OrdersSendTheNearestReachableItem) {
    EnemyActor* far = addItem("PowerUpBase", ePoint3(300, 0, 0));
    EnemyActor* near = addItem("PowerUpBase", ePoint3(-100, 0, 0));
    eTrackerHelper* tracker = nullptr;
    stdoutOf([&] { tracker = addTracker(ePoint3(0, 0, 0)); });
    order(tracker, "goForWeapon");
    EXPECT_EQ(actorOf(tracker)->count("trackerGoto"), 1);
    // A hidden weapon is passed over.
    near->setVisible(false);
    EXPECT_TRUE(ask(tracker, "isThereAnyReachableWeapon"));
    // The weapon left is 300 away and the comparison is strict, so 301 finds it and 299 does not.
    EXPECT_TRUE(ask(tracker, "isNearWeapon", 301));
    EXPECT_FALSE(ask(tracker, "isNearWeapon", 299));
    far->setEnabled(false);
    EXPECT_FALSE(ask(tracker, "isThereAnyReachableWeapon"));
    // No usable weapon is left, so the order sends nothing and the count stays at 1.
    order(tracker, "goForWeapon");
    EXPECT_EQ(actorOf(tracker)->count("trackerGoto"), 1);
}

TEST_F(TrackerTest, PatrolPointsCycleAndNoneSendsNothing) {
    // This tracker begins before any patrol point exists. The order has to return before it takes
    // a remainder by 0.
    eTrackerHelper* lonely = nullptr;
    stdoutOf([&] { lonely = addTracker(ePoint3(0, 0, 0)); });
    order(lonely, "goForNextPatrolPoint");
    EXPECT_EQ(actorOf(lonely)->count("trackerGoto"), 0);
    addItem("PatrolPoint", ePoint3(0, 100, 0));
    addItem("PatrolPoint", ePoint3(0, 200, 0));
    addItem("PatrolPoint", ePoint3(0, 300, 0));
    eTrackerHelper* t = nullptr;
    stdoutOf([&] { t = addTracker(ePoint3(0, 0, 0)); });
    std::vector<int> visited;
    for (int i = 0; i < 4; ++i) {
        order(t, "goForNextPatrolPoint");
        visited.push_back(t->patrolIndex);
    }
    // Each order steps on before it sends: (0 + 1) % 3 is 1, then 2, then 0, then 1 again. The
    // first point in the list is therefore visited third.
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 0, 1}));
    EXPECT_EQ(actorOf(t)->count("trackerGoto"), 4);
}

TEST_F(TrackerTest, AllGoalsTakenArrivesEveryUpdateWhileTheGoalsAreGone) {
    EnemyActor* goal = addItem("MPGoal", ePoint3(100, 0, 0));
    addItem("MPGoalTarget", ePoint3(-100, 0, 0));
    eTrackerHelper* t = nullptr;
    stdoutOf([&] { t = addTracker(ePoint3(0, 0, 0)); });
    t->update(nullptr);
    EXPECT_EQ(actorOf(t)->count("allGoalsTaken"), 0);
    // With a single goal target the goals decide, and a disabled goal counts as taken. Nothing
    // remembers that the message went out, so three updates send three.
    goal->setEnabled(false);
    for (int i = 0; i < 3; ++i)
        t->update(nullptr);
    EXPECT_EQ(actorOf(t)->count("allGoalsTaken"), 3);
    // Off the server nothing is watched.
    eTrackerHelper::setServerTest(nullptr);
    t->update(nullptr);
    EXPECT_EQ(actorOf(t)->count("allGoalsTaken"), 3);
}

TEST_F(TrackerTest, ThePowerUpManagerIsFoundOnTheTrackersOwnActor) {
    // Player 0's hero lists its manager second; the tracker's actor lists its own first.
    auto* heroManager = new eEmptyCtrl;
    auto* ownManager = new eEmptyCtrl;
    powerUps.managers = {heroManager, ownManager};
    EnemyActor* hero0 = addItem("Hero", ePoint3(0, 0, 0), {new eEmptyCtrl, heroManager});
    services.heroes = {hero0};
    eTrackerHelper* t = nullptr;
    stdoutOf([&] { t = addTracker(ePoint3(0, 0, 0), {ownManager}); });
    // The index comes from the hero's list. In the tracker's own list index 1 holds the tracker
    // itself, which is no manager, so the search goes on and finds ownManager at 0.
    EXPECT_EQ(t->powerUpIndex, 1);
    EXPECT_EQ(t->powerUpManager(), ownManager);
    EXPECT_FALSE(ask(t, "hasAnyWeapon"));
    powerUps.weapons = 2;
    EXPECT_TRUE(ask(t, "hasAnyWeapon"));
    EXPECT_TRUE(ask(t, "hasEnoughWeapon"));
    // The energy of every actor answers 1.
    EXPECT_TRUE(ask(t, "energyLessThan", 1.5f));
    // The comparison is strict: an energy of 1 is not less than 1.
    EXPECT_FALSE(ask(t, "energyLessThan", 1.0f));
}

// Actors the tracker holds that end are dropped before any order or question: the opponent in
// sight is no longer attacked, and with one goal target a goal that ended counts as taken.
TEST_F(TrackerTest, ActorsThatEndAreDroppedBeforeTheNextOrder) {
    EnemyActor* goal = addItem("MPGoal", ePoint3(100, 0, 0));
    addItem("MPGoalTarget", ePoint3(-100, 0, 0));
    EnemyActor* rival = addItem("Hero", ePoint3(0, 200, 0));
    goal->setFlags(eNode::REGISTERED_ACTOR, true);
    rival->setFlags(eNode::REGISTERED_ACTOR, true);
    services.heroes = {rival};
    eTrackerHelper* t = nullptr;
    stdoutOf([&] { t = addTracker(ePoint3(0, 0, 0)); });
    // Sight is measured from 128 above the tracker, so the rival 200 away is about 237 off, inside
    // the 512 allowed. A true answer also stores the rival in opponentInSight.
    ASSERT_TRUE(ask(t, "isEnemyInSight"));
    order(t, "goForOpponent");
    ASSERT_EQ(t->followedOpponent.get(), rival);

    rival->setFlags(eNode::REGISTERED_ACTOR, false);
    order(t, "attackEnemyInsight");
    EXPECT_EQ(actorOf(t)->count("setLeader"), 0);
    EXPECT_EQ(t->opponentInSight.get(), nullptr);
    EXPECT_EQ(t->followedOpponent.get(), nullptr);

    // The goal is still registered and enabled, so this update must send nothing; the next one
    // differs by the goal's flag alone.
    t->update(nullptr);
    EXPECT_EQ(actorOf(t)->count("allGoalsTaken"), 0);
    goal->setFlags(eNode::REGISTERED_ACTOR, false);
    t->update(nullptr);
    EXPECT_EQ(actorOf(t)->count("allGoalsTaken"), 1);
}

// An item later in the level than the tracker's actor has not bound its script when the tracker
// begins: the survey reads its kind from the script its definition names.
TEST_F(TrackerTest, TheSurveyKnowsItemsWhoseScriptsAreNotBoundYet) {
    class Scripts : public HeroLink {
    public:
        // For another name the answer is null, which makes the actor's kind 0 and keeps it out of
        // the survey.
        Script* obtainScript(const char* defName) override {
            if (std::string(defName) != "scripts\\PowerUpBase.def")
                return nullptr;
            // The caller gets a reference of its own and releases it. Without this addRef, that
            // release would take away the one weapon holds.
            weapon->addRef();
            return weapon.get();
        }
        eRef<Script> weapon{new Script(eString("PowerUpBase"))};
    } scripts;
    scripts.hero = link.hero;
    setRuntimeLink(&scripts);
    auto* later = new EnemyActor;
    later->setName(eString("later"));
    later->setDefName(eString("scripts\\PowerUpBase.def"));
    place(later, ePoint3(100, 0, 0));
    scene->attachChild(later, -1);
    auto* unknown = new EnemyActor;
    unknown->setDefName(eString("scripts\\Other.def"));
    scene->attachChild(unknown, -1);
    eTrackerHelper* t = nullptr;
    const std::string out = stdoutOf([&] { t = addTracker(ePoint3(0, 0, 0)); });
    EXPECT_THAT(out, HasSubstr("0  Stuph actor later isEatable 1"));
    ASSERT_EQ(t->weapons.count(), 1);
    EXPECT_EQ(t->weapons[0]->actor.get(), later);
    EXPECT_EQ(later->script(), nullptr) << "the actor binds its script when it begins";
    // scripts is a local object, so the fixture's link must be back before it goes out of scope.
    setRuntimeLink(&link);
}

// A player's slot without a hero (one that left the game) is passed over: player 0's empty slot
// gives no manager index, and the sight, punch and opponent checks skip it.
TEST_F(TrackerTest, AnEmptyPlayerSlotIsPassedOver) {
    EnemyActor* rival = addItem("Hero", ePoint3(0, -100, 0));
    // The null entry stays in front of the rival, so each loop over the players has to test its
    // entry before using it.
    services.heroes = {nullptr, rival};
    eTrackerHelper* t = nullptr;
    stdoutOf([&] { t = addTracker(ePoint3(0, 0, 0)); });
    EXPECT_EQ(t->powerUpIndex, -1);
    EXPECT_TRUE(ask(t, "isEnemyInSight"));
    EXPECT_EQ(t->opponentInSight.get(), rival);
    EXPECT_TRUE(ask(t, "isAnyAliveOpponent"));
    order(t, "goForOpponent");
    EXPECT_EQ(t->followedOpponent.get(), rival);
    // The rival stands 100 ahead of the tracker, which faces (0, -1, 0).
    t->update(nullptr);
    // The facing and the direction to the rival have the same angle, so the difference is 0
    // degrees, and 100 is under the reach of 140.
    EXPECT_EQ(actorOf(t)->count("punchOpponent"), 1);
}

} // namespace
