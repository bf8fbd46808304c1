// Close combat between heroes and enemies: what counts as attacking, the attack window, the
// announcement of an attack's start, the strength word an enemy keeps, the side test of a hit,
// the hurting of a touched hero and the statuses enemies ask.
#include "gadgets/items/tests/combat_fixture.h"
#include "lang/boxes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Combat : public CombatTest {};

// startAttack() zeroes attackTime for each type tried here, but clears hitLanded just for types
// that count as an attack. The announcement is read off after the following advance(), which tells
// the touched enemies; the second advance() shows that it is not repeated until startAttack() runs
// again.
TEST_F(Combat, OnlyTypesOneToTenAttackAndOnlyThoseAreAnnouncedToTouchedEnemies) {
    makeHero(ePoint3(0, 0, 0));
    eRef<eZubKiller> zub(new eZubKiller);
    HearingActor* enemy = makeEnemy(zub.get(), ePoint3(0, -50, 0));
    enemy->setNoCollideFlags(0);
    // Carries no gadget, so it is touched like the enemy but cannot be attacked. It separates
    // being touched from being told about the attack.
    HearingActor* bystander = actorWith({}, "Rock", ePoint3(0, -60, 0));
    bystander->setNoCollideFlags(0);
    struct Case {
        int type;
        bool attacking;
    };
    for (const Case& c : {Case{eEnemyKiller::NONE, false}, Case{eEnemyKiller::PUNCH, true},
                          Case{eEnemyKiller::INFINITY_ROLL, true}, Case{eEnemyKiller::STEALTH, false},
                          Case{eEnemyKiller::MONUMENT, false}, Case{eEnemyKiller::BLOCK, false}}) {
        // The actors and the hero's gadget live through all cases, so the logs and the touched
        // list are emptied each time. Otherwise the counts below would add up from case to case.
        enemy->heard.clear();
        bystander->heard.clear();
        killer->clearTouchedEnemies();
        killer->addTouchedEnemy(enemy);
        killer->addTouchedEnemy(bystander);
        killer->attackType = c.type;
        // A stale value from an earlier attack: without it the check for 0 after startAttack()
        // would prove nothing.
        killer->attackTime = 7.0f;
        // Both start as true so that a cleared flag can be seen. For PUNCH hitLanded becomes
        // false, for BLOCK it stays true.
        killer->hitLanded = killer->pacShown = true;
        killer->startAttack();
        EXPECT_EQ(killer->attackTime, 0.0f) << c.type;
        EXPECT_EQ(killer->isAttacking(), c.attacking) << c.type;
        EXPECT_EQ(killer->hitLanded, !c.attacking) << c.type;
        killer->advance(1.0f);
        EXPECT_EQ(enemy->count("hero_starts_attack"), c.attacking ? 1 : 0) << c.type;
        EXPECT_EQ(bystander->count("hero_starts_attack"), 0) << "not attackable";
        // The clock starts at 0 and takes the step it is given: 0 + 1 = 1, for non-attacking types
        // as well.
        EXPECT_EQ(killer->attackTime, 1.0f);
        killer->advance(1.0f);
        EXPECT_EQ(enemy->count("hero_starts_attack"), c.attacking ? 1 : 0) << "once per start";
    }
}

// With a step of 1 the margin is 0.5, so frames 5 to 10 accept times from 4.5 to 10.5.
// Anticipating is measured against the bare start frame, without the margin, so the two answers
// can both be true for a moment.
TEST_F(Combat, TheAttackWindowWidensByHalfAFrameAndNoEndFrameMeansAlways) {
    makeHero(ePoint3(0, 0, 0));
    scene->step = 1.0f;
    killer->attackType = eEnemyKiller::PUNCH;
    // A negative end frame leaves the window open: time 0, 50 and 1000 all lie inside it, and no
    // time counts as anticipation.
    killer->endFrame = -1.0f;
    for (float t : {0.0f, 50.0f, 1000.0f}) {
        killer->attackTime = t;
        EXPECT_TRUE(killer->isInAttackWindow()) << t;
        EXPECT_FALSE(killer->isAnticipating()) << t;
    }
    killer->startFrame = 5.0f;
    killer->endFrame = 10.0f;
    struct Case {
        float time;
        bool inside;
        bool anticipating;
    };
    // 4.4 is below 5 - 0.5 and therefore outside; 4.5 is just inside yet still before frame 5, so
    // it is also anticipating; 5.0 ends the anticipation; 10.5 is the last time inside and 10.6 is
    // past 10 + 0.5.
    for (const Case& c : {Case{4.4f, false, true}, Case{4.5f, true, true}, Case{5.0f, true, false},
                          Case{10.5f, true, false}, Case{10.6f, false, false}}) {
        killer->attackTime = c.time;
        EXPECT_EQ(killer->isInAttackWindow(), c.inside) << c.time;
        EXPECT_EQ(killer->isAnticipating(), c.anticipating) << c.time;
    }
}

