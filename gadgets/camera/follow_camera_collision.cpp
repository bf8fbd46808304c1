// The follow camera's collision and viewer filter. The camera collision resolver and the viewer
// filter are not in this library yet: until they are, resolving leaves the camera where it is and
// the filter passes the computed position through. These four functions are the only callers.
#include "gadgets/camera/follow_camera.h"

void eFollowCameraCtrl::initCollision() {}

bool eFollowCameraCtrl::resolveCollision(ePoint3&, const ePoint3&, bool, float, float) {
    return false;
}

void eFollowCameraCtrl::resetViewFilter() {}

void eFollowCameraCtrl::filterOutput(float) {
    _output = _computed;
}

void eFollowCameraCtrl::probeCollision(ePoint3&, const ePoint3&) {}

void eFollowCameraCtrl::applyDeflectors(ePoint3&, const ePoint3&, float) {}
