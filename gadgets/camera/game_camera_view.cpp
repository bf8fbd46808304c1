// The game camera's view services: camera-zone hints, shakes, stick steering and its icon, the
// near and far planes, the camera debug bracket, the life cycle and the script interface.
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/material_settings.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/nodes/camera_zone_packet.h"
#include "engine/scene/nodes/simple_meshes.h"
#include "engine/window/pads.h"
#include "engine/world/collision_mgr.h"
#include "gadgets/camera/camera_ctrl2.h"
#include "gadgets/camera/camera_target.h"
#include "gadgets/camera/game_camera.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "lang/boxes.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "platform/debug_keys.h"
#include "platform/fatal_error.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"
#include "script/vocabulary/option_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr const char* SHAKE_ARCHIVE = "fx/shaking_camera_offset.ar";
constexpr const char* SHAKE_DUMMY = "+Dummy01";
constexpr const char* ICON_BITMAP = "misc/camera.tga";
constexpr float PI = 3.14159265f;

// The level pair is read in registerObject, and theOptionFar comes from the "-fp=" option or
// setOptionFarPlane. They are program-wide, so every game camera shares them.
float theLevelNear = 16.0f;
float theLevelFar = 110000.0f;
float theOptionFar = 0.0f;

// The pose the camera debug mode swaps: the game camera's own (hidden) and the free camera's.
struct DebugPose {
    ePoint3 position;
    ePoint3 forward;
    ePoint3 up;
    ePoint3 right;
};

// One record serves every game camera. The flag captured tells that hidden holds a pose; once set
// it stays set, so later brackets start from the pose the last endCameraDebug stored.
struct DebugState {
    bool captured = false;
    int depth = 0;
    DebugPose hidden;
    DebugPose visible;
};

DebugState theDebug;

// What the observer query answers outside camera debug mode: a controller that moves nothing.
class GameCameraMarker final : public eCameraCtrl {
public:
    void evaluate(eObserver*, float, float) override {}
    void notify(std::int32_t) override {}
    void reset(eObserver*) override {}
};

// Built on first use and given a reference of its own, so users that take and drop references
// cannot bring its count to zero.
GameCameraMarker& marker() {
    static GameCameraMarker* theMarker = [] {
        auto* made = new GameCameraMarker;
        made->addRef();
        return made;
    }();
    return *theMarker;
}

// Only the magnitude goes through the dead zone; copysign puts the direction back, so both halves
// of the stick's travel are treated alike.
float deadZoned(float value) {
    return std::copysign(applyDeadZone(std::fabs(value), 0.4f), value);
}

// Null for a message without an object parameter and for an object that is not a camera;
// handleCameraMsg then consumes the message without acting on it.
eCamera* cameraOf(eMsg* msg) {
    if (!msg->isKindOf(&eRefMsg::typeInfo))
        return nullptr;
    eRefCounter* object = static_cast<eRefMsg*>(msg)->object();
    return object && object->isKindOf(&eCamera::typeInfo) ? static_cast<eCamera*>(object) : nullptr;
}

// Zones are nodes; a sender that is not counted cannot be a zone key.
eRefCounter* senderOf(eMsg* msg) {
    eObject* sender = msg->sender();
    return sender && sender->isKindOf(&eRefCounter::typeInfo) ? static_cast<eRefCounter*>(sender) : nullptr;
}

// A direct child by name, without allocating: the icon looks for its layer every frame until
// the UI is there.
eNode* childNamed(eGroup* group, const char* name) {
    if (!group)
        return nullptr;
    for (int i = 0; i < group->childCount(); ++i)
        if (eNode* child = group->child(i); child && std::strcmp(child->getName().c_str(), name) == 0)
            return child;
    return nullptr;
}

eRefCounter* parameterOf(eMsg* msg) {
    return msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
}

} // namespace

float eGameCamera::levelNearPlane() noexcept {
    return theLevelNear;
}

float eGameCamera::levelFarPlane() noexcept {
    return theLevelFar;
}

