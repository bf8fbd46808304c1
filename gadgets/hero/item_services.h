// What the movement gadgets ask of the hero's item gadgets (its attack gadget and its energy
// gadget): the enemies it knows, the last attacker, and which push gadget the hero uses. The item
// gadgets live above this library and install their answers at start-up; until then a hero knows
// no enemies, was never attacked and its energy gadget is taken as present. Main thread only.
#pragma once

#include "lang/math/point.h"

class Actor;
class eNode;
class ePushPhysics;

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
    // The attack the hero's attack gadget is making: 0 none, 1 to 10 or 13 attacking, 8 a jump.
    virtual int attackType(Actor* hero);
    // The attack gadget's list of actors met, which each collision query of the hero starts anew.
    virtual void clearMetActors(Actor* hero);
    virtual void addMetActor(Actor* hero, eNode* actor);
};

// Null puts the empty answers back.
void setHeroItemServices(eHeroItemServices* services);
eHeroItemServices& heroItemServices();
