#include "gadgets/camera/game_camera.h"

#include "lang/registration.h"

E_TABLE_CLASS_RECORD(eGameCamera, eCamera, eCreate<eGameCamera>, eCamera::meta);

namespace {

constexpr eClassRegistration CAMERA_CLASSES[] = {eRegistrationOf<eGameCamera>()};

} // namespace

std::span<const eClassRegistration> cameraClassRegistrations() {
    return CAMERA_CLASSES;
}

eGameCamera::eGameCamera() : eGameCamera(eString("Observer")) {}

eGameCamera::eGameCamera(const eString& name) : eCamera(name) {}

eGameCamera::eGameCamera(const eGameCamera& source, eCloner& cloner)
    : eCamera(source, cloner), _playerIndex(source._playerIndex) {}

eGameCamera::~eGameCamera() = default;

void eGameCamera::cutTo() {}

void eGameCamera::lookAlong(const ePoint3& direction, float roll) {
    setViewDir(direction);
    _roll = roll;
}

void eGameCamera::requestController(eCameraCtrl2* controller, bool, bool) {
    _requested = controller;
}
