/*
 * Shows a sequence of symbols one at a time and scores the player's matching gesture on the stick
 * or motion controller. begin loads icons and sounds and hangs a draw proxy in the UI;
 * startSequence then arms the run. Each step feeds input to _gestures, starts the next symbol when
 * due, asks recognise for a verdict and advances the display. _state, _stateTime and _timeLeft
 * carry a symbol from appearing to gone, and _visible holds back the next one. draw only reads
 * what step prepared, so the number of draws does not affect timing or score.
 */
#include "game/rules/figure_recognition.h"

#include "data/global_settings.h"

#include "engine/anim/animate.h"
#include "engine/material/ifl.h"
#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/render/quads.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/transform.h"
#include "engine/window/pads.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "sound/sample_cache.h"
#include "sound/scene_sound.h"
#include "sound/snd_emiter.h"
#include "ui/ui_manager.h"
#include "ui/ui_screen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

E_TABLE_CLASS_RECORD(eFigureRecognition, Gadget, eCreate<eFigureRecognition>, eFigureRecognition::meta);

namespace {

using F = eFigureRecognition;

constexpr float DEGREE = std::numbers::pi_v<float> / 180.0f;
// Applied to each axis separately in direct mode, but to the length of the stick vector when
// directions are recorded.
constexpr float STICK_THRESHOLD = 0.5f;
// The swing the controller must show along x, and beyond which a reading is noise.
constexpr float SWING_MIN = 1.2f;
constexpr float SWING_MAX = 20.0f;
// The share of the remaining difference taken per sample. It is not scaled by the frame step, so
// the filter's response depends on how often samples arrive.
constexpr float SWING_FOLLOW = 0.2f;
// Beyond this total acceleration the controller is moving, not tilted.
constexpr float TILT_STILL = 1.3f;
constexpr float TILT_THRESHOLD = 0.45f;
constexpr float ICON_SIZE = 128.0f;
constexpr float ICON_IMAGE_SCALE = 256.0f;
constexpr float ICON_TIME_SCALE = 0.8f;
constexpr float FAIL_TIME_SCALE = 0.4f;

// The gesture each symbol needs, as the tests answer it: "A" to "D".
constexpr int WANTED[4] = {2, 3, 5, 4};

const char* const SUCCESS_ICON = "ui//hud//dressage//Events//success//success.ifl";
const char* const FAIL_ICON = "ui//hud//dressage//Events//fail//fail.ifl";
const char* const OK_SAMPLE = "ui\\_sound\\figures\\ok.wav";
const char* const WRONG_SAMPLE = "ui\\_sound\\figures\\wrong.wav";

// Icons for "A" to "D": direct, stick gesture with "-ps2", stick gesture otherwise, motion.
const char* const ICONS[4][4] = {
    {"ui//hud//dressage//Events//pc//left//left.ifl", "ui//hud//dressage//Events//pc//right//right.ifl",
     "ui//hud//dressage//Events//pc//up//up.ifl", "ui//hud//dressage//Events//pc//down/down.ifl"},
    {"ui//hud//dressage//Events//galka_krecenie_ps2//rotate_left.ifl",
     "ui//hud//dressage//Events//galka_krecenie_ps2//rotate_right.ifl",
     "ui//hud//dressage//Events//Galka_boki_ps2//moveLeftRight.ifl",
     "ui//hud//dressage//Events//Galka_przod_tyl_ps2//moveUpDown.ifl"},
    {"ui//hud//dressage//Events//galka_krecenie//rotate_left.ifl",
     "ui//hud//dressage//Events//galka_krecenie//rotate_right.ifl",
     "ui//hud//dressage//Events//Galka_boki//moveLeftRight.ifl",
     "ui//hud//dressage//Events//Galka_przod_tyl//moveUpDown.ifl"},
    {"ui//hud//dressage//Events//wii//gora.ifl", "ui//hud//dressage//Events//wii//dol.ifl",
     "ui//hud//dressage//Events//wii//lewo.ifl", "ui//hud//dressage//Events//wii//prawo.ifl"},
};

eRef<eIfl> loadIcon(const char* name) {
    eRef<eIfl> ifl = new eIfl;
    ifl->load(name, eMaterial::TM_BLEND, false, nullptr, false, false, false);
    return ifl;
}

// Without a current scene or its animation the step is 0, so the sequence timer and the gesture
// idle time stand still.
float sceneStep() {
    eScene* scene = eScene::current();
    return scene && scene->animation() ? scene->animation()->frameStep() : 0.0f;
}

// The image of an image list for a time, held at its last image once the time runs past it.
eMaterial* heldImage(const eIfl* ifl, float time) {
    if (!ifl || ifl->materials.isEmpty())
        return nullptr;
    // With 12 images, time 15 is held at 11, the last index.
    return ifl->getMaterialAt(std::min(time, float(ifl->materials.count() - 1)));
}

void declare(eEnumMsg* e) {
    e->enumStringProp("leftCombination", propertyOffset(&F::leftCombination), "AAABBBCCCDDDDD");
    e->enumStringProp("rightCombination", propertyOffset(&F::rightCombination), "AAABBBCCCDDDDD");
    e->enumFloatProp("speed", propertyOffset(&F::speed), 40.0f);
    e->enumFloatProp("timeDistanceBetweenSymbols", propertyOffset(&F::timeDistanceBetweenSymbols), 70.0f);
    enumNativeMethod<F>(e, "getScore", &F::getScore, ST_INT, {});
    enumNativeMethod<F>(e, "startSequence", &F::startSequence, ST_VOID, {});
    enumNativeMethod<F>(e, "stop", &F::stop, ST_VOID, {});
}

} // namespace

