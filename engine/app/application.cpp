/*
 * Drives the application frame by frame and holds the state those frames share: the scene, the
 * observer, pause and freeze counters, time scaling and the callback lists. Each call of frame
 * limits the measured step, then goes through updateSounds, update and endFrame. Inside update the
 * picture is drawn first, from the state the previous simulation left, and only then is the scaled
 * step cut into equal sub-steps for animate. launch resets simulated time to 0, and that zero
 * makes the next unpaused update run an opening sub-step. The constructor installs the hooks
 * through which sound and scene code reach the application, and the destructor takes them out
 * again.
 */
#include "engine/app/application.h"

#include "data/global_settings.h"
#include "data/lang.h"

#include "engine/anim/animate.h"
#include "engine/app/debug_keys.h"
#include "engine/app/main_loop.h"
#include "engine/app/net_link.h"
#include "engine/app/pad_frame.h"
#include "engine/app/render_link.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/loading/loaded_scene_preparation.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/loading/scene_preparation.h"
#include "engine/scene/nodes/camera.h"
#include "engine/scene/nodes/environment.h"
#include "engine/window/timer.h"
#include "engine/world/physics_world.h"
#include "engine/world/trash.h"
#include "io/file_not_found_exception.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "lang/random.h"
#include "lang/text_utils.h"
#include "platform/fatal_error.h"
#include "platform/log.h"
#include "platform/memory.h"
#include "platform/memory_tracker.h"
#include "script/runtime/actor/static_pool.h"
#include "sound/listener.h"
#include "sound/music_driver.h"
#include "sound/sample_cache.h"
#include "sound/sound_device.h"
#include "sound/sound_stream.h"
#include "sound/voices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

eApplication* theApplication = nullptr;
float frameStep = 0.0f;
namespace {

// Holds the last measured draw; draw leaves it alone when it returns early, so the value can be
// older than the current frame.
float theDrawSeconds = 0.0f;
float theSimulationSeconds = 0.0f;
// The last simulated frame's parts, summed over its sub-steps.
float theAnimationSeconds = 0.0f;
// Also contained in theAnimationSeconds, because animate times the physics step and the scene
// update as one span. Adding the two would count physics twice.
float thePhysicsStepSeconds = 0.0f;
float theCallbackSeconds = 0.0f;

// getMicroseconds at the start of the current frame.
std::int64_t frameStartMicroseconds = 0;

constexpr float DEFAULT_MAX_TIME_SCALE = 16.0f;
float theMaxTimeScale = DEFAULT_MAX_TIME_SCALE;

constexpr const char* OBSERVER_FILE = "observer.ar";
constexpr int OBSERVER_VERSION = 20;
// loadObserver accepts archives from this version up to OBSERVER_VERSION; saveObserver writes
// OBSERVER_VERSION.
constexpr int OBSERVER_MIN_VERSION = 6;

// Appends without a duplicate test; growth to 2n + 2 is the array's own.
template <class T>
void addTo(eArray<T*>& list, T* entry) {
    list.push(entry);
}

// The first equal entry leaves, the others keep their order; an empty list frees its storage.
// An entry that is not in the list changes nothing.
template <class T>
void removeFrom(eArray<T*>& list, T* entry) {
    int index = list.find(entry);
    if (index < 0)
        return;
    list.removeAt(index);
    if (list.isEmpty())
        list.clear();
}

// The empty level's archive name: its folder's build output.
eString emptyLevelBuildOutput() {
    return theGlobalSettings.getBuildOutputName(eString("levels\\empty"));
}

// Adds to the total instead of replacing it, since a frame can take several sub-steps. update
// zeroes the total before its sub-step loop.
void stepPhysics(float seconds) {
    std::int64_t start = getTimeStamp();
    invokeOdeWorldStep(seconds);
    thePhysicsStepSeconds += getSecondsSince(start);
}

} // namespace

float drawSeconds() {
    return theDrawSeconds;
}

float simulationSeconds() {
    return theSimulationSeconds;
}

float animationSeconds() {
    return theAnimationSeconds;
}

float physicsStepSeconds() {
    return thePhysicsStepSeconds;
}

