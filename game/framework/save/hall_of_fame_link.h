// The hall of fame as the autosaver reaches it: its dirty flag, cleared once a save is committed.
// The game rules, above this library, install theirs at start-up; until then there is no hall of
// fame: it is never dirty and clearing does nothing. Not owned. Main thread only.
#pragma once

class eHallOfFameLink {
public:
    virtual ~eHallOfFameLink();

    virtual bool isDirty() const;
    virtual void clearDirty();
};

eHallOfFameLink& hallOfFame();
// Null goes back to the stand-in.
void setHallOfFameLink(eHallOfFameLink* link);
