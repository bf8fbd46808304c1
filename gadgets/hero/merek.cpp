/*
 * Collides the hero's three-section shape with the level's triangles and turns the hits into a
 * wall push, a ground correction and a ceiling correction. A query runs in a fixed order:
 * setPosition, beginQuery, runQuery, settle, and then correctionFor for the step. During the walk
 * each mesh sends its triangles through processTri, which feeds the vertical probe on the hero's
 * axis and the wall test of the sections. Wall hits become plan edges in theStore, which all
 * instances share, so a new beginQuery wipes the records of the one before. collectContacts sorts
 * those records, and resolveWalls then pushes the position out of them in up to three passes.
 */
#include "gadgets/hero/merek.h"

#include "engine/material/material.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/aabb_tree.h"
#include "engine/scene/nodes/tracer.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/item_services.h"
#include "platform/log.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/gadgets/collision_gadgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace {

// The shared wall store and the position its sort measures from: one query runs at a time.
eMerekContact theStore[eMerekIA::STORE_SIZE];
ePoint3 theComparePosition(0.0f, 0.0f, 0.0f);
// The sort's scratch copy of the active records, kept here so that no query builds a fresh one.
eMerekContact theSorted[eMerekIA::STORE_SIZE];

// A surface whose upward normal has a z above the cosine is class 1, flat enough to stand on; any
// other is class 2, too steep. A z of 0.7 is class 2 by COS_35, but class 1 on SWAMP_FLOOR, which
// uses COS_65.
constexpr float COS_35 = 0.8192f;
constexpr float COS_65 = 0.4226f;
// Material flag bits: the first keeps a surface out of the vertical probe, the second out of the
// wall test. A mesh with both is left before its tree is walked.
constexpr std::uint32_t NO_PROBE = 0x10000000;
constexpr std::uint32_t NO_WALL = 0x20000000;

bool finite(const ePoint3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

float plan2(const ePoint3& p) {
    return p.x * p.x + p.y * p.y;
}

ePoint3 plan(const ePoint3& p) {
    return ePoint3(p.x, p.y, 0.0f);
}

ePoint3 unit(const ePoint3& p) {
    float l = p.length();
    return l > 0.0f ? p / l : ePoint3(0.0f, 0.0f, 0.0f);
}

// The comparisons are strict, so boxes that merely touch do not overlap, while a flat triangle
// with equal lo.z and hi.z still counts when it lies between the box's floor and top.
bool overlaps(const eBox3& box, const ePoint3& lo, const ePoint3& hi) {
    return box.minimum.x < hi.x && lo.x < box.maximum.x && box.minimum.y < hi.y && lo.y < box.maximum.y &&
           box.minimum.z < hi.z && lo.z < box.maximum.z;
}

// Whether the plan point (0, 0) lies in the plan projection of the triangle (edges included).
bool axisInTriangle(const ePoint3 (&v)[3]) {
    // Each s is the cross product of two successive corners seen from the axis, so its sign tells
    // on which side of that edge the axis lies. Equal signs mean inside; both signs are accepted
    // because the winding may be either way.
    float s[3];
    for (int i = 0; i < 3; ++i) {
        const ePoint3& a = v[i];
        const ePoint3& b = v[(i + 1) % 3];
        s[i] = a.x * b.y - a.y * b.x;
    }
    return (s[0] >= 0.0f && s[1] >= 0.0f && s[2] >= 0.0f) || (s[0] <= 0.0f && s[1] <= 0.0f && s[2] <= 0.0f);
}

// The plan distance of p from the line through the record's ends; 0 for a degenerate line.
float lineDistance(const eMerekContact& r, const ePoint3& p) {
    // The distance is to the endless line, not to the segment between the ends. The test for l is
    // written so that a NaN length also gives 0.
    ePoint3 n(r.b.y - r.a.y, -(r.b.x - r.a.x), 0.0f);
    float l = n.length();
    if (!(l > 0.0f))
        return 0.0f;
    return std::fabs(((p.x - r.a.x) * n.x + (p.y - r.a.y) * n.y) / l);
}

// The record's plan unit normal pointing to p's side; zero when p lies on the line or the line
// is degenerate.
ePoint3 sideNormal(const eMerekContact& r, const ePoint3& p) {
    // For a (0, 0), b (10, 0) and p (5, 3), n is (0, -1) and side is -3, so the answer is (0, 1),
    // towards p. Swapping a and b does not change it.
    ePoint3 u(r.b.x - r.a.x, r.b.y - r.a.y, 0.0f);
    float l = u.length();
    if (l < 0.001f)
        return ePoint3(0.0f, 0.0f, 0.0f);
    ePoint3 n(u.y / l, -u.x / l, 0.0f);
    float side = (p.x - r.a.x) * n.x + (p.y - r.a.y) * n.y;
    if (side > 0.0f)
        return n;
    if (side < 0.0f)
        return -n;
    return ePoint3(0.0f, 0.0f, 0.0f);
}

// Sutherland-Hodgman against z >= 0 (a vertex at z <= 0 is below) and z <= H (above when z > H).
int clipToSlab(const ePoint3 (&in)[3], float H, ePoint3 (&out)[6]) {
    // Cutting a convex polygon by one plane adds at most one corner: three become at most four
    // here and at most five after the second plane, which fits the six slots.
    ePoint3 tmp[6];
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        const ePoint3& p = in[i];
        const ePoint3& q = in[(i + 1) % 3];
        bool pin = p.z > 0.0f, qin = q.z > 0.0f;
        if (pin)
            tmp[n++] = p;
        if (pin != qin) {
            // The two heights lie on different sides of the plane, so the divisor cannot be zero.
            // From z 30 to z -10, t is 30 / 40 = 0.75.
            float t = p.z / (p.z - q.z);
            tmp[n++] = p + (q - p) * t;
        }
    }
    // The second cut works on the first one's output. With n at 0 the loop does not run, so the
    // modulo never sees a zero.
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const ePoint3& p = tmp[i];
        const ePoint3& q = tmp[(i + 1) % n];
        bool pin = p.z <= H, qin = q.z <= H;
        if (pin)
            out[m++] = p;
        if (pin != qin && m < 6) {
            float t = (p.z - H) / (p.z - q.z);
            out[m++] = p + (q - p) * t;
        }
        if (m >= 6)
            break;
    }
    return m;
}