float updateCallbackSeconds() {
    return theCallbackSeconds;
}

// Lowering the bound also pulls down a time scale already above it: with a scale of 8, a bound of
// 4 sets the scale to 4. Raising the bound leaves the scale as it is.
void setMaxTimeScale(float bound) {
    theMaxTimeScale = bound;
    if (theApplication && theApplication->getTimeScale() > bound)
        theApplication->setTimeScale(bound);
}

// Restores the bound of 16 without touching the current time scale.
void resetMaxTimeScale() {
    theMaxTimeScale = DEFAULT_MAX_TIME_SCALE;
}

float getMaxTimeScale() {
    return theMaxTimeScale;
}

eApplication::eApplication() {
    scene = new eScene;
    theApplication = this;
    // The hooks capture nothing and read theApplication on each call, so they give null, or a
    // scale of 1 for the streams, when no application exists.
    setObserverLookup([]() { return theApplication ? theApplication->getObserver() : nullptr; });
    // Without a camera the emitters hear from the observer.
    setListenerFallback([]() { return theApplication ? theApplication->getObserver() : nullptr; });
    setStreamHooks({[]() { return theApplication ? theApplication->getTimeScale() : 1.0f; }, &getMaxTimeScale,
                    &isExiting});
    eLogf_Init();
    tempArea_init();
}

// The hooks are removed before the scene and the observer are released, so nothing can ask for an
// observer halfway through the teardown. The sample cache is emptied while sound still counts as
// initialised, and the log is closed only after the scene and the network manager are done.
eApplication::~eApplication() {
    theFactory.clear();
    theApplication = nullptr;
    setObserverLookup(nullptr);
    setListenerFallback(nullptr);
    setStreamHooks({});
    if (isSoundInitialised()) {
        clearSampleCache();
        setSoundInitialised(false);
    }
    scene = nullptr;
    netManager().reset();
    eLogf_Exit();
    tempArea_free();
    _preRestartCallbacks.clear();
    _postDrawCallbacks.clear();
    _preUpdateCallbacks.clear();
    _postUpdateCallbacks.clear();
    _postTickCallbacks.clear();
    _commitables.clear();
    observer = nullptr;
}

// Can be called again: the old observer is detached first, or the scene would keep it as a child
// beside the new one. Without a scene the observer is created but stays unattached.
void eApplication::createObserver() {
    if (observer)
        observer->detach();
    observer = new eObserver("observer");
    observer->setName("$observer");
    if (scene)
        scene->attachChild(observer, -1);
    resetView();
}

void eApplication::passiveMotion(int x, int y) {
    _mouseX = x;
    _mouseY = y;
}

// Each button has its own bit, so several can be held at once: button 2 sets 1 << 2 = 4. The
// position is that of the latest press, whichever button it was.
void eApplication::mouseDown(int button, int x, int y) {
    _heldButtons |= 1 << button;
    _dragX = x;
    _dragY = y;
}

void eApplication::mouseUp(int button) {
    _heldButtons &= ~(1 << button);
}

void eApplication::frame(float step) {
    // The result is dropped on purpose of the call itself: the generator moves on by one draw per
    // frame, so its sequence also depends on the number of frames run.
    randomInt15();
    frameStartMicroseconds = getMicroseconds();
    // The lower limit keeps the step above zero; the upper one, 1/15 s by default, keeps a long
    // stall from becoming one huge simulation step. A stall of 0.5 s therefore advances the game
    // by 1/15 s at normal speed.
    if (step < MIN_STEP)
        step = MIN_STEP;
    if (step > _maxStep)
        step = _maxStep;
    // Replaces the limited step, so captured and fixed-step network frames do not depend on how
    // long a frame really took.
    if (_captureFrames || netManager().wantsFixedStep())
        step = FIXED_STEP;
    updateSounds();
    update(step);
    endFrame();
    // The captured sound follows simulated time, so that a fixed step gives the same output; the
    // speed factor is part of that time (update applies it to the step), or a sped-up run would
    // starve the stream that a cutscene's clock waits for.
    advanceAudioCapture(_fixedFrameStepFrames > 0.0f ? _fixedFrameStepFrames / eAnimate::FRAMES_PER_SECOND
                                                     : step * _speedFactor);
}

