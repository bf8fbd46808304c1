/*
 * Turns pointer strokes over a collision box into small hearts that fly along a curve and lower a
 * gauge when they land. Each step traces the pointer, moves the hearts in flight and then tries to
 * launch another. A heart slot goes from idle to flying to arrived and back to idle, and begin
 * fills the pool of slots. _inFlight holds the points of hearts launched but not yet landed, so
 * _state minus _inFlight is what new hearts may still claim.
 */
#include "game/screens/foal_care.h"

#include "engine/anim/animate.h"
#include "engine/window/pads.h"
#include "engine/window/window.h"
#include "gadgets/hero/extra_albox.h"
#include "lang/msg.h"
#include "lang/random.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_asset.h"
#include "ui/ui_node.h"

E_TABLE_CLASS_RECORD(eUIFoalCare, eUIRoot, eCreate<eUIFoalCare>, eUIFoalCare::meta);

eUIFoalCare::eUIFoalCare() = default;
eUIFoalCare::~eUIFoalCare() = default;

Actor* eUIFoalCare::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    buildSmallHearts(*this, HEART_COUNT, _hearts);
    collectNodes();
    return result;
}

void eUIFoalCare::restart() {
    eUIRoot::restart();
    _state = 100.0f;
    _spawnTimer = _clock = 0.0f;
    _curveSpeed = 10.0f;
    _curveSpread = 50.0f;
    // p[0] is where a heart waits and starts; p[3] bounds the arrival test in flyHearts.
    _curve.p[0] = ePoint2(-10.0f, 100.0f);
    _curve.p[1] = ePoint2(-150.0f, 50.0f);
    _curve.p[2] = ePoint2(-200.0f, -50.0f);
    _curve.p[3] = ePoint2(-50.0f, -60.0f);
    _heartInterval = 20.0f;
}

void eUIFoalCare::playAsset(const eString& effect, bool forward, bool restart) {
    if (eUIAsset* asset = rootAsset())
        asset->playEffect(effect, forward, restart);
}

void eUIFoalCare::show(bool show) {
    playAsset(eString("show_heart"), show, false);
    playAsset(eString("loop_arrow"), show, false);
    playAsset(eString("show_arrow"), show, false);
    _shown = show;
    // Showing starts a new round with a full state and nothing in flight. Hiding leaves _state
    // alone, so getState still returns the result.
    if (show) {
        _pointerSamples.clear();
        _state = 100.0f;
        _inFlight = 0.0f;
        if (!_gauge)
            _gauge = getNode("heart.fill");
        showHeartGauge(_gauge.get(), _state);
    }
}

bool eUIFoalCare::touches(const ePoint2& pointer) {
    // The property is a plain Gadget pointer, so its type is checked before the cast below.
    if (!_shown || !_extraAlbox || !_extraAlbox->isKindOf(&eExtraAlbox::typeInfo))
        return false;
    eALBox* box = static_cast<eExtraAlbox*>(_extraAlbox)->box();
    if (!box)
        return false;
    eCareCamera camera;
    if (!careCameraOf(owner(), camera))
        return false;
    ePoint3 velocity = owner() ? owner()->motionVector : ePoint3(0.0f, 0.0f, 0.0f);
    eCareRay ray;
    if (!pointerRay(camera, careViewAspect(), pointer, velocity, 1000.0f, ray))
        return false;
    eFoalTracer tracer;
    return tracer.traceRay(box, ray.start, ray.end).actor != nullptr;
}

void eUIFoalCare::update(eAnimate* animation) {
    float dt = animation ? animation->frameStep() * (30.0f / eAnimate::FRAMES_PER_SECOND) : 1.0f;
    step(dt, getPadPointer());
}

void eUIFoalCare::step(float dt, const ePoint2& pointer) {
    eUIRoot::updateFrames(dt);
    bool touching = touches(pointer);
    playAsset(eString("show_arrow"), touching, false);
    // The clock also runs while hidden, but hearts neither fly nor launch then.
    _clock += dt;
    if (!_shown)
        return;
    flyHearts();
    // The pointer comes as fractions of the screen; stroke samples are kept in virtual screen
    // units.
    tryLaunch(ePoint2(pointer.x * virtualScreenWidth(), pointer.y * virtualScreenHeight()), touching, dt);
}

