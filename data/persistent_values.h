// The level list's persistent values as the data layer reaches them: the 256 persistent
// floats and the game-progress fields of "theGame", which lives in the game framework above
// this library. The framework installs its link at start-up; until then reads answer 0 and
// writes are dropped. Main thread only.
#pragma once

class ePersistentValueLink {
public:
    virtual ~ePersistentValueLink();

    virtual float getPersistentFloat(int index);
    virtual void setPersistentFloat(int index, float value);
    virtual void setGameProgressField(int index, float value);
};

// The installed link, or the one that keeps nothing.
ePersistentValueLink& persistentValueLink();
// Not owned; null goes back to the one that keeps nothing.
void setPersistentValueLink(ePersistentValueLink* link);

float getPersistentFloat(int index);
void setPersistentFloat(int index, float value);
void setGameProgressField(int index, float value);