void eApplication::afterFrame() {}

bool eApplication::isPictureWanted() {
    return _screenshotRequest || _captureFrames || _drawnFrameRequest;
}

// Runs before update; endFrame makes the matching refreshAbandonedVoices call once the update is
// over.
void eApplication::updateSounds() {
    markVoicesForRefresh();
}

void eApplication::update(float step) {
    recordFrameStats(step);
    // A pending single step lets one frame through despite the pause bits. Freeze frames stop the
    // regular sub-steps as well, but not the opening sub-step below, which tests only unpaused.
    bool unpaused = _pauseFlags == 0 || _singleStepCount > 0;
    bool simulate = unpaused && _freezeFrames == 0;
    // The fixed step's screenshots are known before the draw, which they need.
    float firstSimulatedTime = unpaused && _simulatedTime == 0.0f ? FIRST_SUB_STEP : _simulatedTime;
    // With a fixed step, a screenshot is requested on each frame until simulated time reaches 50
    // fixed steps. For a step of 1 frame that is 50 / 30, about 1.67 s.
    if (_fixedFrameStepFrames > 0.0f &&
        _fixedFrameStepFrames / eAnimate::FRAMES_PER_SECOND * 50.0f > firstSimulatedTime)
        _screenshotRequest = true;
    _frameDrawn = !isFrameHidden() || isPictureWanted();
    // Cleared only after isPictureWanted has read it. A request made later in this frame, during
    // the draw or the simulation, therefore survives for the next frame.
    _drawnFrameRequest = false;
    if (_frameDrawn) {
        if (netManager().isLocalDisplay()) {
            const float* background = scene ? scene->clearColor : nullptr;
            clearScreen(background ? background[0] : 0.0f, background ? background[1] : 0.0f,
                        background ? background[2] : 0.0f);
        } else {
            clearScreen(0.5f, 0.5f, 0.5f);
        }
    }

    step = step * _speedFactor;
    frameStep = step;

    // The opening sub-step after a launch. It runs before the draw, so the first picture shows a
    // scene that has been animated once and an observer already told to cut to the default camera.
    // Setting the time to 1/60 s also keeps this block from running again until launch resets it
    // to 0.
    if (unpaused && _simulatedTime == 0.0f) {
        updatePads();
        animate(FIRST_SUB_STEP, 0.0f);
        _simulatedTime = FIRST_SUB_STEP;
        if (eNode* camera = findNodeByNameStartsWith(scene, eString("defaultCamera"), &eCamera::typeInfo))
            if (eObserver* target = getObserver())
                sendMsg(target, "cut_to_camera", camera);
    }

    if (_frameDrawn)
        draw();
    else if (netManager().isLocalDisplay())
        stepWaitingScreen();
    updatePads();

    // Overrides the measured step and the speed factor, but not the time scale applied below.
    // frameStep was stored earlier and keeps the value from before this override.
    if (_fixedFrameStepFrames > 0.0f)
        step = _fixedFrameStepFrames / eAnimate::FRAMES_PER_SECOND;

    float scaled = (_deadFrameCount > 0 ? 1.0f : _timeScale) * step;
    // Rounds up so that no sub-step exceeds 1 / 14.9 s. A step of 1/15 s at scale 1 gives 0.993,
    // hence one sub-step; at scale 4 it gives 3.97, hence four sub-steps of 1/15 s each.
    int subSteps = int(std::ceil(scaled * SUB_STEPS_PER_SECOND));
    // A time scale of 0 gives no sub-step; the stored sub-step is then 0, never 0 / 0.
    float subStep = subSteps > 0 ? scaled / float(subSteps) : 0.0f;

    if (simulate) {
        // While paused, each simulated frame uses up one requested step. While running, leftover
        // requests are dropped, so that they cannot fire at a later pause.
        if (_pauseFlags != 0)
            --_singleStepCount;
        else
            _singleStepCount = 0;
        theTrash.newFrame();
        _subStep = subStep;
        netManager().preUpdate(scaled);
        // The cutscene stream follows simulated time, so a fixed step replays it the same way.
        theMusicDriver().frameStep(scaled);
        std::int64_t start = getTimeStamp();
        // Zeroed here and not at the start of update, so the totals cover only the loop below and
        // leave out the opening sub-step.
        theAnimationSeconds = thePhysicsStepSeconds = theCallbackSeconds = 0.0f;
        for (int i = 0; i < subSteps; ++i) {
            // Time is advanced first, so animate receives the time at the end of its sub-step.
            _simulatedTime += subStep;
            animate(subStep, _simulatedTime);
        }
        theSimulationSeconds = getSecondsSince(start);
        netManager().postUpdate(scaled);
    } else {
        // A frame that does not simulate still publishes the sub-step it would have used, both
        // here and to the scene's animation; a nonzero value does not mean that time moved.
        _subStep = subStep;
        if (scene)
            scene->animation()->setFrameStep(subStep * eAnimate::FRAMES_PER_SECOND);
    }

    // Both counters run down once per update, even while the game is paused.
    if (_freezeFrames > 0)
        --_freezeFrames;
    if (_deadFrameCount > 0)
        --_deadFrameCount;
}

