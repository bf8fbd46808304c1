// eFullScreenEffect: an animated object from the archive "<name>.ar" (its root an ePivot) shown in
// the middle of the UI screen: showEffect plays its first track at alpha 1, blendEffect fades it
// out over a number of frames (15 after restart; zero or fewer hide it at the next update) and
// then hides it. A missing archive or a root of another class is fatal; so is a missing UI group
// while a network game runs. Main thread only.
#pragma once

#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

class eGroup;
class ePivot;

class eFullScreenEffect : public Gadget {
    E_CLASS(eFullScreenEffect)

    eFullScreenEffect();
    ~eFullScreenEffect() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    void showEffect();
    void hideEffect();
    void blendEffect(const float* duration);
    // One update of s frames.
    void advance(float s);

    ePivot* effect() const noexcept { return _effect.get(); }
    float duration() const noexcept { return _duration; }
    bool isBlending() const noexcept { return _blending; }

    static int meta(eObject* object, eMsg* msg);

    eString name;
    float scale = 1.0f;

private:
    eGroup* _uiGroup = nullptr;
    eRef<ePivot> _effect;
    float _elapsed = 0.0f;
    float _duration = 15.0f;
    bool _blending = false;
};
