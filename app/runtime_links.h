// What the script runtime reaches in the layers above it, installed by the program: the log
// switch of the global settings, the developer key counters of the shell, and the
// application's post-update callbacks and commitables. Net games, the game state's persistent
// and committed values and the script cache are installed by the game when it exists.
#pragma once

void installRuntimeLinks();
