// eFixRapidCameraChanges: a gadget on a cutscene actor that plays an animated camera. Each update it
// snaps the actor's animation frame to a sample on a grid of `step` frames when the camera's pose
// between the two samples around it jumps (a cut), so a cut is never shown half-way; between cuts
// the frame is left alone. A step of 0 or less is refused with a warning and 1 is used. Its static
// isRapidChange is the camera-cut test the cutscene player shares. Main thread only.
#pragma once

#include "lang/math/srp.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

class eCamera;

class eFixRapidCameraChanges : public Gadget {
    E_CLASS(eFixRapidCameraChanges)

    eFixRapidCameraChanges();
    ~eFixRapidCameraChanges() override;

    // Two poses of one camera are a cut when the turn angle changes by more than 5 degrees, the
    // turn axis swings (axis dot product below 0.7 in magnitude) or the position jumps by more than
    // 10 units.
    static bool isRapidChange(const eSRP& a, const eSRP& b);

    // Both forget the camera.
    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    // Nothing without a camera or one without an SRP controller.
    void update(eAnimate* animation) override;
    void restart() override {}

    void setCamera(eCamera* camera);
    eCamera* camera() const noexcept { return _camera.get(); }
    // The sampling grid actually used: `step`, or 1 when that is 0 or less.
    int effectiveStep();

    static int meta(eObject* object, eMsg* msg);

    std::int32_t step = 1;

private:
    eRef<eCamera> _camera;
    // The refused step last warned about, so a bad value warns once and not every frame.
    std::int32_t _warnedStep = 1;
};

// "-debugrtc": the cutscene player and the cut test print what they find.
void setRtcDebug(bool on) noexcept;
bool isRtcDebug() noexcept;