float eGameCamera::optionFarPlane() noexcept {
    return theOptionFar;
}

void eGameCamera::setOptionFarPlane(float value) noexcept {
    theOptionFar = value;
}

// Hints.

void eGameCamera::enterHint(eCameraZonePacket* packet, eRefCounter* zone) {
    // The stack holds counted references, so packet and zone stay alive as long as the hint does.
    // A null zone is stored as it is and is matched by a later leave with a null zone. The
    // controller is chosen after the push, when the new hint is already at the back.
    _hintStack.push_back(CameraZoneHint{eRef<eCameraZonePacket>(packet), eRef<eRefCounter>(zone)});
    activateGameController();
}

// Zones can be left in any order, so the hint is looked up by its zone instead of being popped. An
// unknown zone means that enters and leaves no longer pair up, and the whole stack is dropped.
// activateGameController runs in each case, even when the stack was already empty.
void eGameCamera::leaveHint(eRefCounter* zone) {
    if (!_hintStack.empty()) {
        auto found = std::find_if(_hintStack.begin(), _hintStack.end(),
                                  [zone](const CameraZoneHint& hint) { return hint.zone.get() == zone; });
        if (found != _hintStack.end()) {
            _hintStack.erase(found);
        } else {
            std::printf("[MC%d]::leaveHint(): Unable to pop. clearing everyting.\n", _activePad);
            _hintStack.clear();
        }
    }
    activateGameController();
}

void eGameCamera::disableHintZone() {
    if (_hintStack.empty())
        return;
    // Copied by value: leaveHint may erase the entry that holds this reference, and the zone is
    // still needed for the message below.
    eRef<eRefCounter> zone = _hintStack.back().zone;
    leaveHint(zone.get());
    if (zone) {
        eMsg disable(eString("disable"));
        send(zone.get(), &disable);
    }
}

// Shakes.

namespace {

// The steering icon and the shake, read once for the program in its static load: every view's
// camera shares them, and no level's stream has to carry them.
struct SharedCameraMedia {
    eRef<eBitmap> icon;
    eRef<eCtrl<ePoint3>> shake;
};

// A function-local static is built on the first call, so static set-up elsewhere cannot reach it
// too early.
SharedCameraMedia& sharedMedia() {
    static SharedCameraMedia media;
    return media;
}

eRef<eCtrl<ePoint3>> loadShakeArchive() {
    // The shake is optional sample media: a level plays on without it, with one console notice.
    if (!fileExists(SHAKE_ARCHIVE)) {
        std::printf("eGameCamera: '%s' not found; the camera will not shake.\n", SHAKE_ARCHIVE);
        return nullptr;
    }
    // The archive's root is a scene, which makes itself current as it loads: whatever scene was
    // current (and the collision lists its zones watch) must stay so.
    eScene* current = eScene::current();
    eRef<eRefCounter> loaded = theFactory.getUnique(SHAKE_ARCHIVE, loadGroupFromFile);
    if (current)
        eScene::setCurrent(current);
    eNode* root = loaded && loaded->isKindOf(&eNode::typeInfo) ? static_cast<eNode*>(loaded.get()) : nullptr;
    eNode* dummy = root ? ::findNode(root, eString(SHAKE_DUMMY)) : nullptr;
    // A missing file is tolerated, but an archive with the wrong structure is fatal. Each check
    // relies on eErrorf not returning, because the code after it dereferences what was just
    // tested.
    if (!dummy)
        eErrorf("%s: dummy '%s' not found.", SHAKE_ARCHIVE, SHAKE_DUMMY);
    if (!dummy->isKindOf(&eTransform::typeInfo))
        eErrorf("%s: dummy '%s' must be eTransform.", SHAKE_ARCHIVE, SHAKE_DUMMY);
    eCtrl<eSRP>* ctrl = static_cast<eTransform*>(dummy)->getSRPCtrl();
    if (!ctrl || !ctrl->isKindOf(&eSRPCombineCtrl::typeInfo))
        eErrorf("%s: xform of dummy '%s' hasn't eSRPCombineCtrl.", SHAKE_ARCHIVE, SHAKE_DUMMY);
    return eRef<eCtrl<ePoint3>>(static_cast<eSRPCombineCtrl*>(ctrl)->position());
}

} // namespace

