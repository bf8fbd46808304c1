/*
 * Keeps the list of named destinations and lets agents walk to them. Targets enter through
 * addTarget, which checks them against the navigation boundary; goToTarget picks one, tests that
 * it can be reached and messages the actor. The script then calls destinationReached, which
 * answers with targetReached. Locking is a separate step that the script takes itself.
 */
#include "gadgets/ai/autonomous_agent.h"

#include "engine/scene/core/transform.h"
#include "gadgets/ai/group_manager.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "lang/random.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cmath>
#include <cstdio>

E_TABLE_CLASS_RECORD(eAutonomusAgentManager, Gadget, eCreateNothing, eAutonomusAgentManager::meta);
E_TABLE_CLASS_RECORD(eAutonomusAgent, Gadget, eCreate<eAutonomusAgent>, eAutonomusAgent::meta);

eAutonomusAgentManager theAAManager;

namespace {

eGroupNavigation theNavigation;

} // namespace

eAATarget::eAATarget(const eString& targetName, eTransform* targetNode)
    : name(targetName), node(targetNode) {}

eAutonomusAgentManager::eAutonomusAgentManager() {
    setName(eString("theAAManager"));
}

// An installed navigation takes precedence over the one shared by this module.
eGroupNavigation& eAutonomusAgentManager::navigation() {
    return _navigation ? *_navigation : theNavigation;
}

// Accepts a node only if the boundary point for it has the same x and y and lies at a fitting
// height. With the boundary at z 0, a node at z 100 gives H = |0 + 64 - 100| = 36 and passes,
// while one at z 600 gives 536 and is refused with a printed line. Several targets may share a
// name; pick chooses among them.
void eAutonomusAgentManager::addTarget(eString name, eTransform* node) {
    if (!node)
        return;
    const ePoint3 p = node->getWorldSRP().position;
    ePoint3 q = p;
    navigation().boundaryPoint(p, q);
    float r = distance2D(q, p);
    float h = std::fabs(q.z + 64.0f - p.z);
    if (r == 0.0f && h < 512.0f) {
        _targets.emplace_back(new eAATarget(name, node));
        return;
    }
    std::printf(" Navi point %s is out of boundaty ! R = %.1f, H = %.1f\n", node->getName().c_str(),
                double(r), double(h));
}

void eAutonomusAgentManager::registerAgent(Actor* agent) {
    _agents.push_back(agent);
}

// An agent that still holds a target keeps it alive through its own counted reference.
void eAutonomusAgentManager::empty() {
    _targets.clear();
    _agents.clear();
}

// The counted reference keeps a removed node alive, so the missing parent is what shows that it
// left the scene. Must run before the list is counted or searched.
void eAutonomusAgentManager::prune() {
    std::erase_if(_targets, [](const eRef<eAATarget>& t) { return !t->node || !t->node->getParent(); });
}

int eAutonomusAgentManager::targetCount() {
    prune();
    return int(_targets.size());
}

eAATarget* eAutonomusAgentManager::pick(const eString& name) {
    prune();
    std::vector<eAATarget*> free;
    for (const eRef<eAATarget>& t : _targets)
        if (t->name == name && !t->locked)
            free.push_back(t.get());
    if (free.empty())
        return nullptr;
    // The draw is cut to a whole number and reduced to the list size: 0.5 gives 49999, which with
    // 3 free targets is index 1. Without a free target no random number is drawn.
    auto index = std::size_t(std::uint32_t(randFloat() * 99999.0f)) % free.size();
    return free[index];
}

int eAutonomusAgentManager::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<eAutonomusAgentManager>(e, "addTarget", &eAutonomusAgentManager::addTarget, ST_VOID,
                                                 {ST_STR, ST_NODE});
        enumNativeMethod<eAutonomusAgentManager>(e, "registerAgent", &eAutonomusAgentManager::registerAgent,
                                                 ST_VOID, {ST_ACTOR});
        enumNativeMethod<eAutonomusAgentManager>(e, "empty", &eAutonomusAgentManager::empty, ST_VOID, {});
    }
    return Gadget::typeInfo.handler()(object, msg);
}

// On failure the former target and the pending flag stay as they were. Success does not lock the
// target, so another agent can pick it until lockTarget is called.
bool eAutonomusAgent::goToTarget(eString name) {
    Actor* me = owner();
    eAATarget* chosen = theAAManager.pick(name);
    if (!chosen || !me)
        return false;
    if (!theAAManager.navigation().canReach(me->getWorldSRP().position,
                                            chosen->node->getWorldSRP().position)) {
        std::printf(" Cant reach target %s\n", chosen->node->getName().c_str());
        return false;
    }
    sendMsg(me, "trackerGoto", chosen->node.get());
    _target = chosen;
    _pending = true;
    return true;
}

void eAutonomusAgent::lockTarget() {
    if (_target)
        _target->locked = true;
}

// Also forgets the target, so a destinationReached that comes later sends nothing.
void eAutonomusAgent::unlockTarget() {
    if (_target)
        _target->locked = false;
    _target = nullptr;
}

// After the first report _pending is false, so a script may repeat the call without sending the
// event again.
void eAutonomusAgent::destinationReached() {
    if (!_target || !_pending || !owner())
        return;
    sendMsg(owner(), "targetReached");
    _pending = false;
}

int eAutonomusAgent::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<eAutonomusAgent>(e, "goToTarget", &eAutonomusAgent::goToTarget, ST_BOOL, {ST_STR});
        enumNativeMethod<eAutonomusAgent>(e, "lockTarget", &eAutonomusAgent::lockTarget, ST_VOID, {});
        enumNativeMethod<eAutonomusAgent>(e, "unlockTarget", &eAutonomusAgent::unlockTarget, ST_VOID, {});
        enumNativeMethod<eAutonomusAgent>(e, "destinationReached", &eAutonomusAgent::destinationReached,
                                          ST_VOID, {});
        e->enumEvent("targetReached", nullptr);
    }
    return Gadget::typeInfo.handler()(object, msg);
}
