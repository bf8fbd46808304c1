// eCamera: a camera placed in a level or a cutscene. It adds a horizontal field of view that a
// controller may animate, an optional target it looks at, a second animated value and four
// parameters that the game camera reads, and the script messages that cut or blend the
// application's observer to it: those it forwards to that observer, which performs them. Its own
// controller is not evaluated through the observer update. Main thread only.
#pragma once

#include "engine/anim/ctrl.h"
#include "engine/scene/core/observer.h"

class eCamera : public eObserver {
    E_CLASS(eCamera)

    eCamera();
    explicit eCamera(const eString& name);
    eCamera(const eCamera& source, eCloner& cloner);

    // The observer's form, the target, the field-of-view controller, the parameters (second,
    // fourth, first, third), the look-at-hero switch, and from archive version 145 the value
    // controller and the field of view.
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eCamera(*this, cloner); }
    void updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                     bool parentMoved) override;
    void restoreInitialState(eAnimate* animation) override;
    void ctrlNotify(std::int32_t value) override;
    bool updateCtrl(float step, float time) override;
    // The vertical field of view, the position, and the direction to the target (else forward).
    bool cutView(float& fovY, ePoint3& position, ePoint3& direction) override;

    // Radians: 2 atan(tan(fovX / 2) / a), a = 4:3, or the screen aspect setting while the
    // horizontal view is held.
    float getFovY() const;
    float getFovX() const noexcept { return _fovX; }
    void setFovX(float radians) noexcept { _fovX = radians; }
    void setFovCtrl(eCtrl<float>* ctrl) { _fovCtrl = ctrl; }
    void setParamCtrl(eCtrl<float>* ctrl) { _paramCtrl = ctrl; }
    void setCameraTarget(eTransform* target) { _cameraTarget = target; }
    eTransform* getCameraTarget() const noexcept { return _cameraTarget; }
    void setCameraParam2(float value) noexcept { _cameraParams[1] = value; }
    void setCameraParam4(float value) noexcept { _cameraParams[3] = value; }
    const float* getCameraParams() const noexcept { return _cameraParams; }
    float getParamValue() const noexcept { return _paramValue; }
    bool isLookAtHero() const noexcept { return _lookAtHero; }
    void setLookAtHero(bool on) noexcept { _lookAtHero = on; }
    bool isConstrainFovX() const noexcept { return _constrainFovX; }
    void setConstrainFovX() { _constrainFovX = true; }
    void setConstrainFovY() { _constrainFovX = false; }

    static int meta(eObject* object, eMsg* msg);
    // Whether a message cuts or blends to a camera (the camera hands itself to the observer).
    static bool isCutOrBlend(const eString& name);

private:
    void scriptSetLookAtHero(bool on) { _lookAtHero = on; }
    bool scriptIsLookAtHero() { return _lookAtHero; }

    bool _lookAtHero = true;
    eRef<eTransform> _cameraTarget;
    eRef<eCtrl<float>> _fovCtrl;
    float _fovX = 1.3089969f;
    eRef<eCtrl<float>> _paramCtrl;
    float _paramValue = 0.0f;
    float _cameraParams[4] = {80.0f, 600.0f, 0.0f, 200.0f};
    bool _constrainFovX = false;
};

// The screen aspect setting the camera's held horizontal view uses; 4:3 until the shell sets it.
float cameraScreenAspect() noexcept;
void setCameraScreenAspect(float aspect) noexcept;
