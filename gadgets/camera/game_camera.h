// eGameCamera, a stand-in of the game camera until the cameras are built: the named observer the
// hero is seen through, with the player index it serves. It follows nothing yet: cutTo leaves it
// where it is, and it is placed like any observer. Main thread only.
#pragma once

#include "engine/scene/nodes/camera.h"

#include <span>

class eCameraCtrl2;

class eGameCamera : public eCamera {
    E_CLASS(eGameCamera)

    eGameCamera();
    explicit eGameCamera(const eString& name);
    eGameCamera(const eGameCamera& source, eCloner& cloner);
    ~eGameCamera() override;

    eObject* clone(eCloner& cloner) override { return new eGameCamera(*this, cloner); }

    // Jumps to its view at once instead of blending there.
    void cutTo();
    // Turns the view along the unit direction; the stand-in keeps the roll without applying it.
    void lookAlong(const ePoint3& direction, float roll = 0.0f);
    float getRoll() const noexcept { return _roll; }
    // A follow camera's "makeCurrent" (takeOver) or "scheduleCurrent"; the stand-in only keeps it.
    void requestController(eCameraCtrl2* controller, bool takeOver, bool force);
    eCameraCtrl2* requestedController() const noexcept { return _requested; }
    // The stick steering handed to the follow camera; the stand-in has none.
    float getYawInput() const noexcept { return 0.0f; }
    float getPitchInput() const noexcept { return 0.0f; }
    float getZoomInput() const noexcept { return 0.0f; }

    int getPlayerIndex() const noexcept { return _playerIndex; }
    void setPlayerIndex(int index) noexcept { _playerIndex = index; }

private:
    int _playerIndex = 0;
    float _roll = 0.0f;
    eCameraCtrl2* _requested = nullptr;
};

std::span<const eClassRegistration> cameraClassRegistrations();
