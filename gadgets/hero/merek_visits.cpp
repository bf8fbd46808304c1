// The hero collision action against the analytic shape nodes and the collision gadgets of actors:
// the same wall contacts (in the store's gadget slots), vertical contacts and hit marks as the
// triangle tests, and "destroy" for destroyable nodes met under a jump attack.
#include "engine/material/material.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/cyl_node.h"
#include "engine/scene/nodes/tracer.h"
#include "gadgets/hero/merek.h"
#include "gadgets/hero/merek_tracers.h"
#include "script/runtime/gadgets/collision_gadgets.h"

#include <cmath>
#include <cstdio>

namespace {

// Bits of currentFlags(), not of the kind: NO_PROBE leaves out floors and ceilings, NO_WALL leaves
// out wall contacts. Kinds such as HURT_OBJECT have the same high bit set but are compared as
// whole values, so the two must not be mixed.
constexpr std::uint32_t NO_PROBE = 0x10000000;
constexpr std::uint32_t NO_WALL = 0x20000000;

float planLength(const ePoint3& p) {
    return std::sqrt(p.x * p.x + p.y * p.y);
}

// The plan unit direction from a to b; (0, 1, 0) when they share the axis.
ePoint3 planDirection(const ePoint3& a, const ePoint3& b, float& length) {
    ePoint3 d(b.x - a.x, b.y - a.y, 0.0f);
    length = planLength(d);
    // The length is forced to exactly zero here, so a caller can test length > 0 to tell a real
    // direction from the fallback.
    if (length < 0.000001f) {
        length = 0.0f;
        return ePoint3(0.0f, 1.0f, 0.0f);
    }
    return d / length;
}

// Shared by all instances, so the warning is printed once per run of the program, for the first
// such sphere only.
bool theDestroyableSphereWarned = false;

} // namespace

// The middle section's centre at the query position.
static ePoint3 middleCentre(const eHShape& shape, const ePoint3& position) {
    // Dereferences the shape, so the visits that lead here return early when none is set.
    ePoint3 base;
    shape.getSectionBase(base, 1, position);
    return base + ePoint3(0.0f, 0.0f, shape.getSectionHeight(1) * 0.5f);
}

// The sign of height picks the form: zero or more is an upright cylinder, negative a sphere. The
// cylinder arrives by its base and is passed on by its middle, so a base at z 100 with height 40
// becomes v.z = 120. A radius that is zero, negative or not finite is ignored.
int eMerekIA::visitCollisionShape(eNode* owner, const ePoint3& centre, float radius, float height) {
    if (!shape || !std::isfinite(radius) || !std::isfinite(height) || !(radius > 0.0f))
        return 0;
    useMaterial(nullptr, nullptr);
    _visitedNode = nullptr;
    if (height >= 0.0f)
        cylinderGadget(_gadget, owner, centre + ePoint3(0.0f, 0.0f, height * 0.5f), radius, height);
    else
        sphereGadget(_gadget, owner, centre, radius);
    return 0;
}

// Touching and responding are separate: any overlap marks the gadget as hit, but wall records need
// heroResponse, and floor and ceiling records need canStandOn as well.
void eMerekIA::cylinderGadget(eCollision* gadget, eNode*, const ePoint3& v, float gr, float gh) {
    const bool response = gadget && gadget->heroResponse;
    const bool standOn = response && gadget->canStandOn;
    const ePoint3 C1 = middleCentre(*shape, position);
    const float H1 = shape->getSectionHeight(1);
    const float rb1 = shape->getSectionBottomRadius(1);
    const float rt0 = shape->getSectionTopRadius(0);
    float L = 0.0f;
    ePoint3 toHero = planDirection(v, C1, L);
    bool touched = false;
    // The middle section against the gadget's cylinder.
    if (std::fabs(C1.z - v.z) < (H1 + gh) * 0.5f && L < rb1 + gr) {
        // Both tests are overlaps of centre distances: heights within half the sum of the two
        // heights, and plan distance below the sum of the radii. Merely touching does not count.
        touched = true;
        if (response) {
            eMerekContact record;
            makeGadgetContact(record, toHero, C1, std::fabs(L - gr), rt0);
            addGadgetContact(record);
        }
    }
    // The bottom cone against the gadget's top.
    ePoint3 base0;
    shape->getSectionBase(base0, 0, position);
    const float H0 = shape->getSectionHeight(0);
    const float top = v.z + gh * 0.5f;
    if (H0 > 0.0f && top > base0.z && top < base0.z + H0) {
        // The cone widens linearly from its tip at base0. With rt0 = 30, H0 = 40 and the gadget's
        // top 20 above the tip, rr is 15. The height test above also rules out division by a zero
        // H0.
        float rr = rt0 / H0 * (top - base0.z);
        float Lc = 0.0f;
        ePoint3 n = planDirection(base0, v, Lc);
        if (rr + gr > Lc) {
            touched = true;
            if (response) {
                eMerekContact record;
                // When the cone's axis is inside the gadget, the edge is put on that axis and the
                // radius grows by the depth to the gadget's side: gr = 50, Lc = 20 and rr = 15
                // give a radius of 45. Otherwise the edge lies on the gadget's side facing the
                // hero, with the plain radius rr.
                if (gr >= Lc)
                    makeGadgetContact(record, n, v, Lc, rr + (gr - Lc));
                else
                    makeGadgetContact(record, n, v, gr, rr);
                addGadgetContact(record);
            }
        }
    }
    if (touched) {
        hitInNode = true;
        if (gadget)
            gadget->markHit(eCollision::HIT_NORMAL, actor);
    }
    // Independent of touched: whenever the hero's position is over the gadget in plan, the top is
    // offered as a floor and the underside as a ceiling, in heights relative to the position as
    // recordVertical expects.
    if (standOn && planLength(position - v) <= gr) {
        recordVertical(ePoint3(0.0f, 0.0f, top - position.z), ePoint3(0.0f, 0.0f, 1.0f));
        recordVertical(ePoint3(0.0f, 0.0f, v.z - gh * 0.5f - position.z), ePoint3(0.0f, 0.0f, -1.0f));
    }
}

