// Segment queries through collision geometry. eTracer carries a world-space segment into each
// mesh's space, walks the mesh's AABB tree and tests the triangles near the segment; a hit goes to
// onTriHit. eClosestDistanceTracer keeps the hit nearest to the segment's start (water surfaces
// never stop it) and hands each nearer one to onNearestHit. Queries run over the colliders of a
// collision box or over a node subtree; groups, transforms and meshes are walked, other node kinds
// are not. Main thread only; a tracer lives on its caller's stack for one query or a few.
#pragma once

#include "engine/scene/core/traversal.h"
#include "engine/scene/geometry/aabb_tree.h"
#include "lang/math/box.h"
#include "lang/math/plane.h"
#include "lang/math/point.h"
#include "lang/math/srp.h"
#include "lang/string.h"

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
    // The segment from..to through node's subtree; the answer of the node's visit.
    int traceSegment(eNode* node, const ePoint3& from, const ePoint3& to);
    void resetStats() noexcept { tris = traces = objects = treeNodes = 0; }
    // The statistics line of the debug display: "no traces", or traces, objects, triangles and
    // tree nodes with their averages per trace.
    eString statsLine() const;
    // The statistics line as screen text at pixel (x, y), through the screen-text service.
    void printStats(int x, int y) const;

    int visitTriMesh(eTriMesh* node) override;
    // The segment against the node's shape in its own space; hits go to onTriHit without a mesh,
    // triangle -1 and the surface's tangent plane.
    int visitCylNode(eCylNode* node) override;
    int visitSphNode(eSphNode* node) override;
    // The trees near the segment, each as its collision cylinder.
    int visitForest(eForest* node) override;
    int visitForestInstance(eForest* node, int instance) override;
    int visitCollisionShape(eNode* owner, const ePoint3& centre, float radius, float height) override;
    int visitCollisionMesh(eNode* owner, eTriMesh* mesh) override;

    eBox3 queryBounds() const override;
    // The segment into the space of nodeSRP, and its box.
    void updateLocalBounds() override;
    // Whether the local segment meets the box (clipped in the manner of Cohen and Sutherland).
    bool boxOverlap(const ePoint3& minimum, const ePoint3& maximum) const override;

    std::int32_t tris = 0;
    std::int32_t traces = 0;
    std::int32_t objects = 0;
    std::int32_t treeNodes = 0;
    ePoint3 start{0.0f, 0.0f, 0.0f};
    ePoint3 end{0.0f, 0.0f, 0.0f};
    // The segment in the space of the node at hand.
    ePoint3 localStart{0.0f, 0.0f, 0.0f};
    ePoint3 localEnd{0.0f, 0.0f, 0.0f};

protected:
    eTracer() = default;
    ~eTracer() = default;

    int filterMesh(eTriMesh* mesh) const;
    virtual int processGeometry(eTriMesh* mesh);
    // The mesh's set when its triangles are to be walked, with nodeSRP and the local segment set up;
    // else null, with the filter's answer.
    eGeoSet* enterGeometry(eTriMesh* mesh, int& answer);
    // The set's tree walked with boxTest deciding the nodes (inlined, not a virtual call per node);
    // the leaves' triangles near the segment go to processTri. Returns 1 or 2 when a hit stopped it.
    template <class BoxTest>
    int walkGeometry(eTriMesh* mesh, const eGeoSet& set, BoxTest&& boxTest) {
        int result = 0;
        walkAABBTree(
            getAABBTree(set),
            [&](const ePoint3& minimum, const ePoint3& maximum) {
                ++treeNodes;
                return boxTest(minimum, maximum);
            },
            [&](std::uint32_t reference) { return processLeaf(mesh, set, reference, result); });
        return result == 1 || result == 2 ? result : 0;
    }
    // False when the triangle's answer stops the walk.
    bool processLeaf(eTriMesh* mesh, const eGeoSet& set, std::uint32_t reference, int& result);
    // The triangle's corners as getTriangleCorners read them; they may be reordered.
    int processTri(eTriMesh* mesh, std::uint32_t reference, ePoint3 corner[3]);
    int traceCylinder(float radius, float height);
    int traceSphere(float radius);
};

// The screen-text service of the draw layer above (x from the left, y from the bottom, in pixels),
// installed at start-up; without it printStats draws nothing.
using eScreenTextFunction = void (*)(int x, int y, const char* text);
void setTracerScreenText(eScreenTextFunction draw) noexcept;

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
