// The follow camera's use of the camera collision: the resolver, the probes of the automatic
// turns, the deflectors and the viewer filter.
#include "gadgets/camera/camera_deflector.h"
#include "gadgets/camera/follow_camera.h"
#include "gadgets/camera/game_camera.h"

namespace {

// The camera's own box takes precedence; the fallback covers both a missing camera and a camera
// without a box, so callers need no separate check.
eALBox* collisionBoxOf(eGameCamera* camera, eALBox* fallback) {
    eALBox* box = camera ? camera->getALBox() : nullptr;
    return box ? box : fallback;
}

} // namespace

void eFollowCameraCtrl::initCollision() {
    initCollisionState(_collisionState);
}

// The resolver works on a copy because p is also passed in as the unresolved input, and writes it
// back only at the end. _collisionState persists between updates.
bool eFollowCameraCtrl::resolveCollision(ePoint3& p, const ePoint3& s, bool tuning, float range, float dt) {
    ePoint3 out = p;
    bool reduced = cameraCDR(out, _collisionState, p, p, s, s, collisionBoxOf(_gameCamera, traceBox()),
                             cdrOffset, tuning, skipWater, range, isSubjectiveView(), dt);
    p = out;
    return reduced;
}

// A freshly initialised state and a zero time step keep the trial position from disturbing the
// running camera's collision history, so turnOffset can probe both sides in one update.
void eFollowCameraCtrl::probeCollision(ePoint3& p, const ePoint3& q) {
    CameraCollisionState fresh;
    initCollisionState(fresh);
    ePoint3 out = p;
    cameraCDR(out, fresh, p, p, q, q, collisionBoxOf(_gameCamera, traceBox()), cdrOffset, true, skipWater,
              1000.0f, false, 0.0f);
    p = out;
}

void eFollowCameraCtrl::applyDeflectors(ePoint3& p, const ePoint3& s, float dt) {
    if (_gameCamera)
        p = applyCameraDeflectors(_gameCamera->deflectorList(), s, cdrOffset, p, dt);
}

void eFollowCameraCtrl::resetViewFilter() {
    _viewFilter.resetViewFilter();
}

void eFollowCameraCtrl::filterOutput(float dt) {
    ePoint3 lookAt;
    getTargetPoint(lookAt);
    lookAt.z += lookAtH;
    _viewFilter.filterView(_output, _computed, lookAt, dt, _turning);
}
