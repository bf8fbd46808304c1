/*
 * Collects the contacts of a sphere with meshes, spheres and cylinders and turns them into one
 * push-out vector. setSphere starts a query; during the walk each visit filters its node, and the
 * shape tests build a record in the next free slot of a file-wide table, which keep then commits.
 * resolve comes after the walk, sorts those records and adds up the pushes. Because the table is
 * shared by all instances, a query's contacts must be used before another query begins.
 */
#include "engine/scene/nodes/sphere_response.h"

#include "engine/material/material.h"
#include "engine/scene/core/node.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/aabb_tree.h"
#include "engine/scene/nodes/cyl_node.h"
#include "engine/scene/nodes/tracer.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

// Sixteen records and the scratch record the seventeenth and later contacts are built in.
SphereContact theContacts[eSphereResponseIA::MAX_CONTACTS + 1];

std::uint32_t kindIndex(std::uint32_t kind) {
    return eSurfaceMaterial::index(kind);
}

bool isTriangleKind(std::int32_t kind) {
    return kind == SphereContact::CUT_TRI || kind == SphereContact::CUT_EDGE ||
           kind == SphereContact::V_INSIDE;
}

float planeDistance(const ePlane& plane, const ePoint3& p) {
    // Signed: positive on the side the normal points to. It is a true distance only for a unit
    // normal.
    return plane.normal.dot(p) + plane.d;
}

// The plane holding the edge a->b and the triangle normal n, its normal pointing out of the
// triangle (for the triangle's own winding).
ePlane edgePlane(const ePoint3& a, const ePoint3& b, const ePoint3& n) {
    // For a = (0, 0, 0), b = (1, 0, 0) and n = (0, 0, 1) this gives (0, -1, 0), away from a third
    // vertex with positive y.
    ePoint3 out = (b - a).cross(n).normalized();
    return planeFromNormalAndPoint(out, a);
}

// Where the sphere cuts the segment a-b: the number of cut points, and whether the foot's
// projection onto the segment's line lies within the segment.
bool sphereCutsEdge(const ePoint3& a, const ePoint3& b, const ePoint3& c, float r, const ePoint3& foot) {
    // Solves |a + t * d - c| = r for t. With a at the origin, b = (10, 0, 0), c = (5, 3, 0) and r
    // = 5 the roots are 0.1 and 0.9, both on the segment.
    ePoint3 d = b - a;
    float length2 = d.dot(d);
    if (length2 <= 0.0f)
        return false;
    ePoint3 m = a - c;
    float qb = 2.0f * m.dot(d);
    float qc = m.dot(m) - r * r;
    float disc = qb * qb - 4.0f * length2 * qc;
    if (disc < 0.0f)
        return false;
    float root = std::sqrt(disc);
    int cuts = 0;
    for (float t : {(-qb - root) / (2.0f * length2), (-qb + root) / (2.0f * length2)})
        if (t >= 0.0f && t <= 1.0f)
            ++cuts;
    if (cuts >= 2)
        return true;
    // No cut also covers a segment wholly inside the sphere; classify then finds it through its
    // vertices.
    if (cuts == 0)
        return false;
    ePoint3 projection = a + d * ((foot - a).dot(d) / length2);
    float segment = std::sqrt(length2);
    // The distances from a point on the line to both ends add up to the segment's length only when
    // the point lies between them; the tolerance absorbs rounding.
    return std::fabs((projection - a).length() + (projection - b).length() - segment) <= 0.0001f;
}

} // namespace

// The flag words start at zero, which means every kind responds, is detected and is untouched,
// since the stored bits say what is off.
eMaterialService::eMaterialService()
    : _flags(new std::uint32_t[KINDS]()), _current(nullptr), _defaultMaterial(new eSurfaceMaterial()) {
    _current = _defaultMaterial;
}

eMaterialService::~eMaterialService() {
    delete[] _flags;
    // Only the default material is owned; _current may point to a caller's material and is left
    // alone.
    delete _defaultMaterial;
}

void eMaterialService::setMaterialEnabled(std::uint32_t kind, bool on) noexcept {
    std::uint32_t word = getFlags(kind);
    setFlags(kind, on ? word & ~RESPONSE_OFF : word | RESPONSE_OFF);
}

void eMaterialService::setMaterialDetected(std::uint32_t kind, bool on) noexcept {
    std::uint32_t word = getFlags(kind);
    setFlags(kind, on ? word & ~DETECTION_OFF : word | DETECTION_OFF);
}

