// eFollowLeader's obstacles: the actors touching its box that block followers, folded into one
// circle where they leave no room to pass between them; the detour, tangent and circling
// destinations around that circle; and the escape point when the way ahead is blocked.
#include "engine/navi/navi_world.h"
#include "engine/world/al_box.h"
#include "gadgets/ai/follow_leader.h"
#include "gadgets/ai/script_cells.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"

#include <cmath>

namespace {

constexpr ePoint3 FACING(0.0f, -1.0f, 0.0f);

// Drops z and normalises. A vector with no horizontal part gives zero rather than a division by
// zero.
ePoint3 flatUnit(const ePoint3& v) {
    ePoint3 f(v.x, v.y, 0.0f);
    const float l = f.length();
    return l > 0.0f ? f * (1.0f / l) : ePoint3(0.0f, 0.0f, 0.0f);
}

float distXY(const ePoint3& a, const ePoint3& b) {
    return length2D(a - b);
}

ePoint3 turnedZ(const ePoint3& v, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return ePoint3(v.x * c - v.y * s, v.x * s + v.y * c, v.z);
}

// Angle about z counted from FACING: (0, -1) gives 0 and (-1, 0) a quarter turn.
float yawOf(const ePoint3& v) {
    return std::atan2(-v.x, -v.y);
}

} // namespace

// Measures to the rim point in the follower's horizontal direction, and gives 0 inside the radius.
// Only that direction is flattened, so a height difference still adds to the gap.
float eFollowLeader::gapTo(const ePoint3& follower, const ePoint3& centre, float radius) {
    if ((follower - centre).length() < radius)
        return 0.0f;
    const ePoint3 near = centre + flatUnit(follower - centre) * radius;
    return (follower - near).length();
}

// Takes the first candidate as it is. A later one is merged if the follower cannot pass between
// the two circles, and otherwise replaces o only when it is nearer. gap describes the circle held
// in o, so the two must change together.
void eFollowLeader::foldCandidate(eAIObstacle& o, float& gap, const Candidate& c, float candidateGap,
                                  float r0, const ePoint3& follower) {
    auto take = [&] {
        o.position = c.centre;
        o.radius = c.radius;
        o.forward = c.facing;
        o.oriented = c.oriented;
        gap = candidateGap;
    };
    if (o.radius <= 0.0f) {
        take();
        return;
    }
    // A circle wholly inside the obstacle adds nothing.
    if (!(o.radius < (c.centre - o.position).length() + c.radius))
        return;
    const ePoint3 e = flatUnit(c.centre - o.position);
    const ePoint3 g = -e;
    // A and B are the facing rims, F1 and F2 the far ones. With o at x = 0, radius 50, and c at x
    // = 120, radius 40, they lie at 50, 80, -50 and 160. The opening of 30 stops a follower of
    // radius 20, which needs 40.
    const ePoint3 A = o.position + e * o.radius, B = c.centre + g * c.radius;
    const ePoint3 F1 = o.position - e * o.radius, F2 = c.centre - g * c.radius;
    if ((A - B).length() < 2.0f * r0) {
        // An unoriented circle keeps its centre and grows to the other's far rim. In the example
        // an unoriented c gives centre 120, radius 170; two oriented circles give centre 55,
        // radius 105; an unoriented o with an oriented c stays at 0 with radius 160.
        if (!c.oriented) {
            o.oriented = false;
            o.forward = c.facing;
            o.position = c.centre;
            o.radius = (c.centre - F1).length();
        } else if (o.oriented) {
            o.position = (F1 + F2) * 0.5f;
            o.radius = (o.position - F2).length();
        } else {
            o.radius = (o.position - F2).length();
        }
        gap = gapTo(follower, o.position, o.radius);
        return;
    }
    if (candidateGap < gap)
        take();
}

