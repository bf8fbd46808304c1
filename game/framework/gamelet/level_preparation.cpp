#include "game/framework/gamelet/level_preparation.h"

#include "engine/scene/core/scene.h"
#include "engine/scene/loading/loaded_scene_preparation.h"
#include "lang/object_table.h"

void reloadSceneTextures(eScene* scene) {
    reloadTextures(scene);
}

namespace {

void (*shadowPreparation)(eScene*) = nullptr;

} // namespace

void prepareShadows(eScene* scene) {
    if (shadowPreparation)
        shadowPreparation(scene);
}

void setShadowPreparation(void (*prepare)(eScene* scene)) {
    shadowPreparation = prepare;
}

// A stand-in until the bitmap layer's loading state exists: it leaves things as they are.
void setBitmapLoading(bool) {}

int liveObjectCount() {
    return theObjects.count();
}
