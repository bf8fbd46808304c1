/*
 * Steers the camera that follows a ridden horse. Binding to an actor finds the horse and collects
 * the level's bounding meshes; restart and resetDistances then seed the heading, swing and chase
 * state. Each updateFollow steps the heading filter, the swing that feeds on its error, and a
 * spring that pulls the camera towards a point behind the horse, and leaves the result in
 * _computed, which the next chase step reads back. fitTargetInView works on the camera itself: it
 * shifts the aim sideways by the swing, clips the position against paddock and obstacles, and sets
 * the view direction. Readings of the horse go through _source, with the plain actor pose or zero
 * as the fallback.
 */
#include "gadgets/camera/horse_camera.h"

#include "engine/app/main_loop.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/sphere_response.h"
#include "engine/scene/nodes/tracer.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "gadgets/camera/game_camera.h"
#include "gadgets/hero/horse.h"
#include "lang/math/euler.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/state.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

E_TABLE_CLASS_RECORD(eHorseCameraCtrl, eFollowCameraCtrl, eCreate<eHorseCameraCtrl>, eHorseCameraCtrl::meta);

namespace {

constexpr float PI = 3.14159265f;
constexpr float DEGREES = PI / 180.0f;
// The collision kind of the camera's traces and push-out.
constexpr int HORSE_CAMERA_KIND = 176;
constexpr std::uint32_t KILL_WATER = 0x30000009;
constexpr std::uint32_t GIRAFFE_WATER = 0x1000000A;
// The swing's input is the heading error clamped to 10°.
constexpr float SWING_INPUT_LIMIT = 0.17453292f;

// Companions of the ride the camera looks through: tame horses, aloes, crossed foals.
bool ignoredByCamera(const eNode* actor) {
    if (!actor)
        return false;
    const char* name = actor->getName().c_str();
    // Only the length of the prefix is compared, and case is ignored, so a name such as
    // "HorseTame_2" matches too.
    for (const char* prefix : {"gp_Aloe", "horseTame", "c_foal_crossed"})
        if (strncasecmp(name, prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

// The search starts with the node itself, so an actor is its own answer; null means that no actor
// stands above it.
eNode* actorAbove(eNode* node) {
    for (eNode* n = node; n; n = n->getParent())
        if (n->isKindOf(&Actor::typeInfo))
            return n;
    return nullptr;
}

// The camera's obstacle trace: the nearest hit from the start, with the hit point and the first
// actor above the hit node. Hits on the actors the camera looks through are skipped inside the
// trace, so that a wall behind one of them still counts.
class eMagicWandTracer : public eClosestDistanceTracer {
public:
    eMagicWandTracer() : eClosestDistanceTracer(HORSE_CAMERA_KIND) {}

    // Returning before the base class sees the hit keeps it out of the nearest-hit search, so the
    // trace goes on to what lies behind.
    int onTriHit(const ePoint3& p, eTriMesh* mesh, int tri, const ePlane& plane) override {
        eNode* actor = currentActor ? static_cast<eNode*>(currentActor) : actorAbove(mesh);
        if (ignoredByCamera(actor))
            return 0;
        return eClosestDistanceTracer::onTriHit(p, mesh, tri, plane);
    }
    // The point goes through nodeSRP before it is stored, since it arrives in the space of the
    // node that was hit.
    int onNearestHit(const ePoint3& p, eTriMesh* mesh, int, const ePlane&) override {
        hitPoint = nodeSRP.transformPoint(p);
        hitActor = currentActor ? static_cast<eNode*>(currentActor) : actorAbove(mesh);
        found = true;
        return 0;
    }
    // True when something counted lies on the segment.
    bool run(eALBox* box, const ePoint3& from, const ePoint3& to) {
        found = false;
        hitActor = nullptr;
        if (box)
            trace(box, from, to);
        return found;
    }

    ePoint3 hitPoint{0.0f, 0.0f, 0.0f};
    eNode* hitActor = nullptr;
    bool found = false;
};

// The fallback avoids a division by zero; callers pass a zero vector where a missing direction
// should simply have no effect.
ePoint3 normalizedOr(const ePoint3& v, const ePoint3& fallback) {
    float length = v.length();
    return length > 0.0f ? v / length : fallback;
}

ePoint3 turnedByHeading(const ePoint3& v, float heading) {
    ePoint3 out;
    rotateAroundZ(out, v, heading);
    return out;
}

// The camera moved to where the segment from the look-at point crosses the plane, when the camera
// lies behind it (negative side) and the look-at point in front.
void clipAtPlane(ePoint3& camera, const ePoint3& lookAt, const ePoint3& normal, float offset) {
    float dLook = normal.dot(lookAt) - offset;
    float dCamera = normal.dot(camera) - offset;
    if (dCamera < 0.0f && dLook >= 0.0f && dLook - dCamera > 1.0f)
        camera = lookAt + (camera - lookAt) * (dLook / (dLook - dCamera));
}

} // namespace

// ---- The horse as the camera reads it ----

float eHorseCameraCtrl::OdeSource::spineDeviation() {
    return horse->getSpineDeviation();
}
ePoint3 eHorseCameraCtrl::OdeSource::bodyPosition() {
    return horse->getBodyPosition();
}
eQuat eHorseCameraCtrl::OdeSource::bodyRotation() {
    return horse->getBodyRotation();
}
ePoint3 eHorseCameraCtrl::OdeSource::bodyVelocity() {
    return horse->getBodyVelocity();
}
float eHorseCameraCtrl::OdeSource::bodyHeight() {
    return horse->getBodyHeight();
}
ePoint3 eHorseCameraCtrl::OdeSource::splineDirection() {
    return horse->getSplineDirection();
}

// The same starting values stand in BLENDABLES as script defaults, so change both together.
eHorseCameraCtrl::eHorseCameraCtrl() {
    sideOffsetExtra.set(0.0f);
    targetDistExtra.set(0.0f);
    targetDist.set(1600.0f);
    pitch.set(0.0f);
}

eHorseCameraCtrl::~eHorseCameraCtrl() = default;

// An owner without a horse gadget, or no owner, is allowed: setHorse then gets null. Everything
// found in the scene is dropped first, because begin can run again in another level.
Actor* eHorseCameraCtrl::begin(Actor* owner, State* state) {
    Actor* result = eFollowCameraCtrl::begin(owner, state);
    setHorse(owner ? static_cast<eOde_horse*>(owner->findGadget(&eOde_horse::typeInfo)) : nullptr);
    // An inverted box, with the maximum below the minimum, stands for no paddock; no position can
    // lie inside it.
    _paddock = eBox3(ePoint3(0.0f, 0.0f, 0.0f), ePoint3(-1.0f, -1.0f, -1.0f));
    _obstacles.clear();
    _childActor = nullptr;
    _head = nullptr;
    eScene* scene = eScene::current();
    if (canUseCameraPaddockBox && scene)
        findPaddock();
    if (scene) {
        _childActor = findNode(scene, eString("$child-1"));
        if (_childActor) {
            eNode* head = findNodeByNameAndType(_childActor, eString("E_B_head"), &eTransform::typeInfo);
            if (!head)
                errorf("xform '%s' not found.", "E_B_head");
            _head = static_cast<eTransform*>(head);
        }
    }
    return result;
}

void eHorseCameraCtrl::findPaddock() {
    eScene* scene = eScene::current();
    eNode* found = findNodeByNameStartsWith(scene, eString("+camera_paddock"), &eTriMesh::typeInfo);
    if (found) {
        // Holds the mesh through detach, which may drop the scene's own reference to it.
        eRef<eNode> keep(found);
        auto* mesh = static_cast<eTriMesh*>(found);
        eTransform* frame = mesh->getParentTransform();
        // The box is taken to world space with this transform, so a stale one has to be refreshed
        // first. It is also read before detach, while the mesh still has its parent.
        if (frame && (frame->getFlags() & eNode::BOUND_DIRTY))
            frame->updateWorldSRP();
        eSRP world = frame ? frame->getWorldSRP() : eSRP::identity();
        _paddock = world.transformBox(mesh->getLocalBox());
        // The paddock only bounds the camera; it neither draws nor collides.
        found->detach();
    }
    eArray<eNode*> obstacles;
    collectNodesByNameStartsWith(obstacles, scene, eString("+camera_obstacle"), &eTriMesh::typeInfo);
    for (int i = 0; i < obstacles.count(); ++i)
        _obstacles.push_back(static_cast<eTriMesh*>(obstacles[i]));
}

// All heading values start equal to the target's yaw, so the first followHeading sees no error and
// no turning rate from an earlier ride. The four blendable values get the scene's animation as
// their clock, or null without a scene.
void eHorseCameraCtrl::restart() {
    eQuat rotation;
    float heading = quatYaw(getTargetRotation(rotation));
    _headingOut = _headingPrevOut = _previousDesired = _previousOutForRate = heading;
    _headingError = 0.0f;
    _swingPos = _swingVel = 0.0f;
    eScene* scene = eScene::current();
    eAnimate* clock = scene ? scene->animation() : nullptr;
    for (FloatValue* value : {&sideOffsetExtra, &targetDistExtra, &targetDist, &pitch})
        value->setTimeSource(clock);
    eFollowCameraCtrl::restart();
}

// ---- The horse's pose ----

ePoint3 eHorseCameraCtrl::horsePosition() {
    return _source ? _source->bodyPosition() : actorPosition();
}

eQuat eHorseCameraCtrl::horseRotation() {
    return _source ? _source->bodyRotation() : actorRotation();
}

float eHorseCameraCtrl::slopePitch() {
    if (!canUseSplineSlopePitch || !_source)
        return 0.0f;
    ePoint3 d = normalizedOr(_source->splineDirection(), ePoint3(0.0f, 0.0f, 0.0f));
    ePoint3 front = actorRotation().rotate(ePoint3(0.0f, -1.0f, 0.0f));
    ePoint3 f2 = normalizedOr(ePoint3(front.x, front.y, 0.0f), ePoint3(0.0f, 0.0f, 0.0f));
    ePoint3 d2 = normalizedOr(ePoint3(d.x, d.y, 0.0f), ePoint3(0.0f, 0.0f, 0.0f));
    return -std::asin(std::clamp(f2.dot(d2) * d.z, -1.0f, 1.0f));
}

// Takes a point in the head's frame. On false, out is left untouched, so callers must test the
// answer before using it.
bool eHorseCameraCtrl::headPoint(const ePoint3& local, ePoint3& out) {
    if (!_head || !_childActor || !_childActor->isKindOf(&ePivot::typeInfo))
        return false;
    auto* child = static_cast<ePivot*>(_childActor.get());
    // The composition ends with the actor's own transform: the point lands in the level's space.
    out = getAnimatedSRPToActor(_head, child->animation()).transformPoint(local);
    return true;
}

// ---- The update ----

void eHorseCameraCtrl::followHeading(float dt) {
    float gain = 1.0f - std::pow(1.0f - cameraReturnRatio, dt);
    eQuat rotation;
    float spine = _source ? _source->spineDeviation() : 0.0f;
    float desired = wrapAngle(quatYaw(getTargetRotation(rotation)) - ratioHeadSpineDeviationAngle * spine);
    float error = wrapAngle(desired - _headingOut);
    float derivative = dt > 0.0f ? wrapAngle(_headingOut - _headingPrevOut) / dt : 0.0f;
    float next = wrapAngle(_headingOut + error * gain + derivative * Kd);
    // The old output must be saved before it is overwritten; the next derivative is taken from
    // these two values.
    _headingPrevOut = _headingOut;
    _previousOutForRate = _headingOut;
    _previousDesired = desired;
    _headingOut = next;
    _headingError = error;
}

// A damped spring driven by the heading error, so followHeading has to run first. At the full 10°
// input it would settle near 1.5 * 0.1745 / 0.018, about 14.5, unless SWING_LIMIT stops it
// earlier.
void eHorseCameraCtrl::swing(float dt) {
    float e = std::clamp(_headingError, -SWING_INPUT_LIMIT, SWING_INPUT_LIMIT);
    _swingVel += (1.5f * e - 0.018f * _swingPos - 0.68f * _swingVel) * dt;
    _swingPos = std::clamp(_swingPos + dt * _swingVel, -SWING_LIMIT, SWING_LIMIT);
}

// The body's height is taken off, so relPosZ is not counted from the body's centre: with relPosZ
// 250 and a height of 150 the goal lies 100 above the body position.
ePoint3 eHorseCameraCtrl::chaseGoalOf(const ePoint3& ahead) {
    float height = _source ? _source->bodyHeight() : 0.0f;
    return horsePosition() + ahead + ePoint3(0.0f, 0.0f, relPosZ - height);
}

void eHorseCameraCtrl::chase(float dt) {
    ePoint3 v = _source ? _source->bodyVelocity() / 30.0f : ePoint3(0.0f, 0.0f, 0.0f);
    float reach = 0.45f * normalDistance;
    // The horse faces along -y, so +y is behind it; a normalDistance of 800 puts the goal 360
    // back. With canBlendTo the goal moves to the side instead, and the dismountRight state picks
    // the -x side.
    ePoint3 local(0.0f, reach, 0.0f);
    if (canBlendTo) {
        bool right = false;
        if (Actor* actor = owner())
            if (State* state = actor->innermostState())
                right = state->name() == "dismountRight";
        local = ePoint3(right ? -reach : reach, 0.0f, 0.0f);
    }
    ePoint3 ahead = horseRotation().rotate(local);

    ePoint3 eye =
        owner() ? owner()->getLocalSRP().transformPoint(ePoint3(0.0f, -200.0f, 190.0f)) : actorPosition();
    ePoint3 goal = chaseGoalOf(ahead);
    ePoint3 d = normalizedOr(goal - eye, ePoint3(0.0f, 0.0f, 1.0f));
    // The trace begins 250 along the line from the eye, so that things close to the rider do not
    // count as obstacles.
    ePoint3 start = eye + d * 250.0f;
    if (_lastHit)
        goal = start + d * (_freeDistance - 10.0f);

    eMagicWandTracer tracer;
    bool hit = tracer.run(traceBox(), start, goal);
    // _divisor slows the spring and the movement alike: 3 while an obstacle is hit, 2 whenever
    // canBlendTo is set, otherwise 1.
    _divisor = 1.0f;
    if (hit && (tracer.hitPoint - goal).length() > 0.0f) {
        goal = tracer.hitPoint;
        _lastHit = true;
        _divisor = 3.0f;
        _freeDistance = std::min(_freeDistance, (tracer.hitPoint - start).length());
    } else {
        _lastHit = false;
        // After an obstacle the camera moves out gradually instead of jumping. With a free
        // distance of 300 and dt = 1 it grows to 320 and the goal sits at 310, and so on until the
        // full goal fits.
        if ((goal - start).length() > _freeDistance) {
            _freeDistance += 20.0f * dt;
            goal = start + d * (_freeDistance - 10.0f);
        }
    }
    _chaseGoal = goal;

    // The spring starts from the point that was really used last time, which may be the orbit or
    // head position. Its strength depends on the horizontal distance alone: 100 away with
    // springCam 0.05 gives a pull of 15. Damping acts along the same line, on the velocity
    // relative to the horse.
    ePoint3 k = _computed;
    ePoint3 n = normalizedOr(k - goal, ePoint3(0.0f, 0.0f, 0.0f));
    float planar = std::hypot(k.x - goal.x, k.y - goal.y);
    ePoint3 force = n * (-3.0f * springCam * planar) - n * (n.dot(_chaseVel - v) * dumpCam);
    if (canBlendTo)
        _divisor = 2.0f;
    _chaseVel += (force - _chaseVel * 0.4f) * dt / _divisor;
    // The cap limits the length and keeps the direction, so a far goal cannot fling the camera
    // across the scene.
    float speed = _chaseVel.length();
    if (speed > 55.0f)
        _chaseVel = _chaseVel * (55.0f / speed);
    _chasePos += _chaseVel * dt / _divisor;
}

// The angle lifts the offset from straight behind the look-at point, and zoom divides the
// distance: 1600 at zoom 2 gives 800. Zoom must not be 0. The camera is never placed below the
// look-at point, however steep the slope.
ePoint3 eHorseCameraCtrl::orbitPosition() {
    float angle = slopePitch() + pitch.get() * DEGREES;
    float distance = (targetDist.get() + targetDistExtra.get()) / zoom;
    ePoint3 offset(0.0f, std::cos(angle) * distance, std::sin(angle) * distance);
    offset = turnedByHeading(offset, yawOffsetDegress * DEGREES);
    offset = turnedByHeading(offset, quatYaw(horseRotation()));
    ePoint3 lookAt = getLookAtPoint();
    ePoint3 position = lookAt + offset;
    position.z = std::max(position.z, lookAt.z);
    return position;
}

// The order matters: swing uses the error that followHeading leaves, and the overrides come after
// chase, which runs in every mode. The orbit position replaces the chase result when the yaw
// offset exceeds 1 degree, and the head position replaces both.
void eHorseCameraCtrl::updateFollow(float dt) {
    _updatedThisFrame = true;
    _step = dt;
    stepHintFade(dt);
    followHeading(dt);
    swing(dt);
    chase(dt);
    ePoint3 placed = _chasePos;
    if (std::fabs(yawOffsetDegress) > 1.0f) {
        placed = orbitPosition();
        // Written back so that the chase carries on from here once the yaw offset is gone.
        _chasePos = placed;
    }
    ePoint3 head;
    if (isFPPCam && headPoint(ePoint3(20.0f, -20.0f, 0.0f), head)) {
        placed = head;
        _chaseVel = ePoint3(0.0f, 0.0f, 0.0f);
    }
    _computed = placed;
    _currentFov = fov.get();
}

// Places the camera at once, with no spring and no leftover speed, then checks that the place is
// clear. Heading and swing are seeded again as in restart.
void eHorseCameraCtrl::resetDistances() {
    eQuat rotation;
    _headingOut = _headingPrevOut = _previousDesired = _previousOutForRate =
        quatYaw(getTargetRotation(rotation));
    _headingError = 0.0f;
    _swingPos = _swingVel = 0.0f;
    _step = 1.0f;

    ePoint3 point;
    float reach = 0.45f * normalDistance;
    if (std::fabs(yawOffsetDegress) < 1.0f) {
        point = chaseGoalOf(horseRotation().rotate(ePoint3(0.0f, reach, 0.0f)));
    } else {
        float angle = slopePitch() + pitch.get() * DEGREES;
        ePoint3 offset(0.0f, std::cos(angle) * reach, std::sin(angle) * reach);
        point = getLookAtPoint() + turnedByHeading(offset, yawOffsetDegress * DEGREES + _headingOut);
    }
    _computed = _chasePos = point;
    _chaseVel = ePoint3(0.0f, 0.0f, 0.0f);
    _lastHit = false;

    ePoint3 from = actorPosition() + actorRotation().rotate(ePoint3(0.0f, 0.0f, 200.0f));
    eMagicWandTracer tracer;
    if (!tracer.run(traceBox(), from, point)) {
        // A clear line gives a generous free distance, so the next chase steps are not held back.
        _freeDistance = 1000.0f;
        return;
    }
    eSphereResponseIA response;
    response.setCollisionKind(HORSE_CAMERA_KIND);
    response.setMaterialEnabled(KILL_WATER, false);
    response.setMaterialEnabled(GIRAFFE_WATER, false);
    // The hit point lies right on the surface, so a sphere of radius 30 is pushed out of whatever
    // it touches there. The two disabled materials take no part in this.
    response.setSphere(30.0f, tracer.hitPoint);
    if (eALBox* box = traceBox())
        response.iterateColliders(box);
    response.resolve();
    _chasePos = tracer.hitPoint + response.getPushOut();
    _computed = _chasePos;
    _freeDistance = (tracer.hitPoint - from).length();
}

// ---- Controller interface ----

bool eHorseCameraCtrl::beginBlendIn() {
    // The riding camera is always blended in; a refused start has already placed it as a cut.
    eFollowCameraCtrl::beginBlendIn();
    return true;
}

ePoint3 eHorseCameraCtrl::getLookAtPoint() {
    ePoint3 point = eCameraTarget::getLookAtPoint();
    // Without a yaw offset the aim moves ahead of the horse and down, by 200 and 100 at the
    // declared defaults. With an offset the base point stays as it is, so the orbit turns around
    // the target itself.
    if (std::fabs(yawOffsetDegress) < 1.0f) {
        point += horseRotation().rotate(ePoint3(0.0f, -trgOffssetY, 0.0f));
        point.z -= trgOffssetZ;
    }
    return point;
}

ePoint3& eHorseCameraCtrl::getLookAt(ePoint3& out) {
    out = getLookAtPoint();
    return out;
}

float eHorseCameraCtrl::getRoll() {
    eEuler angles{0.0f, 0.0f, 0.0f, EULER_ORDER_YXZ_NEGATED};
    eulerFromMatrix(angles, eMatrix4::fromQuat(actorRotation()));
    return angles.a0 * rollFactor;
}

// ---- Fitting the view ----

void eHorseCameraCtrl::clipCamera(ePoint3& camera, const ePoint3& lookAt) {
    ePoint3 actor = actorPosition();
    if (hasPaddock() && actor.x >= _paddock.minimum.x && actor.x <= _paddock.maximum.x &&
        actor.y >= _paddock.minimum.y && actor.y <= _paddock.maximum.y) {
        // The four vertical walls, each with its inside positive.
        clipAtPlane(camera, lookAt, ePoint3(1.0f, 0.0f, 0.0f), _paddock.minimum.x);
        clipAtPlane(camera, lookAt, ePoint3(-1.0f, 0.0f, 0.0f), -_paddock.maximum.x);
        clipAtPlane(camera, lookAt, ePoint3(0.0f, 1.0f, 0.0f), _paddock.minimum.y);
        clipAtPlane(camera, lookAt, ePoint3(0.0f, -1.0f, 0.0f), -_paddock.maximum.y);
    }
    for (eTriMesh* mesh : _obstacles) {
        eTransform* frame = mesh->getParentTransform();
        eSRP world = frame ? frame->getWorldSRP() : eSRP::identity();
        const eBox3& box = mesh->getLocalBox();
        ePoint3 centre = world.transformPoint((box.minimum + box.maximum) * 0.5f);
        ePoint3 s(actor.x - centre.x, actor.y - centre.y, 0.0f);
        // With the actor almost at the box's centre there is no usable direction for the plane, so
        // the mesh is skipped.
        if (!(s.dot(s) > 0.5f))
            continue;
        // The box's corner on the actor's side, found in the mesh's own frame.
        ePoint3 local = world.rotation.inverse().rotate(s);
        ePoint3 corner(local.x >= 0.0f ? box.maximum.x : box.minimum.x,
                       local.y >= 0.0f ? box.maximum.y : box.minimum.y, box.minimum.z);
        ePoint3 at = world.transformPoint(corner);
        at.z = 200.0f;
        // A vertical plane through that corner, facing the actor. For an unrotated box reaching x
        // = 100 and an actor straight out along x at 300, a camera at x = -200 is pulled in to x =
        // 100.
        ePoint3 normal = s / s.length();
        clipAtPlane(camera, lookAt, normal, normal.dot(at));
    }
}

void eHorseCameraCtrl::fitTargetInView(eGameCamera* camera, const ePoint3& lookAt, float roll) {
    if (!camera)
        return;
    ePoint3 eye = camera->getPosition();
    ePoint3 target = lookAt;
    if (!isDebugKeyToggled('i')) {
        ePoint3 away(eye.x - target.x, eye.y - target.y, 0.0f);
        ePoint3 side;
        rotateAroundZ(side, away, PI / 2.0f);
        // The swing pushes the aim sideways so that the view leans into a turn; the aspect keeps
        // the shift in proportion to the screen. A swing of 5 with the multiplier at 20 on a 16:9
        // view gives -185.
        float amount = sideOffsetExtra.get() -
                       sideOffsetMultiplier * 1.85f * _swingPos * (getViewportAspect() / 1.7777778f);
        ePoint3 head;
        if (isFPPCam && headPoint(ePoint3(20.0f, -900.0f, 0.0f), head))
            target = head;
        else
            target += normalizedOr(side, ePoint3(0.0f, 0.0f, 0.0f)) * amount;
    }
    // Clipping follows the sideways shift because it pulls the eye towards the final aim point.
    // The view direction is then taken from the clipped eye.
    clipCamera(eye, target);
    camera->setPosition(eye);
    camera->lookAlong(normalizedOr(target - eye, ePoint3(0.0f, 1.0f, 0.0f)), roll);
}

// ---- Script interface ----

namespace {

using H = eHorseCameraCtrl;

// One table drives both the declaration and the message handling in meta, so names and defaults
// cannot drift apart between them.
struct Blendable {
    FloatValue H::*value;
    const char* name;
    float defaultValue;
};
constexpr Blendable BLENDABLES[] = {{&H::sideOffsetExtra, "sideOffsetExtra", 0.0f},
                                    {&H::targetDistExtra, "targetDistExtra", 0.0f},
                                    {&H::targetDist, "targetDist", 1600.0f},
                                    {&H::pitch, "pitch", 0.0f}};

// The four FloatValue members are missing here because meta declares them through BLENDABLES.
void declareProperties(eEnumMsg* e) {
    e->enumFloatProp("ratioHeadSpineDeviationAngle", propertyOffset(&H::ratioHeadSpineDeviationAngle), 0.6f);
    e->enumFloatProp("yawOffsetDegress", propertyOffset(&H::yawOffsetDegress), 0.0f);
    e->enumFloatProp("ratio", propertyOffset(&H::ratio), 0.5f);
    e->enumFloatProp("cameraReturnRatio", propertyOffset(&H::cameraReturnRatio), 0.6f);
    e->enumFloatProp("Kd", propertyOffset(&H::Kd), 0.0f);
    e->enumFloatProp("rollFactor", propertyOffset(&H::rollFactor), 0.0f);
    e->enumFloatProp("sideOffsetMultiplier", propertyOffset(&H::sideOffsetMultiplier), 20.0f);
    e->enumBoolProp("canUseSplineSlopePitch", propertyOffset(&H::canUseSplineSlopePitch), false);
    e->enumFloatProp("zoom", propertyOffset(&H::zoom), 1.0f);
    e->enumBoolProp("canUseCameraPaddockBox", propertyOffset(&H::canUseCameraPaddockBox), true);
    e->enumBoolProp("canBlendTo", propertyOffset(&H::canBlendTo), false);
    e->enumFloatProp("yawOffset", propertyOffset(&H::yawOffset), 0.0f);
    e->enumFloatProp("dumpCam", propertyOffset(&H::dumpCam), 0.45f);
    e->enumFloatProp("springCam", propertyOffset(&H::springCam), 0.05f);
    e->enumFloatProp("normalDistance", propertyOffset(&H::normalDistance), 800.0f);
    e->enumFloatProp("sideCoeff", propertyOffset(&H::sideCoeff), 30.0f);
    e->enumFloatProp("relPosZ", propertyOffset(&H::relPosZ), 250.0f);
    e->enumFloatProp("trgOffssetZ", propertyOffset(&H::trgOffssetZ), 100.0f);
    e->enumFloatProp("trgOffssetY", propertyOffset(&H::trgOffssetY), 200.0f);
    e->enumBoolProp("isFPPCam", propertyOffset(&H::isFPPCam), false);
}

} // namespace

int eHorseCameraCtrl::meta(eObject* object, eMsg* msg) {
    auto* self = static_cast<eHorseCameraCtrl*>(object);
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        declareProperties(static_cast<eEnumMsg*>(msg));
        // Enumeration may come without an object, so a temporary value stands in for the member
        // and only the offset identifies it.
        FloatValue probe;
        for (const Blendable& b : BLENDABLES)
            probe.blend(nullptr, propertyOffset(b.value), b.name, msg, b.defaultValue);
        return eFollowCameraCtrl::meta(object, msg);
    }
    if (self) {
        // The first value that recognises the message answers it; -1 means not mine, and when all
        // four say so the base class gets the message.
        for (const Blendable& b : BLENDABLES) {
            int answer = (self->*b.value).blend(self, propertyOffset(b.value), b.name, msg, b.defaultValue);
            if (answer != -1)
                return answer;
        }
    }
    return eFollowCameraCtrl::meta(object, msg);
}
