/*
 * Moves a hero that hangs hangHeight below a ceiling of kind EAR. computeMotion turns the hero
 * towards the stick and takes the step from the animation's root motion; moveAndCollide walks that
 * motion in sub-steps, pushing the hero out of obstacles and probing the ceiling after each one.
 * hangPoint, the point the hero hangs from, carries over between frames: every sub-step ends
 * hangHeight below it, so a step with no EAR surface above slides along a triangle edge or goes
 * back. Entering the state seeds hangPoint again.
 */
#include "gadgets/hero/ear_walk_physics.h"

#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/traces.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "gadgets/hero/camera_target_link.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/pad_gadget.h"
#include "lang/registration.h"
#include "platform/log.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::uint32_t KILL_WATER = 0x30000009;
constexpr std::int32_t NORMAL = 0;
// How far above the hang height the ceiling is probed at each sub-step.
constexpr float PROBE_MARGIN = 30.0f;
// The turn towards the stick per frame.
constexpr float STICK_TURN = 0.1f;
// A push-out pointing back against the motion more than this (cosine) undoes the sub-step.
constexpr float PUSHED_BACK = -0.5f;

struct CeilingHit {
    bool found = false;
    std::int32_t kind = -1;
    ePoint3 point{0.0f, 0.0f, 0.0f};
    eTriMesh* mesh = nullptr;
    std::int32_t tri = -1;
};

// The nearest surface above p, up to reach above it.
CeilingHit traceCeiling(Actor* actor, const ePoint3& p, float reach, bool skipWater, bool skipHurt) {
    eHeroVerticalTrace trace;
    trace.setCollisionKind(eMerekIA::HERO_KIND);
    trace.skipWater = skipWater;
    trace.skipHurt = skipHurt;
    trace.ignoredNode = actor;
    trace.setSegment(p, 0.0f, reach, 0.0f);
    trace.iterateColliders(actor->getALBox());
    CeilingHit hit;
    // Kind -1 means the trace met nothing above: found stays false and the point holds no hit.
    if (trace.upperKind == -1)
        return hit;
    hit.found = true;
    hit.kind = trace.upperKind;
    hit.point = trace.upperPoint;
    hit.mesh = trace.upperNode;
    hit.tri = trace.upperTri;
    return hit;
}

// The hit triangle's corners in world space; false when they cannot be read.
bool worldCorners(const CeilingHit& hit, ePoint3 (&corners)[3]) {
    eGeoSet* set = hit.mesh ? hit.mesh->getGeoSet() : nullptr;
    int vertices[3];
    // A negative index is rejected before the cast to unsigned, which would turn -1 into
    // 4294967295.
    if (!set || hit.tri < 0 || !getTriangleCorners(*set, std::uint32_t(hit.tri), vertices, corners))
        return false;
    eTransform* frame = hit.mesh->getParentTransform();
    // The corners are read in the mesh's own space; without a parent transform they are taken as
    // world coordinates.
    const eSRP world = frame ? frame->getWorldSRP() : eSRP::identity();
    for (ePoint3& corner : corners)
        corner = world.transformPoint(corner);
    return true;
}

} // namespace

E_TABLE_CLASS_RECORD(eEarWalkPhysics, ePhysics, eCreate<eEarWalkPhysics>, eEarWalkPhysics::meta);

int eEarWalkPhysics::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        static_cast<eEnumMsg*>(msg)->enumFloatProp("hangHeight", propertyOffset(&eEarWalkPhysics::hangHeight),
                                                   110.0f);
    return ePhysics::meta(object, msg);
}

int eEarWalkPhysics::subStepCount(const ePoint3& m) {
    // Rounding up keeps a sub-step no longer than STEP until MAX_STEPS caps the count; beyond that
    // the sub-steps grow instead. Zero motion still gives 1, because moveAndCollide divides by the
    // count.
    return std::clamp(int(std::ceil(m.length() / STEP)), 1, MAX_STEPS);
}

Actor* eEarWalkPhysics::begin(Actor* owner, State* state) {
    Actor* result = ePhysics::begin(owner, state);
    cameraTarget = findCameraTarget(owner, state);
    ownState = state;
    seedHangPoint();
    return result;
}

void eEarWalkPhysics::restart() {
    eBasePhysics::restart();
    inState = false;
}

void eEarWalkPhysics::seedHangPoint() {
    if (owner())
        hangPoint = owner()->getLocalSRP().position + ePoint3(0.0f, 0.0f, hangHeight);
}

void eEarWalkPhysics::onStateEnter(State* entered) {
    ePhysics::onStateEnter(entered);
    if (entered != ownState)
        return;
    inState = true;
    // Until the first EAR contact the hero hangs where it entered, not where an earlier visit
    // left it.
    seedHangPoint();
}

void eEarWalkPhysics::onStateLeave(State* left) {
    ePhysics::onStateLeave(left);
    if (left != ownState)
        return;
    // Undoes the fixHeight of moveAndCollide, which would otherwise outlast the hanging.
    if (cameraTarget)
        cameraTarget->releaseHeight();
    inState = false;
}