// Drops only the recorded directions; the idle time, swing filter and tilt state carry on.
void eRecognitionDataContainer::clear() {
    codes.clear();
}

// Turns a direction into one of four sector codes and appends it when it differs from the last, so
// codes lists sector changes, not samples. A short pause keeps the list; once idle passes
// IDLE_FRAMES the unfinished gesture is dropped.
void eRecognitionDataContainer::recordDirection(float x, float y, float step) {
    idle += step;
    if (std::sqrt(x * x + y * y) <= STICK_THRESHOLD) {
        idle += step;
        if (idle > eFigureRecognition::IDLE_FRAMES && !codes.isEmpty())
            codes.clear();
        return;
    }
    const float length = std::sqrt(x * x + y * y);
    // atan2(x, y) measures from +y towards +x, and 15 degrees are added. So +y gives 15 and code
    // 1, +x gives 105 and code 2, -y gives 195, wrapped to -165, and code 3, and -x gives -75 and
    // code 4. A turn from +y towards +x therefore raises the code.
    int a = int(std::atan2(x / length, y / length) / DEGREE + 15.0f);
    if (a > 180)
        a -= 360;
    // Code 0 marks the narrow gaps between sectors, such as 88 to 92. They keep a stick resting on
    // a border from flickering between two codes.
    int code = 0;
    if (a >= 3 && a <= 87)
        code = 1;
    else if (a >= 93 && a <= 177)
        code = 2;
    else if (a >= -177 && a <= -93)
        code = 3;
    else if (a >= -87 && a <= -3)
        code = 4;
    if (code == 0) {
        idle += step;
        if (idle > eFigureRecognition::IDLE_FRAMES && !codes.isEmpty())
            codes.clear();
        return;
    }
    // Only a direction with a code counts as activity.
    idle = 0.0f;
    if (codes.isEmpty() || codes.last() != code)
        codes.push(code);
}