// Each medium is loaded only while its slot is empty. This has to run before loadMedia for a
// camera to get anything, since loadMedia copies from the shared store and reads no file itself.
void eGameCamera::loadSharedMedia() {
    SharedCameraMedia& media = sharedMedia();
    if (!media.icon) {
        if (fileExists(ICON_BITMAP))
            media.icon = loadSharedBitmap(ICON_BITMAP);
        else
            std::printf("eGameCamera: '%s' not found; no steering icon.\n", ICON_BITMAP);
    }
    if (!media.shake)
        media.shake = loadShakeArchive();
}

void eGameCamera::loadMedia() {
    if (!_iconBitmap)
        _iconBitmap = sharedMedia().icon;
    loadedShake();
}

// Adopts the shared shake the first time it is available. It becomes the active controller only if
// none is set, so one given earlier through setShakeController survives. The result is null while
// the store has no shake.
eCtrl<ePoint3>* eGameCamera::loadedShake() {
    if (!_loadedShakeController && sharedMedia().shake) {
        _loadedShakeController = sharedMedia().shake;
        if (!_shakeController)
            _shakeController = _loadedShakeController;
    }
    return _loadedShakeController;
}

void eGameCamera::setShakeController(eCtrl<ePoint3>* controller) {
    _shakeController = controller ? controller : _loadedShakeController.get();
}

// A slot is free once its clock has reached _shakeDuration. The first free one is taken, so shakes
// can overlap and add up in applyShake; when every slot is running, the request is dropped. With a
// null controller the slot only runs out its time.
void eGameCamera::startShake(float amplitude, eCtrl<ePoint3>* controller) {
    for (int i = 0; i < SHAKE_SLOTS; ++i) {
        if (_shakeTimes[i] < _shakeDuration)
            continue;
        _shakeTimes[i] = 0.0f;
        _shakeAmplitudes[i] = amplitude;
        _shakeControllers[i] = controller;
        return;
    }
}

// Offsets are added to _localSRP.position in place, so the position should be computed afresh
// before each call, or they pile up. They are made in the camera's own axes and then rotated,
// which keeps a sideways shake sideways on screen for any view direction.
void eGameCamera::applyShake(float step) {
    const eQuat& rotation = _localSRP.rotation;
    for (int i = 0; i < SHAKE_SLOTS; ++i) {
        if (_shakeTimes[i] > _shakeDuration)
            continue;
        if (eCtrl<ePoint3>* ctrl = _shakeControllers[i])
            _localSRP.position += rotation.rotate(ctrl->evaluate(_shakeTimes[i]) * _shakeAmplitudes[i]);
        _shakeTimes[i] += step;
    }
    // The kick is a damped spring that pulls _kickOffset back to 0; the velocity is stepped first
    // and the offset uses the new velocity. From offset 1 at rest with a step of 1, the velocity
    // becomes -0.5 and the offset 0.5, then -0.525 and -0.025.
    if (std::fabs(_kickVelocity) > 0.0001f || std::fabs(_kickOffset) > 0.0001f) {
        _kickVelocity += step * (-0.5f * _kickOffset - 0.45f * _kickVelocity);
        _kickOffset += step * _kickVelocity;
        _localSRP.position -= rotation.rotate(_kickDirection * _kickOffset);
    }
}

// Steering.

void eGameCamera::clearSteering() {
    // The sample histories must go too, or the weighted averages in handleStick would bring old
    // stick values back for three more updates.
    _yawVelocity = _yawInput = _pitchInput = _zoomInput = 0.0f;
    std::fill(std::begin(_pitchSamples), std::end(_pitchSamples), 0.0f);
    std::fill(std::begin(_zoomSamples), std::end(_zoomSamples), 0.0f);
}