void eMaterialService::clearTouched() noexcept {
    for (int i = 0; i < KINDS; ++i)
        _flags[i] &= ~TOUCHED;
}

bool eMaterialService::isHurtTouched() const noexcept {
    return isTouched(0x20000007) || isTouched(0x20000006);
}

// Keeps the pointer, so the material must live until another is set. Null selects the default,
// which lets markCurrent dereference without a test.
void eMaterialService::setCurrentMaterial(const eSurfaceMaterial* material) noexcept {
    _current = material ? material : _defaultMaterial;
}

void eMaterialService::markCurrent(std::uint32_t bits) noexcept {
    setFlags(_current->kind, getFlags(_current->kind) | bits);
}

// A kind outside the table is ignored here and reads as 0 in getFlags, so it cannot be switched
// off or marked.
void eMaterialService::setFlags(std::uint32_t kind, std::uint32_t word) noexcept {
    if (kindIndex(kind) < std::uint32_t(KINDS))
        _flags[kindIndex(kind)] = word;
}

std::uint32_t eMaterialService::getFlags(std::uint32_t kind) const noexcept {
    return kindIndex(kind) < std::uint32_t(KINDS) ? _flags[kindIndex(kind)] : 0;
}

// Rewrites the record for the given centre, so resolve can call it again after a push. The
// distance is updated even when the result is false. It does not compare the plane distance with
// the radius; both callers do that first.
bool SphereContact::classify(const ePoint3& c, float r) {
    distanceFromPlane = planeDistance(plane, c);
    ePoint3 foot = c - plane.normal * distanceFromPlane;
    float inside[3];
    int positive = 0, zero = 0;
    for (int i = 0; i < 3; ++i) {
        // Edge normals point outwards, so the negated distance is positive when the foot is on the
        // inner side.
        inside[i] = -planeDistance(edges[i], foot);
        positive += inside[i] > 0.0f;
        zero += inside[i] == 0.0f;
    }
    if (positive == 3) {
        kind = CUT_TRI;
        // With the foot inside the triangle the sphere rests on the face itself, so its centre
        // belongs a full radius from the plane.
        optimalDistance = r;
        return true;
    }
    if (positive == 2 || (positive == 1 && zero == 1)) {
        // Edge i runs from ends[i][0] to ends[i][1].
        static constexpr int ENDS[3][2] = {{0, 1}, {2, 0}, {1, 2}};
        // Finds the first edge the foot is not strictly inside of. The condition above guarantees
        // there is one, so the loop ends within the array.
        int i = 0;
        while (inside[i] > 0.0f)
            ++i;
        float e = inside[i];
        if (std::fabs(e) < r && sphereCutsEdge(vertices[ENDS[i][0]], vertices[ENDS[i][1]], c, r, foot)) {
            kind = CUT_EDGE;
            // The height at which the sphere just touches the edge: r = 5 and e = -3 give 4. The
            // test of |e| against r keeps the root real.
            optimalDistance = std::sqrt(r * r - e * e);
            return true;
        }
    }
    // Takes the first vertex inside the sphere, not the nearest.
    for (const ePoint3& v : vertices) {
        if ((v - c).length() < r) {
            float h = (v - foot).length();
            kind = V_INSIDE;
            // The same right triangle as for an edge, with h from foot to vertex; the clamp stops
            // rounding from giving a negative root.
            optimalDistance = std::sqrt(std::max(0.0f, r * r - h * h));
            return true;
        }
    }
    return false;
}

eSphereResponseIA::eSphereResponseIA() : eSphereIsectAction(ePoint3(0.0f, 0.0f, 0.0f), 0.0f) {}

const SphereContact& eSphereResponseIA::contact(int index) {
    // No range check: only indexes below count hold contacts of the current query.
    return theContacts[index];
}

// Needed before every query. Old records are not wiped; setting count to zero lets new ones
// overwrite them.
void eSphereResponseIA::setSphere(float radius, const ePoint3& centre) {
    clearTouched();
    setShape(centre, radius);
    pushOut = ePoint3(0.0f, 0.0f, 0.0f);
    count = 0;
    conflict = false;
    recording = true;
    findAll = true;
    clear();
}

