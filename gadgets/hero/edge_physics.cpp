/*
 * Carries the hero from its pose on entering the state to a pose derived from the edge in the
 * motion history, and keeps it there. onStateEnter records the start, moveAndCollide advances the
 * blend, and hangTransform turns the edge into a pose and, once the blend time is over, holds the
 * camera height. The pose is computed again on every hanging move, so it follows an edge whose
 * node moves. Without the hanging flag or an edge, the base movement runs instead. The edge
 * detector uses hangTransform and isHangBlocked to test an edge before it sets the edge flag.
 */
#include "gadgets/hero/edge_physics.h"

#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/geo_edge.h"
#include "gadgets/hero/camera_target_link.h"
#include "gadgets/hero/edge_detector.h"
#include "gadgets/hero/history.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>

namespace {

// A push-out longer than this means the way to the hanging pose is not free.
constexpr float HANG_TEST_TOLERANCE = 0.005f;
// The length of one step of the hanging pose's collision test, and the most steps it takes.
constexpr float HANG_TEST_STEP = 10.0f;
// From a horizontal distance of 100 upward the number of steps stays at ten and the steps grow
// longer instead.
constexpr int HANG_TEST_MAX_STEPS = 10;

ePoint3 flat(const ePoint3& v) {
    return ePoint3(v.x, v.y, 0.0f);
}

} // namespace

E_TABLE_CLASS_RECORD(eEdgePhysics, ePhysics, eCreate<eEdgePhysics>, eEdgePhysics::meta);

int eEdgePhysics::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumBoolProp("hanging", propertyOffset(&eEdgePhysics::hanging), false);
        e->enumFloatProp("d", propertyOffset(&eEdgePhysics::d), 0.0f);
        e->enumFloatProp("H", propertyOffset(&eEdgePhysics::H), 0.0f);
        e->enumStatus("wasCameraNotified", nullptr);
        e->enumFloatProp("interpTotal", propertyOffset(&eEdgePhysics::interpTotal), 3.0f);
    }
    return eJumpPhysics::meta(object, msg);
}

// The state is remembered so that onStateLeave can tell its own state from another one.
Actor* eEdgePhysics::begin(Actor* owner, State* state) {
    Actor* result = eJumpPhysics::begin(owner, state);
    ownState = state;
    cameraTarget = findCameraTarget(owner, state);
    return result;
}

void eEdgePhysics::restart() {
    eJumpPhysics::restart();
    cameraNotifyCount = 0;
}

// Without a camera target there is nothing to wait for, so the answer is true at once. Otherwise
// the height must have been held twice: with interpTotal 0 and an edge present, entering the state
// counts one and the first hanging move counts two.
bool eEdgePhysics::wasCameraNotified() const noexcept {
    return !cameraTarget || cameraNotifyCount > 1;
}

bool eEdgePhysics::status(const eString& name, eObject* argument) {
    if (name == "wasCameraNotified")
        return wasCameraNotified();
    return eJumpPhysics::status(name, argument);
}

void eEdgePhysics::onStateEnter(State* entered) {
    eJumpPhysics::onStateEnter(entered);
    interpTime = 0.0f;
    const eSRP& local = owner()->getLocalSRP();
    startPos = local.position;
    startRot = local.rotation;
    ePoint3 position;
    eQuat rotation;
    // Holds the camera at once only when there is no blend.
    hangTransform(position, rotation, HOLD_CAMERA);
}

// Leaving some other state must not release the camera height while this gadget's own state still
// holds it.
void eEdgePhysics::onStateLeave(State* left) {
    eJumpPhysics::onStateLeave(left);
    if (left != ownState)
        return;
    if (cameraTarget)
        cameraTarget->releaseHeight();
    cameraNotifyCount = 0;
}

