// The hero's side of close combat. eEnemyKiller holds the hero's current attack (its type,
// strength word and frame window), the enemies the hero's collision pass found it touching and
// the enemy it hit last. A script sets "attackType" and calls "startAttack"; the next update tells
// every attackable enemy touched that the attack starts. The attack spheres read the window and
// the hit flags the enemies set. Pointers to enemies and companions are not owned. Main thread
// only.
#pragma once

#include "lang/array.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eNode;
class ePadGadget;
class eParentListener;
class ePowerUpManager;
class eZubKiller;

class eEnemyKiller : public Gadget {
    E_CLASS(eEnemyKiller)

    enum AttackType {
        NONE = 0,
        PUNCH = 1,
        LEFT_HAND = 2,
        RIGHT_HAND = 3,
        LEFT_LEG = 4,
        RIGHT_LEG = 5,
        TAIL = 6,
        LEG = 7,
        JUMP = 8,
        ROLL = 9,
        INFINITY_ROLL = 10,
        STEALTH = 11,
        MONUMENT = 12,
        BLOCK = 13,
    };
    // The node flag of an actor that an attack can hit (set by its enemy gadget).
    static constexpr std::uint32_t ATTACKABLE = 0x1000000;
    static constexpr std::int32_t STRENGTH_MASK = 0xFFFF;

    eEnemyKiller();
    ~eEnemyKiller() override;

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    bool status(const eString& name, eObject* argument) override;

    static bool isAttackType(int type) { return type >= PUNCH && type <= INFINITY_ROLL; }
    bool isAttacking() const { return isAttackType(attackType); }
    bool isAnticipating() const;
    bool isInAttackWindow() const;
    // One update dt frames long.
    void advance(float dt);

    void addTouchedEnemy(Actor* enemy);
    void clearTouchedEnemies() { touchedEnemies.clear(); }

    // The script's natives.
    void startAttack();
    void clearLastEnemy() { lastEnemy = nullptr; }
    bool isLastEnemyBlocking();
    void setAttackStrengthMultiplier(float multiplier) { strengthMultiplier = multiplier; }

    static int meta(eObject* object, eMsg* msg);

    std::int32_t attackType = NONE;
    std::int32_t attackStrength = 0;
    std::int32_t hurtType = 0;
    float startFrame = 0.0f;
    float endFrame = -1.0f;
    float attackTime = 0.0f;
    eArray<Actor*> touchedEnemies;
    eZubKiller* lastEnemy = nullptr;
    bool attackStarted = false;
    bool hitLanded = false;
    bool pacShown = false;
    ePowerUpManager* powerUpManager = nullptr;
    eParentListener* parentListener = nullptr;
    ePadGadget* padGadget = nullptr;
    bool canAttackLeader = false;
    float strengthMultiplier = 1.0f;
};

// The hero's attack gadget, or null.
eEnemyKiller* enemyKillerOf(const Actor* hero);
