// How the start-up reaches the memory card, which belongs to the game framework above this
// layer: appMain creates the card before the core modules start and releases it at the very end.
// The program installs its link at start-up; until then there is no card (both do nothing).
// Main thread only.
#pragma once

class eMemoryCardLink {
public:
    virtual ~eMemoryCardLink();

    virtual void createMemoryCard();
    virtual void releaseMemoryCard();
};

// The installed link, or the one that does nothing.
eMemoryCardLink& memoryCardLink();
// Not owned; null goes back to the one that does nothing.
void setMemoryCardLink(eMemoryCardLink* link);
