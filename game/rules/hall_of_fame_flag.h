// The hall of fame's dirty flag: set when its records change, cleared by the autosaver once a
// save is committed. installHallOfFameLink hands the flag to the game framework at start-up.
// Main thread only.
#pragma once

extern bool hallOfFameDirty;

void installHallOfFameLink();