// Turns this view's pad into smoothed yaw, pitch and zoom inputs, with a different stick layout
// for the subjective view. checkIcon comes last because it judges, and may clear, the values just
// made.
void eGameCamera::handleStick(float dt) {
    selectPad(_activePad);
    float vertical;
    float zoom;
    float h;
    if (_gameTarget && _gameTarget->isSubjectiveView()) {
        vertical = deadZoned(getPadLeftY()) * 3.0f;
        zoom = -deadZoned(getPadRightY());
        h = deadZoned(getPadLeftX());
    } else {
        vertical = -deadZoned(getPadRightY());
        zoom = 0.0f;
        h = -deadZoned(getPadRightX());
    }
    // Pad 0 is selected again so that later pad reads do not silently get this view's pad.
    selectPad(0);
    std::copy(_pitchSamples + 1, _pitchSamples + 4, _pitchSamples);
    std::copy(_zoomSamples + 1, _zoomSamples + 4, _zoomSamples);
    _pitchSamples[3] = vertical;
    _zoomSamples[3] = zoom;
    // A held stick accelerates the yaw against a light drag, so for h = 1 the velocity settles at
    // 0.001 / 0.055, about 0.018.
    if (std::fabs(h) > 0.0f) {
        _yawVelocity += dt * (0.001f * h - 0.055f * _yawVelocity);
    } else if (dt > 1.01f) {
        // A long step is braked in two halves. With dt = 2, one full step would multiply the
        // velocity by 1 - 1.9 = -0.9 and swing the view back; each half multiplies it by 0.05
        // instead.
        for (int half = 0; half < 2; ++half)
            _yawVelocity -= 0.95f * _yawVelocity * (dt / 2.0f);
    } else {
        _yawVelocity -= 0.95f * _yawVelocity * dt;
    }
    // _yawInput is stored scaled by 38, while the filter runs on the unscaled value. A velocity of
    // 0.018 settles at 0.018 / 0.4 = 0.045, an input of about 1.7.
    float y = _yawInput / 38.0f;
    y += dt * (_yawVelocity - 0.4f * y);
    _yawInput = 38.0f * y;
    // checkIcon compares the input with exactly 0 to see whether the player steers, so the tail of
    // the decay has to be cut off.
    if (std::fabs(_yawInput) < 0.000001f)
        _yawInput = 0.0f;
    // The weights sum to 1, with the newest sample heaviest. A stick pushed from 0 to 1 gives 0.4,
    // 0.7, 0.9 and 1.0 over four updates.
    auto weighted = [](const float* s) { return 0.1f * s[0] + 0.2f * s[1] + 0.3f * s[2] + 0.4f * s[3]; };
    _pitchInput = weighted(_pitchSamples);
    _zoomInput = weighted(_zoomSamples);
    checkIcon(dt);
}

// Compares the wish to steer with what the target allows. Without a target, or with one that
// refuses steering altogether, the inputs are cleared. When just one axis is refused they are
// kept, so the other axis still has its value. Setting the timer to 30 starts the icon, or holds
// it if it is already up.
void eGameCamera::checkIcon(float dt) {
    if (_iconEnabled && (_yawInput != 0.0f || _pitchInput != 0.0f)) {
        if (!_gameTarget) {
            clearSteering();
        } else {
            // True when the newest blend entry is driven by a controller rather than a camera, and
            // that controller is the game target itself.
            bool own = false;
            if (_ringCount > 0) {
                const CameraBlendEntry& newest = entry(_ringCount - 1);
                own = newest.controller && !newest.camera &&
                      newest.controller->queryInterface(&eCameraTarget::typeInfo) == _gameTarget;
            }
            if (!_gameTarget->canSteer(own)) {
                clearSteering();
                if (_gameTarget->canShowIconIfSteeringDisabled)
                    _iconTimer = 30.0f;
            } else if ((_yawInput != 0.0f && !_gameTarget->canSteerYaw(own)) ||
                       (_pitchInput != 0.0f && !_gameTarget->canSteerPitch(own))) {
                _iconTimer = 30.0f;
            }
        }
    }
    fadeIcon(dt);
}

