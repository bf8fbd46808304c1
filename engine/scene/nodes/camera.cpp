/*
 * Gives a scene observer a horizontal field of view, a look-at target and extra values, and lets
 * scripts cut or blend the view to it. On a frame update the observer part runs first, then the
 * two controllers are evaluated against the animation; getFovY and cutView turn the stored state
 * into a view on request. Apart from enumeration, a message goes first to the camera's controller,
 * then cuts and blends go to the current observer, and setTarget is handled here. The screen
 * aspect is one setting shared by all cameras.
 */
#include "engine/scene/nodes/camera.h"

#include "engine/anim/animate.h"
#include "engine/scene/core/camera_ctrl.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/nodes/path_cam_ctrl.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cmath>
#include <string_view>

E_TABLE_CLASS_RECORD(eCamera, eObserver, eCreate<eCamera>, eCamera::meta);

namespace {

float screenAspect = 4.0f / 3.0f;

// In radians, 75 degrees; the same value as the initializer of _fovX in the header, so keep the
// two in step.
constexpr float DEFAULT_FOV_X = 1.3089969f;

// The messages a camera hands to the application's observer as a reference to itself.
constexpr std::string_view CUTS_AND_BLENDS[] = {
    "blend_to_camera",
    "blend_to_camera_bidir_search",
    "blend_to_camera_fwd_search",
    "blend_to_camera_bkw_search",
    "cut_to_camera",
    "cut_to_camera_bidir_search",
    "cut_to_camera_fwd_search",
    "cut_to_camera_bkw_search",
};

} // namespace

// Passing data() as a C string works only because the table holds whole literals, which end in a
// null; a view cut from a longer string would not do.
bool eCamera::isCutOrBlend(const eString& name) {
    for (std::string_view candidate : CUTS_AND_BLENDS)
        if (name == candidate.data())
            return true;
    return false;
}

eCamera::eCamera() = default;

eCamera::eCamera(const eString& name) : eObserver(name) {}

// Both controllers are shared with the source, while the target goes through the cloner.
// _paramValue is not copied: it stays 0 until a controller is evaluated.
eCamera::eCamera(const eCamera& source, eCloner& cloner)
    : eObserver(source, cloner), _lookAtHero(source._lookAtHero), _fovCtrl(source._fovCtrl),
      _fovX(source._fovX), _paramCtrl(source._paramCtrl), _constrainFovX(source._constrainFovX) {
    if (source._cameraTarget)
        _cameraTarget = cloner.clone(source._cameraTarget);
    std::copy(source._cameraParams, source._cameraParams + 4, _cameraParams);
}

void eCamera::serialize(Archive& archive) {
    eObserver::serialize(archive);
    archive.serializeRef(_cameraTarget);
    archive.serializeRef(_fovCtrl);
    // The order 1, 3, 0, 2 is the archive format and must stay. With the default values the stream
    // holds 600, 200, 80, 0.
    archive.serialize(_cameraParams[1]);
    archive.serialize(_cameraParams[3]);
    archive.serialize(_cameraParams[0]);
    archive.serialize(_cameraParams[2]);
    archive.serialize(_lookAtHero);
    if (archive.version() >= 145) {
        archive.serializeRef(_paramCtrl);
        archive.serialize(_fovX);
    } else if (archive.isReading()) {
        // Older archives hold neither value, so reading one resets both instead of keeping what
        // the object had before.
        _paramCtrl = nullptr;
        _fovX = DEFAULT_FOV_X;
    }
    // A placed camera rides its path, if its animation gives it one, once the game camera hands
    // it a point to follow; the controller reads the path from the animation just read.
    if (archive.isReading() && !_cameraCtrl)
        _cameraCtrl = new ePathCamCtrl(this);
}

void eCamera::updateFrame(eAnimate* animation, float step, float time, const eSRP* parentWorld,
                          bool parentMoved) {
    eObserver::updateFrame(animation, step, time, parentWorld, parentMoved);
    // Without an animation there is nothing to evaluate against, so both values keep their last
    // state.
    if (!animation)
        return;
    if (_paramCtrl)
        _paramValue = _paramCtrl->evaluate(*animation);
    if (_fovCtrl)
        _fovX = _fovCtrl->evaluate(*animation);
}

void eCamera::restoreInitialState(eAnimate* animation) {
    eTransform::restoreInitialState(animation);
    // Unlike updateFrame, this clears the value to 0 when the controller or the animation is
    // missing; the field of view is kept in that case.
    _paramValue = _paramCtrl && animation ? _paramCtrl->evaluate(*animation) : 0.0f;
    if (_fovCtrl && animation)
        _fovX = _fovCtrl->evaluate(*animation);
}

