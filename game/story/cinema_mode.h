// eCinemaMode: translucent black curtains that slide in from the top and bottom of the UI screen
// while a story scene runs, and ask the HUD ("UserInterfaceGadget") to hide; enableHint brings in
// the lower curtain alone. The curtains follow a sine of an angle that grows by inSpeed degrees a
// frame (90 / inSpeed frames to come fully in). activeCount counts the enabled gadgets across all
// instances; below 0 it is fatal. Main thread only.
#pragma once

#include "engine/app/application.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

class eNode;
class eTransform;

class eCinemaMode : public Gadget, public ePostUpdateCallback {
    E_CLASS(eCinemaMode)

    static constexpr float CURTAIN_HEIGHT = 64.0f;

    eCinemaMode();
    ~eCinemaMode() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void onStateEnter(State*) override {}
    void update(eAnimate*) override {}
    void restart() override;
    void onPostUpdate() override;

    void enableCinemaMode();
    void disableCinemaMode();
    void enableHint();
    // The curtains moved by a frame step of s frames.
    void moveCurtains(float s);
    bool isAnyActive() const;

    eTransform* topCurtain() const noexcept { return _top.get(); }
    eTransform* bottomCurtain() const noexcept { return _bottom.get(); }
    float topAngle() const noexcept { return _topAngle; }
    float bottomAngle() const noexcept { return _bottomAngle; }
    static int activeCount();

    static int meta(eObject* object, eMsg* msg);

    float inSpeed = 3.0f;
    float outSpeed = 3.0f;
    float curtainDownHeight = 60.0f;
    float curtainUpHeight = 60.0f;

private:
    void changeActiveCount(int delta, int line);
    void moveCurtain(eTransform* curtain, float& angle, bool in, bool out, float s, bool upper);

    eRef<eTransform> _top;
    eRef<eTransform> _bottom;
    bool _topIn = false, _topOut = false, _bottomIn = false, _bottomOut = false;
    float _topAngle = 0.0f;
    float _bottomAngle = 0.0f;
    eNode* _uiNode = nullptr;
    bool _active = false;
    bool _callbackAdded = false;
};
