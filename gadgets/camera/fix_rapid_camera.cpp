/*
 * Keeps a camera animation from being shown part-way through a jump between two neighbouring grid
 * frames. The update evaluates the camera's transform at the grid frames on either side of the
 * current time, compares the two, and moves the clock to the nearer one if they differ too much.
 * It needs a camera, which both begin and end clear, so setCamera has to follow begin.
 */
#include "gadgets/camera/fix_rapid_camera.h"

#include "engine/anim/animate.h"
#include "engine/scene/nodes/camera.h"
#include "lang/math/print.h"
#include "lang/math/rotation.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cmath>
#include <iostream>

E_TABLE_CLASS_RECORD(eFixRapidCameraChanges, Gadget, eCreate<eFixRapidCameraChanges>,
                     eFixRapidCameraChanges::meta);

namespace {

// Shared by all instances; it only switches console output and leaves the outcome of the
// comparison alone.
bool theRtcDebug = false;

} // namespace

void setRtcDebug(bool on) noexcept {
    theRtcDebug = on;
}

bool isRtcDebug() noexcept {
    return theRtcDebug;
}

bool eFixRapidCameraChanges::isRapidChange(const eSRP& a, const eSRP& b) {
    const eRotation ra = eRotation::fromQuat(a.rotation);
    const eRotation rb = eRotation::fromQuat(b.rotation);
    // The factor is 360/65536, so a difference of 911 angle units, about 5.004 degrees, already
    // counts as rapid.
    const float angleDiffDegrees = float(ra.angle - rb.angle) * 0.0054931640625f;
    if (std::fabs(angleDiffDegrees) > 5.0f) {
        if (theRtcDebug)
            std::cout << "eFixRapidCameraChanges: rapid rotation angle change: angleDiffDegrees="
                      << angleDiffDegrees << "\n";
        return true;
    }
    const float rotDot = ra.axis.dot(rb.axis);
    // For unit axes 0.7 is a spread of roughly 45 degrees.
    if (std::fabs(rotDot) < 0.7f) {
        if (theRtcDebug)
            std::cout << "eFixRapidCameraChanges: rapid rotation axis change: rotDot=" << rotDot << "\n";
        return true;
    }
    if (rotDot < 0.99f && theRtcDebug) {
        std::cout << "eFixRapidCameraChanges: POSSIBLE rapid rotation axis change: rotDot=" << rotDot << "\n";
        std::cout << "eFixRapidCameraChanges: POSSIBLE rapid rotation axis change: ";
        printRotation(std::cout, ra) << " vs ";
        printRotation(std::cout, rb) << "\n";
    }
    const ePoint3 d = a.position - b.position;
    const float posDist = std::sqrt(d.dot(d));
    // A distance of exactly 10 still passes as smooth.
    if (posDist > 10.0f) {
        if (theRtcDebug)
            std::cout << "eFixRapidCameraChanges: rapid position change: posDist=" << posDist << "\n";
        return true;
    }
    if (posDist > 5.0f && theRtcDebug)
        std::cout << "eFixRapidCameraChanges: POSSIBLE rapid position change: posDist=" << posDist << "\n";
    return false;
}

eFixRapidCameraChanges::eFixRapidCameraChanges() = default;

eFixRapidCameraChanges::~eFixRapidCameraChanges() = default;

Actor* eFixRapidCameraChanges::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    _camera = nullptr;
    return result;
}

void eFixRapidCameraChanges::end(Actor* owner, State* state) {
    // The camera is a node of the scene: holding it past the state would keep it alive.
    _camera = nullptr;
    Gadget::end(owner, state);
}

void eFixRapidCameraChanges::setCamera(eCamera* camera) {
    _camera = camera;
}

int eFixRapidCameraChanges::effectiveStep() {
    if (step > 0)
        return step;
    // The grid divides by the step: a zero one would put the frame at NaN.
    if (step != _warnedStep) {
        // Remembering the rejected value keeps an unchanged bad step from warning again on every
        // update.
        _warnedStep = step;
        warningf("eFixRapidCameraChanges: step %d is not positive; 1 is used.", int(step));
    }
    return 1;
}

void eFixRapidCameraChanges::update(eAnimate* animation) {
    if (!_camera)
        return;
    eCtrl<eSRP>* ctrl = _camera->getSRPCtrl();
    if (!ctrl)
        return;
    // The owner's animation takes precedence; the argument serves only when there is no owner.
    eAnimate* clock = owner() ? owner()->animation() : animation;
    if (!clock)
        return;
    const float size = float(effectiveStep());
    ePlayRecord& record = clock->head();
    const float t = record.frame;
    const float t0 = size * std::floor(t / size);
    const float t1 = t0 + size;
    // The controller is evaluated through the clock, so the head frame is moved to each grid point
    // in turn and must be set again afterwards on both paths.
    record.frame = t0;
    const eSRP a = ctrl->evaluate(*clock);
    record.frame = t1;
    const eSRP b = ctrl->evaluate(*clock);
    // With step 1 and t = 12.3 the neighbours are 12 and 13: a rapid change leaves the clock at
    // 12, while 12.6 would go to 13. The midpoint 12.5 goes down to 12.
    if (isRapidChange(a, b))
        record.frame = t - t0 <= size / 2.0f ? t0 : t1;
    else
        record.frame = t;
}

int eFixRapidCameraChanges::meta(eObject* object, eMsg* msg) {
    using F = eFixRapidCameraChanges;
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumIntProp("step", propertyOffset(&F::step), 1);
        enumNativeMethod<F>(e, "setCamera", &F::setCamera, ST_VOID, {ST_NODE});
    }
    return Gadget::typeInfo.handler()(object, msg);
}