// Rebuilds obstacle from nothing; radius 0 means none, which is also the result without an owner
// or box. The search can also send messages and change target.
void eFollowLeader::searchObstacles() {
    Actor* me = owner();
    obstacle = eAIObstacle();
    obstacle.radius = 0.0f;
    obstacle.oriented = false;
    eALBox* box = me ? me->getALBox() : nullptr;
    if (!box)
        return;
    const float r0 = ownRadius();
    const ePoint3 O = me->getWorldSRP().position;
    const ePoint3 towardsDest = flatUnit(dest - O);
    const ePoint3 facing = me->getWorldSRP().rotation.rotate(FACING);
    const bool tobbin = me->getName() == "Tobbin" && !gotoFlag;
    Actor* attracting = nullptr;
    float attractingDist = 0.0f;
    float gap = NO_GAP;
    for (int i = 0; i < box->colliders().count(); ++i) {
        auto* c = dynamic_cast<Actor*>(box->colliders()[i]);
        if (!c || c == me)
            continue;
        const ePoint3 cp = c->getWorldSRP().position;
        // Distance is measured from the leader, not the follower. This stands before the blocking
        // tests, so an actor that blocks nobody can still attract.
        if (tobbin && _leader && scriptCellBool(c, CELL_ATTRACTS_COMPANION) && c->isEnabled()) {
            const float d = (cp - _leader->getWorldSRP().position).length();
            if (d <= targetDetectionDist && (!attracting || d < attractingDist)) {
                attracting = c;
                attractingDist = d;
            }
        }
        const float rc = scriptCellRadius(c);
        const bool enemy = c->isScriptKindOf("Enemy");
        // Actors with the blocking cell count even when disabled. Others count only during an
        // attack, as enabled enemies other than the target, so that the follower can still close
        // in on the one it fights.
        if (!scriptCellBool(c, CELL_BLOCKS_FOLLOWERS)) {
            if (!c->isEnabled())
                continue;
            if (!attacking) {
                if (enemy) {
                    const ePoint3 to = (cp - O);
                    const ePoint3 u = to.normalized();
                    // 0.70710677 is the cosine of 45 degrees: an enemy in contact is reported only
                    // if it lies within that angle of both the way to dest and the facing.
                    if (rc + r0 > to.length() && towardsDest.dot(u) > 0.70710677f &&
                        facing.dot(u) > 0.70710677f)
                        sendMsg(me, "hitEnemy");
                }
                continue;
            }
            if (!enemy || c == target)
                continue;
        }
        if (rc <= 0.0f || std::fabs(cp.z - O.z) > 150.0f)
            continue;
        const ePoint3 near = cp + flatUnit(O - cp) * rc;
        const float g = (O - cp).length() < rc ? 0.0f : (O - near).length();
        // Both ends must be far from the rim, over 80 for a radius of 20, before the actor is
        // dropped; one standing at dest matters while the follower is still distant.
        if (g > 4.0f * r0 && (dest - near).length() > 4.0f * r0)
            continue;
        Candidate cand;
        cand.centre = cp;
        cand.radius = rc;
        cand.facing = c->getWorldSRP().rotation.rotate(FACING);
        cand.oriented = scriptCellBool(c, CELL_ORIENTED);
        foldCandidate(obstacle, gap, cand, g, r0, O);
    }
    obstacle.position.z = O.z;
    obstacle.cross = false;
    if (attracting) {
        target = attracting;
        sendMsg(me, "payAttention", attracting);
    }
}

