// The follow camera's subjective view (the camera moves into the actor's eyes, optionally behind
// binoculars with their own zoom) and the test camera, an experimental follow mode with a damped
// yaw filter and a spring on the distance.
#include "engine/scene/nodes/tracer.h"
#include "gadgets/camera/binoculars.h"
#include "gadgets/camera/follow_camera.h"
#include "gadgets/camera/game_camera.h"
#include "lang/math/euler.h"
#include "lang/math/geometry.h"
#include "lang/math/matrix4.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/state.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr float PI = 3.14159265f;
// Leaving the view, the binoculars close below this progress and the rider reappears below the
// next one.
constexpr float OVERLAY_CLOSE_PROGRESS = 20.0f;
constexpr float OWNER_SHOW_PROGRESS = 3.0f;
// The test camera measures from this height above the actor.
constexpr float TEST_EYE_HEIGHT = 170.0f;
constexpr int TEST_TRACE_KIND = 184;

// The dead band of 0.001 around zero gives 0, which switches off the quadratic terms that use this
// sign when their value is negligible.
float sgn(float value) {
    if (std::fabs(value) < 0.001f)
        return 0.0f;
    return value > 0.0f ? 1.0f : -1.0f;
}

float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

// Headings are measured from +y toward +x, so (0, 1) gives 0 and (1, 0) gives a quarter turn.
// rotateHeading follows the same sense.
float headingOf(const ePoint3& v) {
    return std::atan2(v.x, v.y);
}

// The result lies between -PI and PI, which makes a difference of headings the shorter way round:
// 270 degrees becomes -90.
float wrapPi(float a) {
    return std::remainder(a, 2.0f * PI);
}

// Adds a to headingOf(v) and keeps the length and z: (0, 1) turned by a quarter becomes (1, 0).
// Both results are computed before v is written, since each needs the old x and y.
void rotateHeading(ePoint3& v, float a) {
    float c = std::cos(a);
    float s = std::sin(a);
    float x = c * v.x + s * v.y;
    float y = c * v.y - s * v.x;
    v.x = x;
    v.y = y;
}

bool stateIsMount(const State* state) {
    if (!state)
        return false;
    const char* name = state->name().c_str();
    return std::strcmp(name, "mount") == 0 || std::strcmp(name, "mountRight") == 0;
}

} // namespace

// ---- Subjective view ----

eBinoculars* eFollowCameraCtrl::binoculars() const {
    // The property accepts any gadget, so the class is checked before the cast.
    if (svBinoculars && svBinoculars->isKindOf(&eBinoculars::typeInfo))
        return static_cast<eBinoculars*>(svBinoculars);
    return nullptr;
}

// With binoculars assigned, showing and hiding goes through them, and the actor's own visibility
// is touched only without them.
void eFollowCameraCtrl::setOwnerShown(bool shown) {
    _ownerShown = shown;
    if (eBinoculars* glasses = binoculars()) {
        if (shown)
            glasses->showOwner();
        else
            glasses->hideOwner();
    } else if (Actor* actor = owner()) {
        actor->setVisible(shown);
    }
}

void eFollowCameraCtrl::faceAwayFromView(const ePoint3& view) {
    Actor* actor = owner();
    if (!actor)
        return;
    // The actor's back is its +y: it faces along the view when its back points against it.
    float heading = std::atan2(-view.x, -view.y);
    eQuat rotation = eQuat::fromAxisAngle(ePoint3(0.0f, 0.0f, 1.0f), heading);
    const eSRP& local = actor->getLocalSRP();
    // Scale and position are kept, but the whole rotation is replaced by a turn about z, so a tilt
    // the actor had is lost.
    actor->setSRP(eSRP(local.scale, rotation, local.position));
    actor->updateWorldSRP();
}

