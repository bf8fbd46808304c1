/*
 * Turns a view's position, angles and lens settings into the projection, view transform and
 * culling planes of a draw context. setViewAngles is the central step: rotateBy and setViewDir
 * both end in it, and it rebuilds the direction vectors and the node's rotation together.
 * updateFrame lets the camera controller act before the transform update, and setupView reads
 * whatever state is current. The facing rotations are computed on request and kept until
 * updateFrame or setViewAngles clears their flags.
 */
#include "engine/scene/core/observer.h"

#include "engine/anim/animate.h"
#include "engine/scene/core/camera_ctrl.h"
#include "engine/scene/core/scene_draw.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/msg.h"
#include "lang/registration.h"

#include <chrono>
#include <cmath>

E_TABLE_CLASS_RECORD(eObserver, eTransform, eCreate<eObserver>, eObserver::meta);

namespace {

// Shared by every observer, so it holds the time of whichever controller update ran last; a frozen
// animation leaves the old reading in place.
float cameraUpdateSeconds = 0.0f;

constexpr float DEGREES_PER_RADIAN = 57.2957763671875f;
// Pixels from the viewport's centre that the guard band reaches.
constexpr float GUARD_BAND_PIXELS = 1500.0f;

std::int32_t angle16(float degrees) {
    // A full turn is 65536 units, so 90 degrees gives 16384; the cast drops the fraction toward
    // zero.
    return std::int32_t(degrees * 182.04445f);
}

// The four side planes of a perspective view with half angles v (vertical) and h (horizontal).
void perspectiveSides(ePlane* planes, float v, float h) {
    // Normals point into the view, and a point is inside when normal·p + d >= 0, looking along -z.
    // With v at 45 degrees, (0, -1, -1) lies exactly on this plane. The order must match the plane
    // enum.
    planes[0] = ePlane(ePoint3(0.0f, std::cos(v), -std::sin(v)), 0.0f);
    planes[1] = ePlane(ePoint3(0.0f, -std::cos(v), -std::sin(v)), 0.0f);
    planes[2] = ePlane(ePoint3(std::cos(h), 0.0f, -std::sin(h)), 0.0f);
    planes[3] = ePlane(ePoint3(-std::cos(h), 0.0f, -std::sin(h)), 0.0f);
}

// Orthographic sides at y = +-vertical and x = +-horizontal.
void orthoSides(ePlane* planes, float vertical, float horizontal) {
    planes[0] = ePlane(ePoint3(0.0f, 1.0f, 0.0f), vertical);
    planes[1] = ePlane(ePoint3(0.0f, -1.0f, 0.0f), vertical);
    planes[2] = ePlane(ePoint3(1.0f, 0.0f, 0.0f), horizontal);
    planes[3] = ePlane(ePoint3(-1.0f, 0.0f, 0.0f), horizontal);
}

} // namespace

eObserver::eObserver() : eObserver(ePoint3(0.0f, 0.0f, 0.0f), 0.0f, 0.0f) {}

eObserver::eObserver(const ePoint3& position, float pitch, float heading) {
    setName(eString("Observer"));
    _localSRP.position = position;
    setViewAngles(pitch, heading);
    setOrtho(-200.0f, 200.0f, -200.0f, 200.0f);
    setNearFar(32.0f, 220000.0f);
    // Has to follow setOrtho: both write the projection switch, and this later call leaves a new
    // observer in perspective with the box merely stored.
    setFov(75.0f);
    _lookAtMode = false;
    _lookAtPoint = ePoint3(0.0f, 0.0f, 0.0f);
    setFlags(NO_VFC | DRAW_PASS_3, true);
    setVisible(true);
}

eObserver::eObserver(const eString& name, eGroup* parent) : eObserver() {
    setName(name);
    if (parent)
        parent->attachChild(this, -1);
}

eObserver::eObserver(const eObserver& source, eCloner& cloner)
    : eTransform(source, cloner), _lookAtMode(source._lookAtMode), _lookAtPoint(source._lookAtPoint),
      _ortho(source._ortho), _orthoRight(source._orthoRight), _orthoLeft(source._orthoLeft),
      _orthoBottom(source._orthoBottom), _orthoTop(source._orthoTop), _fov(source._fov),
      _zNear(source._zNear), _zFar(source._zFar), _forward(source._forward), _up(source._up),
      _right(source._right), _pitch(source._pitch), _heading(source._heading) {
    if (source._cameraCtrl)
        _cameraCtrl = cloner.clone(source._cameraCtrl);
}

eObserver::~eObserver() = default;

