// Attack spheres: the steps of a sweep, which attacks sweep, the hit on an enemy, "enemyContact"
// once per state entry, the tree codes between machines and the fatal bone errors.
#include "engine/app/net_link.h"
#include "engine/scene/nodes/cyl_node.h"
#include "engine/scene/nodes/forest.h"
#include "engine/world/surface_material.h"
#include "gadgets/items/tests/combat_fixture.h"
#include "lang/boxes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Stands in for a destroyable object. It counts "destroy" by adding the comparison's 0 or 1, and
// answers 1 to every message.
class HearingSphere : public eSphNode {
public:
    explicit HearingSphere(float radius) : eSphNode(radius) {}
    int handleMsg(eMsg* msg) override {
        destroyed += msg->name() == "destroy";
        return 1;
    }
    int destroyed = 0;
};

// A net link with index 0 that is not a client, which puts the sphere on the path of the machine
// that decides.
class DecidingMachine : public eMPGameLink {
public:
    int netIndex() const override { return 0; }
    bool isClient() const override { return false; }
};

class AttackSpheres : public CombatTest {
protected:
    // A hero whose sphere (radius 30) sits on the hero itself, moved from `from` to `to` this frame.
    void makeAttacker(const ePoint3& from, const ePoint3& to) {
        sphere = new eAttackSphere;
        sphere->bone = ".";
        sphere->radius = 30.0f;
        // The sphere is declared on the hero but not begun here, because its bone and radius, and
        // the hero's previous position, have to be in place first.
        makeHero(to, 400.0f, sphere.get());
        // makeHero leaves the previous transform equal to the current one, so the start of the
        // movement has to be written after it.
        hero->setPrevWorldSRP(eSRP(1.0f, eQuat::identity(), from));
        sphere->begin(hero, nullptr);
        killer->attackType = eEnemyKiller::PUNCH;
    }
    // Lists the node's box as a collider of the hero's box by hand. Both nodes must already have a
    // box.
    void meet(eNode* node) { hero->getALBox()->addCollider(node->getALBox()); }
    void TearDown() override {
        // The link may point to an object on a finished test's stack, so the global is cleared
        // before anything else runs.
        setMPGameLink(nullptr);
        // A test may have ended the sphere itself, and then it has no owner and must not be ended
        // twice.
        if (sphere && sphere->owner())
            sphere->end(hero, nullptr);
        CombatTest::TearDown();
    }

    eRef<eAttackSphere> sphere;
};

// The count is distance over radius, rounded up and held between 1 and 3: 60 / 30 gives 2, 61 / 30
// gives 3, and 500 / 30 would give 17 but stops at 3. A radius of 0 gives 1 instead of a division
// by zero.
TEST_F(AttackSpheres, AStepPerRadiusTravelledUpToThree) {
    struct Case {
        float distance;
        float radius;
        int steps;
    };
    for (const Case& c :
         {Case{10.0f, 30.0f, 1}, Case{0.0f, 30.0f, 1}, Case{60.0f, 30.0f, 2}, Case{61.0f, 30.0f, 3},
          Case{500.0f, 30.0f, 3}, Case{40.0f, 0.0f, 1}, Case{0.0f, 0.0f, 1}})
        EXPECT_EQ(eAttackSphere::stepCount(c.distance, c.radius), c.steps) << c.distance << " / " << c.radius;
}