void eUIFoalCare::flyHearts() {
    float s = heartCurveScale();
    for (int i = 0; i < _hearts.count(); ++i) {
        eCareHeart& heart = _hearts[i];
        if (heart.idle)
            continue;
        ePoint2 at = heartCurvePoint(_curve, s, heart.offset, (_clock - heart.launchTime) * heart.speed);
        if (heart.node)
            heart.node->setLeftTop(at);
        if (heart.arrived) {
            // An arrived heart stays put for a while before its slot is free again: more than 10
            // and less than 20 units after landing.
            float since = _clock - heart.arrivalTime;
            if (since > 10.0f && since < 20.0f)
                heart.idle = true;
            continue;
        }
        // With s = 1 and the curve from restart, a heart at (-49, -61) has arrived, being right of
        // -50 and above -60.
        if (!(at.x > s * _curve.p[3].x && at.y < _curve.p[3].y))
            continue;
        playAsset(smallHeartEffect(i), false, false);
        heart.arrived = true;
        heart.arrivalTime = _clock;
        if (owner())
            sendMsg(owner(), "heartBonus");
        eUINode* mark = heart.node ? heart.node->child(0) : nullptr;
        if (mark && mark->getBlend() == 1.0f) {
            // Both fall together, so landing does not change how much is left to claim. At 5 a
            // heart, 20 hearts empty a state of 100.
            _inFlight -= 5.0f;
            _state -= 5.0f;
            showHeartGauge(_gauge.get(), _state);
        }
    }
}

void eUIFoalCare::tryLaunch(const ePoint2& pointerUI, bool touching, float dt) {
    addPointerSample(_pointerSamples, pointerUI);
    _spawnTimer += dt;
    // r is 0 to 19, so an interval of 20 varies from about 13.3 to 26 units. It is drawn anew each
    // frame.
    int r = randomInt15() % 20;
    if (!(_heartInterval + (float(r - 10) / 10.0f) * _heartInterval / 3.0f <= _spawnTimer))
        return;
    bool good = true;
    // A single sample has no speed to judge and passes as good.
    if (_pointerSamples.count() >= 2) {
        float q = strokeQuality(_pointerSamples, _heartInterval);
        good = !(q > 0.8f || q < 0.1f);
    }
    int index = 0;
    for (int i = 0; i < _hearts.count(); ++i)
        if (_hearts[i].idle) {
            index = i;
            break;
        }
    if (_hearts.count() == 0)
        return;
    eCareHeart& heart = _hearts[index];
    if (heart.node)
        heart.node->setLeftTop(_curve.p[0]);
    // With state 100 and 20 hearts in flight nothing is left to claim and no heart starts. A
    // refusal leaves the spawn timer running, so the next frame can try again.
    if (!(good && _state - _inFlight > 0.0f && touching))
        return;
    if (eUINode* mark = heart.node ? heart.node->child(0) : nullptr)
        mark->setCurrentBlend(1.0f);
    playAsset(smallHeartEffect(index), true, false);
    heart.launchTime = _clock;
    heart.idle = heart.arrived = false;
    // With the values from restart, speed is 0.005 to 0.014 per time unit and the sideways offset
    // -25 to 24.
    heart.speed = (float(randomInt15() % int(_curveSpeed)) + _curveSpeed * 0.5f) * 0.001f;
    heart.offset = float(randomInt15() % int(_curveSpread)) - _curveSpread * 0.5f;
    _inFlight += 5.0f;
    _spawnTimer = 0.0f;
}

int eUIFoalCare::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        using C = eUIFoalCare;
        v->enumGadgetProp("extraAlbox", propertyOffset(&C::_extraAlbox), &eExtraAlbox::typeInfo);
        enumNativeMethod<C>(v, "show", &C::show, ST_VOID, {ST_BOOL});
        enumNativeMethod<C>(v, "getState", &C::getState, ST_FLOAT, {});
    }
    return eUIRoot::meta(object, msg);
}