// A kind's table index outside the flag table: one warning per kind for the run.
std::set<std::uint32_t>& warnedKinds() {
    static std::set<std::uint32_t> kinds;
    return kinds;
}

} // namespace

// Fills in where p falls on the record's line. t is not clamped: with a (0, 0), b (10, 0) and p
// (15, 4), t is 1.5, the closest point is (15, 0), beyond b, and inside is 0.
void eMerekContact::project(const ePoint3& p) {
    ePoint3 u(b.x - a.x, b.y - a.y, 0.0f);
    float l2 = plan2(u);
    if (std::sqrt(l2) < 0.001f) {
        inside = 0;
        t = 0.0f;
        closestX = a.x;
        closestY = a.y;
        return;
    }
    t = ((p.x - a.x) * u.x + (p.y - a.y) * u.y) / l2;
    closestX = a.x + t * u.x;
    closestY = a.y + t * u.y;
    inside = t >= 0.0f && t <= 1.0f ? 1 : 0;
}

eMerekIA::eMerekIA() {
    setCollisionKind(HERO_KIND);
    // Every collider is visited: the walls, the ground and the ceiling all count.
    findAll = true;
}

eMerekIA::~eMerekIA() = default;

// The slot must lie below STORE_SIZE. After collectContacts the valid records are slots 0 to
// contactCount - 1, the farthest line first.
const eMerekContact& eMerekIA::contact(int slot) noexcept {
    return theStore[slot];
}

// The first eHShape among the owner's direct children becomes the shape. Without one, beginQuery
// falls back to the probe box and testSections finds no walls.
void eMerekIA::attachToActor(eNode* owner, const eHistory* history) {
    actor = owner;
    shape = nullptr;
    if (auto* group = dynamic_cast<eGroup*>(owner))
        for (int i = 0; i < group->childCount() && !shape; ++i)
            shape = dynamic_cast<eHShape*>(group->child(i));
    probeBottom = -100.0f;
    probeTop = 200.0f;
    setTouchListener(owner);
    ignoredNode = owner;
    groundNormal = ePoint3(0.0f, 0.0f, 1.0f);
    if (history) {
        skipWater = history->skipWater;
        if (history->skipHurtObject) {
            setMaterialDetected(HURT_OBJECT, false);
            setMaterialEnabled(HURT_OBJECT, false);
        }
    }
    firstPass = false;
    conflictIndex = -1;
}

int eMerekIA::attackType() const {
    auto* hero = dynamic_cast<Actor*>(actor);
    return hero ? heroItemServices().attackType(hero) : 0;
}

// Reads _kind, so useMaterial must have run for the visited mesh first.
bool eMerekIA::jumpAttackOnDestroyable() const {
    return (_kind & DESTROYABLE) != 0 && attackType() == JUMP_ATTACK;
}

// Must come before beginQuery, which builds its boxes around the position. It also moves the point
// from which collectContacts measures its sort keys.
void eMerekIA::setPosition(float x, float y, float z) noexcept {
    position = ePoint3(x, y, z);
    theComparePosition = position;
}

void eMerekIA::beginQuery() {
    if (auto* hero = dynamic_cast<Actor*>(actor))
        heroItemServices().clearMetActors(hero);
    trianglesTested = verticalTraces = 0;
    midClass = groundClass = 0;
    hasCeiling = false;
    cornered = blocked = cornerSection0 = cornerSection2 = blockedSection0 = blockedSection2 = false;
    groundNode = nullptr;
    groundMaterial = nullptr;
    clearTouched();
    groundKind = -1;
    groundNormal = ePoint3(0.0f, 0.0f, 1.0f);
    ceilingKind = -1;
    sectionCount[0] = sectionCount[1] = sectionCount[2] = 0;
    gadgetCount = contactCount = 0;
    // Only the ACTIVE bit is cleared; the old geometry stays in the slots and is ignored until
    // storeSection or addGadgetContact overwrites it.
    for (eMerekContact& record : theStore)
        record.flags &= ~eMerekContact::ACTIVE;
    pushOut = groundCorrection = ceilingCorrection = ePoint3(0.0f, 0.0f, 0.0f);
    // The column is 0.2 wide so that a triangle with an edge right on the axis still passes the
    // strict box test. axisInTriangle then decides exactly.
    probeBox = eBox3(position + ePoint3(-0.1f, -0.1f, probeBottom), position + ePoint3(0.1f, 0.1f, probeTop));
    if (shape) {
        const eBox3& local = shape->getLocalBox();
        shapeBox = eBox3(local.minimum + position, local.maximum + position);
    } else {
        shapeBox = probeBox;
    }
    queryBox = queryBounds();
    recordContacts = true;
}

bool eMerekIA::iterateColliders(eALBox* box) {
    // A trial position that is not a number meets nothing.
    if (!finite(position)) {
        hit = false;
        return false;
    }
    // The notices wait for the walk's end: a handler may move or remove boxes, and the walk is
    // going over a box's colliders.
    _walking = true;
    bool found = eIsectAction::iterateColliders(box);
    _walking = false;
    flushNotices();
    return found;
}

