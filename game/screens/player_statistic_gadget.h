// ePlayerStatisticGadget: the script gadget through which an activity counts tagged values for
// the player its owner stands for (the owner's hero slot of the metagame; in a multiplayer
// sequence the active player; slot 1 whatever the owner with force2ndPlayer). Every begin of
// such a gadget unregisters the tags of all players, so an activity starts from a clean list.
// All misuse is fatal: an unregistered tag, a tag type outside 0 to 2, a player without
// statistic. Main thread only.
#pragma once

#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class ePlayerStatistic;

class ePlayerStatisticGadget : public Gadget {
    E_CLASS(ePlayerStatisticGadget)

    ePlayerStatisticGadget();
    ~ePlayerStatisticGadget() override;

    // Clears the item lists of every player of the metagame.
    Actor* begin(Actor* owner, State* state) override;

    void addTag(eString tag, int type);
    void incrementValue(eString tag, float amount);
    void setValue(eString tag, float value);
    float getValue(eString tag);
    // Every value of every player back to 0; the tags stay.
    void resetStatistic();

    // "enum" declares the script interface; every message then goes to the handler of classes
    // without one.
    static int meta(eObject* object, eMsg* msg);

    // Script property.
    bool force2ndPlayer = false;

private:
    // The statistic the owner's calls go to; fatal with the operation's text when none.
    ePlayerStatistic* statistic(const char* failure, int line);
};
