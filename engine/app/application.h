// eApplication: the base of the program's one application object. It owns the scene and the
// default camera, runs one frame when the main loop asks (draw first, then simulate in
// sub-steps), takes the window's key and mouse callbacks (developer keys, mouse camera),
// keeps the per-frame callback lists other subsystems register (they are not owned), takes
// its own command-line switches and offers the others to the registered classes, loads
// levels into its scene and keeps the frame statistics. The game derives its application
// classes from it and calls the base versions. Exactly one exists at a time (theApplication).
// Main thread only.
#pragma once

#include "engine/anim/animate.h"
#include "lang/array.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>

class eDrawContext;
class eObserver;
class eScene;

// The per-frame callback interfaces, each with one operation.
class ePreRestartCallback {
public:
    // A level is being launched.
    virtual void onPreRestart() = 0;

protected:
    ~ePreRestartCallback() = default;
};

class ePostDrawCallback {
public:
    // The scene has been drawn into the draw context.
    virtual void onPostDraw(eDrawContext* drawContext) = 0;

protected:
    ~ePostDrawCallback() = default;
};

class ePreUpdateCallback {
public:
    // Before every animation sub-step.
    virtual void onPreUpdate() = 0;

protected:
    ~ePreUpdateCallback() = default;
};

class ePostUpdateCallback {
public:
    // After every animation sub-step.
    virtual void onPostUpdate() = 0;

protected:
    ~ePostUpdateCallback() = default;
};

class ePostTickCallback {
public:
    // At the end of every frame, after presenting.
    virtual void onPostTick() = 0;

protected:
    ~ePostTickCallback() = default;
};

class eCommitable {
public:
    virtual void commit() = 0;

protected:
    ~eCommitable() = default;
};

class eApplication;

extern eApplication* theApplication;
// The current frame's step after the speed factor, in seconds.
extern float frameStep;
// Seconds spent in the draw and in the animation sub-steps of the current frame.
float drawSeconds();
float simulationSeconds();
// Parts of the last simulated frame: the scene's animation with the physics step in it, the physics
// step alone, and the pre- and post-update callbacks.
float animationSeconds();
float physicsStepSeconds();
float updateCallbackSeconds();

// The upper bound of the '+' key, 16 at start.
void setMaxTimeScale(float bound);
void resetMaxTimeScale();
float getMaxTimeScale();

// Statistics display modes.
constexpr int STATS_OFF = 0;
constexpr int STATS_GRAPH = 1;
constexpr int STATS_GRAPH_X4 = 2;

// Pause bits with a fixed meaning; the game uses further ones.
constexpr std::uint32_t PAUSE_FREEZE = 1;
constexpr std::uint32_t PAUSE_UNTIL_LAUNCH = 2;
constexpr std::uint32_t PAUSE_BIT4 = 4;

// Key codes of special keys: 4096 + the window layer's key id.
constexpr int SPECIAL_KEY = 4096;

// Test aids that write when the main loop ends, while the level still stands (afterLoop runs
// them in the order added; the same hook added twice runs once).
using eRunEndHook = void (*)();
void addRunEndHook(eRunEndHook hook);
void runRunEndHooks();

class eApplication : public eObject {
public:
    static constexpr float MIN_STEP = 0.0005f;
    static constexpr float FIXED_STEP = 1.0f / eAnimate::FRAMES_PER_SECOND;
    static constexpr float FIRST_SUB_STEP = 1.0f / 60.0f;
    // Sub-steps per scaled second; the constant is single precision (14.899999618530273).
    static constexpr float SUB_STEPS_PER_SECOND = 14.9f;
    static constexpr int EMPTY_LEVEL_MIN_VERSION = 139;
    static constexpr int LEVEL_VERSION = 177;
    static constexpr int STATS_BLOCK = 18;
    static constexpr int STATS_RING = 200;

    eApplication();
    ~eApplication() override;
    eApplication(const eApplication&) = delete;
    eApplication& operator=(const eApplication&) = delete;

