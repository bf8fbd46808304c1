// Triangle meshes of simple shapes built in code, for helpers that need a visible or collidable
// surface without an asset: a triangle, a flat rectangle and an axis-aligned box. Each constructor
// fills a new geometry set from fixed tables, builds its AABB tree (when it has two triangles or
// more) and gives it to the mesh. Otherwise they are plain triangle meshes: same type information,
// archived and cloned as eTriMesh.
#pragma once

#include "engine/scene/nodes/tri_mesh.h"
#include "lang/math/box.h"

namespace egeo {

// One triangle in the plane through the origin perpendicular to the axis (0-2): corners (u min,
// v max), (u min, v min), (u max, v min) of u = +-a, v = +-b, coloured red, blue and green.
class Tri : public eTriMesh {
public:
    Tri(const eString& name, eGroup* parent, eMaterial* material, float a, float b, bool colors,
        int texArrays, int axis);
};

// A rectangle of two triangles with white vertex colours.
class Plane : public eTriMesh {
public:
    // Through the origin perpendicular to the axis, u = +-a, v = +-b; collidable.
    Plane(const eString& name, eGroup* parent, eMaterial* material, float a, float b, bool colors,
          int texArrays, int axis);
    // The face of a flat box: the axis whose minimum equals its maximum (x, then y, then z; x when
    // none is flat), at that minimum.
    Plane(const ePoint3& minimum, const ePoint3& maximum, bool collidable);
    // The parallelogram o + e2, o + e1 + e2, o, o + e1, facing e1 x e2.
    Plane(const ePoint3& origin, const ePoint3& edge1, const ePoint3& edge2, bool collidable);

private:
    void buildQuad(const ePoint3 corners[4], const ePoint3& normal, int texArrays, bool colors,
                   bool collidable);
};

// Four corners as one strip of two triangles (0-1-2, 2-1-3), every normal the one given, no
// texture coordinates: a set the renderer can copy for instanced batches. Reference count 0.
eGeoSet* createStripQuad(const ePoint3 corners[4], const ePoint3& normal);

// A closed box of 12 triangles over the eBox3, one texture array, no normals or colours;
// collidable.
class Box : public eTriMesh {
public:
    Box(const eString& name, eGroup* parent, eMaterial* material, const eBox3& box);
};

} // namespace egeo
