// What a segment's hits mean to its askers. eFreeDirTrace keeps the nearest hit above a split
// height and the nearest at or below another (ceiling and floor in one pass), skipping water,
// hurting or other surfaces on request; eVerticalTrace is its vertical form, eHeroVerticalTrace
// the hero's, which never stands on ghost surfaces. eCheckGround keeps the highest hit, the ground
// under a point; eClimbWallChecker the nearest climbable wall and the way it faces. All run with
// findAll: every collider is visited. Main thread only.
#pragma once

#include "engine/scene/nodes/tracer.h"
#include "lang/math/quat.h"

class eFreeDirTrace : public eTracer {
public:
    eFreeDirTrace();
    void reset();

    int onTriHit(const ePoint3& p, eTriMesh* mesh, int tri, const ePlane& plane) override;

    std::int32_t upperKind = -1;
    ePoint3 upperPoint{0.0f, 0.0f, 0.0f};
    ePoint3 upperNormal{0.0f, 0.0f, 0.0f};
    std::int32_t lowerKind = -1;
    ePoint3 lowerPoint{0.0f, 0.0f, 0.0f};
    ePoint3 lowerNormal{0.0f, 0.0f, 0.0f};
    float upperSplit = 0.0f;
    float lowerSplit = 0.0f;
    bool skipWater = false;
    bool skipHurt = false;
    bool skipOther = false;
    std::int32_t upperTri = -1;
    eTriMesh* upperNode = nullptr;
    std::int32_t lowerTri = -1;
    eTriMesh* lowerNode = nullptr;
    std::uint32_t lowerStep = 0;

protected:
    // Only colliders whose boxes reach past a split or past a result already taken.
    bool canImprove(const eBox3& colliderBox) const override;
    // Whether a hit on the material is skipped by the flags.
    bool skips(const eMaterial* material) const;
};

class eVerticalTrace : public eFreeDirTrace {
public:
    // From point + (0, 0, below) up to point + (0, 0, above), both splits at point.z + split; the
    // results start at the segment's ends, so that a trace without hits yields them.
    void setSegment(const ePoint3& point, float below, float above, float split);

    // Trees are near when they are near in x and y.
    int visitForest(eForest* node) override;
    // Within a mesh with exactly the identity world transform, a node box is tested as a vertical
    // line in world coordinates.
    bool boxOverlap(const ePoint3& minimum, const ePoint3& maximum) const override;

    // The mesh at hand has exactly the identity world transform.
    bool identityNode = false;

protected:
    int processGeometry(eTriMesh* mesh) override;

private:
    // The vertical test of boxOverlap in world coordinates.
    bool verticalOverlap(const ePoint3& minimum, const ePoint3& maximum) const {
        // Every comparison is made and the answers combined without branches: which way a tree
        // node goes is not predictable, and one misprediction costs more than the six comparisons.
        return (start.x >= minimum.x) & (start.x <= maximum.x) & (start.y >= minimum.y) &
               (start.y <= maximum.y) & !((minimum.z > start.z) & (minimum.z > end.z)) &
               !((start.z > maximum.z) & (end.z > maximum.z));
    }
};

class eHeroVerticalTrace : public eVerticalTrace {
public:
    int onTriHit(const ePoint3& p, eTriMesh* mesh, int tri, const ePlane& plane) override;
};

class eCheckGround : public eTracer {
public:
    int onTriHit(const ePoint3& p, eTriMesh* mesh, int tri, const ePlane& plane) override;

    bool found = false;
    ePoint3 groundPoint{0.0f, 0.0f, 0.0f};
    ePoint3 groundNormal{0.0f, 0.0f, 0.0f};
};

class eClimbWallChecker : public eTracer {
public:
    int onTriHit(const ePoint3& p, eTriMesh* mesh, int tri, const ePlane& plane) override;

    bool found = false;
    eQuat wallFacing = eQuat::identity();
    ePoint3 wallPoint{0.0f, 0.0f, 0.0f};
    bool climbOnly = true;
};

// Keeping objects on the ground: the ground under a point, traced through the colliders of a
// node's collision box.
class eGroundTest {
public:
    // Fatal when the actor has no collision box.
    static void requireBox(eNode* actor);
    // The highest surface from (x, y, z + up) down to z - 100000 among the colliders of node's box
    // for an asker of kind; out is (x, y, ground) when found, else (x, y, z). A node without a box
    // finds nothing (warned once a run).
    static bool findGround(ePoint3& out, float x, float y, float z, float up, eNode* node, int kind);
};
