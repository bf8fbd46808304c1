// Small motion gadgets that level scripts start and that report their end to the owner actor.
// eMoveTo flies its owner (a collected item) to its collector, the hero or the observer, shrinking
// on the way, and sends "targetReached". eGoUpAndDown throws its owner straight up and lets it
// fall back, then sends "stopped". eGravitation drops its owner to the floor below, with an
// optional ground shadow that stays behind and fades. eFloatObject makes a raft sink, tilt and bob
// under the actors standing on it; an actor that leaves the scene or is disabled while on it
// counts as stepped off. Times are frames of the owner's animation step. Main thread only.
#pragma once

#include "gadgets/actor/scene_actor_ref.h"
#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/math/srp.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <vector>

class ePivot;

class eMoveTo : public Gadget {
    E_CLASS(eMoveTo)

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    bool isReplicated() const override { return false; }

    void start();
    // The collector of the owner's power-up, else the hero, else the observer; null when none.
    eTransform* target();

    static int meta(eObject* object, eMsg* msg);

    float maxTime = 50.0f;
    float elapsed = 0.0f;
    float initialVelocity = 100.0f;
    float endVelocity = 0.0f;
    float notifyDistance = 20.0f;
    float startDistance = 0.0f;
    float moveToZOffset = 50.0f;
    float minDistScale = -1.0f;
    bool useDistanceScale = false;
    bool allowOscilation = true;
    bool active = false;
    bool started = false;

private:
    void finish();
};

class eGoUpAndDown : public Gadget {
    E_CLASS(eGoUpAndDown)

    Actor* begin(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;

    void startActivity();

    static int meta(eObject* object, eMsg* msg);

    bool active = false;
    float startVelocity = 30.0f;
    float gravity = -1.0f;
    float elapsed = 0.0f;
    float maxTime = 40.0f;
    ePoint3 startPosition{0.0f, 0.0f, 0.0f};
};

class eGravitation : public Gadget {
    E_CLASS(eGravitation)

    eGravitation();
    ~eGravitation() override;

    Actor* begin(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void onStateEnter(State*) override {}
    void update(eAnimate* animation) override;
    void restart() override;

    static int meta(eObject* object, eMsg* msg);

    float verticalSpeed = 0.0f;
    bool useGravitation = true;
    float startSpeed = 0.0f;
    float gravityFactor = 5.0f;
    bool isOnTheFloor = false;
    bool useWorldSRP = false;
    bool castShadow = false;
    eString shadowMesh;
    float shadowScale = 1.0f;
    eSRP shadowSRP = eSRP::identity();
    bool useProps = true;
    float msgStartSpeed = 0.0f;
    float msgGravityFactor = 0.0f;
    float shadowFade = 1.0f;
    eRef<ePivot> shadowPivot;
    bool ignoreFloor = false;

private:
    void createShadow(Actor* owner);
    // The mesh under the shadow pivot whose alpha fades.
    eNode* _shadowNode = nullptr;
};

class eFloatObject : public Gadget {
    E_CLASS(eFloatObject)

    eFloatObject();
    ~eFloatObject() override;

    Actor* begin(Actor* owner, State* state) override;
    void onStateEnter(State* entered) override;
    void update(eAnimate* animation) override;
    void restart() override;

    void steppedOnto(Actor* actor, float verticalVelocity);
    void steppedOut(Actor* actor);
    int standingCount() const { return int(standing.size()); }

    static int meta(eObject* object, eMsg* msg);

    float phaseTime = 0.0f;
    float waveTime = 0.0f;
    ePoint3 restPosition{0.0f, 0.0f, 0.0f};
    bool sinking = false;
    bool rising = false;
    float amplitude = 0.0f;
    float phaseBase = 0.0f;
    float phaseLength = 0.0f;
    float sinceLeft = 0.0f;
    float sinkSpeed = 1.0f;
    float bobbing = 0.0f;
    eQuat restRotation = eQuat::identity();
    bool occupied = false;
    bool settled = false;
    float fallDownInertiaTime = 10.0f;
    float totalTime = 100.0f;
    float numCycles = 3.0f;
    float dumpWave = 0.003f;
    float objectLength = 150.0f;
    float downAngleInterpolation = 0.05f;
    float upAngleInterpolation = 0.05f;
    float deep = 18.0f;
    float emergeTime = -1.0f;
    float weight = 1.0f;
    ePoint3 prevAverage{0.0f, 0.0f, 0.0f};
    // Held so that an actor gone from the scene reads as none instead of a freed pointer.
    std::vector<eSceneActorRef> standing;

private:
    // Actors that left the scene or were disabled step off.
    void dropGone();
};