// Moves _svProgress between 0 and svInterpTotal and fires the side effects as it crosses their
// thresholds. A refused request is treated like no request: a view already entered runs backwards
// instead of being cut off.
void eFollowCameraCtrl::stepSubjectiveView(float step, bool request) {
    if (step == 0.0f)
        return;
    bool wanted = request && forceSubjectiveView && _subjectiveEnabled && !_secondTargetLock &&
                  !(_gameCamera && _gameCamera->getSlaveCamera());
    if (wanted) {
        // Progress of exactly zero marks the entry, so the pitch sum, zoom and begin message are
        // set up before the first step is added.
        if (_svProgress == 0.0f) {
            _svPitchSum = 0.0f;
            _subjectiveFov = initialSubjectiveViewFov > 0.0f ? initialSubjectiveViewFov : _normalFov;
            if (owner())
                sendMsg(owner(), "beginSubjectiveView");
        }
        _svProgress = std::min(_svProgress + step, svInterpTotal);
        if (_svProgress > svToggleTime) {
            if (_ownerShown)
                setOwnerShown(false);
            if (!_overlayOpen) {
                _overlayOpen = true;
                if (eBinoculars* glasses = binoculars())
                    glasses->openOverlay();
            }
        }
    } else if (_svProgress > 0.0f) {
        // Clamping to exactly zero is what lets the equality test below detect the end of the
        // view.
        _svProgress = std::max(_svProgress - step, 0.0f);
        if (_svProgress == 0.0f) {
            if (owner())
                sendMsg(owner(), "endSubjectiveView");
            _currentFov = _normalFov;
            if (eBinoculars* glasses = binoculars())
                glasses->resetOverlay();
            _overlayOpen = false;
        }
        // If one step went straight to zero, the reset above has already cleared _overlayOpen, so
        // the overlay is not closed a second time.
        if (_svProgress < OVERLAY_CLOSE_PROGRESS && _overlayOpen) {
            _overlayOpen = false;
            if (eBinoculars* glasses = binoculars())
                glasses->closeOverlay();
        }
        if (_svProgress < OWNER_SHOW_PROGRESS && !_ownerShown) {
            setOwnerShown(true);
            // The rider faces where the player looked, unless that was straight up or down.
            ePoint3 view = _gameCamera ? _gameCamera->getForward() : ePoint3(0.0f, 0.0f, 0.0f);
            if (_gameCamera && std::fabs(std::fabs(view.z) - 1.0f) > 0.001f)
                faceAwayFromView(view);
        }
    }
    // 1 means the ordinary follow view and 0 the actor's eyes. The default also covers a total of
    // zero, which would otherwise divide by zero.
    _thirdPersonFactor = 1.0f;
    if (svInterpTotal > 0.0f)
        _thirdPersonFactor =
            1.0f - easeInOut(_svProgress / svInterpTotal, svEaseFrom * 0.2f, svEaseTo * 0.2f);
}

// Drops the view at once, without running progress back. With notify the actor and the binoculars
// are restored first, while the old flags still tell what needs undoing; without it the flags are
// just reset.
void eFollowCameraCtrl::leaveSubjectiveView(bool notify) {
    if (notify) {
        if (_svProgress > 0.0f && owner())
            sendMsg(owner(), "endSubjectiveView");
        if (!_ownerShown)
            setOwnerShown(true);
        if (_overlayOpen) {
            if (eBinoculars* glasses = binoculars())
                glasses->resetOverlay();
            _currentFov = _normalFov;
        }
    }
    _svProgress = 0.0f;
    _ownerShown = true;
    _overlayOpen = false;
    _thirdPersonFactor = 1.0f;
}

