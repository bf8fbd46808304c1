/*
 * Blends the poses of camera controllers and scene cameras into one view. Blend and cut calls go
 * through pushBlend, which appends to a ring of entries or restarts it; requestController only
 * parks a controller, which switchToPendingController installs at the next update or when a path
 * camera is attached. updateCtrl then runs evaluateBlends one to three times, folding the entries
 * from oldest to newest into a position, look-at point, roll and field of view. The ring, the
 * clock and the current controller and target are shared by all these steps, so a controller that
 * goes away must leave through releaseController, or raw pointers to it stay behind.
 */
#include "gadgets/camera/game_camera.h"

#include "engine/app/net_link.h"
#include "engine/material/bitmap.h"
#include "engine/scene/core/camera_ctrl.h"
#include "engine/scene/nodes/camera_zone_packet.h"
#include "engine/scene/nodes/path_cam_ctrl.h"
#include "gadgets/camera/camera_ctrl2.h"
#include "gadgets/camera/camera_target.h"
#include "lang/math/geometry.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <cmath>

E_TABLE_CLASS_RECORD(eGameCamera, eCamera, eCreate<eGameCamera>, eGameCamera::meta);

namespace {

constexpr eClassRegistration CAMERA_CLASSES[] = {eRegistrationOf<eGameCamera>()};

constexpr float DEGREES_PER_RADIAN = 57.2957763672f;

ePoint3 lerpTowards(const ePoint3& from, const ePoint3& to, float w) {
    return from + (to - from) * w;
}

} // namespace

std::span<const eClassRegistration> cameraClassRegistrations() {
    // The span points at a constant array with static lifetime, so callers may keep it.
    return CAMERA_CLASSES;
}

eGameCamera::eGameCamera() : eGameCamera(eString("Observer")) {}

eGameCamera::eGameCamera(const eString& name) : eCamera(name) {}

// A game camera is made per view by the game framework, never copied out of a level: the copy is
// an empty camera with the same view.
eGameCamera::eGameCamera(const eGameCamera& source, eCloner& cloner)
    : eCamera(source, cloner), _activePad(source._activePad), _playerIndex(source._playerIndex) {}

eGameCamera::~eGameCamera() {
    releaseIcon();
}

// Appends an entry when duration is positive; otherwise it cuts, making slot 0 the only live
// entry. At least one of controller and camera must be set, because evaluateEntryPose calls
// through one or the other without a null test.
void eGameCamera::pushBlend(eCameraCtrl2* controller, eCameraCtrl* cameraCtrl, eCameraTarget* target,
                            eCamera* camera, float start, float duration) {
    int slot = 0;
    if (duration > 0.0f) {
        // A full ring drops its oldest entry rather than overwrite it while still counting it.
        if (_ringCount >= RING_SIZE) {
            _ringHead = (_ringHead + 1) % RING_SIZE;
            _ringCount = RING_SIZE - 1;
        }
        // The live entries wrap around the array: with head 30 and count 5 they fill slots 30, 31,
        // 0, 1 and 2, and the new one goes to (30 + 5) % 32 = 3.
        slot = (_ringHead + _ringCount) % RING_SIZE;
        ++_ringCount;
    } else {
        _ringHead = 0;
        _ringCount = 1;
    }
    CameraBlendEntry& e = _blendRing[slot];
    e.controller = controller;
    e.cameraCtrl = cameraCtrl;
    e.target = target;
    e.camera = camera;
    e.start = start;
    e.duration = duration;
    // A cut starts finished, and updateProgress leaves it so, which also keeps a zero duration out
    // of its division.
    e.progress = duration > 0.0f ? 0.0f : 1.0f;
}

// Progress is elapsed clock over duration, capped at 1: start 100, duration 45 and clock 115 give
// 15 / 45, about 0.33. At exactly 45 frames the division itself gives 1.0, which evaluateBlends
// tests for by equality.
void eGameCamera::updateProgress(CameraBlendEntry& e) const {
    if (e.duration <= 0.0f)
        return;
    float d = _clock - e.start;
    e.progress = e.duration < d ? 1.0f : d / e.duration;
}

// The newest entry decides: null when the ring is empty or when that entry belongs to a
// controller, even if a scene camera is still being blended out below it.
eCamera* eGameCamera::getSlaveCamera() const {
    return _ringCount > 0 ? entry(_ringCount - 1).camera : nullptr;
}

