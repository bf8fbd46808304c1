/*
 * Leads a horse over jump obstacles and judges each jump, either in order along a spline or
 * freely, with the obstacle picked by the ahead ray. begin decides the mode and lets the hero
 * build the shared obstacle table; restart must follow, as it sizes the results to that table. On
 * each step the course or free-jump logic measures the approach and settles whether a jump is
 * open. enterJump then fixes the take-off and its verdict, and jumpResult later turns a fault into
 * falling bars and penalty points. Speed, steering and braking travel through the caller's
 * context.
 */
#include "gadgets/hero/horse_course.h"

#include "engine/scene/core/node_search.h"
#include "engine/world/ode_world.h"
#include "lang/math/geometry.h"
#include "script/runtime/actor/actor.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float RAD_TO_DEG = 57.29578f;
constexpr float COS_30 = 0.866f;
// This is 35 degrees in radians.
constexpr float MAX_STEER = 0.61086524f;
constexpr float APPROACH_RANGE = 1300.0f;
constexpr std::uint32_t OBSTACLE_BIT = ODE_SWAMP_SLOW;
// Must remain the flag that horse_body.cpp puts on the horse's shapes, or other horses would go
// unrecognised on the ray.
constexpr std::uint32_t HORSE_BIT = ODE_WATER;

float acosDegrees(float c) {
    // Rounding can push the dot product of two unit vectors just past 1, where acos yields NaN;
    // the clamp prevents that.
    return std::acos(std::clamp(c, -1.0f, 1.0f)) * RAD_TO_DEG;
}

ePoint3 unit(const ePoint3& v) {
    float length = v.length();
    // A zero vector comes back unchanged instead of being divided by zero, and later dot products
    // with it give 0.
    return length > 0.0f ? v / length : v;
}

// The frame of the next obstacle as the horse sees it.
struct Approach {
    // The first two are the obstacle's depth and width axes. The hoof point lies farHoofDist ahead
    // of the body, and p1 and p2 mark the two ends of the usable width.
    ePoint3 a, x, back, forward, base, hoof, p1, p2;
    float alignment = 0.0f;
    float dist = 0.0f;
    bool front = false;
};

Approach approachTo(const eHorseCourseContext& ctx, const eHorseObstacle& o, float farHoofDist) {
    const eSRP& srp = o.actor ? o.actor->getWorldSRP() : eSRP::identity();
    const eQuat& r = srp.rotation;
    const eQuat& q = ctx.bodyRotation;
    Approach g;
    g.a = r.rotate(ePoint3(0, 1, 0));
    g.x = r.rotate(ePoint3(1, 0, 0));
    g.back = q.rotate(ePoint3(0, 1, 0));
    g.forward = q.rotate(ePoint3(0, -1, 0));
    // Reaches 1 when the horse heads straight at the obstacle's front and falls to 0 when it runs
    // parallel to it.
    g.alignment = g.back.dot(g.a);
    g.base = srp.position + g.a * o.depth;
    g.hoof = ctx.bodyPosition + q.rotate(ePoint3(0, -farHoofDist, 0));
    // The ends are drawn in by 40: a half width of 200 puts the points 160 to either side of the
    // base.
    g.p1 = g.base + r.rotate(ePoint3(o.halfWidth - 40.0f, 0, 0));
    g.p2 = g.base + r.rotate(ePoint3(40.0f - o.halfWidth, 0, 0));
    // Signed distance along the depth axis, positive while the hoof is still on the front side.
    g.dist = g.a.dot(g.hoof - g.base);
    g.front = unit(g.hoof - g.base).dot(g.a) > 0.0f;
    return g;
}

// Both contact pointers stay null without a world and are set together otherwise, so a test of
// nearest covers second too.
struct RayView {
    std::uint32_t aheadTouch = 0;
    std::uint32_t frontTouch = 0;
    const eOdeNearestContact* nearest = nullptr;
    const eOdeSecondContact* second = nullptr;
};

RayView raysOf(const eHorseCourseContext& ctx) {
    RayView view;
    if (!ctx.world)
        return view;
    // Each horse owns 16 contact slots, so horse 1 finds its rays 16 places after those of horse
    // 0.
    int ahead = ctx.horseIndex * 16 + RAY_AHEAD;
    int front = ctx.horseIndex * 16 + RAY_FRONT;
    view.aheadTouch = ctx.world->touch[ahead];
    view.frontTouch = ctx.world->touch[front];
    view.nearest = &ctx.world->nearest[ahead];
    view.second = &ctx.world->second[ahead];
    return view;
}