TEST_F(AttackSpheres, TheSweepFindsAnEnemyTheBoneLeftBehindButOnlyForRealAttacks) {
    // The bone moved from y = 0 to y = -200: the enemy at y = -60 lies on the way back.
    makeAttacker(ePoint3(0, 0, 0), ePoint3(0, -200, 0));
    // At y = -200 the sphere reaches only to -170, while the enemy ends at -80. The 200 units make
    // 3 steps, so the positions are -200, -133.3, -66.7 and 0, and the third one meets the enemy.
    eRef<eZubKiller> zub(new eZubKiller);
    HearingActor* enemy = makeEnemy(zub.get(), ePoint3(0, -60, 0), 20.0f);
    meet(enemy);
    struct Case {
        int type;
        bool sweeps;
    };
    for (const Case& c : {Case{eEnemyKiller::BLOCK, false}, Case{eEnemyKiller::STEALTH, false},
                          Case{eEnemyKiller::MONUMENT, false}, Case{eEnemyKiller::NONE, false},
                          Case{eEnemyKiller::PUNCH, true}}) {
        // Forgets what the previous case sent, so that each count belongs to one attack type.
        enemy->heard.clear();
        killer->attackType = c.type;
        sphere->update(nullptr);
        EXPECT_EQ(enemy->count("attacked_by_merek"), c.sweeps ? 1 : 0) << c.type;
    }
    // Outside the window nothing sweeps.
    enemy->heard.clear();
    // The window runs from frame 5 to 8 and the attack time is 20, so even the punch left over
    // from the last case must not sweep.
    killer->startFrame = 5.0f;
    killer->endFrame = 8.0f;
    killer->attackTime = 20.0f;
    sphere->update(nullptr);
    EXPECT_EQ(enemy->count("attacked_by_merek"), 0);
}

TEST_F(AttackSpheres, AnEnemyOutOfReachOfEveryPositionIsNotHit) {
    makeAttacker(ePoint3(0, 0, 0), ePoint3(0, -20, 0));
    eRef<eZubKiller> zub(new eZubKiller);
    HearingActor* enemy = makeEnemy(zub.get(), ePoint3(0, -120, 0), 20.0f);
    meet(enemy);
    sphere->update(nullptr);
    EXPECT_EQ(enemy->count("attacked_by_merek"), 0) << "two positions, y = -20 and 0, both out of reach";
    // The enemy's near side is at y = -100. From -20 the sphere reached only -50; now the 60 units
    // make 2 steps, at -20, -50 and -80, and the last one reaches -110.
    hero->setPrevWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, -80, 0)));
    sphere->update(nullptr);
    EXPECT_EQ(enemy->count("attacked_by_merek"), 1) << "the previous position reaches it";
}

TEST_F(AttackSpheres, EnemyContactIsSentOncePerStateEntry) {
    // The hero stands still 40 from the pot, less than the two radii together (30 + 20), so each
    // update hits it.
    makeAttacker(ePoint3(0, -40, 0), ePoint3(0, -40, 0));
    eRef<HearingSphere> pot(new HearingSphere(20.0f));
    const float bounds[6] = {-20, -20, -20, 20, 20, 20};
    new eALBox(pot.get(), bounds);
    pot->setNoCollideFlags(0);
    // The destroyable flag makes the hit send "destroy" to the pot, which has no enemy gadget to
    // answer the attack.
    pot->setSurfaceMaterial(eSurfaceMaterial::DESTROYABLE_FLAG | 1u);
    meet(pot.get());
    for (int frame = 0; frame < 3; ++frame)
        sphere->update(nullptr);
    EXPECT_EQ(hero->count("enemyContact"), 1);
    EXPECT_EQ(pot->destroyed, 3) << "every frame's hit destroys";
    // Entering the state again re-arms the single "enemyContact", and the next hit sends the
    // second one.
    sphere->onStateEnter(nullptr);
    sphere->update(nullptr);
    EXPECT_EQ(hero->count("enemyContact"), 2);
}