eBox3 eSphereResponseIA::queryBounds() const {
    ePoint3 reach(shapeRadius(), shapeRadius(), shapeRadius());
    return eBox3(shapePosition() - reach, shapePosition() + reach);
}

void eSphereResponseIA::updateLocalBounds() {
    eSphereIsectAction::updateLocalBounds();
    // Divides by the scale below, so testMesh turns away a zero scale first. A mirrored frame
    // still gets a positive radius: 3 at scale -2 becomes 1.5.
    float scale = std::fabs(nodeSRP.scale);
    localCentre = nodeSRP.inverse().transformPoint(shapePosition());
    localRadius = shapeRadius() / scale;
}

bool eSphereResponseIA::enterNode(eNode* node, const eSurfaceMaterial* material) {
    if (filterNode(node))
        return false;
    // Set before the tests so that leaveNode marks the kind of this same node's surface.
    setCurrentMaterial(material);
    std::uint32_t kind = currentMaterial().kind;
    if (getFlags(kind) & RESPONSE_OFF)
        return false;
    // Hurting and killing surfaces are felt but never push.
    if (kind & eSurfaceMaterial::HURTS)
        recording = false;
    hitInNode = false;
    return true;
}

void eSphereResponseIA::leaveNode(bool nodeHit) {
    // Undoes what enterNode may have switched off; otherwise contacts of later nodes would be
    // lost.
    recording = true;
    if (nodeHit) {
        markCurrent(TOUCHED);
        hit = hitInNode = true;
    }
}

// The record must be the one at theContacts[count], since raising count is what stores it. At 16
// count stays put: further contacts still reach the listener, but each overwrites the scratch
// record.
void eSphereResponseIA::keep(SphereContact& record) {
    if (!recording)
        return;
    if (contactListener)
        contactListener->onContact(record);
    if (count < MAX_CONTACTS)
        ++count;
}

int eSphereResponseIA::visitNode(eNode*) {
    return 0;
}

int eSphereResponseIA::visitGroup(eGroup* node) {
    return eIsectAction::visitGroup(node);
}

int eSphereResponseIA::visitTransform(eTransform* node) {
    return eIsectAction::visitTransform(node);
}

int eSphereResponseIA::visitPivot(ePivot* node) {
    return eIsectAction::visitPivot(node);
}

int eSphereResponseIA::visitActor(ePivot* actor) {
    return eIsectAction::visitActor(actor);
}

int eSphereResponseIA::visitTriMesh(eTriMesh* node) {
    if (node->getFlags() & eNode::NO_ISECT)
        return 0;
    eMaterial* material = node->getMaterial();
    if (!enterNode(node, material ? &material->surface : nullptr))
        return 0;
    // The hit is carried in the flags; the visit returns 0 either way.
    leaveNode(testMesh(node) != 0);
    return 0;
}

int eSphereResponseIA::testMesh(eTriMesh* mesh) {
    eGeoSet* set = mesh->getGeoSet();
    if (!set || !set->points[set->currentCopy])
        return 0;
    eTransform* frame = mesh->getParentTransform();
    nodeSRP = frame ? frame->getWorldSRP() : eSRP::identity();
    if (nodeSRP.scale == 0.0f)
        return 0;
    updateLocalBounds();
    // Cleared so that the result speaks for this mesh alone, then merged back so an earlier hit in
    // the node is not lost.
    bool hitBefore = hitInNode;
    hitInNode = false;
    walkAABBTree(
        getAABBTree(*set),
        [&](const ePoint3& minimum, const ePoint3& maximum) { return boxOverlap(minimum, maximum); },
        [&](std::uint32_t reference) {
            int vertices[3];
            ePoint3 corners[3];
            if (getTriangleCorners(*set, reference, vertices, corners))
                testTriangle(corners);
            return true;
        });
    bool meshHit = hitInNode;
    hitInNode = hitBefore || meshHit;
    return meshHit ? 1 : 0;
}

