/*
 * Builds a small enemy factory and checks which throwers its chooser makes throw, when it opens a
 * present box, and what it refuses at start. One script puts the pool and the chooser on the
 * factory actor, and another gives each enemy its cells and navigation helper. A test calls
 * makeEnemies first, then begin with its throwers, because the chooser stops without a pool. After
 * that it sends messages or advances time, and reads the pending flags, the enemies' messages or
 * the fatal text.
 */
#include "gadgets/ai/group_ctrl.h"
#include "gadgets/ai/node_container.h"
#include "gadgets/hero/tests/players_fake.h"
#include "gadgets/items/tests/thrower_fixture.h"
#include "gadgets/items/thrower_chooser.h"
#include "script/runtime/code/runtime_type.h"
#include "script/vocabulary/native_adapter.h"
#include "script/vocabulary/script_type.h"

#include <string>
#include <vector>

namespace {

// Stands in for the game's level index. It lives outside the fixture so that the lambda given to
// setLevelIndexSource can read it without a capture.
int theLevel = 0;

// An enemy factory: a pool of enemies that carry a navigation helper and a present-box cell, and a
// chooser over throwers that hang on their own actors.
class Chooser : public ThrowerTest {
protected:
    void SetUp() override {
        ThrowerTest::SetUp();
        // Some tests call TearDown and SetUp again for each case. The member initialisers run only
        // once, so the pointer is cleared here, or the next TearDown would follow a stale one.
        chooser = nullptr;
        setHeroItemServices(&players);
        eThrowerChooser::setLevelIndexSource([] { return theLevel; });
        theLevel = 0;
        enemyScript = new Script(eString("Enemy"));
        // The order counts: makeEnemies finds the present cell by its index, 3.
        for (const char* cell : {"radius", "speed", "power", "present"})
            enemyScript->addField(eString(cell), basicRuntimeType(ST_INT), 0);
        naviSlot = enemyScript->declareGadget(enemyScript.get(), eString("eNaviMeshHelper"),
                                              &eNaviMeshHelper::typeInfo);
        factoryScript = new Script(eString("EnemyFactory"));
        poolSlot = factoryScript->declareGadget(factoryScript.get(), eString("eEggsFactory"),
                                                &eEggsFactory::typeInfo);
        chooserSlot = factoryScript->declareGadget(factoryScript.get(), eString("eThrowerChooser"),
                                                   &eThrowerChooser::typeInfo);
        factory = makeActor("factory", ePoint3(0, 0, 0));
        // The pool and the chooser are later fetched from the slots this script declares, so it is
        // set before either helper asks for them.
        factory->setScript(factoryScript.get());
    }
    void TearDown() override {
        // A test may never call begin, or the chooser may have lost its owner, and in both cases
        // there is nothing to end.
        if (chooser && chooser->owner())
            chooser->end(factory.get(), nullptr);
        setHeroItemServices(nullptr);
        eThrowerChooser::setLevelIndexSource(nullptr);
        ThrowerTest::TearDown();
    }
    // The factory's pool of n enemies; the ones listed in present carry a present box.
    eEggsFactory* makeEnemies(int n, std::vector<int> present = {}) {
        auto* enemies = static_cast<eEggsFactory*>(factory->gadget(poolSlot));
        enemies->maxEggs = n;
        enemies->meshName = eString("egg");
        enemies->begin(factory.get(), factoryScript.get());
        keep(enemies);
        enemies->restart();
        for (int i = 0; i < enemies->eggCount(); ++i) {
            Actor* enemy = enemies->getIthEgg(i);
            enemy->setScript(enemyScript.get());
            // The reset comes before the present cell is written, since it would otherwise wipe
            // the 1 stored below.
            enemy->resetFields(true);
            enemy->setVisible(true);
            for (int p : present)
                if (p == i)
                    enemy->fieldWords()[enemyScript->field(3).offset] = intWord(1);
        }
        return enemies;
    }
    // A thrower on an actor of its own, its link bone at p.
    eMultiTargetThrower* throwerAt(const char* name, const ePoint3& p) {
        eRef<HearingActor> holder = makeActor(name, p);
        eRef<eTransform> bone(new eTransform);
        bone->setName(eString("hand"));
        holder->attachChild(bone.get(), -1);
        // The bone takes the holder's world placement, so the distance from a hero to the thrower
        // is simply the distance to p.
        bone->setWorldSRP(holder->getWorldSRP());
        holders.push_back(holder);
        auto* thrower = new eMultiTargetThrower;
        // The name must match the bone attached above, and both are in place before begin runs.
        thrower->linkBoneName = eString("hand");
        thrower->factory = makePool(2);
        thrower->begin(holder.get(), nullptr);
        keep(thrower);
        thrower->restart();
        return thrower;
    }
    // The slots are filled and the count is set before begin, which checks them. The count is
    // passed apart from the list so that a test can fill more slots than it counts.
    eThrowerChooser* begin(std::vector<eMultiTargetThrower*> throwers, int numThrowers = 5) {
        chooser = static_cast<eThrowerChooser*>(factory->gadget(chooserSlot));
        for (std::size_t i = 0; i < throwers.size(); ++i)
            chooser->throwers[i] = throwers[i];
        chooser->numThrowers = numThrowers;
        chooser->begin(factory.get(), factoryScript.get());
        chooser->restart();
        return chooser;
    }
    static std::vector<bool> pending(std::vector<eMultiTargetThrower*> throwers) {
        std::vector<bool> out;
        for (eMultiTargetThrower* t : throwers)
            out.push_back(t->throwPending != 0);
        return out;
    }

