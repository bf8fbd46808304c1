/*
 * Draws debug lines and solids through the GL-style layer and the renderer's device. Cubes,
 * spheres and wireframe cylinders go through drawEmissiveSolid, which builds a mesh, draws it with
 * the fixed-function effect, restores the emission and leaves the fill mode solid. Cones and discs
 * go through drawDirectCylinder, which needs a pass to be current already. Shapes with a position
 * push the matrix, move to it and call the origin-centred ones, then pop. Arrows and axes are
 * built from lines.
 */
#include "engine/render/debug_shapes.h"

#include "engine/render/device/gfx_mesh.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/effects/fx_ffp_emulator.h"
#include "engine/render/immediate/gl_draw_layer.h"
#include "lang/math/rotation.h"

#include <cmath>

using namespace gfx;

namespace {

enum class Shape { CYLINDER, BOX, SPHERE };

// A solid in the current colour as its emission, wireframe or filled.
void drawEmissiveSolid(Shape shape, bool wireframe, float a, float b, float c, int slices, int stacks) {
    eGfxDevice* device = DXRDR->getDevice();
    if (!device)
        return;
    // The cylinder is the one shape that moves the matrix below, so it alone pushes here and pops
    // at the end. The device test comes first, so an early return leaves the stack balanced.
    if (shape == Shape::CYLINDER)
        glPushMatrix();
    float savedEmission[4];
    glGetMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, savedEmission);
    const float* current = getCurrentColor();
    // The current colour has components from 0 to 255 and the material wants 0 to 1: 128 becomes
    // about 0.502.
    const float emission[4] = {current[0] / 255.0f, current[1] / 255.0f, current[2] / 255.0f,
                               current[3] / 255.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
    device->setRenderState(RS_FILLMODE, wireframe ? FILL_WIREFRAME : FILL_SOLID);
    eGfxMesh* mesh = nullptr;
    switch (shape) {
    case Shape::CYLINDER:
        eGfxMesh::createCylinder(device, a, b, c, slices, stacks, &mesh);
        // The mesh is centred on its own origin, so half the length moves its base to z = 0. For a
        // height of 4 it shifts by 2 and spans 0 to 4.
        glTranslatef(0.0f, 0.0f, c / 2.0f);
        break;
    case Shape::BOX:
        eGfxMesh::createBox(device, a, a, a, &mesh);
        break;
    case Shape::SPHERE:
        eGfxMesh::createSphere(device, a, slices, stacks, &mesh);
        break;
    }
    eFXFFPEmulator* ffp = DXRDR->getFFPEffect();
    DXRDR->setCurrentEffect(ffp, false);
    int flags = eFXFFPEmulator::NO_DIFFUSE | eFXFFPEmulator::NO_TEXTURE;
    if (!DXRDR->state.lightingOn)
        flags |= eFXFFPEmulator::NO_LIGHTING;
    ffp->selectTechnique(flags);
    int passes = 0;
    ffp->begin(&passes);
    for (int pass = 0; pass < passes; ++pass) {
        ffp->beginPass(pass);
        // If the mesh could not be made, the passes still run with nothing drawn, so the restoring
        // steps below are reached either way.
        if (mesh)
            mesh->drawSubset(0);
        ffp->endPass();
    }
    ffp->end();
    if (mesh)
        mesh->release();
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, savedEmission);
    if (wireframe)
        device->setRenderState(RS_FILLMODE, FILL_SOLID);
    if (shape == Shape::CYLINDER)
        glPopMatrix();
}

// A cylinder drawn filled with whatever pass is current: no effect of its own.
void drawDirectCylinder(float radius1, float radius2, float length, int slices, int stacks) {
    eGfxDevice* device = DXRDR->getDevice();
    if (!device)
        return;
    device->setRenderState(RS_FILLMODE, FILL_SOLID);
    eGfxMesh* mesh = nullptr;
    // Unlike drawEmissiveSolid this adds no shift, so the shape stays centred on z = 0, and a
    // failed mesh draws nothing.
    if (!failed(eGfxMesh::createCylinder(device, radius1, radius2, length, slices, stacks, &mesh))) {
        mesh->drawSubset(0);
        mesh->release();
    }
}

} // namespace

GLUquadric* gluNewQuadric() {
    return nullptr;
}

void gluDeleteQuadric(GLUquadric*) {}

void gluQuadricDrawStyle(GLUquadric*, unsigned) {
    // Sets the device itself, not the handle, so wireframe stays on for later draws until
    // something sets the fill mode again, as gluCylinder does when it finishes.
    if (eGfxDevice* device = DXRDR->getDevice())
        device->setRenderState(RS_FILLMODE, FILL_WIREFRAME);
}

void gluCylinder(GLUquadric*, double baseRadius, double topRadius, double height, int slices, int stacks) {
    drawEmissiveSolid(Shape::CYLINDER, true, float(baseRadius), float(topRadius), float(height), slices,
                      stacks);
}

void gluDisk(GLUquadric*, double innerRadius, double outerRadius, int slices, int loops) {
    // A disc is a cylinder of no length whose two ends have the outer and the inner radius, so its
    // side lies flat as a ring.
    drawDirectCylinder(float(outerRadius), float(innerRadius), 0.0f, slices, loops);
}