void eMerekIA::sphereGadget(eCollision* gadget, eNode*, const ePoint3& v, float gr) {
    const bool response = gadget && gadget->heroResponse;
    const bool standOn = response && gadget->canStandOn;
    const ePoint3 C1 = middleCentre(*shape, position);
    const float H1 = shape->getSectionHeight(1);
    const float rb1 = shape->getSectionBottomRadius(1);
    float L = 0.0f;
    ePoint3 toHero = planDirection(v, C1, L);
    // The middle section (an upright cylinder) against the sphere.
    float dz = std::max(0.0f, std::fabs(v.z - C1.z) - H1 * 0.5f);
    // dz and dp are the gaps from the sphere's centre to the upright cylinder, zero where it lies
    // within the span. With gaps of 20 and 20 the sum of squares is 800, so a sphere of radius 30
    // (900) touches.
    float dp = std::max(0.0f, L - rb1);
    if (dz * dz + dp * dp <= gr * gr) {
        // With both centres on one axis there is no direction to push in, so the hit is marked
        // without a wall record.
        if (response && L > 0.0f) {
            eMerekContact record;
            makeGadgetContact(record, orientation.inverse().rotate(toHero), C1, std::fabs(L - gr),
                              shape->getSectionTopRadius(0));
            addGadgetContact(record);
        }
        hitInNode = true;
        if (gadget)
            gadget->markHit(eCollision::HIT_NORMAL, actor);
    }
    float f = planLength(position - v);
    if (standOn && f <= gr) {
        // Height of the sphere's surface above its centre at plan distance f: gr = 50 and f = 30
        // give h = 40. The surface point is then exactly gr from v, so dividing by gr gives a unit
        // normal. The max guards the root against rounding at the rim.
        float h = std::sqrt(std::max(0.0f, gr * gr - f * f));
        ePoint3 surface(position.x, position.y, v.z + h);
        ePoint3 n = (surface - v) / gr;
        recordVertical(ePoint3(0.0f, 0.0f, surface.z - position.z), n);
    }
}

int eMerekIA::visitCollisionMesh(eNode*, eTriMesh* mesh) {
    if (!mesh)
        return 0;
    eCollision* gadget = _gadget;
    // The mesh runs through the ordinary triangle visit, so this switch is what keeps a gadget
    // without heroResponse from storing contacts while still noticing the touch.
    recordContacts = gadget && gadget->heroResponse;
    bool before = hitInNode;
    // The mark is cleared so that markHit answers for this mesh alone, then joined with the
    // earlier value so a previous hit is not lost.
    hitInNode = false;
    visitTriMesh(mesh);
    if (hitInNode && gadget)
        gadget->markHit(eCollision::HIT_NORMAL, actor);
    hitInNode = hitInNode || before;
    recordContacts = true;
    return 0;
}