ePoint3 pointOf(const float p[3]) {
    return ePoint3(p[0], p[1], p[2]);
}

bool isEnabled(const eHorseObstacle& o) {
    // An obstacle counts while its actor shows.
    return o.actor && o.actor->isVisible();
}

void send(eHorseCourseContext& ctx, eObject* target, const char* message) {
    if (ctx.send && target)
        ctx.send(target, message);
}

} // namespace

// Gives null for an index outside the results, which are sized at restart. The step functions then
// write into a scratch entry instead.
eHorseJumpResult* eHorseCourse::resultOf(int obstacle) {
    return obstacle >= 0 && obstacle < int(results.size()) ? &results[obstacle] : nullptr;
}

void eHorseCourse::begin(eNode* sceneRoot, Actor* actor, const eSplineList* course) {
    bool hasCourse = course && !course->isEmpty();
    bool isHero = actor && actor->getName() == eString("$hero");
    // Only the hero with a course that holds a spline rides in order; other horses start in free
    // jumping.
    checkIfFreeJumping = !hasCourse || !isHero;
    Actor* hero = nullptr;
    if (sceneRoot) {
        gatesActor =
            static_cast<Actor*>(findNodeByNameAndType(sceneRoot, eString("T_messanger01"), &Actor::typeInfo));
        hero = static_cast<Actor*>(findNodeByNameAndType(sceneRoot, eString("$hero"), &Actor::typeInfo));
    }
    followActor = isHero ? nullptr : hero;
    // The foal list and the obstacle table are shared, so the hero alone fills them and the others
    // leave here.
    if (!isHero)
        return;
    collectHorseFoals(sceneRoot);
    eHorseObstacleTable& table = theHorseObstacles();
    table.build(collectObstacleSources(sceneRoot), hasCourse ? course : nullptr, zones, checkIfFreeJumping,
                sceneRoot ? sceneRoot->getName().c_str() : "");
    // With neither course nor obstacles there is nothing to jump, so free jumping is switched off
    // again.
    if (checkIfFreeJumping && table.isEmpty())
        checkIfFreeJumping = false;
}

void eHorseCourse::updateZones() {
    eHorseObstacleTable& table = theHorseObstacles();
    // A horse that did not build the table still gets the zone constants once there is one.
    if (zones.zoneStartBase == 0.0f && !table.isEmpty())
        eHorseObstacleTable::setZoneBases(zones, checkIfFreeJumping);
    table.updateZones(zones, followActor != nullptr, this);
}

void eHorseCourse::end() {
    // This empties lists shared by all horses, not just this one's data.
    theHorseObstacles().clear();
    theHorseFoals().clear();
}

void eHorseCourse::placeOnCourse(const eSplineList* course, const ePoint3& position) {
    courseParam = 0.0f;
    if (!course || course->isEmpty()) {
        coursePoint = courseDirection = ePoint3(0, 0, 0);
        return;
    }
    // Only the first spline of the list gives the point and direction.
    const eSpline3D& spline = *(*course)[0];
    closestSplineParameter(courseParam, *course, position, 0.000001f, spline.isClosed(), 0);
    coursePoint = spline.getPoint(courseParam);
    courseDirection = unit(spline.getTangent(courseParam));
}

void eHorseCourse::restart(eHorseObstacleTable& table) {
    // One fresh result per obstacle, so the table must be complete before a restart.
    results.assign(std::size_t(table.count()), eHorseJumpResult{});
    nextObstacle = 0;
    finishSent = false;
    penaltyPoints = 0;
    numRightJump = 0;
    // 180 stands for no approach, the value courseStep also sets when the horse is outside a zone.
    approachAngle = 180.0f;
    competitionStarted = false;
    opinionJump = false;
    obstacleAhead = -1;
    jumpFromFront = jumpFromBack = false;
    zones.checkifIsPlane = true;
    zones.fitJump = 1.0f;
    restartAttributes(table);
}

void eHorseCourse::restartAttributes(eHorseObstacleTable& table) {
    isJumpZone = false;
    approaching = false;
    _canJump = false;
    jumpFault = false;
    angleHit = 0.0f;
    wrongWayTimer = 0.0f;
    isWrongWay = false;
    endTimer = 0.0f;
    finishSent = false;
    timeStopSent = false;
    // Progress marks live in the shared table, so this clears the passed flags for whoever reads
    // it.
    table.resetProgress();
}