void eSphereResponseIA::testTriangle(const ePoint3 (&local)[3]) {
    ePlane localPlane;
    if (!planeFromPoints(localPlane, local[0], local[1], local[2]))
        return;
    // Rejects distant triangles in the mesh's own space, before the cost of transforming three
    // corners.
    if (std::fabs(planeDistance(localPlane, localCentre)) > localRadius)
        return;
    // Built in the slot after the stored records: the scratch record once the table is full.
    SphereContact& record = theContacts[count];
    for (int i = 0; i < 3; ++i)
        record.vertices[i] = nodeSRP.transformPoint(local[i]);
    const ePoint3* v = record.vertices;
    if (!planeFromPoints(record.plane, v[0], v[1], v[2]))
        return;
    if (nodeSRP.scale < 0.0f) {
        record.plane.normal = -record.plane.normal;
        record.plane.d = -record.plane.d;
    }
    const ePoint3& n = record.plane.normal;
    record.edges[0] = edgePlane(v[0], v[1], n);
    record.edges[1] = edgePlane(v[2], v[0], n);
    record.edges[2] = edgePlane(v[1], v[2], n);
    // A failed test leaves the slot partly written, but count has not moved, so the next contact
    // reuses it.
    if (!record.classify(shapePosition(), shapeRadius()))
        return;
    // Despite the name this is the absolute cosine between motion and normal, given a unit
    // direction: 1 for head-on, 0 for sliding along the surface.
    record.acos = std::fabs(motionDir.dot(n));
    keep(record);
    // Set even when keep stores nothing, so hurting surfaces still count as touched.
    hitInNode = true;
}

bool eSphereResponseIA::testSphere(const ePoint3& s, float R) {
    const ePoint3& c = shapePosition();
    float r = shapeRadius();
    float d = (c - s).length();
    // Spheres that just touch count as a hit.
    if (r < d - R)
        return false;
    // With equal centres there is no direction to push in, so the touch is reported without a
    // contact. Otherwise the plane is tangent to the other sphere: R = 2, r = 1 and d = 2.5 give
    // distance 0.5 and optimal distance 1, a push of 0.5.
    if (d > 0.0f) {
        SphereContact& record = theContacts[count];
        ePoint3 n = (c - s) / d;
        record.plane = planeFromNormalAndPoint(n, s + n * R);
        record.kind = SphereContact::SPHERE;
        record.optimalDistance = r;
        record.distanceFromPlane = d - R;
        record.acos = std::fabs(motionDir.dot(n));
        keep(record);
    }
    return true;
}

bool eSphereResponseIA::testCylinder(const eSRP& frame, float R, float bottom, float top) {
    float s = std::fabs(frame.scale);
    if (s == 0.0f)
        return false;
    // The test runs in the frame's space, where the cylinder follows the z axis; bottom, top and R
    // are in its units, while the sphere's radius arrives in world units.
    ePoint3 p = frame.inverse().transformPoint(shapePosition());
    float r = shapeRadius();
    float rl = r / s;
    float rho = std::hypot(p.x, p.y);
    ePoint3 normal, surface;
    float g;
    bool cap = true;
    if (p.z > top || p.z < bottom) {
        // g is the gap between the sphere's centre and the cap's plane, always positive here.
        g = p.z > top ? p.z - top : bottom - p.z;
        if (rl < g || rho > R + rl)
            return false;
        normal = ePoint3(0.0f, 0.0f, p.z > top ? 1.0f : -1.0f);
        surface = ePoint3(p.x, p.y, p.z > top ? top : bottom);
    } else {
        cap = false;
        // Negative when the centre is inside the cylinder. Such a contact pushes sideways, even
        // when a cap is nearer.
        g = rho - R;
        if (rl < g)
            return false;
        // On the axis no sideways direction stands out, so x is used to avoid dividing by zero.
        normal = rho > 0.0f ? ePoint3(p.x / rho, p.y / rho, 0.0f) : ePoint3(1.0f, 0.0f, 0.0f);
        surface = ePoint3(normal.x * R, normal.y * R, p.z);
    }
    SphereContact& record = theContacts[count];
    float optimal = r;
    // Past the rim the sphere rests on the edge, so it needs less height: rl = 5 and rho - R = 3
    // give 4, scaled back to world units.
    if (cap && rho - R >= 0.0f)
        optimal = std::sqrt(std::max(0.0f, rl * rl - (rho - R) * (rho - R))) * s;
    ePoint3 worldNormal = frame.rotation.rotate(normal);
    // A negative scale mirrors the shape, so the rotated normal would point inwards without this.
    if (frame.scale < 0.0f)
        worldNormal = -worldNormal;
    record.plane = planeFromNormalAndPoint(worldNormal, frame.transformPoint(surface));
    record.kind = SphereContact::CYLINDER;
    record.optimalDistance = optimal;
    record.distanceFromPlane = g * s;
    record.acos = std::fabs(motionDir.dot(worldNormal));
    keep(record);
    return true;
}

