/*
 * Places actors at known positions in a small NPC map and checks what the map says about them: who
 * matches a script within range, whether the hero is close to the goal, who is in a given state
 * and how neighbours push each other apart. The map knows actors in two ways, as attached children
 * and as registered entries, and several tests use both kinds because the queries must cover both.
 * actorAt builds either kind. The group manager works from a separate list filled by addActor.
 */
#include "engine/scene/nodes/npc_map.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"
#include "testing/scoped_environment.h"

#include <string>
#include <vector>

namespace {

// Guard extends Npc, so a query for Npc accepts guards too. Idle has the default child Wait, which
// gives Npc actors a starting path two levels deep, while Run is a state that none of them starts
// in.
const char* const CROWD = R"(
script Npc {
    state Idle default {
        state Wait default {
        }
    }
    state Run {
    }
}
script Guard extends Npc {
}
script Rider {
    state Ride default {
    }
}
scene {
    actor n1 Npc
    actor r1 Rider
    actor r2 Rider
}
)";

// The queries of a 5 x 4 grid of 100-unit cells from (0, 0, -50) to (500, 400, 50), asked about
// real actors of the scripts above.
class NpcMapQueries : public RuntimeTest {
public:
    void SetUp() override {
        RuntimeTest::SetUp();
        load(CROWD);
        map = new eNPCMap;
        map->setName(eString("crowd"));
        // The counts follow from the box: 500 / 100 = 5 cells along x and 400 / 100 = 4 along y.
        // The hero rows below rely on these edges.
        map->setGrid(5, 4, 100, eBox3(ePoint3(0, 0, -50), ePoint3(500, 400, 50)));
    }
    void TearDown() override {
        // The map goes first, while the actors registered with it are still held by loose. Both go
        // before the base class takes down the runtime that holds their scripts.
        map = nullptr;
        loose.clear();
        RuntimeTest::TearDown();
    }

    // An actor of that script at a world position, attached to the map or, with child false, kept
    // by the test (to be registered).
    Actor* actorAt(const char* name, const char* script, const ePoint3& at, bool visible, bool child) {
        eRef<Actor> actor(new Actor);
        actor->setName(eString(name));
        actor->setScript(fixture().script(script));
        eSRP srp = eSRP::identity();
        srp.position = at;
        actor->setWorldSRP(srp);
        actor->setVisible(visible);
        if (child)
            map->attachChild(actor);
        else
            loose.push_back(actor);
        // The local reference ends here, so the raw pointer stays valid only through the one taken
        // by the map or by loose, which lasts until TearDown.
        return actor;
    }

    eRef<eNPCMap> map;
    // Owns the actors that have no parent; registering one with the map does not replace this
    // reference.
    std::vector<eRef<eNode>> loose;
};

// Hero lookups go through the game's runtime link; here a test hero.
class HeroRuntime final : public eRuntimeLink {
public:
    Actor* currentHero() override { return hero; }
    // Null stands for a game without a hero.
    Actor* hero = nullptr;
};

// A null node becomes an empty string, so a row that expects no match is written as "".
std::string nameOf(const eNode* node) {
    return node ? node->getName().c_str() : "";
}