// Derives two gestures from one sample: swings along x, recorded as directions, and tilt along y,
// kept in tiltCode and tiltChange.
void eRecognitionDataContainer::sampleMotion(const ePoint3& acceleration, float step) {
    const float ax = std::fabs(acceleration.x);
    if (ax > SWING_MIN && ax < SWING_MAX) {
        // Smoothing delays a change of sign: from a filtered 2.0, samples of -2.0 give 1.2, 0.56,
        // 0.048 and then -0.36. A reading outside the swing range resets the filter, so the next
        // swing starts from zero.
        filtered[0] += (acceleration.x - filtered[0]) * SWING_FOLLOW;
        filtered[1] += (0.0f - filtered[1]) * SWING_FOLLOW;
    } else {
        filtered[0] = filtered[1] = 0.0f;
    }
    const float length = std::sqrt(filtered[0] * filtered[0] + filtered[1] * filtered[1]);
    // Scaling to length 1 lets even a weak filtered swing pass the stick threshold. The y part is
    // fed 0, so a positive swing records code 2 and a negative one code 4.
    if (length > 0.0f)
        recordDirection(filtered[0] / length, filtered[1] / length, step);
    else
        recordDirection(0.0f, 0.0f, step);

    // A moving controller forgets its tilt, so a tilt still held when it comes to rest counts as a
    // new one.
    if (acceleration.length() > TILT_STILL) {
        tiltCode = tiltChange = 0;
        smoothedTilt = 0.0f;
        return;
    }
    // Averaging with the previous value delays the answer slightly: from 0, a steady y of 0.8
    // gives 0.4, below the threshold, then 0.6, which is code 3.
    smoothedTilt = (smoothedTilt + acceleration.y) / 2.0f;
    const int code = smoothedTilt < -TILT_THRESHOLD ? 2 : (smoothedTilt > TILT_THRESHOLD ? 3 : 0);
    // Nonzero only for the sample in which a tilt is entered; holding it gives 0 from the next
    // sample on, so one tilt answers once.
    tiltChange = code != tiltCode ? code : 0;
    tiltCode = code;
}

// Answers 2 for a turn through rising codes, 3 for falling ones, 0 for neither or a mixture, and
// PENDING until four codes are there. In motion mode it reports a fresh tilt instead and leaves
// the codes alone.
int eRecognitionDataContainer::rotationTest(bool motion) {
    if (motion)
        return tiltChange == 2 || tiltChange == 3 ? tiltChange : 0;
    if (codes.count() < 4)
        return PENDING;
    bool rises = false;
    bool falls = false;
    for (int i = 1; i < codes.count(); ++i) {
        // The step between 4 and 1 counts for neither direction: 3, 4, 1, 2 still reads as rising
        // through 3 to 4 and 1 to 2. Jumps across the middle, such as 1 to 3, are ignored too.
        const int from = codes[i - 1];
        const int to = codes[i];
        if (to == from + 1)
            rises = true;
        else if (to == from - 1)
            falls = true;
    }
    // The codes are used up by the verdict, right or wrong, so the next attempt starts from an
    // empty list.
    codes.clear();
    if (rises && !falls)
        return 2;
    if (falls && !rises)
        return 3;
    return 0;
}

// Answers 5 for a movement along x and 4 for one along y with the stick. In motion mode all swings
// lie along x, so the order decides: codes 2 then 4 give 5, and 4 then 2 give 4.
int eRecognitionDataContainer::axisTest(bool motion) {
    if (codes.count() < 2)
        return PENDING;
    int result = 0;
    if (motion) {
        if (codes[0] == 2 && codes[1] == 4)
            result = 5;
        else if (codes[0] == 4 && codes[1] == 2)
            result = 4;
    } else {
        bool vertical = false;
        bool horizontal = false;
        // Codes 1 and 3 are the two ends of the y axis, 2 and 4 those of the x axis. A list
        // touching both axes gives 0.
        for (int code : codes)
            (code == 1 || code == 3 ? vertical : horizontal) = true;
        result = vertical && !horizontal ? 4 : (horizontal && !vertical ? 5 : 0);
    }
    codes.clear();
    return result;
}

eFigureRecognition::eFigureRecognition()
    : leftCombination("AAABBBCCCDDDDD"), rightCombination("AAABBBCCCDDDDD") {}