void eHorseCourse::avoided(eHorseCourseContext& ctx) {
    // The run is over: the script hears it once, not on every step that follows.
    if (finishSent)
        return;
    send(ctx, ctx.actor, "avoidanceObstacle");
    send(ctx, ctx.actor, "koniec");
    // finishStep tests the same flag, so the closing message goes out once whichever way the run
    // ends.
    finishSent = true;
}

// Follows the horse along the spline, reports an obstacle ridden past, and times riding the wrong
// way.
void eHorseCourse::courseProgress(eHorseCourseContext& ctx, const eHorseObstacleTable& table, float frames) {
    if (!ctx.course || ctx.course->isEmpty()) {
        wrongWayTimer = 0.0f;
        isWrongWay = false;
        return;
    }
    const eSpline3D& spline = *(*ctx.course)[0];
    float previous = courseParam;
    closestSplineParameter(courseParam, *ctx.course, ctx.bodyPosition, 0.000001f, spline.isClosed(), 0);
    coursePoint = spline.getPoint(courseParam);
    courseDirection = unit(spline.getTangent(courseParam));

    // An obstacle whose parameter lies behind the horse's without being marked as passed was
    // ridden round, unless the horse is in a jump right now.
    if (nextObstacle < table.count() && !zones.checkifIsPlane && !ctx.jumping && !ctx.isBrakeOut &&
        table[nextObstacle].courseParam < courseParam && !table[nextObstacle].passed)
        avoided(ctx);

    ePoint3 forward = ctx.bodyRotation.rotate(ePoint3(0, -1, 0));
    // Before the start of the spline the parameter sticks at 0 and cannot fall any further, so
    // that case is tested apart from a falling parameter.
    bool backwards = (competitionStarted && courseParam < 0.000001f) || courseParam < previous;
    if (backwards && ctx.maxVelocityXY > 2.0f && courseDirection.dot(forward) < 0.0f && !zones.checkifIsPlane)
        wrongWayTimer += frames;
    else
        wrongWayTimer = 0.0f;
    // The timer restarts as soon as one condition fails. With 2 frames per step, 60 steps reach
    // 120 and the 61st sets the flag.
    isWrongWay = wrongWayTimer > 120.0f;
}

// Closes the run after the last obstacle; true tells courseStep to do nothing more.
bool eHorseCourse::finishStep(eHorseCourseContext& ctx, const eHorseObstacleTable& table, float frames) {
    int count = table.count();
    if (count != 0 && nextObstacle == count) {
        if (endTimer == 0.0f)
            ctx.aimAtObstacle = false;
        bool lastPassed = table[count - 1].passed;
        if ((!timeStopSent && !lastPassed && !ctx.jumping) ||
            (ctx.jumping && !ctx.pureJump && !ctx.jumpHolding)) {
            // The jump condition can hold for several steps, so the flag keeps the clock from
            // being stopped twice.
            if (!timeStopSent)
                send(ctx, ctx.actor, "timeStop");
            timeStopSent = true;
        }
        if (timeStopSent) {
            endTimer += frames;
            // The end follows the stopped clock by a little more than 45 frames, counted while
            // this branch keeps running.
            if (endTimer > 45.0f && !finishSent) {
                send(ctx, ctx.actor, "koniec");
                finishSent = true;
            }
            return true;
        }
    }
    if (!ctx.isBrakeOut && !zones.checkifIsPlane) {
        if (nextObstacle < count && courseParam > table[nextObstacle].courseParam)
            avoided(ctx);
        if (count != 0 && nextObstacle == count && courseParam > table[count - 1].courseParam &&
            table[count - 1].passed) {
            // The other way to finish: the last obstacle is marked as passed and the horse has
            // ridden beyond it. Clock and end then go out together after 15 frames.
            endTimer += frames;
            if (endTimer > 15.0f && !finishSent) {
                send(ctx, ctx.actor, "timeStop");
                send(ctx, ctx.actor, "koniec");
                timeStopSent = finishSent = true;
            }
            return true;
        }
    }
    return false;
}