// With a single entry the answer depends on its camera; with two or more it is true whatever the
// entries hold.
bool eGameCamera::isOnSceneCamera() const {
    if (_ringCount == 0)
        return false;
    if (_ringCount == 1)
        return entry(0).camera != nullptr;
    return true;
}

Actor* eGameCamera::getFollowedActor() const {
    return _ringCount > 0 && _gameTarget ? _gameTarget->owner() : nullptr;
}

// A null result makes the entry look where its scene camera looks. The camera must not be null.
eCameraTarget* eGameCamera::targetFor(eCamera* camera) const {
    return camera->isLookAtHero() ? _gameTarget : nullptr;
}

// Resets the game controller's target only if no live entry still looks at it, since a reset in
// the middle of a blend would disturb a look-at point that is still in use.
void eGameCamera::releaseGameTargetIfUnused() {
    if (!_gameController)
        return;
    for (int i = 0; i < _ringCount; ++i)
        if (entry(i).target == _gameTarget)
            return;
    _gameController->resetTarget();
}

void eGameCamera::activateGameController() {
    if (!_gameController)
        return;
    // Without a hint the controller must be told so, or it would keep the zone hint from an
    // earlier call.
    if (_hintStack.empty()) {
        _gameController->setZoneHint(nullptr, nullptr);
        return;
    }
    const CameraZoneHint& top = _hintStack.back();
    // The transform stays null when the zone key is not a node; the packet is passed on all the
    // same.
    eTransform* zone = nullptr;
    if (top.zone && top.zone->isKindOf(&eNode::typeInfo))
        zone = static_cast<eNode*>(top.zone.get())->getParentTransform();
    _gameController->setZoneHint(top.packet.get(), zone);
    if (_firstUpdate)
        _gameController->cutIn();
}

// Installs the parked controller, if there is one, and derives the game target from it. Clearing
// the pending pointer makes further calls in the same update do nothing.
void eGameCamera::switchToPendingController() {
    if (!_pendingController)
        return;
    _gameController = _pendingController;
    _pendingController = nullptr;
    activateGameController();
    // Saved before the next lines overwrite it: a blend needs both an old and a new target.
    eCameraTarget* previous = _gameTarget;
    eObject* asTarget = _gameController->queryInterface(&eCameraTarget::typeInfo);
    _gameTarget = static_cast<eCameraTarget*>(asTarget);
    bool blend = false;
    // A blend also needs something to blend from, hence the tests for a live entry and a clock
    // that has moved. In other cases, or when beginBlendIn answers false, the new controller is
    // cut to.
    if (_pendingTakeOver && _ringCount > 0 && _clock > 0.0f && previous && _gameTarget &&
        _gameTarget->canBlendOnChange) {
        releaseGameTargetIfUnused();
        blend = _gameController->beginBlendIn();
    } else {
        _gameController->cutIn();
    }
    // A path camera on view was following the old target, so it is handed the new one.
    if (eCamera* slave = getSlaveCamera()) {
        eCameraCtrl* ctrl = slave->getCameraCtrl();
        if (ctrl && ctrl->isKindOf(&ePathCamCtrl::typeInfo))
            static_cast<ePathCamCtrl*>(ctrl)->setMaster(_gameTarget);
    }
    // Without a take-over the ring stays as it is; the controller is just the one that a later
    // blend or cut back will return to.
    if (!_pendingTakeOver)
        return;
    if (blend)
        pushBlend(_gameController, nullptr, _gameTarget, nullptr, _clock, _gameTarget->slaveCameraBlendTime);
    else
        pushBlend(_gameController, nullptr, _gameTarget, nullptr, _clock, 0.0f);
}

void eGameCamera::requestController(eCameraCtrl2* controller, bool takeOver, bool force) {
    if (!force) {
        // A parked controller counts as the current one, so repeating its request is ignored and
        // the first take-over flag stands. A request for a different controller replaces the
        // parked one.
        eCameraCtrl2* current = _pendingController ? _pendingController : _gameController;
        if (controller == current)
            return;
    }
    _pendingController = controller;
    _pendingTakeOver = takeOver;
}

