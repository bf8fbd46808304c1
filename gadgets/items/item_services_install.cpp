/*
 * Answers the questions that the movement gadgets and a computer player's tracker ask about a hero
 * by finding the right item gadget on that actor and passing the call on. Two stateless objects
 * with static storage implement the two interfaces, and installItemServices hands their addresses
 * to the consumers. Nothing is cached: each question looks the gadget up again, so a hero that
 * gains or loses a gadget is answered correctly at once. A hero without the gadget gets a neutral
 * answer such as null, 0 or false, or the base class's answer.
 */
#include "gadgets/items/item_services_install.h"

#include "engine/app/net_link.h"
#include "gadgets/ai/tracker_helper.h"
#include "gadgets/hero/item_services.h"
#include "gadgets/items/enemy_killer.h"
#include "gadgets/items/power_up.h"
#include "gadgets/items/power_up_manager_mp.h"
#include "gadgets/items/zub_killer.h"
#include "script/runtime/actor/actor.h"

namespace {

// The partner kinds, paired in either order: a pair's heroes never hurt each other.
constexpr const char* PARTNER_KINDS[][2] = {
    {"Halvo", "Marshwick"},
    {"Vantrel", "Gorund"},
    {"DrennLarge", "DrennSmall"},
};

// Tries the direct lookup first and falls back to the search by type, whose result is turned into
// a gadget by actor->gadget. Callers cast the result to the type they asked for without another
// check, so both lookups must yield only that type or one derived from it.
Gadget* gadgetOf(const Actor* actor, const eTypeInfo* type) {
    if (!actor)
        return nullptr;
    if (Gadget* found = actor->findGadget(type))
        return found;
    return actor->gadget(Actor::findGadgetOfType(actor, type));
}

class ItemServices : public eHeroItemServices {
public:
    bool hasPowerUpManager(Actor* hero) override { return powerUpManagerOf(hero) != nullptr; }

    void usePushGadget(Actor* hero, ePushPhysics* push) override {
        if (ePowerUpManager* manager = powerUpManagerOf(hero))
            manager->setPushPhysics(push);
    }

    void setImmortal(Actor* hero, float time) override {
        if (ePowerUpManager* manager = powerUpManagerOf(hero))
            manager->setImmortal(time);
    }

    ePushableList* pushables(Actor* hero) override {
        if (ePowerUpManager* manager = powerUpManagerOf(hero))
            return &manager->pushables;
        // Without a manager the base class supplies the list. With one, the address of the
        // manager's own member is returned, so it is valid only as long as that manager lives.
        return eHeroItemServices::pushables(hero);
    }

    int attackType(Actor* hero) override {
        const eEnemyKiller* killer = enemyKillerOf(hero);
        return killer ? killer->attackType : 0;
    }

    void clearMetActors(Actor* hero) override {
        if (eEnemyKiller* killer = enemyKillerOf(hero))
            killer->clearTouchedEnemies();
    }

    void addMetActor(Actor* hero, eNode* actor) override {
        eEnemyKiller* killer = enemyKillerOf(hero);
        // The type check has to come before the cast, because the met node may be scenery rather
        // than an actor.
        if (killer && actor && actor->isKindOf(&Actor::typeInfo))
            killer->addTouchedEnemy(static_cast<Actor*>(actor));
    }

    Gadget* hurtGadget(Actor* actor) override { return gadgetOf(actor, &eZubKiller::typeInfo); }

    Actor* hurtGadgetLastAttacker(Gadget* hurt) override {
        return hurt && hurt->isKindOf(&eZubKiller::typeInfo) ? static_cast<eZubKiller*>(hurt)->lastHero
                                                             : nullptr;
    }

    bool isSteeringEnabled(Gadget* hurt) override {
        return hurt && hurt->isKindOf(&eZubKiller::typeInfo) &&
               static_cast<eZubKiller*>(hurt)->isSteeringEnabled();
    }

    // Two actors of the same kind are not partners: Halvo with Halvo fails both tests, while
    // Marshwick with Halvo matches through the swapped one.
    bool arePartners(Actor* a, Actor* b) override {
        if (!a || !b)
            return false;
        for (const auto& pair : PARTNER_KINDS)
            if ((a->isScriptKindOf(pair[0]) && b->isScriptKindOf(pair[1])) ||
                (a->isScriptKindOf(pair[1]) && b->isScriptKindOf(pair[0])))
                return true;
        return false;
    }

    // Every player's hero, by player index, so that the second player's hero collects, is hurt and
    // is struck too; with no players' table (a viewer), the current hero alone.
    int playerHeroes(Actor** out, int max) override {
        // The result is one past the last hero found, not the number of heroes. With heroes at
        // players 0 and 2 and max 4 it is 3 and out[1] is null, so callers must test each entry.
        int n = 0;
        for (int i = 0; i < max; ++i)
            if ((out[i] = mpGame().playerHero(i)))
                n = i + 1;
        return n > 0 ? n : eHeroItemServices::playerHeroes(out, max);
    }

    Actor* powerUpTarget(Actor* item) override {
        auto* powerUp = static_cast<ePowerUp*>(gadgetOf(item, &ePowerUp::typeInfo));
        return powerUp ? powerUp->target() : nullptr;
    }
};

ItemServices theItemServices;

// A computer player's tracker asks its multiplayer manager about weapons and the goal; the tracker
// passes only gadgets this accepted as managers.
class TrackerPowerUps : public eTrackerPowerUps {
public:
    bool isManager(const Gadget* gadget) override {
        return gadget && gadget->isKindOf(&ePowerUpManagerMP::typeInfo);
    }
    bool ownsWeaponOf(Gadget* manager, Gadget* weapon) override { return of(manager).hasItemFor(weapon); }
    bool holdsGoal(Gadget* manager) override {
        return of(manager).itemCounts[ePowerUpManagerMP::ITEM_MPGOAL] > 0;
    }
    int weaponCount(Gadget* manager) override { return of(manager).countWeaponKindsHeld(); }
    void selectWeaponOf(Gadget* manager, Gadget* weapon) override { of(manager).selectWeaponOf(weapon); }
    void selectSlot(Gadget* manager, int slot) override { of(manager).selectItemIfHeld(slot); }
    void selectBestWeapon(Gadget* manager) override { of(manager).selectFirstWeapon(); }

private:
    // The cast is unchecked, so isManager has to have accepted the gadget first.
    static ePowerUpManagerMP& of(Gadget* manager) { return *static_cast<ePowerUpManagerMP*>(manager); }
};

TrackerPowerUps theTrackerPowerUps;

} // namespace

ePowerUpManager* powerUpManagerOf(const Actor* hero) {
    return static_cast<ePowerUpManager*>(gadgetOf(hero, &ePowerUpManager::typeInfo));
}

void installItemServices() {
    setHeroItemServices(&theItemServices);
    setTrackerPowerUps(&theTrackerPowerUps);
}
