// The geometry of stencil shadow volumes: a mesh's silhouette (from its volume data) extruded
// away from one light in camera space, each vertex's ray clipped to the camera's frustum, with
// near and far caps on the lit triangles. The triangles go into the one process-wide buffer the
// shadow pass draws twice into the stencil, once per winding. Main thread only.
#pragma once

#include "engine/scene/geometry/volume_data.h"
#include "lang/math/plane.h"
#include "lang/math/point.h"

#include <cstdint>

// A shadow mesh may hold at most this many triangles and vertices, checked at every build; the
// buffer then never overflows (at most 8 triangles a mesh triangle).
constexpr int E_MAX_SHADOW_TRIS = 500;
constexpr int E_MAX_SHADOW_VERTS = 250;
constexpr int E_SHADOW_TRIS_PER_TRI = 8;

struct eShadowBuffer {
    // Three camera-space corners a triangle.
    float triangles[E_MAX_SHADOW_TRIS * E_SHADOW_TRIS_PER_TRI * 9];
    std::int32_t numTriangles = 0;
    // The light in camera space.
    ePoint3 light;
    // A volume was drawn since the pass last darkened the screen.
    bool volumeDrawn = false;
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
int extrudeShadowVolume(eShadowBuffer& buffer, const ePoint3* positions, int numVerts, eVolumeTri* tris,
                        int numTris, const ePoint3& light, const ePlane* frustum);
