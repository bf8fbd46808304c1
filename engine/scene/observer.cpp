/*
 * Stores the view settings of an observer, the base of the camera: projection, clip distances,
 * angles and direction. The setters check nothing, and whichever of setFov and setOrtho ran last
 * decides the projection mode.
 */
#include "engine/scene/observer.h"

#include "lang/archive.h"
#include "lang/registration.h"

#include <cmath>

E_TABLE_CLASS_RECORD(eObserver, eTransform, eCreate<eObserver>, noMsgHandler);
E_TABLE_CLASS_RECORD(eCamera, eObserver, eCreate<eCamera>, noMsgHandler);

// Goes straight to eRefCounter's form, past eTransform's, so of the local transform only the
// position is in the stream.
void eObserver::serialize(Archive& archive) {
    eRefCounter::serialize(archive);
    archive.serializePoint3(_localSRP.position);
    archive.serialize(_fov);
    archive.serialize(_near);
    archive.serialize(_far);
    archive.serialize(_ortho);
    for (float& side : _orthoBox)
        archive.serialize(side);
    archive.serialize(_pitch);
    archive.serialize(_heading);
    archive.serializePoint3(_viewDir);
    archive.serialize(_flag);
}

void eObserver::setFov(float degrees) {
    _fov = degrees;
    _ortho = false;
}

void eObserver::setNearFar(float nearDistance, float farDistance) {
    _near = nearDistance;
    _far = farDistance;
}

void eObserver::setOrtho(float left, float right, float bottom, float top) {
    _orthoBox[0] = left;
    _orthoBox[1] = right;
    _orthoBox[2] = bottom;
    _orthoBox[3] = top;
    _ortho = true;
}

void eObserver::setAngles(float pitch, float heading) {
    _pitch = pitch;
    _heading = heading;
}

// Pitch stops at 89 degrees either way, while heading wraps and keeps its sign: 350 + 20 gives 10,
// -350 - 20 gives -10. setAngles applies neither rule.
void eObserver::rotate(float pitch, float heading) {
    _pitch += pitch;
    if (_pitch > 89.0f)
        _pitch = 89.0f;
    if (_pitch < -89.0f)
        _pitch = -89.0f;
    _heading = std::fmod(_heading + heading, 360.0f);
}

void eObserver::setViewDir(const ePoint3& direction) {
    _viewDir = direction;
}

eObject* eObserver::getController() const {
    return nullptr;
}
