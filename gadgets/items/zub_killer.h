// The enemy's side of close combat. eZubKiller hears a hero's attack begin ("hero_starts_attack"),
// the hero's attack spheres hitting it ("attacked_by_merek") and its own touches of heroes, which
// it hurts through their energy managers. Its statuses tell the enemy's script what the heroes
// are doing. It marks its actor attackable between begin and end. Hero and killer pointers are
// not owned. Main thread only.
#pragma once

#include "gadgets/items/power_up.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eEnemyKiller;
class eGroupCtrl;

class eZubKiller : public Gadget {
    E_CLASS(eZubKiller)

    static constexpr std::int32_t Hurt_FALLBACK = 1;
    static constexpr std::int32_t Hurt_SPLASH = 2;

    eZubKiller();
    ~eZubKiller() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override;
    bool status(const eString& name, eObject* argument) override;

    void heroStartsAttack(int type, eObject* sender);
    void attackedBy(eEnemyKiller* killer);
    void hurtHero(Actor* hero);
    // The killer whose steering the enemy follows; null when no hero fits.
    eEnemyKiller* steeringKiller() const;
    bool isSteeringEnabled() const;

    // The script's natives.
    int getAttackFlags() { return attackWord & ~STRENGTH_MASK; }
    int getAttackStrength() { return attackWord & STRENGTH_MASK; }
    void setAttackStrength(int value) { attackWord = value; }
    void showPac() { pacFlag = true; }
    ePoint3 getPos();
    void printAttackInfo(eString text);

    static int meta(eObject* object, eMsg* msg);

    float energyDecrease = 1.0f;
    bool canHurt = true;
    bool forceHurt = false;
    bool skipSideCheck = false;
    std::int32_t hurtType = Hurt_FALLBACK;
    bool allowLeaderContactsOnly = false;
    bool pacFlag = false;
    Actor* lastHero = nullptr;
    std::int32_t attackWord = 0;
    eEnemyKiller* heroKillers[ePowerUpManager::MAX_PLAYERS] = {};
    eGroupCtrl* groupCtrl = nullptr;
    bool isBlocking = false;

private:
    static constexpr std::int32_t STRENGTH_MASK = 0xFFFF;
    // The hero the status questions are about: the group's target, else player 0; null when none.
    eEnemyKiller* targetKiller() const;
    int heroCount() const;
};