// Measures the approach to the next obstacle in course order and settles the jump zone, take-off
// distance, steering and braking. It works only while the competition runs.
void eHorseCourse::courseStep(eHorseCourseContext& ctx, const eHorseObstacleTable& table, float frames) {
    if (!competitionStarted) {
        isJumpZone = false;
        return;
    }
    if (finishStep(ctx, table, frames))
        return;
    int count = table.count();
    if (nextObstacle >= count || nextObstacle < 0) {
        isJumpZone = false;
        // After the last obstacle the distances are kept until the jump is over, because
        // jumpResult still reads one.
        if (!ctx.jumping)
            for (eHorseJumpResult& r : results)
                r.takeOffDistance = 0.0f;
        return;
    }

    const eHorseObstacle& o = table[nextObstacle];
    eHorseJumpResult* entry = resultOf(nextObstacle);
    eHorseJumpResult scratch;
    if (!entry)
        entry = &scratch;
    bool combinationSet = false;
    if (!isEnabled(o)) {
        isJumpZone = false;
        _canJump = false;
    } else {
        RayView rays = raysOf(ctx);
        Approach g = approachTo(ctx, o, farHoofDist);
        float z2 = g.forward.cross(unit(g.p2 - g.hoof)).z;
        float z1 = g.forward.cross(unit(g.p1 - g.hoof)).z;
        // Opposite signs mean that the two ends lie on different sides of the heading line. With
        // 0.3 and -0.2 the product is -0.06, so the horse aims between them.
        bool between = z1 * z2 < 0.0f;
        // Room left to each end of the usable width. With a half width of 200 and the hoof 50
        // towards p1 the values are 110 and 210, so it is inside; at 170 the first is -10 and the
        // hoof is outside on that side.
        float l = -g.x.dot(g.hoof - g.p1);
        float r = g.x.dot(g.hoof - g.p2);
        bool inside = l > 0.0f && r > 0.0f;
        bool outsideLeft = l < 0.0f;
        bool outsideRight = r < 0.0f;
        if (inside)
            approachAngle = acosDegrees(g.forward.dot(unit(g.base - g.hoof)));
        else if (outsideLeft)
            approachAngle = acosDegrees(g.forward.dot(unit(g.p1 - g.hoof)));
        else if (outsideRight)
            approachAngle = acosDegrees(g.forward.dot(unit(g.p2 - g.hoof)));
        else
            approachAngle = 0.0f;

        float horizontal = distance2D(g.hoof, g.base);
        bool approachingNow = false;
        if (horizontal < APPROACH_RANGE && g.front) {
            // Only the later elements of a combination pull the horse towards themselves.
            ctx.aimAtObstacle = o.combinationPosition > 1;
            const eQuat& rot = o.actor->getWorldSRP().rotation;
            ePoint3 i1 = g.base + rot.rotate(ePoint3(o.halfWidth - 80.0f, 0, 0));
            ePoint3 i2 = g.base + rot.rotate(ePoint3(80.0f - o.halfWidth, 0, 0));
            // The horse steers for the nearest of three points: the middle and two points 80 in
            // from the ends, so it need not cross the whole width.
            ePoint3 target = g.base;
            for (const ePoint3& candidate : {i1, i2})
                if (pointDistance(candidate, g.hoof) < pointDistance(target, g.hoof))
                    target = candidate;
            ePoint3 toHoof = unit(g.hoof - target);
            float k = g.forward.dot(toHoof);
            float s = g.forward.cross(toHoof).z;
            // Heading straight at the target makes the cross product 0 and so the steering too.
            // Ten degrees off gives about 2.967 * 0.174 = 0.515, while fifteen degrees would give
            // 0.745 and is clamped to the limit.
            ctx.steerTarget = std::clamp(-std::acos(std::clamp(k, -1.0f, 1.0f)) * s, -MAX_STEER, MAX_STEER);

            // A negative start value keeps the braking test below from firing when no distance was
            // measured.
            float measured = -1.0f;
            bool aligned = true;
            if (inside) {
                measured = g.dist;
            } else if (outsideLeft || outsideRight) {
                // Beside the obstacle the distance runs to the nearer end, and it counts only from
                // within 30 degrees of the obstacle's axis.
                const ePoint3& post = outsideLeft ? g.p1 : g.p2;
                measured = pointDistance(g.hoof, post);
                aligned = g.a.dot(unit(g.hoof - post)) > COS_30;
            }
            if ((inside || outsideLeft || outsideRight) && aligned && o.zoneStart < measured &&
                measured < o.zoneEnd) {
                approachingNow = true;
                // In the air the distance stays frozen at its take-off value.
                if (!ctx.jumping)
                    entry->takeOffDistance = measured;
            }
            // Too close to jump and too fast: with a zone start of 150, braking begins under 75 if
            // the front ray touches an obstacle.
            if (measured > 0.0f && measured < o.zoneStart / 2.0f && aligned && !ctx.isBraking &&
                (rays.frontTouch & OBSTACLE_BIT) && ctx.maxVelocityXY > 18.0f * ctx.speedFactor &&
                !ctx.jumping) {
                // The wanted speed is saved before the braking begins.
                speedAtZone = ctx.speedSetpoint;
                ctx.isBraking = true;
                float angle = std::acos(std::clamp(g.back.dot(g.a), -1.0f, 1.0f));
                // The arc cosine has no sign, so the cross product tells to which side the horse
                // is turned.
                if (g.back.cross(g.a).z < 0.0f)
                    angle = -angle;
                angleHit = wrapAngle(angle) * RAD_TO_DEG;
            }
        } else {
            ctx.aimAtObstacle = false;
        }

        // isJumpZone still holds the verdict of the previous step, as settleJumpZone runs further
        // down.
        if (isJumpZone)
            ctx.isBraking = false;
        approaching = approachingNow;
        if (!approaching)
            approachAngle = 180.0f;
        if (ctx.isBraking) {
            entry->takeOffDistance = 0.0f;
            approaching = false;
            ctx.aimAtObstacle = false;
        } else if (!approaching && !ctx.jumping) {
            entry->takeOffDistance = 0.0f;
        }
        if ((ctx.aimAtObstacle && !ctx.jumpHolding && !approaching && o.combinationPosition < 2) ||
            ctx.maxVelocityXY < 10.0f * ctx.speedFactor)
            ctx.aimAtObstacle = false;

        float middle = o.successMiddle();
        // Outside the zone no take-off distance is recorded, and the distance along the obstacle's
        // axis stands in for it.
        float t = entry->takeOffDistance > 0.1f ? entry->takeOffDistance : g.dist;
        if (o.combinationPosition > 1 && t < middle) {
            if (entry->takeOffDistance < 0.1f)
                entry->takeOffDistance = middle;
            // Inside a combination the jump opens by itself once the horse is nearer than the
            // middle of the success range. The local flag stops settleJumpZone from closing it
            // again in this same step.
            if (!ctx.pureJump && !ctx.jumpHolding) {
                _canJump = true;
                combinationSet = true;
            }
        }
        // 0.86 allows about 31 degrees off the axis and 0.7 about 46.
        float limit = o.combinationPosition > 0 && zones.checkifIsPlane ? 0.86f : 0.7f;
        const bool inZone = horizontal < APPROACH_RANGE && g.alignment > limit && g.front && between &&
                            approaching && entry->takeOffDistance > 0.1f;
        settleJumpZone(inZone, ctx.isEnableEasyMode && entry->takeOffDistance < middle, combinationSet,
                       *entry);
    }
    forgetOtherTakeOffs(ctx);
}

