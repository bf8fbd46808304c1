#include "particle/shadow_volume.h"

#include "platform/fatal_error.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// The triangles being written: corners name the rays' ends (2v the near end of vertex v, 2v + 1
// the far end), and each end used is copied into the buffer at its first use, so that only what is
// drawn is sent.
struct VolumeWriter {
    eShadowBuffer& buffer;
    const RayEnds* rays;
    std::int16_t slot[2 * E_MAX_SHADOW_VERTS];

    VolumeWriter(eShadowBuffer& out, const RayEnds* ends, int numVerts) : buffer(out), rays(ends) {
        std::fill(slot, slot + 2 * numVerts, std::int16_t(-1));
        buffer.numTriangles = 0;
        buffer.numRayEnds = 0;
    }

    std::uint16_t corner(int end) {
        if (slot[end] < 0) {
            const ePoint3& p = end & 1 ? rays[end >> 1].farPoint : rays[end >> 1].nearPoint;
            float* out = buffer.rayEnds + 3 * buffer.numRayEnds;
            out[0] = p.x;
            out[1] = p.y;
            out[2] = p.z;
            slot[end] = std::int16_t(buffer.numRayEnds++);
        }
        return std::uint16_t(slot[end]);
    }

    void triangle(int a, int b, int c) {
        std::uint16_t* out = buffer.corners + 3 * buffer.numTriangles++;
        out[0] = corner(a);
        out[1] = corner(b);
        out[2] = corner(c);
    }
};

int nearEnd(int v) {
    return 2 * v;
}

int farEnd(int v) {
    return 2 * v + 1;
}

// Whether edge k of triangle t is walked the other way by a capped partner that names t back: the
// two cap triangles' corners then cancel along it. A capped triangle has area, so three distinct
// corners, and walks each of its edges once.
bool sharedCapEdge(const eVolumeTri* tris, int numTris, const bool* capped, int t, int k) {
    const eVolumeTri& tri = tris[t];
    const int n = tri.neighbour[k];
    if (n < 0 || n >= numTris || n == t || !capped[n])
        return false;
    const int a = tri.vertex[k];
    const int b = tri.vertex[(k + 1) % 3];
    const eVolumeTri& other = tris[n];
    for (int j = 0; j < 3; ++j)
        if (other.vertex[j] == b && other.vertex[(j + 1) % 3] == a)
            return other.neighbour[j] == t;
    return false;
}

int rootOf(std::int16_t* parent, int v) {
    while (parent[v] != v) {
        parent[v] = parent[parent[v]];
        v = parent[v];
    }
    return v;
}

// The far cap of a volume ended on one plane, as fans over the cap's outline: each outline edge
// (a, b) gives (apex, a, b), the apex a corner of the edge's own loop. Over any point a triangle is
// the sum of the fans over its three edges, from any apex, and inner edges cancel in pairs; every
// loop of the outline enters each of its corners as often as it leaves, so each loop may have its
// own apex. Every pixel's wrapped stencil count is then the one the whole cap gives, from a
// triangle an outline edge instead of one a lit triangle, and the plane puts every piece at the
// cap's own depth.
void addPlanarFarCap(VolumeWriter& writer, const eVolumeTri* tris, int numTris, int numVerts,
                     const bool* capped) {
    std::int16_t edges[2 * 3 * E_MAX_SHADOW_TRIS];
    int numEdges = 0;
    std::int16_t parent[E_MAX_SHADOW_VERTS];
    std::int16_t apex[E_MAX_SHADOW_VERTS];
    for (int v = 0; v < numVerts; ++v) {
        parent[v] = std::int16_t(v);
        apex[v] = -1;
    }
    for (int t = 0; t < numTris; ++t) {
        if (!capped[t])
            continue;
        for (int k = 0; k < 3; ++k) {
            if (sharedCapEdge(tris, numTris, capped, t, k))
                continue;
            const int a = rootOf(parent, tris[t].vertex[k]);
            const int b = rootOf(parent, tris[t].vertex[(k + 1) % 3]);
            parent[std::max(a, b)] = std::int16_t(std::min(a, b));
            edges[numEdges++] = tris[t].vertex[k];
            edges[numEdges++] = tris[t].vertex[(k + 1) % 3];
        }
    }
    for (int e = 0; e < numEdges; e += 2) {
        const int a = edges[e];
        const int b = edges[e + 1];
        std::int16_t& loopApex = apex[rootOf(parent, a)];
        if (loopApex < 0)
            loopApex = std::int16_t(a);
        // A fan triangle on its apex has no area.
        if (a != loopApex && b != loopApex)
            writer.triangle(farEnd(loopApex), farEnd(a), farEnd(b));
    }
}

} // namespace

