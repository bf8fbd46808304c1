// eScene: the root of a level's node tree, with the frame's clear colour, its animation part,
// its event system and the two values the end of the frame hands to the sound emitters (the
// second is the scene time in frames). One scene is current at a time (none at start; not
// owned). Beside it the whole-scene steps the application runs.
#pragma once

#include "engine/scene/transform.h"
#include "engine/world/event_sys.h"

class eScene : public ePivot {
    E_CLASS(eScene)

    eScene() = default;

    // Red, green, blue in 0..1.
    float background[3] = {0.0f, 0.0f, 0.0f};
    // Handed to updateSoundEmitters at the end of every frame.
    float soundValue = 0.0f;
    float time = 0.0f;

    // Advances the scene's timed actions by the sub-step (frames), then runs the frame update
    // over the whole tree.
    void animate(float subStepFrames, float timeFrames);
    // The tree's restart; the event system forgets what it had queued.
    void restoreInitialState(eAnimate* animation) override;

    eEventSys& eventSys() noexcept { return _eventSys; }

    static eScene* current() noexcept;
    static void setCurrent(eScene* scene) noexcept;

private:
    eEventSys _eventSys;
};

// Starts every actor of the subtree that is not started yet and whose script is ready.
void launchScene(eNode* node);
// The preparation before the main loop.
void prepareSceneForDrawing(eScene* scene);
// The fix-ups after a level archive was loaded.
void prepareLoadedScene(eScene* scene);
// Loads the proxies of the subtree and prepares its actors.
void loadProxyObjects(eNode* subtree, void* first, int second);