// Lets the ahead ray choose the obstacle in free jumping by matching the touched shape with the
// table's bars.
void eHorseCourse::findObstacleAhead(eHorseCourseContext& ctx, const eHorseObstacleTable& table) {
    RayView rays = raysOf(ctx);
    if (!rays.nearest || !(rays.aheadTouch & (OBSTACLE_BIT | ODE_NO_RESPONSE))) {
        obstacleAhead = -1;
        return;
    }
    int found = table.findByBar(rays.nearest->g1);
    // The bar may be either shape of the contact pair, so both are looked up.
    if (found < 0)
        found = table.findByBar(rays.nearest->g2);
    if (found < 0) {
        obstacleAhead = -1;
        return;
    }
    // The choice is frozen during a jump, a braking or a turn, so the obstacle cannot change in
    // the middle of one.
    if (!ctx.jumping && !ctx.isBraking && !ctx.setRotate)
        nextObstacle = obstacleAhead = found;
}

// The counterpart of courseStep for free jumping: distances come from the ahead ray's contacts and
// not from a place on the course.
void eHorseCourse::freeJumpStep(eHorseCourseContext& ctx, const eHorseObstacleTable& table,
                                float /*frames*/) {
    if (obstacleAhead == -1)
        isJumpZone = false;
    int count = table.count();
    if (nextObstacle >= 0 && nextObstacle < count && isEnabled(table[nextObstacle])) {
        const eHorseObstacle& o = table[nextObstacle];
        eHorseJumpResult* entry = resultOf(nextObstacle);
        eHorseJumpResult scratch;
        if (!entry)
            entry = &scratch;
        RayView rays = raysOf(ctx);
        Approach g = approachTo(ctx, o, farHoofDist);
        bool sensed = rays.nearest && (rays.aheadTouch & (OBSTACLE_BIT | ODE_NO_RESPONSE));
        bool clear = (rays.aheadTouch & OBSTACLE_BIT) != 0;
        if (!o.invisible && rays.nearest) {
            // Hitting a post with the first or second contact means that the line does not run
            // cleanly over the bar.
            for (const dxGeom* geom : {rays.nearest->g1, rays.nearest->g2, rays.second->g1, rays.second->g2})
                if (geom && (geom == o.postLeft || geom == o.postRight))
                    clear = false;
        }
        // For an invisible obstacle that is no hole, the bar's own flags decide, whatever the ray
        // touched.
        if (o.invisible && !o.isHole)
            clear = o.barGeom && odeGeomGetFlags(o.barGeom) == ODE_NO_RESPONSE;
        if (o.invisible && sensed) {
            ePoint3 normal = pointOf(rays.second->normal);
            // A second surface steeper than about 45 degrees within 1500 of the body blocks the
            // jump, unless the ray touches a horse.
            bool steep = std::fabs(normal.z) < 0.7f && length2D(normal) > 0.1f;
            if (steep && pointDistance(pointOf(rays.second->pos), ctx.bodyPosition) < 1500.0f &&
                !(rays.aheadTouch & HORSE_BIT))
                clear = false;
        }
        if (pointDistance(g.hoof, g.base) < 2300.0f && g.front && sensed) {
            float e = pointDistance(g.hoof, pointOf(rays.nearest->pos));
            // Outside the zone the earlier value stands, since only a hit between the zone's
            // limits updates it.
            if (o.zoneStart < e && e < o.zoneEnd && !ctx.jumping)
                entry->takeOffDistance = e;
            if (e > 0.0f && e < o.zoneStart && !ctx.isBraking && (rays.frontTouch & OBSTACLE_BIT) &&
                ctx.maxVelocityXY > 18.0f * ctx.speedFactor && !ctx.jumping &&
                !(rays.aheadTouch & ODE_NO_RESPONSE)) {
                speedAtZone = ctx.speedSetpoint;
                ctx.isBraking = true;
            }
        }
        bool combinationSet = false;
        float middle = o.successMiddle();
        if (o.combinationPosition >= 2 && entry->takeOffDistance < middle) {
            entry->takeOffDistance = middle;
            if (!ctx.pureJump && !ctx.jumpHolding) {
                _canJump = true;
                combinationSet = true;
            }
        }
        // Measured from the body, unlike the hoof distance above. When nothing is sensed it is 0,
        // which fails the zone test below.
        float takeOff = sensed ? pointDistance(ctx.bodyPosition, pointOf(rays.nearest->pos)) : 0.0f;
        // The jump opens farther out at speed: 20 gives 800, and from 40 upwards the limit stays
        // at 1600.
        float reach = std::min(ctx.maxVelocityXY * 40.0f, 1600.0f);
        float limit = o.invisible ? 0.5f : 0.7f;
        const bool inZone =
            !ctx.isBraking && g.alignment > limit && g.front && clear && takeOff > 0.1f && takeOff < reach;
        // With a success range of 200 to 500 the limit is (200 + 200) / 2 = 200, and a horse
        // nearer than that may jump.
        settleJumpZone(inZone, takeOff < (o.successEnd * 0.4f + o.successStart) / 2.0f, combinationSet,
                       *entry);
    }
    forgetOtherTakeOffs(ctx);
}

