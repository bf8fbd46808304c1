/*
 * Stores the dimensions of two upright volumes, derives heights, section levels and local boxes
 * from them, and draws both as red lines for debugging. The setters of eHShape only store numbers;
 * endEdit turns them into levels and a box, so both are out of date between beginEdit and endEdit.
 * Both classes share the cone drawing, a cylinder being a cone with equal radii.
 */
#include "gadgets/hero/hero_shape.h"

#include "engine/scene/core/scene_draw.h"
#include "engine/scene/nodes/cyl_node.h"
#include "lang/registration.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Passes everything to eGeometry, so neither class adds properties or messages of its own.
int shapeMeta(eObject* object, eMsg* msg) {
    return eGeometry::meta(object, msg);
}

// Line-style truncated cone from z0 to z0 + height, radius r0 at its bottom and r1 at its top.
void addCone(std::vector<ePoint3>& lines, float z0, float height, float r0, float r1, int stacks) {
    // 18 slices put one slanted edge every 20 degrees.
    constexpr int SLICES = 18;
    for (int j = 0; j < SLICES; ++j) {
        double a = 2 * M_PI * j / SLICES, b = 2 * M_PI * (j + 1) / SLICES;
        float ca = float(std::cos(a)), sa = float(std::sin(a)), cb = float(std::cos(b)),
              sb = float(std::sin(b));
        lines.push_back(ePoint3(r0 * ca, r0 * sa, z0));
        lines.push_back(ePoint3(r1 * ca, r1 * sa, z0 + height));
        // Runs to stacks inclusive, so both end rings are drawn; stacks must be at least 1 because
        // it divides. With r0 = 0, r1 = 30, z0 = 0, height = 25 and stacks = 15, i = 3 gives f =
        // 0.2, a ring of radius 6 at z = 5.
        for (int i = 0; i <= stacks; ++i) {
            float f = float(i) / float(stacks);
            float r = r0 + (r1 - r0) * f;
            float z = z0 + height * f;
            lines.push_back(ePoint3(r * ca, r * sa, z));
            lines.push_back(ePoint3(r * cb, r * sb, z));
        }
    }
}

void drawRed(eSceneDraw& context, const std::vector<ePoint3>& lines) {
    context.syncWorldMatrix();
    context.setMaterial(nullptr, 0);
    context.drawPrimitives(eSceneDraw::LINES, lines.data(), int(lines.size()),
                           ePoint4(1.0f, 0.0f, 0.0f, 1.0f));
}

} // namespace

E_TABLE_CLASS_RECORD(eHShape, eGeometry, eCreate<eHShape>, shapeMeta);
E_TABLE_CLASS_RECORD(eSCylinder, eGeometry, eCreate<eSCylinder>, shapeMeta);

eHShape::eHShape() {
    setName(eString("eHShape"));
    setFlags(DRAW_PASS_1, true);
    setNoCollideFlags(COLLIDES_WITH_NOTHING);
}

eHShape::eHShape(const eHShape& source, eCloner& cloner)
    : eGeometry(source, cloner), _baseHeight(source._baseHeight), _sectionCount(source._sectionCount),
      _editing(source._editing), _maxRadius(source._maxRadius) {
    std::copy(source._heights, source._heights + SECTIONS, _heights);
    // One more radius than sections: neighbouring sections share the radius where they meet.
    std::copy(source._radii, source._radii + SECTIONS + 1, _radii);
    std::copy(source._levels, source._levels + SECTIONS, _levels);
}

void eHShape::updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                          bool parentMoved) {
    eNode::updateFrame(animation, step, time, parentWorld, parentMoved);
}

void eHShape::debugDraw(eSceneDraw& context) {
    eGeometry::debugDraw(context);
    // The section count is -1 until beginEdit, so a shape that was never set up draws no sections.
    if (!isCollisionDebugDisplay() || _sectionCount < 0)
        return;
    std::vector<ePoint3> lines;
    float z = _baseHeight;
    for (int s = 0; s < SECTIONS; ++s) {
        addCone(lines, z, _heights[s], _radii[s], _radii[s + 1], 15);
        z += _heights[s];
    }
    drawRed(context, lines);
}

int eHShape::accept(eIsectAction&) {
    return 0;
}

void eHShape::computeBound() {
    // The base may be negative and outweigh the sections; fabs keeps the radius from going below
    // zero.
    _bound = eSphere(ePoint3(0.0f, 0.0f, 0.0f), std::fabs(getTotalHeight()));
}

void eHShape::computeLocalBox() {
    // Leaves 2 units of margin on every side: radius 30, base 0 and total height 100 give a box
    // from (-32, -32, -2) to (32, 32, 102).
    float r = _maxRadius + 2.0f;
    setLocalBox(eBox3(ePoint3(-r, -r, _baseHeight - 2.0f), ePoint3(r, r, getTotalHeight() + 2.0f)));
}

void eHShape::beginEdit() noexcept {
    _editing = true;
    _sectionCount = SECTIONS;
}

void eHShape::setBase(float baseHeight, float bottomRadius) noexcept {
    _baseHeight = baseHeight;
    _radii[0] = bottomRadius;
    _maxRadius = std::max(_maxRadius, bottomRadius);
}

// Sets the section's top radius, which is also the bottom radius of the next one; the bottom of
// section 0 comes from setBase. An index outside 0 to 2 is ignored.
void eHShape::setSection(int index, float radius, float height) noexcept {
    if (index < 0 || index >= SECTIONS)
        return;
    _heights[index] = height;
    _radii[index + 1] = radius;
    _maxRadius = std::max(_maxRadius, radius);
}

void eHShape::endEdit() {
    invalidateBox();
    computeLocalBox();
    _editing = false;
    // Each level is the z of a section's bottom: base 0 with heights 25, 55 and 20 gives 0, 25 and
    // 80, and getTotalHeight gives the top, 100.
    _levels[0] = _baseHeight;
    _levels[1] = _baseHeight + _heights[0];
    _levels[2] = _baseHeight + _heights[0] + _heights[1];
}

float eHShape::getTotalHeight() const noexcept {
    return _baseHeight + _heights[0] + _heights[1] + _heights[2];
}

eSCylinder::eSCylinder() {
    setFlags(DRAW_PASS_1, true);
}

eSCylinder::eSCylinder(const eSCylinder& source, eCloner& cloner)
    : eGeometry(source, cloner), _radius(source._radius), _height(source._height), _offset(source._offset) {}

void eSCylinder::updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                             bool parentMoved) {
    eNode::updateFrame(animation, step, time, parentWorld, parentMoved);
}

void eSCylinder::debugDraw(eSceneDraw& context) {
    eGeometry::debugDraw(context);
    std::vector<ePoint3> lines;
    addCone(lines, 0.0f, _height, _radius, _radius, 2);
    drawRed(context, lines);
}

int eSCylinder::accept(eIsectAction&) {
    return 0;
}

void eSCylinder::computeLocalBox() {
    // The cylinder stands on its local origin, so the box starts at z = 0, and it has no margin.
    setLocalBox(eBox3(ePoint3(-_radius, -_radius, 0.0f), ePoint3(_radius, _radius, _height)));
}

void eSCylinder::setSize(float radius, float height) {
    _radius = radius;
    _height = height;
    // The local box depends on both sizes, so the old one must not be kept.
    invalidateBox();
}