bool eEdgePhysics::hangTransform(ePoint3& position, eQuat& rotation, int mode) {
    const eHistory& h = *history();
    if (!h.edgeOwner)
        return false;
    eTransform* frame = h.edgeOwner->getParentTransform();
    const eSRP world = frame ? frame->getWorldSRP() : eSRP::identity();
    const ePoint3 edgePoint = world.transformPoint(h.edgeNavyPoint);
    // The camera is left alone until the blend time has run out. Each later call in a camera mode
    // fixes the height again, so it follows a moving edge.
    if (mode != POSE && cameraTarget && interpTotal <= interpTime) {
        cameraTarget->fixHeight(edgePoint);
        ++cameraNotifyCount;
    }
    if (mode == HOLD_CAMERA)
        return true;
    // Only the horizontal part of the normal counts, so the hero hangs upright even when the edge
    // normal is tilted.
    const ePoint3 n = flat(h.edgeNormal).normalized();
    const eQuat facing = rotationAboutZ16(std::atan2(n.x, n.y));
    // The pose lies d out from the edge along the normal and H below it. For a normal of (0, 1, 0)
    // the angle is 0; with d = 20, H = 100 and the edge at (0, 0, 200) the hero is put at (0, 20,
    // 100).
    position = edgePoint - facing.rotate(ePoint3(0.0f, -d, H));
    rotation = facing;
    return true;
}

// A distance of 35 gives 4 steps of 8.75. The lower limit of 1 keeps the division in isHangBlocked
// valid for a purely vertical way.
int eEdgePhysics::hangTestSteps(float horizontalDistance) {
    return std::clamp(int(std::ceil(horizontalDistance / HANG_TEST_STEP)), 1, HANG_TEST_MAX_STEPS);
}

bool eEdgePhysics::isHangBlocked(const ePoint3& start) {
    ePoint3 target;
    eQuat rotation;
    // Without an edge there is nowhere to hang.
    if (!hangTransform(target, rotation, POSE))
        return true;
    const ePoint3 way = target - start;
    const int n = hangTestSteps(flat(way).length());
    const ePoint3 step = way / float(n);
    const int dir = step.z > 0.0f ? 1 : step.z < 0.0f ? -1 : 0;
    for (int i = 1; i <= n; ++i) {
        // Each test position is taken from the straight line, not from the previous corrected
        // position, so small push-outs do not add up along the way.
        _merek.setPosition(start + step * float(i));
        _merek.beginQuery();
        _merek.runQuery(owner()->getALBox());
        _merek.settle(step.z, dir, 0.0f);
        if (_merek.correction().length() > HANG_TEST_TOLERANCE || _merek.isCornerBlocked())
            return true;
    }
    return false;
}

// While hanging the motion is zero, because srpNew stays equal to srpBefore. Otherwise the root
// motion is turned by the old rotation before the animation's own turn is added, and a hero
// without a ground node also drifts with parentVelocity.
ePoint3 eEdgePhysics::computeMotion() {
    srpNew = srpBefore;
    if (!hanging) {
        // The root motion in the hero's own frame, as the free movement applies it.
        srpNew.position = srpNew.position + srpNew.rotation.rotate(animSRP.position * srpNew.scale);
        srpNew.rotation = srpNew.rotation * animSRP.rotation;
        if (!history()->getGroundNode())
            srpNew.position = srpNew.position + history()->parentVelocity * dt;
    }
    return srpNew.position - srpBefore.position;
}

void eEdgePhysics::moveAndCollide() {
    eHistory& h = *history();
    if (!hanging || !h.edgeOwner) {
        ePhysics::moveAndCollide();
        h.setGroundNode(nullptr);
        // A client keeps the edge its server sent.
        if (!isNetClientMachine())
            h.edgeOwner = nullptr;
        return;
    }
    // The time advances before hangTransform runs, so the move that finishes the blend is also the
    // first that can hold the camera.
    interpTime += dt;
    ePoint3 target;
    eQuat facing;
    hangTransform(target, facing, POSE_AND_CAMERA);
    ePoint3 position = target;
    eQuat rotation = facing;
    // With interpTotal 3 and dt 1 the blend uses 1/3, then 2/3, and the third move takes the
    // target itself. An interpTotal of 0 never gets here, so nothing is divided by zero.
    if (interpTime < interpTotal) {
        float e = std::min(interpTime / interpTotal, 1.0f);
        rotation = quatSlerp(startRot, facing, e);
        position = startPos + (target - startPos) * e;
    }
    srpNew.position = position;
    srpNew.rotation = rotation;
    motion = ePoint3(0.0f, 0.0f, 0.0f);
    // The move only gathers the contacts; the pose is ours.
    ePhysics::moveAndCollide();
    // The base move may have pushed srpNew away from the wall, so the hanging pose is written
    // back.
    srpNew.position = position;
    srpNew.rotation = rotation;
    // The hero rides the edge's node.
    h.setGroundNode(h.edgeOwner);
    h.stuck = false;
}