void eGameCamera::releaseController(eCameraCtrl2* controller, eCameraTarget* target) {
    if (!controller)
        return;
    if (_pendingController == controller)
        _pendingController = nullptr;
    if (_gameController == controller)
        _gameController = nullptr;
    if (target && _gameTarget == target)
        _gameTarget = nullptr;
    // The survivors are compacted into a copy in their old order, then written back from slot 0.
    // Overwriting the unused slots with empty entries also clears old pointers from them.
    CameraBlendEntry kept[RING_SIZE];
    int count = 0;
    for (int i = 0; i < _ringCount; ++i) {
        CameraBlendEntry e = entry(i);
        if (e.controller == controller)
            continue;
        if (target && e.target == target)
            e.target = nullptr;
        if (target && e.camera) {
            eCameraCtrl* ctrl = e.camera->getCameraCtrl();
            if (ctrl && ctrl->isKindOf(&ePathCamCtrl::typeInfo) &&
                static_cast<ePathCamCtrl*>(ctrl)->master() == static_cast<eILookAtTarget*>(target))
                static_cast<ePathCamCtrl*>(ctrl)->setMaster(nullptr);
        }
        kept[count++] = e;
    }
    for (int i = 0; i < RING_SIZE; ++i)
        _blendRing[i] = i < count ? kept[i] : CameraBlendEntry{};
    _ringHead = 0;
    _ringCount = count;
    // An empty ring shows nothing, so the view returns to the game controller, unless that was the
    // one released.
    if (_ringCount == 0 && _gameController)
        cutTo(nullptr, 0);
}

void eGameCamera::attachPathCamera(eCamera* camera, int searchMode) {
    eCameraCtrl* ctrl = camera->getCameraCtrl();
    if (!ctrl || !ctrl->isKindOf(&ePathCamCtrl::typeInfo))
        return;
    // The switch must come first, so that the path camera gets the new controller's target as its
    // master and not the outgoing one.
    switchToPendingController();
    auto* path = static_cast<ePathCamCtrl*>(ctrl);
    path->setMaster(_gameTarget);
    path->reset(this, searchMode);
}

void eGameCamera::blendTo(eCamera* camera, int searchMode) {
    if (_skipRequests)
        return;
    if (camera) {
        if (camera == getSlaveCamera())
            return;
        // Its pose comes from its own controller; a camera without one has nothing to show.
        if (!camera->getCameraCtrl()) {
            eWarningf("eGameCamera: camera '%s' has no camera controller; not blending to it.",
                      camera->getName().c_str());
            return;
        }
        attachPathCamera(camera, searchMode);
        // Read after attachPathCamera, which may have changed the game target. A blend time that
        // is not positive turns this into a cut.
        float duration = _gameTarget ? _gameTarget->slaveCameraBlendTime : BLEND_BACK_FRAMES;
        pushBlend(nullptr, camera->getCameraCtrl(), targetFor(camera), camera, _clock, duration);
        return;
    }
    // Going back needs somewhere to go back to, as cutting back does.
    if (!_gameController)
        return;
    releaseGameTargetIfUnused();
    // If the game controller already has an entry, it is still being evaluated and must not be
    // started again.
    bool held = false;
    for (int i = 0; i < _ringCount; ++i)
        if (!entry(i).camera && entry(i).controller == _gameController)
            held = true;
    if (!held)
        _gameController->beginBlendIn();
    pushBlend(_gameController, nullptr, _gameTarget, nullptr, _clock, BLEND_BACK_FRAMES);
}

void eGameCamera::cutTo(eCamera* camera, int searchMode) {
    if (_skipRequests)
        return;
    if (camera && !camera->getCameraCtrl()) {
        eWarningf("eGameCamera: camera '%s' has no camera controller; not cutting to it.",
                  camera->getName().c_str());
        return;
    }
    // Done before attachPathCamera can install another target, so the filter is cleared on the
    // target being left.
    if (_gameTarget)
        _gameTarget->clearViewFilter();
    if (camera) {
        attachPathCamera(camera, searchMode);
        pushBlend(nullptr, camera->getCameraCtrl(), targetFor(camera), camera, _clock, 0.0f);
        if (_gameController)
            _gameController->reset(camera);
        return;
    }
    if (!_gameController)
        return;
    _gameController->cutIn();
    pushBlend(_gameController, nullptr, _gameTarget, nullptr, _clock, 0.0f);
}

void eGameCamera::cutToGameCamera() {
    if (_gameController)
        cutTo(nullptr, 0);
}

// A negative net index turns the filter off: index 1 then gets pad 2. With a net index of 1 on a
// machine that is not the host, index 1 uses pad 1, while the camera of index 0 ignores blend and
// cut requests.
void eGameCamera::setPlayerIndex(int index) {
    _playerIndex = index;
    int local = mpGame().netIndex();
    _skipRequests = local >= 0 && local != index;
    _activePad = local >= 0 && !mpGame().isHost() ? 1 : index + 1;
}

