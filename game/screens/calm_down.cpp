/*
 * Turns an amplitude set by the script into a needle swinging on a sine curve and a pulse that
 * quickens as the amplitude grows. setAmplitude stores a clamped target and showPanel opens the
 * panel; after that, step eases the amplitude, rotates the needle and switches the pulse on each
 * update. While the panel is hidden, step runs only the root's update.
 */
#include "game/screens/calm_down.h"

#include "engine/anim/animate.h"
#include "engine/scene/core/scene.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_asset.h"
#include "ui/ui_effect.h"
#include "ui/ui_node.h"

#include <algorithm>
#include <cmath>

E_TABLE_CLASS_RECORD(eUICalmDown, eUIRoot, eCreate<eUICalmDown>, eUICalmDown::meta);

eUICalmDown::eUICalmDown() = default;
eUICalmDown::~eUICalmDown() = default;

Actor* eUICalmDown::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    _panelShown = false;
    _pulsator = nullptr;
    if (eUIAsset* asset = rootAsset()) {
        eUIEffect* found = asset->getEffect(eString("pulsator"), false);
        if (found && found->isKindOf(&eUIEffectWithDuration::typeInfo))
            _pulsator = static_cast<eUIEffectWithDuration*>(found);
    }
    _calmDownNode = getNode("calm_down");
    _angle = _phase = 0.0f;
    _pulsating = false;
    _phaseSpeed = 1.0f;
    _follow = 0.05f;
    return result;
}

void eUICalmDown::restart() {
    // The amplitude and its target are left alone, so the needle resumes with the swing it had.
    _phase = _angle = 0.0f;
    _pulsating = false;
    _panelShown = false;
    _phaseSpeed = 1.0f;
    eUIRoot::restart();
}

void eUICalmDown::playAsset(const char* effect, bool forward) {
    if (eUIAsset* asset = rootAsset())
        asset->playEffect(eString(effect), forward, false);
}

void eUICalmDown::showPanel(bool show) {
    if (show) {
        // A repeated show plays nothing a second time; hiding has no such guard and plays both
        // effects with forward false.
        if (_panelShown)
            return;
        playAsset("show", true);
        playAsset("pulsate", true);
        _pulsating = true;
        _panelShown = true;
        return;
    }
    playAsset("pulsate", false);
    playAsset("show", false);
    _phase = 0.0f;
    _pulsating = false;
    _panelShown = false;
}

void eUICalmDown::setAmplitude(float value) {
    // NaN goes to 0 with the lower bound first.
    _updAmplitude = std::min(std::max(value, 0.0f), _maxAmplitude);
    // The negated test also catches NaN, which std::max and std::min pass through here. With a
    // maximum of 20, 35 becomes 20.
    if (!(_updAmplitude >= 0.0f))
        _updAmplitude = 0.0f;
}

void eUICalmDown::update(eAnimate* animation) {
    eScene* scene = eScene::current();
    float sceneStep = scene && scene->animation() ? scene->animation()->frameStep() : 1.0f;
    float dt = animation ? animation->frameStep() * (30.0f / eAnimate::FRAMES_PER_SECOND) : 1.0f;
    step(sceneStep, dt);
}

void eUICalmDown::step(float sceneStep, float dt) {
    if (_panelShown) {
        // Closes 5 % of the gap per call, whatever the time step: from 5 towards 10, one call
        // gives 5.25.
        if (_amplitude != _updAmplitude)
            _amplitude += (_updAmplitude - _amplitude) * _follow;
        _phase += sceneStep;
        _angle = std::sin(_phase * _phaseSpeed) * _amplitude;
        if (_calmDownNode)
            _calmDownNode->setRotation(_angle);
        if (_pulsating) {
            if (_pulsator) {
                // The duration shrinks as the swing grows: with a maximum of 20, amplitude 5 gives
                // 16 / 30 and amplitude 20 gives 1 / 30.
                _pulsator->setDuration(pulsatorDuration());
            } else if (!_pulsatorWarned) {
                _pulsatorWarned = true;
                warningf("eUICalmDown: the asset '%s' has no effect 'pulsator'; its speed stays as it is.",
                         _rootAssetFilename.c_str());
            }
        }
        // Both tests are strict, so an amplitude equal to the minimum changes nothing, and
        // _pulsating lets the effect be played once per crossing.
        if (_minAmplitude > _amplitude && _pulsating) {
            playAsset("pulsate", false);
            _pulsating = false;
        } else if (_minAmplitude < _amplitude && !_pulsating) {
            playAsset("pulsate", true);
            _pulsating = true;
        }
        // With almost no swing left, the phase returns to 0 so that the next swing starts from the
        // centre.
        if (_amplitude < 0.01f)
            _phase = 0.0f;
    }
    eUIRoot::updateFrames(dt);
}

int eUICalmDown::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        using C = eUICalmDown;
        v->enumFloatProp("amplitude", propertyOffset(&C::_amplitude), 5.0f);
        v->enumFloatProp("updAmplitude", propertyOffset(&C::_updAmplitude), 5.0f);
        v->enumFloatProp("maxAmplitude", propertyOffset(&C::_maxAmplitude), 20.0f);
        v->enumFloatProp("minAmplitude", propertyOffset(&C::_minAmplitude), 1.5f);
        enumNativeMethod<C>(v, "showPanel", &C::showPanel, ST_VOID, {ST_BOOL});
        enumNativeMethod<C>(v, "setAmplitude", &C::setAmplitude, ST_VOID, {ST_FLOAT});
    }
    return eUIRoot::meta(object, msg);
}