eFigureRecognition::~eFigureRecognition() {
    // The proxy hangs in the UI tree and may outlive the gadget, so its pointer back is cleared.
    // end does the same; this covers a gadget destroyed without it.
    if (_proxy && _proxy->getTarget() == this)
        _proxy->setTarget(nullptr);
}

// Adds this class's own properties to an enumeration, then passes every message on so that the
// inherited handling still runs.
int eFigureRecognition::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        declare(static_cast<eEnumMsg*>(msg));
    return Gadget::typeInfo.handler()(object, msg);
}

// The order matters: wii wins over the other settings. step asks again each time, whereas begin
// picks the icon set once.
eFigureRecognition::Mode eFigureRecognition::currentMode() {
    const eGlobalSettings& s = theGlobalSettings;
    if (s.wii)
        return Mode::MOTION;
    if (s.ps2 || s.xbox || s.controlType == 1)
        return Mode::STICK;
    return Mode::DIRECT;
}

Actor* eFigureRecognition::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    const Mode mode = currentMode();
    const int column =
        mode == Mode::DIRECT ? 0 : (mode == Mode::MOTION ? 3 : (theGlobalSettings.ps2 ? 1 : 2));
    for (int i = 0; i < 4; ++i)
        _icons[i] = loadIcon(ICONS[column][i]);
    _success = loadIcon(SUCCESS_ICON);
    _fail = loadIcon(FAIL_ICON);
    _uiTransform = new eTransform(name());
    _proxy = new eDrawProxy(this, false, false);
    _uiTransform->attachChild(_proxy);
    // Without a group nothing is attached for drawing, but step still runs the sequence and scores
    // it.
    if (eGroup* group = theUIManager.getGroupForActor(owner, true))
        group->attachChild(_uiTransform);
    _emitter = getSceneAmbientSoundEmitter(eScene::current());
    _ok = loadSample(OK_SAMPLE);
    _wrong = loadSample(WRONG_SAMPLE);
    return result;
}

void eFigureRecognition::end(Actor* owner, State* state) {
    Gadget::end(owner, state);
    _gestures.clear();
    if (_proxy && _proxy->getTarget() == this)
        _proxy->setTarget(nullptr);
}

void eFigureRecognition::restart() {
    Gadget::restart();
    _active = false;
    _position = 0;
    _icon = nullptr;
    _displayPosition = ePoint2(0.2f * uiScreenWidth(), 0.5f * uiScreenHeight());
    // Takes speed over as the answer time, so a later change of speed has no effect until the next
    // restart.
    _timeout = speed;
    _visible = false;
}

void eFigureRecognition::startSequence() {
    // Starting with a full gap makes the first symbol due in the next step that finds nothing
    // visible.
    _timer = timeDistanceBetweenSymbols;
    _position = 0;
    _symbolsStarted = 0;
    _running = _active = true;
    _score = 0;
}

void eFigureRecognition::startDisplay() {
    _visible = true;
    _state = DisplayState::APPEARING;
    _stateTime = 0.0f;
    _overlayTime = 0.0f;
    // This limit runs beside the display states and hides the symbol when it is used up, whatever
    // state it is in.
    _timeLeft = _timeout + 10.0f;
}

void eFigureRecognition::playOk() {
    ++_okPlayed;
    if (_emitter && _ok)
        _emitter->playOnce(_ok, nullptr);
}

void eFigureRecognition::playWrong() {
    ++_wrongPlayed;
    if (_emitter && _wrong)
        _emitter->playOnce(_wrong, nullptr);
}

void eFigureRecognition::update(eAnimate* animation) {
    step(animation ? animation->frameStep() : 1.0f, sceneStep());
}