void eApplication::endFrame() {
    if (scene)
        refreshAbandonedVoices(scene->soundValue, scene->time);
    // A frame that was not drawn leaves the screenshot to the next frame, which is drawn for it.
    if (_screenshotRequest && _frameDrawn) {
        renderLink().takeScreenshot();
        _screenshotRequest = false;
    }
    // Capturing lasts as long as a demo plays. The start is tried again on each frame until
    // captureAvi succeeds. Once no demo is playing, the capture ends and _captureFrames goes off,
    // so frame returns to the measured step unless the network manager asks for a fixed one.
    if (_captureFrames) {
        if (!_capturing)
            _capturing = renderLink().captureAvi();
        if (netManager().isPlayingDemo()) {
            renderLink().captureAviFrame();
        } else {
            renderLink().endAviCapture();
            _capturing = false;
            _captureFrames = false;
        }
    }
    endOfFrame();
    if (scene)
        for (int i = 0; i < _postTickCallbacks.count(); ++i)
            _postTickCallbacks[i]->onPostTick();
}

void eApplication::beforeLoop() {}

namespace {

// Every geometry node of the scene releases what it holds for drawing. No geometry node
// kinds exist yet, so the walk only visits.
class ReleaseGeometry : public eTraverseAction {
public:
    int visit(eNode*) override { return TRAVERSE_CONTINUE; }
};

} // namespace

namespace {

// A static inside the function is built on first use, so hooks can be added from static
// initialisers in other source files, whatever their order.
std::vector<eRunEndHook>& runEndHooks() {
    static std::vector<eRunEndHook> hooks;
    return hooks;
}

} // namespace

void addRunEndHook(eRunEndHook hook) {
    auto& hooks = runEndHooks();
    if (std::find(hooks.begin(), hooks.end(), hook) == hooks.end())
        hooks.push_back(hook);
}

// The hooks stay registered, so a second call runs them again. A hook must not add another one,
// because growing the vector would invalidate this loop's iterator.
void runRunEndHooks() {
    for (eRunEndHook hook : runEndHooks())
        hook();
}

void eApplication::afterLoop() {
    runRunEndHooks();
    if (scene) {
        ReleaseGeometry release;
        scene->traverse(release);
    }
    shutdownPads();
}

void eApplication::prepareScene() {
    prepareSceneForDrawing(scene);
}

