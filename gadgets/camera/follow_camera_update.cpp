// The follow camera's per-update computation: the offset W from the target point is carried with
// the target, limited in how fast its heading turns, pulled toward the optimal R and H, steered by
// the stick, turned behind the target or toward a zone hint's point, and finally resolved against
// the level.
#include "engine/render/screen_text.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/camera_zone_packet.h"
#include "gadgets/camera/camera_gadgets.h"
#include "gadgets/camera/follow_camera.h"
#include "gadgets/camera/game_camera.h"
#include "gadgets/hero/strafe_physics.h"
#include "platform/debug_keys.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr float PI = 3.14159265f;
constexpr float DEGREES = 0.017453292f;
// Compared with the z of the floor normal, this makes a floor count as steep when it is tilted by
// more than 70 degrees from level.
constexpr float SIN_20 = 0.34202014f;
// The heading of the offset turns at most this much per time unit (5 degrees).
constexpr float TURN_LIMIT = 0.08726646f;
// A hint's point turns the heading at most this much per time unit (4 degrees).
constexpr float HINT_TURN = 0.06981317f;
// The subjective zoom keeps the field of view within these degrees.
constexpr float MIN_ZOOM_FOV = 5.0f;
constexpr float MAX_ZOOM_FOV = 75.0f;

float headingOf(const ePoint3& v) {
    return std::atan2(v.x, v.y);
}

// The result lies between -PI and PI, so a heading difference takes the shorter way round.
float wrapAngle(float a) {
    a = std::remainder(a, 2.0f * PI);
    return a;
}

// Adds a to the heading.
void rotateHeading(ePoint3& v, float a) {
    float c = std::cos(a);
    float s = std::sin(a);
    float x = c * v.x + s * v.y;
    float y = c * v.y - s * v.x;
    v.x = x;
    v.y = y;
}

float horizontalLength(const ePoint3& v) {
    return std::hypot(v.x, v.y);
}

// A zero vector is returned unchanged, so callers must not rely on unit length.
ePoint3 normalized(const ePoint3& v) {
    float length = v.length();
    return length > 0.0f ? v / length : v;
}

// Lands exactly on the goal instead of passing it: from 280 toward 300 by 6 gives 286, 292, 298,
// 300. updateFollow's equality test depends on that.
float moveToward(float value, float goal, float maxStep) {
    if (value < goal)
        return std::min(value + maxStep, goal);
    return std::max(value - maxStep, goal);
}

// A null object or one that is not a transform counts as lying at the world origin.
ePoint3 worldPositionOf(eObject* object) {
    if (object && object->isKindOf(&eTransform::typeInfo))
        return static_cast<eTransform*>(object)->getWorldSRP().position;
    return ePoint3(0.0f, 0.0f, 0.0f);
}

} // namespace

// Clears the flag that updateFollow sets and fitTargetInView reads to learn whether this
// controller was updated.
void eFollowCameraCtrl::trackActor() {
    _updatedThisFrame = false;
    eCameraTarget::trackActor();
}

// Turns by the clamped shorter difference and records it in turnSum. From 170 degrees toward -170
// the raw -340 wraps to 20, so a limit of 5 turns the offset by 5 through the half-turn seam.
void eFollowCameraCtrl::turnToward(ePoint3& w, float heading, float maxTurn) {
    float difference = std::clamp(wrapAngle(heading - headingOf(w)), -maxTurn, maxTurn);
    rotateHeading(w, difference);
    _collisionState.turnSum += difference;
}

