// eMagnet: the magnet weapon of the multiplayer minigames, carried by a hero. Every update it
// reaches forward from the hero to the first obstacle (at most REACH) and bends its trunk, seven
// nodes of the last egg of its pool, behind the movement. While the hero's multiplayer manager
// holds the magnet active, on the deciding machine, eMagnetIA finds the actors in the hero's cone:
// thrown weapons hear "dissarm", medals touch the hero; and every DRAIN_PERIOD seconds other
// heroes in the cone and in reach are drained. Main thread only.
#pragma once

#include "engine/scene/nodes/isect_actions.h"
#include "lang/math/point.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"

#include <vector>

class eALBox;
class eEggsFactory;
class eExtraPosMultiCtrl;
class eTransform;
class ePowerUpManagerMP;

// The magnet's sphere query: only actors in the owner's cone are considered; medals are met as
// contacts of the owner, thrown weapons are gathered to be disarmed.
class eMagnetIA : public eSphereIsectAction {
public:
    eMagnetIA(const ePoint3& centre, float radius, Actor* owner);

    int visitActor(ePivot* actor) override;
    // Everything that is not part of an actor is skipped.
    int visitNode(eNode* node) override;
    int visitGroup(eGroup* node) override;
    int visitTransform(eTransform* node) override;
    int visitPivot(ePivot* node) override;
    int visitTriMesh(eTriMesh* node) override;
    int visitCylNode(eCylNode* node) override;
    int visitSphNode(eSphNode* node) override;
    int visitForest(eForest* node) override;
    int visitForestInstance(eForest* node, int instance) override;
    int visitNPCMap(eNode* map) override;

    // Sent after the run, so that no handler changes the colliders mid-query.
    std::vector<Actor*> disarmed;

private:
    Actor* _owner;
    bool _inActor = false;
};

class eMagnet : public Gadget {
    E_CLASS(eMagnet)

    static constexpr int MAX_PLAYERS = 8;
    static constexpr int TRUNK_NODES = 7;
    static constexpr float REACH = 700.0f;
    static constexpr float RAISE = 64.0f;
    static constexpr float CONE_DEGREES = 30.0f;
    static constexpr float DRAIN_PERIOD = 5.0f;
    static constexpr int TRACE_KIND = 56;

    eMagnet();
    ~eMagnet() override;

    Actor* begin(Actor* owner, State* state) override;
    void restart() override;
    void update(eAnimate* animation) override;
    bool wantsScriptUpdate() override { return true; }

    // One update dt seconds long.
    void step(float dt);
    // How far the magnet reaches ahead of its owner: REACH when nothing is in the way.
    virtual float reach();
    // Bends the trunk for a reach of d.
    void moveTrunk(float d);
    // Whether x lies within CONE_DEGREES of o's facing, seen from above.
    static bool inCone(const Actor* o, const Actor* x);

    static int meta(eObject* object, eMsg* msg);

    ePowerUpManagerMP* managers[MAX_PLAYERS] = {};
    int myIndex = -1;
    float cooldown = 0.0f;
    Gadget* extraAlbox = nullptr;
    Gadget* eggsFactory = nullptr;
    std::vector<eTransform*> trunkNodes;
    std::vector<eRef<eExtraPosMultiCtrl>> trunkControllers;

private:
    eALBox* queryBox() const;
    void attract(float d, float dt);
};
