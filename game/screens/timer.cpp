/*
 * Keeps a clock in frames, 30 to the second, and prints it into the asset's "time" text. update()
 * turns the animation's step into frames for advance(), which moves the time and repaints the text
 * only while running. begin() has to come first, since it finds the text that advance() writes to.
 */
#include "game/screens/timer.h"

#include "engine/anim/animate.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "ui/ui_asset.h"
#include "ui/ui_fonts.h"
#include "ui/ui_text_area.h"

E_TABLE_CLASS_RECORD(eUITimer, eUIRoot, eCreate<eUITimer>, eUITimer::meta);

// Digits are printed singly to keep leading zeros: 5 frames give 16 hundredths, "00:00.16".
eWString formatUITime(float frames) {
    int minutes = int(frames / 1800.0f);
    float rest = frames - 1800.0f * float(minutes);
    int seconds = int(rest / 30.0f);
    int hundredths = int((rest - 30.0f * float(seconds)) * 100.0f / 30.0f);
    return eWString::format("%i%i:%i%i.%i%i", minutes / 10, minutes % 10, seconds / 10, seconds % 10,
                            hundredths / 10, hundredths % 10);
}

eUITimer::eUITimer() = default;
eUITimer::~eUITimer() = default;

Actor* eUITimer::begin(Actor* owner, State* state) {
    Actor* result = eUIRoot::begin(owner, state);
    _text = static_cast<eUITextArea*>(getNode("time"));
    if (uiDigitalFont)
        _text->setFont(uiDigitalFont.get());
    _text->setText(eWString());
    return result;
}

// The direction, _countdown, is kept. The text may not be bound yet, hence the check.
void eUITimer::restart() {
    eUIRoot::restart();
    _time = 0.0f;
    _running = false;
    if (_text)
        _text->setText(eWString());
}

void eUITimer::update(eAnimate* animation) {
    eUIRoot::update(animation);
    // Rescales the step to 30 frames a second; without an animation one frame passes.
    advance(animation ? animation->frameStep() * (30.0f / eAnimate::FRAMES_PER_SECOND) : 1.0f);
}

void eUITimer::advance(float frames) {
    if (!_running)
        return;
    _time += _countdown ? -frames : frames;
    // Only a time below zero turns red; landing exactly on 0 stays white.
    if (_time < 0.0f) {
        _time = 0.0f;
        _text->setColor(1.0f, 0.0f, 0.0f, 1.0f);
    } else {
        _text->setColor(1.0f, 1.0f, 1.0f, 1.0f);
    }
    writeText();
}

void eUITimer::setTime(float time) {
    _time = time;
    writeText();
}

void eUITimer::writeText() {
    if (_text)
        _text->setText(formatUITime(_time));
}

// Only plays the effect, so a hidden timer keeps counting.
void eUITimer::show(bool visible) {
    if (eUIAsset* asset = rootAsset())
        asset->playEffect(eString("show"), visible, false);
}

int eUITimer::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        using T = eUITimer;
        enumNativeMethod<T>(v, "startTimer", &T::startTimer, ST_VOID, {});
        enumNativeMethod<T>(v, "stopTimer", &T::stopTimer, ST_VOID, {});
        enumNativeMethod<T>(v, "getTime", &T::getTime, ST_FLOAT, {});
        enumNativeMethod<T>(v, "setCountdown", &T::setCountdown, ST_VOID, {ST_BOOL});
        enumNativeMethod<T>(v, "setTime", &T::setTime, ST_VOID, {ST_FLOAT});
        enumNativeMethod<T>(v, "show", &T::show, ST_VOID, {ST_BOOL});
    }
    return eUIRoot::meta(object, msg);
}
