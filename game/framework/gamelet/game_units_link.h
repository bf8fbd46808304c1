// Where the singletons of the layers above the game framework come from: the force-link
// functions of the game's units (vodur_uverero.h) have the link add each unit's gadgets to the
// static pool, in order, before the application exists. The game rules install theirs at start-up;
// until then nothing is added. Not owned. Main thread only.
#pragma once

class eGameUnitsLink {
public:
    virtual ~eGameUnitsLink();

    // The level changer's unit: before theLevelChanger.
    virtual void addGroupManager();
    virtual void addGameApplicationStatics();
    virtual void addVodurUvereroStatics();
};

eGameUnitsLink& gameUnits();
// Null goes back to the link that adds nothing.
void setGameUnitsLink(eGameUnitsLink* link);