void eMerekIA::flushNotices() {
    // The counter is zeroed before the first message goes out, so a handler that gets here again
    // does not send the same notices twice.
    const int count = _noticeCount;
    _noticeCount = 0;
    for (int i = 0; i < count; ++i) {
        Notice& notice = _notices[i];
        if (notice.destroy)
            sendDestroy(notice.target.get());
        else if (actor)
            actor->sendMsg(actor, "decrease_energy_position", notice.point);
        notice.target = nullptr;
    }
}

// Tests one node without the collider walk. Both hit flags start false, so hit afterwards speaks
// for this node alone, while its records are added to those already in the store.
void eMerekIA::visitSubtree(eNode* node) {
    if (!finite(position) || !node)
        return;
    hit = hitInNode = false;
    _walking = true;
    node->accept(*this);
    _walking = false;
    hit = hit || hitInNode;
    flushNotices();
}

// Only the heights are joined. The plan extent is the shape's, so the shape's box must cover the
// probe column in plan.
eBox3 eMerekIA::queryBounds() const {
    eBox3 box = shapeBox;
    box.minimum.z = std::min(shapeBox.minimum.z, probeBox.minimum.z);
    box.maximum.z = std::max(shapeBox.maximum.z, probeBox.maximum.z);
    return box;
}

// Brings the boxes into the mesh's own space, so that triangles can be rejected before they are
// transformed. nodeSRP must be set and have a non-zero scale.
void eMerekIA::updateLocalBounds() {
    // One matrix for the three boxes.
    const eMatrix4 inverse = nodeSRP.inverse().getMatrix4();
    localBox = inverse.transformBox(queryBounds());
    shapeBoxLocal = inverse.transformBox(shapeBox);
    probeBoxLocal = inverse.transformBox(probeBox);
}

// An answer of 0 lets the actor through, and it is noted as met at that moment, before any of its
// triangles is tested.
int eMerekIA::filterActor(ePivot* visited) const {
    int answer = eIsectAction::filterActor(visited);
    if (answer == 0)
        if (auto* hero = dynamic_cast<Actor*>(actor))
            heroItemServices().addMetActor(hero, visited);
    return answer;
}

int eMerekIA::visitActor(ePivot* visited) {
    if (int answer = filterActor(visited))
        return answer;
    ePivot* previous = currentActor;
    currentActor = visited;
    // For a visited actor with an AL box, an earlier hit is put aside so that the flag tells only
    // of this actor's hits during the visit. It is put back at the end.
    bool hitBefore = hitInNode && visited->getALBox();
    if (hitBefore)
        hitInNode = false;
    // The gadgets one by one, so that each visit knows its gadget.
    int answer = -1;
    if (auto* scripted = dynamic_cast<Actor*>(visited)) {
        for (int i = 0; i < scripted->collisionGadgetCount(); ++i) {
            eCollisionShape* gadget = scripted->collisionGadget(i);
            if (!includeAllGadgets && !gadget->respondsToHero())
                continue;
            _gadget = dynamic_cast<eCollision*>(gadget);
            answer = gadget->acceptIsect(*this);
            _gadget = nullptr;
            if (answer == 1 || answer == 2)
                break;
        }
    }
    // An answer of 1 or 2 from a gadget settles the visit. The starting -1 sends an actor without
    // a responding gadget on to visitPivot.
    if (answer != 1 && answer != 2)
        answer = visitPivot(visited);
    notifyTouch(visited);
    currentActor = previous;
    if (hitBefore)
        hitInNode = true;
    return answer;
}

int eMerekIA::visitForest(eForest* node) {
    // While this is set, recordVertical does not take the surfaces it finds as groundNode.
    inForest = true;
    int answer = eIsectAction::visitForest(node);
    inForest = false;
    return answer;
}

void eMerekIA::useMaterial(const eSurfaceMaterial* material, const char* name) {
    setCurrentMaterial(material);
    _kind = currentMaterial().kind;
    if (eSurfaceMaterial::index(_kind) >= std::uint32_t(KINDS)) {
        // Level data may carry any kind: the list of those warned about stays bounded.
        if (warnedKinds().size() < 4096 && warnedKinds().insert(_kind).second)
            std::printf(
                "WARNING: surface kind 0x%08X of material '%s' is outside the table; read as NORMAL\n",
                unsigned(_kind), name ? name : "");
        // Every later test reads _kind, so an unknown kind has to become a known one before its
        // bits are checked for water or hurt.
        _kind = NORMAL;
    }
}

int eMerekIA::visitTriMesh(eTriMesh* node) {
    if (int answer = filterNode(node))
        return answer;
    if (node->getFlags() & eNode::NO_ISECT)
        return 0;
    eGeoSet* set = node->getGeoSet();
    if (!set || !set->points[set->currentCopy])
        return 0;
    eTransform* frame = node->getParentTransform();
    nodeSRP = frame ? frame->getWorldSRP() : eSRP::identity();
    // Such a scale has no usable inverse, and updateLocalBounds needs one.
    if (nodeSRP.scale == 0.0f || !std::isfinite(nodeSRP.scale))
        return 0;
    updateLocalBounds();
    eMaterial* material = node->getMaterial();
    useMaterial(material ? &material->surface : nullptr, node->getName().c_str());
    if ((currentFlags() & (NO_PROBE | NO_WALL)) == (NO_PROBE | NO_WALL))
        return 0;
    _visitedNode = node;
    // With recording off the edges still set hitInNode, so the mesh counts as touched, but it
    // leaves no wall record and no height to stand on. The flag is set back after the mesh.
    if (jumpAttackOnDestroyable())
        recordContacts = false;
    // An earlier hit is put aside here too, so that markCurrent runs only when this very mesh was
    // hit.
    bool hitBefore = hitInNode;
    hitInNode = false;
    walkAABBTree(
        getAABBTree(*set), [&](const ePoint3& lo, const ePoint3& hi) { return boxOverlap(lo, hi); },
        [&](std::uint32_t reference) {
            int vertices[3];
            ePoint3 corners[3];
            if (getTriangleCorners(*set, reference, vertices, corners))
                processTri(corners);
            return true;
        });
    if (hitInNode)
        markCurrent(TOUCHED);
    recordContacts = true;
    hitInNode = hitInNode || hitBefore;
    _visitedNode = nullptr;
    return 0;
}

