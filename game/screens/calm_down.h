// eUICalmDown: a needle ("calm_down") that swings with an amplitude the script sets and eases
// towards, and pulsates ("pulsate", its speed on the effect "pulsator") while the amplitude stays
// above a minimum. An asset without "pulsator" swings and pulsates without a speed change.
#pragma once

#include "lang/ref.h"
#include "ui/ui_root.h"

class eUIEffectWithDuration;
class eUINode;

class eUICalmDown : public eUIRoot {
    E_CLASS(eUICalmDown)

    eUICalmDown();
    ~eUICalmDown() override;

    Actor* begin(Actor* owner, State* state) override;
    void restart() override;
    void update(eAnimate* animation) override;
    // One frame's work with the scene's time step, then the root's own update of dt frames.
    void step(float sceneStep, float dt);

    void showPanel(bool show);
    void setAmplitude(float value);

    float angle() const noexcept { return _angle; }
    float phase() const noexcept { return _phase; }
    bool isPulsating() const noexcept { return _pulsating; }
    bool isPanelShown() const noexcept { return _panelShown; }
    // The pulsator's duration for the amplitude, in UI time units.
    float pulsatorDuration() const noexcept { return (_maxAmplitude + 1.0f - _amplitude) / 30.0f; }

    static int meta(eObject* object, eMsg* msg);

    float _amplitude = 5.0f;
    float _updAmplitude = 5.0f;
    float _maxAmplitude = 20.0f;
    float _minAmplitude = 1.5f;

private:
    void playAsset(const char* effect, bool forward);

    eRef<eUINode> _calmDownNode;
    eUIEffectWithDuration* _pulsator = nullptr;
    bool _pulsatorWarned = false;
    bool _panelShown = false;
    bool _pulsating = false;
    float _angle = 0.0f;
    float _phase = 0.0f;
    float _phaseSpeed = 1.0f;
    float _follow = 0.05f;
};
