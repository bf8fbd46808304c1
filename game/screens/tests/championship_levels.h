// The championship's levels for the screens that read the saved results: every training "gp_t1"
// to "gp_t10" and every contest level ("j", "d", "c", "gp_J", "gp_D", "gp_C" with 1 to 8) is a jumping
// contest at 60 s, so that 50 s is gold, 65 silver, 70 bronze and 80 no medal, and a medal is a
// success. theGame, theMetaGame and theResultsManager are put back as a run starts.
#pragma once

#include "game/framework/progress/level_list.h"
#include "game/rules/meta_game.h"
#include "game/rules/results_manager.h"
#include "testing/output_capture.h"

#include <initializer_list>
#include <new>

namespace championship {

template <class Singleton>
void renew(Singleton& singleton) {
    singleton.~Singleton();
    new (&singleton) Singleton();
}

inline void quietly(void (*code)()) {
    OutputCapture err(2);
    OutputCapture out(1);
    code();
    out.finish();
    err.finish();
}

// theGame as a new game without levels, and the rule managers as the run started.
inline void reset() {
    quietly([] {
        theGame.forgetLevels();
        theGame.discardSession();
        theGame.newGame();
        theGame.clearDirty();
    });
    theGame.setCurrentLevel(-1);
    renew(theMetaGame);
    renew(theResultsManager);
}

// The levels listed and no results yet (the results live in theGame's save blocks).
inline void useLevels() {
    reset();
    quietly([] {
        const char* const properties = " [type=\"jumping\"] [successTimeSeconds=60] [contest=1]";
        for (int t = 1; t <= 10; ++t)
            theGame.parseLevelsLine((eString::format("gp_t%d", t) + properties).c_str());
        for (const char* family : {"j", "d", "c", "gp_J", "gp_D", "gp_C"})
            for (int n = 1; n <= 8; ++n)
                theGame.parseLevelsLine((eString::format("%s%d", family, n) + properties).c_str());
        theResultsManager.initPersistentData();
    });
}

// A result of the level in the time.
inline void ride(const char* level, float time) {
    theGame.setCurrentLevel(theGame.findLevel(level));
    OutputCapture err(2);
    OutputCapture out(1);
    theResultsManager.setResultForCurrentLevel(time, 0);
    out.finish();
    err.finish();
}

inline void win(std::initializer_list<const char*> levels) {
    for (const char* level : levels)
        ride(level, 50.0f);
}

inline const std::initializer_list<const char*> FIRST_GROUP = {"gp_t1", "gp_t2", "gp_t4", "gp_t5"};
inline const std::initializer_list<const char*> SECOND_GROUP = {"gp_t6", "gp_t7", "gp_t8"};
inline const std::initializer_list<const char*> THIRD_GROUP = {"gp_t9", "gp_t10"};

} // namespace championship
