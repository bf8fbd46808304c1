// Power-ups and the energy manager: immortality and its blinking, energy requests, the attack side
// and the block, death kinds, "kill" under the immortality key, collecting by players (the second
// player refused where the item denies it), the pushable list, and the services the movement
// gadgets read through the installed item services.
#include "engine/app/net_link.h"
#include "engine/scene/core/transform.h"
#include "gadgets/hero/item_services.h"
#include "gadgets/hero/tests/players_fake.h"
#include "gadgets/items/item_services_install.h"
#include "gadgets/items/power_up.h"
#include "gadgets/items/tests/items_fixture.h"
#include "lang/msg.h"
#include "platform/debug_keys.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records energy requests instead of applying them, so a test sees the amount and the hit flag
// just as the message handling or the block passed them on.
class RecordingManager : public ePowerUpManager {
public:
    void takeEnergy(int amount, bool hit) override { taken.push_back({amount, hit}); }
    struct Take {
        int amount;
        bool hit;
    };
    std::vector<Take> taken;
};

// Gives just the number of players; the heroes themselves come from the fixture's Players object.
class TwoPlayers : public eMPGameLink {
public:
    int playerCount() const override { return 2; }
};

// A players' table of two heroes, as the game keeps it.
class TableOfTwo : public eMPGameLink {
public:
    TableOfTwo(Actor* first, Actor* second) : _heroes{first, second} {}
    int playerCount() const override { return 2; }
    // Any index outside 0 and 1 gives null. The table holds plain pointers, so the heroes have to
    // outlive it.
    Actor* playerHero(int player) const override {
        return player >= 0 && player < 2 ? _heroes[player] : nullptr;
    }

private:
    Actor* _heroes[2];
};

// Answers with whatever hero and checkpoint the test has set, both null at first, and counts
// respawn requests without carrying them out.
class HeroLink : public eRuntimeLink {
public:
    Actor* currentHero() override { return hero; }
    void requestRespawn() override { ++respawns; }
    eNode* currentCheckpoint() override { return checkpoint; }
    Actor* hero = nullptr;
    eNode* checkpoint = nullptr;
    int respawns = 0;
};

// Keeps the energy values handed to onEnergy, so a test can see what a respawn gives back.
class EnergyManager : public ePowerUpManager {
public:
    void onEnergy(int energy) override { given.push_back(energy); }
    std::vector<int> given;
};

// Sends a float message straight to the handler of the gadget's type and returns the handler's
// answer.
int sendFloat(Gadget* gadget, const char* name, float value) {
    eFloatMsg msg{eString(name), value};
    return gadget->getTypeInfo()->handler()(gadget, &msg);
}

int sendString(Gadget* gadget, const char* name, const char* value) {
    eStringMsg msg{eString(name), eString(value)};
    return gadget->getTypeInfo()->handler()(gadget, &msg);
}

class PowerUps : public ItemsTest {
protected:
    void SetUp() override {
        ItemsTest::SetUp();
        // Debug key counts are global, and a count left by another test could make a manager
        // immortal; they are cleared before and after each test.
        clearDebugKeyCounts();
        setHeroItemServices(&players);
        setRuntimeLink(&heroLink);
    }
    void TearDown() override {
        // Also removes the real services that some tests install in place of the fixture's fake.
        setHeroItemServices(nullptr);
        setRuntimeLink(nullptr);
        setMPGameLink(nullptr);
        clearDebugKeyCounts();
        ItemsTest::TearDown();
    }

    // A begun actor whose script declares the gadget, placed at the origin facing -y.
    HearingActor* actorWith(Gadget* gadget, const char* kind) {
        eRef<Script> script(new Script(eString(kind)));
        // Declaring the gadget gives the slot number, so the actor gets the script first and then
        // the gadget in that slot. begin and restart come last, once the actor is in the scene.
        const int slot = script->declareGadget(script.get(), eString("g"), gadget->getTypeInfo());
        auto* actor = new HearingActor;
        actor->setScript(script.get());
        actor->setGadget(slot, gadget);
        scene->attachChild(actor, -1);
        gadget->begin(actor, nullptr);
        gadget->restart();
        return actor;
    }
    // Sets the local and the world placement together, because these tests run no scene update
    // that would derive one from the other.
    void place(Actor* actor, const ePoint3& at) {
        const eSRP srp(1.0f, eQuat::identity(), at);
        actor->setSRP(srp);
        actor->setWorldSRP(srp);
    }