void glutSolidCone(double baseRadius, double height, int slices, int stacks) {
    drawDirectCylinder(float(baseRadius), 0.0f, float(height), slices, stacks);
}

void glutWireCube(double size) {
    drawEmissiveSolid(Shape::BOX, true, float(size), 0.0f, 0.0f, 0, 0);
}

void glutSolidCube(double size) {
    drawEmissiveSolid(Shape::BOX, false, float(size), 0.0f, 0.0f, 0, 0);
}

void glutWireSphere(double radius, int slices, int stacks) {
    drawEmissiveSolid(Shape::SPHERE, true, float(radius), 0.0f, 0.0f, slices, stacks);
}

void glutSolidSphere(double radius, int slices, int stacks) {
    drawEmissiveSolid(Shape::SPHERE, false, float(radius), 0.0f, 0.0f, slices, stacks);
}

void drawLine(const ePoint3& a, const ePoint3& b) {
    glBegin(GL_LINES_CODE);
    glVertex3fv(a);
    glVertex3fv(b);
    glEnd();
}

void drawSphere(const ePoint3& centre, float radius, bool solid) {
    glPushMatrix();
    glTranslatef(centre.x, centre.y, centre.z);
    if (solid)
        glutSolidSphere(radius, 12, 12);
    else
        glutWireSphere(radius, 12, 12);
    glPopMatrix();
}

void drawCube(const ePoint3& centre, float size, bool solid) {
    glPushMatrix();
    glTranslatef(centre.x, centre.y, centre.z);
    if (solid)
        glutSolidCube(size);
    else
        glutWireCube(size);
    glPopMatrix();
}

void drawBox(const eBox3& box, bool solid) {
    glPushMatrix();
    ePoint3 centre = (box.minimum + box.maximum) * 0.5f;
    ePoint3 size = box.maximum - box.minimum;
    glTranslatef(centre.x, centre.y, centre.z);
    // A unit cube is stretched to the box. A box from 1 to 5 along x has centre 3 and size 4, so
    // the cube's -0.5 to 0.5 lands on 1 to 5.
    glScalef(size.x, size.y, size.z);
    if (solid)
        glutSolidCube(1.0);
    else
        glutWireCube(1.0);
    glPopMatrix();
}

void drawCylinderZ(const eCylinderZ& cylinder) {
    glPushMatrix();
    // gluCylinder starts at its base, so the origin goes down half the height first. With centre z
    // 10 and height 4 it starts at 8 and ends at 12.
    glTranslatef(cylinder.centre.x, cylinder.centre.y, cylinder.centre.z - cylinder.height / 2.0f);
    gluQuadricDrawStyle(nullptr, GLU_LINE);
    gluCylinder(nullptr, cylinder.radius, cylinder.radius, cylinder.height, 18, 2);
    glPopMatrix();
}

int majorAxis(const ePoint3& v) {
    const float c[3] = {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)};
    // Both tests are strict, so a tie keeps the lower axis: (2, 2, 1) gives 0, while (1, 3, 2)
    // gives 1.
    int axis = c[0] < c[1] ? 1 : 0;
    if (c[axis] < c[2])
        axis = 2;
    return axis;
}

void drawArrow(const ePoint3& from, const ePoint3& to) {
    ePoint3 d = to - from;
    int axis = majorAxis(d);
    float length = d.length();
    d.normalize();
    float h = 0.03f * length;
    // Written as a negated test so that a NaN length also takes the sphere branch, not just a zero
    // one.
    if (!(h > 0.0f)) {
        drawSphere(from, 1.0f, true);
        return;
    }
    drawLine(from, to);
    // Picks a unit axis other than the arrow's largest one, so it cannot be parallel to the shaft
    // and the rotation about it really tilts the direction.
    ePoint3 p = axis == 0   ? ePoint3(0.0f, 1.0f, 0.0f)
                : axis == 1 ? ePoint3(0.0f, 0.0f, 1.0f)
                            : ePoint3(1.0f, 0.0f, 0.0f);
    ePoint3 r;
    eRotation(p, 5461).rotate(r, d);
    // Each step turns the tilted direction further around the shaft, giving four barbs. They run
    // back from the tip, scaled by h: an arrow of length 100 has h = 3.
    for (int k = 0; k < 4; ++k) {
        ePoint3 rk;
        eRotation(d, k * 0x4000).rotate(rk, r);
        drawLine(to, to - (rk + d) * h);
    }
}

void drawAxes(float length) {
    eRenderState& state = DXRDR->state;
    std::uint8_t lighting = state.lightingOn;
    if (eDrawContext* context = eDrawContext::getCurrent())
        context->setMaterial(nullptr, 0);
    state.lightingOn = 0;
    // The lighting switch is written directly, so the dirty bit must be set by hand, here and
    // again after the old value is put back.
    state.dirty |= eRenderState::DIRTY_LIGHTING;
    const ePoint3 axes[3] = {ePoint3(1.0f, 0.0f, 0.0f), ePoint3(0.0f, 1.0f, 0.0f), ePoint3(0.0f, 0.0f, 1.0f)};
    for (const ePoint3& a : axes) {
        glColor3fv(a);
        drawArrow(ePoint3(0.0f, 0.0f, 0.0f), a * length);
    }
    state.lightingOn = lighting;
    state.dirty |= eRenderState::DIRTY_LIGHTING;
}