// Computes the new camera position from the last one. The order of the steps matters: steering
// supplies rates and limits, the carried offset supplies the target point, and the turns then act
// on that offset before collision has the final word.
void eFollowCameraCtrl::updateFollow(float dt) {
    const ePoint3 k = _computed;
    // The sum must start at zero here, since the later steps add this update's turns to it.
    clearTurnSum(_collisionState);
    _updatedThisFrame = true;

    // Above a precipice the camera stays until the target comes back.
    const ePoint3 actor = _interpolatedActor;
    if (allowZLocking && k.z - actor.z > precipiceZLimit &&
        (_floorKind == -1 || std::fabs(_floorNormal.z) < SIN_20)) {
        // The target point is recorded once, when the lock begins; fitTargetInView keeps looking
        // at its x and y while the lock lasts.
        if (!_precipiceLock)
            getTargetPoint(_precipicePoint);
        _precipiceLock = true;
        // Returning here leaves the computed position, the previous target and the blends as they
        // were. _updatedThisFrame is already set, so the subjective view is not stepped out
        // meanwhile.
        return;
    }
    _precipiceLock = false;

    // Kept for fitTargetInView and testCameraDistance, which receive no time step of their own.
    _step = dt;
    stepHintFade(dt);
    updateCameraBox();
    // This runs before readSteering, which scales the stick by the subjective field of view.
    stepSubjectiveView(dt, true);

    // R and H blend toward their optimal values.
    bool autoTurnRunning = _autoElapsed < _autoDuration;
    if (_rhBlend || autoTurnRunning) {
        float r = optimalR();
        float h = optimalH();
        _currentR = moveToward(_currentR, r, rStep.get() * dt);
        _currentH = moveToward(_currentH, h, hStep.get() * dt);
        // Both values have to arrive before the blend ends. Until then stick pitch, zoom and back
        // propagation stay off.
        if (_currentR == r && _currentH == h)
            _rhBlend = false;
    }

    FollowStep s;
    s.dt = dt;
    s.k = k;
    readSteering(s);
    ePoint3 w = carryOffset(s);
    turnOffset(s, w);
    controlHeading(s, w);
    ePoint3 p = resolvePosition(s, w);

    // Stored only after the steps above, because carryOffset derives the target's motion from the
    // previous value.
    _previousTarget = s.q;
    _computed = p;
    if (isSubjectiveView()) {
        // Fully in the actor's eyes the zoom input narrows or widens the view.
        if (_thirdPersonFactor == 0.0f) {
            float zoom = _gameCamera ? _gameCamera->getZoomInput() : 0.0f;
            // Positive input narrows the view by half a degree per unit: 60 with input 1 becomes
            // 59.5.
            _subjectiveFov = std::clamp(_subjectiveFov - zoom * 0.5f, MIN_ZOOM_FOV, MAX_ZOOM_FOV);
        }
        // A linear mix by the third-person factor: with 75 normal and 45 subjective, a factor of
        // 0.5 gives 60.
        _currentFov = _subjectiveFov + (_normalFov - _subjectiveFov) * _thirdPersonFactor;
    } else {
        _currentFov = fov.get();
    }
    if (isDebugKeyToggled(')'))
        drawDebugTexts();
}

void eFollowCameraCtrl::drawDebugTexts() {
    // Left edge, counted up from the viewport's bottom.
    float h = _currentH - lookAtH;
    drawScreenTextf(0, 50, "cR: %.2f, cH: %.2f, targetDist: %.2f", double(_currentR), double(_currentH),
                    double(std::sqrt(_currentR * _currentR + h * h)));
    drawScreenTextf(0, 70, "oR: %.2f, oH: %.2f", double(optimalR()), double(optimalH()));
    drawScreenTextf(0, 90, "eye at (%7.2f, %7.2f, %7.2f)", double(_computed.x), double(_computed.y),
                    double(_computed.z));
}

// Takes the first active second target in list order that has a yawStep of exactly 1 and lies in
// range. It may switch off pitch steering and collision, so readSteering sets their defaults
// before calling it.
void eFollowCameraCtrl::snapToSecondTarget(FollowStep& s) {
    if (!_gameCamera)
        return;
    for (Gadget* gadget : _gameCamera->getSecondTargets()) {
        if (!gadget || !gadget->isKindOf(&eSecondCameraTarget::typeInfo))
            continue;
        auto* target = static_cast<eSecondCameraTarget*>(gadget);
        if (!target->active || target->yawStep.get() != 1.0f)
            continue;
        // Points from the second target to the actor. Used as the offset's heading it puts the
        // camera on the actor's far side, with both in line.
        ePoint3 away = _interpolatedActor - target->getTargetPoint();
        float d = away.length();
        if (!(target->deadZone < d && d < target->maxRange))
            continue;
        s.locked = true;
        s.lockedHeading = headingOf(away);
        if (!target->useCollision) {
            s.pitchSteering = false;
            s.collisionOn = false;
        }
        return;
    }
}