// A held frame leaves everything untouched, and a missing one still moves the draw context's time.
// Otherwise the order is pre-update callbacks, physics and scene, post-update callbacks. Seconds
// are converted to animation frames for the scene: 1/30 s becomes 1 frame. _physicsFirst decides
// whether the scene sees this sub-step's physics result or the previous one's.
void eApplication::animate(float subStep, float time) {
    if (netManager().holdsFrame())
        return;
    renderLink().setDrawContextTime(time * eAnimate::FRAMES_PER_SECOND);
    if (netManager().hasNoFrame())
        return;
    if (scene)
        scene->animation()->setFrameStep(subStep * eAnimate::FRAMES_PER_SECOND);
    std::int64_t start = getTimeStamp();
    callPreUpdateCallbacks();
    theCallbackSeconds += getSecondsSince(start);
    start = getTimeStamp();
    if (_physicsFirst)
        stepPhysics(subStep);
    if (scene)
        scene->update(subStep * eAnimate::FRAMES_PER_SECOND, time * eAnimate::FRAMES_PER_SECOND);
    if (!_physicsFirst)
        stepPhysics(subStep);
    theAnimationSeconds += getSecondsSince(start);
    start = getTimeStamp();
    callPostUpdateCallbacks();
    theCallbackSeconds += getSecondsSince(start);
}

// The early returns cover a machine that shows no picture, the waiting screen and a held network
// frame, which is painted black. Post-draw callbacks come after post-processing, so their output
// is not altered by it, and the developer displays go on top of both.
void eApplication::draw() {
    if (!netManager().isLocalDisplay() && mpGame().netIndex() >= 0 && mpGame().isNotDrawnHere())
        return;
    if (drawWaitingScreen())
        return;
    if (netManager().holdsFrame()) {
        clearScreen(0.0f, 0.0f, 0.0f);
        return;
    }
    std::int64_t start = getTimeStamp();
    eDrawContext* drawContext = renderLink().drawContext();
    mpGame().drawViews(scene, drawContext);
    // An overlay that post-processes started the chain in its view; without one the views are
    // post-processed here, still before anything drawn on top.
    if (!renderLink().isPostProcessDrawn())
        renderLink().drawPostProcess();
    for (int i = 0; i < _postDrawCallbacks.count(); ++i)
        _postDrawCallbacks[i]->onPostDraw(drawContext);
    drawPerformanceGraph();
    drawDrawStats();
    drawBuildLine();
    drawAnimSpeed();
    drawTimeLine();
    if (isDebugKeyToggled('T'))
        renderLink().drawTextureViewer();
    theDrawSeconds = getSecondsSince(start);
}

void eApplication::pause() {}

void eApplication::resume() {}

// With proxies switched off, the pointer is dropped and the low eight bits of the second argument
// are cleared, while its higher bits pass through: 0x1234 becomes 0x1200.
void eApplication::loadProxyObjects(void* first, int second) {
    if (_noProxy) {
        first = nullptr;
        second &= ~0xFF;
    }
    ::loadProxyObjects(scene, first, second);
}

void eApplication::loadObserver() {
    eFS::beginLoadingPhase();
    try {
        Archive archive;
        archive.openRead(OBSERVER_FILE);
        archive.beginRead(OBSERVER_MIN_VERSION, OBSERVER_VERSION, true);
        if (observer) {
            observer->serialize(archive);
            // Archives older than version 20 carry one more integer after the observer's own data.
            // It has to be read here, in this order, and its low byte is handed to the observer.
            if (archive.version() < OBSERVER_VERSION) {
                std::int32_t flag = 0;
                archive.serialize(flag);
                observer->set(std::uint8_t(flag));
            }
        }
        archive.endRead();
        std::fprintf(stderr, "archive '%s' loaded.\n", OBSERVER_FILE);
    } catch (const eFileNotFoundException&) {
        std::fprintf(stderr, "archive '%s' not found.\n", OBSERVER_FILE);
    }
    eFS::endLoadingPhase();
}

// The archive is built in memory first and written to the local common path in one go at the end.
void eApplication::saveObserver() {
    Archive archive;
    archive.beginWrite(OBSERVER_VERSION, true);
    if (observer)
        observer->serialize(archive);
    archive.endWrite();
    eString path = getLocalCommonPath() + OBSERVER_FILE;
    archive.saveToFile(path.c_str());
    std::fprintf(stderr, "archive '%s' saved.\n", OBSERVER_FILE);
}

eObserver* eApplication::getObserver() {
    return observer;
}

