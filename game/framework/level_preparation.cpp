#include "game/framework/level_preparation.h"

#include "engine/scene/scene.h"
#include "lang/object_table.h"
#include "platform/log.h"

#include <cstdio>

// Stand-ins until the texture, navigation, visibility, collision, effects and animation
// subsystems exist: each step leaves the scene as it is.
void reloadSceneTextures(eScene*) {}
void loadNaviWorld(const eString&, bool) {}
void buildVis3_computeVisMasksForInstances(eScene*) {}
void setupNoCollisionFlags(eScene*) {}
void turnCollisionOff(eNode*) {}
void attachWaterModifiers(eScene*) {}
void prepareShadows(eScene*) {}
void trackOptimizer(eScene*) {}
void setBitmapLoading(bool) {}

void refuseLevelRebuild(const eString& base) {
    std::printf("rebuildLevel: '%s' cannot be rebuilt: this program has no level build.\n", base.c_str());
    std::fflush(stdout);
}

int liveObjectCount() {
    return theObjects.count();
}
