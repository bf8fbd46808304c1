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

    int visitTriMesh(eTriMesh* node) override;

    // The mesh at hand has exactly the identity world transform.
    bool identityNode = false;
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
