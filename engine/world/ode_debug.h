// The physics debug view's drawing: geoms of the library as simple lit primitives (box, sphere
// or disc, capsule, ray arrow) and the level meshes as translucent triangles with outlines. The
// shapes are made here as plain triangle and line lists and handed to a drawer, which the layer
// that draws installs per call; the current colour and the quality settings are module state.
// Main thread only.
#pragma once

#include "lang/math/matrix4.h"
#include "lang/math/point.h"

#include <vector>

struct dxGeom;

class eOdeDebugDrawer {
public:
    virtual ~eOdeDebugDrawer();
    // The fixed light: directional from direction, with its ambient, diffuse and specular colours.
    virtual void setLight(const ePoint3& direction, const ePoint4& ambient, const ePoint4& diffuse,
                          const ePoint4& specular) = 0;
    // The lit-colour material (ambient, diffuse, specular with the colour's alpha, shininess),
    // lighting and texturing, and blending (source alpha, one minus source alpha) or none.
    virtual void setMaterial(const ePoint4& ambient, const ePoint4& diffuse, const ePoint4& specular,
                             float shininess, bool lighting, bool texturing, bool blend) = 0;
    // Row-vector pose: rotation rows, translation in the last row.
    virtual void pushPose(const eMatrix4& pose) = 0;
    virtual void popPose() = 0;
    // Triangles, three points each, with a normal per point.
    virtual void drawTriangles(const std::vector<ePoint3>& points, const std::vector<ePoint3>& normals) = 0;
    // Unlit lines, two points each.
    virtual void drawLines(const std::vector<ePoint3>& points, const ePoint4& colour) = 0;
};

// The fixed light, lighting on, and the colour back to opaque white.
void odeDebugBeginFrame(eOdeDebugDrawer& drawer);
void odeDebugSetColor(float r, float g, float b);
void odeDebugSetColorAlpha(float r, float g, float b, float a);
ePoint4 odeDebugColor();
// The texture switch of the current world material and the global texture enable (on at start).
void odeDebugSetWorldTexture(bool on);
void odeDebugEnableTextures(bool on);
// Whether the global world's view draws the level meshes too (off at start).
void odeDebugSetLevelMeshes(bool on);
bool odeDebugLevelMeshes();

// One geom with its own pose (its offset from its body included), or with the position and the
// library's 3x4 rotation given. Spheres, boxes, capsules and rays draw; other classes draw nothing
// (the engine places geoms by offsets, never by the library's geom transforms).
void odeDebugDrawGeom(eOdeDebugDrawer& drawer, dxGeom* geom, const double* position = nullptr,
                      const double* rotation = nullptr);

// The primitives, each at a position with a 3x4 rotation of the library.
void odeDebugDrawBox(eOdeDebugDrawer& drawer, const double* position, const double* rotation,
                     const double sides[3]);
void odeDebugDrawSphere(eOdeDebugDrawer& drawer, const double* position, const double* rotation,
                        float radius);
void odeDebugDrawCapsule(eOdeDebugDrawer& drawer, const double* position, const double* rotation,
                         float radius, float length);
// A red arrow along the local z axis, at least 100 long.
void odeDebugDrawRay(eOdeDebugDrawer& drawer, const double* position, const double* rotation, float length);

// A level mesh: triangles filled red (red) or grey 0.2, both with alpha 0.5, then every triangle
// outlined in opaque green. Indices not below the vertex count are skipped.
void drawPhysicsTriMesh(eOdeDebugDrawer& drawer, const ePoint4* vertices, int vertexCount, const int* indices,
                        int triangleCount, bool red);

// The first point of the ray from start toward toward at radius from centre; false when the ray
// misses the sphere.
bool rayPointAtDistance(ePoint3& out, const ePoint3& centre, float radius, const ePoint3& start,
                        const ePoint3& toward);
// The foot of point on the segment a..b; false when it falls outside.
bool projectPointOnSegment(ePoint3& out, const ePoint3& point, const ePoint3& a, const ePoint3& b);
