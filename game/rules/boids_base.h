// eBoidsBase: makes its actor a member of a flock. Every member is entered into one shared boid
// table at begin (holding a reference to the actor) and leaves it at end, the last record taking
// its place; the table holds the moving state the flocking rules read and write. The gadget keeps
// the rules' tuning and the script orders; its own update does nothing. The flocking area comes
// from the level's settings ("mapMin", "mapMax") whenever the class declares its script
// interface. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>
#include <type_traits>

struct eBoidRecord {
    eRef<Actor> actor;
    float speed = 0.0f;
    ePoint3 direction{0.0f, 0.0f, 0.0f};
    bool predator = false;
    bool completed = false;
    bool paused = false;
    // 1 stand, 2 walk, 3 run: the state last announced to the actor's script.
    int animationState = 1;
    // 0 none, 1 standby, 2 walk, 3 run.
    int command = 0;
    int index = 0;
    std::uint32_t classId = 0;
};

template <>
struct eRelocatable<eBoidRecord> : std::true_type {};

class eBoidsBase : public Gadget {
    E_CLASS(eBoidsBase)

    enum : int { STAND = 1, WALK = 2, RUN = 3 };
    enum : int { NO_COMMAND = 0, STANDBY = 1 };

    eBoidsBase();
    ~eBoidsBase() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override;

    // The owner's record; fatal when it has none.
    eBoidRecord& getBoid();

    // Script interface.
    void run() { getBoid().command = RUN; }
    void walk() { getBoid().command = WALK; }
    void standby() { getBoid().command = STANDBY; }
    void pause();

    // The area in which flocks move, shared by every member.
    struct Area {
        ePoint2 mapMin{-5000.0f, -5000.0f};
        ePoint2 mapMax{5000.0f, 5000.0f};
    };

    static eArray<eBoidRecord>& table();
    static Area& area();
    // Reads the flocking area from the level's settings.
    static void readSettings();

    static int meta(eObject* object, eMsg* msg);

    // Script properties, in the order scripts see them.
    bool predator = false;
    float minPredatorEscapeDistance = 1000.0f;
    float velocityRun = 20.0f;
    float velocityWalk = 5.0f;
    float separation = 350.0f;
    float cohesion = 0.9f;
    float alignment = 0.3f;
    float predatorFactor = 0.5f;
    float boundInfluence = 1024.0f;
    float dirInterpolationFactor = 0.1f;
    float rotationInterpolationFactor = 0.001f;
    float velocityInterpolationFactorEasy = 0.1f;
    float velocityInterpolationFactorAfraid = 0.1f;
    float randomFactor = 0.1f;
    float mateDistance = 400.0f;

protected:
    // Frames not yet consumed by flocking steps.
    float _timeAccumulator = 0.0f;
    ePoint3 _previousPosition{0.0f, 0.0f, 0.0f};
};