    Players players;
    eRef<Script> enemyScript, factoryScript;
    int naviSlot = 0, poolSlot = 0, chooserSlot = 0;
    eRef<HearingActor> factory;
    eThrowerChooser* chooser = nullptr;
};

TEST_F(Chooser, TheFarthestThrowerThrowsOnlyWithTwoHeroesAndRandomTakesAFreeOne) {
    // Both heroes stand close to the origin, so by distance the order is far at 900, mid at 500
    // and near at 100.
    makeEnemies(2);
    std::vector<eMultiTargetThrower*> t = {throwerAt("near", ePoint3(100, 0, 0)),
                                           throwerAt("far", ePoint3(900, 0, 0)),
                                           throwerAt("mid", ePoint3(500, 0, 0))};
    begin(t, 3);
    eRef<HearingActor> h0 = makeActor("h0", ePoint3(0, 0, 0));
    eRef<HearingActor> h1 = makeActor("h1", ePoint3(0, 100, 0));

    players.heroes = {h0.get()};
    sendMsgFrom(chooser, "throwFromFarthestChild");
    EXPECT_EQ(pending(t), (std::vector<bool>{false, false, false})) << "one hero: nothing";

    players.heroes = {h0.get(), h1.get()};
    sendMsgFrom(chooser, "throwFromFarthestChild");
    EXPECT_EQ(pending(t), (std::vector<bool>{false, true, false}));
    // The far thrower still has its throw pending, so the same request falls to the next farthest,
    // mid.
    sendMsgFrom(chooser, "throwFromFarthestChild");
    EXPECT_EQ(pending(t), (std::vector<bool>{false, true, true}))
        << "a thrower with a throw pending is not free";

    EXPECT_TRUE(chooser->status(eString("isAnyThrowerAvailable"), nullptr));
    // Only near is still free, so the random choice has one possible result and the test does not
    // depend on luck.
    sendMsgFrom(chooser, "throwFromRandomChild");
    EXPECT_EQ(pending(t), (std::vector<bool>{true, true, true})) << "random tries every position in turn";
    EXPECT_FALSE(chooser->status(eString("isAnyThrowerAvailable"), nullptr));
}

TEST_F(Chooser, ThrowersBeyondTheCountStayInTheirEggsAndAllThrowFromTheCountOnly) {
    makeEnemies(2);
    std::vector<eMultiTargetThrower*> t = {throwerAt("a", ePoint3(0, 0, 0)), throwerAt("b", ePoint3(1, 0, 0)),
                                           throwerAt("c", ePoint3(2, 0, 0))};
    // The third thrower has a slot but lies beyond the count of 2. It keeps livesInEgg, and a
    // throw from all children passes it by.
    begin(t, 2);
    EXPECT_FALSE(t[0]->livesInEgg);
    EXPECT_TRUE(t[2]->livesInEgg);
    sendMsgFrom(chooser, "throwFromAllChildren");
    EXPECT_EQ(pending(t), (std::vector<bool>{true, true, false}));
}

TEST_F(Chooser, APresentBoxNeedsHalfThePoolFreeAndGoesToAVisibleCarrier) {
    struct Case {
        int taken;
        bool activates;
    };
    // A pool of 6 needs (6 + 1) / 2 = 3 free enemies.
    for (const Case& c : {Case{4, false}, Case{3, true}}) {
        SCOPED_TRACE(c.taken);
        TearDown();
        SetUp();
        eEggsFactory* enemies = makeEnemies(6, {1, 4});
        // Enemies 1 and 4 both carry a box. Hiding 1 leaves 4 as the only choice, and 4 is free in
        // both cases.
        enemies->getIthEgg(1)->setVisible(false);
        for (int i = 0; i < c.taken; ++i)
            enemies->setEggFree(enemies->getIthEgg(i), 0);
        begin({throwerAt("a", ePoint3(0, 0, 0))}, 1);
        chooser->presentPause = 1.0f;
        chooser->comboGroup = 3;
        // Each update compares the time gathered before it with the pause of 1. The second call
        // starts at 0.6, so nothing opens although it ends at 1.2; the third starts at 1.2 and
        // opens the box.
        chooser->advance(0.6f);
        chooser->advance(0.6f);
        EXPECT_EQ(eThrowerChooser::presentIndex(), -1) << "the pause is not over before this update";
        chooser->advance(0.1f);
        auto* carrier = asEgg(enemies->getIthEgg(4));
        EXPECT_EQ(eThrowerChooser::presentIndex(), c.activates ? 4 : -1);
        ASSERT_EQ(carrier->count("activatePresentBox"), c.activates ? 1 : 0);
        if (!c.activates)
            continue;
        // The message carries the chooser's combo group, set to 3 above, as its value.
        EXPECT_EQ(carrier->last("activatePresentBox")->value, 3.0f);
        // Five seconds is far beyond the pause, so only the box that is still open can hold back a
        // second one.
        chooser->advance(5.0f);
        EXPECT_EQ(carrier->count("activatePresentBox"), 1) << "one box at a time";
        carrier->setVisible(false);
        chooser->advance(0.1f);
        EXPECT_EQ(eThrowerChooser::presentIndex(), -1) << "a hidden carrier ends the box";
    }
}

TEST_F(Chooser, ComboGroupsFollowTheLevelIndex) {
    makeEnemies(2);
    begin({throwerAt("a", ePoint3(0, 0, 0))}, 1);
    struct Case {
        int level, n, expected;
    };
    // The same request of 3 gives 3 at level 2 but 5 at level 4. Zero and negative requests give
    // 0, so the level adds nothing to them.
    for (const Case& c : {Case{2, 3, 3}, Case{4, 3, 5}, Case{4, 0, 0}, Case{0, -2, 0}}) {
        theLevel = c.level;
        chooser->setupComboGroup(c.n);
        EXPECT_EQ(chooser->comboGroup, c.expected) << c.level << " " << c.n;
    }
}

TEST_F(Chooser, GoToNavigationPointsHandsEachEnemyItsPoint) {
    eEggsFactory* enemies = makeEnemies(2);
    begin({throwerAt("a", ePoint3(0, 0, 0))}, 1);
    eRef<eNodeContainer> points(new eNodeContainer);
    points->setName(eString("points"));
    eRef<eTransform> p0(new eTransform), p1(new eTransform);
    // Position decides who gets what: enemy i takes node i. The test compares pointers, so the
    // enemy must receive the very node from the container.
    points->nodes = {eRef<eNode>(p0.get()), eRef<eNode>(p1.get())};
    eRefMsg msg(eString("gotoNaviPts"), points.get());
    EXPECT_EQ(eThrowerChooser::meta(chooser, &msg), 1);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(static_cast<eNaviMeshHelper*>(enemies->getIthEgg(i)->gadget(naviSlot))->naviPoint,
                  i == 0 ? p0.get() : p1.get());

    // One point for two enemies is refused, as some enemy would be left without a place to go.
    points->nodes.pop_back();
    std::string message = fatalMessage([&] { eThrowerChooser::meta(chooser, &msg); });
    EXPECT_NE(message.find("nc->getCount(1) != numEnemiesOnScene(2)"), std::string::npos) << message;
    // A second node brings the count back to 2, so the message gets past that check and fails on
    // the node's type instead. The text names the node, its index in the container and the type
    // found.
    points->nodes.push_back(eRef<eNode>(new eGroup));
    points->nodes.back()->setName(eString("stone"));
    message = fatalMessage([&] { eThrowerChooser::meta(chooser, &msg); });
    EXPECT_NE(
        message.find("naviPoint \"stone\"\n    in \".points[1]\"\n    is not a eTransform (got eGroup)."),
        std::string::npos)
        << message;
}

TEST_F(Chooser, MissingCompanionsAndBadCountsAreFatal) {
    struct Case {
        const char* what;
        int numThrowers;
        int comboGroup;
        bool enemies;
        const char* message;
    };
    // Each row breaks one thing and keeps the rest valid, so the message can only come from that
    // check. Both ends of the thrower count are covered, 0 and 6, with 5 as the largest allowed.
    for (const Case& c : {Case{"no throwers", 0, 1, true, "_numThrowers = 0"},
                          Case{"six throwers", 6, 1, true, "maksymalnie 5 naviPoints"},
                          Case{"no pool", 1, 1, false, "need eEggsFactory."},
                          Case{"combo group 6", 1, 6, true, "comboGroup(6) out of range. max 5."}}) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        eRef<HearingActor> bare = makeActor("bare", ePoint3(0, 0, 0));
        // The row without a pool uses a bare actor and no script, because the factory's script
        // would bring a pool along.
        Actor* owner = c.enemies ? static_cast<Actor*>(factory.get()) : bare.get();
        if (c.enemies)
            makeEnemies(1);
        // This chooser is kept in a local and not in the member, so TearDown does not try to end
        // one whose begin has failed.
        auto* made = keep(new eThrowerChooser);
        made->numThrowers = c.numThrowers;
        made->comboGroup = c.comboGroup;
        const std::string message =
            fatalMessage([&] { made->begin(owner, c.enemies ? factoryScript.get() : nullptr); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    TearDown();
    SetUp();
    // The pool is built by hand here because makeEnemies would give each enemy the script that
    // declares the navigation helper, and its absence is what this case needs.
    auto* enemies = static_cast<eEggsFactory*>(factory->gadget(poolSlot));
    enemies->maxEggs = 1;
    enemies->meshName = eString("egg");
    enemies->begin(factory.get(), factoryScript.get());
    keep(enemies);
    auto* made = keep(new eThrowerChooser);
    const std::string message = fatalMessage([&] { made->begin(factory.get(), factoryScript.get()); });
    EXPECT_NE(message.find("need eNaviMeshHelper in egg."), std::string::npos) << message;
}

} // namespace
