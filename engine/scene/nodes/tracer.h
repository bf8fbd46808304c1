// Segment queries through collision geometry. eTracer carries a world-space segment into each
// mesh's space, walks the mesh's AABB tree and tests the triangles near the segment; a hit goes to
// onTriHit. eClosestDistanceTracer keeps the hit nearest to the segment's start (water surfaces
// never stop it) and hands each nearer one to onNearestHit. Queries run over the colliders of a
// collision box or over a node subtree; groups, transforms and meshes are walked, other node kinds
// are not. Main thread only; a tracer lives on its caller's stack for one query or a few.
#pragma once

#include "engine/scene/core/traversal.h"
#include "lang/math/box.h"
#include "lang/math/plane.h"
#include "lang/math/point.h"
#include "lang/math/srp.h"

#include <cstdint>

class eALBox;
class eGeoSet;
class eMaterial;
class eNode;
class eTriMesh;

// The vertex numbers and current positions of a triangle reference (the swap bit honoured); false
// when the triangle reaches outside the set's index list or positions.
bool getTriangleCorners(const eGeoSet& set, std::uint32_t reference, int vertices[3], ePoint3 corners[3]);

class eTracer : public eIsectAction {
public:
    void setCollisionKind(int kind) noexcept { kindBits = std::uint32_t(kind); }
    bool hasHit() const noexcept { return hit; }
    void clear() noexcept { hit = hitInNode = false; }
    // Runs the tracer over the colliders of box; answers whether anything was hit.
    bool iterateColliders(eALBox* box);
    // The segment from..to through node's subtree; the answer of the node's visit.
    int traceSegment(eNode* node, const ePoint3& from, const ePoint3& to);
    void resetStats() noexcept { tris = traces = objects = treeNodes = 0; }

    int visitTriMesh(eTriMesh* node) override;
    int visitGroup(eGroup* node) override;
    int visitTransform(eTransform* node) override;
    int visitPivot(ePivot* node) override;
    // The segment against the node's shape in its own space; hits go to onTriHit without a mesh,
    // triangle -1 and the surface's tangent plane.
    int visitCylNode(eCylNode* node) override;
    int visitSphNode(eSphNode* node) override;

    // A hit at p (mesh space) on triangle reference tri of mesh (bit 0x40000000 kept: the second
    // and third vertex swapped). 1 leaves the mesh, 2 ends the walk.
    virtual int onTriHit(const ePoint3& p, eTriMesh* mesh, int tri, const ePlane& plane);

    // Every candidate is visited when set, else the walk ends in the first collider hit.
    bool findAll = false;
    // Never visited (as a rule the asker).
    eNode* ignoredNode = nullptr;
    std::uint32_t kindBits = 0;
    std::int32_t tris = 0;
    std::int32_t traces = 0;
    std::int32_t objects = 0;
    std::int32_t treeNodes = 0;
    ePoint3 start{0.0f, 0.0f, 0.0f};
    ePoint3 end{0.0f, 0.0f, 0.0f};
    // The segment in the space of the mesh at hand.
    ePoint3 localStart{0.0f, 0.0f, 0.0f};
    ePoint3 localEnd{0.0f, 0.0f, 0.0f};
    // The world transform of the mesh at hand.
    eSRP nodeSRP = eSRP::identity();

protected:
    eTracer() = default;
    ~eTracer() = default;

    // Whether a collider whose box is this can still change the result; all can by default.
    virtual bool canImprove(const eBox3& colliderBox) const;
    // 0 visits the node, 1 skips it.
    int filterNode(eNode* node) const;
    int filterMesh(eTriMesh* mesh) const;
    int processGeometry(eTriMesh* mesh);
    int processTri(eTriMesh* mesh, std::uint32_t reference);
    // Filters the shape node and carries the segment into its space; false when it is skipped.
    bool enterShapeNode(eNode* node);
    int traceCylinder(float radius, float height);
    int traceSphere(float radius);

    bool hit = false;
    bool hitInNode = false;

private:
    eBox3 _localBox;
};

class eClosestDistanceTracer : public eTracer {
public:
    explicit eClosestDistanceTracer(int kind);

    // The distance to the nearest hit, the segment's length when nothing is hit.
    float traceDistance(eALBox* box, const ePoint3& from, const ePoint3& to);
    // True when nothing lies between the two points.
    bool trace(eALBox* box, const ePoint3& from, const ePoint3& to);
    bool traceNode(eNode* node, const ePoint3& from, const ePoint3& to);

    int onTriHit(const ePoint3& p, eTriMesh* mesh, int tri, const ePlane& plane) override;
    // Called with each hit nearer than every earlier one; its answer is the triangle's.
    virtual int onNearestHit(const ePoint3& p, eTriMesh* mesh, int tri, const ePlane& plane);

    float bestDistSq = 0.0f;
    eMaterial* lastMaterial = nullptr;

private:
    void setSegment(const ePoint3& from, const ePoint3& to);
};
