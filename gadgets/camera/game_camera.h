// eGameCamera, a stand-in of the game camera until the cameras are built: the named observer the
// hero is seen through, with the player index it serves. It follows nothing yet: cutTo leaves it
// where it is, and it is placed like any observer. Main thread only.
#pragma once

#include "engine/scene/nodes/camera.h"

#include <span>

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

    int getPlayerIndex() const noexcept { return _playerIndex; }
    void setPlayerIndex(int index) noexcept { _playerIndex = index; }

private:
    int _playerIndex = 0;
    float _roll = 0.0f;
};

std::span<const eClassRegistration> cameraClassRegistrations();