// The sign of _iconTimer gives the direction: positive shows, negative hides, zero is off. The
// fade climbs to 30, the timer flips to -30 and the fade runs down again. With dt = 1 that is
// about 15 updates of fading in, 30 fully shown and 15 fading out.
void eGameCamera::fadeIcon(float dt) {
    if (_iconTimer == 0.0f) {
        _iconAlpha = 0.0f;
    } else {
        if (_iconTimer > 0.0f)
            _iconFade = std::min(_iconFade + dt, _iconTimer);
        else
            _iconFade = std::max(_iconFade - dt, 0.0f);
        // A quarter sine: a fade of 7.5 gives about 0.71 and 15 gives 1, so there is no jump where
        // the constant takes over.
        _iconAlpha = _iconFade < 15.0f ? std::sin(_iconFade * (PI / 2.0f) / 15.0f) : 1.0f;
        if (_iconTimer > 0.0f && _iconFade >= 15.0f && _iconFade == _iconTimer)
            _iconTimer = -30.0f;
    }
    if (_steeringIcon)
        _steeringIcon->setAlpha(_iconAlpha);
}

void eGameCamera::buildIcon() {
    eGroup* root = getParent();
    while (root && root->getParent())
        root = root->getParent();
    eNode* ortho = childNamed(root, "OrthoNode");
    eNode* environment = ortho && ortho->isKindOf(&eGroup::typeInfo)
                             ? childNamed(static_cast<eGroup*>(ortho), "UI Enviroment")
                             : nullptr;
    // The 2-D layer comes with the UI, which may join the scene after the camera; a scene without
    // it (a test, a tool) has no icon.
    if (!environment || !environment->isKindOf(&eGroup::typeInfo))
        return;
    // Set before the bitmap test: once the layer is there, a missing bitmap is no reason to keep
    // searching.
    _iconLayerFound = true;
    if (!_iconBitmap)
        return;
    eRef<eMaterial> material(new eMaterial(_iconBitmap.get()));
    material->flags = (material->flags | 0x1 | 0x2) & ~std::uint32_t(0x4);
    eRef<egeo::Plane> plane(new egeo::Plane(eString("$CameraSteeringImpossibleIcon"), nullptr, material.get(),
                                            32.0f, 32.0f, true, 1, 2));
    plane->setALBox(nullptr);
    // The plane is placed by moving its vertices. At an aspect of 1.5 the shift in x is 448 * 1.5
    // / 2 = 336.
    const float halfWidth = 448.0f * cameraScreenAspect() / 2.0f;
    if (eGeoSet* set = plane->getGeoSet()) {
        for (int i = 0; i < set->numVertices; ++i) {
            if (set->points[0]) {
                (*set->points[0])[i].x += halfWidth;
                (*set->points[0])[i].y += 30.0f;
            }
            if (set->colors)
                (*set->colors)[i] = ePoint4(1.0f, 1.0f, 1.0f, 1.0f);
        }
    }
    // The vertices were moved by hand, so the old bound no longer fits them.
    plane->markBoundDirty();
    plane->setAlpha(0.0f);
    static_cast<eGroup*>(environment)->attachChild(plane.get(), -1);
    _steeringIcon = plane.get();
}

// Clearing _iconLayerFound lets registerObject search again when the camera rejoins a scene.
void eGameCamera::releaseIcon() {
    if (_steeringIcon)
        _steeringIcon->detach();
    _steeringIcon = nullptr;
    _iconLayerFound = false;
}

// Near and far planes.

void eGameCamera::applyNearFar() {
    // The option wins only when it lies beyond the near plane. With near at 16, an option of 0
    // leaves the level's far plane in force, and 50000 replaces it.
    setNearFar(theLevelNear, theOptionFar > theLevelNear ? theOptionFar : theLevelFar);
}

// Changes this camera alone; theLevelNear keeps its value, so the next applyNearFar undoes it.
void eGameCamera::setNear(float value) {
    setNearFar(value, getFar());
    std::printf("me->depthNear = %f\n", value);
}

