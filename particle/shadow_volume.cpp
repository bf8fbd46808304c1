#include "particle/shadow_volume.h"

#include "platform/fatal_error.h"

namespace {

constexpr eErrorSite SHADOWS_SITE = eErrorSite::here("particle\\shadows");

// Where a vertex's extrusion ray starts and ends inside the frustum.
struct RayEnds {
    ePoint3 nearPoint;
    ePoint3 farPoint;
    bool culled;
};

RayEnds clipRay(const ePoint3& v, const ePoint3& light, const ePlane* frustum) {
    const ePoint3 dir = v - light;
    RayEnds ends{v, v + dir * 4.0f, false};
    float entry = 0.0f;
    float exit = 3.37e38f;
    bool leaves = false;
    for (int p = 0; p < 6; ++p) {
        const ePlane& plane = frustum[p];
        const float a = plane.normal.dot(v) + plane.d;
        const float b = plane.normal.dot(dir);
        if (a < 0.0f) {
            if (b <= 0.0f) {
                ends.culled = true;
                return ends;
            }
            const float h = a / -b;
            if (h > entry) {
                ends.nearPoint = v + dir * h;
                entry = h;
                if (h >= exit) {
                    ends.culled = true;
                    return ends;
                }
            }
        } else if (b < 0.0f) {
            const float h = a / -b;
            if (h < exit) {
                ends.farPoint = v + dir * h;
                exit = h;
                leaves = true;
                if (h <= entry) {
                    ends.culled = true;
                    return ends;
                }
            }
        }
    }
    ends.culled = !leaves;
    return ends;
}

void addTriangle(eShadowBuffer& buffer, const ePoint3& a, const ePoint3& b, const ePoint3& c) {
    float* out = buffer.triangles + 9 * buffer.numTriangles;
    const ePoint3* corners[3] = {&a, &b, &c};
    for (const ePoint3* p : corners) {
        *out++ = p->x;
        *out++ = p->y;
        *out++ = p->z;
    }
    ++buffer.numTriangles;
}

} // namespace

eShadowBuffer& shadowBuffer() {
    static eShadowBuffer buffer;
    return buffer;
}

void checkShadowMeshLimits(int numTris, int numVerts) {
    if (numTris > E_MAX_SHADOW_TRIS)
        eErrorfAt(SHADOWS_SITE, "Too many tris in shadow volume (got %i, max %i).", numTris,
                  E_MAX_SHADOW_TRIS);
    if (numVerts > E_MAX_SHADOW_VERTS)
        eErrorfAt(SHADOWS_SITE, "Too many verts in shadow volume (got %i, max %i).", numVerts,
                  E_MAX_SHADOW_VERTS);
}

int extrudeShadowVolume(eShadowBuffer& buffer, const ePoint3* positions, int numVerts, eVolumeTri* tris,
                        int numTris, const ePoint3& light, const ePlane* frustum) {
    checkShadowMeshLimits(numTris, numVerts);
    buffer.numTriangles = 0;
    // The limits bound the rays, so they live on the stack rather than in a fresh block each frame.
    RayEnds rays[E_MAX_SHADOW_VERTS];
    for (int i = 0; i < numVerts; ++i)
        rays[i] = clipRay(positions[i], light, frustum);

    for (int t = 0; t < numTris; ++t) {
        eVolumeTri& tri = tris[t];
        bool named = true;
        for (int k = 0; k < 3; ++k)
            named = named && tri.vertex[k] >= 0 && tri.vertex[k] < numVerts;
        if (!named) {
            tri.facing = 0;
            continue;
        }
        const ePoint3& v0 = positions[tri.vertex[0]];
        const ePoint3& v1 = positions[tri.vertex[1]];
        const ePoint3& v2 = positions[tri.vertex[2]];
        const ePoint3 normal = (v1 - v0).cross(v2 - v0);
        const ePoint3 centre = (v0 + v1 + v2) * (1.0f / 3.0f);
        const bool away = (light - centre).dot(normal) <= 0.0f;
        tri.facing = away ? 1 : 0;
        const RayEnds* r[3] = {&rays[tri.vertex[0]], &rays[tri.vertex[1]], &rays[tri.vertex[2]]};
        if (r[0]->culled || r[1]->culled || r[2]->culled)
            continue;
        // Each silhouette edge comes from the later of its two triangles, whose facing is known.
        auto neighbourFacing = [&](int k, int facing) {
            const int n = tri.neighbour[k];
            return n >= 0 && n < t && tris[n].facing == facing;
        };
        if (away) {
            for (int k = 0; k < 3; ++k) {
                if (!neighbourFacing(k, 0))
                    continue;
                const RayEnds& a = *r[k];
                const RayEnds& b = *r[(k + 1) % 3];
                addTriangle(buffer, b.farPoint, b.nearPoint, a.farPoint);
                addTriangle(buffer, a.farPoint, b.nearPoint, a.nearPoint);
            }
            continue;
        }
        addTriangle(buffer, r[2]->nearPoint, r[1]->nearPoint, r[0]->nearPoint);
        for (int k = 0; k < 3; ++k) {
            if (tri.neighbour[k] != t && !neighbourFacing(k, 1))
                continue;
            const RayEnds& a = *r[k];
            const RayEnds& b = *r[(k + 1) % 3];
            addTriangle(buffer, a.farPoint, a.nearPoint, b.farPoint);
            addTriangle(buffer, b.farPoint, a.nearPoint, b.nearPoint);
        }
        addTriangle(buffer, r[0]->farPoint, r[1]->farPoint, r[2]->farPoint);
    }
    return buffer.numTriangles;
}