void eMerekIA::processTri(const ePoint3 (&local)[3]) {
    for (const ePoint3& p : local)
        if (!finite(p))
            return;
    ePoint3 lo(std::min({local[0].x, local[1].x, local[2].x}), std::min({local[0].y, local[1].y, local[2].y}),
               std::min({local[0].z, local[1].z, local[2].z}));
    ePoint3 hi(std::max({local[0].x, local[1].x, local[2].x}), std::max({local[0].y, local[1].y, local[2].y}),
               std::max({local[0].z, local[1].z, local[2].z}));
    // The two tests are independent: one sloping triangle can serve as ground for the probe and as
    // a wall for the sections.
    bool inProbe = overlaps(probeBoxLocal, lo, hi);
    bool inShape = overlaps(shapeBoxLocal, lo, hi);
    if (!inProbe && !inShape)
        return;
    ePoint3 world[3];
    for (int i = 0; i < 3; ++i) {
        world[i] = nodeSRP.transformPoint(local[i]);
        if (!finite(world[i]))
            return;
    }
    ePlane plane;
    // A triangle without a usable plane, such as one with its corners in a line, is dropped, as
    // both tests need the normal.
    if (!planeFromPoints(plane, world[0], world[1], world[2]) || !finite(plane.normal))
        return;
    std::uint32_t flags = currentFlags();
    // recordContacts is checked here for the probe only; the wall test still runs without it, and
    // filterContact refuses the record there.
    if (inProbe && verticalEnabled && recordContacts && !(flags & NO_PROBE))
        probeVertical(world, plane);
    if (inShape && wallEnabled && !(flags & NO_WALL))
        testSections(world, plane);
}

void eMerekIA::probeVertical(const ePoint3 (&world)[3], const ePlane& plane) {
    ++verticalTraces;
    const ePoint3& n = plane.normal;
    // A vertical triangle has no height on the axis.
    if (std::fabs(n.z) < 1e-6f)
        return;
    ePoint3 v[3] = {world[0] - position, world[1] - position, world[2] - position};
    // The height where the axis meets the plane follows from n.dot((0, 0, z)) = n.dot(v[0]). With
    // n (0, 0.6, 0.8) and v[0] (0, 10, -5) that is 2 / 0.8 = 2.5, measured from the hero's
    // position.
    float z = n.dot(v[0]) / n.z;
    if (!std::isfinite(z) || !axisInTriangle(v))
        return;
    recordVertical(ePoint3(0.0f, 0.0f, z), n);
}

// Sorts a hit by its height above the position: from 60 up it is a ceiling, above 30 a mid
// surface, otherwise ground. The lowest ceiling and the highest ground win: of 180 and 90 the
// ceiling is 90, of 10 and -40 the ground is 10. Heights stay relative until collectContacts.
void eMerekIA::recordVertical(const ePoint3& p, const ePoint3& normal) {
    const std::uint32_t k = _kind;
    const bool water = (k & eSurfaceMaterial::WATER) != 0;
    const bool hurts = (k & eSurfaceMaterial::HURTS) != 0;
    const float c = k == SWAMP_FLOOR ? COS_65 : COS_35;
    if (water && waterLow < p.z && p.z < waterHigh) {
        waterPoint = p;
        hitInNode = true;
    }
    if (p.z >= 60.0f) {
        if (k != HURT_NO_RESPONSE && (!hasCeiling || p.z < ceilingPoint.z)) {
            ceilingPoint = p;
            // The ceiling's normal is turned to point down, whatever the winding.
            ceilingNormal = normal.z > 0.0f ? -normal : normal;
            hasCeiling = true;
            ceilingKind = std::int32_t(k);
            hitInNode = true;
        }
        return;
    }
    // The ground's normal is kept pointing up, whatever the triangle's winding.
    const ePoint3 up = normal.z < 0.0f ? -normal : normal;
    if (p.z > 30.0f) {
        if (water && skipWater)
            return;
        if (k == HURT_NO_RESPONSE) {
            hitInNode = true;
            return;
        }
        if (water)
            return;
        midPoint = p;
        midClass = std::fabs(up.z) > c ? 1 : 2;
        groundKind = std::int32_t(k);
        groundMaterial = &currentMaterial();
        hitInNode = true;
        return;
    }
    if (groundClass != 0 && p.z < groundPoint.z)
        return;
    if (k == HURT_NO_RESPONSE)
        return;
    // Plain water is never ground. Water that hurts is, unless skipWater is set.
    if (water && (!hurts || skipWater))
        return;
    if (!hurts && !inForest)
        groundNode = _visitedNode;
    groundPoint = p;
    groundNormal = up;
    groundKind = std::int32_t(k);
    groundMaterial = &currentMaterial();
    groundClass = std::fabs(up.z) > c ? 1 : 2;
    hitInNode = true;
}

