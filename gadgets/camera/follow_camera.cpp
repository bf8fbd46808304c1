/*
 * Works out where a third-person camera stands around its actor and hands that place to the game
 * camera. Zone hints and overrides choose the wanted distance and height, and each unfrozen step
 * computes a position, copies it to the output, filters it if allowed and passes it on. Control
 * arrives either by a blend-in, which tests a starting place and falls back to a cut, or directly
 * by a cut, which rebuilds the whole state from the actor. In both, the actor's transform is
 * refreshed first, and the game camera's box is resized from the computed position before
 * collision is set up.
 */
#include "gadgets/camera/follow_camera.h"

#include "engine/app/main_loop.h"
#include "engine/app/net_link.h"
#include "engine/render/screen_text.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/camera_zone_packet.h"
#include "gadgets/camera/game_camera.h"
#include "gadgets/hero/pad_gadget.h"
#include "gadgets/hero/strafe_physics.h"
#include "lang/math/geometry.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/node_refs.h"
#include "script/runtime/actor/script.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>

E_TABLE_CLASS_RECORD(eFollowCameraCtrl, eCameraTarget, eCreate<eFollowCameraCtrl>, eFollowCameraCtrl::meta);

namespace {

constexpr float DEGREES = 0.017453292f;
// A blend-in starts no farther than this from the present camera.
constexpr float BLEND_IN_REACH = 1024.0f;

// Exact comparison is enough, because the marker is only stored and copied, not computed with.
bool isUnset(float value) {
    return value == eFollowCameraCtrl::UNSET;
}

float horizontalDistance(const ePoint3& a, const ePoint3& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The player an actor name serves: "$name" the first, "$name-N" player N (2 up to the count), else
// none (-1).
int playerIndexOfName(const char* name, int playerCount) {
    // With three players "$name-2" gives 1 and "$name-3" gives 2, while "$name-1" and "$name-4"
    // give -1. The last dash decides, so a name whose last dash isn't followed by a number serves
    // no player, not the first one.
    if (!name || name[0] != '$')
        return -1;
    const char* dash = std::strrchr(name, '-');
    if (!dash)
        return 0;
    char* end = nullptr;
    long n = std::strtol(dash + 1, &end, 10);
    // Refuses a dash with no digits after it and digits with trailing text. A number too large for
    // long comes back from strtol as the largest long, so the count check refuses it too.
    if (end == dash + 1 || *end != '\0' || n < 2 || n > playerCount)
        return -1;
    return int(n) - 1;
}

// The rotation about the vertical axis that turns +X to the heading the rotation gives it.
eQuat headingOnly(const eQuat& rotation) {
    // Tilt is dropped by using only the horizontal part of the turned X axis. If that axis points
    // straight up or down both parts are 0, and atan2 gives heading 0.
    ePoint3 x = rotation.rotate(ePoint3(1.0f, 0.0f, 0.0f));
    float angle = std::atan2(x.y, x.x);
    // rotate() turns by the opposite of the quaternion's angle.
    return eQuat::fromAxisAngle(ePoint3(0.0f, 0.0f, 1.0f), -angle);
}

} // namespace

eFollowCameraCtrl::eFollowCameraCtrl() {
    fov.set(75.0f);
    secondTargetInfluence.set(1.0f);
    rStep.set(6.0f);
    hStep.set(6.0f);
    yawStep.set(0.0f);
}

// Covers a controller destroyed without end having run. After end this does nothing, since the
// link is already null.
eFollowCameraCtrl::~eFollowCameraCtrl() {
    leaveGameCamera();
}

// Stores the link only; it is makeCurrent that asks the game camera to take this controller.
void eFollowCameraCtrl::setGameCamera(eGameCamera* camera) {
    _gameCamera = camera;
}

void eFollowCameraCtrl::leaveGameCamera() {
    // The game camera keeps plain pointers to its controllers: it must not step a gone one.
    if (_gameCamera)
        _gameCamera->releaseController(this, this);
    _gameCamera = nullptr;
}

Actor* eFollowCameraCtrl::begin(Actor* owner, State* state) {
    Actor* result = eCameraTarget::begin(owner, state);
    // The field of view is captured here in degrees, and restart returns to this captured value.
    _normalFov = _currentFov = fov.get();
    _throwNode = nullptr;
    _pad = nullptr;
    _strafe = nullptr;
    if (owner) {
        eNode* node = findNodeByNameAndType(owner, eString("+throwR"), nullptr);
        // A node without a box is treated as no node, because canTrace passes the box to the
        // tracer without checking it.
        _throwNode = node && node->getALBox() ? node : nullptr;
        _strafe = static_cast<eStrafeTarget*>(owner->findGadget(&eStrafeTarget::typeInfo));
        _pad = static_cast<ePadGadget*>(owner->findGadget(&ePadGadget::typeInfo));
    }
    return result;
}

void eFollowCameraCtrl::end(Actor* owner, State* state) {
    leaveGameCamera();
    eCameraTarget::end(owner, state);
}

void eFollowCameraCtrl::restart() {
    _currentR = defaultOptimalR;
    _currentH = defaultOptimalH;
    _overrideR = _overrideH = UNSET;
    _rhBlend = false;
    eScene* scene = eScene::current();
    eAnimate* clock = scene ? scene->animation() : nullptr;
    // The blendable values follow the clock of the scene current at restart, or get a null one
    // when there is no scene.
    for (FloatValue* value : {&fov, &secondTargetInfluence, &rStep, &hStep, &yawStep})
        value->setTimeSource(clock);
    eCameraTarget::restart();
    _viewRotation = eQuat::identity();
    _turnDuration = -1.0f;
    _hint = nullptr;
    _hintZone = nullptr;
    _previousHint = nullptr;
    _previousZone = nullptr;
    _hintTime = _hintDuration = _hintWeight = 0.0f;
    _subjectiveEnabled = false;
    _stuckCount = 0;
    _autoAngle = 0.0f;
    _autoElapsed = 9999.0f;
    _collisionEnabled = true;
    _cameraYawOffset = 0.0f;
    _secondTargetLock = false;
    _noCollideZone = false;
    _forcedYaw = UNSET;
    _frozenByMessage = false;
    _currentFov = _normalFov;
    resetTestCamera();
    leaveSubjectiveView(false);
}

// ---- Optimal values and the zone hint ----

float eFollowCameraCtrl::optimalR() const {
    if (!isUnset(_overrideR))
        return _overrideR;
    // The sign of _hintDuration tells the fade's direction: positive is fading in, 0 is settled
    // and negative is fading out. A hint on its way out no longer sets the distance.
    if (_hint && _hintDuration >= 0.0f)
        return _hint->optimalDistance;
    return defaultOptimalR;
}

float eFollowCameraCtrl::optimalH() const {
    if (!isUnset(_overrideH))
        return _overrideH;
    if (_hint && _hintDuration >= 0.0f)
        return _hint->optimalHeight;
    return defaultOptimalH;
}

float eFollowCameraCtrl::optimalDistance() const {
    float r = optimalR();
    float h = optimalH() - lookAtH;
    return std::sqrt(r * r + h * h);
}

// _hintWeight itself stays linear, so a fade can turn round from it; the easing is applied only on
// reading.
float eFollowCameraCtrl::easedHintWeight() const {
    return easeInOut(_hintWeight, 0.5f, 0.5f);
}

// A null hint starts a fade-out of the present one, and does nothing if there is none. R and H
// switch their goals at once through the overrides, separately from the weight that fades.
void eFollowCameraCtrl::setZoneHint(eCameraZonePacket* hint, eTransform* zone) {
    _previousHint = nullptr;
    _previousZone = nullptr;
    if (!hint && !_hint)
        return;
    _noCollideZone = zone && std::strstr(zone->getName().c_str(), "CH-no_collide") != nullptr;
    _rhBlend = true;
    _overrideR = hint ? hint->optimalDistance : UNSET;
    _overrideH = hint ? hint->optimalHeight : UNSET;
    // For a fade-out the time runs down from 30, and the hint stays held until stepHintFade takes
    // the time below 0.
    if (_hint && !hint) {
        _hintDuration = -HINT_FADE;
        _hintTime = HINT_FADE;
        return;
    }
    // Keeping _hintTime makes this work: a fade-out that has run down to 12 has weight 0.4, and
    // the next step of 1 carries on at 13/30.
    if (hint == _hint.get() && zone == _hintZone.get()) {
        // Back to the hint that is fading: the fade turns round from the weight it reached.
        _hintDuration = HINT_FADE;
        return;
    }
    // Only a settled hint with a point is kept as the previous one; a hint still fading is
    // replaced outright. The copy must be made before _hint is overwritten below.
    if (_hint && _hint->pointMode != 0 && _hintDuration == 0.0f) {
        // The old point keeps steering while the new hint fades in.
        _previousHint = _hint;
        _previousZone = _hintZone;
    }
    _hint = hint;
    _hintZone = zone;
    _hintTime = 0.0f;
    _hintDuration = HINT_FADE;
    _hintWeight = 0.0f;
}

void eFollowCameraCtrl::stepHintFade(float step) {
    if (_hintDuration > 0.0f) {
        _hintTime += step;
        // With steps of 1 the weight reaches 30/30 on the 30th step, and the 31st sets the
        // duration to 0, which marks the hint as settled.
        if (_hintTime > _hintDuration) {
            _hintWeight = 1.0f;
            _hintDuration = 0.0f;
        } else {
            _hintWeight = _hintTime / _hintDuration;
        }
    } else if (_hintDuration < 0.0f) {
        _hintTime -= step;
        _hintWeight = _hintTime / HINT_FADE;
        // A time of exactly 0 still holds the hint at weight 0. The step that goes below 0 drops
        // it and also clears the negative weight just computed.
        if (_hintTime < 0.0f) {
            _hint = nullptr;
            _hintZone = nullptr;
            _previousHint = nullptr;
            _previousZone = nullptr;
            _hintDuration = 0.0f;
            _hintWeight = 0.0f;
        }
    }
}

// Ends any fade at once, for cuts and blend-ins. The drop must come first, because the final
// weight depends on whether a hint is left.
void eFollowCameraCtrl::resetHintFade() {
    if (_hintDuration < 0.0f) {
        _hint = nullptr;
        _hintZone = nullptr;
    }
    _hintTime = 0.0f;
    _hintDuration = 0.0f;
    _hintWeight = _hint ? 1.0f : 0.0f;
}

// ---- Placing the camera ----

ePoint3 eFollowCameraCtrl::gameCameraPosition() const {
    return _gameCamera ? _gameCamera->getPosition() : _output;
}

// The order matters: the fade is settled first so that a leaving hint is gone before R and H are
// chosen, and the distances come last because they read the overrides set here. An override that
// came from elsewhere is replaced by the hint's values or cleared.
void eFollowCameraCtrl::resetState() {
    _step = 1.0f;
    resetTarget();
    resetHintFade();
    _viewRotation = actorRotation();
    getTargetPoint(_previousTarget);
    if (_hint) {
        _currentR = _overrideR = _hint->optimalDistance;
        _currentH = _overrideH = _hint->optimalHeight;
    } else {
        _currentR = defaultOptimalR;
        _currentH = defaultOptimalH;
        _overrideR = _overrideH = UNSET;
    }
    _rhBlend = false;
    leaveSubjectiveView(true);
    resetDistances();
}

// Turns R and H into a pitch and a distance measured from the look-at height. With R 280, H 180
// and lookAtH 60 the height is 120, the distance about 304.6 and the pitch about 23.2 degrees;
// placeFromAngles turns these back into 280 and 180.
void eFollowCameraCtrl::resetDistances() {
    float h = optimalH() - lookAtH;
    _pitch = std::atan2(h, optimalR());
    _distance = optimalDistance();
    _subjectiveDistanceLimit = _distance;
    _step = 1.0f;
    _viewRotation = actorRotation();
    placeFromAngles();
}

void eFollowCameraCtrl::placeFromAngles() {
    // A forced yaw wins over strafing, and strafing wins over the property. A negative result,
    // such as the default -1, keeps the present view rotation.
    float yaw = forceViewYaw;
    if (!isUnset(_forcedYaw))
        yaw = _forcedYaw;
    else if (_strafe && _strafe->active)
        yaw = 0.0f;
    // The yaw is relative to the actor and goes from degrees to 16-bit angle units, so 90 becomes
    // 16384, a quarter of 65536.
    if (yaw >= 0.0f)
        _viewRotation = actorRotation() *
                        eQuat::fromAxisAngle16(ePoint3(0.0f, 0.0f, 1.0f), std::int32_t(yaw * 182.04445f));
    // The cap is applied after the floor, so a limit below 28 wins: an optimal distance of 20 with
    // a limit of 20 is raised to 28 and then cut back to 20.
    float d = std::max(optimalDistance(), 28.0f);
    if (useTargetPitch)
        d = std::min(d, 400.0f);
    else if (_svProgress <= 0.0f)
        d = std::min(d, _subjectiveDistanceLimit);
    _distance = d * _thirdPersonFactor;
    ePoint3 offset(0.0f, std::cos(_pitch) * d, std::sin(_pitch) * d + lookAtH);
    // On the way into the actor's eyes the rotation moves toward the actor's own: progress 15 of
    // 30 is halfway. The check on svInterpTotal prevents a division by zero.
    eQuat rotation = _viewRotation;
    if (_svProgress > 0.0f && svInterpTotal > 0.0f)
        rotation = quatSlerp(_viewRotation, actorRotation(), std::min(_svProgress / svInterpTotal, 1.0f));
    // Without useTargetPitch a leaning actor must not tip the offset, or the camera's height would
    // change with the lean.
    if (!useTargetPitch)
        rotation = headingOnly(rotation);
    ePoint3 target;
    getTargetPoint(target);
    _computed = target + rotation.rotate(offset);
}

// Gives the point that collision looks from. Under a ceiling it is lowered to cdrOffset plus 5
// below it, but the later max keeps it from going under the actor: with cdrOffset 120 and a
// ceiling at 300 the cap is 175, yet an actor at 200 keeps it at 200.
ePoint3& eFollowCameraCtrl::getResponsePoint(ePoint3& out, const ePoint3& point) {
    out = _interpolatedActor;
    if (useDummyTargetForResponse && point.z > out.z)
        out.z = point.z;
    if (_fixedPivot)
        out.z = _floorPoint.z;
    if (_hasCeiling) {
        out.z = std::min(out.z, _ceilingPoint.z - cdrOffset - 5.0f);
        out.z = std::max(out.z, _interpolatedActor.z);
    }
    return out;
}

// An empty hook that a derived class can override to change the offset.
void eFollowCameraCtrl::adjustOffset(ePoint3&) {}

// The half size is the distance from actor to camera, so a camera 300 away gives a cube 600 wide
// that contains it in any direction. _computed must be current before the call.
void eFollowCameraCtrl::updateCameraBox() {
    eALBox* box = _gameCamera ? _gameCamera->getALBox() : nullptr;
    if (!box)
        return;
    ePoint3 actor = actorPosition();
    float half = (_computed - actor).length();
    ePoint3 extent(half, half, half);
    box->setBounds(actor - extent, actor + extent);
}

bool eFollowCameraCtrl::canTrace(const ePoint3& from, const ePoint3& to) {
    if (!_throwNode)
        return true;
    eClosestDistanceTracer tracer(56);
    return tracer.trace(_throwNode->getALBox(), from, to);
}

// ---- The controller interface ----

bool eFollowCameraCtrl::beginBlendIn() {
    // Returns true when the game camera may blend from its present place, and false when this
    // controller has already cut instead. While frozen it moves nothing and returns true.
    refreshActorTransform();
    if (!isFrozen && !_frozenByMessage) {
        _step = 1.0f;
        resetHintFade();
        leaveSubjectiveView(true);
        ePoint3 target;
        getTargetPoint(target);
        _previousTarget = target;
        ePoint3 response;
        getResponsePoint(response, target);
        ePoint3 present = gameCameraPosition();
        _viewRotation = actorRotation();
        ePoint3 forward = _gameCamera ? _gameCamera->getForward() : ePoint3(0.0f, 1.0f, 0.0f);
        // Negated because a camera looking down stands above its target, and placeFromAngles takes
        // a positive pitch as above.
        _pitch = -std::atan2(forward.z, std::hypot(forward.x, forward.y));
        _distance = (present - target).length();
        _subjectiveDistanceLimit = _distance;

        float r = optimalR();
        float h = optimalH();
        // The start keeps the present camera's side of the target but uses the optimal R and H.
        // With the target at the origin, the camera at (600, 800, 50), R 280 and H 180, it is
        // (168, 224, 180), about 732 from the camera and so within reach. A camera straight above
        // the target has no side, and the start is then right over the target.
        ePoint3 away(present.x - target.x, present.y - target.y, 0.0f);
        float length = away.length();
        ePoint3 direction = length > 0.0f ? away / length : ePoint3(0.0f, 0.0f, 0.0f);
        ePoint3 start(target.x + direction.x * r, target.y + direction.y * r, target.z + h);
        _currentR = r;
        _currentH = h;

        bool accepted = false;
        float reach = (start - present).length();
        // Written as a negated less-than so that a NaN distance also leads to a cut.
        if (!(reach < BLEND_IN_REACH)) {
            std::cout << "using makeCut(): NOT isDistLT(" << BLEND_IN_REACH << "), dist = " << reach
                      << std::endl;
        } else {
            // The box is sized from _computed, so the start must be stored there before the
            // collision is set up.
            _computed = start;
            updateCameraBox();
            initCollision();
            ePoint3 resolved = start;
            resolveCollision(resolved, response, false, -1.0f, 0.0f);
            // Collision works on a copy; a shift of 1 unit or more means the start isn't clear of
            // the level and can't be used.
            float moved = (resolved - start).length();
            if (!(moved < 1.0f))
                std::cout << "using makeCut(): NOT isSafe, response dist = " << moved << std::endl;
            else if (!canTrace(start, present))
                std::cout << "using makeCut(): NOT canTrace" << std::endl;
            else
                accepted = true;
        }
        if (!accepted) {
            cutIn();
            return false;
        }
        _computed = start;
        resetViewFilter();
        _precipiceLock = false;
    }
    _turnBehindRequest = false;
    return true;
}

// Places the camera at once, with no blending. While frozen the placing is skipped, but the filter
// and timers are still reset and the output takes the last computed position.
void eFollowCameraCtrl::cutIn() {
    refreshActorTransform();
    if (!isFrozen && !_frozenByMessage) {
        resetHintFade();
        resetState();
        updateCameraBox();
        ePoint3 target;
        getTargetPoint(target);
        ePoint3 response;
        getResponsePoint(response, target);
        initCollision();
        if (isCollisionActive()) {
            // Three passes, because moving out of one obstacle can lead into another; only the
            // first one runs with tuning.
            for (int pass = 0; pass < 3; ++pass)
                resolveCollision(_computed, response, pass == 0, -1.0f, 0.0f);
            // R and H are read back from the resolved place, so following goes on from there: a
            // wall that leaves the camera 150 away makes _currentR 150, not the optimal 280.
            _currentH = _computed.z - target.z;
            _currentR = horizontalDistance(_computed, target);
        }
    }
    resetViewFilter();
    _output = _computed;
    _lastActorPosition = actorPosition();
    _turnBehindRequest = false;
    _precipiceLock = false;
    _timeClose = 0.0f;
    getTargetRotation(_testTargetRotation);
    resetTestCamera();
}

void eFollowCameraCtrl::resetTarget() {
    // The class name is required, as an unqualified call would call this method again.
    eCameraTarget::resetTarget();
}

void eFollowCameraCtrl::update(float step) {
    if (isFrozen || _frozenByMessage)
        return;
    updateFollow(step);
    // Copied before filtering, so the new position goes out even when the filter is disabled.
    _output = _computed;
    if (!disableViewerFilter)
        filterOutput(step);
    if (_gameCamera)
        _gameCamera->setPosition(_output);
    if (isDebugKeyToggled(')')) {
        Actor* actor = owner();
        Script* script = actor ? actor->script() : nullptr;
        const eString actorName = actor ? actor->getName() : eString("");
        const eString scriptName = script ? eString(script->name()) : eString("");
        drawScreenTextf(200, 300, "[%s] %s [%s]", getTypeInfo()->name(), actorName.c_str(),
                        scriptName.c_str());
    }
}

ePoint3& eFollowCameraCtrl::getPosition(ePoint3& out) {
    out = _output;
    return out;
}

ePoint3& eFollowCameraCtrl::getLookAt(ePoint3& out) {
    out = getLookAtPoint();
    return out;
}

float eFollowCameraCtrl::getFov() {
    float radians = _currentFov * DEGREES;
    if (!useFovX)
        return radians;
    // With useFovX the angle is taken as horizontal and converted to the vertical one: 75 degrees
    // at an aspect of 4/3 becomes about 59.8 degrees, returned in radians.
    float aspect = getViewportAspect() * mpGame().viewAspectScale();
    return 2.0f * std::atan(std::tan(radians / 2.0f) / aspect);
}

float eFollowCameraCtrl::getRoll() {
    return 0.0f;
}

void eFollowCameraCtrl::reset(eCamera*) {
    leaveSubjectiveView(true);
}

eObject* eFollowCameraCtrl::queryInterface(const eTypeInfo* type) {
    // Matches this one type record by address; a request for any other type, including this
    // class's own, gets null.
    return type == &eCameraTarget::typeInfo ? static_cast<eCameraTarget*>(this) : nullptr;
}

// ---- Camera-target slots ----

float eFollowCameraCtrl::getSphBoundRadius() {
    // Near the actor's eyes there is no radius and -1 is returned. Otherwise it grows with the
    // current distance up to 150 units, so at 75 it is half of sphBoundRadius.
    if (_thirdPersonFactor < 0.9f)
        return -1.0f;
    float h = _currentH - lookAtH;
    float d = std::sqrt(_currentR * _currentR + h * h);
    return std::min(d / 150.0f, 1.0f) * sphBoundRadius;
}

float eFollowCameraCtrl::getSphBoundOffset() {
    float h = _currentH - lookAtH;
    float d = std::sqrt(_currentR * _currentR + h * h);
    // Slides from lookAtH at distance 0 to sphBoundOffset at 150 and beyond: with 60 and 100, a
    // distance of 75 gives 80.
    float t = std::min(d / 150.0f, 1.0f);
    return lookAtH + (sphBoundOffset - lookAtH) * t;
}

bool eFollowCameraCtrl::usesViewFilter() {
    return _updatedThisFrame;
}

bool eFollowCameraCtrl::canSteerYaw(bool own) {
    // A hint with a point mode takes the yaw away from the stick; pitch has no such condition.
    return own && rsActive && rsXDegsPerFrame != 0.0f && !(_hint && _hint->pointMode != 0);
}

bool eFollowCameraCtrl::canSteerPitch(bool own) {
    return own && rsActive && rsYDegsPerFrame != 0.0f;
}

bool eFollowCameraCtrl::isSubjectiveView() {
    // Also true during the move in or out, since only a factor of exactly 1 counts as third
    // person.
    return _thirdPersonFactor != 1.0f;
}

bool eFollowCameraCtrl::canSteer(bool own) {
    if (_pad && _pad->steeringDisabled)
        return false;
    return own ? rsCanShowIcon : true;
}

bool eFollowCameraCtrl::getUseR2ToFB() {
    return useR2ToFB;
}

// ---- Script-driven operations ----

void eFollowCameraCtrl::makeCurrent(bool takeOver) {
    Actor* actor = owner();
    int index = actor ? playerIndexOfName(actor->getName().c_str(), mpGame().playerCount()) : -1;
    int net = mpGame().netIndex();
    if (net >= 0) {
        // In a net game only the local client's own actor switches its camera.
        if (index != net)
            return;
        index = net;
    }
    eObserver* observer = index >= 0 ? mpGame().observer(index) : nullptr;
    if (!observer || !observer->isKindOf(&eGameCamera::typeInfo)) {
        NodeRefLinker::Mode mode = NodeRefLinker::mode();
        if (mode == NodeRefLinker::MODE_CONSOLE || mode == NodeRefLinker::MODE_SILENT)
            return;
        errorf("eGameCamera not found.");
    }
    // The old game camera must let go before the link is replaced, or it would keep a pointer that
    // this controller no longer knows to release.
    if (_gameCamera && _gameCamera.get() != observer)
        leaveGameCamera();
    _gameCamera = static_cast<eGameCamera*>(observer);
    _gameCamera->requestController(this, takeOver, allowRedundantChanges);
}

void eFollowCameraCtrl::update(eAnimate* animation) {
    eCameraTarget::update(animation);
    // In a net game the actor seen from its own eyes faces where its player's view looks.
    int net = mpGame().netIndex();
    Actor* actor = owner();
    if (!forceSubjectiveView || net < 0 || !actor)
        return;
    int index = playerIndexOfName(actor->getName().c_str(), mpGame().playerCount());
    eObserver* observer = index >= 0 ? mpGame().observer(index) : nullptr;
    if (observer)
        faceAwayFromView(observer->getForward());
}

// The actor is turned first because the forced yaw is measured from its rotation, which cutIn
// refreshes. The yaw is set only around that cut, since placeFromAngles would otherwise apply it
// to later placements too.
void eFollowCameraCtrl::positioningCut(eTransform* node, float forcedYaw) {
    if (Actor* actor = owner()) {
        sendMsg(actor, "setRot", node);
        sendMsg(actor, "setRot", node);
    }
    _forcedYaw = forcedYaw;
    cutIn();
    _forcedYaw = UNSET;
}
