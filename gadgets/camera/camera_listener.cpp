/*
 * Tells the sound library which observer it hears through and whether that observer or an actor is
 * the listener. camera() takes the current view's observer as it is, but the application's only
 * when it is a game camera. The other two methods answer false or null for anything except a game
 * camera.
 */
#include "gadgets/camera/camera_listener.h"

#include "engine/app/application.h"
#include "engine/app/net_link.h"
#include "engine/scene/core/player_views.h"
#include "gadgets/camera/game_camera.h"
#include "script/runtime/actor/actor.h"

namespace {

eGameCamera* asGameCamera(eObserver* camera) {
    return camera && camera->isKindOf(&eGameCamera::typeInfo) ? static_cast<eGameCamera*>(camera) : nullptr;
}

} // namespace

eObserver* eCameraListenerSource::camera() {
    const ePlayerViews& views = playerViews();
    if (views.multiplayerMode != 0 && views.currentViewIndex >= 0)
        if (eObserver* own = mpGame().observer(views.currentViewIndex))
            return own;
    // A plain observer is the fallback's business.
    return asGameCamera(theApplication ? theApplication->getObserver() : nullptr);
}

bool eCameraListenerSource::isOwnListener(eObserver* camera) {
    eGameCamera* game = asGameCamera(camera);
    // An empty ring has to leave here, because the newest entry is read at ringCount() - 1, which
    // would be -1.
    if (!game || game->ringCount() == 0)
        return false;
    const CameraBlendEntry& newest = game->entry(game->ringCount() - 1);
    return newest.controller && !newest.camera;
}

eNode* eCameraListenerSource::listenerNode(eObserver* camera) {
    eGameCamera* game = asGameCamera(camera);
    return game ? game->getFollowedActor() : nullptr;
}

void installCameraListener() {
    static eCameraListenerSource theSource;
    setListenerSource(&theSource);
}
