// eEventSys: a scene's event system: its clock, in frames, which the scene advances by every
// sub-step and sets back when it restarts. Actions queued to run later are not built yet. Main
// thread only; embedded in its scene.
#pragma once

#include "lang/object.h"

class eEventSys : public eObject {
    E_CLASS(eEventSys)

    eEventSys() = default;
    eEventSys(const eEventSys&) = delete;
    eEventSys& operator=(const eEventSys&) = delete;

    void update(float frames) noexcept { _time += frames; }
    // Time 0.
    void reset() noexcept { _time = 0.0f; }
    float time() const noexcept { return _time; }

private:
    float _time = 0.0f;
};