void eObserver::serialize(Archive& archive) {
    int v = archive.version();
    bool quick = archive.stateOnly();
    // State-only archives take the older branch at any version and skip the node part; a full
    // archive at version 100 holds the node, both transforms and the controller reference.
    if (v >= 154 && !quick) {
        eTransform::serialize(archive);
    } else {
        if (v >= 20 && !quick)
            eNode::serialize(archive);
        _localSRP.serialize(archive);
        _worldSRP.serialize(archive);
        if (archive.isReading())
            _prevWorldSRP = _worldSRP;
        if (v > 65)
            archive.serializeRef(_srpCtrl);
    }
    archive.serialize(_ortho);
    archive.serialize(_orthoRight);
    archive.serialize(_orthoLeft);
    archive.serialize(_orthoBottom);
    archive.serialize(_orthoTop);
    archive.serialize(_fov);
    // The stored distances are not taken: the observer keeps its own.
    float zNear = _zNear;
    // When writing, these locals carry the live distances; when reading, they only move the
    // archive past the two slots.
    float zFar = _zFar;
    archive.serialize(zNear);
    archive.serialize(zFar);
    archive.serializePoint3(_forward);
    archive.serializePoint3(_up);
    archive.serializePoint3(_right);
    archive.serialize(_pitch);
    archive.serialize(_heading);
    if (v >= 19)
        archive.serialize(_lookAtMode);
    else if (archive.isReading())
        _lookAtMode = false;
    if (v >= 24)
        archive.serializeRef(_cameraCtrl);
}

void eObserver::updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                            bool parentMoved) {
    // A controller may turn the node without going through setViewAngles, so the cached rotations
    // must not outlive the frame.
    setFlags(UPRIGHT_FACING_VALID | FULL_FACING_VALID, false);
    if (!animation || !animation->isFrozen()) {
        auto start = std::chrono::steady_clock::now();
        updateCtrl(step, time);
        cameraUpdateSeconds = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
    }
    eTransform::updateFrame(animation, step, time, parentWorld, parentMoved);
}

void eObserver::setCameraCtrl(eCameraCtrl* ctrl) {
    if (ctrl)
        _cameraCtrl = ctrl;
}

void eObserver::removeCameraCtrl() {
    _cameraCtrl = nullptr;
}

eCameraCtrl* eObserver::getCameraCtrl() {
    return _cameraCtrl;
}

void eObserver::ctrlNotify(std::int32_t) {}

bool eObserver::hasActiveCtrl() {
    return false;
}

int eObserver::getActiveCtrlState() {
    return 0;
}

bool eObserver::updateCtrl(float step, float time) {
    if (_cameraCtrl)
        _cameraCtrl->evaluate(this, step, time);
    return false;
}

void eObserver::resetCtrl() {}

void eObserver::setFov(float degrees) {
    _fov = degrees;
    _ortho = false;
}

void eObserver::setNearFar(float nearDistance, float farDistance) {
    _zNear = nearDistance;
    _zFar = farDistance;
}

void eObserver::setOrtho(float left, float right, float bottom, float top) {
    _orthoLeft = left;
    _orthoRight = right;
    _orthoBottom = bottom;
    _orthoTop = top;
    _ortho = true;
}

void eObserver::setViewAngles(float pitch, float heading) {
    _pitch = pitch;
    _heading = heading;
    // The left factor acts first: pitch about X, then heading about Z, which keeps _right
    // horizontal.
    eQuat qP = eQuat::fromAxisAngle16(ePoint3(1.0f, 0.0f, 0.0f), angle16(pitch));
    eQuat qH = eQuat::fromAxisAngle16(ePoint3(0.0f, 0.0f, 1.0f), angle16(heading));
    eQuat qV = qP * qH;
    _right = qV.rotate(ePoint3(1.0f, 0.0f, 0.0f));
    _forward = qV.rotate(ePoint3(0.0f, 1.0f, 0.0f));
    _up = qV.rotate(ePoint3(0.0f, 0.0f, 1.0f));
    // A quarter turn back about the view's own right axis makes the node's rotation a camera
    // frame: local Y along _up and local -Z along _forward.
    eQuat qT = eQuat::fromAxisAngle16(_right, -16384);
    _localSRP.rotation = qV * qT;
    setFlags(UPRIGHT_FACING_VALID | FULL_FACING_VALID, false);
}

void eObserver::rotateBy(float dPitch, float dHeading) {
    // setViewAngles does not clamp, so the limit is applied here: pitch 80 plus 20 becomes 89, and
    // heading 350 plus 20 becomes 10.
    float pitch = std::fmax(-89.0f, std::fmin(89.0f, _pitch + dPitch));
    float heading = std::fmod(_heading + dHeading, 360.0f);
    setViewAngles(pitch, heading);
}

void eObserver::setViewDir(const ePoint3& v) {
    float length = v.length();
    // Written as a negated test so that a NaN length is turned away along with zero.
    if (!(length > 0.0f))
        return;
    // Looking down gives a positive pitch: (0, 1, -1) yields pitch 45 and heading 0, while (1, 0,
    // 0) yields pitch 0 and heading 90.
    float pitch = -std::asin(v.z / length) * DEGREES_PER_RADIAN;
    float heading = std::atan2(v.x, v.y) * DEGREES_PER_RADIAN;
    setViewAngles(pitch, heading);
    // Must come after setViewAngles, which has just written a unit vector here.
    _forward = v;
}