// Fills in the entry's position, roll and field of view, and its look-at point when a scene camera
// has no target. Answers true when a path camera with a target has reached its end.
bool eGameCamera::evaluateEntryPose(CameraBlendEntry& e, float step) {
    bool ended = false;
    if (e.camera) {
        eCameraCtrl* ctrl = e.cameraCtrl;
        ctrl->evaluate(this, step, _clock);
        // The controller writes its result into this camera's own transform, so it is copied out
        // before the next entry overwrites it.
        e.position = _localSRP.position;
        e.roll = e.camera->getParamValue();
        e.fov = e.camera->getFovY();
        if (e.target && ctrl->isKindOf(&ePathCamCtrl::typeInfo) &&
            static_cast<ePathCamCtrl*>(ctrl)->isAtEnd())
            ended = true;
    } else {
        e.controller->update(step);
        e.controller->getPosition(e.position);
        e.fov = e.controller->getFov();
        e.roll = e.controller->getRoll();
    }
    if (e.target || !e.camera)
        return ended;
    if (eTransform* node = e.camera->getCameraTarget()) {
        e.lookAt = node->getWorldSRP().position;
        return ended;
    }
    ePoint3 forward = getForward().normalized();
    // With no target node, the look-at point is placed along the view direction at the distance
    // held in the camera's second parameter.
    e.lookAt = e.position + forward * e.camera->getCameraParams()[1];
    ePoint3 d = e.lookAt - e.position;
    // Side and up form an unrolled frame around the view direction. The angle of the scene
    // camera's rotated y axis in that frame is subtracted from its roll: an axis equal to up gives
    // atan2(0, 1) = 0 and changes nothing.
    ePoint3 side = d.cross(ePoint3(0.0f, 0.0f, 1.0f)).normalized();
    ePoint3 up = side.cross(d).normalized();
    ePoint3 r = e.camera->getWorldSRP().rotation.rotate(ePoint3(0.0f, 1.0f, 0.0f));
    e.roll = e.camera->getParamValue() - std::atan2(r.dot(side), r.dot(up));
    return ended;
}

void eGameCamera::evaluateBlends(float step, float fraction) {
    // The newest finished blend hides everything older, so it becomes the oldest entry. With head
    // 30, count 4 and entry 3 finished, head becomes 33 % 32 = 1 and count 1. The ring is changed
    // after the loop because the loop indexes from the old head.
    if (_ringCount >= 2) {
        int head = _ringHead;
        int count = _ringCount;
        for (int i = 1; i < _ringCount; ++i) {
            CameraBlendEntry& e = _blendRing[(_ringHead + i) % RING_SIZE];
            updateProgress(e);
            if (e.progress == 1.0f) {
                head = _ringHead + i;
                count = _ringCount - i;
            }
        }
        _ringHead = head % RING_SIZE;
        _ringCount = count;
    }
    ePoint3 accLook;
    ePoint3 accPos;
    float accRoll = 0.0f;
    float accFov = 0.0f;
    for (int j = 0; j < _ringCount; ++j) {
        CameraBlendEntry& e = _blendRing[(_ringHead + j) % RING_SIZE];
        // Entries with the same source share the oldest one's pose, so a controller is not
        // advanced twice in one step.
        int poseSource = j;
        for (int k = 0; k < j; ++k)
            if (entry(k).sameSource(e)) {
                poseSource = k;
                break;
            }
        int lookSource = j;
        for (int k = 0; k < j; ++k) {
            const CameraBlendEntry& older = entry(k);
            bool same = e.target ? older.sameSource(e) && !older.target
                                 : !older.target && e.camera && older.camera && e.camera->getCameraTarget() &&
                                       e.camera->getCameraTarget() == older.camera->getCameraTarget();
            if (same) {
                lookSource = k;
                break;
            }
        }
        if (lookSource == j && e.target) {
            e.target->updateTarget(step, fraction);
            e.lookAt = e.target->getLookAtPoint();
            if (e.camera)
                e.lookAt.z += e.camera->getCameraParams()[0];
        }
        if (poseSource == j && evaluateEntryPose(e, step) && j == _ringCount - 1) {
            // The path camera ran out: back to the game camera, starting in this very step.
            int head = _ringHead;
            // The pushed entry raises the count, so this loop goes on to visit it with progress 0.
            // From then on the ended path is no longer the newest entry and does not ask again.
            blendTo(nullptr, 0);
            if (_ringHead != head)
                --j; // a full ring dropped its oldest entry
        }
        const CameraBlendEntry& look = entry(lookSource < _ringCount ? lookSource : j);
        const CameraBlendEntry& pose = entry(poseSource < _ringCount ? poseSource : j);
        if (j == 0) {
            accLook = look.lookAt;
            accPos = pose.position;
            accRoll = pose.roll;
            accFov = pose.fov;
            continue;
        }
        // Each entry is mixed over the result of all older ones. Values 0, 10 and 20 with weights
        // 0.5 and 0.25 for the last two give 5, then 5 + 15 * 0.25 = 8.75.
        float w = easeInOut(entry(j).progress, 0.5f, 0.5f);
        accLook = lerpTowards(accLook, look.lookAt, w);
        accPos = lerpTowards(accPos, pose.position, w);
        accRoll += (pose.roll - accRoll) * w;
        accFov += (pose.fov - accFov) * w;
    }
    // Written only after the loop, since scene-camera controllers use this same transform for
    // their results.
    _localSRP.position = accPos;
    markBoundDirty();
    if (!isOrtho() && getCameraCtrl())
        setFov(accFov * DEGREES_PER_RADIAN);
    if (_ringCount > 0 && entry(_ringCount - 1).target) {
        if (_gameTarget)
            _gameTarget->fitTargetInView(this, accLook, accRoll);
    } else {
        ePoint3 d = accLook - accPos;
        // A look-at point equal to the position gives no direction to normalize; the zero vector
        // passes through and yields yaw and pitch 0.
        if (d.dot(d) != 0.0f)
            d.normalize();
        lookAlong(d, accRoll);
    }
    // Advanced last, so that all entries of a step see the same time and a blend pushed during it
    // starts at progress 0.
    _clock += step;
}

