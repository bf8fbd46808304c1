// eUIDirectionArrow: a small 3-D arrow over the game view that turns to point at a target actor as
// seen from its owner, at most about 5 degrees per world update step and the short way round. The
// arrow is a model loaded by name (its own copy), drawn into the UI with its own perspective camera
// ("Camera01" of the model, else a default one) through a draw proxy under the owner's UI group.
// The target is not owned. Main thread only.
#pragma once

#include "engine/app/application.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"
#include "ui/draw_proxy.h"

#include <cstdint>

class eDrawProxy;
class eGroup;
class eNode;
class eTransform;

class eUIDirectionArrow : public Gadget, public eDrawProxyTarget, public ePostUpdateCallback {
    E_CLASS(eUIDirectionArrow)

    // The most the heading moves per step, in 16-bit angle units (about 5 degrees).
    static constexpr int MAX_STEP = 910;

    eUIDirectionArrow();
    ~eUIDirectionArrow() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate*) override {}
    void restart() override;

    void draw(eSceneDraw& context) override;
    // One turning step towards the target.
    void onPostUpdate() override;

    void setTarget(Actor* target);
    void show();
    void hide();

    // The heading (radians) one step takes from `current` towards `desired`.
    static float turnStep(float current, float desired);
    // The heading the arrow wants: pi without a target or while looking forward.
    float desiredHeading() const;

    // Takes the model (begin loads one only when none was given).
    void useModel(eGroup* model);

    float angle() const noexcept { return _angle; }
    bool isShown() const noexcept { return _shown; }
    eTransform* rotatingNode() const noexcept { return _rotating; }
    eGroup* model() const noexcept { return _model.get(); }
    const ePoint3& cameraEye() const noexcept { return _eye; }
    const ePoint3& cameraTarget() const noexcept { return _cameraTarget; }
    float cameraFov() const noexcept { return _fov; }

    static int meta(eObject* object, eMsg* msg);

    // Script properties.
    eString rotName{"+rot"};
    eString fxName{"Direction_Arrow"};
    bool lookForward = false;
    float clipMin = 300.0f;
    float clipMax = 10000000.0f;

private:
    Actor* _target = nullptr;
    eTransform* _rotating = nullptr;
    eRef<eGroup> _model;
    eRef<eDrawProxy> _proxy;
    bool _shown = false;
    bool _callbackAdded = false;
    float _angle = 0.0f;
    ePoint3 _eye{0.0f, -1000.0f, 300.0f};
    ePoint3 _cameraTarget{0.0f, 0.0f, 0.0f};
    float _fov = 60.0f;
};
