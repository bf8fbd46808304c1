// Intersection queries of a sphere or an upright cylinder against the colliders of a node's
// collision box. Each collider node is offered the query (eNode::accept): plain nodes are
// tested by their collision box, scripted collision shapes by their own extent. The first hit
// ends the query unless find-all is on; with a touch listener every hit node is reported to
// the listener's box as touching. Collision meshes are tested triangle by triangle. Main thread
// only; a query lives on its caller's stack.
#pragma once

#include "engine/scene/core/traversal.h"
#include "lang/math/point.h"

#include <cstdint>

class eALBox;
class eNode;

// Shape-node and collision-gadget tests made by sphere queries since start or the last reset: a
// figure for the frame statistics.
std::int32_t sphereNodeTestCount() noexcept;
void resetSphereNodeTestCount() noexcept;

class eShapeIsectAction : public eIsectAction {
public:
    void setFindAll(bool on) noexcept { findAll = on; }
    // Offers every collider of box the query; stops at the first hit unless find-all is on. Hits
    // add up over runs.
    bool iterateColliders(eALBox* box) override;
    int hitCount() const noexcept { return _hits; }

    int visitNode(eNode* node) override;
    int visitGroup(eGroup* node) override;
    int visitTransform(eTransform* node) override;
    int visitPivot(ePivot* node) override;
    // The actor's collision gadgets; an actor without any is tested by its box.
    int visitActor(ePivot* actor) override;
    // Exact: sphere against the oriented cylinder or the sphere (scaled by the node's world scale);
    // cylinder against the cylinder both ways, or against the sphere of the unscaled radius.
    int visitCylNode(eCylNode* node) override;
    int visitSphNode(eSphNode* node) override;
    int visitCollisionShape(eNode* owner, const ePoint3& centre, float radius, float height) override;
    // Exact against the triangles the mesh's AABB tree leaves near the shape; each touched
    // triangle goes to onShapeTriangle.
    int visitCollisionMesh(eNode* owner, eTriMesh* mesh) override;
    // The shape's box in the world: a forest measures from it which trees to offer.
    eBox3 queryBounds() const override;

protected:
    // The queries of scripts meet every collision gadget.
    eShapeIsectAction(const ePoint3& position, float radius, float height)
        : _position(position), _radius(radius), _height(height) {
        includeAllGadgets = true;
    }
    ~eShapeIsectAction() = default;

    // A triangle of mesh (world corners) that the shape touches: by default a hit of owner that
    // ends the mesh. Below 0 goes on with the mesh's next triangle.
    virtual int onShapeTriangle(eNode* owner, eTriMesh* mesh, const ePoint3 (&corners)[3]);
    // Records a hit of node; 1 when the query stops there.
    int report(eNode* node);

    void setShape(const ePoint3& position, float radius) noexcept {
        _position = position;
        _radius = radius;
    }
    const ePoint3& shapePosition() const noexcept { return _position; }
    float shapeRadius() const noexcept { return _radius; }

private:
    int testBox(eNode* node);
    void countSphereTest() noexcept;
    bool entersShapeNode(eNode* node) const;

    ePoint3 _position;
    float _radius;
    // Below 0 for a sphere.
    float _height;
    int _hits = 0;
};

class eSphereIsectAction : public eShapeIsectAction {
public:
    eSphereIsectAction(const ePoint3& position, float radius) : eShapeIsectAction(position, radius, -1.0f) {}
};

// Upright along z; (x, y, z) is the midpoint of its axis.
class eCylinderIsectAction : public eShapeIsectAction {
public:
    eCylinderIsectAction(float radius, float height, float x, float y, float z)
        : eShapeIsectAction(ePoint3(x, y, z - height / 2.0f), radius, height) {}
};