// Targets act one after another, each turning the heading its predecessor left. The result reports
// whether one was in range, even if its influence turned nothing.
bool eFollowCameraCtrl::turnTowardSecondTargets(FollowStep& s, ePoint3& w) {
    if (!_gameCamera)
        return false;
    bool inRange = false;
    for (Gadget* gadget : _gameCamera->getSecondTargets()) {
        if (!gadget || !gadget->isKindOf(&eSecondCameraTarget::typeInfo))
            continue;
        auto* target = static_cast<eSecondCameraTarget*>(gadget);
        if (!target->active)
            continue;
        ePoint3 away = _interpolatedActor - target->getTargetPoint();
        float d = away.length();
        if (!(target->deadZone < d && d < target->maxRange))
            continue;
        inRange = true;
        float value = target->yawStep.get();
        float influence = secondTargetInfluence.get();
        // With a value of 1 and full influence the limit is a whole turn, so the heading is
        // reached at once. A value of 0.1 allows 0.1 * PI, or 18 degrees, per time unit.
        float maxTurn = value == 1.0f ? influence * 2.0f * PI : influence * s.dt * value * PI;
        turnToward(w, headingOf(away), maxTurn);
    }
    return inRange;
}

void eFollowCameraCtrl::readSteering(FollowStep& s) {
    s.collisionOn = isCollisionActive();
    s.pitchSteering = true;
    snapToSecondTarget(s);

    // The stick, as the game camera hands it on.
    float yawInput = _gameCamera ? _gameCamera->getYawInput() : 0.0f;
    float pitchInput = _gameCamera ? _gameCamera->getPitchInput() : 0.0f;
    float zoomInput = _gameCamera ? _gameCamera->getZoomInput() : 0.0f;
    float scale = 1.0f;
    if (isSubjectiveView()) {
        // A narrower subjective view turns slower, so that the picture moves alike.
        s.steered = true;
        // The reference is half of 75 degrees, so a view of 75 gives a scale of 1 and one of 5
        // gives about 0.07.
        scale = std::sin(_subjectiveFov * DEGREES / 2.0f) / std::sin(37.5f * DEGREES);
    }
    s.headingRate = rsXDegsPerFrame * yawInput * scale;
    s.elevationRate = rsYDegsPerFrame * pitchInput * scale;
    s.lower = rsYMinPitch * DEGREES;
    s.upper = rsYMaxPitch * DEGREES;
    s.hintWithPoint = _hint && _hint->pointMode != 0;
    // A maximum of exactly 20 selects level limits: the camera may not rise above level unless a
    // hint's own pitch is higher, and the lower limit stretches down to that pitch if needed.
    s.levelLimit = rsYMaxPitch == 20.0f;
    if (s.levelLimit) {
        s.upper = 0.0f;
        if (s.hintWithPoint) {
            float hintPitch = std::atan2(_hint->optimalHeight - lookAtH, _hint->optimalDistance);
            s.lower = std::min(s.lower, hintPitch);
            if (hintPitch > 0.0f)
                s.upper = hintPitch;
        }
    }

    // Stick steering of elevation and distance.
    if (rsActive && !_rhBlend && !isSubjectiveView()) {
        // R and H are treated as polar coordinates around the look-at height, so steering changes
        // the pitch at constant distance and zooming changes the distance at constant pitch.
        float h = _currentH - lookAtH;
        float pitch = std::atan2(h, _currentR);
        float distance = std::sqrt(_currentR * _currentR + h * h);
        if (rsYActive && s.pitchSteering && s.elevationRate != 0.0f) {
            float delta = s.dt * s.elevationRate * DEGREES;
            // A pitch already outside the limits is not pulled back. At 70 degrees with a limit of
            // 60, upward input does nothing while downward input still steers.
            float next = pitch;
            if (pitch > s.lower && s.elevationRate < 0.0f)
                next = std::max(pitch + delta, s.lower);
            else if (pitch < s.upper && s.elevationRate > 0.0f)
                next = std::min(pitch + delta, s.upper);
            float before = _currentH;
            _currentR = std::cos(next) * distance;
            _currentH = std::sin(next) * distance + lookAtH;
            pitch = next;
            if (_currentH != before)
                s.steered = true;
            if (isDebugKeyToggled(')'))
                drawScreenTextf(300, 700, "cPitch = %.2f, cDist = %.2f, _cH = %.2f, _cR = %.2f",
                                double(pitch), double(distance), double(_currentH), double(_currentR));
        }
        if (zoomInput != 0.0f) {
            // The minimum of 20 keeps zooming from collapsing the distance or turning it negative.
            distance = std::max(distance + s.dt * 4.0f * zoomInput, 20.0f);
            _currentR = std::cos(pitch) * distance;
            _currentH = std::sin(pitch) * distance + lookAtH;
        }
    }
    // Summed whether or not the view is subjective; stepSubjectiveView zeroes it on entry and
    // fitTargetInView turns it into an elevation.
    _svPitchSum += s.dt * s.elevationRate;
}

