#include "engine/build/level_build.h"

#include <cstdio>

void refuseLevelRebuild(const eString& base) {
    std::printf("rebuildLevel: '%s' cannot be rebuilt: this program has no level build.\n", base.c_str());
    std::fflush(stdout);
}