    virtual void createObserver();
    // Developer keys: characters as their code, special keys as SPECIAL_KEY + key id.
    virtual void onKey(int key);
    virtual void passiveMotion(int x, int y);
    // Notches, positive away from the user.
    virtual void mouseWheel(int notches);
    virtual void motion(int x, int y);
    virtual void mouseDown(int button, int x, int y);
    virtual void mouseUp(int button);
    // One frame with the measured step in seconds.
    virtual void frame(float step);
    virtual void afterFrame();
    virtual void updateSounds();
    // True when the frame being updated is drawn even where nothing can show it (isFrameHidden):
    // a screenshot or a capture is asked for. A program that reads a frame back itself says so.
    virtual bool isPictureWanted();
    virtual void update(float step);
    virtual void endFrame();
    virtual void beforeLoop();
    virtual void afterLoop();
    virtual void prepareScene();
    // One animation sub-step; both in seconds.
    virtual void animate(float subStep, float time);
    virtual void draw();
    virtual void pause();
    virtual void resume();
    virtual void loadProxyObjects(void* first, int second);
    virtual void loadObserver();
    virtual void saveObserver();
    virtual eObserver* getObserver();
    // The application's own switches; true when taken.
    virtual bool parseOption(eString text);
    // Offers every argument from index 1 on to parseOption and then to the class handlers.
    virtual void parseOptions(int argc, char** argv);
    virtual bool init();
    virtual void restartLevel();
    virtual void launch();
    virtual eString getText();
    virtual void loadLevel(const char* path, bool prepare);
    virtual void unloadLevel();

    void addPreRestartCallback(ePreRestartCallback* callback);
    void removePreRestartCallback(ePreRestartCallback* callback);
    void addPostDrawCallback(ePostDrawCallback* callback);
    void removePostDrawCallback(ePostDrawCallback* callback);
    void addPreUpdateCallback(ePreUpdateCallback* callback);
    void removePreUpdateCallback(ePreUpdateCallback* callback);
    void addPostUpdateCallback(ePostUpdateCallback* callback);
    void removePostUpdateCallback(ePostUpdateCallback* callback);
    void addPostTickCallback(ePostTickCallback* callback);
    void removePostTickCallback(ePostTickCallback* callback);
    void addCommitable(eCommitable* commitable);
    void removeCommitable(eCommitable* commitable);
    void callPreRestartCallbacks();
    void callPreUpdateCallbacks();
    void callPostUpdateCallbacks();
    void commitAll();
    void callDraw() { draw(); }
    void saveScene(const char* name);
    void loadLevelLogged(const char* path);

    void toggleFreeze();
    void singleStep();
    void setPauseFlags(std::uint32_t flags) noexcept { _pauseFlags = flags; }
    void setPauseBits(std::uint32_t bits, bool on) noexcept;
    void setPauseBit4(bool on) noexcept { setPauseBits(PAUSE_BIT4, on); }
    void setSpeedFactor(float factor) noexcept { _speedFactor = factor; }
    void toggleStatsMode(int mode) noexcept;
    void toggleDrawStats() noexcept { _drawStats = !_drawStats; }
    void setPerspectiveView();
    void setOrthoView();
    void resetView();

    float getTimeScale() const noexcept { return _timeScale; }
    void setTimeScale(float scale) noexcept { _timeScale = scale; }
    // Frames still run at full speed whatever the time scale; counted down once a frame.
    int getDeadFrameCount() const noexcept { return _deadFrameCount; }
    void setDeadFrameCount(int frames) noexcept { _deadFrameCount = frames; }
    std::uint32_t getPauseFlags() const noexcept { return _pauseFlags; }
    int getSingleStepCount() const noexcept { return _singleStepCount; }
    int getFreezeFrames() const noexcept { return _freezeFrames; }
    void setFreezeFrames(int frames) noexcept { _freezeFrames = frames; }
    float getSpeedFactor() const noexcept { return _speedFactor; }
    float getSimulatedTime() const noexcept { return _simulatedTime; }
    float getSubStep() const noexcept { return _subStep; }
    float getMaxStep() const noexcept { return _maxStep; }
    void setMaxStep(float seconds) noexcept { _maxStep = seconds; }
    bool isPhysicsFirst() const noexcept { return _physicsFirst; }
    void setPhysicsFirst(bool first) noexcept { _physicsFirst = first; }
    bool isNoProxy() const noexcept { return _noProxy; }
    bool isFontArchive() const noexcept { return _fontArchive; }
    bool isShowBuild() const noexcept { return _showBuild; }
    bool isDrawStats() const noexcept { return _drawStats; }
    int getStatsMode() const noexcept { return _statsMode; }
    bool isScreenshotRequested() const noexcept { return _screenshotRequest; }
    // False when the last update did not draw: nothing could show the frame and no picture was
    // asked for (isFrameHidden).
    bool isFrameDrawn() const noexcept { return _frameDrawn; }
    // "-write": frames use the fixed step of 1/30 s and are captured while a net demo plays.
    bool isCapturingFrames() const noexcept { return _captureFrames; }
    void setCaptureFrames(bool on) noexcept { _captureFrames = on; }
    // "-fdt=": the fixed frame step in frames; 0 when none was given.
    float getFixedFrameStepFrames() const noexcept { return _fixedFrameStepFrames; }
    void setFixedFrameStepFrames(float frames) noexcept { _fixedFrameStepFrames = frames; }
    void requestScreenshot() noexcept { _screenshotRequest = true; }
    // The next frame is drawn even where nothing can show it (a photo read back from it).
    void requestDrawnFrame() noexcept { _drawnFrameRequest = true; }
    int getMouseX() const noexcept { return _mouseX; }
    int getMouseY() const noexcept { return _mouseY; }
    int getHeldButtons() const noexcept { return _heldButtons; }
    float getLowestRate() const noexcept { return _lowestRate; }
    float getHighestRate() const noexcept { return _highestRate; }
    float getAverageRate() const noexcept { return _averageRate; }

