#include "game/framework/level_preparation.h"

#include "engine/scene/loaded_scene_preparation.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_actions.h"
#include "lang/object_table.h"
#include "platform/log.h"

#include <cstdio>

void reloadSceneTextures(eScene* scene) {
    reloadTextures(scene);
}

void turnCollisionOff(eGroup* subtree) {
    turnCollisionOff(subtree, false, false);
}

// Stand-ins until the navigation, visibility, shadow and animation subsystems exist: each step
// leaves the scene as it is.
void loadNaviWorld(const eString&, bool) {}
void buildVis3_computeVisMasksForInstances(eScene*) {}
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
