// The game singleton as the compiler's tests see it: the game lives above the compiler, so a
// stand-in gadget takes its static-pool name "theGame" and offers the few methods the test
// scripts call. It lives for the whole test program; tests reset what they read.
#pragma once

#include "script/runtime/actor/gadget.h"

#include <map>

class StandInGame : public Gadget {
    E_CLASS(StandInGame)

    StandInGame();

    int getCount() { return levels; }
    void setPersistentFloat(int index, float value) { persistent[index] = value; }
    float getGameProgressField(int index) { return progress[index]; }
    void setGameProgressField(int index, float value) { progress[index] = value; }

    static int meta(eObject* object, eMsg* msg);

    int levels = 0;
    std::map<int, float> persistent;
    std::map<int, float> progress;
};

// The one stand-in, put into the static pool on first use.
StandInGame& theStandInGame();