// Camera debug mode: while the '*' counter is odd the visible observer is a free camera and the
// game camera computes its pose in a hidden copy.

bool eGameCamera::isCameraDebug() {
    return (getDebugKeyCount('*') & 1) != 0;
}

void eGameCamera::cameraDebugOn() {
    setDebugKeyCount('*', 1);
    setMouseExclusive(false);
}

void eGameCamera::cameraDebugOff() {
    setDebugKeyCount('*', 0);
    setMouseExclusive(true);
}

// Opens the bracket around code that moves the game camera: the visible pose is put aside and the
// hidden one is loaded into the members. The first bracket has no hidden pose yet and seeds it
// from the visible one, so both start at the same place. Each call needs its endCameraDebug.
void eGameCamera::beginCameraDebug() {
    bool debug = isCameraDebug();
    setMouseExclusive(!debug);
    if (!debug)
        return;
    if (++theDebug.depth > 1)
        std::printf("WARNING: eGameCamera::beginCameraDebug(): ( _debugDepth > 1 )\n");
    DebugPose now{_localSRP.position, _forward, _up, _right};
    if (!theDebug.captured) {
        theDebug.captured = true;
        theDebug.hidden = now;
    }
    theDebug.visible = now;
    _localSRP.position = theDebug.hidden.position;
    _forward = theDebug.hidden.forward;
    _up = theDebug.hidden.up;
    _right = theDebug.hidden.right;
}

// Keeps the pose just computed as the hidden one and puts the free camera's back. If the mode was
// switched on after the matching begin, depth is still 0 and nothing is restored, because nothing
// was swapped.
void eGameCamera::endCameraDebug() {
    if (!isCameraDebug() || theDebug.depth <= 0)
        return;
    theDebug.hidden = DebugPose{_localSRP.position, _forward, _up, _right};
    _localSRP.position = theDebug.visible.position;
    _worldSRP.position = theDebug.visible.position;
    setViewDir(theDebug.visible.forward);
    // Written after setViewDir, so the saved vectors are the ones that remain whatever that call
    // does to the axes.
    _up = theDebug.visible.up;
    _right = theDebug.visible.right;
    --theDebug.depth;
}

eCameraCtrl* eGameCamera::getCameraCtrl() {
    return isCameraDebug() ? nullptr : &marker();
}

// Life cycle.

void eGameCamera::registerObject() {
    eCamera::registerObject();
    // Comes before buildIcon, which needs _iconBitmap to make its plane.
    loadMedia();
    if (!_iconLayerFound)
        buildIcon();
    eScene* scene = eScene::current();
    if (scene && getALBox()) {
        eRef<AxisListEntryRequest> request(new AxisListEntryRequest());
        request->owner = this;
        request->node = this;
        eBox3 box = getALBox()->getBox();
        const float bounds[6] = {box.minimum.x, box.minimum.y, box.minimum.z,
                                 box.maximum.x, box.maximum.y, box.maximum.z};
        std::copy(bounds, bounds + 6, request->bounds);
        scene->collisionMgr().addRequest(request.get());
    }
    // Only the shared values change here; a camera takes them up at its next applyNearFar, as in
    // resetCamera.
    theLevelNear = float(std::atof(materialMiscString("nearPlane", "16").c_str()));
    theLevelFar = float(std::atof(materialMiscString("farPlane", "110000").c_str()));
}

void eGameCamera::unregisterObject() {
    releaseIcon();
    eCamera::unregisterObject();
}

void eGameCamera::resetCamera() {
    beginCameraDebug();
    applyNearFar();
    _firstUpdate = true;
    _clock = 0.0f;
    _hintStack = {};
    _secondTargets = {};
    _iconFade = _iconTimer = 0.0f;
    _pendingController = _gameController = nullptr;
    _gameTarget = nullptr;
    _ringCount = _ringHead = 0;
    _kickDirection = ePoint3(0.0f, 0.0f, 0.0f);
    _kickVelocity = _kickOffset = 0.0f;
    for (int i = 0; i < SHAKE_SLOTS; ++i) {
        // Twice the duration marks the slot as finished for both tests: startShake finds it free
        // and applyShake skips it. Zero would start a shake instead.
        _shakeTimes[i] = 2.0f * _shakeDuration;
        _shakeAmplitudes[i] = 1.0f;
    }
    endCameraDebug();
}

