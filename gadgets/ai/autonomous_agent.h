// Destinations for walking characters: level scripts register named targets (nodes on the navigation
// meshes) with "theAAManager"; a character's eAutonomusAgent asks for a free, reachable target of a
// name, sends its actor "trackerGoto" with the node and "targetReached" once the script reports
// arrival. Targets can be locked so that two characters do not pick the same one. A target whose
// node leaves the scene leaves the list. Main thread only.
#pragma once

#include "engine/scene/core/transform.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <vector>

class eGroupNavigation;

class eAATarget : public eRefCounter {
public:
    eAATarget(const eString& name, eTransform* node);
    eString name;
    // Held counted so that a node that leaves the scene is never read after it was freed.
    eRef<eTransform> node;
    bool locked = false;
};

class eAutonomusAgentManager : public Gadget {
    E_CLASS(eAutonomusAgentManager)

    eAutonomusAgentManager();

    void update(eAnimate*) override {}
    void restart() override { _targets.clear(); }

    void addTarget(eString name, eTransform* node);
    void registerAgent(Actor* agent);
    void empty();
    // A free target of the name, drawn at random; null when none.
    eAATarget* pick(const eString& name);
    int targetCount();
    // Tests install their own; null puts the navigation world back.
    void setNavigation(eGroupNavigation* navigation) { _navigation = navigation; }
    eGroupNavigation& navigation();

    static int meta(eObject* object, eMsg* msg);

private:
    // Drops the targets whose node has left the scene.
    void prune();
    std::vector<eRef<eAATarget>> _targets;
    std::vector<Actor*> _agents;
    eGroupNavigation* _navigation = nullptr;
};

extern eAutonomusAgentManager theAAManager;

class eAutonomusAgent : public Gadget {
    E_CLASS(eAutonomusAgent)

    void update(eAnimate*) override {}
    void restart() override { _target = nullptr; }

    bool goToTarget(eString name);
    void lockTarget();
    void unlockTarget();
    void destinationReached();
    bool isPending() const noexcept { return _pending; }
    eAATarget* target() const noexcept { return _target.get(); }

    static int meta(eObject* object, eMsg* msg);

private:
    bool _pending = false;
    eRef<eAATarget> _target;
};
