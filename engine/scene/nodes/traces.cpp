/*
 * Turns the triangle hits of a collision trace into a few kept answers. The tracer hands each
 * onTriHit a point in the mesh's own space; the callback moves it to world space through nodeSRP,
 * compares it with the answer held so far and replaces that when the new one is better. The
 * callbacks return 0 whether or not they take a hit. Answers stay in the object between runs, so a
 * reused vertical trace needs both reset() and setSegment() before it is run again. findGround
 * shows the whole sequence with a fresh eCheckGround.
 */
#include "engine/scene/nodes/traces.h"

#include "engine/material/material.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/forest.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/surface_material.h"
#include "platform/fatal_error.h"

#include <cmath>

namespace {

constexpr std::uint32_t HURT_NO_RESPONSE = 0x20000010;
constexpr std::uint32_t CLIMB = 2;

// Scale 1 and position zero leave only the rotation, so a normal keeps its length. Under a node at
// z 50 with scale 2 and no rotation, (0, 0, 1) stays (0, 0, 1) instead of becoming (0, 0, 52).
ePoint3 rotateToWorld(const eSRP& srp, const ePoint3& v) {
    return eSRP(1.0f, srp.rotation, ePoint3(0.0f, 0.0f, 0.0f)).transformPoint(v);
}

const eMaterial* materialOf(const eTriMesh* mesh) {
    return mesh ? mesh->getMaterial() : nullptr;
}

// The comparison is exact on purpose: a nearly identical transform answers false and takes the
// general box test, which costs time but not correctness.
bool isIdentity(const eSRP& srp) {
    return srp.scale == 1.0f && srp.position.x == 0.0f && srp.position.y == 0.0f && srp.position.z == 0.0f &&
           srp.rotation.x == 0.0f && srp.rotation.y == 0.0f && srp.rotation.z == 0.0f &&
           srp.rotation.w == 1.0f;
}

bool isWater(const eMaterial* material) {
    return material && (material->surface.kind & eSurfaceMaterial::WATER);
}

} // namespace

eFreeDirTrace::eFreeDirTrace() {
    findAll = true;
}

// A kind of -1 is what marks a side as having no hit. Points, normals, splits and skip flags keep
// their values.
void eFreeDirTrace::reset() {
    upperKind = lowerKind = -1;
    upperTri = lowerTri = -1;
    upperNode = lowerNode = nullptr;
    lowerStep = 0;
}

// Only heights are compared. The points count only once their kind is not -1, since before that
// they hold no hit. True merely lets the collider through; onTriHit still judges each hit.
bool eFreeDirTrace::canImprove(const eBox3& box) const {
    return lowerSplit > box.minimum.z || (lowerKind != -1 && lowerPoint.z < box.maximum.z) ||
           upperSplit < box.maximum.z || (upperKind != -1 && upperPoint.z > box.minimum.z);
}

// Water is tested first, so a material with both the water and the hurt bit obeys skipWater alone.
// No material counts as kind 0 and obeys skipOther.
bool eFreeDirTrace::skips(const eMaterial* material) const {
    std::uint32_t kind = material ? material->surface.kind : 0;
    if (kind & eSurfaceMaterial::WATER)
        return skipWater;
    if (kind & eSurfaceMaterial::HURTS)
        return skipHurt;
    return skipOther;
}

// With both splits at 100, a hit at 130 becomes the upper one, 120 then replaces it and 125 is
// refused; a hit at exactly 100 goes to the lower side, where 90 can no longer replace it. Equal
// heights keep the first hit. A hit above lowerSplit but not above upperSplit belongs to neither
// side.
int eFreeDirTrace::onTriHit(const ePoint3& p, eTriMesh* mesh, int tri, const ePlane& plane) {
    ePoint3 w = nodeSRP.transformPoint(p);
    const eMaterial* material = materialOf(mesh);
    // A mesh without a material stores 0, which still reads as a hit because only -1 means none.
    std::int32_t kind = material ? std::int32_t(material->surface.kind) : 0;
    if (upperSplit < w.z) {
        if ((upperKind != -1 && !(w.z < upperPoint.z)) || skips(material))
            return 0;
        upperPoint = w;
        upperNormal = rotateToWorld(nodeSRP, plane.normal);
        upperTri = tri;
        upperKind = kind;
        upperNode = mesh;
    } else if (w.z <= lowerSplit) {
        if ((lowerKind != -1 && !(w.z > lowerPoint.z)) || skips(material))
            return 0;
        lowerPoint = w;
        lowerNormal = rotateToWorld(nodeSRP, plane.normal);
        lowerTri = tri;
        lowerKind = kind;
        lowerNode = mesh;
        lowerStep = material ? material->surface.step : 0;
    }
    return 0;
}

// The offsets are signed: point.z 100 with below -200, above 50 and split 30 gives a segment from
// -100 to 150 and splits at 130. The kinds are not touched, so without reset() an old kind would
// make a default end look like a hit.
void eVerticalTrace::setSegment(const ePoint3& point, float below, float above, float split) {
    start = point + ePoint3(0.0f, 0.0f, below);
    end = point + ePoint3(0.0f, 0.0f, above);
    upperSplit = lowerSplit = point.z + split;
    lowerPoint = start;
    lowerNormal = ePoint3(0.0f, 0.0f, 1.0f);
    upperPoint = end;
    upperNormal = ePoint3(0.0f, 0.0f, -1.0f);
}