// One integer holds both parts: the strength in the low 16 bits and the flags above them. The
// multiplier has to reach the strength and leave the flags as they were.
TEST_F(Combat, TheStrengthWordKeepsTheFlagsAndScalesTheStrength) {
    makeHero(ePoint3(0, 0, 0));
    eRef<eZubKiller> zub(new eZubKiller);
    HearingActor* enemy = makeEnemy(zub.get(), ePoint3(0, -50, 0));
    // Flags 3, strength 5. With the multiplier 2 the enemy should store strength 10 under the same
    // flags; multiplying the whole word would turn the flags into 6.
    killer->attackStrength = (3 << 16) | 5;
    killer->setAttackStrengthMultiplier(2.0f);
    zub->heroStartsAttack(eEnemyKiller::RIGHT_HAND, killer.get());
    EXPECT_EQ(zub->attackWord, (3 << 16) | 10);
    EXPECT_EQ(zub->getAttackStrength(), 10);
    EXPECT_EQ(zub->getAttackFlags(), 3 << 16);
    EXPECT_EQ(zub->lastHero, hero);
    // The general event comes before the one for the particular limb, and the comparison fixes
    // that order.
    EXPECT_EQ(enemy->heard, (std::vector<std::string>{"startingAnyAttack", "startingRightHandAttack"}));

    // The product is not masked: it spills into the flags.
    killer->attackStrength = 0x8000;
    // The multiplier is still 2 here: 0x8000 * 2 = 0x10000, which leaves strength 0 and sets the
    // lowest flag bit.
    zub->heroStartsAttack(eEnemyKiller::PUNCH, killer.get());
    EXPECT_EQ(zub->attackWord, 0x10000);
    // restart() drops the multiplier back to 1, so a boost does not outlast it.
    killer->restart();
    EXPECT_EQ(killer->strengthMultiplier, 1.0f);
}

// attackedBy() weighs the attack type against the side on which the enemy stands. A hit that
// counts sets hitLanded and lastEnemy on the hero's gadget and moves the pac flag there; one
// refused for its side clears the enemy's strength word.
TEST_F(Combat, AHitFromBehindCountsOnlyForTailAndJumpAttacks) {
    // The hero at the origin faces -y: an enemy at +y is behind it.
    makeHero(ePoint3(0, 0, 0));
    struct Case {
        int type;
        ePoint3 enemyAt;
        bool counts;
        std::vector<std::string> events;
    };
    // The punch at x = 50 shows that straight to the side is refused too, not just behind. Tail
    // and jump are tried from behind, where a punch fails.
    const std::vector<Case> cases = {
        {eEnemyKiller::PUNCH, {0, -50, 0}, true, {"anyAttack", "punchAttack"}},
        {eEnemyKiller::PUNCH, {0, 50, 0}, false, {}},
        {eEnemyKiller::PUNCH, {50, 0, 0}, false, {}},
        {eEnemyKiller::TAIL, {0, 50, 0}, true, {"anyAttack", "tailAttack"}},
        {eEnemyKiller::JUMP, {0, 50, 0}, true, {"anyAttack", "jumpAttack"}},
        {eEnemyKiller::STEALTH, {0, -50, 0}, true, {"stealthMode"}},
        // A block announces nothing, yet the hit lands.
        {eEnemyKiller::BLOCK, {0, -50, 0}, true, {}},
        {eEnemyKiller::NONE, {0, -50, 0}, false, {}},
    };
    for (const Case& c : cases) {
        eRef<eZubKiller> zub(new eZubKiller);
        HearingActor* enemy = makeEnemy(zub.get(), c.enemyAt);
        // Marker values: 77 shows whether a refused hit clears the word, and the raised pac flag
        // shows whether a counted hit takes it away from the enemy.
        zub->attackWord = 77;
        zub->pacFlag = true;
        killer->attackType = c.type;
        killer->hitLanded = killer->pacShown = false;
        // The killer is shared by all cases. Left alone, lastEnemy would still name the enemy of
        // the case before, and the nullptr expected after a refused hit would fail.
        killer->lastEnemy = nullptr;
        zub->attackedBy(killer.get());
        EXPECT_EQ(enemy->heard, c.events) << c.type << " at " << c.enemyAt.y;
        EXPECT_EQ(killer->hitLanded, c.counts) << c.type;
        EXPECT_EQ(killer->lastEnemy, c.counts ? zub.get() : nullptr) << c.type;
        if (c.counts) {
            EXPECT_TRUE(killer->pacShown) << "the pac flag goes to the hero";
            EXPECT_FALSE(zub->pacFlag);
        } else if (c.type != eEnemyKiller::NONE) {
            // NONE is kept out of this check, so the test settles nothing about the word when
            // there was no attack at all.
            EXPECT_EQ(zub->attackWord, 0) << c.type;
        }
    }
}