// Under a jump attack on destroyable material the contacts are switched off but still looked for,
// since hitInNode decides whether the node is sent its destroy. recordContacts must be true again
// at the end, or later nodes would store nothing.
int eMerekIA::visitCylNode(eCylNode* node) {
    eMaterial* material = node->getMaterial();
    useMaterial(material ? &material->surface : nullptr, node->getName().c_str());
    if (int answer = enterShapeNode(node))
        return answer;
    if ((currentFlags() & (NO_PROBE | NO_WALL)) == (NO_PROBE | NO_WALL) || !shape)
        return 0;
    const bool destroying = jumpAttackOnDestroyable();
    if (destroying)
        recordContacts = false;
    _visitedNode = node;
    cylinderNodeContacts(node, nodeSRP);
    if (hitInNode) {
        markCurrent(TOUCHED);
        if (destroying)
            sendDestroy(node);
    }
    notifyTouch(node);
    recordContacts = true;
    _visitedNode = nullptr;
    return 0;
}

// The sections trace outwards from the hero's axis along up to three plan directions (against the
// node's tilt, towards its centre, and across the tilt), and the nearest side or cap hit of each
// becomes a wall contact; a vertical trace along the axis finds the caps to stand on or under.
void eMerekIA::cylinderNodeContacts(eCylNode* node, const eSRP& srp) {
    const float s = std::fabs(srp.scale);
    // The world sizes serve the rim points only; the tracers get the node's unscaled radius and
    // height, because they work in its own space.
    const float Rn = node->radius() * s;
    const float Hn = node->height() * s;
    if (!(Rn > 0.0f) || !std::isfinite(Rn + Hn) ||
        !std::isfinite(srp.position.x + srp.position.y + srp.position.z))
        return;
    ePoint3 u = srp.rotation.rotate(ePoint3(0.0f, 0.0f, 1.0f));
    if (float length = u.length(); length > 0.0f && std::isfinite(length))
        u = u / length;
    else
        return;
    const ePoint3 bottomCentre = srp.position;
    const ePoint3 topCentre = bottomCentre + u * Hn;
    const ePoint3 centre = bottomCentre + u * (Hn * 0.5f);
    const ePoint3 C1 = middleCentre(*shape, position);
    const float H1 = shape->getSectionHeight(1);
    const float rb1 = shape->getSectionBottomRadius(1);
    const float rt0 = shape->getSectionTopRadius(0);
    ePoint3 base0, base1;
    shape->getSectionBase(base0, 0, position);
    shape->getSectionBase(base1, 1, position);
    const float H0 = shape->getSectionHeight(0);

    // The rim points nearest to the middle section's centre.
    ePoint3 across = C1 - centre;
    // Removing the part along the axis leaves the direction square to it, from the node's axis to
    // the section's centre. If that centre lies on the axis, across is zero and both rim points
    // fall back to the cap centres.
    across = across - u * across.dot(u);
    const float acrossLength = across.length();
    across = acrossLength > 0.000001f ? across / acrossLength : ePoint3(0.0f, 0.0f, 0.0f);
    const ePoint3 rims[2] = {topCentre + across * Rn, bottomCentre + across * Rn};

    ePoint3 directions[3];
    int directionCount = 0;
    const ePoint3 tilt(-u.x, -u.y, 0.0f);
    const float tiltLength = planLength(tilt);
    if (tiltLength > 0.0001f)
        directions[directionCount++] = tilt;
    float towardsLength = 0.0f;
    const ePoint3 towards = planDirection(C1, centre, towardsLength);
    // Added in every case, so there is at least one direction; an upright node has only this one.
    directions[directionCount++] = towards;
    if (tiltLength > 0.0001f) {
        const ePoint3 tiltUnit = tilt / tiltLength;
        // The part of towards that is square to the tilt. It is dropped when the two are parallel,
        // as it would add no new direction.
        ePoint3 side = towards - tiltUnit * towards.dot(tiltUnit);
        if (float length = planLength(side); length > 0.0001f)
            directions[directionCount++] = side / length;
    }

    const std::uint32_t flags = currentFlags();
    if (!(flags & NO_WALL))
        for (int i = 0; i < directionCount; ++i) {
            const ePoint3 w = directions[i];
            // New tracers for each direction keep the nearest hits apart. Each direction gives at
            // most one middle and one cone record, so a node takes up to six of the sixteen gadget
            // slots.
            eTraceCylinderAndGetClosest middle(C1, srp);
            const ePoint3 top1 = base1 + ePoint3(0.0f, 0.0f, H1);
            middle.trace(top1, top1 + w * rb1, node->radius(), node->height());
            middle.trace(base1, base1 + w * rb1, node->radius(), node->height());
            for (const ePoint3& rim : rims)
                if (std::fabs(rim.z - C1.z) <= H1 * 0.5f) {
                    // Traces at the section's two ends could pass above and below a rim lying
                    // between them, so a rim within the section's height gets a trace at its own
                    // level.
                    const ePoint3 from(position.x, position.y, rim.z);
                    middle.trace(from, from + w * rb1, node->radius(), node->height());
                }
            if (middle.found) {
                float length = 0.0f;
                const ePoint3 n = planDirection(ePoint3(0.0f, 0.0f, 0.0f), middle.nearestNormal, length);
                // A cap hit on an upright node has a vertical normal with no plan part, so it
                // makes no wall; caps are left to the vertical trace.
                if (length > 0.0f) {
                    eMerekContact record;
                    // Distance 0 puts the edge through the hit point itself, to be kept rb1 away
                    // from the axis.
                    makeGadgetContact(record, n, middle.nearestPoint, 0.0f, rb1);
                    record.flags = eMerekContact::ACTIVE | eMerekContact::SECTION1;
                    hitInNode = true;
                    if (recordContacts && filterContact(record))
                        addGadgetContact(record);
                }
            }
            // Without a height there is no cone, and the divisions by H0 below would fail.
            if (!(H0 > 0.0f))
                continue;
            eTraceCylinderAndGetClosest cone(base0, srp);
            const ePoint3 top0 = base0 + ePoint3(0.0f, 0.0f, H0);
            cone.trace(top0, top0 + w * rt0, node->radius(), node->height());
            for (const ePoint3& rim : rims)
                if (rim.z > base0.z && rim.z < base0.z + H0) {
                    const ePoint3 from(position.x, position.y, rim.z);
                    cone.trace(from, from + w * (rt0 / H0 * (rim.z - base0.z)), node->radius(),
                               node->height());
                }
            // At the tip the cone's radius is zero, so a hit there has nothing to push. Above it
            // the radius follows the height and is capped at rt0 by the min.
            if (cone.found && cone.nearestPoint.z > base0.z) {
                float length = 0.0f;
                const ePoint3 n = planDirection(ePoint3(0.0f, 0.0f, 0.0f), cone.nearestNormal, length);
                if (length > 0.0f) {
                    eMerekContact record;
                    makeGadgetContact(record, n, cone.nearestPoint, 0.0f,
                                      rt0 / H0 * std::min(cone.nearestPoint.z - base0.z, H0));
                    record.flags = eMerekContact::ACTIVE | eMerekContact::SECTION0;
                    hitInNode = true;
                    if (recordContacts && filterContact(record))
                        addGadgetContact(record);
                }
            }
        }

    // Floors and ceilings on the hero's axis, from 100 below to 200 above the position.
    if (!(flags & NO_PROBE)) {
        // The reach is written out here, so changing probeBottom or probeTop does not alter it.
        // While destroying, the tracer records no floor or ceiling and only reports a hit near or
        // below the feet.
        eDIACyilinderTrace vertical(*this, position + ePoint3(0.0f, 0.0f, -100.0f),
                                    position + ePoint3(0.0f, 0.0f, 200.0f), position,
                                    jumpAttackOnDestroyable());
        if (vertical.run(node))
            hitInNode = true;
    }
}

