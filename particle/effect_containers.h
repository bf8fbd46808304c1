// Ready-made effect copies handed out on request, so nothing is loaded while the game runs.
//
// eAddFX keeps numCopies copies of an effect actor (an archive from "fx/", or an empty actor)
// parked disabled, and plays a free one at a node, on the ground below a node, at a placement or
// attached to a node. A copy is free while it is disabled; every play answers null when all copies
// are busy, and callers must check for it.
//
// eParticleManager keeps maxNumParticles copies of one emitter and, on each "attachTo", takes the
// next copy in turn (cutting the oldest effect short), hangs it under the group or places it in
// world space at the group, and restarts it.
//
// Both build their copies once, at their first begin, and keep the working-set growth that cost.
// Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/math/srp.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/gadgets/instance_container.h"

#include <cstdint>

class Actor;
class eGroup;
class eNode;
class eParticleEmiter;
class eTransform;

class eAddFX : public eInstanceContainer {
    E_CLASS(eAddFX)

    eAddFX();
    ~eAddFX() override;

    // One gadget serves every clone of its owner.
    eObject* clone(eCloner& cloner) override;
    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override {}
    // The owner's launch: every copy is made ready and parked.
    void restartSession() override;

    int getInstanceCount() const noexcept { return numCopies; }
    eString getInstanceDescription() const;

    // The first free copy under root, at srp; nothing when none is free.
    void playAtSRP(const eSRP& srp) override;
    Actor* firstFreeCopy() const;
    void prepareCopy(Actor* copy);
    void placeCopy(Actor* copy, const eSRP& srp);

    // The script methods; each play answers the copy, or null for a null node or no free copy.
    Actor* attachAndPlayAtNode(eTransform* node);
    Actor* playAtNode(eTransform* node);
    Actor* playAtGround(eTransform* node, eNode* collider);
    void reparentToNode(eTransform* node, Actor* copy);
    void disableTarget(Actor* copy);
    void finishTarget(Actor* copy);
    bool isActive(Actor* copy);

    static int meta(eObject* object, eMsg* msg);

    eArray<eRef<Actor>> copies;
    std::int32_t numCopies = 1;
    eGroup* root = nullptr;
    eString fxArName;
    eString rootName;
    bool applyPlaySRP = true;
    bool ignoreScale = false;
    eString nodeName;
    eString scriptName;

private:
    void buildCopies(Actor* owner);
};

class eParticleManager : public eInstanceContainer {
    E_CLASS(eParticleManager)

    eParticleManager();
    ~eParticleManager() override;

    // Managers alive now.
    static std::int32_t liveCount() noexcept;

    eObject* clone(eCloner& cloner) override;
    Actor* begin(Actor* owner, State* state) override;
    void onStateEnter(State*) override {}
    void update(eAnimate*) override {}
    void restart() override;

    int getInstanceCount() const noexcept { return maxNumParticles; }
    eString getInstanceDescription() const { return particleName; }

    // Plays the next copy at the group; sender guards a followed target.
    void attachTo(eGroup* group, eObject* sender);
    void killAll();

    static int meta(eObject* object, eMsg* msg);

    eArray<eRef<eParticleEmiter>> emitters;
    eArray<eRef<eTransform>> holders;
    eRef<eGroup> holderGroup;
    std::int32_t maxNumParticles = 3;
    eString particleName;
    std::int32_t next = 0;
    bool initialised = false;
    bool attachToSceneRoot = false;
    ePoint3 offset{0.0f, 0.0f, 0.0f};
    float scale = 1.0f;
    bool ignoreRotation = false;
    bool managerUpdate = false;
};