void eCamera::ctrlNotify(std::int32_t value) {
    if (_cameraCtrl)
        _cameraCtrl->notify(value);
}

bool eCamera::updateCtrl(float, float) {
    return false;
}

// At the default 75 degrees and 4:3, tan(37.5°) = 0.767, divided by 1.333 gives 0.576, so the
// result is about 59.8 degrees. With the horizontal view held at 16:9 the divisor is 1.778 and the
// result falls to about 46.7.
float eCamera::getFovY() const {
    float a = _constrainFovX ? screenAspect : 1.3333334f;
    return 2.0f * std::atan(std::tan(_fovX / 2.0f) / a);
}

int eCamera::meta(eObject* object, eMsg* msg) {
    // Enumeration comes before the null check below, so the messages can be listed without a
    // camera.
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        for (const char* name :
             {"cut_to_game_camera", "blend_to_game_camera", "cut_to_camera", "blend_to_camera",
              "cut_to_camera_bidir_search", "blend_to_camera_bidir_search", "cut_to_camera_fwd_search",
              "blend_to_camera_fwd_search", "cut_to_camera_bkw_search", "blend_to_camera_bkw_search"})
            e->enumMessage(name, nullptr);
        e->enumMessage("setSideMoveLimits", &eFloatPair::typeInfo);
        e->enumMessage("setTarget", &eTransform::typeInfo);
        enumNativeMethod<eCamera>(e, "setConstrainFovX", &eCamera::setConstrainFovX, ST_VOID, {});
        enumNativeMethod<eCamera>(e, "setConstrainFovY", &eCamera::setConstrainFovY, ST_VOID, {});
        enumNativeMethod<eCamera>(e, "setLookAtHero", &eCamera::scriptSetLookAtHero, ST_VOID, {ST_BOOL});
        enumNativeMethod<eCamera>(e, "isLookAtHero", &eCamera::scriptIsLookAtHero, ST_BOOL, {});
        return eObserver::meta(object, msg);
    }
    if (!object)
        return eObserver::meta(object, msg);
    auto* camera = static_cast<eCamera*>(object);
    if (camera->_cameraCtrl) {
        // An answer of -1 means the controller did not take the message; any other answer ends the
        // handling here.
        int answer = camera->_cameraCtrl->handleMsg(msg);
        if (answer != -1)
            return answer;
    }
    // A camera that is itself the observer (a game camera) takes its cuts and blends itself: passing
    // them on would send them back to it without end.
    eObserver* observer = currentObserver();
    if (observer && observer != camera) {
        if (isCutOrBlend(msg->name())) {
            // The forwarded message keeps the name but carries this camera as its object, whatever
            // the incoming message carried.
            eRefMsg forwarded(msg->name(), camera);
            return camera->send(observer, &forwarded);
        }
        // These two name no camera to go to, so the message is passed on as it came.
        if (msg->name() == "cut_to_game_camera" || msg->name() == "blend_to_game_camera")
            return camera->send(observer, msg);
    }
    if (msg->name() == "setTarget") {
        // Looking at the hero ends even when the message brings no usable transform; the target is
        // then cleared to null.
        camera->_lookAtHero = false;
        eTransform* target = nullptr;
        if (msg->isKindOf(&eRefMsg::typeInfo)) {
            eRefCounter* node = static_cast<eRefMsg*>(msg)->object();
            if (node && node->isKindOf(&eTransform::typeInfo))
                target = static_cast<eTransform*>(node);
        }
        camera->_cameraTarget = target;
        return 1;
    }
    return eObserver::meta(object, msg);
}

bool eCamera::cutView(float& fovY, ePoint3& position, ePoint3& direction) {
    fovY = getFovY();
    position = _localSRP.position;
    direction = getForward();
    // A target overrides the forward direction: from (0, 0, 0) to a target at (0, 3, 4) the
    // direction is (0, 0.6, 0.8).
    if (eTransform* target = _cameraTarget) {
        direction = target->getWorldSRP().position - position;
        direction.normalize();
    }
    return true;
}

float cameraScreenAspect() noexcept {
    return screenAspect;
}

// The aspect must be above zero, since getFovY divides by it.
void setCameraScreenAspect(float aspect) noexcept {
    screenAspect = aspect;
}