void eMerekIA::testSections(const ePoint3 (&world)[3], const ePlane& plane) {
    const ePoint3& n = plane.normal;
    // A normal with z above 0.95 is within about 18 degrees of upright, so the triangle is floor
    // or ceiling and belongs to the probe.
    if (std::fabs(n.z) > 0.95f || !shape || shape->getSectionCount() < 0)
        return;
    ++trianglesTested;
    for (int s = 2; s >= 0; --s) {
        section = s;
        const float H = shape->getSectionHeight(s);
        // A section without height has nothing to meet (and no cone slope to divide by).
        if (!(H > 0.0f))
            continue;
        ePoint3 base;
        shape->getSectionBase(base, s, position);
        ePoint3 v[3] = {world[0] - base, world[1] - base, world[2] - base};
        if ((v[0].z > H && v[1].z > H && v[2].z > H) || (v[0].z < 0.0f && v[1].z < 0.0f && v[2].z < 0.0f))
            continue;
        ePoint3 poly[6];
        // A wall larger than the section has none of its own edges inside it. The cuts at the
        // slab's floor and top supply edges that can be tested instead.
        int count = clipToSlab(v, H, poly);
        for (int e = 0; e < count; ++e) {
            const ePoint3& A = poly[e];
            const ePoint3& B = poly[(e + 1) % count];
            ePoint3 d = A - B;
            if (horizontalEdgesOnly && std::fabs(d.z) >= 2.5f)
                continue;
            // An edge that rises more than twice its plan length gives no dependable plan
            // direction to push along. With a rise of 10, a plan length of 4 is skipped and 6 is
            // kept.
            if (std::sqrt(plan2(d)) < 0.5f * std::fabs(d.z))
                continue;
            float radius = 0.0f;
            if (!testSectionEdge(s, A, B, radius))
                continue;
            hitInNode = true;
            eMerekContact record;
            record.a = A + base;
            record.b = B + base;
            // Bit 0 is common to all three; bits 1, 2 and 3 tell sections 0, 1 and 2 apart.
            record.flags = s == 0 ? 3u : s == 1 ? 5u : 9u;
            record.radius = radius;
            record.normal = n;
            // The material is the same for the whole triangle, so a refusal holds for its other
            // edges too. Leaving here also limits a hurting triangle to one notice per section.
            if (!filterContact(record))
                break;
            storeSection(s, record);
        }
    }
}

// Tells whether the edge, given relative to the section's base, enters the section, and sets the
// section's radius at the height of the contact. Section 1 is a cylinder, section 0 a cone
// widening upwards from a point, section 2 a cone narrowing to a point at H.
bool eMerekIA::testSectionEdge(int s, const ePoint3& A, const ePoint3& B, float& radius) const {
    const float H = shape->getSectionHeight(s);
    const ePoint3 D = B - A;
    if (s == 1) {
        // The cylinder is widened by 5 for the test, but the true radius is reported. With radius
        // 40, an edge 42 from the axis is recorded and gives no push until an earlier push brings
        // the hero closer to it.
        const float rho = shape->getSectionBottomRadius(1) + 5.0f;
        if (std::fabs(D.x) < 0.001f && std::fabs(D.y) < 0.001f)
            return false;
        float a = plan2(D);
        float b = A.x * D.x + A.y * D.y;
        float c = plan2(A) - rho * rho;
        float disc = b * b - a * c;
        if (disc <= 0.0f)
            return false;
        float root = std::sqrt(disc);
        float t1 = -(b + root) / a, t2 = -(b - root) / a;
        // The roots are where the edge's line crosses the circle. Roots of opposite sign mean that
        // A lies inside, which also catches an edge wholly within the circle.
        bool contact = (t1 >= 0.0f && t1 <= 1.0f) || (t2 >= 0.0f && t2 <= 1.0f) || t1 * t2 < 0.0f;
        radius = shape->getSectionBottomRadius(1);
        return contact;
    }
    const bool bottom = s == 0;
    // k is the radius gained per unit of height: with H 50 and a top radius of 40 it is 0.8, so
    // the bottom cone has radius 20 at height 25.
    const float k = bottom ? shape->getSectionTopRadius(0) / H : shape->getSectionBottomRadius(2) / H;
    const float k2 = k * k;
    const float dp2 = plan2(D);
    const float ad = A.x * D.x + A.y * D.y;
    // Setting the plan distance of A + t * D equal to the cone's radius at that height gives qa *
    // t² + qb * t + qc = 0.
    float qa = dp2 - k2 * D.z * D.z;
    float qb, qc;
    if (bottom) {
        qb = 2.0f * ad - 2.0f * k2 * D.z * A.z;
        qc = plan2(A) - k2 * A.z * A.z;
    } else {
        qb = 2.0f * ad + 2.0f * k2 * D.z * (H - A.z);
        qc = plan2(A) - k2 * (H - A.z) * (H - A.z);
    }
    float z = 0.0f;
    if (std::fabs(qa) > 1e-9f) {
        float disc = qb * qb - 4.0f * qa * qc;
        if (disc < 0.0f)
            return false;
        float root = std::sqrt(disc);
        float t1 = (-qb - root) / (2.0f * qa), t2 = (-qb + root) / (2.0f * qa);
        bool in1 = t1 >= 0.0f && t1 <= 1.0f, in2 = t2 >= 0.0f && t2 <= 1.0f;
        // The edge passes right through the cone, so the height is taken where it comes nearest
        // the axis. With A (-10, 5) and D (40, 0) in plan, w is 400 / 1600 = 0.25. An upright edge
        // takes its higher end instead.
        if (in1 && in2) {
            float w;
            if (dp2 <= 0.001f)
                w = B.z < A.z ? 0.0f : 1.0f;
            else
                w = std::fabs(ad) / dp2;
            z = A.z + w * D.z;
        } else if (in1 || in2) {
            // With one crossing on the edge, the end nearer the axis gives the height.
            z = plan2(A) < plan2(B) ? A.z : B.z;
        } else {
            return false;
        }
    } else if (qb != 0.0f) {
        // With qa near zero the edge is about as steep as the cone's side, and dividing by it
        // would blow up; the equation is linear then.
        float t = -qc / qb;
        if (!(t >= 0.0f && t <= 1.0f))
            return false;
        z = A.z + t * D.z;
    } else {
        return false;
    }
    radius = bottom ? k * z : k * (H - z);
    if (bottom && radius > shape->getSectionTopRadius(0) + 0.01f)
        eLogf("assertFailed: hshape_tri.cpp: assert(edgeR <= _R+0.01f): edgeR=%f, _R=%f\n", double(radius),
              double(shape->getSectionTopRadius(0)));
    return std::isfinite(radius);
}

