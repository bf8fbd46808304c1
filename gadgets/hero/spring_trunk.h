// Springboards. eSpringTrunk2 sits on a launcher actor and holds where a flight from it ends and
// how fast it goes; a hero touching the launcher or stepping onto it is offered the launcher
// ("on_spring_trunk_2"), and when the hero takes it the launcher hears "merekOnMe".
// eSpringTrunkHolder sits on the hero, remembers the launcher it last took and tells the hero's
// script ("springTrunk2"), except on a network client, which follows the server's record. Main
// thread only.
#pragma once

#include "lang/math/point.h"
#include "script/runtime/actor/gadget.h"

class eMsg;

class eSpringTrunk2 : public Gadget {
    E_CLASS(eSpringTrunk2)

    eSpringTrunk2() = default;

    Actor* begin(Actor* owner, State* state) override;
    void restart() override;
    static int meta(eObject* object, eMsg* msg);

    // The point a flight from this launcher ends at: the destination, moved towards the launcher
    // by jumpAttackRangeScale while the range is extended.
    ePoint3 targetPoint() const;
    // Offers the launcher to the actor; true when the actor took it.
    bool offerTo(Actor* toucher);

    // The actor listeners begin installs ("touch" with the toucher, "merek_stepped_onto" sent by a
    // hero's motion history). Both answer -1, so others hear the message too.
    static int hearTouch(eObject* gadget, eMsg* msg);
    static int hearSteppedOnto(eObject* gadget, eMsg* msg);

    ePoint3 destination{0.0f, 0.0f, 0.0f};
    float initialVelocity = 100.0f;
    float endVelocity = 0.9f;
    float gravity = 1.0f;
    bool springEnabled = true;
    bool notByTouch = false;
    bool rangeExtended = false;
    float jumpAttackRangeScale = 1.0f;
};

class eSpringTrunkHolder : public Gadget {
    E_CLASS(eSpringTrunkHolder)

    eSpringTrunkHolder() = default;

    void restart() override;
    static int meta(eObject* object, eMsg* msg);

    // The hero takes the launcher: remembered, and the script told unless this machine is a
    // network client. Answers 1.
    int take(eSpringTrunk2* trunk);

    eSpringTrunk2* currentTrunk = nullptr;
};