bool eApplication::init() {
    static MemoryTrackerTag* initTag = nullptr;
    static MemoryTrackerTag* fontTag = nullptr;
    eMemoryTracker::push("eApplication::init()", &initTag);
    eMemoryTracker::push("createTheFont", &fontTag);
    eMemoryTracker::pop();
    setRandomInt15Seed(std::uint32_t(getMicroseconds()));
    theLang.loadForCurrentPlatform();
    createObserver();
    netManager().init(1);
    // If both keys are toggled on, the second call replaces the first mode, so the graph starts as
    // STATS_GRAPH_X4.
    if (isDebugKeyToggled('f'))
        toggleStatsMode(STATS_GRAPH);
    if (isDebugKeyToggled('F'))
        toggleStatsMode(STATS_GRAPH_X4);
    if (isDebugKeyToggled('d'))
        toggleDrawStats();
    eMemoryTracker::pop();
    return true;
}

// In a network game the restart goes through the network manager as a request; otherwise the level
// is launched at once.
void eApplication::restartLevel() {
    if (mpGame().netIndex() >= 0)
        netManager().requestRestart();
    else
        launch();
}

// Clears only the until-launch pause bit, so a developer freeze outlasts a restart. Pre-restart
// callbacks run while the static pool and the scene still hold the old run's state. The speed
// factor and freeze frames are reset, but the time scale is kept.
void eApplication::launch() {
    setPauseBits(PAUSE_UNTIL_LAUNCH, false);
    renderLink().setDrawContextTime(0.0f);
    theTrash.clearFrame();
    callPreRestartCallbacks();
    theStaticPool.restartAll();
    netManager().setFrameMarker(-1);
    _simulatedTime = 0.0f;
    _speedFactor = 1.0f;
    _freezeFrames = 0;
    if (scene)
        scene->restoreInitialState(scene->animation());
    std::printf("  -------------------------------.launch.------------------------------\n");
    launchScene(scene);
    netManager().launch();
}

eString eApplication::getText() {
    return eString();
}

void eApplication::loadLevel(const char* path, bool prepare) {
    _waitingSeconds = 0.0f;
    unloadLevel();
    // The empty level is never read from disk. Its path, compared without regard to case, yields a
    // new scene holding one environment node, and the prepare argument has no effect on it.
    if (strEqualNoCase(path, emptyLevelBuildOutput().c_str())) {
        eRef<eEnvironment> environment = new eEnvironment("UntitledEnvironment");
        environment->setName("global_env");
        scene = new eScene;
        scene->attachChild(environment, -1);
        return;
    }
    eObject* loaded = loadObjectFromArchive(path, EMPTY_LEVEL_MIN_VERSION, LEVEL_VERSION);
    // Covers both a failed load and an archive whose root is another class; the static_cast below
    // relies on this test.
    if (!loaded || !loaded->isKindOf(&eScene::typeInfo))
        eErrorf("%s: the level archive holds no scene.", path);
    scene = static_cast<eScene*>(loaded);
    if (prepare)
        prepareLoadedScene(scene);
}

void eApplication::unloadLevel() {}

// The lists store plain pointers, so an object must remove itself before it is destroyed.
// Duplicates are kept: an object added twice is called twice and needs two removals. This holds
// for all the add and remove pairs below.
void eApplication::addPreRestartCallback(ePreRestartCallback* callback) {
    addTo(_preRestartCallbacks, callback);
}
void eApplication::removePreRestartCallback(ePreRestartCallback* callback) {
    removeFrom(_preRestartCallbacks, callback);
}
void eApplication::addPostDrawCallback(ePostDrawCallback* callback) {
    addTo(_postDrawCallbacks, callback);
}
void eApplication::removePostDrawCallback(ePostDrawCallback* callback) {
    removeFrom(_postDrawCallbacks, callback);
}
void eApplication::addPreUpdateCallback(ePreUpdateCallback* callback) {
    addTo(_preUpdateCallbacks, callback);
}
void eApplication::removePreUpdateCallback(ePreUpdateCallback* callback) {
    removeFrom(_preUpdateCallbacks, callback);
}
void eApplication::addPostUpdateCallback(ePostUpdateCallback* callback) {
    addTo(_postUpdateCallbacks, callback);
}
void eApplication::removePostUpdateCallback(ePostUpdateCallback* callback) {
    removeFrom(_postUpdateCallbacks, callback);
}
void eApplication::addPostTickCallback(ePostTickCallback* callback) {
    addTo(_postTickCallbacks, callback);
}
void eApplication::removePostTickCallback(ePostTickCallback* callback) {
    removeFrom(_postTickCallbacks, callback);
}
void eApplication::addCommitable(eCommitable* commitable) {
    addTo(_commitables, commitable);
}
void eApplication::removeCommitable(eCommitable* commitable) {
    removeFrom(_commitables, commitable);
}