void eFollowLeader::avoidObstacles(float dt) {
    Actor* me = owner();
    avoiding = false;
    // While circling at a nonzero speed the circle already found is kept, so successive steps go
    // round the same centre.
    if (!(circling && normalSpeed != 0.0f))
        searchObstacles();
    if (obstacle.radius <= 0.0f) {
        circling = false;
        return;
    }
    const float r0 = ownRadius();
    const ePoint3 O = me->getLocalSRP().position;
    if (!obstacle.oriented && obstacle.isNear(O, r0) && obstacle.sameSide(O, dest) && linkKind != LINK_NONE) {
        obstacle.oriented = obstacle.cross = true;
        circling = false;
        return;
    }
    if (obstacle.isNear(dest, r0)) {
        dest = obstacle.detourPoint(r0, dest, O);
        avoiding = true;
        // Over a link, with an oriented obstacle, mainDest is left alone and only the immediate
        // dest moves.
        if (!wayLink || !obstacle.oriented)
            mainDest = dest;
    } else if (obstacle.isNear(mainDest, r0)) {
        NaviWaypoint w;
        const bool linked =
            theNaviWorld.genWaypoint(w, O, obstacle.detourPoint(r0, mainDest, O), bits()) && w.linkKind != 0;
        dest = w.point;
        // Without a link the waypoint becomes the final goal too; with one, mainDest must survive
        // as the goal beyond it.
        if (!linked)
            mainDest = dest;
    }
    const ePoint3 centre(obstacle.position.x, obstacle.position.y, O.z);
    const float J = distXY(centre, O);
    const float Z = (dest - centre).length();
    if (obstacle.oriented) {
        if (J > 2.0f * r0 + obstacle.radius + 1.0f) {
            circling = false;
            return;
        }
        // Outside the contact distance, a straight line to dest that misses the circle needs no
        // avoiding. The margin of 1 keeps a follower that just touches the rim from counting as
        // blocked.
        if (J > r0 + obstacle.radius - 1.0f &&
            !segmentCrossesSphere(dest, O, centre, r0 + obstacle.radius - 1.0f)) {
            circling = false;
            return;
        }
        const float K = obstacle.radius + r0, L = K + 1.0f;
        auto tangents = [&](const ePoint3& from, float dist, ePoint3& t1, ePoint3& t2) {
            // A point at or within the contact circle has no tangent, so it serves as its own
            // touch point; this also keeps the square root below from going negative.
            if (dist < L) {
                t1 = t2 = from;
                return;
            }
            // S is the tangent's length and beta its angle to the line towards the centre. For K =
            // 30 and dist = 50, S is 40 and beta about 36.9 degrees.
            const float S = std::sqrt(dist * dist - K * K);
            const float beta = std::atan2(K, S);
            const ePoint3 u = flatUnit(centre - from) * S;
            t1 = from + turnedZ(u, beta);
            t2 = from + turnedZ(u, -beta);
        };
        ePoint3 T1, T2, E1, E2;
        tangents(O, J, T1, T2);
        tangents(dest, Z, E1, E2);
        // T1 is paired with E2, and T2 with E1, because opposite turns from the two ends touch the
        // same side of the circle. The differences are the arcs left to walk on each side.
        const float a1 = wrapAngle(yawOf(T1 - centre) - yawOf(E2 - centre));
        const float a2 = wrapAngle(yawOf(T2 - centre) - yawOf(E1 - centre));
        if (J < L) {
            circling = true;
            if (!avoiding)
                linkKind = LINK_NONE;
            currentSpeed = normalSpeed >= 18.0f ? speedFor(Z) : normalSpeed > 0.0f ? normalSpeed : maxSpeed;
            const float step = dt * currentSpeed;
            const float a = std::fabs(a1) <= std::fabs(a2) ? a1 : a2;
            // dest is set on the contact circle itself, one step along the arc: the angle is step
            // / K, so a step of 6 on K = 30 turns 0.2 radians.
            const ePoint3 radial = flatUnit(O - centre) * K;
            const float turn = (a > 0.0f ? -1.0f : a < 0.0f ? 1.0f : 0.0f) * step / K;
            dest = centre + turnedZ(radial, turn);
            dest.z = O.z;
            steerDir = (dest - O).normalized();
            avoiding = true;
            return;
        }
        dest = std::fabs(a2) < std::fabs(a1) ? T2 : T1;
        avoiding = true;
        circling = false;
        return;
    }
    if (J > r0 + obstacle.radius || (obstacle.sameSide(O, dest) && obstacle.radius < Z))
        obstacle.oriented = obstacle.cross = true;
    circling = false;
}

// Looks for a place to go when the way is blocked, either dest or a waypoint towards the partner,
// and demands that it be clear of the leader by both radii. On false, escape is left unwritten.
bool eFollowLeader::escapeSearch(bool& fromPartner, ePoint3& escape) {
    Actor* me = owner();
    fromPartner = false;
    if (!me || !_leader)
        return false;
    const float r0 = ownRadius(), rL = leaderRadius();
    const ePoint3 O = me->getLocalSRP().position;
    const ePoint3 L = _leader->getLocalSRP().position;
    auto partnerSearch = [&](bool planeTest, bool insideTest) {
        if (!partner || !partner->owner() || partner == this)
            return false;
        const ePoint3 P = partner->owner()->getWorldSRP().position;
        NaviWaypoint w;
        const bool linked = theNaviWorld.genWaypoint(w, O, P, bits()) && w.linkKind != 0;
        if (planeTest && !(obstacle.sameSide(w.point, O) && obstacle.sameSide(P, O)))
            return false;
        if (insideTest && obstacle.isNear(w.point, r0))
            return false;
        if (!(distXY(w.point, L) > r0 + rL))
            return false;
        // way and wayLink are replaced only here, after the tests have passed, so a refused
        // partner leaves the current way intact.
        escape = w.point;
        way = w;
        wayLink = linked;
        fromPartner = true;
        return true;
    };
    if (obstacle.radius > 0.0f && obstacle.oriented) {
        bool blocked = false;
        // dest counts as blocked if the mesh walk fails or stops more than 0.1 short of it.
        // Already standing on dest counts as well, since going there would free nobody.
        if (avoiding && locator.getMesh()) {
            ePoint3 out = dest;
            blocked =
                theNaviWorld.meshMoveToBoundary(*locator.getMesh(), out, dest, bits(), false, true) < 0 ||
                distXY(out, dest) > 0.1f;
        }
        blocked = blocked || distXY(O, dest) < 0.1f;
        if (blocked)
            return obstacle.cross ? partnerSearch(true, false) : partnerSearch(false, true);
        if (distXY(dest, L) > r0 + rL) {
            escape = dest;
            return true;
        }
        return obstacle.cross ? partnerSearch(true, false) : partnerSearch(false, true);
    }
    if (obstacle.radius > 0.0f)
        return partnerSearch(true, false);
    if (distXY(dest, L) > r0 + rL) {
        escape = dest;
        return true;
    }
    return partnerSearch(false, false);
}