    Players players;
    HeroLink heroLink;
};

TEST_F(PowerUps, ImmortalityEndsOnTimeAndBlinksWhileItLasts) {
    eRef<ePowerUpManager> manager(new ePowerUpManager);
    actorWith(manager.get(), "Hero");
    // A time of 0 still makes the hero immortal until the next update.
    sendFloat(manager.get(), "setImmortal", 0.0f);
    EXPECT_TRUE(manager->status(eString("isImmortal"), nullptr));
    manager->advance(0.5f);
    EXPECT_FALSE(manager->immortal) << "0 seconds end at the next update";
    EXPECT_FALSE(manager->blinkOn) << "before any blinking step";

    sendFloat(manager.get(), "setImmortal", 5.0f);
    std::vector<bool> blinks;
    // Six steps of 0.5 cover 3 of the 5 seconds. The step that reaches 1.5 is still clear, the one
    // at 2.0 is set, and 2.5 starts the next clear period.
    for (int i = 0; i < 6; ++i) {
        manager->advance(0.5f);
        blinks.push_back(manager->blinkOn);
    }
    // Clear for periodShow (1.5), then set for periodHide (0.5), then clear again.
    EXPECT_EQ(blinks, (std::vector<bool>{false, false, false, true, false, false}));
    // Five more steps make 5.5 seconds in all, past the 5 that were asked for.
    for (int i = 0; i < 5; ++i)
        manager->advance(0.5f);
    EXPECT_FALSE(manager->immortal);

    // The immortal field is false by now, so this answer comes from the disabled energy decrease
    // alone.
    sendMsgFrom(manager.get(), "disableEnergyDecrease");
    EXPECT_TRUE(manager->status(eString("isImmortal"), nullptr)) << "no energy decrease counts as immortal";
}

TEST_F(PowerUps, EnergyRequestsTruncateTheirAmount) {
    eRef<RecordingManager> manager(new RecordingManager);
    actorWith(manager.get(), "Hero");
    sendFloat(manager.get(), "takeEnergy", 2.9f);
    sendFloat(manager.get(), "takeEnergyNoHit", 2.9f);
    // Truncation goes towards zero, so -0.5 becomes 0; rounding down would give -1, a negative
    // amount.
    sendFloat(manager.get(), "takeEnergy", -0.5f);
    ASSERT_EQ(manager->taken.size(), 3u);
    EXPECT_EQ(manager->taken[0].amount, 2);
    EXPECT_TRUE(manager->taken[0].hit);
    EXPECT_EQ(manager->taken[1].amount, 2);
    EXPECT_FALSE(manager->taken[1].hit);
    EXPECT_EQ(manager->taken[2].amount, 0);
}

TEST_F(PowerUps, AnAttackFromWhereTheHeroLooksIsBlocked) {
    // The hero faces -y; the facing test O · H is 1, 0 and -1 for these attackers.
    struct Case {
        ePoint3 attacker;
        float facing;
        bool blocked;
    };
    // A facing value of 0, an attacker exactly at the side, still counts as blocked; only the
    // attacker behind the hero gets through.
    for (const Case& c :
         {Case{{0, -100, 0}, 1.0f, true}, Case{{100, 0, 0}, 0.0f, true}, Case{{0, 100, 0}, -1.0f, false}}) {
        eRef<RecordingManager> manager(new RecordingManager);
        HearingActor* hero = actorWith(manager.get(), "Hero");
        eRef<Actor> enemy(new Actor);
        place(enemy.get(), c.attacker);
        manager->isBlock = true;
        // The attacker has to be noted before the energy is taken, because decreaseEnergy takes
        // just an amount and the block depends on where the attacker stands.
        manager->noteAttackPosition(c.attacker, enemy.get());
        manager->decreaseEnergy(7);
        // A blocked hit sends "isHitInBlock" and takes no energy; an unblocked one does the
        // reverse.
        EXPECT_EQ(hero->count("isHitInBlock"), c.blocked ? 1 : 0) << "O . H = " << c.facing;
        EXPECT_EQ(manager->taken.size(), c.blocked ? 0u : 1u) << "O . H = " << c.facing;
    }

    eRef<RecordingManager> unblocking(new RecordingManager);
    actorWith(unblocking.get(), "Hero");
    unblocking->isBlock = true;
    unblocking->decreaseEnergy(7);
    EXPECT_EQ(unblocking->taken.size(), 1u) << "no known attacker: no block";
}

