// eHorseBoids: the foals of the herding minigame. Each foal flocks with the other foals of its
// class (separation, cohesion, alignment), flees the predator (the rider's horse), keeps inside
// the playing area, is pushed toward a home point while herded, and can leave the area only
// through the gate between the two fence posts; a foal that crosses the fence line is completed
// for good and kept on the far side. The rules run in fixed steps of half a frame; the actor is
// placed once per update, pushed out of the level's colliders. The gate, the fence line and the
// area come from the level's settings whenever the class declares its script interface. A flock
// without a predator simply has none to flee from. Main thread only.
#pragma once

#include "game/rules/boids_base.h"

#include <vector>

class eHorseBoids : public eBoidsBase {
    E_CLASS(eHorseBoids)

    // Frames per flocking step, and the most frames one update takes in.
    static constexpr float STEP_FRAMES = 0.5f;
    static constexpr float MAX_UPDATE_FRAMES = 2.0f;
    // Frames past the fence line before a completed foal is held insideFenceDist behind it and
    // may turn again.
    static constexpr float SETTLE_FRAMES = 15.0f;
    static constexpr float HOME_X = 67.8192f;
    static constexpr float HOME_Y = 3362.49f;

    eHorseBoids();
    ~eHorseBoids() override;

    void restart() override;
    void update(eAnimate* animation) override;

    // One update of dt frames: the steps the time allows, then the placement.
    void herd(float dt);

    // Script interface.
    void setInitialState(int state) { getBoid().animationState = state; }
    void setInitialVelocity(float speed);
    bool isFoalCompleted() { return getBoid().completed; }
    int getNumFoals();
    int getMaxNumFoals();
    void notifyStopped(bool on) { paddock().stopped = on; }

    float timeBeyondFence() const noexcept { return _timeBeyondFence; }
    float timeAccumulator() const noexcept { return _timeAccumulator; }
    // Steps taken by the last update (tests and benchmarks).
    int lastStepCount() const noexcept { return _lastSteps; }

    // The gate (its posts fence1 and fence2; the fence line is y = fence1.y) and the stopped flag,
    // shared by every foal.
    struct Paddock {
        ePoint2 fence1{-5000.0f, -5000.0f};
        ePoint2 fence2{5000.0f, 5000.0f};
        ePoint2 autoAreaMin{-5000.0f, -5000.0f};
        ePoint2 autoAreaMax{5000.0f, 5000.0f};
        float insideFenceDist = 0.0f;
        bool stopped = true;
    };

    static Paddock& paddock();
    static void readSettings();

    static int meta(eObject* object, eMsg* msg);

private:
    struct Mate {
        ePoint3 position;
        ePoint3 direction;
        bool predator;
        bool completed;
        std::uint32_t classId;
    };

    // What one update gathers from the table before its steps.
    struct Surroundings {
        bool hasPredator = false;
        ePoint3 predatorPosition{0.0f, 0.0f, 0.0f};
        ePoint3 away{0.0f, 0.0f, 0.0f};
        std::vector<Mate> mates;
    };

    // One step at the working position; false ends the update without placement.
    bool step(eBoidRecord& me, ePoint3& position, const Surroundings& around);
    void place(ePoint3 position, const eBoidRecord& me);

    float _timeBeyondFence = 0.0f;
    float _fixedHeight = 0.0f;
    int _lastSteps = 0;
    Surroundings _around;
};