void growScreenArea(eScreenArea& area, const float* points, int numPoints, const eMatrix4& projection) {
    // Only x, y and w of the clip-space point are needed; the sums are those of the full transform.
    const float* m = projection.m;
    for (int i = 0; i < numPoints; ++i) {
        const float* p = points + 3 * i;
        const float w = p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + m[15];
        if (!(w > 1e-6f)) {
            area = eScreenArea::whole();
            return;
        }
        const float x = 0.5f + 0.5f * (p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12]) / w;
        const float y = 0.5f + 0.5f * (p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13]) / w;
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
    VolumeWriter writer(buffer, rays, numVerts);

    // Lit triangles whose three rays are kept: the caps.
    bool capped[E_MAX_SHADOW_TRIS];
    for (int t = 0; t < numTris; ++t) {
        eVolumeTri& tri = tris[t];
        capped[t] = false;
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
                writer.triangle(farEnd(b), nearEnd(b), farEnd(a));
                writer.triangle(farEnd(a), nearEnd(b), nearEnd(a));
            }
            continue;
        }
        capped[t] = true;
        writer.triangle(nearEnd(vi[2]), nearEnd(vi[1]), nearEnd(vi[0]));
        for (int k = 0; k < 3; ++k) {
            if (tri.neighbour[k] != t && !neighbourFacing(k, 1))
                continue;
            const int a = vi[k];
            const int b = vi[(k + 1) % 3];
            writer.triangle(farEnd(a), nearEnd(a), farEnd(b));
            writer.triangle(farEnd(b), nearEnd(a), nearEnd(b));
        }
        if (!end)
            writer.triangle(farEnd(vi[0]), farEnd(vi[1]), farEnd(vi[2]));
    }
    if (end)
        addPlanarFarCap(writer, tris, numTris, numVerts, capped);
    return buffer.numTriangles;
}

int extrudeShadowVolumeCached(eShadowVolumeCache& cache, eShadowBuffer& buffer, const ePoint3* positions,
                              int numVerts, eVolumeTri* tris, int numTris, const ePoint3& light,
                              const ePlane* frustum, const ePlane* receivers, int numReceivers) {
    checkShadowMeshLimits(numTris, numVerts);
    // Everything the extrusion reads but the volume data, which belongs to the volume and only
    // changes with it.
    constexpr int MAX_INPUT = 3 * E_MAX_SHADOW_VERTS + 3 + 4 * 12 + 2;
    float input[MAX_INPUT];
    int n = 0;
    input[n++] = float(numVerts);
    input[n++] = float(numTris);
    for (int i = 0; i < numVerts; ++i) {
        input[n++] = positions[i].x;
        input[n++] = positions[i].y;
        input[n++] = positions[i].z;
    }
    input[n++] = light.x;
    input[n++] = light.y;
    input[n++] = light.z;
    const int planes = 6 + std::clamp(numReceivers, 0, 6);
    for (int p = 0; p < planes; ++p) {
        const ePlane& plane = p < 6 ? frustum[p] : receivers[p - 6];
        input[n++] = plane.normal.x;
        input[n++] = plane.normal.y;
        input[n++] = plane.normal.z;
        input[n++] = plane.d;
    }
    if (cache.valid && cache.made.size() == std::size_t(n) &&
        std::memcmp(cache.made.data(), input, sizeof(float) * std::size_t(n)) == 0) {
        std::copy(cache.corners.begin(), cache.corners.end(), buffer.corners);
        std::copy(cache.rayEnds.begin(), cache.rayEnds.end(), buffer.rayEnds);
        buffer.numTriangles = cache.numTriangles;
        buffer.numRayEnds = cache.numRayEnds;
        return buffer.numTriangles;
    }
    const int count = extrudeShadowVolume(buffer, positions, numVerts, tris, numTris, light, frustum,
                                          receivers, numReceivers);
    cache.made.assign(input, input + n);
    cache.corners.assign(buffer.corners, buffer.corners + 3 * buffer.numTriangles);
    cache.rayEnds.assign(buffer.rayEnds, buffer.rayEnds + 3 * buffer.numRayEnds);
    cache.numTriangles = buffer.numTriangles;
    cache.numRayEnds = buffer.numRayEnds;
    cache.valid = true;
    return count;
}