void eFollowCameraCtrl::fitTargetInView(eGameCamera* camera, const ePoint3& lookAt, float roll) {
    if (testCamera) {
        fitTestCamera(camera, roll);
        _updatedThisFrame = false;
        return;
    }
    ePoint3 at = lookAt;
    if (_precipiceLock) {
        at.x = _precipicePoint.x;
        at.y = _precipicePoint.y;
    }
    // A controller the game camera no longer updates still leaves the view.
    if (!_updatedThisFrame)
        stepSubjectiveView(_step, false);
    // The base class must orient the camera first, because the blend below starts from the
    // camera's resulting forward direction.
    eCameraTarget::fitTargetInView(camera, at, roll);
    if (_svProgress > 0.0f && camera) {
        float f = _thirdPersonFactor;
        float d = (at - _computed).length();
        ePoint3 dir = camera->getForward();
        float length = dir.length();
        if (length > 0.0f)
            dir = dir / length;
        // Fully in third person the base view's elevation is used; fully subjective, the
        // accumulated stick pitch takes over. A sum of 200 there gives atan2(200, 200), or 45
        // degrees up.
        float elevation =
            lerp(std::asin(std::clamp(dir.z, -1.0f, 1.0f)), std::atan2(_svPitchSum, 200.0f), 1.0f - f);
        float flat = std::hypot(dir.x, dir.y);
        // Only the elevation is replaced and the heading stays. A vertical direction has no
        // heading to keep, so it is left as it is.
        if (flat > 0.0f)
            dir = ePoint3(dir.x / flat * std::cos(elevation), dir.y / flat * std::cos(elevation),
                          std::sin(elevation));
        float eyeHeight = at.z - offsetZ.get() + svOffsetZ;
        // Horizontally the eye slides along the view line: at factor 1 it lies the full distance d
        // behind the target along dir, at 0.5 half of it, and at 0 right over the target. Height
        // blends separately.
        ePoint3 eye(at.x - dir.x * d * f, at.y - dir.y * d * f,
                    lerp(_computed.z, eyeHeight, easeInOut(1.0f - f, 0.5f, 1.0f)));
        camera->lookAlong(dir, roll);
        camera->setPosition(eye);
    }
    // Cleared at the end so that a further call without an updateFollow in between steps the
    // subjective view out.
    _updatedThisFrame = false;
}

// ---- Test camera ----

void eFollowCameraCtrl::resetTestCamera() {
    // 350 is also the distance at which fitTestCamera's distance-dependent lift is zero.
    _testSpringDistance = 350.0f;
    _testSpringSpeed = 0.0f;
    _testYawRate = 0.0f;
    _testSmooth = 0.0f;
    _testSpring = 0.0f;
    _testSpringVelocity = 0.0f;
    _testActorRotation = actorRotation();
    _testMountPosition = actorPosition();
    _testState = nullptr;
    _testStateTime = 0.0f;
}

bool eFollowCameraCtrl::isMounting() const {
    Actor* actor = owner();
    return actor && stateIsMount(actor->innermostState());
}

void eFollowCameraCtrl::testCameraHeading(FollowStep& s, ePoint3& w) {
    const float dt = s.dt;
    Actor* actor = owner();
    const State* state = actor ? actor->innermostState() : nullptr;
    // A change of state restarts the clock that fitTestCamera uses to raise its aim.
    if (state != _testState) {
        _testState = state;
        _testStateTime = 0.0f;
    }
    _testStateTime += dt;
    const bool mounting = stateIsMount(state);
    // While mounting, the last rotation and position from before the mount are held, so the mount
    // animation does not swing the camera.
    if (!mounting) {
        _testActorRotation = actorRotation();
        _testMountPosition = actorPosition();
    }
    const eQuat r = _testActorRotation;

    eEuler angles{0.0f, 0.0f, 0.0f, EULER_ORDER_YXZ_NEGATED};
    eulerFromMatrix(angles, eMatrix4::fromQuat(r * _testTargetRotation.inverse()));
    // The engine's axis order negates its angles; turned back, a is how far the actor's heading
    // leads the reference, which the yaw rate below then closes (taken as it comes, the filter
    // would turn away from the actor).
    const float a = -angles.a2;
    // Squaring while keeping the sign makes small errors gentle: 0.5 radians counts as 0.25 and
    // 0.1 as 0.01. During a mount the error is linear, a fifth of the angle.
    const float error = mounting ? a / 5.0f : sgn(a) * a * a;

    // A spring that settles at -1 while the actor walks backwards widens the filter's gain.
    float rest = 0.0f;
    if (!mounting && actor && r.inverse().rotate(actor->motionVector).y > 0.0f)
        rest = -1.0f;
    float v = _testSpringVelocity;
    // Velocity is updated before position, and is braked by a linear and a quadratic drag besides
    // the spring's pull toward rest.
    v += dt * (-0.1f * (_testSpring - rest) - 0.004f * sgn(v) * v * v - 0.4f * v);
    _testSpringVelocity = v;
    _testSpring += dt * v;
    // This settles where its square over 25 balances the spring: for a spring at -1 that is -5,
    // which raises the gain below from 0.2 to 1.
    _testSmooth += dt * (_testSpring - sgn(_testSmooth) * _testSmooth * _testSmooth / 25.0f);

    const float gain = 0.2f + 0.8f * std::fabs(_testSmooth) / 5.0f;
    // The damping factor 2 * sqrt(gain) is the critical value for a linear spring of stiffness
    // gain, so it has to follow the gain as that changes.
    _testYawRate += dt * (gain * error - 2.0f * std::sqrt(gain) * _testYawRate);
    // One Euler step of the quaternion's rate of change, half the rate times the rotation. The
    // addition changes the quaternion's length, hence the normalisation after it.
    eQuat turn = quatTimesVector(_testTargetRotation, ePoint3(0.0f, 0.0f, _testYawRate));
    eQuat& q = _testTargetRotation;
    q = eQuat(q.x + 0.5f * dt * turn.x, q.y + 0.5f * dt * turn.y, q.z + 0.5f * dt * turn.z,
              q.w + 0.5f * dt * turn.w);
    q.normalize();

    // The offset follows the filtered rotation by a share that depends on dt. The outer wrap picks
    // the shorter way, and the turn is added to turnSum for the collision.
    float delta = easeOutPow(propFactorCtrl, dt) * wrapPi(wrapPi(quatYaw(q)) - headingOf(w));
    rotateHeading(w, delta);
    _collisionState.turnSum += delta;
}