TEST_F(PowerUps, TheAttackSideComesFromTheHitPoint) {
    eRef<ePowerUpManager> manager(new ePowerUpManager);
    actorWith(manager.get(), "Hero");
    // With no attacker given, the hit point alone decides. A point at y = -50 answers to
    // "isBackAttack" and one at y = 50 to "isFrontAttack", and the later call replaces the earlier
    // side.
    manager->noteAttackPosition({0, -50, 0}, nullptr);
    EXPECT_TRUE(manager->status(eString("isBackAttack"), nullptr));
    manager->noteAttackPosition({0, 50, 0}, nullptr);
    EXPECT_TRUE(manager->status(eString("isFrontAttack"), nullptr));
    EXPECT_EQ(manager->hitPosition.y, 50.0f);
}

TEST_F(PowerUps, DeathKindsFollowTheNamesSetDieTypeKnows) {
    struct Case {
        const char* name;
        const char* status;
    };
    eRef<ePowerUpManager> manager(new ePowerUpManager);
    actorWith(manager.get(), "Hero");
    // The spelling without the second underscore is not known. Since it follows a known kind, the
    // case also shows that an unknown name sets the normal death and does not keep the kind before
    // it.
    for (const Case& c : {Case{"DEATH_LAVA", "isLava"}, Case{"DEATH_HURT_GROUND", "isHurtGround"},
                          Case{"DEATH_HURTGROUND", "isNormalDeath"}, Case{"DEATH_ENEMY", "isEnemyDeath"},
                          Case{"nonsense", "isNormalDeath"}}) {
        sendString(manager.get(), "setDieType", c.name);
        EXPECT_TRUE(manager->status(eString(c.status), nullptr)) << c.name;
    }
    manager->restart();
    EXPECT_TRUE(manager->status(eString("isNormalDeath"), nullptr));
}

TEST_F(PowerUps, KillDiesUnlessTheImmortalityKeyIsOn) {
    eRef<ePowerUpManager> manager(new ePowerUpManager);
    HearingActor* hero = actorWith(manager.get(), "Hero");
    // While the key's count is set, "kill" has no effect and the status reports the hero as
    // immortal; after clearing it the same message kills once.
    setDebugKeyCount(ePowerUpManager::IMMORTAL_KEY, 1);
    sendMsgFrom(manager.get(), "kill");
    EXPECT_EQ(hero->count("die"), 0);
    EXPECT_TRUE(manager->status(eString("isImmortal"), nullptr));
    clearDebugKeyCount(ePowerUpManager::IMMORTAL_KEY);
    sendMsgFrom(manager.get(), "kill");
    EXPECT_EQ(hero->count("die"), 1);
}