void eGameCamera::restoreInitialState(eAnimate* animation) {
    eCamera::restoreInitialState(animation);
    beginCameraDebug();
    // Has to come before the loops below, which read the blend ring.
    switchToPendingController();
    _iconEnabled = true;
    clearSteering();
    _shakeController = _loadedShakeController;
    if (_ringCount > 0) {
        // All targets track their actors before the blends are evaluated, and endFrame waits until
        // that is done, hence two separate loops.
        for (int i = 0; i < _ringCount; ++i)
            if (eCameraTarget* target = entry(i).target)
                target->trackActor();
        evaluateBlends(0.0f, 1.0f);
        for (int i = 0; i < _ringCount; ++i)
            if (eCameraTarget* target = entry(i).target)
                target->endFrame();
    }
    endCameraDebug();
}

void eGameCamera::serialize(Archive& archive) {
    // Counts 3, 7, 11 and so on are odd and thus debug mode too, but there the observer part is
    // serialized directly, without the swap.
    if (getDebugKeyCount('*') % 4 == 3) {
        eObserver::serialize(archive);
        return;
    }
    beginCameraDebug();
    eCamera::serialize(archive);
    endCameraDebug();
}

// Script interface.

int eGameCamera::handleCameraMsg(eMsg* msg) {
    // Answers 1 for a message it knows, even when the parameter is missing or of the wrong type,
    // and -1 otherwise, which lets meta pass the message on.
    const eString& name = msg->name();
    static constexpr const char* BLENDS[] = {"blend_to_camera", "blend_to_camera_bidir_search",
                                             "blend_to_camera_fwd_search", "blend_to_camera_bkw_search"};
    static constexpr const char* CUTS[] = {"cut_to_camera", "cut_to_camera_bidir_search",
                                           "cut_to_camera_fwd_search", "cut_to_camera_bkw_search"};
    // The two tables run parallel, and the index is the mode handed to blendTo or cutTo, so the
    // order of the names matters.
    for (int mode = 0; mode < 4; ++mode) {
        if (name == BLENDS[mode] || name == CUTS[mode]) {
            // A camera hands itself over; the game camera never blends to itself.
            eCamera* camera = cameraOf(msg);
            if (camera && camera != this) {
                beginCameraDebug();
                if (name == BLENDS[mode])
                    blendTo(camera, mode);
                else
                    cutTo(camera, mode);
                endCameraDebug();
            }
            return 1;
        }
    }
    if (name == "cut_to_game_camera" || name == "blend_to_game_camera") {
        beginCameraDebug();
        if (name == "cut_to_game_camera" && (getSlaveCamera() || _ringCount > 1))
            cutTo(nullptr, 0);
        else if (name == "blend_to_game_camera" && getSlaveCamera())
            blendTo(nullptr, 0);
        endCameraDebug();
        return 1;
    }
    if (name == "look_at" || name == "look_at_nothing" || name == "look_at_zub") {
        std::printf("eGameCamera::setLookAtTarget(): deprecated.\n");
        return 1;
    }
    if (name == "enterCameraZone" || name == "leaveCameraZone" || name == "disableHintZone") {
        beginCameraDebug();
        if (name == "leaveCameraZone") {
            leaveHint(senderOf(msg));
        } else if (name == "disableHintZone") {
            disableHintZone();
        } else {
            eRefCounter* packet = parameterOf(msg);
            if (packet && packet->isKindOf(&eCameraZonePacket::typeInfo))
                enterHint(static_cast<eCameraZonePacket*>(packet), senderOf(msg));
        }
        endCameraDebug();
        return 1;
    }
    if (name == "shake") {
        eRefCounter* parameter = parameterOf(msg);
        // A triple gives a directed kick instead of a sampled shake: (0, 0, 1) becomes the
        // direction (0, 0, 5) at offset 1. A new kick replaces a running one.
        if (parameter && parameter->isKindOf(&eFloatTriple::typeInfo)) {
            _kickDirection = static_cast<eFloatTriple*>(parameter)->getValue() * 5.0f;
            _kickOffset = 1.0f;
            _kickVelocity = 0.0f;
            return 1;
        }
        float amplitude = 1.0f;
        if (parameter && parameter->isKindOf(&eFloat::typeInfo))
            amplitude = static_cast<eFloat*>(parameter)->getValue();
        // Called for its side effect: it fills _shakeController from the shared sample if nothing
        // has set one yet.
        loadedShake();
        startShake(amplitude, _shakeController);
        return 1;
    }
    if (name == "set2ndTarget") {
        eRefCounter* gadget = parameterOf(msg);
        if (gadget && gadget->isKindOf(&Gadget::typeInfo))
            _secondTargets.push_back(static_cast<Gadget*>(gadget));
        return 1;
    }
    if (name == "setDefaultNear") {
        setNear(16.0f);
        return 1;
    }
    if (name == "setNear") {
        eRefCounter* value = parameterOf(msg);
        if (value && value->isKindOf(&eFloat::typeInfo))
            setNear(static_cast<eFloat*>(value)->getValue());
        return 1;
    }
    if (name == "disableSteeringImpossibleIcon") {
        // The fade is cleared along with the flag, so the icon vanishes at once and does not
        // resume when enabled again.
        _iconFade = _iconTimer = _iconAlpha = 0.0f;
        _iconEnabled = false;
        if (_steeringIcon)
            _steeringIcon->setAlpha(0.0f);
        return 1;
    }
    if (name == "enableSteeringImpossibleIcon") {
        _iconEnabled = true;
        return 1;
    }
    return -1;
}