int eMerekIA::visitSphNode(eSphNode* node) {
    eMaterial* material = node->getMaterial();
    useMaterial(material ? &material->surface : nullptr, node->getName().c_str());
    if (int answer = enterShapeNode(node))
        return answer;
    if ((currentFlags() & (NO_PROBE | NO_WALL)) == (NO_PROBE | NO_WALL) || !shape)
        return 0;
    const bool destroyable = (currentKind() & DESTROYABLE) != 0;
    if (destroyable && !theDestroyableSphereWarned) {
        theDestroyableSphereWarned = true;
        std::printf("WARNING : destroyable material on eSphNode[%s]\n", node->getName().c_str());
        std::printf("          some artifacts may ocurre...\n");
    }
    const int attack = attackType();
    // Wider than for cylinders, where only a jump attack destroys: here attacks 1 to 10 and 13 do.
    const bool attacking = (attack >= 1 && attack <= 10) || attack == 13;
    if (attacking && destroyable)
        recordContacts = false;
    // Forgets the previous sphere's line test, whose cached answer holds for one centre only.
    hurtProbeResult = -1;
    _visitedNode = node;
    sphereNodeContacts(node, nodeSRP);
    if (hitInNode) {
        markCurrent(TOUCHED);
        if (attacking && destroyable)
            sendDestroy(node);
    }
    notifyTouch(node);
    recordContacts = true;
    _visitedNode = nullptr;
    return 0;
}

