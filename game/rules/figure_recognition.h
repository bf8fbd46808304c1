// eFigureRecognition: the figure part of the dressage minigame. Given a combination of symbol
// letters ("A" to "D"; any other character is a pause), it shows the symbols one by one as an
// animated icon on the heads-up display, and for each the player must make the matching gesture
// before it times out: the left stick's position (direct mode), a stick gesture, or a
// controller's motion, by the global settings. A recognised symbol raises the score and plays
// "ok"; a wrong gesture or a timeout plays "wrong". The display's state advances with each
// update, so the sequence and the score do not depend on how often the display is drawn.
// Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"
#include "ui/draw_proxy.h"

class eIfl;
class eSample;
class eSndEmiter;
class eTransform;

// The gesture list: direction codes of the stick (1 up-right, 2 down-right, 3 down-left, 4
// up-left, never the same twice in a row) or of the controller's swing, and the controller's tilt.
class eRecognitionDataContainer {
public:
    // What the tests answer besides a symbol's own value.
    static constexpr int PENDING = -2;

    // A stick or swing direction; step is the scene's frame step.
    void recordDirection(float x, float y, float step);
    // One sample of the controller's acceleration.
    void sampleMotion(const ePoint3& acceleration, float step);
    // Rotation test: 2 for turns through rising codes, 3 for falling ones, 0 otherwise; pending
    // below four codes. In the motion mode the tilt change (2 or 3) instead.
    int rotationTest(bool motion);
    // Axis test: 4 for codes 1 and 3 only, 5 for 2 and 4 only, 0 for a mixture; pending below two
    // codes. In the motion mode the first two codes: 2 then 4 gives 5, 4 then 2 gives 4.
    int axisTest(bool motion);
    void clear();

    eArray<int> codes;
    float idle = 0.0f;
    int tiltCode = 0;
    int tiltChange = 0;
    float smoothedTilt = 0.0f;
    float filtered[2] = {0.0f, 0.0f};
};

class eFigureRecognition : public Gadget, public eDrawProxyTarget {
    E_CLASS(eFigureRecognition)

    enum class Mode { DIRECT, STICK, MOTION };
    enum class DisplayState { APPEARING, SHOWN, SUCCEEDED, FAILED, GONE };

    // Frames the icon takes to appear and to shrink away.
    static constexpr float APPEAR_FRAMES = 5.0f;
    static constexpr float FADE_FRAMES = 5.0f;
    // Frames a succeeded or failed icon stays before it shrinks, and stays visible.
    static constexpr float SUCCESS_HOLD = 10.0f;
    static constexpr float FAIL_HOLD = 20.0f;
    static constexpr float RESULT_TIME_LEFT = 20.0f;
    // Idle frames after which the gesture list is forgotten.
    static constexpr float IDLE_FRAMES = 15.0f;

    eFigureRecognition();
    ~eFigureRecognition() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    // The display's draw callback: draws the icon as the last update left it.
    void draw(eSceneDraw& context) override;

    // Script interface.
    int getScore() { return _score; }
    void startSequence();
    void stop() { _running = false; }

    // The mode the global settings choose.
    static Mode currentMode();
    // One update with the actor's and the scene's frame steps.
    void step(float actorStep, float sceneStep);
    // The display's state machine, run once per update while visible; answers the icon's scale.
    float advanceDisplay();
    // 0 nothing yet, -1 wrong, above 0 recognised.
    int recognise(int symbol, Mode mode);

    bool displayVisible() const noexcept { return _visible; }
    float displayScale() const noexcept { return _scale; }
    DisplayState displayState() const noexcept { return _state; }
    int currentSymbol() const noexcept { return _currentSymbol; }
    int symbolsStarted() const noexcept { return _symbolsStarted; }
    int okPlayed() const noexcept { return _okPlayed; }
    int wrongPlayed() const noexcept { return _wrongPlayed; }
    eRecognitionDataContainer& gestures() noexcept { return _gestures; }

    static int meta(eObject* object, eMsg* msg);

    // Script properties.
    eString leftCombination;
    eString rightCombination;
    float speed = 40.0f;
    float timeDistanceBetweenSymbols = 70.0f;

private:
    void startDisplay();
    // The display's share of an update: its state, the overlay clock, its visibility.
    void advanceFrame();
    void playOk();
    void playWrong();

    eRecognitionDataContainer _gestures;
    eRef<eIfl> _icons[4];
    eRef<eIfl> _success;
    eRef<eIfl> _fail;
    eRef<eTransform> _uiTransform;
    eRef<eDrawProxy> _proxy;
    eSndEmiter* _emitter = nullptr;
    eSample* _ok = nullptr;
    eSample* _wrong = nullptr;

    bool _running = false;
    bool _active = false;
    int _position = 0;
    int _symbolsStarted = 0;
    float _timer = 0.0f;
    int _score = 0;
    int _currentSymbol = -1;

    ePoint2 _displayPosition{0.0f, 0.0f};
    bool _visible = false;
    DisplayState _state = DisplayState::GONE;
    float _stateTime = 0.0f;
    float _timeLeft = 0.0f;
    float _overlayTime = 0.0f;
    float _lastStep = 0.0f;
    float _timeout = 40.0f;
    float _scale = 0.0f;
    float _drawnOverlayTime = 0.0f;
    eIfl* _icon = nullptr;
    int _okPlayed = 0;
    int _wrongPlayed = 0;
};