// A message for an instance is offered to the camera, then to its game target, then to the base
// class; the first answer other than -1 ends the search. Enumeration always continues into the
// base class, so its messages are listed as well.
int eGameCamera::meta(eObject* object, eMsg* msg) {
    if (!object && msg->name() == "parseOption") {
        eString option;
        if (optionText(msg, option) && std::strncmp(option.c_str(), "-fp=", 4) == 0) {
            // The number starts after the four characters of the prefix, so "-fp=50000" gives
            // 50000.
            theOptionFar = float(std::atof(option.c_str() + 4));
            return 1;
        }
        return eCamera::meta(object, msg);
    }
    if (!object || msg->name() == "enum") {
        if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
            auto* e = static_cast<eEnumMsg*>(msg);
            e->enumMessage("shake", nullptr);
            e->enumMessage("shake", &eFloat::typeInfo);
            e->enumMessage("shake", &eFloatTriple::typeInfo);
            e->enumMessage("enterCameraZone", &eCameraZonePacket::typeInfo);
            e->enumMessage("leaveCameraZone", nullptr);
            e->enumMessage("disableHintZone", nullptr);
            e->enumMessage("setDefaultNear", nullptr);
            e->enumMessage("setNear", &eFloat::typeInfo);
            e->enumMessage("cut_to_camera", &eCamera::typeInfo);
            e->enumMessage("disableSteeringImpossibleIcon", nullptr);
            e->enumMessage("enableSteeringImpossibleIcon", nullptr);
            enumNativeMethod<eGameCamera>(e, "getSlaveCamera", &eGameCamera::getSlaveCamera, ST_OBJECT, {});
        }
        return eCamera::meta(object, msg);
    }
    auto* camera = static_cast<eGameCamera*>(object);
    int answer = camera->handleCameraMsg(msg);
    if (answer != -1)
        return answer;
    if (camera->_gameController && camera->_gameTarget) {
        answer = camera->_gameTarget->handleMsg(msg);
        if (answer != -1)
            return answer;
    }
    return eCamera::meta(object, msg);
}