void eMerekIA::storeSection(int s, eMerekContact& record) {
    // Each section has its own block of slots, so a crowded section drops its further records
    // without taking room from the others.
    if (sectionCount[s] >= SECTION_SLOTS)
        return;
    record.flags |= eMerekContact::ACTIVE;
    theStore[SECTION_SLOTS * s + sectionCount[s]++] = record;
}

bool eMerekIA::filterContact(eMerekContact& record) {
    const std::uint32_t k = _kind;
    const bool water = (k & eSurfaceMaterial::WATER) != 0;
    const bool hurts = (k & eSurfaceMaterial::HURTS) != 0;
    // Surfaces that hurt and water let the hero through. HURT_OBJECT is the exception and stays a
    // wall, and so does water when skipWater is set. The hurt message goes out in either case.
    const bool passThrough = (hurts || water) && k != HURT_OBJECT && !(skipWater && water);
    if (hurts)
        sendHurt(record);
    return !passThrough && recordContacts;
}

void eMerekIA::sendHurt(eMerekContact& record) {
    record.project(position);
    const ePoint3 point(record.closestX, record.closestY, position.z);
    if (!_walking) {
        if (actor)
            actor->sendMsg(actor, "decrease_energy_position", point);
    } else if (_noticeCount < MAX_NOTICES) {
        // During a walk the message has to wait for flushNotices; notices beyond MAX_NOTICES are
        // dropped.
        Notice& notice = _notices[_noticeCount++];
        notice.destroy = false;
        notice.point = point;
    }
}

void eMerekIA::sendDestroy(eNode* node) {
    if (!actor || !node)
        return;
    if (!_walking) {
        actor->sendMsg(node, "destroy");
    } else if (_noticeCount < MAX_NOTICES) {
        Notice& notice = _notices[_noticeCount++];
        notice.destroy = true;
        notice.target = node;
    }
}

// Builds an edge 100 long across n, at distance from point against n. With n (1, 0, 0), point
// (200, 0, 0) and distance 30 it runs from (170, -50) to (170, 50). n must be a horizontal unit
// vector, and the flags are those of section 1.
void eMerekIA::makeGadgetContact(eMerekContact& out, const ePoint3& n, const ePoint3& point, float distance,
                                 float radius) const {
    ePoint3 q = point - n * distance;
    ePoint3 along(n.y, -n.x, 0.0f);
    out.a = q + along * 50.0f;
    out.b = q - along * 50.0f;
    out.flags = 5;
    out.radius = radius;
    out.normal = n;
}

void eMerekIA::addGadgetContact(const eMerekContact& record) {
    // An end that is not finite could give a NaN sort key, which std::sort cannot order.
    if (!finite(record.a) || !finite(record.b))
        return;
    if (gadgetCount >= GADGET_SLOTS) {
        std::printf("overrun\n");
        return;
    }
    eMerekContact& slot = theStore[3 * SECTION_SLOTS + gadgetCount++];
    slot = record;
    slot.flags |= eMerekContact::ACTIVE;
}

// Must run once per query: it adds the position to the probe's relative heights, and a second run
// would add it again.
void eMerekIA::collectContacts() {
    if (verticalEnabled) {
        if (hasCeiling)
            ceilingPoint = ceilingPoint + position;
        if (midClass != 0)
            midPoint = midPoint + position;
        if (groundClass != 0)
            groundPoint = groundPoint + position;
    }
    pushOut = ePoint3(0.0f, 0.0f, 0.0f);
    struct Keyed {
        float key;
        int slot;
    };
    Keyed keyed[STORE_SIZE];
    int n = 0;
    for (int slot = 0; slot < STORE_SIZE; ++slot)
        if (theStore[slot].flags & eMerekContact::ACTIVE)
            keyed[n++] = Keyed{lineDistance(theStore[slot], theComparePosition), slot};
    std::sort(keyed, keyed + n, [](const Keyed& a, const Keyed& b) { return a.key > b.key; });
    for (int i = 0; i < n; ++i)
        theSorted[i] = theStore[keyed[i].slot];
    // The records go through theSorted because moving them within theStore would overwrite some
    // before they are read.
    for (int i = 0; i < n; ++i) {
        theStore[i] = theSorted[i];
        // The passes clear ACTIVE as they go. This copy lets resolveWalls start afresh each time,
        // so one query can be settled more than once.
        _activeAfterCollect[i] = theStore[i].flags & eMerekContact::ACTIVE;
    }
    for (int i = n; i < STORE_SIZE; ++i) {
        theStore[i].flags &= ~eMerekContact::ACTIVE;
        _activeAfterCollect[i] = 0;
    }
    contactCount = n;
}