void eFigureRecognition::step(float actorStep, float sceneFrames) {
    const Mode mode = currentMode();
    // Input is sampled before the _active test, so the gesture filters keep following the
    // controller between sequences.
    if (mode == Mode::STICK)
        _gestures.recordDirection(getPadLeftX(), getPadLeftY(), sceneFrames);
    else if (mode == Mode::MOTION)
        _gestures.sampleMotion(getPadAcceleration(), sceneFrames);
    if (!_active)
        return;

    const int length = leftCombination.length();
    if (_position < length && _running) {
        // The timer also runs while a symbol is visible, so the gap is measured from start to
        // start. With a gap of 70 and a symbol that vanishes at 90, the next starts at once and
        // the remaining 20 count towards the one after.
        _timer += sceneFrames;
        if (!_visible && _timer >= timeDistanceBetweenSymbols) {
            _timer -= timeDistanceBetweenSymbols;
            const char c = leftCombination.c_str()[_position++];
            // Any other character still takes its turn, with no icon and nothing to recognise.
            _currentSymbol = c >= 'A' && c <= 'D' ? c - 'A' : -1;
            _icon = _currentSymbol >= 0 ? _icons[_currentSymbol].get() : nullptr;
            startDisplay();
            ++_symbolsStarted;
        }
    }

    _stateTime += actorStep;
    _timeLeft -= actorStep;
    _lastStep = actorStep;

    // An answer counts as soon as the icon begins to grow; once a result is showing, further input
    // cannot change it.
    if (_currentSymbol >= 0 && _visible &&
        (_state == DisplayState::APPEARING || _state == DisplayState::SHOWN)) {
        const int r = recognise(_currentSymbol, mode);
        // Only the sign matters here, not which gesture was answered. _icon is kept in both cases,
        // so the picture can fade out under its result overlay.
        if (r > 0) {
            ++_score;
            _state = DisplayState::SUCCEEDED;
            playOk();
            _stateTime = 0.0f;
            _timeLeft = RESULT_TIME_LEFT;
            _currentSymbol = -1;
        } else if (r == -1) {
            _state = DisplayState::FAILED;
            playWrong();
            _stateTime = 0.0f;
            _timeLeft = RESULT_TIME_LEFT;
        }
    }

    // The display moves on with the game, not with the draws: a run that draws seldom (or a
    // hidden UI group) would otherwise stall the sequence and lose the score.
    if (_visible)
        advanceFrame();
}

void eFigureRecognition::advanceFrame() {
    _scale = advanceDisplay();
    // The time is copied before it advances, so draw shows the overlay as it stood at the start of
    // this step.
    _drawnOverlayTime = _overlayTime;
    if (_icon)
        _overlayTime += _lastStep;
    // The step is used up here, so it cannot advance the overlay twice.
    _lastStep = 0.0f;
    if (_timeLeft <= 0.0f)
        _visible = false;
}

// Returns a positive value for the right gesture, -1 for a failure and 0 to keep waiting.
int eFigureRecognition::recognise(int symbol, Mode mode) {
    if (mode == Mode::DIRECT) {
        const float x = getPadLeftX();
        const float y = getPadLeftY();
        const bool hit[4] = {x<-STICK_THRESHOLD, x> STICK_THRESHOLD, y > STICK_THRESHOLD,
                             y < -STICK_THRESHOLD};
        const int value[4] = {3, 2, 5, 4};
        // The wanted direction is tested first, so a diagonal containing it succeeds: for "A", x =
        // -0.8 with y = 0.7 is a hit, while x = 0.1 with y = 0.7 fails.
        if (hit[symbol])
            return value[symbol];
        return std::fabs(x) > STICK_THRESHOLD || std::fabs(y) > STICK_THRESHOLD ? -1 : 0;
    }
    const bool motion = mode == Mode::MOTION;
    const int result = symbol < 2 ? _gestures.rotationTest(motion) : _gestures.axisTest(motion);
    if (result == WANTED[symbol])
        return result;
    // In motion mode 0 is also the answer of every sample without a new tilt, so it cannot mean
    // failure; there a symbol fails by running out of time. An opposite gesture, such as 3 where 2
    // is wanted, also just keeps waiting.
    if (result == 0)
        return motion ? 0 : -1;
    return 0;
}