void eHorseCourse::settleJumpZone(bool inZone, bool earlyJump, bool combinationSet, eHorseJumpResult& entry) {
    // The permission is opened by an early jump in the zone and closed outside it unless a
    // combination has just opened it. Inside the zone without an early jump it keeps its former
    // value.
    isJumpZone = inZone;
    if (inZone && earlyJump)
        _canJump = true;
    else if (!inZone && !combinationSet)
        _canJump = false;
    if (!isJumpZone && !_canJump)
        entry.takeOffDistance = 0.0f;
}

void eHorseCourse::forgetOtherTakeOffs(const eHorseCourseContext& ctx) {
    // During a jump nextObstacle may already point past the obstacle being jumped, and clearing
    // here would wipe the distance that jumpResult needs.
    if (ctx.jumping)
        return;
    for (int i = 0; i < int(results.size()); ++i)
        if (i != nextObstacle)
            results[i].takeOffDistance = 0.0f;
}

void eHorseCourse::setJump(eHorseCourseContext& ctx, bool on) {
    ctx.jumping = on;
    if (!on)
        jumpFromFront = jumpFromBack = false;
}

// Fixes everything about the take-off in one go: position, side, jump speed and the verdict on its
// quality. It runs once per jump, as in course mode it moves nextObstacle forward.
void eHorseCourse::enterJump(eHorseCourseContext& ctx, const eHorseObstacleTable& table) {
    takeOffVelocity = ctx.bodyVelocity;
    takeOffPosition = ctx.bodyPosition;
    ctx.jumping = ctx.jumpHolding = true;
    // A take-off with no obstacle ahead (an empty table, all done) has nothing to judge.
    if (nextObstacle < 0 || nextObstacle >= table.count())
        return;
    currentObstacle = nextObstacle;
    const eHorseObstacle& o = table[currentObstacle];
    const eSRP& srp = o.actor ? o.actor->getWorldSRP() : eSRP::identity();
    const eQuat& r = srp.rotation;
    ePoint3 a = r.rotate(ePoint3(0, 1, 0));
    ePoint3 x = r.rotate(ePoint3(1, 0, 0));
    ePoint3 forward = ctx.bodyRotation.rotate(ePoint3(0, -1, 0));

    float facing = a.dot(unit(ctx.bodyPosition - srp.position));
    // Almost exactly beside the obstacle the side is 0. The jump direction is then a zero vector,
    // which rules out a good opinion and leaves the crossing point at the hoof.
    float side = std::fabs(facing) < 0.001f ? 0.0f : (facing > 0.0f ? 1.0f : -1.0f);
    ePoint3 jumpDir = r.rotate(ePoint3(0, -side, 0));
    jumpFromFront = facing > 0.0f;
    jumpFromBack = !jumpFromFront;

    // A clean jump needs a heading within about 8 degrees of the jump direction, whichever way
    // along it.
    bool opinion = std::fabs(forward.dot(jumpDir)) >= 0.99f;
    // This point is a fallback; a bar with the name tested below replaces it by its own position.
    ePoint3 barPoint = srp.position + jumpDir * o.depth;
    for (Actor* bar : o.bars)
        if (bar->getName() == eString("+belka01")) {
            barPoint = bar->getWorldSRP().position;
            break;
        }
    barSpread =
        o.bars.size() >= 2
            ? std::fabs(jumpDir.dot(o.bars[1]->getWorldSRP().position - o.bars[0]->getWorldSRP().position))
            : 0.0f;

    ePoint3 hoof = ctx.bodyPosition + ctx.bodyRotation.rotate(ePoint3(0, -farHoofDist, 0));
    float h = -a.dot(barPoint) + a.dot(hoof);
    // More than 80 to the side of the bar point costs the good opinion, and the crossing point is
    // held to the same limit.
    if (std::fabs(x.dot(hoof) - x.dot(barPoint)) > 80.0f)
        opinion = false;
    float along = forward.dot(jumpDir);
    // Parallel to the bar the take-off line never crosses it: the hoof stands for the crossing.
    crossingPoint = std::fabs(along) > 1e-6f ? hoof - forward * (h / along) : hoof;
    if (std::fabs(x.dot(crossingPoint) - x.dot(barPoint)) > 80.0f)
        opinion = false;
    if (std::fabs(ctx.neckSwing) > 10.0f || std::fabs(ctx.spineAngle) > 15.0f)
        opinion = false;

    // The lower bound keeps a take-off right at the bar from giving a tiny speed. With a distance
    // of 300 and a bound of 200, two bars give 300 / 15 = 20, and one bar gives 18.75, raised to
    // 19.
    float d = std::max(pointDistance(crossingPoint, hoof), (o.zoneStart + o.successStart) / 2.0f);
    ctx.maxVelocityXY = std::max(o.bars.size() > 1 ? d / 15.0f : d * 0.0625f, 19.0f);
    if (!zones.checkifIsPlane) {
        barSpread = o.depth;
        ctx.maxVelocityXY = (d + o.depth * 0.5f) / 15.0f;
    }
    // Set last, this speed replaces the ones above. A distance of 300 and a depth of 100 give 600
    // / 22, about 27.3.
    if (!o.inCombination && ctx.skokGalop)
        ctx.maxVelocityXY = (d + 200.0f + o.depth) / 22.0f;
    // Within a combination the first element's opinion holds for the rest.
    if (!o.inCombination || o.combinationPosition == 1)
        opinionJump = opinion;

    // Must follow the opinion above, because a fault withdraws it.
    judgeApproach(ctx, table);
    if (!checkIfFreeJumping)
        ++nextObstacle;
    resultHandled = false;
    ctx.jumpFirstFrame = false;
    _canJump = false;
}

