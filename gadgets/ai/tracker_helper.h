// eTrackerHelper: the goal-picking companion of a computer player in the multiplayer modes. At begin
// it surveys the level for what such a player can use (weapons, goals and their targets, patrol
// points, mine fields, energy, buttons) and notes which of them stand near enough to the navigation
// meshes to be reached; its script asks it questions and gives it orders, each order answered by a
// "trackerGoto" carrying the chosen actor. On a network server it also watches for opponents to
// punch, mines to jump over and every goal being taken. The power-up manager it asks about weapons
// and goals lives above this library and is reached through eTrackerPowerUps. Main thread only.
#pragma once

#include "gadgets/ai/held_actor.h"
#include "lang/array.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

class Actor;

// What the tracker asks of a power-up manager gadget; installed by the item gadgets at start-up.
// Until then no gadget is a manager and every question answers no.
class eTrackerPowerUps {
public:
    virtual ~eTrackerPowerUps() = default;
    virtual bool isManager(const Gadget*) { return false; }
    virtual bool ownsWeaponOf(Gadget*, Gadget*) { return false; }
    virtual bool holdsGoal(Gadget*) { return false; }
    virtual int weaponCount(Gadget*) { return 0; }
    virtual void selectWeaponOf(Gadget*, Gadget*) {}
    virtual void selectSlot(Gadget*, int) {}
    virtual void selectBestWeapon(Gadget*) {}
};
void setTrackerPowerUps(eTrackerPowerUps* powerUps);
eTrackerPowerUps& trackerPowerUps();

class eStuffItemInfo : public eRefCounter {
public:
    enum Kind : int {
        WEAPON = 1,
        GOAL = 2,
        GOAL_TARGET = 3,
        PATROL_POINT = 4,
        MINE_FIELD = 5,
        ENERGY = 6,
        DEFENDER_BUTTON = 7,
        BUTTON = 8,
    };
    eHeldActor actor;
    int kind = 0;
    bool reachable = false;
    bool hasMines = false;
};

class eTrackerHelper : public Gadget {
    E_CLASS(eTrackerHelper)

    using Items = eArray<eRef<eStuffItemInfo>>;

    eTrackerHelper();
    ~eTrackerHelper() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void update(eAnimate* animation) override;
    void restart() override;

    // The kind of an actor by its script (the one its definition names while unbound), 0 for none.
    static int kindOf(const Actor* actor);
    // Whether an item at p stands within range of the navigation meshes.
    static bool reachTest(const ePoint3& p, float range);
    // The power-up manager of the tracker's own actor: the gadget at powerUpIndex when it is one,
    // else the first that is; null without one.
    Gadget* powerUpManager() const;
    // A network game runs and this machine is its server; installed at start-up (unset: no).
    static void setServerTest(bool (*test)()) noexcept;
    static int begunCount() noexcept;

    static int meta(eObject* object, eMsg* msg);

    Items reachableGoals;
    Items patrolPoints;
    Items mineFields;
    Items energyItems;
    Items weapons;
    Items reachableGoalTargets;
    Items goalTargets;
    Items goals;
    Items buttons;
    Items defenderButtons;
    int powerUpIndex = -1;
    eHeldActor opponentInSight;
    eHeldActor goalToTakeOver;
    eHeldActor followedOpponent;
    int patrolIndex = 0;
    bool woldersDefend = false;
    bool deathMatch = false;
    float mineJumpCooldown = 0.0f;
    bool enableMineJumpChecking = true;
    bool enableTrackerProcessing = true;

private:
    void survey();
    void clearItems();
    // Sends "trackerGoto" with the nearest reachable, visible and enabled item the actor can reach.
    bool goForNearest(const Items& items);
    void goForNextPatrolPoint();
    void goToMineField();
    void goForOpponent();
    bool isDefenderScript() const;
    bool amIDefender() const;
    bool isEnemyInSight();
    bool isAnyButtonReachable() const;
    bool isThereAnyGoalToTakeover();
    // A player's hero that is not the actor, not its partner, with some energy.
    bool isOpponent(Actor* hero) const;
    void sendGoto(Actor* target);
    // Drops the actors held by pointer that have left the scene's registered actors.
    void checkHeld();
};
