// eIsectAction: the visitor behind every spatial query. A node's accept calls the one operation of
// its kind (double dispatch); the action carries the asker's collision kind, the node it ignores
// and the flags that steer the walk, and notes hits in hitInNode (per collider) and hit (per run).
// Groups, transforms and pivots pass the action to their children, actors offer their collision
// gadgets first; what a hit means is the descendants' business (onHit, onTriHit). A query lives on
// its asker's stack for one run or a few; it allocates nothing. Main thread only.
#pragma once

#include "lang/math/box.h"
#include "lang/math/plane.h"
#include "lang/math/point.h"
#include "lang/math/srp.h"

#include <cstdint>

class eALBox;
class eCylNode;
class eForest;
class eGeoEdge;
class eGeometry;
class eGroup;
class eNode;
class ePivot;
class eSphNode;
class eTransform;
class eTriMesh;

class eIsectAction {
public:
    // A hit of a shape at point.
    virtual int onHit(const ePoint3& point);
    // A hit at p (in the space of the node at hand) on triangle reference tri of mesh (bit
    // 0x40000000 kept: second and third vertex swapped; -1 for shapes). 1 leaves the geometry at
    // hand, 2 ends the walk.
    virtual int onTriHit(const ePoint3& p, eTriMesh* mesh, int tri, const ePlane& plane);

    virtual int visitNode(eNode* node);
    virtual int visitGeometry(eGeometry* node);
    virtual int visitGeoEdge(eGeoEdge* node);
    virtual int visitTriMesh(eTriMesh* node);
    // The children in order; a child owning a collision box is a collider of its own, reached
    // through the broad phase, and is skipped.
    virtual int visitGroup(eGroup* node);
    virtual int visitTransform(eTransform* node);
    virtual int visitPivot(ePivot* node);
    // An actor (the class lives above this library): its collision gadgets, then its subtree when
    // none answered 1 or 2; the touch report speaks of this actor alone.
    virtual int visitActor(ePivot* actor);
    virtual int visitCylNode(eCylNode* node);
    virtual int visitSphNode(eSphNode* node);
    virtual int visitForest(eForest* node);
    // One tree of a forest: its shared collision shape placed at the tree.
    virtual int visitForestInstance(eForest* node, int instance);
    // An NPC map (the class lives above this library): a plain node.
    virtual int visitNPCMap(eNode* map);
    // A scripted collision shape of owner: a sphere (height below 0) or an upright cylinder
    // standing on centre. An answer of 1 or 2 ends the search.
    virtual int visitCollisionShape(eNode* owner, const ePoint3& centre, float radius, float height);
    // A scripted collision mesh of owner: the triangles of mesh, placed by the transform above it.
    virtual int visitCollisionMesh(eNode* owner, eTriMesh* mesh);

    // Runs the action over the box's colliders in list order; the first collider hit ends the run
    // unless findAll. Answers hit.
    virtual bool iterateColliders(eALBox* box);
    // The query's bounds in world space; empty here.
    virtual eBox3 queryBounds() const;
    // localBox from queryBounds carried into the space of nodeSRP.
    virtual void updateLocalBounds();
    // Whether localBox overlaps the box (strictly).
    virtual bool boxOverlap(const ePoint3& minimum, const ePoint3& maximum) const;
    // 0 visits the node, 1 skips it: disabled, ignored, colliding with nothing or excluded by kind.
    virtual int filterNode(eNode* node) const;
    virtual int filterActor(ePivot* actor) const;
    virtual int filterGroup(eGroup* group) const;
    // Filters the shape node and carries the query into its space; 0 when it goes on.
    virtual int enterShapeNode(eNode* node);

    void setCollisionKind(int kind) noexcept { kindBits = std::uint32_t(kind); }
    void setTouchListener(eNode* node) noexcept { touchListener = node; }
    void setNodeTransform(const eSRP& srp) noexcept { nodeSRP = srp; }
    bool hasHit() const noexcept { return hit; }
    void clear() noexcept {
        hit = hitInNode = false;
        currentActor = nullptr;
    }
    // Tells the listener's box whether node touches it (only for the actor being visited, if any).
    void notifyTouch(eNode* node);

    // The program-wide count of collider runs, shown and cleared by the statistics page.
    static int& colliderIterations();

    // Every candidate is visited when set, else the walk ends in the first collider hit.
    bool findAll = false;
    bool hit = false;
    bool hitInNode = false;
    // The query's bounds in the space of the node at hand.
    eBox3 localBox{ePoint3(0.0f, 0.0f, 0.0f), ePoint3(0.0f, 0.0f, 0.0f)};
    // The world transform of the node at hand.
    eSRP nodeSRP = eSRP::identity();
    eNode* touchListener = nullptr;
    std::uint32_t kindBits = 0;
    // Never visited (as a rule the asker).
    eNode* ignoredNode = nullptr;
    ePivot* currentActor = nullptr;
    eALBox* currentColliderBox = nullptr;
    // Every collision gadget of an actor is offered, not only those answering the hero.
    bool includeAllGadgets = false;

protected:
    eIsectAction() = default;
    ~eIsectAction() = default;

    // Whether a collider whose collision box is this can still change the result; all can here.
    virtual bool canImprove(const eBox3& colliderBox) const;
};