// Measures the old camera position against the new target point, so the camera trails a moving
// target, then rebuilds the offset from its heading and the current R and H. It also fills in the
// target point and motion that later steps use.
ePoint3 eFollowCameraCtrl::carryOffset(FollowStep& s) {
    // A camera close above a rising actor rises with it.
    getTargetPoint(s.q);
    ePoint3 kk = s.k;
    s.actor = actorPosition();
    ePoint3 head = s.actor + ePoint3(0.0f, 0.0f, lookAtH);
    float near2d = horizontalLength(kk - head);
    float near3d = (kk - head).length();
    if (near2d > 0.0f && near2d < 60.0f && near3d > 0.0f && near3d < 60.0f &&
        s.actor.z > _lastActorPosition.z) {
        float rise = s.actor.z - _lastActorPosition.z;
        kk.z += rise;
        // H rises with the position; otherwise the correction to R and H at the end would take the
        // rise back.
        _currentH += rise;
    }
    _lastActorPosition = s.actor;

    ePoint3 w = kk - s.q;
    s.motion = s.q - _previousTarget;
    // The offset before the target moved, which serves as the reference for direction, turn limit
    // and distance change below.
    s.fromPrevious = kk - _previousTarget;

    s.strafing = _strafe && _strafe->active;
    s.frontYaw = s.strafing ? 0.0f : forceViewYaw;
    s.yawRate = s.strafing ? 15.0f : yawStep.get();
    if (!s.strafing && s.frontYaw < 0.0f && (s.frontYaw != -1.0f || s.yawRate != 0.0f))
        std::printf("WARNING: please specify non-negative frontViewYaw(%.1f) for nonzero yawStep(%.1f)\n",
                    double(s.frontYaw), double(s.yawRate));

    // Keep the direction the camera had.
    if ((keepDirection || s.strafing) && !_secondTargetLock) {
        // Keeps the previous direction but lengthens it when the target moved away: 200 against a
        // wanted 250 scales by 1.25. A longer previous offset is not shortened.
        float wanted = horizontalLength(w);
        float had = horizontalLength(s.fromPrevious);
        float scale = had > 0.0f && had < wanted ? wanted / had : 1.0f;
        w.x = s.fromPrevious.x * scale;
        w.y = s.fromPrevious.y * scale;
    }

    // Direction: W's heading at the previous elevation, unless W leaves the pitch limits.
    float length = w.length();
    ePoint3 previousDirection = normalized(s.fromPrevious);
    ePoint3 direction;
    float wFlat = horizontalLength(w);
    // Comparing z with tan(limit) times the flat length tests the pitch without computing it: at a
    // limit of 60 degrees and a flat length of 100, a z above about 173 is too steep.
    bool above = w.z > 0.0f && w.z > std::tan(s.upper) * wFlat;
    bool below = w.z <= 0.0f && w.z < std::tan(s.lower) * wFlat;
    if (above || below || wFlat == 0.0f) {
        direction = normalized(w);
        length = s.fromPrevious.length();
    } else {
        float elevation = std::atan2(previousDirection.z, horizontalLength(previousDirection));
        direction = ePoint3(w.x / wFlat * std::cos(elevation), w.y / wFlat * std::cos(elevation),
                            std::sin(elevation));
    }

    // The heading turns at most 5 degrees per time unit.
    if (horizontalLength(previousDirection) > 0.0f && horizontalLength(direction) > 0.0f) {
        // Beyond the limit the direction is blended by limit / angle and normalised again: for a
        // 20-degree change in one time unit, a quarter of the way. That is close to 5 degrees, not
        // exactly 5.
        float angle = std::fabs(wrapAngle(headingOf(direction) - headingOf(previousDirection)));
        float limit = s.dt * TURN_LIMIT;
        if (angle > limit)
            direction = normalized(previousDirection + (direction - previousDirection) * (limit / angle));
    }
    w = direction * length;

    // Back propagation: walking away lets R grow toward R°, walking closer lets it shrink.
    if (backPropagation && !_rhBlend && (s.elevationRate == 0.0f || !rsActive) && s.motion.length() != 0.0f) {
        float a = horizontalLength(s.fromPrevious);
        float b = horizontalLength(w);
        float e = b - a;
        float r = optimalR();
        // R changes by the change in flat distance and stops at the optimum: growing from 280 to
        // 290 takes an R of 250 to 260 when the optimum is 280.
        if (e > 0.0f && r > _currentR)
            _currentR = std::min(_currentR + e, r);
        else if (e <= 0.0f && r < _currentR)
            _currentR = std::max(_currentR + e, r);
        if (e > 0.0f) {
            float h = optimalH();
            // H closes its gap to the optimum in the ratio of the distances: a gap of 50 with 280
            // growing to 290 becomes about 48.3. Since e is positive here, b cannot be zero.
            _currentH = h + (_currentH - h) * a / b;
        }
    }

    // From here on the offset contributes its heading alone; length and height come from R and H.
    // Without a flat part there is no heading, and the offset becomes purely vertical.
    if (std::fabs(w.z - _currentH) >= 0.0001f || std::fabs(horizontalLength(w) - _currentR) >= 0.0001f) {
        float flat = horizontalLength(w);
        float fx = flat > 0.0f ? w.x / flat : 0.0f;
        float fy = flat > 0.0f ? w.y / flat : 0.0f;
        w = ePoint3(fx * _currentR, fy * _currentR, _currentH);
    }
    return w;
}

