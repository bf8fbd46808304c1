/*
 * Implements a cylinder and a sphere that collision visitors handle as exact shapes and that draw
 * only a wire outline. The dimensions drive everything: the local box, the bounding sphere and the
 * outline are computed from them, so a change of dimensions must invalidate the box. Both outlines
 * are built as point pairs in the node's own frame on each debug draw, behind one display switch
 * shared by the two types.
 */
#include "engine/scene/nodes/cyl_node.h"

#include "engine/material/material.h"
#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/traversal.h"
#include "lang/archive.h"
#include "lang/registration.h"

#include <cmath>
#include <ostream>
#include <vector>

E_TABLE_CLASS_RECORD(eCylNode, eGeometry, eCreate<eCylNode>, eCylNode::meta);
E_TABLE_CLASS_RECORD(eSphNode, eGeometry, eCreate<eSphNode>, eSphNode::meta);

namespace {

bool theCollisionDebugDisplay = false;

void dumpMaterial(std::ostream& os, int indent, const eMaterial* material) {
    if (material)
        material->dump(indent + 4, os);
    else
        os << eString(' ', indent + 4) << " NULL material \n";
}

// The point of the unit sphere at latitude index i of stacks and longitude index j of slices.
ePoint3 spherePoint(int i, int stacks, int j, int slices) {
    // Latitude runs from -90 degrees at i = 0 to +90 at i = stacks: with 36 stacks, i = 9 gives
    // -45. Longitude j = 9 of 36 slices gives 90 degrees. The conversion to double keeps the
    // divisions from truncating.
    double phi = M_PI * double(i) / stacks - M_PI / 2;
    double theta = 2 * M_PI * double(j) / slices;
    return ePoint3(float(std::cos(phi) * std::cos(theta)), float(std::cos(phi) * std::sin(theta)),
                   float(std::sin(phi)));
}

// Each two consecutive points form one separate segment, so the list must have an even length.
void drawLines(eSceneDraw& context, const std::vector<ePoint3>& lines, const ePoint4& color) {
    context.syncWorldMatrix();
    context.setMaterial(nullptr, 0);
    context.drawPrimitives(eSceneDraw::LINES, lines.data(), int(lines.size()), color);
}

} // namespace

void setCollisionDebugDisplay(bool on) noexcept {
    theCollisionDebugDisplay = on;
}

bool isCollisionDebugDisplay() noexcept {
    return theCollisionDebugDisplay;
}

eCylNode::eCylNode() {
    setFlags(DRAW_PASS_3, true);
}

eCylNode::eCylNode(float radius, float height) : _radius(radius), _height(height) {
    setFlags(DRAW_PASS_3, true);
}

void eCylNode::serialize(Archive& archive) {
    eGeometry::serialize(archive);
    archive.serialize(_radius);
    archive.serialize(_height);
    // The box depends on the values just read, so one computed earlier no longer fits.
    if (archive.isReading())
        invalidateBox();
}

void eCylNode::dump(std::ostream& os, int indent) {
    os << eString(' ', indent) << "+ CylNode" << describe() << "\n";
    os << eString(' ', indent + 1) << "radius : " << _radius << " height : " << _height << "\n";
    dumpMaterial(os, indent, getMaterial());
}

void eCylNode::debugDraw(eSceneDraw& context) {
    eGeometry::debugDraw(context);
    if (!theCollisionDebugDisplay)
        return;
    constexpr int SLICES = 18;
    constexpr int STACKS = 15;
    std::vector<ePoint3> lines;
    // Each slice adds one upright edge and 16 ring segments, as i includes both 0 and STACKS to
    // close the bottom and the top. That is 34 points a slice, 612 in all.
    for (int j = 0; j < SLICES; ++j) {
        double a = 2 * M_PI * j / SLICES, b = 2 * M_PI * (j + 1) / SLICES;
        ePoint3 p(float(_radius * std::cos(a)), float(_radius * std::sin(a)), 0.0f);
        ePoint3 q(float(_radius * std::cos(b)), float(_radius * std::sin(b)), 0.0f);
        lines.push_back(p);
        lines.push_back(ePoint3(p.x, p.y, _height));
        for (int i = 0; i <= STACKS; ++i) {
            float z = _height * float(i) / STACKS;
            lines.push_back(ePoint3(p.x, p.y, z));
            lines.push_back(ePoint3(q.x, q.y, z));
        }
    }
    drawLines(context, lines, ePoint4(1.0f, 0.0f, 0.0f, 1.0f));
}

// The node picks the visitor's method for its own shape and hands back the visitor's answer.
int eCylNode::accept(eIsectAction& visitor) {
    return visitor.visitCylNode(this);
}

void eCylNode::computeLocalBox() {
    // The base lies at z = 0, not the middle: radius 2 and height 6 give (-2, -2, 0) to (2, 2, 6).
    setLocalBox(eBox3(ePoint3(-_radius, -_radius, 0.0f), ePoint3(_radius, _radius, _height)));
}

// Centred at half height, the sphere reaches the corners of the local box, so it encloses the
// cylinder with room to spare. Radius 2 and height 6 give sqrt(8 + 9) = 4.12, while the rim is
// 3.61 away.
void eCylNode::computeBound() {
    setBoundSphere(ePoint3(0.0f, 0.0f, _height / 2.0f),
                   std::sqrt(2.0f * _radius * _radius + _height * _height / 4.0f));
}

eSphNode::eSphNode() {
    setFlags(DRAW_PASS_3, true);
}

eSphNode::eSphNode(float radius) : _radius(radius) {
    setFlags(DRAW_PASS_3, true);
}

void eSphNode::serialize(Archive& archive) {
    eGeometry::serialize(archive);
    archive.serialize(_radius);
    if (archive.isReading())
        invalidateBox();
}

void eSphNode::dump(std::ostream& os, int indent) {
    os << eString(' ', indent) << "+ SphNode" << describe() << "\n";
    os << eString(' ', indent + 1) << "radius : " << _radius << "\n";
    dumpMaterial(os, indent, getMaterial());
}

void eSphNode::debugDraw(eSceneDraw& context) {
    eGeometry::debugDraw(context);
    if (!theCollisionDebugDisplay)
        return;
    constexpr int SLICES = 36;
    constexpr int STACKS = 36;
    std::vector<ePoint3> lines;
    for (int i = 0; i < STACKS; ++i)
        for (int j = 0; j < SLICES; ++j) {
            // Each grid point adds an edge towards the next latitude and one towards the next
            // longitude, so neighbouring cells share edges without drawing them twice. The last
            // row reaches the top pole through i + 1 = 36. In all this makes 36 * 36 * 4 = 5184
            // points.
            ePoint3 p = spherePoint(i, STACKS, j, SLICES) * _radius;
            lines.push_back(p);
            lines.push_back(spherePoint(i + 1, STACKS, j, SLICES) * _radius);
            lines.push_back(p);
            lines.push_back(spherePoint(i, STACKS, j + 1, SLICES) * _radius);
        }
    drawLines(context, lines, ePoint4(0.2f, 0.2f, 0.2f, 1.0f));
}

int eSphNode::accept(eIsectAction& visitor) {
    return visitor.visitSphNode(this);
}

void eSphNode::computeLocalBox() {
    setLocalBox(eBox3(ePoint3(-_radius, -_radius, -_radius), ePoint3(_radius, _radius, _radius)));
}

// Centre and radius are the shape's own, so unlike the cylinder's this bound fits exactly.
void eSphNode::computeBound() {
    setBoundSphere(ePoint3(0.0f, 0.0f, 0.0f), _radius);
}
