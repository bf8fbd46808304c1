/*
 * Keeps line segments as a flat array of points in a node whose lines show in debug drawing only.
 * The points feed the local box, and the local box feeds the bounding sphere. Code that changes
 * the points needs invalidateBox too, since a clean box is returned without another look at them.
 */
#include "engine/scene/nodes/geo_edge.h"

#include "engine/scene/core/scene_draw.h"
#include "engine/scene/core/traversal.h"
#include "lang/archive.h"
#include "lang/registration.h"

#include <vector>

E_TABLE_CLASS_RECORD(eGeoEdge, eGeometry, eCreate<eGeoEdge>, eGeometry::meta);

namespace {

constexpr int REFERENCE_VERSION = 106;

} // namespace

eGeoEdge::eGeoEdge() {
    setDrawPassFlags((getFlags() & DRAW_PASSES) | DRAW_PASS_3);
}

eGeoEdge::eGeoEdge(const eGeoEdge& source, eCloner& cloner)
    : eGeometry(source, cloner), edgePoints(source.edgePoints) {
    setDrawPassFlags((getFlags() & DRAW_PASSES) | DRAW_PASS_3);
}

eGeoEdge::~eGeoEdge() {
    edgePoints = nullptr;
}

void eGeoEdge::serialize(Archive& archive) {
    eGeometry::serialize(archive);
    if (archive.version() >= REFERENCE_VERSION) {
        archive.serializeRef(edgePoints);
        return;
    }
    // Old archives hold the points inline, as a new array's own fields.
    if (archive.isReading() || !edgePoints)
        edgePoints = new eGeoArray<ePoint4>;
    // When reading, the fresh array made above keeps a clone that shares the old one from being
    // overwritten.
    edgePoints->serialize(archive);
}

void eGeoEdge::debugDraw(eSceneDraw& context) {
    if (!(drawSwitches() & DRAW_SWITCH_EDGES) || !edgePoints)
        return;
    context.syncWorldMatrix();
    context.setMaterial(nullptr, 0);
    context.pushMatrix();
    // A trailing point without a partner is left out.
    std::vector<ePoint3> ends;
    // With 5 points k takes 0 and 1, so points 0 to 3 are drawn and point 4 is not.
    for (int k = 0; 2 * k + 1 < edgePoints->count; ++k)
        for (int end = 0; end < 2; ++end) {
            const ePoint4& p = (*edgePoints)[2 * k + end];
            ends.push_back(ePoint3(p.x, p.y, p.z));
        }
    if (!ends.empty())
        context.drawPrimitives(eSceneDraw::LINES, ends.data(), int(ends.size()),
                               ePoint4(1.0f, 1.0f, 0.0f, 1.0f));
    context.popMatrix();
}

int eGeoEdge::accept(eIsectAction& visitor) {
    return visitor.visitGeoEdge(this);
}

void eGeoEdge::computeBound() {
    eSphere sphere = eSphere::fromBox(getLocalBox());
    setBoundSphere(sphere.centre, sphere.radius);
}

void eGeoEdge::computeLocalBox() {
    // The start box is inverted along x (minimum 1, maximum 0) and stays so when there are no
    // points.
    localBox = eBox3(ePoint3(1.0f, 0.0f, 0.0f), ePoint3(0.0f, 0.0f, 0.0f));
    if (!edgePoints)
        return;
    for (int i = 0; i < edgePoints->count; ++i) {
        const ePoint4& p = (*edgePoints)[i];
        localBox.extend(ePoint3(p.x, p.y, p.z));
    }
}
