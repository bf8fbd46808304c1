// Egg targets: what throwers aim at. A target gadget sits on an actor (or on one of its bones),
// joins the process-wide registry the throwers read, tells where to aim (the node's position plus
// an offset), carries a priority, and remembers whether a thrower chose it and whether an egg is on
// its way. A target is disabled after every restart until its script enables it; a current target
// stops being current maxCurrentTime frames after it was chosen. eWaterTarget behaves the same;
// eGloveTarget also keeps the egg last thrown at it. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eNode;

class eEggTarget : public Gadget {
    E_CLASS(eEggTarget)

    eEggTarget();
    ~eEggTarget() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void update(eAnimate* animation) override;
    void restart() override;

    virtual void setCurrentTarget(bool on);
    virtual void setAimedAt(bool on);
    virtual void onEggThrown(Actor* egg);
    virtual Actor* getThrownEgg();
    virtual ePoint3 getAimPoint();

    // Advances the current-target clock by dt frames.
    void advance(float dt);
    void setEnabled(bool on);
    void setInvisible();
    eNode* node() const noexcept { return _node; }

    // The registered targets, in the order they joined.
    static const eArray<eEggTarget*>& registry();

    static int meta(eObject* object, eMsg* msg);

    std::uint8_t isCurrent = 0;
    std::uint8_t isAimedAt = 0;
    float currentTime = 0.0f;
    float maxCurrentTime = 5.0f;
    ePoint3 offset{0.0f, 0.0f, 0.0f};
    std::uint8_t offsetInLocal = 0;
    eString boneName;
    float priority = 1.0f;
    bool targetHorizontaly = true;
    std::uint8_t enabled = 0;

private:
    eNode* _node = nullptr;
    bool _registered = false;
};

class eWaterTarget : public eEggTarget {
    E_CLASS(eWaterTarget)

    static int meta(eObject* object, eMsg* msg);
};

class eGloveTarget : public eWaterTarget {
    E_CLASS(eGloveTarget)

    void restart() override;
    void onEggThrown(Actor* egg) override;
    Actor* getThrownEgg() override { return thrownEgg; }

    static int meta(eObject* object, eMsg* msg);

    Actor* thrownEgg = nullptr;
};
