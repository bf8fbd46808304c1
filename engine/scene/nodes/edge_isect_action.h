// eEdgeIsectAction: finds an edge the asker can grab among the segments of edge nodes (eGeoEdge).
// The asker places a grab disc of radius at position, turned by rotation and shifted by offset in
// its own frame; an edge is grabbed when it crosses the disc's plane (x = 0 of that frame) within
// the radius and spans the band from x = -10 to x = 10. The first edge grabbed ends the walk.
// Meshes and actors are not walked. While the collision debug display is on, a query over a box's
// colliders leaves its grab disc to be drawn with the frame (drawGrabDiscs). Main thread only; the
// action lives on its asker's stack.
#pragma once

#include "engine/scene/core/isect_action.h"
#include "lang/math/quat.h"

class eSceneDraw;

class eEdgeIsectAction : public eIsectAction {
public:
    eEdgeIsectAction() = default;

    int visitTriMesh(eTriMesh* node) override;
    int visitActor(ePivot* actor) override;
    int visitGeoEdge(eGeoEdge* node) override;
    eBox3 queryBounds() const override;
    // The disc first, while the collision debug display is on; then the base query.
    bool iterateColliders(eALBox* box) override;

    float radius = 0.0f;
    ePoint3 position{0.0f, 0.0f, 0.0f};
    // In the action's frame.
    ePoint3 offset{0.0f, 0.0f, 0.0f};
    eQuat rotation = eQuat::identity();

    // In the space of the edge node.
    ePoint3 grabPoint{0.0f, 0.0f, 0.0f};
    ePoint3 edgeA{0.0f, 0.0f, 0.0f};
    ePoint3 edgeB{0.0f, 0.0f, 0.0f};
    // World, horizontal, facing the asker.
    ePoint3 edgeNormal{0.0f, 0.0f, 0.0f};
    eNode* edgeNode = nullptr;
    bool found = false;

private:
    bool testEdge(eGeoEdge* node, const eSRP& world, const ePoint3& a, const ePoint3& b);
};

// The grab discs the queries left since the last call: 30 yellow segments each, a circle of the
// radius in the plane x = 0 of the action's frame, at its position. Drawn in world space, then
// forgotten.
void drawGrabDiscs(eSceneDraw& context);
// The discs waiting to be drawn.
int pendingGrabDiscs() noexcept;
