// The hall of fame's dirty flag as the autosaver reaches it: the game rules, above this
// library, install the link at start-up. Until then there is no hall of fame: it is never dirty
// and clearing does nothing. Main thread only.
#pragma once

struct HallOfFameLink {
    bool (*isDirty)();
    void (*clearDirty)();
};

// Null restores the stand-in.
void setHallOfFameLink(const HallOfFameLink* link);
bool isHallOfFameDirty();
void clearHallOfFameDirty();