// Computes the plan push that frees the circle around Q from one edge. The record must have been
// projected onto Q first, since inside chooses the branch.
bool eMerekIA::edgePush(const eMerekContact& r, const ePoint3& Q, ePoint3& push) const {
    push = ePoint3(0.0f, 0.0f, 0.0f);
    ePoint3 N0 = sideNormal(r, position);
    ePoint3 N1 = sideNormal(r, Q);
    // The push goes to the side the hero started on. Nothing is pushed when that side is unknown
    // or when Q has already crossed to the other one.
    if (plan2(N0) < 0.5f || N0.dot(N1) < 0.0f)
        return false;
    const float radius = r.radius;
    if (r.inside) {
        float dist = std::fabs((Q.x - r.a.x) * N0.x + (Q.y - r.a.y) * N0.y);
        if (dist < radius)
            push = N0 * std::max(radius - dist, 0.0f);
    } else {
        float m = plan2(Q - r.a), w = plan2(Q - r.b), rr = radius * radius;
        if (m + 0.01f < rr || w + 0.01f < rr) {
            const ePoint3& end = m < w ? r.a : r.b;
            ePoint3 rel = plan(Q - end);
            float beta = std::fabs(rel.dot(N0));
            // Beyond the ends only the nearer end can touch the circle. T is the squared offset
            // along the edge: with radius 50, an end 30 along and 20 across gives sqrt(2500 - 900)
            // - 20 = 20.
            float T = plan2(rel) - beta * beta;
            if (T < rr)
                push = N0 * (std::sqrt(rr - T) - beta);
        }
    }
    push.z = 0.0f;
    return plan2(push) > 0.0f;
}

// Gives the unit direction that leads out of the corner of two edges. Each edge is turned to point
// to the open side of the other: walls along x = 0 and y = 0, with the hero at positive x and y,
// give (0.707, 0.707).
ePoint3 eMerekIA::cornerDirection(int i, int k, const ePoint3& Q) {
    eMerekContact& ri = theStore[i];
    eMerekContact& rk = theStore[k];
    ePoint3 ni = sideNormal(ri, Q), nk = sideNormal(rk, Q);
    // Unit directions: the sum is then the bisector, whatever the edges' lengths.
    ePoint3 di = unit(ri.b - ri.a), dk = unit(rk.b - rk.a);
    if (plan(di).dot(nk) < 0.0f) {
        di = -di;
        std::swap(ri.a, ri.b);
    }
    if (plan(dk).dot(ni) < 0.0f) {
        dk = -dk;
        std::swap(rk.a, rk.b);
    }
    return unit(di + dk);
}

// One pass over the active records. pushOut is a displacement until cornered is set; from then on
// it is a unit direction to slide along, and correctionFor reads it that way.
bool eMerekIA::resolvePass() {
    conflictIndex = -1;
    for (int i = 0; i < contactCount; ++i) {
        eMerekContact& r = theStore[i];
        if (!(r.flags & eMerekContact::ACTIVE))
            continue;
        ePoint3 Q = position + pushOut;
        r.project(Q);
        ePoint3 e;
        edgePush(r, Q, e);
        float le = e.length();
        ePoint3 eu = le > 0.0f ? e / le : ePoint3(0.0f, 0.0f, 0.0f);
        // Kept for the corner test below. A record that a pass has made inactive keeps its
        // direction, so the next pass can still find a corner with it.
        pushDirections[i] = eu;
        float L = pushOut.length();
        // A push more than 150 degrees away from the slide direction means that the way out of the
        // corner is shut. In the first pass the work may start over from this edge; otherwise the
        // hero is blocked.
        if (cornered && le > 0.0f && L > 0.0f && (pushOut / L).dot(eu) < -0.8660f) {
            float g = (Q - r.a).dot(eu);
            if (g > 0.0f && firstPass) {
                pushOut = ePoint3(0.0f, 0.0f, 0.0f);
                cornered = false;
                conflictIndex = i;
                for (int j = 0; j < contactCount; ++j)
                    theStore[j].flags |= eMerekContact::ACTIVE;
                for (int j = 0; j < contactCount; ++j) {
                    if (j == i)
                        continue;
                    ePoint3 toA = unit(plan(theStore[j].a - r.a)), toB = unit(plan(theStore[j].b - r.a));
                    // An edge with both ends on or behind the line of edge i is hidden by it, so
                    // the restart leaves it out.
                    if (toA.dot(eu) <= 0.0001f && toB.dot(eu) <= 0.0001f)
                        theStore[j].flags &= ~eMerekContact::ACTIVE;
                }
                return false;
            }
            pushOut = ePoint3(0.0f, 0.0f, 0.0f);
            blocked = true;
            blockedSection0 = blockedSection0 || (r.flags & eMerekContact::SECTION0);
            blockedSection2 = blockedSection2 || (r.flags & eMerekContact::SECTION2);
            return false;
        }
        int opposing = -1;
        for (int k = 0; k < i; ++k)
            if (eu.dot(pushDirections[k]) < -0.01f) {
                std::uint32_t bits = r.flags | theStore[k].flags;
                cornerSection0 = cornerSection0 || (bits & eMerekContact::SECTION0);
                cornerSection2 = cornerSection2 || (bits & eMerekContact::SECTION2);
                opposing = k;
            }
        if (opposing >= 0) {
            pushOut = cornerDirection(i, opposing, Q);
            cornered = true;
            continue;
        }
        // Once cornered no plain push may be added to the direction, but the loop goes on to look
        // for an edge that shuts the way out.
        if (cornered)
            continue;
        pushOut = pushOut + e;
        // A record that has pushed is done, so the next pass does not add it twice. One that gave
        // no push stays active and is tested again from the moved position.
        if (le > 0.0f)
            r.flags &= ~eMerekContact::ACTIVE;
    }
    return true;
}

