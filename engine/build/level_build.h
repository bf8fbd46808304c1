// The level build pipeline that "-rebuildlevel" runs on a level's source archive. A stand-in
// until the level build is written: a rebuild is refused with a message and the level loads from
// the build output it already has. Main thread only.
#pragma once

#include "lang/string.h"

// Says on the console that the level at base cannot be rebuilt; changes no file.
void refuseLevelRebuild(const eString& base);
