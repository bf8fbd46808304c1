// eTexCoordTracer: a closest-distance tracer that, for the nearest triangle hit, also reports the
// texture coordinates of every texture set at the hit point, the interpolated world-space normal
// and the world-space hit point. Results are read from its fields after a trace; a hit on geometry
// without a material or without texture layers reports no texture set. The barycentric helpers
// beside it serve anything that interpolates over a triangle. Main thread only.
#pragma once

#include "engine/scene/nodes/tracer.h"
#include "lang/math/point.h"

class eMaterial;
class eNode;

// The weights (w0, w1, w2) of h over the triangle p0, p1, p2; (1, 0, 0) for a degenerate one.
ePoint3 barycentricWeights(const ePoint3& h, const ePoint3& p0, const ePoint3& p1, const ePoint3& p2);
// w0 × a + w1 × b + w2 × c.
ePoint2 barycentricInterpolate(const ePoint3& w, const ePoint2& a, const ePoint2& b, const ePoint2& c);
ePoint3 barycentricInterpolate(const ePoint3& w, const ePoint3& a, const ePoint3& b, const ePoint3& c);
ePoint4 barycentricInterpolate(const ePoint3& w, const ePoint4& a, const ePoint4& b, const ePoint4& c);

class eTexCoordTracer : public eClosestDistanceTracer {
public:
    static constexpr int MAX_TEXTURE_SETS = 4;

    explicit eTexCoordTracer(int kind) : eClosestDistanceTracer(kind) {}

    // Each clears the results, then traces as the closest-distance tracer does.
    float traceDistance(eALBox* box, const ePoint3& from, const ePoint3& to);
    bool trace(eALBox* box, const ePoint3& from, const ePoint3& to);
    bool traceNode(eNode* node, const ePoint3& from, const ePoint3& to);

    // Shape hits (no triangle) leave the collider at once and record nothing.
    int onTriHit(const ePoint3& p, eTriMesh* mesh, int tri, const ePlane& plane) override;
    // 2 for geometry without texture layers, else 0.
    int onNearestHit(const ePoint3& p, eTriMesh* mesh, int tri, const ePlane& plane) override;

    eNode* hitNode = nullptr;
    eMaterial* hitMaterial = nullptr;
    int textureSetCount = 0;
    ePoint2 texCoords[MAX_TEXTURE_SETS] = {};
    ePoint3 normal{0.0f, 0.0f, 1.0f};
    ePoint3 hitPoint{0.0f, 0.0f, 1.0f};

private:
    void resetResults();
};