TEST_F(PowerUps, TheSecondPlayerIsRefusedAnItemThatDeniesHim) {
    TwoPlayers two;
    setMPGameLink(&two);
    eRef<ePowerUpManager> first(new ePowerUpManager);
    eRef<ePowerUpManager> second(new ePowerUpManager);
    HearingActor* hero0 = actorWith(first.get(), "Hero");
    HearingActor* hero1 = actorWith(second.get(), "Hero");
    // The order in this list is the player number. It is filled before the item begins, because
    // the item's table of managers is checked right after that.
    players.heroes = {hero0, hero1};

    eRef<ePowerUp> item(new ePowerUp);
    item->denyEatToGorund = true;
    HearingActor* owner = actorWith(item.get(), "Item");
    EXPECT_EQ(item->managers[1], second.get());
    item->touchedBy(hero1);
    EXPECT_EQ(owner->count("forbidden"), 1);
    EXPECT_EQ(owner->count("eaten"), 0);
    // A refusal leaves the item uncollected, so the first player can still take it.
    EXPECT_EQ(item->collector, nullptr);
    item->touchedBy(hero0);
    EXPECT_EQ(owner->count("eaten"), 1);
    EXPECT_EQ(item->collector, hero0);
    EXPECT_EQ(item->target(), hero0);
    // Restart forgets the collector.
    item->restart();
    EXPECT_EQ(item->collector, nullptr);
}

TEST_F(PowerUps, AloneOnlyTheHeroCollects) {
    eRef<ePowerUpManager> manager(new ePowerUpManager);
    HearingActor* hero = actorWith(manager.get(), "Hero");
    eRef<Actor> stranger(new Actor);
    players.heroes = {hero};
    // With no game link there is a single player, and the link's current hero is the one who may
    // collect.
    heroLink.hero = hero;
    eRef<ePowerUp> item(new ePowerUp);
    HearingActor* owner = actorWith(item.get(), "Item");
    // Alone, the item's actor gets the collision flags for heroes only; the touch by a stranger is
    // sent directly, to show that touchedBy checks the actor as well.
    EXPECT_EQ(owner->getNoCollideFlags(), ePowerUp::COLLIDE_HERO_ONLY_FLAGS);
    item->touchedBy(stranger.get());
    EXPECT_EQ(owner->count("eaten"), 0);
    item->touchedBy(hero);
    EXPECT_EQ(owner->count("eaten"), 1);
}

TEST_F(PowerUps, AReplicatedCollectReachesTheManagerAndOtherCodesDoNot) {
    eRef<ePowerUpManager> manager(new ePowerUpManager);
    HearingActor* hero = actorWith(manager.get(), "Hero");
    eRef<ePowerUp> item(new ePowerUp);
    actorWith(item.get(), "Item");
    // The return value tells whether the code was handled: 2 is not a code the manager knows, so
    // it answers 0 and the item stays uncollected.
    EXPECT_EQ(manager->replicatedCall(2, item.get()), 0);
    EXPECT_EQ(item->collector, nullptr);
    // The code is known, so the call counts as handled, but the hero passed with it is no power-up
    // and nothing is collected.
    EXPECT_EQ(manager->replicatedCall(ePowerUp::COLLECT_CODE, hero), 1) << "a wrong object is dropped";
    EXPECT_EQ(manager->replicatedCall(ePowerUp::COLLECT_CODE, item.get()), 1);
    // The call carries just the item; the collector is the actor that owns the manager.
    EXPECT_EQ(item->collector, hero);
}

TEST_F(PowerUps, ThePushableListKeepsEachObjectOnce) {
    eRef<ePowerUpManager> manager(new ePowerUpManager);
    actorWith(manager.get(), "Hero");
    eRef<ePowerUp> a(new ePowerUp), b(new ePowerUp), c(new ePowerUp), unlisted(new ePowerUp);
    EXPECT_TRUE(manager->addPushable(a.get()));
    EXPECT_FALSE(manager->addPushable(a.get()));
    manager->addPushable(b.get());
    manager->addPushable(c.get());
    EXPECT_FALSE(manager->removePushable(unlisted.get()));
    ASSERT_EQ(manager->pushables.count(), 3);
    // Removing the first of a, b, c moves the last into its place and leaves c, b. The order is
    // not kept, so an index held across a removal may name another object.
    EXPECT_TRUE(manager->removePushable(a.get()));
    ASSERT_EQ(manager->pushables.count(), 2);
    EXPECT_EQ(manager->pushables.at(0), c.get()) << "the last entry takes the freed place";
    // Two objects are listed, so it is the lack of a push gadget that gives false.
    EXPECT_FALSE(manager->canPush()) << "no push gadget";
}