    // The default camera and the current scene.
    eRef<eObserver> observer;
    eRef<eScene> scene;

protected:
    // The frame statistics of one frame with its step.
    void recordFrameStats(float step);
    // The waiting screen of a network client; true when it takes the frame.
    bool drawWaitingScreen();
    // Its timer alone, for a frame that is not drawn: the hold runs on the frames' time, not on
    // how many of them a headless run draws.
    bool stepWaitingScreen();
    void drawPerformanceGraph();
    void drawDrawStats();
    void drawBuildLine();
    void drawAnimSpeed();
    void drawTimeLine();

public:
    // The texts of the developer lines (empty when the line is not shown).
    eString animSpeedText() const;
    eString timeLineText() const;
    eString buildLineText() const;
    // The waiting screen's text after its timer's seconds: the message and 0 to 3 dots.
    static eString waitingText(const eString& message, float seconds);

protected:
    bool _orbitAnchorSet = false;
    float _timeScale = 1.0f;
    std::int32_t _deadFrameCount = 0;
    bool _noProxy = false;
    bool _showBuild = false;
    bool _drawStats = false;
    int _statsMode = STATS_OFF;
    eArray<ePreRestartCallback*> _preRestartCallbacks;
    eArray<ePostDrawCallback*> _postDrawCallbacks;
    eArray<ePreUpdateCallback*> _preUpdateCallbacks;
    eArray<ePostUpdateCallback*> _postUpdateCallbacks;
    eArray<ePostTickCallback*> _postTickCallbacks;
    eArray<eCommitable*> _commitables;
    bool _fontMode = true;
    bool _fontArchive = false;
    float _lowestRate = 999.0f;
    float _highestRate = 0.0f;
    float _averageRate = 0.0f;
    int _blockFrames = 0;
    float _blockSeconds = 0.0f;
    int _statsSampleCount = 0;
    // The performance graph's rings: frame rate, update, draw, physics, actors and two more.
    static constexpr int STATS_SERIES = 7;
    float _statsRings[STATS_SERIES][STATS_RING] = {};
    float _simulatedTime = 0.0f;
    float _subStep = 0.0f;
    int _heldButtons = 0;
    int _dragX = 0;
    int _dragY = 0;
    int _mouseX = -1000;
    int _mouseY = -1000;
    int _singleStepCount = 0;
    std::uint32_t _pauseFlags = 0;
    float _speedFactor = 1.0f;
    int _freezeFrames = 0;
    bool _screenshotRequest = false;
    bool _drawnFrameRequest = false;
    bool _frameDrawn = true;
    float _maxStep = 1.0f / 15.0f;
    bool _physicsFirst = true;
    float _orbitAnchor[3] = {0.0f, 0.0f, 0.0f};
    // Seconds the waiting screen has been shown.
    float _waitingSeconds = 0.0f;
    // An AVI capture runs.
    bool _capturing = false;
    bool _captureFrames = false;
    float _fixedFrameStepFrames = 0.0f;
};
