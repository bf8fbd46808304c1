// The level list's persistent values as the data layer reaches them: the 256 persistent
// floats and the game-progress fields of "theGame", which lives in the game framework above
// this library. The framework installs its accessors at start-up; until then reads answer 0
// and writes are dropped. Main thread only.
#pragma once

struct PersistentValueAccess {
    float (*getPersistentFloat)(int index);
    void (*setPersistentFloat)(int index, float value);
    void (*setGameProgressField)(int index, float value);
};

// Null restores the stand-in that keeps nothing.
void setPersistentValueAccess(const PersistentValueAccess* access);

float getPersistentFloat(int index);
void setPersistentFloat(int index, float value);
void setGameProgressField(int index, float value);