// Applies the turn behind the target, the stick and the automatic turns, in that order. s.front is
// set here for controlHeading, so this has to run first.
void eFollowCameraCtrl::turnOffset(FollowStep& s, ePoint3& w) {
    // The turn behind the target.
    eQuat rotation;
    getTargetRotation(rotation);
    s.front = rotation.rotate(ePoint3(0.0f, 1.0f, 0.0f));
    if (_turnBehindRequest) {
        // The request is used up even when the conditions below refuse it, so it does not fire
        // later.
        _turnBehindRequest = false;
        if (!_rhBlend && _turnDuration < 0.0f && rsActive && rsXActive) {
            float angle = std::fabs(wrapAngle(headingOf(s.front) - headingOf(w)));
            if (angle > 0.001f) {
                // The sign picks the side to turn to. With the front at (0, 1) and the offset at
                // (1, 0) the product is -1, and turning by a negative angle brings the heading
                // down toward 0.
                float cross = s.front.x * w.y - s.front.y * w.x;
                _turnSign = std::fabs(cross) <= 0.001f ? 0.0f : (cross > 0.0f ? 1.0f : -1.0f);
                _turnAngle = angle;
                // The added PI / 16 gives small turns a minimum duration: a quarter turn takes
                // 2.81 time units and a half turn 5.31.
                _turnDuration = (angle + PI / 16.0f) * 5.0f / PI;
                _turnProgress = 0.0f;
                _turnApplied = 0.0f;
            }
            _overrideR = _overrideH = UNSET;
            _rhBlend = true;
            s.steered = true;
        }
    }

    // A running turn, linear in time.
    _turning = false;
    if (_turnDuration >= 0.0f) {
        s.steered = true;
        _turnProgress += s.dt;
        float fraction = 1.0f;
        // The last step uses a fraction of 1, so the turn ends on its full angle whatever the step
        // sizes were. A negative duration marks that no turn is running.
        if (_turnProgress >= _turnDuration)
            _turnDuration = -1.0f;
        else
            fraction = _turnProgress / _turnDuration;
        float soFar = _turnAngle * fraction;
        float delta = soFar - _turnApplied;
        _turnApplied = soFar;
        // A hint with a point governs the heading, so the turn's clock runs on without moving the
        // offset.
        if (!s.hintWithPoint) {
            rotateHeading(w, delta * _turnSign);
            _turning = true;
            _collisionState.turnSum += delta * _turnSign;
        }
    }

    // The stick turns the heading.
    if (s.headingRate != 0.0f && rsActive && rsXActive && !s.hintWithPoint) {
        rotateHeading(w, s.headingRate * s.dt * DEGREES);
        s.steered = true;
    }

    // Automatic turns: a quarter when steeply above the target, an eighth when stuck.
    if (!(_autoElapsed < _autoDuration)) {
        float angle = 0.0f;
        float duration = 0.0f;
        // True when the offset rises at more than 45 degrees above the look-at height. The quarter
        // turn then runs at 6 degrees per time unit, the eighth turn at 9.
        if (allowAutoYR && _currentR < _currentH - lookAtH) {
            angle = PI / 2.0f;
            duration = 15.0f;
        } else if (_eighthTurnRequest) {
            angle = PI / 4.0f;
            duration = 5.0f;
        }
        if (angle > 0.0f) {
            float free[2];
            // Both sides are tried at the optimal R and H, and the side where the probe stays
            // farther from the target wins. A tie goes to the positive angle.
            for (int side = 0; side < 2; ++side) {
                ePoint3 candidate = w;
                rotateHeading(candidate, side == 0 ? -angle : angle);
                float flat = horizontalLength(candidate);
                ePoint3 probe = s.q;
                if (flat > 0.0f)
                    probe +=
                        ePoint3(candidate.x / flat * optimalR(), candidate.y / flat * optimalR(), optimalH());
                ePoint3 from = s.q + ePoint3(0.0f, 0.0f, cdrOffset);
                probeCollision(probe, s.q);
                free[side] = (probe - from).length();
            }
            _autoAngle = free[1] < free[0] ? -angle : angle;
            _autoDuration = duration;
            _autoElapsed = 0.0f;
            _overrideR = _overrideH = UNSET;
        }
    }
    if (_autoElapsed < _autoDuration) {
        float turn = s.dt * _autoAngle / _autoDuration;
        rotateHeading(w, turn);
        _autoElapsed += s.dt;
        _collisionState.turnSum += turn;
    }
}