// hurtHero() asks whether the hero is attacking at that moment. A block does not count as
// attacking and gives no protection; a punch does, unless the enemy has forceHurt set.
TEST_F(Combat, AnEnemyHurtsATouchingHeroUnlessItAttacks) {
    makeHero(ePoint3(0, 0, 0));
    struct Case {
        int type;
        bool forceHurt;
        bool hurts;
    };
    for (const Case& c : {Case{eEnemyKiller::BLOCK, false, true}, Case{eEnemyKiller::NONE, false, true},
                          Case{eEnemyKiller::PUNCH, false, false}, Case{eEnemyKiller::PUNCH, true, true}}) {
        eRef<eZubKiller> zub(new eZubKiller);
        HearingActor* enemy = makeEnemy(zub.get(), ePoint3(10, -50, 0));
        zub->forceHurt = c.forceHurt;
        zub->hurtType = eZubKiller::Hurt_SPLASH;
        zub->energyDecrease = 2.9f;
        // Reset for each case, since the hero's gadget would otherwise still hold the splash type
        // from the case before.
        killer->hurtType = 0;
        killer->attackType = c.type;
        // The hero's log outlives a case, while each enemy is new and starts with an empty one.
        hero->heard.clear();
        zub->hurtHero(hero);
        if (!c.hurts) {
            EXPECT_TRUE(hero->heard.empty()) << c.type;
            EXPECT_EQ(enemy->count("hit"), 0);
            continue;
        }
        // The order matters to a listener: the kind of hurt arrives first, then the position, then
        // the loss of energy.
        EXPECT_EQ(hero->heard,
                  (std::vector<std::string>{"death_type", "decrease_energy_position", "decrease_energy"}))
            << c.type;
        EXPECT_EQ(enemy->heard, std::vector<std::string>{"hit"});
        EXPECT_EQ(killer->hurtType, eZubKiller::Hurt_SPLASH);
        // The status is answered from the hurt type that hurtHero() left on the hero's gadget.
        EXPECT_TRUE(killer->status(eString("splashHurt"), nullptr));
    }
    eRef<eZubKiller> harmless(new eZubKiller);
    makeEnemy(harmless.get(), ePoint3(0, -50, 0));
    // canHurt switched off wins even over a hero that is not attacking, the case in which an enemy
    // would otherwise hurt.
    harmless->canHurt = false;
    killer->attackType = eEnemyKiller::NONE;
    hero->heard.clear();
    harmless->hurtHero(hero);
    EXPECT_TRUE(hero->heard.empty());
}

