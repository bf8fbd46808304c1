// The collecting and hurting side of a hero.
//
// ePowerUp sits on a collectable item: when a player's hero touches it, that hero's energy manager
// collects it and the item hears "eaten". ePowerUpManager sits on every hero: timed immortality
// with its blinking, the kind of the last death, the side of the last attack, the block against
// attacks, the enemy-ignores-me mode, the throw lock and the pushable objects near the hero. The
// energy itself is constant here (1); the multiplayer manager overrides the energy operations.
// Times are in the scene's frame steps. Main thread only.
#pragma once

#include "gadgets/hero/item_services.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class ePowerUp;
class ePushPhysics;

class ePowerUpManager : public Gadget {
    E_CLASS(ePowerUpManager)

    static constexpr int MAX_PLAYERS = 8;
    // The debug key that keeps every hero immortal.
    static constexpr int IMMORTAL_KEY = 'y';
    // A hit is blocked when the hero faces the attacker at least this much.
    static constexpr float BLOCK_FACING = -0.05f;

    enum DeathType {
        DEATH_ENEMY = 0,
        DEATH_NORMAL = 1,
        DEATH_HURTGROUND = 2,
        DEATH_LAVA = 3,
        DEATH_WATER = 4,
        DEATH_PRECIPICE = 5,
        DEATH_BEAR = 6,
        DEATH_SNOWBOARD = 7,
    };

    ePowerUpManager();
    ~ePowerUpManager() override;

    Actor* begin(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void update(eAnimate* animation) override;
    void restart() override;
    int replicatedCall(int code, eRefCounter* value) override;

    // The energy operations the multiplayer manager overrides.
    virtual bool queryFlag();
    virtual bool collect(ePowerUp* item);
    virtual void takeEnergy(int amount, bool hit);
    virtual void replicateEnergy();
    virtual void onEnergy(int energy);
    virtual int findItemIndex(const eString& name);
    virtual void die();

    // One update dt frames long.
    void advance(float dt);
    int getEnergy() const { return 1; }
    void setImmortal(float time);
    bool isImmortal() const { return immortal || energyDecreaseDisabled; }
    bool addPushable(Gadget* object) { return pushables.addPushable(object); }
    bool removePushable(Gadget* object) { return pushables.removePushable(object); }
    void setPushPhysics(ePushPhysics* physics) { pushPhysics = physics; }
    bool canPush();
    // The side test of an attack from point (1: from behind).
    void noteAttackPosition(const ePoint3& point, eObject* sender);
    // The block test, then takeEnergy(amount, true) when the hit is not blocked.
    void decreaseEnergy(int amount);
    void setDieType(const eString& name);
    void reincarnate();

    static int meta(eObject* object, eMsg* msg);

    float initialEnergyCount = 100.0f;
    bool energyDecreaseDisabled = false;
    bool sendHurtButDoNotDecreaseEnergy = false;
    bool immortal = false;
    float immortalTime = 0.0f;
    float immortalElapsed = 0.0f;
    bool isStaticEnergy = false;
    std::int32_t deathType = DEATH_NORMAL;
    std::int32_t attackSide = 0;
    ePoint3 hitPosition{0.0f, 0.0f, 0.0f};
    // The hit's sender, held so that a block test after it is gone reads no freed actor.
    eRef<eRefCounter> attacker;
    float throwLockTime = 0.0f;
    bool invisibleForEnemy = false;
    bool wasReincarnate = false;
    float periodShow = 1.5f;
    float periodHide = 0.5f;
    float blinkPhaseStart = 0.0f;
    bool blinkOn = false;
    bool unlimitedBoomerangs = false;
    bool enemyHurtDisabled = false;
    ePushableList pushables;
    ePushPhysics* pushPhysics = nullptr;
    std::int32_t energyIndex = 24;
    bool isBlock = false;
};

class ePowerUp : public Gadget {
    E_CLASS(ePowerUp)

    // The replicated send that makes the receiving hero's manager collect the item.
    static constexpr int COLLECT_CODE = 1;
    static constexpr std::uint16_t COLLIDE_OTHERS_FLAGS = 0x50;
    static constexpr std::uint16_t COLLIDE_HERO_ONLY_FLAGS = 0xD0;

    ePowerUp();
    ~ePowerUp() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void restart() override;

    // hero touched the item.
    void touchedBy(Actor* hero);
    void forceEat();
    // The actor a collected item goes to: its collector, else the hero.
    Actor* target() const;

    static int meta(eObject* object, eMsg* msg);

    std::int32_t type = -1;
    std::int32_t incrementCount = 1;
    // Not owned: each player slot's hero manager, found at begin.
    ePowerUpManager* managers[ePowerUpManager::MAX_PLAYERS] = {};
    // Not owned: the hero that collected the item last.
    Actor* collector = nullptr;
    std::int32_t cost = 0;
    bool canCollideOthers = false;
    bool denyEatToGorund = false;

private:
    void collectFor(Actor* hero, int player, bool record);
    void applyCollideFlags();
};

// The player index of a hero among the players' heroes, or -1.
int playerIndexOfHero(const Actor* hero);