// One source steers the heading, in order of precedence: a hint with a point, strafing, then
// second targets followed by the test camera or the turn behind the target.
void eFollowCameraCtrl::controlHeading(FollowStep& s, ePoint3& w) {
    // Heading control.
    eCameraZonePacket* steering = _previousHint ? _previousHint.get() : _hint.get();
    eTransform* steeringZone = _previousHint ? _previousZone.get() : _hintZone.get();
    if (steering && steering->pointMode != 0) {
        float weight = _previousHint ? 1.0f - easedHintWeight() : easedHintWeight();
        // Without a zone the hint's point is taken as world coordinates.
        eSRP zoneSRP = steeringZone ? steeringZone->getWorldSRP() : eSRP::identity();
        ePoint3 point = zoneSRP.transformPoint(steering->point);
        float heading = headingOf(w);
        // Mode 1 puts the camera on the point's side of the target, mode 2 on the opposite side,
        // and mode 3 uses the direction from the zone's origin to the point, wherever the target
        // is. Another mode keeps the heading.
        if (steering->pointMode == 1)
            heading = headingOf(point - s.q);
        else if (steering->pointMode == 2)
            heading = headingOf(s.q - point);
        else if (steering->pointMode == 3)
            heading = headingOf(point - zoneSRP.position);
        if (s.locked) {
            // The second target keeps the heading; the hint only leans it by its weight.
            heading = s.lockedHeading + wrapAngle(heading - s.lockedHeading) * weight;
            // With a locked heading of 0, a hint heading of 40 degrees and a weight of 0.25, the
            // goal is 10 degrees. The limit of a full turn exceeds the largest possible
            // difference, so it is reached at once.
            turnToward(w, heading, 2.0f * PI);
        } else {
            turnToward(w, heading, s.dt * HINT_TURN * weight);
        }
    } else if (s.strafing) {
        // The offset points away from the strafe centre, which keeps the actor between the camera
        // and that centre.
        ePoint3 away = s.actor - worldPositionOf(_strafe->centre);
        turnToward(w, headingOf(away), s.dt * 15.0f * DEGREES);
    } else {
        // Refreshed in this branch alone, and read on the next update by stepSubjectiveView and
        // carryOffset. While a hint or strafing steers it keeps its last value.
        _secondTargetLock = turnTowardSecondTargets(s, w);
        if (testCamera)
            testCameraHeading(s, w);
        else if (!_secondTargetLock && s.yawRate > 0.0f)
            turnToward(w, wrapAngle(headingOf(s.front) + s.frontYaw * DEGREES), s.dt * s.yawRate * DEGREES);
    }
}