int eSphereResponseIA::visitCylNode(eCylNode* node) {
    // No material is passed, so the default one's kind decides whether the node responds and is
    // what gets marked.
    if (!enterNode(node, nullptr))
        return 0;
    eTransform* frame = node->getParentTransform();
    eSRP srp = frame ? frame->getWorldSRP() : eSRP::identity();
    leaveNode(testCylinder(srp, node->radius(), 0.0f, node->height()));
    return 0;
}

int eSphereResponseIA::visitSphNode(eSphNode* node) {
    if (!enterNode(node, nullptr))
        return 0;
    eTransform* frame = node->getParentTransform();
    eSRP srp = frame ? frame->getWorldSRP() : eSRP::identity();
    leaveNode(testSphere(srp.position, node->radius() * std::fabs(srp.scale)));
    return 0;
}

void eSphereResponseIA::markGadgetHit(eNode* owner) {
    hit = hitInNode = true;
    if (notify && touchListener && touchListener->getALBox())
        touchListener->getALBox()->setTouching(owner, true);
}

int eSphereResponseIA::visitCollisionShape(eNode* owner, const ePoint3& centre, float radius, float height) {
    bool touched;
    // A negative height selects a sphere. Otherwise the shape is an unrotated cylinder whose base,
    // not its middle, is at centre.
    if (height >= 0.0f) {
        if (currentActor && !currentActor->isEnabled())
            std::cout << "isecting disabled actor\n";
        touched = testCylinder(eSRP(1.0f, eQuat::identity(), centre), radius, 0.0f, height);
    } else {
        touched = testSphere(centre, radius);
    }
    // Switches recording back on as leaveNode does, but no surface kind is marked as touched.
    recording = true;
    if (touched)
        markGadgetHit(owner);
    return 0;
}

int eSphereResponseIA::visitCollisionMesh(eNode* owner, eTriMesh* mesh) {
    if (!mesh)
        return 0;
    bool touched = testMesh(mesh) != 0;
    recording = true;
    if (touched)
        markGadgetHit(owner);
    return 0;
}

void eSphereResponseIA::resolve() {
    if (count == 0)
        return;
    // Largest signed distance first, so the shallowest contacts are handled before the deep ones:
    // 0.8, -0.2, 0.5 becomes 0.8, 0.5, -0.2. Equal distances keep the order they were found in.
    std::stable_sort(theContacts, theContacts + count, [](const SphereContact& a, const SphereContact& b) {
        return a.distanceFromPlane > b.distanceFromPlane;
    });
    const ePoint3& centre = shapePosition();
    float r = shapeRadius();
    pushOut = ePoint3(0.0f, 0.0f, 0.0f);
    conflict = false;
    for (int i = 0; i < count; ++i) {
        SphereContact& contact = theContacts[i];
        ePoint3 moved = centre + pushOut;
        // Earlier pushes may already have freed the sphere from a triangle, so it is tested again
        // at the moved centre. Sphere and cylinder contacts keep their optimal distance and only
        // have the plane distance measured anew.
        if (isTriangleKind(contact.kind) &&
            (planeDistance(contact.plane, moved) > r || !contact.classify(moved, r)))
            continue;
        float dist = planeDistance(contact.plane, moved);
        ePoint3 push(0.0f, 0.0f, 0.0f);
        // The 0.01 of slack ignores contacts that are all but resolved.
        if (std::fabs(dist) < contact.optimalDistance - 0.01f)
            push = contact.plane.normal * (contact.optimalDistance - dist);
        ePoint3 along = pushOut.normalized();
        // A push against the sum so far loses its opposing part, so it cannot undo earlier ones:
        // with pushOut (1, 0, 0), a push of (-0.5, 0.5, 0) becomes (0, 0.5, 0).
        if (along.dot(push.normalized()) < 0.0f) {
            conflict = true;
            push = push - along * push.dot(along);
        }
        pushOut = pushOut + push;
    }
    // conflictNormal is written only on a conflict, so read it only when conflict is set. The sum
    // takes in every stored contact, including those skipped above.
    if (conflict) {
        ePoint3 sum(0.0f, 0.0f, 0.0f);
        for (int i = 0; i < count; ++i)
            sum = sum + theContacts[i].plane.normal;
        conflictNormal = sum.normalized();
    }
}