// Returns the icon's scale for the current state and moves to the next state when its time is up.
// A change takes effect on the scale from the following call.
float eFigureRecognition::advanceDisplay() {
    float scale = 0.0f;
    switch (_state) {
    case DisplayState::APPEARING: {
        float s = _stateTime / APPEAR_FRAMES;
        if (s >= 1.0f) {
            s = 1.0f;
            _state = DisplayState::SHOWN;
            // Restarting the clock gives the player the full _timeout from the moment the icon
            // reaches full size.
            _stateTime = 0.0f;
        }
        scale = std::sin(s * 90.0f * DEGREE);
        break;
    }
    case DisplayState::SHOWN:
        scale = 1.0f;
        if (_stateTime >= _timeout) {
            playWrong();
            _stateTime = 0.0f;
            _state = DisplayState::FAILED;
        }
        break;
    case DisplayState::SUCCEEDED: {
        float s = _stateTime < SUCCESS_HOLD ? 0.0f : (_stateTime - SUCCESS_HOLD) / FADE_FRAMES;
        if (s >= 1.0f) {
            s = 1.0f;
            _state = DisplayState::GONE;
        }
        // The nested curve shrinks slowly at first: at s = 0.5 the scale is still about 0.56,
        // against about 0.29 for the failed icon below. Both run from 1 at s = 0 to 0 at s = 1.
        scale = 1.0f - std::sin((1.0f - std::cos(s * 90.0f * DEGREE)) * 90.0f * DEGREE);
        break;
    }
    case DisplayState::FAILED: {
        float s = _stateTime < FAIL_HOLD ? 0.0f : (_stateTime - FAIL_HOLD) / FADE_FRAMES;
        if (s >= 1.0f) {
            s = 1.0f;
            _state = DisplayState::GONE;
        }
        scale = 1.0f - std::sin(s * 90.0f * DEGREE);
        break;
    }
    // The icon has no size left, but _visible stays set until _timeLeft runs out, which still
    // holds back the next symbol.
    case DisplayState::GONE:
        scale = 0.0f;
        break;
    }
    return scale;
}

void eFigureRecognition::draw(eSceneDraw& context) {
    if (!_visible)
        return;
    const float scale = _scale;
    if (eMaterial* image = _icon ? _icon->getMaterialAt(_stateTime * ICON_TIME_SCALE) : nullptr) {
        float w = ICON_SIZE * scale;
        float h = ICON_SIZE * scale;
        // A 512-pixel-wide image is drawn 256 wide at full scale and a 256-pixel one 128 wide.
        // Without a bitmap the size stays at 128.
        if (!image->layers.isEmpty() && image->layers[0] && image->layers[0]->bitmap) {
            w *= float(image->layers[0]->bitmap->getWidth()) / ICON_IMAGE_SCALE;
            h *= float(image->layers[0]->bitmap->getHeight()) / ICON_IMAGE_SCALE;
        }
        if (theGlobalSettings.ps2 || theGlobalSettings.wii) {
            w *= 2.0f;
            h *= 2.0f;
        }
        // Centring on _displayPosition makes the icon grow and shrink about its middle. The
        // overlay reuses the same rectangle, so it follows the icon's scale.
        const float x = _displayPosition.x - w / 2.0f;
        const float y = _displayPosition.y - h / 2.0f;
        context.setMaterial(image, 0);
        drawColoredRect(ePoint3(1.0f, 1.0f, 1.0f), 1.0f, x, y, w, h);
        eMaterial* overlay = nullptr;
        if (_state == DisplayState::FAILED)
            overlay = heldImage(_fail, _drawnOverlayTime * FAIL_TIME_SCALE);
        else if (_state == DisplayState::SUCCEEDED)
            overlay = heldImage(_success, _drawnOverlayTime);
        if (overlay) {
            context.setMaterial(overlay, 0);
            drawColoredRect(ePoint3(1.0f, 1.0f, 1.0f), 1.0f, x, y, w, h);
        }
    }
}
