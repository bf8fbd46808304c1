// Debug shapes over the GL-style draw layer: lines, arrows, coordinate axes, boxes, cubes,
// spheres, cylinders, discs and cones, for the debug views of collision shapes, zones, lights,
// splines and bodies. Solids are built on the spot, drawn once and released, in the current
// immediate-mode colour given as their emissive colour (so they show in it lit or not), placed
// by the layer's model-view matrix. Quadric handles carry no state and are always null.
#pragma once

#include "lang/math/box.h"
#include "lang/math/point.h"

struct GLUquadric;

GLUquadric* gluNewQuadric();
void gluDeleteQuadric(GLUquadric* quadric);
// Wireframe (every caller asks for GLU_LINE).
void gluQuadricDrawStyle(GLUquadric* quadric, unsigned style);
// A wireframe cylinder from z = 0 (base) to z = height (top).
void gluCylinder(GLUquadric* quadric, double baseRadius, double topRadius, double height, int slices,
                 int stacks);
void gluDisk(GLUquadric* quadric, double innerRadius, double outerRadius, int slices, int loops);
void glutSolidCone(double baseRadius, double height, int slices, int stacks);
void glutWireCube(double size);
void glutSolidCube(double size);
void glutWireSphere(double radius, int slices, int stacks);
void glutSolidSphere(double radius, int slices, int stacks);

void drawLine(const ePoint3& a, const ePoint3& b);
void drawSphere(const ePoint3& centre, float radius, bool solid);
void drawCube(const ePoint3& centre, float size, bool solid);
void drawBox(const eBox3& box, bool solid);
struct eCylinderZ {
    ePoint3 centre;
    float height;
    float radius;
};
// A wireframe cylinder along z centred on the point.
void drawCylinderZ(const eCylinderZ& cylinder);
// 1 when |x| < |y|, else 0; then 2 when that component's magnitude is below |z|.
int majorAxis(const ePoint3& v);
// A line with a head of four lines at the tip; from a point to itself a solid sphere of radius 1.
void drawArrow(const ePoint3& from, const ePoint3& to);
// x red, y green, z blue, unlit, leaving the lighting switch as it was.
void drawAxes(float length);