void eHorseCourse::judgeApproach(const eHorseCourseContext& ctx, const eHorseObstacleTable& table) {
    jumpFault = false;
    if (currentObstacle < 0 || currentObstacle >= table.count())
        return;
    const eHorseObstacle& o = table[currentObstacle];
    eHorseJumpResult* entry = resultOf(currentObstacle);
    int knocked = entry ? entry->knocked : 0;
    // Once as many faults as bars are on record there is nothing left to knock down, and no
    // further fault is given.
    if (knocked < int(o.bars.size())) {
        ePoint3 a = o.actor ? o.actor->getWorldSRP().rotation.rotate(ePoint3(0, 1, 0)) : ePoint3(0, 1, 0);
        float angle = acosDegrees(a.dot(ctx.actorRotation.rotate(ePoint3(0, 1, 0))));
        jumpFault = angle >= 20.0f;
        // For the second and third element the angle no longer matters: they fail exactly when the
        // element before them has a knock on record.
        if (o.combinationPosition == 2 || o.combinationPosition == 3) {
            eHorseJumpResult* previous = resultOf(currentObstacle - 1);
            jumpFault = previous && previous->knocked > 0;
        }
    }
    if (jumpFault)
        opinionJump = false;
}

void eHorseCourse::jumpResult(eHorseCourseContext& ctx, const eHorseObstacleTable& table) {
    resultHandled = true;
    if (!jumpFault) {
        ++numRightJump;
        return;
    }
    // The obstacle of the take-off: in free jumping the course index does not advance, so the one
    // before it would name the wrong obstacle (or none).
    if (currentObstacle < 0 || currentObstacle >= table.count())
        return;
    const eHorseObstacle& o = table[currentObstacle];
    eHorseJumpResult* entry = resultOf(currentObstacle);
    // Taking off beyond the middle of the success range brings down the second bar, otherwise the
    // first. A single bar with the first name falls either way.
    bool late = entry && entry->takeOffDistance > o.successMiddle();
    for (Actor* bar : o.bars) {
        if (bar->getName() == eString("+belka01") && (!late || o.bars.size() < 2))
            send(ctx, bar, "spada");
        else if (bar->getName() == eString("+belka02") && late)
            send(ctx, bar, "spada");
    }
    // One fault costs one point, however many bars fall.
    ++penaltyPoints;
    ctx.vibrationTimer = 10;
    if (entry)
        ++entry->knocked;
}

