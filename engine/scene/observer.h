// eObserver: the camera node. It keeps a perspective (field of view in degrees) or an
// orthographic box, near and far distances, its pitch and heading in degrees and a flag
// byte; its position is its local transform's. A camera controller may drive it (none yet).
// eCamera is a named camera placed in a level.
#pragma once

#include "engine/scene/transform.h"
#include "lang/math/point.h"

class eObserver : public eTransform {
    E_CLASS(eObserver)

    eObserver() = default;
    explicit eObserver(const eString& name, eGroup* parent = nullptr) : eTransform(name, parent) {}

    void serialize(Archive& archive) override;

    // Switches orthographic off.
    void setFov(float degrees);
    void setNearFar(float nearDistance, float farDistance);
    // Switches orthographic on.
    void setOrtho(float left, float right, float bottom, float top);
    void setAngles(float pitch, float heading);
    // Adds to pitch (held in [-89, 89]) and heading (modulo 360).
    void rotate(float pitch, float heading);
    void setViewDir(const ePoint3& direction);
    void set(std::uint8_t flag) noexcept { _flag = flag; }
    // The observer's camera controller, null when none drives it.
    virtual eObject* getController() const;

    void setPosition(const ePoint3& position) { _localSRP.position = position; }
    const ePoint3& getPosition() const { return _localSRP.position; }
    float getFov() const noexcept { return _fov; }
    float getNear() const noexcept { return _near; }
    float getFar() const noexcept { return _far; }
    bool isOrtho() const noexcept { return _ortho; }
    const float* getOrthoBox() const noexcept { return _orthoBox; }
    float getPitch() const noexcept { return _pitch; }
    float getHeading() const noexcept { return _heading; }
    const ePoint3& getViewDir() const noexcept { return _viewDir; }
    std::uint8_t getFlag() const noexcept { return _flag; }

private:
    float _fov = 75.0f;
    float _near = 16.0f;
    float _far = 220000.0f;
    bool _ortho = false;
    float _orthoBox[4] = {-200.0f, 200.0f, -200.0f, 200.0f};
    float _pitch = 0.0f;
    float _heading = 0.0f;
    ePoint3 _viewDir = ePoint3(0.0f, -1.0f, 0.0f);
    std::uint8_t _flag = 0;
};

class eCamera : public eObserver {
    E_CLASS(eCamera)

    eCamera() = default;
    explicit eCamera(const eString& name) : eObserver(name) {}
};
