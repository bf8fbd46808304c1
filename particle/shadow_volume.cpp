#include "particle/shadow_volume.h"

#include "platform/fatal_error.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr eErrorSite SHADOWS_SITE = eErrorSite::here("particle\\shadows");

// Where a vertex's extrusion ray starts and ends inside the frustum.
struct RayEnds {
    ePoint3 nearPoint;
    ePoint3 farPoint;
    bool culled;
    // The parameters along v - light of the two points.
    float entry;
    float exit;
};

RayEnds clipRay(const ePoint3& v, const ePoint3& light, const ePlane* frustum) {
    const ePoint3 dir = v - light;
    RayEnds ends{v, v + dir * 4.0f, false, 0.0f, 4.0f};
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
    ends.entry = entry;
    ends.exit = exit;
    return ends;
}

// Where every kept ray of the volume crosses the receivers' plane inside its frustum segment, the
// volume can end on that plane: it then equals the frustum's volume cut by the plane, which
// differs only where no receiver lies. Returns the largest crossing parameter, or a negative
// value when some ray misses the plane within its segment.
float crossingsOf(const ePlane& plane, const ePoint3* positions, const RayEnds* rays, int numVerts,
                  const ePoint3& light) {
    float longest = 0.0f;
    for (int i = 0; i < numVerts; ++i) {
        if (rays[i].culled)
            continue;
        const ePoint3& v = positions[i];
        const float a = plane.normal.dot(v) + plane.d;
        const float b = plane.normal.dot(v - light);
        if (!(b < 0.0f) || !(a > 0.0f))
            return -1.0f;
        const float h = a / -b;
        if (!(h > rays[i].entry && h < rays[i].exit))
            return -1.0f;
        longest = std::max(longest, h);
    }
    return longest;
}

// Corners by their index among the rays' ends: 2v the near end of vertex v, 2v + 1 the far end.
void addTriangle(eShadowBuffer& buffer, int a, int b, int c) {
    float* out = buffer.triangles + 9 * buffer.numTriangles;
    std::uint16_t* index = buffer.corners + 3 * buffer.numTriangles;
    for (const int corner : {a, b, c}) {
        const float* p = buffer.rayEnds + 3 * corner;
        *out++ = p[0];
        *out++ = p[1];
        *out++ = p[2];
        *index++ = std::uint16_t(corner);
    }
    ++buffer.numTriangles;
}

int nearEnd(int v) {
    return 2 * v;
}

int farEnd(int v) {
    return 2 * v + 1;
}

} // namespace

void growScreenArea(eScreenArea& area, const float* points, int numPoints, const eMatrix4& projection) {
    for (int i = 0; i < numPoints; ++i) {
        const float* p = points + 3 * i;
        const ePoint4 clip = projection.transform(ePoint4(p[0], p[1], p[2], 1.0f));
        if (!(clip.w > 1e-6f)) {
            area = eScreenArea::whole();
            return;
        }
        const float x = 0.5f + 0.5f * clip.x / clip.w;
        const float y = 0.5f + 0.5f * clip.y / clip.w;
        area.x0 = std::min(area.x0, x);
        area.y0 = std::min(area.y0, y);
        area.x1 = std::max(area.x1, x);
        area.y1 = std::max(area.y1, y);
    }
}

eScreenArea darkeningArea(const eScreenArea& area, int width, int height) {
    if (area.empty() || width <= 0 || height <= 0)
        return area;
    const float mx = 2.0f / float(width);
    const float my = 2.0f / float(height);
    eScreenArea out{std::max(0.0f, area.x0 - mx), std::max(0.0f, area.y0 - my), std::min(1.0f, area.x1 + mx),
                    std::min(1.0f, area.y1 + my)};
    // Wholly off the screen: nothing to darken.
    return out.empty() ? eScreenArea{} : out;
}