void eObserver::setupView(eSceneDraw* context) {
    ePoint3& position = _localSRP.position;
    if (_lookAtMode) {
        // Keeps the distance to the point and swings the observer behind it: from (0, -100, 0),
        // with the point at the origin and _forward +X, the position becomes (-100, 0, 0).
        float distance = (position - _lookAtPoint).length();
        position = _lookAtPoint - _forward * distance;
    }

    float aspect = context->viewportAspect();
    float shaped = aspect * context->viewAspectScale();
    if (_ortho)
        context->setOrthographicProjection(-_orthoTop * shaped, _orthoTop * shaped, -_orthoTop, _orthoTop,
                                           _zNear, _zFar);
    else
        context->setPerspectiveProjection(_fov, shaped, _zNear, _zFar);
    context->lookAt(position, position + _forward * 1024.0f, _up);

    float h = float(context->viewportHeight());
    float w = float(context->viewportWidth());
    if (_ortho) {
        float t = _orthoTop;
        orthoSides(_planes, t, t * aspect);
        // The band's pixels are scaled to view units: top 200 in a viewport 600 high gives 200 *
        // 1500 / 300 = 1000.
        orthoSides(_planes + GUARD_BOTTOM, t * GUARD_BAND_PIXELS / (h * 0.5f),
                   t * aspect * GUARD_BAND_PIXELS / (w * 0.5f));
    } else {
        float hv = _fov * 0.017453292f * 0.5f;
        // Screen distance grows with the tangent, so the aspect scales tangents, not angles: a 90
        // degree field with shaped 1.5 gives atan(1.5), about 56.3 degrees.
        float hh = std::atan(shaped * std::tan(hv));
        perspectiveSides(_planes, hv, hh);
        float gv = std::atan(std::tan(hv) * GUARD_BAND_PIXELS / (h * 0.5f));
        float gh = std::atan(std::tan(hh) * GUARD_BAND_PIXELS / (w * 0.5f));
        perspectiveSides(_planes + GUARD_BOTTOM, gv, gh);
        float yScale = 1.0f / std::tan(hv);
        _projection = eMatrix4{};
        _projection.m[0] = yScale / shaped;
        _projection.m[5] = yScale;
        // With the -1 in m[11], w becomes the distance ahead, and depth runs from 0 at _zNear to 1
        // at _zFar.
        _projection.m[10] = _zFar / (_zNear - _zFar);
        _projection.m[11] = -1.0f;
        _projection.m[14] = _zNear * _zFar / (_zNear - _zFar);
    }
    _planes[NEAR] = ePlane(ePoint3(0.0f, 0.0f, -1.0f), -_zNear);
    _planes[FAR] = ePlane(ePoint3(0.0f, 0.0f, 1.0f), _zFar);
    context->setViewPlanes(_planes, _planes + GUARD_BOTTOM);
}

eQuat eObserver::getUprightFacingRotation() {
    if (!hasFlags(UPRIGHT_FACING_VALID)) {
        // Local X is the view's right vector, which pitch leaves unchanged, so only heading
        // counts. At heading 0 it is +X: atan2(1, 0) is a quarter turn, and the added 16384 makes
        // it half a turn.
        ePoint3 v = _localSRP.rotation.rotate(ePoint3(1.0f, 0.0f, 0.0f));
        std::int32_t angle = 16384 + std::int32_t(std::atan2(v.x, v.y) * 10430.378f);
        _uprightFacing = eQuat::fromAxisAngle16(ePoint3(0.0f, 0.0f, 1.0f), angle);
        setFlags(UPRIGHT_FACING_VALID, true);
    }
    return _uprightFacing;
}

eQuat eObserver::getFullFacingRotation() {
    if (!hasFlags(FULL_FACING_VALID)) {
        // Cancels the quarter turn setViewAngles put into the rotation, leaving the plain pitch
        // and heading orientation.
        _fullFacing = eQuat::fromAxisAngle16(ePoint3(1.0f, 0.0f, 0.0f), 16384) * _localSRP.rotation;
        setFlags(FULL_FACING_VALID, true);
    }
    return _fullFacing;
}

bool eObserver::cutView(float&, ePoint3&, ePoint3&) {
    return false;
}

void eObserver::cutToCamera(eObject* object) {
    // Only a camera says where to cut to; anything else is ignored.
    if (!object || !object->isKindOf(&eObserver::typeInfo))
        return;
    float fovY = 0.0f;
    ePoint3 from;
    ePoint3 direction;
    if (!static_cast<eObserver*>(object)->cutView(fovY, from, direction))
        return;
    // cutView answers in radians while setFov takes degrees; the call also puts an orthographic
    // observer into perspective.
    setFov(fovY * DEGREES_PER_RADIAN);
    _localSRP.position = from;
    setViewDir(direction);
}

int eObserver::meta(eObject* object, eMsg* msg) {
    if (object && msg->isKindOf(&eRefMsg::typeInfo) && msg->name() == "cut_to_camera") {
        eRefCounter* camera = static_cast<eRefMsg*>(msg)->object();
        static_cast<eObserver*>(object)->cutToCamera(camera);
    }
    return eTransform::meta(object, msg);
}

float eObserver::lastCameraUpdateSeconds() noexcept {
    return cameraUpdateSeconds;
}