// Marks the next obstacle as passed and steps over it, or over several elements of a combination
// at once. Free jumping keeps no order, so nothing moves there.
void eHorseCourse::leaveObstacle(eHorseObstacleTable& table) {
    int count = table.count();
    if (checkIfFreeJumping || nextObstacle >= count || nextObstacle < 0)
        return;
    eHorseObstacle& next = table[nextObstacle];
    next.passed = true;
    if (!next.inCombination) {
        nextObstacle += 1;
        return;
    }
    int twoAhead = nextObstacle + 2;
    // With a combination at 4, 5 and 6 and 4 next, the element two ahead is still a later part, so
    // the three are passed and 7 comes next.
    if (twoAhead < count && table[twoAhead].combinationPosition > 1 && table[twoAhead].inCombination) {
        table[twoAhead].passed = table[nextObstacle + 1].passed = true;
        nextObstacle += 3;
    } else if (twoAhead < count ||
               (nextObstacle + 1 < count && table[nextObstacle + 1].combinationPosition >= 2 &&
                table[nextObstacle + 1].inCombination)) {
        table[nextObstacle + 1].passed = true;
        nextObstacle += 2;
    }
}

// Tells whether the horse goes through the gates the right way and has them hidden when it does.
// Without a gates actor there is nothing to check.
bool eHorseCourse::checkCorrectGate(eHorseCourseContext& ctx) const {
    if (!gatesActor)
        return true;
    ePoint3 back = ctx.bodyRotation.rotate(ePoint3(0, 1, 0));
    ePoint3 local = ctx.bodyRotation.inverse().rotate(ctx.bodyVelocity);
    // The first test holds when the heading does not point against the course, the second when the
    // horse is not moving backwards, as forward is negative y.
    if (back.dot(-courseDirection) >= 0.0f && local.y <= 0.0f) {
        send(ctx, gatesActor, "hideGates");
        return true;
    }
    return false;
}