void eEarWalkPhysics::update(eAnimate* animation) {
    if (!inState)
        eLogf("%s\n", OUTSIDE_STATE_WARNING);
    ePhysics::update(animation);
}

ePoint3 eEarWalkPhysics::computeMotion() {
    eQuat rotation = srpBefore.rotation;
    if (pad()->isStickActive()) {
        eQuat target = pad()->stickHeading();
        target.normalize();
        // Covers a tenth of the remaining angle each frame, whatever dt is: 90 degrees off turns
        // by 9, then by 8.1, so the turn slows as it closes in.
        rotation = quatSlerp(rotation, target, STICK_TURN);
        rotation.normalize();
    }
    srpNew = eSRP(srpBefore.scale, rotation, srpBefore.position);
    // The root motion is in the hero's own frame, so it is scaled and turned by the new heading;
    // the animation's own turn is added afterwards and does not bend this frame's step.
    srpNew.position = srpNew.position + rotation.rotate(animSRP.position * srpNew.scale);
    srpNew.rotation = rotation * animSRP.rotation;
    ePoint3 m = srpNew.position - srpBefore.position;
    actorVelocity() = m / dt;
    return m;
}

eEarWalkPhysics::Followed eEarWalkPhysics::followCeiling(const ePoint3& p, const ePoint3& stepMotion) {
    Actor* actor = owner();
    CeilingHit above = traceCeiling(actor, p, FOLLOW_REACH, true, true);
    ePoint3 corners[3];
    if (above.kind != EAR || !worldCorners(above, corners))
        return {p, false};
    const ePoint3 normal = (corners[1] - corners[0]).cross(corners[2] - corners[0]).normalized();
    const ePoint3 hang = p + ePoint3(0.0f, 0.0f, hangHeight);
    ePoint3 along{0.0f, 0.0f, 0.0f};
    float nearest = std::numeric_limits<float>::max();
    for (int i = 0; i < 3; ++i) {
        const ePoint3 direction = corners[(i + 1) % 3] - corners[i];
        // The upright plane through the edge.
        const ePoint3 side = direction.cross(normal).normalized();
        float distance = std::fabs(side.dot(hang - corners[i]));
        if (distance < nearest) {
            nearest = distance;
            along = direction.normalized();
        }
    }
    // Keeps only the part of the step along the nearest edge: a step of (3, 4, 0) on an edge along
    // x moves (3, 0, 0). The edge may point either way, as the two signs cancel.
    const ePoint3 moved = p + along * stepMotion.dot(along);
    CeilingHit again = traceCeiling(actor, moved, FOLLOW_REACH, true, true);
    // The slide counts only when an EAR surface is still above its end.
    if (again.kind != EAR)
        return {p, false};
    return {again.point - ePoint3(0.0f, 0.0f, hangHeight), true};
}

void eEarWalkPhysics::moveAndCollide() {
    eHistory& h = *history();
    Actor* actor = owner();
    const int n = subStepCount(motion);
    const ePoint3 step = motion / float(n);
    const ePoint3 down(0.0f, 0.0f, hangHeight);
    ePoint3 position = srpBefore.position;

    eHistory::TraceResult trace = h.traceGroundAndCeiling(position, nullptr);
    if (std::uint32_t(trace.ceilKind) == KILL_WATER)
        h.addEnvFlags(eHistory::ENV_KILL_WATER);

    // The ceiling the hero hangs from is touched but does not push.
    _merek.setMaterialEnabled(EAR, false);
    _merek.setMaterialDetected(EAR, true);
    for (int i = 0; i < n; ++i) {
        position = position + step;
        _merek.setPosition(position);
        _merek.beginQuery();
        _merek.runQuery(actor->getALBox());
        if (_merek.isHurtTouched())
            h.addEnvFlags(eHistory::ENV_WALL_HURT_OBJECT);
        _merek.settle(0.0f, 0, 0.0f);
        const ePoint3 correction = _merek.correction();
        position = position + correction;
        if (_merek.isCornerBlocked())
            h.setGroundKind(NORMAL);

        // With hangHeight at 110 this reaches 140 above the hero, so a ceiling that rises a little
        // during the sub-step is still found.
        CeilingHit ceiling = traceCeiling(actor, position, hangHeight + PROBE_MARGIN, h.skipWater, false);
        if (ceiling.found)
            ceilingPoint = ceiling.point;

        // Below -0.5 the push points more than 120 degrees away from the motion: the hero returns
        // under the last hang point and the frame's remaining sub-steps are dropped.
        if (correction.normalized().dot(motion.normalized()) < PUSHED_BACK) {
            position = hangPoint - down;
            break;
        }
        if (ceiling.found && ceiling.kind == EAR) {
            hangPoint = ceilingPoint;
            position = hangPoint - down;
            continue;
        }
        // Starts from the last hang point, since the position just reached has no EAR ceiling over
        // it.
        Followed followed = followCeiling(hangPoint - down, step);
        if (followed.found) {
            position = followed.point;
            hangPoint = followed.point + down;
        } else {
            position = hangPoint - down;
        }
    }
    srpNew.position = position;

    if (inState && cameraTarget)
        cameraTarget->fixHeight(position - ePoint3(0.0f, 0.0f, cameraTarget->heightOffset()));
}
