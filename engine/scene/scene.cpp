#include "engine/scene/scene.h"

#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eScene, ePivot, eCreate<eScene>, noMsgHandler);

void eScene::animate(float subStepFrames, float timeFrames) {
    animation()->setFrameStep(subStepFrames);
    time = timeFrames;
    update(animation());
}

void launchScene(eNode*) {}

void prepareSceneForDrawing(eScene*) {}

void prepareLoadedScene(eScene*) {}

void loadProxyObjects(eNode*, void*, int) {}
