// The hall of fame's dirty flag: set when its records change, cleared by the autosaver once a
// save is committed. installHallOfFameLink hands the program's one flag to the game framework at
// start-up. Main thread only.
#pragma once

#include "game/framework/save/hall_of_fame_link.h"

class eHallOfFameFlag : public eHallOfFameLink {
public:
    bool isDirty() const override { return _dirty; }
    void clearDirty() override { _dirty = false; }
    void markDirty() noexcept { _dirty = true; }

private:
    bool _dirty = false;
};

eHallOfFameFlag& hallOfFameFlag();
void installHallOfFameLink();