int eVerticalTrace::processGeometry(eTriMesh* mesh) {
    eTransform* frame = mesh->getParentTransform();
    eSRP srp = frame ? frame->getWorldSRP() : eSRP::identity();
    // Must be known before any box is tested, since boxOverlap reads it. A mesh with no transform
    // above it counts as identity.
    identityNode = isIdentity(srp);
    int answer = 0;
    eGeoSet* set = enterGeometry(mesh, answer);
    if (!set)
        return answer;
    if (!identityNode)
        return walkGeometry(mesh, *set, [this](const ePoint3& minimum, const ePoint3& maximum) {
            return boxOverlap(minimum, maximum);
        });
    // Choosing the test once per mesh spares the walk a virtual call and a flag check at each box.
    return walkGeometry(mesh, *set, [this](const ePoint3& minimum, const ePoint3& maximum) {
        return verticalOverlap(minimum, maximum);
    });
}

bool eVerticalTrace::boxOverlap(const ePoint3& minimum, const ePoint3& maximum) const {
    if (!identityNode)
        return eFreeDirTrace::boxOverlap(minimum, maximum);
    return verticalOverlap(minimum, maximum);
}

int eVerticalTrace::visitForest(eForest* node) {
    return node->offerTrees(*this, true);
}

int eHeroVerticalTrace::onTriHit(const ePoint3& p, eTriMesh* mesh, int tri, const ePlane& plane) {
    const eMaterial* material = materialOf(mesh);
    // The whole kind is compared, not a bit of it: a kind with further bits set goes on to the
    // base class.
    if (material && material->surface.kind == HURT_NO_RESPONSE)
        return 0;
    return eVerticalTrace::onTriHit(p, mesh, tri, plane);
}

int eCheckGround::onTriHit(const ePoint3& p, eTriMesh* mesh, int, const ePlane& plane) {
    if (isWater(materialOf(mesh)))
        return 0;
    ePoint3 w = nodeSRP.transformPoint(p);
    // Hits at 10, 40 and 25 leave 40. groundPoint means nothing until found is set.
    if (found && !(w.z > groundPoint.z))
        return 0;
    groundPoint = w;
    groundNormal = rotateToWorld(nodeSRP, plane.normal);
    found = true;
    return 0;
}

int eClimbWallChecker::onTriHit(const ePoint3& p, eTriMesh* mesh, int, const ePlane& plane) {
    const eMaterial* material = materialOf(mesh);
    if (!material || (climbOnly && material->surface.kind != CLIMB))
        return 0;
    ePoint3 w = nodeSRP.transformPoint(p);
    if (found && !((w - start).length() < (wallPoint - start).length()))
        return 0;
    wallPoint = w;
    found = true;
    ePoint3 n = rotateToWorld(nodeSRP, plane.normal);
    // The normal is turned towards the start of the trace, so the facing does not depend on which
    // side of the triangle was hit.
    if (n.dot(wallPoint - start) > 0.0f)
        n = -n;
    float horizontal = std::hypot(n.x, n.y);
    // A normal pointing almost straight up or down has no heading, and the division below would
    // blow up.
    if (horizontal <= 0.001f)
        return 0;
    // The angle runs from +y towards +x: a normal of (0, 1) gives 0 and (1, 0) gives 90 degrees,
    // which becomes 16384 in units of 65536 to the turn.
    double degrees = std::atan2(double(n.x / horizontal), double(n.y / horizontal)) * 180.0 / M_PI;
    wallFacing = eQuat::fromAxisAngle16(ePoint3(0.0f, 0.0f, 1.0f), std::int32_t(degrees * 182.04445));
    return 0;
}

namespace {

eString scriptNameOf(eNode* node) {
    eString name;
    actorScriptLink().scriptName(node, name);
    return name;
}

} // namespace

void eGroundTest::requireBox(eNode* actor) {
    if (actor->getALBox())
        return;
    constexpr eErrorSite site{"GroundTest", 20};
    eErrorfAt(site, "eGroundTest needs eALBox.\nactor: '%s'\nscript: '%s'\n", actor->getFullName().c_str(),
              scriptNameOf(actor).c_str());
}

bool eGroundTest::findGround(ePoint3& out, float x, float y, float z, float up, eNode* node, int kind) {
    // Written first, so that a failed search still leaves the asked point in out.
    out = ePoint3(x, y, z);
    eALBox* box = node ? node->getALBox() : nullptr;
    if (!box) {
        static bool warned = false;
        if (!warned && node) {
            warned = true;
            eWarningf("eGroundTest needs eALBox.\nalboxOwner: '%s'\nscript:     '%s'",
                      node->getFullName().c_str(), scriptNameOf(node).c_str());
        }
        return false;
    }
    eCheckGround ground;
    ground.setCollisionKind(kind);
    // Hits need not come in order of height, so the highest is known only after all colliders were
    // visited.
    ground.findAll = true;
    // With z 50 and up 100 the segment runs from 150 down to -99950, so the ground found may lie
    // above z.
    ground.start = ePoint3(x, y, z + up);
    ground.end = ePoint3(x, y, z - 100000.0f);
    ground.iterateColliders(box);
    if (!ground.found)
        return false;
    out.z = ground.groundPoint.z;
    return true;
}