// Children before registered actors, the asker skipped, XY distance and height strictly below
// their limits, the script kind including scripts that extend it.
TEST_F(NpcMapQueries, FindActorTakesTheFirstMatchChildrenFirst) {
    // The asker is a visible Guard at distance 0, so it would satisfy the Guard and Npc rows
    // itself if it were not skipped.
    Actor* asker = actorAt("asker", "Guard", ePoint3(100, 100, 0), true, true);
    actorAt("hidden", "Guard", ePoint3(130, 100, 0), false, true);
    actorAt("tall", "Guard", ePoint3(160, 100, 90), true, true);
    actorAt("horse", "Rider", ePoint3(110, 100, 0), true, true);
    map->attachChild(eRef<eNode>(new eTransform(eString("post"))));
    map->registerActor(actorAt("regguard", "Guard", ePoint3(101, 100, 0), true, false));
    map->registerActor(actorAt("above", "Npc", ePoint3(100, 100, 40), true, false));
    map->registerActor(actorAt("reghidden", "Rider", ePoint3(100, 100, 0), false, false));

    struct Row {
        const char* script;
        float maxDistance;
        float maxDz;
        bool visibleOnly;
        const char* found;
    };
    // Several limits sit exactly on a value. tall is 90 higher, so a maxDz of 90 drops it and the
    // search goes on to regguard. regguard is 1 away and above is 40 higher, so limits of 1 and 40
    // find nobody, while 45 lets above through. horse is 10 away and needs 10.5. Walker names no
    // script here and finds nothing.
    const Row rows[] = {
        {"Guard", 1000, 1000, false, "hidden"}, {"Guard", 1000, 1000, true, "tall"},
        {"Guard", 1000, 90, true, "regguard"},  {"Npc", 1000, 1000, true, "tall"},
        {"Npc", 1.5f, 1000, false, "regguard"}, {"Npc", 1, 40, false, ""},
        {"Npc", 1, 45, false, "above"},         {"Rider", 10, 1000, true, ""},
        {"Rider", 10.5f, 1000, true, "horse"},  {"Rider", 5, 1000, false, "reghidden"},
        {"Rider", 5, 1000, true, ""},           {"Walker", 1000, 1000, false, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(
            nameOf(map->findActor(asker, eString(row.script), row.maxDistance, row.maxDz, row.visibleOnly)),
            row.found)
            << row.script << " " << row.maxDistance << " " << row.maxDz << " " << row.visibleOnly;
}

TEST_F(NpcMapQueries, HasVisibleActorCountsOnlyVisibleActors) {
    EXPECT_FALSE(map->hasVisibleActor());
    Actor* hidden = actorAt("hidden", "Npc", ePoint3(100, 100, 0), false, true);
    // The post is both attached and registered, so a node that is not an actor is tried by both
    // routes.
    eRef<eTransform> post(new eTransform(eString("post")));
    map->attachChild(post);
    map->registerActor(post);
    EXPECT_FALSE(map->hasVisibleActor()) << "a hidden actor and a visible plain node";
    Actor* walker = actorAt("walker", "Npc", ePoint3(100, 100, 0), true, false);
    map->registerActor(walker);
    EXPECT_TRUE(map->hasVisibleActor()) << "a visible registered actor";
    // walker stays alive and visible in loose, so the answer changes only because it has left the
    // map's list.
    map->unregisterActor(walker);
    EXPECT_FALSE(map->hasVisibleActor());
    hidden->setVisible(true);
    EXPECT_TRUE(map->hasVisibleActor()) << "a visible child";
}

// The goal point's cell has its ground at 200; the hero must be in the map and within 400 of it.
TEST_F(NpcMapQueries, IsHeroNearComparesTheHeroWithTheGoalGround) {
    // Cell (2, 2) covers 200 to 300 on both axes, and the goal (250, 250) falls in it because 250
    // / 100 rounds down to 2.
    map->setCellHeight(2, 2, 100);
    Actor* hero = actorAt("hero", "Rider", ePoint3(0, 0, 0), true, false);
    HeroRuntime runtime;
    runtime.hero = hero;
    setRuntimeLink(&runtime);
    struct Row {
        ePoint3 hero;
        ePoint3 goal;
        bool near;
    };
    // The height limit is inclusive: 600 - 200 = 400 passes and 601 does not, and the same holds
    // below at -200 and -201. A hero at x 600 or a goal at y -10 is off the grid. The goal's own z
    // is ignored, as the row with 900 shows. In the last row the hero stands over the raised cell
    // but the goal does not, so the ground comes from the goal's cell.
    const Row rows[] = {
        {{100, 100, 600}, {250, 250, 0}, true},   {{100, 100, 601}, {250, 250, 0}, false},
        {{100, 100, -200}, {250, 250, 0}, true},  {{100, 100, -201}, {250, 250, 0}, false},
        {{600, 100, 200}, {250, 250, 0}, false},  {{100, 100, 200}, {250, -10, 200}, false},
        {{499, 399, 200}, {250, 250, 900}, true}, {{250, 250, 600}, {10, 10, 0}, false},
    };
    // Sends the log to stderr, where stderrOf can tell a silent answer from one that reports a
    // missing hero.
    ScopedEnvironment logged("QUILL_LOG", std::string("stderr"));
    for (const Row& row : rows) {
        eSRP srp = eSRP::identity();
        srp.position = row.hero;
        hero->setWorldSRP(srp);
        map->setGoalPoint(row.goal.x, row.goal.y, row.goal.z);
        bool near = true;
        EXPECT_EQ(stderrOf([&] { near = map->isHeroNear(); }), "");
        EXPECT_EQ(near, row.near) << row.hero.x << " " << row.hero.y << " " << row.hero.z << " to "
                                  << row.goal.x << " " << row.goal.y;
    }
    runtime.hero = nullptr;
    map->setGoalPoint(250, 250, 0);
    // Starts as true so that the false expected below can only come from the call.
    bool near = true;
    EXPECT_EQ(stderrOf([&] { near = map->isHeroNear(); }), " No actr ");
    EXPECT_FALSE(near);
}

TEST_F(NpcMapQueries, GroupManagerMatchesListedActorsByStatePath) {
    // Starting the scene puts the actors into their default states: n1 into Idle::Wait, r1 and r2
    // into Ride.
    startScene(fixture().scene());
    Actor* n1 = fixture().actor("n1");
    Actor* r1 = fixture().actor("r1");
    Actor* r2 = fixture().actor("r2");
    eNPCMapGroupManager& group = map->groupManager();
    EXPECT_EQ(group.findActorInState(eString("Ride")), nullptr) << "nothing listed";
    // r1 is left off the list although it is also in Ride and comes earlier in the scene, so the
    // answer r2 proves that only listed actors are searched.
    group.addActor(r2);
    group.addActor(n1);
    struct Row {
        const char* state;
        const char* found;
    };
    // A path matches from the outermost state inwards and may stop early: n1 in Idle::Wait answers
    // to "Idle" and "Idle::Wait", but not to "Wait" alone.
    const Row rows[] = {
        {"Idle", "n1"}, {"Idle::Wait", "n1"}, {"Ride", "r2"}, {"Run", ""}, {"Idle::Run", ""}, {"Wait", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(nameOf(group.findActorInState(eString(row.state))), row.found) << row.state;
        EXPECT_EQ(group.anyActorInState(eString(row.state)), *row.found != 0) << row.state;
    }
    EXPECT_TRUE(group.isActorInState(n1, eString("Idle::Wait")));
    EXPECT_FALSE(group.isActorInState(n1, eString("Ride")));
    // This query looks only at the actor it is given, so r1 matches without being listed.
    EXPECT_TRUE(group.isActorInState(r1, eString("Ride")));
    EXPECT_FALSE(group.isActorInState(nullptr, eString("Ride")));
    EXPECT_FALSE(group.isActorInState(map, eString("Ride"))) << "not an actor";
}

// Only actors whose exclusion word is 0 push, children and registered ones alike.
TEST_F(NpcMapQueries, SeparationLeavesOutActorsWithAnExclusionWord) {
    // The neighbours stand on different axes, so each push shows in its own component: for the
    // child, x is (100 - 150) / 0.1 = -500, and for the registered actor y is the same.
    Actor* asker = actorAt("asker", "Npc", ePoint3(100, 100, 0), true, true);
    Actor* child = actorAt("child", "Npc", ePoint3(150, 100, 0), true, true);
    Actor* registered = actorAt("registered", "Npc", ePoint3(100, 150, 0), true, false);
    map->registerActor(registered);
    struct Row {
        // The values include 0x80000000, where only the top bit is set; a signed test for greater
        // than zero would let that actor push.
        std::uint32_t childWord;
        std::uint32_t registeredWord;
        ePoint3 force;
    };
    // Each is 50 away, under 128: d / 0.1.
    const Row rows[] = {
        {0, 0, {-500, -500, 0}},
        {1, 0, {0, -500, 0}},
        {0, 0x80000000u, {-500, 0, 0}},
        {2, 2, {0, 0, 0}},
    };
    for (const Row& row : rows) {
        child->npcExclusionWord = row.childWord;
        registered->npcExclusionWord = row.registeredWord;
        // Starts away from zero to show that separation overwrites the vector: if it only added to
        // it, the last row would end with 9 in each component.
        ePoint3 force(9, 9, 9);
        map->separation(force, asker, nullptr, 1.0f);
        EXPECT_NEAR(force.x, row.force.x, 1e-2) << row.childWord << " " << row.registeredWord;
        EXPECT_NEAR(force.y, row.force.y, 1e-2) << row.childWord << " " << row.registeredWord;
        EXPECT_EQ(force.z, 0.0f);
    }
}

} // namespace
