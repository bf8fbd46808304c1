// eNaviWorld, "theNaviWorld": the navigation world of the running level, which non-player
// characters find their ways through. A stand-in until navigation is written: loading and
// rebuilding read and write nothing, so a level runs without navigation data and a level folder
// needs none. Lives for the whole run; main thread only.
#pragma once

#include "lang/string.h"

class eNaviWorld {
public:
    // The navigation world of the level at path; gameLevel is false for a level named outside
    // the level list.
    void load(const eString& path, bool gameLevel, int flags);
    // Builds the navigation data of the level at path anew.
    void rebuild(const eString& path);
};

extern eNaviWorld theNaviWorld;