// x and y are a shift made before the walls are tested, such as a slide down a slope, and they
// remain part of pushOut. collectContacts must have run.
void eMerekIA::resolveWalls(const ePoint3& p, float x, float y) {
    position = p;
    for (int i = 0; i < STORE_SIZE; ++i)
        theStore[i].flags = (theStore[i].flags & ~eMerekContact::ACTIVE) | _activeAfterCollect[i];
    // The passes read no direction past the contacts.
    for (int i = 0; i < contactCount; ++i)
        pushDirections[i] = ePoint3(0.0f, 0.0f, 0.0f);
    cornered = false;
    pushOut = ePoint3(x, y, 0.0f);
    firstPass = true;
    resolvePass();
    // Saved because the next resolvePass resets conflictIndex. After a restart the second pass
    // works on the edges left active, and a third one checks the position it reached.
    const int conflict = conflictIndex;
    firstPass = false;
    if (cornered)
        return;
    resolvePass();
    if (conflict >= 0 && !cornered)
        resolvePass();
}

// Finds the move that puts P on the ground, and writes -1 to groundKind for no ground and -5 for
// ground too steep.
void eMerekIA::computeGroundCorrection(const ePoint3& P, float verticalStep, int direction, float maxSnap) {
    groundCorrection = ePoint3(0.0f, 0.0f, 0.0f);
    const float slide = std::clamp(-verticalStep, -15.0f, 15.0f);
    if (midClass == 1 && midPoint.z - P.z < 30.0f) {
        groundCorrection.z = midPoint.z - P.z;
        return;
    }
    if (midClass == 2 && midPoint.z - P.z < 30.0f) {
        groundKind = -5;
        return;
    }
    const float below = P.z - groundPoint.z;
    switch (groundClass) {
    case 1:
        // With P 8 above the ground the correction is -8, or 0 without snapDown; 20 above counts
        // as no ground unless direction is negative and maxSnap reaches that far. Ground above P
        // always lifts it.
        if (below <= (direction < 0 ? maxSnap : 15.0f)) {
            groundCorrection.z = -below;
            if (!snapDown)
                groundCorrection.z = std::max(groundCorrection.z, 0.0f);
        } else {
            groundKind = -1;
        }
        break;
    case 2: {
        const ePoint3& n = groundNormal;
        if (direction < 0 && below <= 10.0f) {
            groundKind = -5;
            float h = std::sqrt(plan2(n));
            // Slides down the slope by slide units: with n (0.6, 0, 0.8) and a verticalStep of -10
            // this is (8, 0, -6), which lies in the surface and has length 10.
            if (h > 0.001f)
                groundCorrection = ePoint3(slide * n.z * n.x / h, slide * n.z * n.y / h, -h * slide);
        } else if (direction > 0 && P.z <= groundPoint.z) {
            groundKind = -5;
        } else if (direction == 0 && below <= 15.0f) {
            groundCorrection.z = -below;
            groundKind = -5;
        } else {
            groundKind = -1;
        }
        break;
    }
    default:
        // groundKind may still hold the kind of a mid surface that was too high to step on; it is
        // kept only when it hurts.
        if (!(std::uint32_t(groundKind) & eSurfaceMaterial::HURTS) || groundKind < 0)
            groundKind = -1;
        break;
    }
}

void eMerekIA::computeCeilingCorrection(const ePoint3& P) {
    computeCeilingCorrection(P, shape ? shape->getTotalHeight() : 0.0f);
}

void eMerekIA::computeCeilingCorrection(const ePoint3& P, float height) {
    ceilingCorrection = ePoint3(0.0f, 0.0f, 0.0f);
    // If P is lower than the queried position, a mid surface can be more than 60 above it and then
    // acts as the ceiling.
    if (midClass == 1 && midPoint.z - P.z > 60.0f)
        ceilingCorrection.z = midPoint.z - (P.z + height);
    else if (hasCeiling && height >= ceilingPoint.z - P.z)
        ceilingCorrection.z = ceilingPoint.z - (P.z + height);
    else
        ceilingKind = -1;
}

void eMerekIA::runQuery(eALBox* box) {
    iterateColliders(box);
    collectContacts();
}

void eMerekIA::settle(float verticalStep, int direction, float maxSnap) {
    // Saved first, because computeCeilingCorrection clears the kind of a ceiling that is out of
    // touch, and ceilingKindWithin still needs it. The ground goes before the walls, as its slide
    // is their starting shift.
    _queryCeilingKind = hasCeiling ? ceilingKind : -1;
    computeGroundCorrection(position, verticalStep, direction, maxSnap);
    computeCeilingCorrection(position);
    resolveWalls(position, groundCorrection.x, groundCorrection.y);
}

ePoint3 eMerekIA::correctionFor(const ePoint3& step) const {
    if (!cornered)
        return ePoint3(pushOut.x, pushOut.y, 0.0f);
    if (blocked)
        return ePoint3(0.0f, 0.0f, 0.0f);
    ePoint3 flat(step.x, step.y, 0.0f);
    ePoint3 slide(pushOut.x, pushOut.y, 0.0f);
    float along = std::max(0.0f, flat.dot(slide));
    // Adding this to the step leaves only its part along the corner's direction, and never a move
    // backwards. Step (10, 0) with direction (0.6, 0.8) has 6 along it, so the correction is
    // (-6.4, 4.8) and the hero moves (3.6, 4.8).
    return slide * along - flat;
}

const eSurfaceMaterial& eMerekIA::groundSurfaceOrDefault() const noexcept {
    static const eSurfaceMaterial none;
    return groundMaterial ? *groundMaterial : none;
}

// Also reports a ceiling the hero does not touch yet. With height 180 and a ceiling 230 above the
// position the gap is 50: a reach of 60 gives its kind, 40 gives -1.
std::int32_t eMerekIA::ceilingKindWithin(float reach) const noexcept {
    if (_queryCeilingKind == -1 || !shape)
        return ceilingKind;
    return ceilingPoint.z - (position.z + shape->getTotalHeight()) <= reach ? _queryCeilingKind : -1;
}
