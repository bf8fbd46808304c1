// The geometry of stencil shadow volumes: a mesh's silhouette (from its volume data) extruded
// away from one light in camera space, each vertex's ray clipped to the camera's frustum, with
// near and far caps on the lit triangles. The triangles go into the one process-wide buffer the
// shadow pass counts into the stencil, each winding with its own operation. Main thread only.
#pragma once

#include "engine/scene/geometry/volume_data.h"
#include "lang/math/matrix4.h"
#include "lang/math/plane.h"
#include "lang/math/point.h"

#include <cstdint>
#include <vector>

// A shadow mesh may hold at most this many triangles and vertices, checked at every build; the
// buffer then never overflows (at most 8 triangles a mesh triangle).
constexpr int E_MAX_SHADOW_TRIS = 500;
constexpr int E_MAX_SHADOW_VERTS = 250;
constexpr int E_SHADOW_TRIS_PER_TRI = 8;

// A rectangle of the screen in the darkening quad's space: (0, 0) one corner of the viewport,
// (1, 1) the other. Empty while x0 > x1.
struct eScreenArea {
    float x0 = 3.4e38f;
    float y0 = 3.4e38f;
    float x1 = -3.4e38f;
    float y1 = -3.4e38f;

    bool empty() const noexcept { return x0 > x1 || y0 > y1; }
    static eScreenArea whole() noexcept { return eScreenArea{0.0f, 0.0f, 1.0f, 1.0f}; }
};

// Grows the area by camera-space points (3 floats each) seen through the projection (row
// vectors). A point at or behind the eye's plane cannot be placed, so the area becomes the whole
// screen.
void growScreenArea(eScreenArea& area, const float* points, int numPoints, const eMatrix4& projection);

// The area widened by two pixels on every side of a viewport of that many pixels (rounding in the
// rasteriser) and kept on the screen.
eScreenArea darkeningArea(const eScreenArea& area, int width, int height);

struct eShadowBuffer {
    // Three corners a triangle, as indices into rayEnds.
    std::uint16_t corners[E_MAX_SHADOW_TRIS * E_SHADOW_TRIS_PER_TRI * 3];
    std::int32_t numTriangles = 0;
    // The camera-space points the corners name (3 floats each): the near and far ends of the kept
    // rays that some triangle uses, each once.
    float rayEnds[E_MAX_SHADOW_VERTS * 2 * 3];
    std::int32_t numRayEnds = 0;
    // The light in camera space.
    ePoint3 light;
    // A volume was drawn since the pass last darkened the screen.
    bool volumeDrawn = false;
    // Where the volumes drawn since then lie: no stencil count outside it, so the darkening quad
    // covers only this.
    eScreenArea drawnArea;
    bool shadowPassOpen = false;
};

eShadowBuffer& shadowBuffer();

// Fatal beyond the limits: "Too many tris in shadow volume (got %i, max %i)." and the same for
// vertices.
void checkShadowMeshLimits(int numTris, int numVerts);

// Fills the buffer from camera-space positions and the mesh's volume data (whose facing bytes it
// writes), the light and the six frustum planes (inside where n . p + d >= 0). The limits are
// checked first. A triangle naming a vertex beyond numVerts adds nothing. Returns the triangle
// count.
// Receivers, when given, are planes with everything the volume can shadow on their inside: when
// every kept ray crosses one of them (vertex inside, ray leaving) before it leaves the frustum,
// the rays end on the plane that gives the shortest volume. That volume is the frustum's volume
// cut by the plane, so it counts the same on every receiver while covering less of the screen;
// its far cap, flat on the plane, is drawn as fans over the cap's outline, which count the same
// in every pixel as the lit triangles' far ends would.
int extrudeShadowVolume(eShadowBuffer& buffer, const ePoint3* positions, int numVerts, eVolumeTri* tris,
                        int numTris, const ePoint3& light, const ePlane* frustum,
                        const ePlane* receivers = nullptr, int numReceivers = 0);

// One volume's last extrusion and what it was made from. A still caster under a still light, seen
// by a still camera, hands the same camera-space corners, light, frustum and receivers every frame
// and gets the same triangles back.
struct eShadowVolumeCache {
    std::vector<float> made;
    std::vector<std::uint16_t> corners;
    std::vector<float> rayEnds;
    std::int32_t numTriangles = 0;
    std::int32_t numRayEnds = 0;
    bool valid = false;
};

// extrudeShadowVolume, or the cache's triangles when it was made from exactly the same input (the
// volume data's facing bytes then stay as that extrusion left them). The limits are checked
// either way.
int extrudeShadowVolumeCached(eShadowVolumeCache& cache, eShadowBuffer& buffer, const ePoint3* positions,
                              int numVerts, eVolumeTri* tris, int numTris, const ePoint3& light,
                              const ePlane* frustum, const ePlane* receivers = nullptr, int numReceivers = 0);

// The six faces of a world box around the receivers, widened so that the volumes' ends stay clear
// of the receivers in the depth buffer, as inward planes in the camera space of the view.
void receiverPlanes(const eBox3& worldBox, const eMatrix4& view, ePlane* out);
