// eUIFoalCare: the player soothes a foal by stroking it with the pointer. While shown, a ray from
// the camera through the pointer is traced every frame against the collision box of the
// `extraAlbox` gadget; strokes of moderate speed over the foal launch small hearts, and each heart
// that arrives tells the owner "heartBonus" and takes 5 off the state (100 when shown), which the
// heart gauge "heart.fill" shows. Without the gadget nothing is ever touched. Main thread only.
#pragma once

#include "game/screens/care_support.h"
#include "lang/array.h"
#include "lang/ref.h"
#include "ui/ui_root.h"

class eExtraAlbox;
class eUINode;

class eUIFoalCare : public eUIRoot {
    E_CLASS(eUIFoalCare)

    static constexpr int HEART_COUNT = 40;

    eUIFoalCare();
    ~eUIFoalCare() override;

    Actor* begin(Actor* owner, State* state) override;
    void restart() override;
    void update(eAnimate* animation) override;
    // One frame of dt time units with the pointer in fractions of the screen.
    void step(float dt, const ePoint2& pointer);
    // Whether the pointer's ray touches the foal (an actor in the gadget's box).
    bool touches(const ePoint2& pointer);

    void show(bool show);
    float getState() { return _state; }

    float inFlight() const noexcept { return _inFlight; }
    const eArray<eCareHeart>& hearts() const noexcept { return _hearts; }
    const eArray<ePoint2>& pointerSamples() const noexcept { return _pointerSamples; }
    bool isShown() const noexcept { return _shown; }

    static int meta(eObject* object, eMsg* msg);

    Gadget* _extraAlbox = nullptr;

private:
    void playAsset(const eString& effect, bool forward, bool restart);
    void flyHearts();
    void tryLaunch(const ePoint2& pointerUI, bool touching, float dt);

    eArray<eCareHeart> _hearts;
    eArray<ePoint2> _pointerSamples;
    eRef<eUINode> _gauge;
    bool _shown = false;
    float _state = 100.0f;
    float _inFlight = 0.0f;
    float _spawnTimer = 0.0f;
    float _clock = 0.0f;
    float _curveSpeed = 10.0f;
    float _curveSpread = 50.0f;
    float _heartInterval = 20.0f;
    eHeartCurve _curve{};
};
