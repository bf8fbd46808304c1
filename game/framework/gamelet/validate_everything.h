// eValidateEverything: one pass over a freshly loaded scene that puts it into its start state
// (world transforms from local ones, pivots back at their initial transform, collision boxes in
// place, static transform controllers baked away) and decides which nodes carry eNode::UPDATE,
// i.e. which ones the per-frame update visits. Problems are printed on the console and the pass
// goes on. Each visit takes (node, parent world transform, force) and answers whether the node
// needs updating every frame; force is true when an ancestor already does. Main thread only.
#pragma once

#include "lang/math/srp.h"

class Actor;
class eActionTable;
class eBillboard;
class eBoxZone;
class eGeometry;
class eGroup;
class eNode;
class eObserver;
class ePivot;
class eProxy;
class eTransform;
class eXRefManager;

class eValidateEverything {
public:
    virtual ~eValidateEverything() = default;

    // The entry: the root becomes the pivot the pass started at and is always updated.
    virtual void validate(ePivot* node);
    // A leaf needs updating when something fades it or something else holds it too.
    virtual bool isReferenced(eNode* node);
    // The world-space collision box from the local box; false without a collision box.
    virtual bool updateCollisionBox(eGeometry* node, const eSRP& world);
    virtual bool visitSphNode(eGeometry* node, const eSRP& world, bool force);
    virtual bool visitCylNode(eGeometry* node, const eSRP& world, bool force);
    virtual bool visitGeometry(eGeometry* node, const eSRP& world, bool force);
    // Camera actions of the zone's tables, then its world collision box; always true.
    virtual bool visitBoxZone(eBoxZone* zone, const eSRP& world, bool force);
    virtual void redirectCameraActions(eActionTable& table);
    // A controller that does not animate is replaced by its value at time 0; true when one animates.
    virtual bool bakeStaticController(eTransform* node);
    virtual bool visitPivot(ePivot* node, const eSRP& world, bool force);
    virtual bool visitActor(Actor* node, const eSRP& world, bool force);
    virtual bool visitObserver(eObserver* node, const eSRP& world, bool force);
    virtual bool visitDrawProxy(eNode* node, const eSRP& world, bool force);
    virtual bool visitWSGroup(eGroup* node, const eSRP& world, bool force);
    virtual bool visitSndEmiter(eTransform* node, const eSRP& world, bool force);
    virtual bool visitLight(eNode* node, const eSRP& world, bool force);
    virtual bool visitParticleEmiter(eGroup* node, const eSRP& world, bool force);
    virtual bool visitBillboard(eBillboard* node, const eSRP& world, bool force);
    virtual bool visitTransform(eTransform* node, const eSRP& world, bool force);
    virtual bool visitBezierSplineNode(eNode* node, const eSRP& world, bool force);
    virtual bool visitProxy(eProxy* node, const eSRP& world, bool force);
    virtual bool visitPlainNode(eNode* node, const eSRP& world, bool force);
    virtual bool visitXRefProxy(eNode* node, const eSRP& world, bool force);
    virtual bool visitXRefManager(eXRefManager* node, const eSRP& world, bool force);
    virtual bool visitAnimBillboardProxy(eNode* node, const eSRP& world, bool force);
    virtual bool visitModelProxy(eNode* node, const eSRP& world, bool force);
    virtual bool visitNaviMesh(eNode* node, const eSRP& world, bool force);
    // Dispatches every child by its class, sets or clears its UPDATE flag by the answer.
    virtual bool visitGroup(eGroup* group, const eSRP& world, bool force);

    ePivot* root = nullptr;
};

// Runs one pass from the scene root (the level loader's compile phase).
void validateEverything(ePivot* root);