// The count is read anew on each pass, so a callback added during the walk is still called in it.
// The other callback loops work the same way.
void eApplication::callPreRestartCallbacks() {
    for (int i = 0; i < _preRestartCallbacks.count(); ++i)
        _preRestartCallbacks[i]->onPreRestart();
}

void eApplication::callPreUpdateCallbacks() {
    for (int i = 0; i < _preUpdateCallbacks.count(); ++i)
        _preUpdateCallbacks[i]->onPreUpdate();
}

void eApplication::callPostUpdateCallbacks() {
    for (int i = 0; i < _postUpdateCallbacks.count(); ++i)
        _postUpdateCallbacks[i]->onPostUpdate();
}

void eApplication::commitAll() {
    std::printf("  -------------------------------.commit.------------------------------\n");
    for (int i = 0; i < _commitables.count(); ++i)
        _commitables[i]->commit();
}

// The observer belongs to the application, not to the level, so it is detached while the scene is
// written and attached again afterwards.
void eApplication::saveScene(const char* name) {
    if (observer)
        observer->detach();
    eString path = getLocalCommonPath() + name;
    saveObjectToArchive(path.c_str(), scene, LEVEL_VERSION, false);
    if (observer && scene)
        scene->attachChild(observer, -1);
}

void eApplication::loadLevelLogged(const char* path) {
    // Drops the application's reference to the old scene first, so that the two levels need not be
    // in memory together.
    scene = nullptr;
    eString rule('=', 77);
    eLogf("\n");
    eLogf(" %s\n", rule.c_str());
    eLogf("    * loading '%s'...\n", path);
    eLogf(" %s\n", rule.c_str());
    eLogf("\n");
    reopenLogFile();
    loadLevel(path, true);
}

// Flips one bit only. If another pause bit is set, the game stays paused: flags 3 become 2.
void eApplication::toggleFreeze() {
    std::printf("toggleFreeze()\n");
    std::fprintf(stderr, "toggleFreeze()\n");
    _pauseFlags ^= PAUSE_FREEZE;
}

// The count grows even when nothing is paused, but the next simulated frame then resets it to 0.
// Several calls during a pause add up to as many frames.
void eApplication::singleStep() {
    if (_pauseFlags != 0) {
        std::printf("singleStep\n");
        std::fprintf(stderr, "singleStep\n");
    }
    ++_singleStepCount;
}

void eApplication::setPauseBits(std::uint32_t bits, bool on) noexcept {
    if (on)
        _pauseFlags |= bits;
    else
        _pauseFlags &= ~bits;
}

// Asking for the mode already shown turns the display off; asking for the other one switches
// straight to it.
void eApplication::toggleStatsMode(int mode) noexcept {
    _statsMode = _statsMode == mode ? STATS_OFF : mode;
}

void eApplication::setPerspectiveView() {
    if (!observer)
        return;
    observer->setFov(75.0f);
    observer->setNearFar(16.0f, 220000.0f);
}

void eApplication::setOrthoView() {
    if (!observer)
        return;
    observer->setOrtho(-200.0f, 200.0f, -200.0f, 200.0f);
    observer->setNearFar(16.0f, 220000.0f);
}

// Also ends an orthographic view, since the perspective is set first. That call makes its own
// check for a missing observer, so it may come before the one here.
void eApplication::resetView() {
    setPerspectiveView();
    if (!observer)
        return;
    observer->setPosition(ePoint3(0.0f, -1536.0f, 768.0f));
    observer->setViewAngles(30.0f, 0.0f);
}