ePoint3 eFollowCameraCtrl::testCameraDistance(const ePoint3& candidate) {
    const float dt = _step;
    ePoint3 from = actorPosition() + ePoint3(0.0f, 0.0f, TEST_EYE_HEIGHT);
    ePoint3 goal = candidate;
    ePoint3 toGoal = goal - from;
    float reach = toGoal.length();
    if (reach > 0.0f) {
        if (eALBox* box = traceBox()) {
            eClosestDistanceTracer tracer(TEST_TRACE_KIND);
            float hit = tracer.traceDistance(box, from, goal);
            // A hit pulls the goal in along the ray: at reach 400 and hit 100 it lands a quarter
            // of the way out. Without a box the goal stays as it was.
            if (hit < reach) {
                goal = from + toGoal * (hit / reach);
                reach = hit;
            }
        }
    }
    // A critically damped spring run at half the time step; it follows the free distance instead
    // of jumping when an obstacle appears.
    _testSpringSpeed += dt * (reach - _testSpringDistance - 2.0f * _testSpringSpeed) * 0.5f;
    // The limits are uneven on purpose of direction: the distance may shrink at up to 60 but grow
    // at no more than 20.
    _testSpringSpeed = std::clamp(_testSpringSpeed, -60.0f, 20.0f);
    _testSpringDistance += dt * _testSpringSpeed * 0.5f;
    // When goal and start coincide there is no direction to normalise, so +y is used.
    ePoint3 direction = reach > 0.0f ? (goal - from) / reach : ePoint3(0.0f, 1.0f, 0.0f);
    return from + direction * _testSpringDistance;
}

// Turns the camera toward the actor and leaves its position alone. During a mount it aims at the
// position held by testCameraHeading.
void eFollowCameraCtrl::fitTestCamera(eGameCamera* camera, float roll) {
    if (!camera)
        return;
    ePoint3 at = isMounting() ? _testMountPosition : actorPosition();
    // At distance 350 in a fresh state the aim is 125 above the actor. At distance 250 after 50
    // time units it is 10 + 25 + 125 = 160; the state's share stops growing there.
    at.z += (350.0f - _testSpringDistance) / 10.0f + std::min(_testStateTime, 50.0f) * 0.5f + 125.0f;
    ePoint3 direction = at - camera->getPosition();
    float length = direction.length();
    if (length > 0.0f)
        camera->lookAlong(direction / length, roll);
}
