// eSlowMotionCtrl: the singleton "theSlowMotionCtrl" that slows the game around dramatic moments.
// After every world sub-step it sets the application's time scale to the script's factor, less
// while the hero is near a tracked enemy, and decaying once the leader died. The scale is never
// negative or non-finite: such a factor gives 0. The game's start-up puts the object into the static pool,
// which begins, restarts and ends it. The tracked enemy is dropped as soon as it leaves the scene. Main
// thread only.
#pragma once

#include "engine/app/application.h"
#include "gadgets/actor/scene_actor_ref.h"
#include "script/runtime/actor/gadget.h"

class eSlowMotionCtrl : public Gadget, public ePostUpdateCallback {
    E_CLASS(eSlowMotionCtrl)

    // The distance at which the tracked enemy starts to slow the game, and the one below which
    // it slows it most.
    static constexpr float NEAR_DISTANCE = 500.0f;
    static constexpr float CLOSEST_DISTANCE = 200.0f;
    // The height above the enemy's origin, along its own vertical, that the distance is measured to.
    static constexpr float ENEMY_HEAD_HEIGHT = 170.0f;
    // Frames in which the slow-down after the leader's death falls to 1/e.
    static constexpr float DEATH_DECAY_FRAMES = 30.0f;

    // Named "theSlowMotionCtrl".
    eSlowMotionCtrl();

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override;
    void onPostUpdate() override;

    // Script interface.
    void startTrackingEnemy(Actor* enemy) { _enemy.set(enemy); }
    void stopTrackingEnemy() { _enemy.clear(); }
    bool isTrackingEnemy() { return _enemy.get() != nullptr; }
    void setSlowDownFactor(float factor) { _factor = factor; }
    void leaderDied() { _leaderDied = true; }
    void showDeadFrames(int frames);

    // The time scale of one step with a frame step of dt: also what the update stores.
    float computeTimeScale(float dt);
    // The slow-down of an enemy at XY distance d: 1 from NEAR_DISTANCE on, else between 0.4 and 1.
    static float distanceFactor(float d);

    float slowDownFactor() const noexcept { return _factor; }
    float timeSinceLeaderDied() const noexcept { return _sinceLeaderDied; }

    static int meta(eObject* object, eMsg* msg);

private:
    float _factor = 1.0f;
    eSceneActorRef _enemy;
    bool _leaderDied = false;
    float _sinceLeaderDied = 0.0f;
    bool _callbackAdded = false;
};

extern eSlowMotionCtrl theSlowMotionCtrl;