// Lets every other kind through. For HURT_NO_RESPONSE a contact counts only if the line from 70
// above the position to 10 above the sphere's centre is clear; with no box to trace in, it counts
// as clear. The result is cached (-1 unknown, 0 blocked, 1 clear) because several sections may ask
// during one visit.
bool eMerekIA::hurtNoResponsePasses(const ePoint3& c) {
    if (currentKind() != HURT_NO_RESPONSE)
        return true;
    if (hurtProbeResult < 0) {
        eClosestDistanceTracer trace(56);
        trace.ignoredNode = ignoredNode;
        eALBox* box = actor ? actor->getALBox() : nullptr;
        bool clear =
            !box || trace.trace(box, position + ePoint3(0.0f, 0.0f, 70.0f), c + ePoint3(0.0f, 0.0f, 10.0f));
        hurtProbeResult = clear ? 1 : 0;
    }
    return hurtProbeResult == 1;
}

// One cone against the sphere: apex height apexZ, signed height H (negative: the cone points
// down), wide radius R; only its rim meets the sphere here.
bool eMerekIA::sphereConeContact(const ePoint3& c, float rs, float apexZ, float H, float R,
                                 int sectionIndex) {
    // Height of the cone's wide rim. The bottom section passes its base and +H0, the top section
    // its upper end and -H2, so zw is where each meets the middle section.
    const float zw = apexZ + H;
    const float t = c.z + rs, u = c.z - rs;
    const ePoint3 axis(position.x, position.y, zw);
    float f = 0.0f;
    ePoint3 toAxis = planDirection(c, axis, f);
    if (!(t > zw && zw > u && f <= rs + R))
        return false;
    // The root is the radius of the sphere's slice at rim height: rs = 50 with the rim 30 off
    // centre gives 40, so f = 60 leaves d = 20. The edge then stands 20 from the hero's axis,
    // towards the sphere.
    float d = f - std::sqrt(std::max(0.0f, rs * rs - (zw - c.z) * (zw - c.z)));
    if (!hurtNoResponsePasses(c))
        return false;
    eMerekContact record;
    makeGadgetContact(record, toAxis, axis, d, R);
    record.flags =
        eMerekContact::ACTIVE | (sectionIndex == 0 ? eMerekContact::SECTION0 : eMerekContact::SECTION2);
    hitInNode = true;
    if (recordContacts && filterContact(record))
        addGadgetContact(record);
    return true;
}

void eMerekIA::sphereNodeContacts(eSphNode* node, const eSRP& srp) {
    const ePoint3 c = srp.position;
    const float rs = node->radius() * std::fabs(srp.scale);
    if (!(rs > 0.0f) || !std::isfinite(rs) || !std::isfinite(c.x + c.y + c.z))
        return;
    ePoint3 base0, base1, base2;
    shape->getSectionBase(base0, 0, position);
    shape->getSectionBase(base1, 1, position);
    shape->getSectionBase(base2, 2, position);
    const float H0 = shape->getSectionHeight(0), H1 = shape->getSectionHeight(1),
                H2 = shape->getSectionHeight(2);
    if (!(currentFlags() & NO_WALL)) {
        sphereConeContact(c, rs, base0.z, H0, shape->getSectionTopRadius(0), 0);
        sphereConeContact(c, rs, base2.z + H2, -H2, shape->getSectionBottomRadius(2), 2);
        // Wholly within the middle section's height span.
        if (c.z - rs >= base1.z && c.z + rs <= base1.z + H1 && (c - base1).length() > 0.0f) {
            float dist = 0.0f;
            ePoint3 n = planDirection(c, base1, dist);
            dist = (c - base1).length();
            if (hurtNoResponsePasses(c)) {
                eMerekContact record;
                makeGadgetContact(record, orientation.inverse().rotate(n), base1, std::fabs(dist - rs),
                                  shape->getSectionTopRadius(0));
                if (recordContacts && filterContact(record))
                    addGadgetContact(record);
                hitInNode = true;
            }
        }
    }
    float f = planLength(position - c);
    // Applies only when the hero's axis passes through the sphere, and records just the upper
    // surface, as a floor.
    if (recordContacts && !(currentFlags() & NO_PROBE) && f <= rs) {
        bool before = hitInNode;
        float h = std::sqrt(std::max(0.0f, rs * rs - f * f));
        ePoint3 top(position.x, position.y, c.z + h);
        recordVertical(ePoint3(0.0f, 0.0f, top.z - position.z), (top - c) / rs);
        // Takes the mark back if the floor contact alone set it and the line test is blocked; a
        // mark made earlier by a wall contact stays.
        if (!before && hitInNode && !hurtNoResponsePasses(c))
            hitInNode = false;
    }
}