TEST_F(AttackSpheres, ATreeCodeNamesTheForestAndTheTree) {
    int forest = -1;
    int tree = -1;
    // A code is forest * 128 + tree: 300 = 2 * 128 + 44.
    eAttackSphere::decodeTree(300, forest, tree);
    EXPECT_EQ(forest, 2);
    EXPECT_EQ(tree, 44);

    // The groves are in the scene before the sphere begins, and their order there gives the forest
    // indices 0 to 2.
    for (const char* name : {"grove0", "grove1", "grove2"}) {
        eRef<eForest> grove(new eForest);
        grove->setName(eString(name));
        grove->setTreeCount(50);
        scene->attachChild(grove.get(), -1);
    }
    makeAttacker(ePoint3(0, 0, 0), ePoint3(0, 0, 0));
    ASSERT_EQ(eAttackSphere::forests().size(), 3u);
    EXPECT_EQ(eAttackSphere::forests()[2]->getName(), "grove2");
    eRef<eFloatTriple> at(new eFloatTriple(ePoint3(0, 0, 0)));
    // A code from another machine that names no forest or tree here is dropped.
    EXPECT_EQ(sphere->replicatedCall(3 * 128 + 1, at.get()), 1);
    EXPECT_EQ(sphere->replicatedCall(2 * 128 + 60, at.get()), 1);
    for (const eRef<eForest>& f : eAttackSphere::forests())
        EXPECT_EQ(f->lastPushedTree(), -1);

    // The last sphere to end frees the list.
    eRef<eAttackSphere> second(new eAttackSphere);
    second->bone = ".";
    second->begin(hero, nullptr);
    EXPECT_EQ(eAttackSphere::liveCount(), 2);
    second->end(hero, nullptr);
    EXPECT_EQ(eAttackSphere::forests().size(), 3u);
    // The first sphere ends last here, so TearDown finds it without an owner and leaves it alone.
    sphere->end(hero, nullptr);
    EXPECT_TRUE(eAttackSphere::forests().empty());
}

// The forest offers the trees near the query's box; a sphere far from the world's origin must still
// meet the trunk it swings into, and only that one.
TEST_F(AttackSpheres, TheSweepPushesTheTreeItMeetsFarFromTheOrigin) {
    eRef<eForest> grove(new eForest);
    grove->setTreeCount(2);
    grove->attachChild(new eSphNode(1.0f));
    // Trunks 8 wide and 80 high under the unit collision cylinder, 400 apart.
    grove->getTree(0).srp = eSRP(80.0f, eQuat::identity(), ePoint3(3000, -2000, 0));
    grove->getTree(1).srp = eSRP(80.0f, eQuat::identity(), ePoint3(3000, -2400, 0));
    grove->setupCollision(false);
    scene->attachChild(grove.get(), -1);
    // The sphere ends 20 short of the trunk at y = -2000 and overlaps it with its radius of 30;
    // the other trunk is 420 away.
    makeAttacker(ePoint3(3000, -1940, 0), ePoint3(3000, -1980, 0));
    sphere->localOffsetZ = 0.5f;
    meet(grove.get());
    sphere->update(nullptr);
    EXPECT_EQ(grove->lastPushedTree(), 0);
}

TEST_F(AttackSpheres, AMissingBoneIsFatal) {
    makeHero(ePoint3(0, 0, 0));
    struct Case {
        const char* bone;
        const char* message;
    };
    for (const Case& c : {Case{"", "Gadget eAttackSphere without bone in state: "},
                          Case{"Hand", "no bone named : 'Hand'."}}) {
        eRef<eAttackSphere> s(new eAttackSphere);
        s->bone = c.bone;
        EXPECT_NE(fatalMessage([&] { s->begin(hero, nullptr); }).find(c.message), std::string::npos)
            << c.bone;
        // Ended even though begin failed, so that the count of live spheres checked below returns
        // to 0.
        s->end(hero, nullptr);
    }
    EXPECT_EQ(eAttackSphere::liveCount(), 0);
}

TEST_F(AttackSpheres, TheDecidingMachineRefusesATreeOfAForestOutsideTheSharedList) {
    makeAttacker(ePoint3(0, 0, 0), ePoint3(0, 0, 0));
    // Made after the sphere has begun and not attached to the scene, so the shared list has no
    // index to send for it.
    eRef<eForest> late(new eForest);
    late->setName(eString("late"));
    late->setTreeCount(1);
    // Off the net the sway stays local and needs no list.
    sphere->hitTree(late.get(), 0, ePoint3(0, 0, 0));
    DecidingMachine deciding;
    setMPGameLink(&deciding);
    EXPECT_NE(fatalMessage([&] {
                  sphere->hitTree(late.get(), 0, ePoint3(0, 0, 0));
              }).find("eForest 'late' not found."),
              std::string::npos);
}

} // namespace
