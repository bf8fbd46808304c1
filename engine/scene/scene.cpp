/*
 * Steps a scene through a frame, timed events before the node tree, and keeps the current scene as
 * a plain pointer.
 */
#include "engine/scene/scene.h"

#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eScene, ePivot, eCreate<eScene>, noMsgHandler);

namespace {

eScene* currentScene = nullptr;

} // namespace

eScene* eScene::current() noexcept {
    return currentScene;
}

void eScene::setCurrent(eScene* scene) noexcept {
    currentScene = scene;
}

void eScene::animate(float subStepFrames, float timeFrames) {
    _eventSys.update(subStepFrames);
    // Step length and scene time are set before update, so nodes that read them there get this
    // frame's values.
    animation()->setFrameStep(subStepFrames);
    time = timeFrames;
    update(animation());
}

void eScene::restoreInitialState(eAnimate* animation) {
    _eventSys.reset();
    ePivot::restoreInitialState(animation);
}

void launchScene(eNode* node) {
    if (node)
        node->launch();
}

void prepareSceneForDrawing(eScene*) {}

void prepareLoadedScene(eScene*) {}

void loadProxyObjects(eNode*, void*, int) {}
