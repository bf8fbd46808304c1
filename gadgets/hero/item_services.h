// What the movement gadgets ask of the hero's item gadgets (its attack gadget and its energy
// gadget): the enemies it knows, the last attacker, which push gadget the hero uses and the
// pushable objects its power-up manager lists. The item gadgets live above this library and
// install their answers at start-up; until then a hero knows no enemies, was never attacked, keeps
// its pushable list here and its energy gadget is taken as present. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"

class Actor;
class Gadget;
class eNode;
class ePushPhysics;

// A hero's list of pushable objects (kept by its power-up manager). It holds no reference: an
// object takes itself out before it goes.
class ePushableList {
public:
    // Once per object; false when it is already listed.
    bool addPushable(Gadget* object);
    // The last entry takes the freed place; false when it was not listed.
    bool removePushable(Gadget* object);
    int count() const noexcept { return _objects.count(); }
    Gadget* at(int index) const { return _objects[index]; }

private:
    eArray<Gadget*> _objects;
};

class eHeroItemServices {
public:
    struct Enemy {
        eNode* node;
        ePoint3 position;
        bool alive;
    };

    virtual ~eHeroItemServices() = default;
    // Up to max enemies known to hero's attack gadget, written to out; their count.
    virtual int enemies(Actor* hero, Enemy* out, int max);
    // The node that last hit the hero, or null.
    virtual eNode* lastAttacker(Actor* hero);
    virtual bool hasPowerUpManager(Actor* hero);
    virtual void usePushGadget(Actor* hero, ePushPhysics* push);
    // The hero's power-up manager keeps it immortal for time frames.
    virtual void setImmortal(Actor* hero, float time);
    // The player heroes (up to max) written to out; their count.
    virtual int playerHeroes(Actor** out, int max);
    // The pushable list of hero's power-up manager; null when it has none.
    virtual ePushableList* pushables(Actor* hero);
    // The attack the hero's attack gadget is making: 0 none, 1 to 10 or 13 attacking, 8 a jump.
    virtual int attackType(Actor* hero);
    // The attack gadget's list of actors met, which each collision query of the hero starts anew.
    virtual void clearMetActors(Actor* hero);
    virtual void addMetActor(Actor* hero, eNode* actor);

    // The two actors' scripts are of a pair of partner kinds, in either order.
    virtual bool arePartners(Actor* a, Actor* b);
    // The actor's hurt gadget, or null when it declares none.
    virtual Gadget* hurtGadget(Actor* actor);
    // Who last attacked the hurt gadget's owner: the hero after a restart, null before any.
    virtual Actor* hurtGadgetLastAttacker(Gadget* hurt);
    // Whether the hurt gadget's tracked object may be steered now.
    virtual bool isSteeringEnabled(Gadget* hurt);
    // The invisibility flag of the hero's multiplayer power-up manager (0 or 1); -1 when the hero
    // has no such manager.
    virtual int heroInvisibility(Actor* hero);
    // The actor that collected the item's power-up; null when the item has no power-up or nobody
    // collected it.
    virtual Actor* powerUpCollector(Actor* item);
};

// Null puts the empty answers back.
void setHeroItemServices(eHeroItemServices* services);
eHeroItemServices& heroItemServices();