// Turns the offset into a position, pushes it out of the look-at point's vicinity, runs deflectors
// and collision, and feeds the outcome back into R and H for the next update.
ePoint3 eFollowCameraCtrl::resolvePosition(FollowStep& s, const ePoint3& offset) {
    ePoint3 w = offset;
    adjustOffset(w);
    // turnOffset has already seen the request in this update; the stuck test below may raise it
    // again for the next.
    _eighthTurnRequest = false;
    ePoint3 p = s.q + w;
    ePoint3 response;
    getResponsePoint(response, s.q);

    // Collision.
    if (s.collisionOn) {
        ePoint3 lookAt = getLookAtPoint();
        lookAt.z = std::max(lookAt.z, s.actor.z + lookAtH);
        ePoint3 view = _gameCamera ? _gameCamera->getForward() : ePoint3(0.0f, 0.0f, 0.0f);
        float closeFlat = horizontalLength(lookAt - p);
        // Applies when the target stands still or moves against the view direction and the camera
        // is within 60 horizontally. A camera below the look-at point is lifted above it, higher
        // the longer this lasts, and then kept at least 60 away.
        if (view.dot(s.motion) <= 0.0f && closeFlat > 0.0f && closeFlat < 60.0f) {
            float t = s.levelLimit ? 0.0f : std::min(_timeClose, 42.426407f);
            if (lookAt.z > p.z)
                p.z = lookAt.z + t;
            if ((lookAt - p).length() < 60.0f)
                p = lookAt + normalized(p - lookAt) * 60.0f;
            _currentR = horizontalLength(p - s.q);
            _currentH = p.z - s.q.z;
            _timeClose += s.dt;
        } else if (closeFlat >= 60.0f) {
            _timeClose = 0.0f;
        }
        // Deflectors move the position before the collision does, so a deflected position is still
        // resolved against the level.
        applyDeflectors(p, response, s.dt);
        bool reduced = resolveCollision(p, response, s.steered, optimalDistance(), s.dt);
        if (!isSubjectiveView()) {
            float h0 = _currentH - lookAtH;
            float before = std::sqrt(_currentR * _currentR + h0 * h0);
            _currentR = horizontalLength(p - s.q);
            _currentH = p.z - s.q.z;
            float h1 = _currentH - lookAtH;
            float after = std::sqrt(_currentR * _currentR + h1 * h1);
            // Collision may shorten the stored distance but not lengthen it. With 300 before and
            // 400 after, R and the height above the look-at level are scaled by 0.75, which keeps
            // the new pitch; p itself is left as resolved.
            if (after > before && after > 0.0f) {
                float scale = before / after;
                _currentR *= scale;
                _currentH = lookAtH + h1 * scale;
                after = before;
            }
            // Counts consecutive reduced updates, so one clear update starts over. The turn is
            // requested from the sixth on, if the player is not steering and the distance fell
            // below about 41 percent of the optimum, such as 122 of 300.
            _stuckCount = reduced ? _stuckCount + 1 : 0;
            if (_stuckCount > 5 && after < before && !s.steered && after < 0.40677965f * optimalDistance())
                _eighthTurnRequest = true;
        }
    } else {
        // With collision off the camera cannot be stuck, and the test camera's own trace and
        // distance spring take over.
        _stuckCount = 0;
        if (testCamera)
            p = testCameraDistance(p);
    }
    return p;
}
