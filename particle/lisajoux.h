// eLisajoux: sparkles that rise from an object, swirl along Lissajous-like curves while they home
// in on a target (the hero by default) and fade away. Begin prepares a pool of numCurves groups of
// numCurveXforms particle nodes in a scene group of their own (which stays after end); every
// "attachTo" launches the next group of the pool from a node. Runs after every world sub-step.
// Main thread only.
#pragma once

#include "engine/app/application.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>
#include <vector>

class eGroup;
class eNode;
class eTransform;

class eLisajouxInstace : public eRefCounter {
public:
    std::vector<eRef<eTransform>> nodes;
    float time = 0.0f;
    float active = 0.0f;
    float phase = 0.0f;
    eTransform* source = nullptr;
    std::uint8_t finishing = 0;
};

class eLisajoux : public Gadget, public ePostUpdateCallback {
    E_CLASS(eLisajoux)

    enum TimeBase { TIME_LINEAR = 0, TIME_SQUARE = 1, TIME_SINF = 2 };

    eLisajoux() = default;
    ~eLisajoux() override;

    // The gadget itself: the pool is shared.
    eObject* clone(eCloner&) override { return this; }
    // Target cleared; the pool is built only once.
    Actor* begin(Actor* owner, State* state) override;
    // The pool is dropped (its nodes stay in the holder).
    void end(Actor* owner, State* state) override;
    void onStateEnter(State*) override {}
    void update(eAnimate*) override {}
    // Every instance idle and its nodes switched off.
    void restart() override;
    void onPostUpdate() override;

    virtual void curveOffset(ePoint3& out, float time, int node, float phase);

    // The pool of instances of particle under the scene's holder group.
    void buildPool(eNode* particle);
    // The next instance flies from the node; nothing without a pool.
    void attachTo(eTransform* node);
    // w from the instance's progress d (clamped to 1 by the caller) by timeBase.
    float ease(float d) const;
    // One sub-step of step frames.
    void step(float frames);

    static int meta(eObject* object, eMsg* msg);

    std::vector<eRef<eLisajouxInstace>> instances;
    eRef<eGroup> holder;
    eString particleName{"eLisajoux particle name is invalid"};
    std::int32_t numCurves = 3;
    std::int32_t numCurveXforms = 2;
    float rx = 48.0f;
    float ry = 48.0f;
    float rz = 48.0f;
    float timeScale = 4.0f;
    float goUp = 0.0f;
    float scale = 1.0f;
    std::int32_t next = 0;
    std::int32_t timeBase = TIME_SQUARE;
    Actor* target = nullptr;
    std::uint8_t following = 0;
};