void eGameCamera::lookAlong(const ePoint3& d, float roll) {
    // Yaw is 0 along +y and 90 degrees along +x; looking straight up gives pitch -90. The clamp is
    // needed because rounding can push z slightly past 1, where asin returns NaN.
    float yaw = std::atan2(d.x, d.y);
    float pitch = -std::asin(std::clamp(d.z, -1.0f, 1.0f));
    _pitch = pitch * DEGREES_PER_RADIAN;
    _heading = yaw * DEGREES_PER_RADIAN;
    eQuat q = eQuat::fromAxisAngle(ePoint3(0.0f, 1.0f, 0.0f), roll) *
              eQuat::fromAxisAngle(ePoint3(1.0f, 0.0f, 0.0f), pitch) *
              eQuat::fromAxisAngle(ePoint3(0.0f, 0.0f, 1.0f), yaw);
    _forward = d;
    _right = q.rotate(ePoint3(1.0f, 0.0f, 0.0f));
    _up = q.rotate(ePoint3(0.0f, 0.0f, 1.0f));
    // The stored rotation takes a further quarter turn about the right axis, while _right and _up
    // come from q without it.
    _localSRP.rotation = q * eQuat::fromAxisAngle(_right, -1.57079637f);
    setFlags(UPRIGHT_FACING_VALID | FULL_FACING_VALID, false);
    markBoundDirty();
}

bool eGameCamera::updateCtrl(float step, float) {
    beginCameraDebug();
    if (!_iconLayerFound)
        buildIcon();
    // Must precede the empty test, because a take-over can push the ring's first entry.
    switchToPendingController();
    if (_ringCount == 0) {
        endCameraDebug();
        return false;
    }
    handleStick(step);
    int n = 1;
    // Long steps are split for targets that allow it: step 0.3 gives ceil(1.5) = 2 parts, and step
    // 1 gives 5, clamped to 3. The fractions passed on are then 1/3, 2/3 and 1.
    if (_gameTarget && _gameTarget->allowsSubSteps())
        n = std::clamp(int(std::ceil(step * 150.0f / 30.0f)), 1, 3);
    for (int i = 0; i < _ringCount; ++i)
        if (eCameraTarget* target = entry(i).target)
            target->trackActor();
    for (int i = 1; i <= n; ++i) {
        evaluateBlends(step / float(n), float(i) / float(n));
        _firstUpdate = false;
    }
    // Applied once with the whole step, after the last part, since each part rewrites the camera
    // position.
    applyShake(step);
    for (int i = 0; i < _ringCount; ++i)
        if (eCameraTarget* target = entry(i).target)
            target->endFrame();
    endCameraDebug();
    return false;
}
