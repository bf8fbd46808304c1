// What the level list tells the game above it: a chapter was entered, which the first player's
// hero script hears of. The multiplayer game installs its link at start-up (installFrameworkLinks);
// until then nobody listens. Not owned. Main thread only.
#pragma once

class eLevelListLink {
public:
    virtual ~eLevelListLink();

    // After the chapter's cells are opened, before the levels are dumped.
    virtual void chapterEntered(int chapterIndex);
};

eLevelListLink& levelListLink();
// Null goes back to the link that does nothing.
void setLevelListLink(eLevelListLink* link);