// The enemy's gadget keeps no copy of these answers: the test changes the hero's gadget or the
// power-up manager and the next status() call reflects it.
TEST_F(Combat, EnemyStatusesFollowTheHeroes) {
    makeHero(ePoint3(0, 0, 0));
    eRef<eZubKiller> zub(new eZubKiller);
    HearingActor* enemy = makeEnemy(zub.get(), ePoint3(0, -50, 0));
    EXPECT_TRUE(enemy->hasFlags(eEnemyKiller::ATTACKABLE));
    killer->attackType = eEnemyKiller::ROLL;
    EXPECT_TRUE(zub->status(eString("isRollAttacking"), nullptr));
    EXPECT_FALSE(zub->status(eString("isPunching"), nullptr));
    EXPECT_TRUE(zub->status(eString("isAttacking"), nullptr)) << "no group controller: player 0";
    // BLOCK replaces ROLL on the same hero, and isAttacking turns false at once.
    killer->attackType = eEnemyKiller::BLOCK;
    EXPECT_FALSE(zub->status(eString("isAttacking"), nullptr));
    EXPECT_FALSE(zub->status(eString("isDead"), nullptr));
    manager->invisibleForEnemy = true;
    EXPECT_TRUE(zub->status(eString("isInvisibleForEnemies"), nullptr));
    EXPECT_TRUE(zub->status(eString("isSteeringEnabled"), nullptr)) << "no pad gadget";
    EXPECT_FALSE(zub->status(eString("isEasyKilling"), nullptr));
    // end() takes back the ATTACKABLE flag that the actor had while the gadget was running.
    zub->end(enemy, nullptr);
    EXPECT_FALSE(enemy->hasFlags(eEnemyKiller::ATTACKABLE));
}

TEST_F(Combat, MissingCompanionsAndTheUnbuiltBreakAreFatal) {
    eRef<eEnemyKiller> alone(new eEnemyKiller);
    // This hero has the attack gadget but no power-up manager, and begin() refuses to go on
    // without one.
    HearingActor* bare = actorWith({alone.get()}, "Hero", ePoint3(0, 0, 0));
    EXPECT_NE(fatalMessage([&] { alone->begin(bare, nullptr); }).find("No ePowerUpManager."),
              std::string::npos);

    eRef<ePowerUpManager> lonely(new ePowerUpManager);
    HearingActor* heroWithout = actorWith({lonely.get()}, "Hero", ePoint3(0, 0, 0));
    // The enemy looks for its hero among the players, so the incomplete hero has to be listed
    // before the enemy begins.
    players.heroes.push_back(heroWithout);
    eRef<eZubKiller> zub(new eZubKiller);
    HearingActor* enemy = actorWith({zub.get()}, "Enemy", ePoint3(0, -50, 0));
    EXPECT_NE(fatalMessage([&] { zub->begin(enemy, nullptr); }).find("no eEnemyKiller in hero."),
              std::string::npos);
    EXPECT_EQ(fatalMessage([&] { sendMsgFrom(zub.get(), "breakZubAttack"); }), "< NOT implemented!!! >");
}

// Uses a plain Actor with a script and a gadget slot instead of a recording actor, so the message
// travels the whole way: hero's gadget, touched actor, slot, enemy gadget.
TEST_F(Combat, TheStartOfAnAttackReachesTheEnemyGadgetThroughItsActor) {
    makeHero(ePoint3(0, 0, 0));
    eRef<eZubKiller> zub(new eZubKiller);
    eRef<Script> script(new Script(eString("Enemy")));
    // The slot number is what ties the script's declaration to the actor: setGadget() below must
    // be given the same one.
    const int slot = script->declareGadget(script.get(), eString("zub"), &eZubKiller::typeInfo);
    eRef<Actor> enemy(new Actor);
    enemy->setScript(script.get());
    enemy->setGadget(slot, zub.get());
    enemy->setNoCollideFlags(0);
    scene->attachChild(enemy.get(), -1);
    zub->begin(enemy.get(), nullptr);
    zub->restart();
    killer->addTouchedEnemy(enemy.get());
    killer->attackType = eEnemyKiller::LEFT_LEG;
    killer->attackStrength = 9;
    killer->startAttack();
    killer->advance(1.0f);
    // The multiplier is 1, so the strength 9 arrives unchanged.
    EXPECT_EQ(zub->attackWord, 9);
    EXPECT_EQ(zub->lastHero, hero);

    // A start from anything but a hero's attack gadget is not taken.
    zub->attackWord = 0;
    eRef<eZubKiller> stranger(new eZubKiller);
    // The sender is an enemy gadget, not a hero's attack gadget, so there is no strength to read
    // from it and the word stays 0.
    stranger->sendMsg(enemy.get(), "hero_starts_attack", int(eEnemyKiller::PUNCH));
    EXPECT_EQ(zub->attackWord, 0);
    zub->end(enemy.get(), nullptr);
}

} // namespace