TEST_F(PowerUps, TheInstalledServicesAnswerFromTheItemGadgets) {
    // Replaces the fake services that SetUp put in place.
    installItemServices();
    eRef<ePowerUpManager> manager(new ePowerUpManager);
    HearingActor* hero = actorWith(manager.get(), "Halvo");
    HearingActor* partner = actorWith(new ePowerUpManager, "Marshwick");
    HearingActor* other = actorWith(new ePowerUpManager, "Vantrel");
    eRef<Actor> bare(new Actor);
    EXPECT_TRUE(heroItemServices().hasPowerUpManager(hero));
    EXPECT_FALSE(heroItemServices().hasPowerUpManager(bare.get()));
    // The service hands out the manager's own list and not a copy, so a change to one is seen in
    // the other.
    EXPECT_EQ(heroItemServices().pushables(hero), &manager->pushables);
    heroItemServices().setImmortal(hero, 3.0f);
    EXPECT_TRUE(manager->immortal);
    // The three actors differ just in their script kind, and that decides who is a partner. The
    // relation holds both ways, and a hero is not his own partner.
    EXPECT_TRUE(heroItemServices().arePartners(hero, partner));
    EXPECT_TRUE(heroItemServices().arePartners(partner, hero));
    EXPECT_FALSE(heroItemServices().arePartners(hero, other));
    EXPECT_FALSE(heroItemServices().arePartners(hero, hero));

    heroLink.hero = hero;
    eRef<ePowerUp> item(new ePowerUp);
    HearingActor* owner = actorWith(item.get(), "Item");
    EXPECT_EQ(heroItemServices().powerUpTarget(owner), hero) << "uncollected: the hero";
    EXPECT_EQ(heroItemServices().powerUpTarget(bare.get()), nullptr);
}

// The installed services take the players' heroes from the players' table: the second player's
// hero collects (or is refused) like the first; with no table, the current hero stands alone.
TEST_F(PowerUps, TheInstalledServicesGiveEveryPlayersHeroFromThePlayersTable) {
    installItemServices();
    eRef<ePowerUpManager> first(new ePowerUpManager);
    eRef<ePowerUpManager> second(new ePowerUpManager);
    HearingActor* hero0 = actorWith(first.get(), "Hero");
    HearingActor* hero1 = actorWith(second.get(), "Hero");
    heroLink.hero = hero0;
    // Sized for the most players a manager supports; the services fill it from the front and
    // return how many heroes they wrote.
    Actor* heroes[ePowerUpManager::MAX_PLAYERS] = {};
    // With no table the current hero is the single entry.
    EXPECT_EQ(heroItemServices().playerHeroes(heroes, ePowerUpManager::MAX_PLAYERS), 1);
    EXPECT_EQ(heroes[0], hero0);

    TableOfTwo two(hero0, hero1);
    setMPGameLink(&two);
    ASSERT_EQ(heroItemServices().playerHeroes(heroes, ePowerUpManager::MAX_PLAYERS), 2);
    EXPECT_EQ(heroes[1], hero1);
    EXPECT_EQ(playerIndexOfHero(hero1), 1);
    // Both items begin after the table is set, so they know of the second player's hero.
    eRef<ePowerUp> item(new ePowerUp);
    HearingActor* owner = actorWith(item.get(), "Item");
    eRef<ePowerUp> denied(new ePowerUp);
    denied->denyEatToGorund = true;
    HearingActor* deniedOwner = actorWith(denied.get(), "Item");
    item->touchedBy(hero1);
    denied->touchedBy(hero1);
    EXPECT_EQ(owner->count("eaten"), 1);
    EXPECT_EQ(item->collector, hero1);
    EXPECT_EQ(deniedOwner->count("forbidden"), 1);
}