void receiverPlanes(const eBox3& worldBox, const eMatrix4& view, ePlane* out) {
    const ePoint3 size = worldBox.maximum - worldBox.minimum;
    const float margin = 1.0f + 0.001f * std::sqrt(size.dot(size));
    const float lo[3] = {worldBox.minimum.x - margin, worldBox.minimum.y - margin,
                         worldBox.minimum.z - margin};
    const float hi[3] = {worldBox.maximum.x + margin, worldBox.maximum.y + margin,
                         worldBox.maximum.z + margin};
    eMatrix4 inverseView;
    view.inverse(inverseView);
    for (int face = 0; face < 6; ++face) {
        // Inward: axis >= lo, or -axis >= -hi.
        const int axis = face % 3;
        const float sign = face < 3 ? 1.0f : -1.0f;
        float world[4] = {0.0f, 0.0f, 0.0f, face < 3 ? -lo[axis] : hi[axis]};
        world[axis] = sign;
        // A camera-space point p is inside when (p * inverseView) . world >= 0.
        float camera[4];
        for (int i = 0; i < 4; ++i)
            camera[i] = inverseView.m[4 * i] * world[0] + inverseView.m[4 * i + 1] * world[1] +
                        inverseView.m[4 * i + 2] * world[2] + inverseView.m[4 * i + 3] * world[3];
        out[face] = ePlane(ePoint3(camera[0], camera[1], camera[2]), camera[3]);
    }
}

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
                        int numTris, const ePoint3& light, const ePlane* frustum, const ePlane* receivers,
                        int numReceivers) {
    checkShadowMeshLimits(numTris, numVerts);
    buffer.numTriangles = 0;
    // The limits bound the rays, so they live on the stack rather than in a fresh block each frame.
    RayEnds rays[E_MAX_SHADOW_VERTS];
    for (int i = 0; i < numVerts; ++i)
        rays[i] = clipRay(positions[i], light, frustum);
    // The shortest volume among the receivers' planes that every kept ray reaches first.
    const ePlane* end = nullptr;
    float shortest = 3.37e38f;
    for (int p = 0; p < numReceivers; ++p) {
        const float longest = crossingsOf(receivers[p], positions, rays, numVerts, light);
        if (longest >= 0.0f && longest < shortest) {
            shortest = longest;
            end = &receivers[p];
        }
    }
    if (end)
        for (int i = 0; i < numVerts; ++i) {
            if (rays[i].culled)
                continue;
            const ePoint3 dir = positions[i] - light;
            const float h = (end->normal.dot(positions[i]) + end->d) / -end->normal.dot(dir);
            rays[i].farPoint = positions[i] + dir * h;
        }
    buffer.numRayEnds = 2 * numVerts;
    for (int i = 0; i < numVerts; ++i) {
        const ePoint3* ends[2] = {&rays[i].nearPoint, &rays[i].farPoint};
        for (int k = 0; k < 2; ++k) {
            float* out = buffer.rayEnds + 3 * (2 * i + k);
            out[0] = ends[k]->x;
            out[1] = ends[k]->y;
            out[2] = ends[k]->z;
        }
        buffer.rayKept[i] = !rays[i].culled;
    }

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
        const int vi[3] = {tri.vertex[0], tri.vertex[1], tri.vertex[2]};
        if (rays[vi[0]].culled || rays[vi[1]].culled || rays[vi[2]].culled)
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
                const int a = vi[k];
                const int b = vi[(k + 1) % 3];
                addTriangle(buffer, farEnd(b), nearEnd(b), farEnd(a));
                addTriangle(buffer, farEnd(a), nearEnd(b), nearEnd(a));
            }
            continue;
        }
        addTriangle(buffer, nearEnd(vi[2]), nearEnd(vi[1]), nearEnd(vi[0]));
        for (int k = 0; k < 3; ++k) {
            if (tri.neighbour[k] != t && !neighbourFacing(k, 1))
                continue;
            const int a = vi[k];
            const int b = vi[(k + 1) % 3];
            addTriangle(buffer, farEnd(a), nearEnd(a), farEnd(b));
            addTriangle(buffer, farEnd(b), nearEnd(a), nearEnd(b));
        }
        addTriangle(buffer, farEnd(vi[0]), farEnd(vi[1]), farEnd(vi[2]));
    }
    return buffer.numTriangles;
}
