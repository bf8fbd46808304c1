#include "game/framework/gamelet/level_preparation.h"

#include "engine/scene/loaded_scene_preparation.h"
#include "engine/scene/scene.h"
#include "lang/object_table.h"

void reloadSceneTextures(eScene* scene) {
    reloadTextures(scene);
}

// Stand-ins until shadows and the bitmap layer's loading state exist: each leaves things as they are.
void prepareShadows(eScene*) {}
void setBitmapLoading(bool) {}

int liveObjectCount() {
    return theObjects.count();
}