TEST_F(PowerUps, ReincarnationRespawnsTurnsTheHeroAsTheCheckpointAndGivesTheEnergyBack) {
    eRef<EnergyManager> manager(new EnergyManager);
    Actor* hero = actorWith(manager.get(), "Hero");
    heroLink.hero = hero;
    // The energy is handed back as a whole number: 7.9 becomes 7.
    manager->initialEnergyCount = 7.9f;
    // No checkpoint is set yet; the respawn and the energy still take place.
    sendMsgFrom(manager.get(), "reincarnateMe");
    EXPECT_EQ(heroLink.respawns, 1);
    EXPECT_EQ(manager->given, std::vector<int>{7});
    EXPECT_TRUE(manager->status(eString("wasReincarnate"), nullptr));

    eRef<eTransform> checkpoint(new eTransform);
    const eQuat turned = eQuat::fromAxisAngle16(ePoint3(0, 0, 1), 0x4000);
    // The checkpoint differs from the hero in scale and position as well as in rotation, so
    // copying more than the rotation would show below.
    checkpoint->setWorldSRP(eSRP(2.0f, turned, ePoint3(500, 0, 0)));
    heroLink.checkpoint = checkpoint.get();
    place(hero, ePoint3(10, 20, 30));
    sendMsgFrom(manager.get(), "reincarnateMe");
    EXPECT_EQ(heroLink.respawns, 2);
    const eSRP& world = hero->getWorldSRP();
    // The directions the two rotations give are compared, not the quaternions, because q and -q
    // turn a vector the same way.
    EXPECT_NEAR(world.rotation.rotate(ePoint3(0, -1, 0)).x, turned.rotate(ePoint3(0, -1, 0)).x, 1e-5f);
    EXPECT_NEAR(world.rotation.rotate(ePoint3(0, -1, 0)).y, turned.rotate(ePoint3(0, -1, 0)).y, 1e-5f);
    EXPECT_TRUE(world.position == ePoint3(10, 20, 30)) << "only the rotation follows the checkpoint";
    EXPECT_EQ(world.scale, 1.0f);
    // The local rotation has to change too, or the next scene update could undo the world one.
    EXPECT_NEAR(hero->getLocalSRP().rotation.rotate(ePoint3(0, -1, 0)).x, turned.rotate(ePoint3(0, -1, 0)).x,
                1e-5f);
}

TEST_F(PowerUps, BoxedHitsAndTouchesReachTheGadgetsThroughTheirActors) {
    // Plain actors: their listeners, not a test double, take the messages.
    auto plainActorWith = [&](Gadget* gadget, const char* kind) {
        eRef<Script> script(new Script(eString(kind)));
        const int slot = script->declareGadget(script.get(), eString("g"), gadget->getTypeInfo());
        auto* actor = new Actor;
        actor->setScript(script.get());
        actor->setGadget(slot, gadget);
        scene->attachChild(actor, -1);
        gadget->begin(actor, nullptr);
        gadget->restart();
        return actor;
    };
    eRef<RecordingManager> manager(new RecordingManager);
    Actor* hero = plainActorWith(manager.get(), "Hero");
    // The hero is listed and made current before the item begins, so that his touch is accepted.
    players.heroes.push_back(hero);
    heroLink.hero = hero;
    eRef<Actor> enemy(new Actor);
    // Death type 0 arrives as DEATH_ENEMY. The position is sent before the energy, so the manager
    // knows the side when the hit comes.
    enemy->sendMsg(hero, "death_type", 0);
    enemy->sendMsg(hero, "decrease_energy_position", ePoint3(0, 100, 0));
    enemy->sendMsg(hero, "decrease_energy", 3);
    EXPECT_EQ(manager->deathType, ePowerUpManager::DEATH_ENEMY);
    EXPECT_EQ(manager->attackSide, 0);
    // The manager is not blocking, so the hit of 3 goes on to takeEnergy.
    ASSERT_EQ(manager->taken.size(), 1u);
    EXPECT_EQ(manager->taken[0].amount, 3);

    eRef<ePowerUp> item(new ePowerUp);
    Actor* apple = plainActorWith(item.get(), "Apple");
    // The cast sends the hero as an eRefCounter pointer, the kind of value a reference message
    // carries.
    hero->sendMsg(apple, "touch", static_cast<eRefCounter*>(hero));
    EXPECT_EQ(item->collector, hero);
}

} // namespace
