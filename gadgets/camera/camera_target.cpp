/*
 * Works out the point a camera follows on an actor and aims the camera at it. In a frame
 * trackActor traces floor and ceiling, updateTarget interpolates actor and floor by a fraction of
 * the frame and moves _targetPoint, fitTargetInView aims from those results, and endFrame stores
 * the position the next frame interpolates from. A height jump goes into _targetPoint at once,
 * while _offsetValue, added in getTargetPoint, cancels it and eases to zero. In a network game
 * height shifts and pivot changes also travel as commands that replicatedCall applies.
 */
#include "gadgets/camera/camera_target.h"

#include "engine/app/net_link.h"
#include "engine/render/draw_context.h"
#include "engine/render/screen_text.h"
#include "engine/scene/core/scene.h"
#include "engine/world/al_box.h"
#include "gadgets/camera/follow_camera.h"
#include "gadgets/camera/game_camera.h"
#include "gadgets/camera/horse_camera.h"
#include "gadgets/camera/snow_camera.h"
#include "gadgets/hero/extra_albox.h"
#include "lang/boxes.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"
#include "platform/perf_graph_probe.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/replicator.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

E_TABLE_CLASS_RECORD(eCameraTarget, Gadget, eCreate<eCameraTarget>, eCameraTarget::meta);

namespace {

constexpr float PI = 3.14159265f;
constexpr float SIN_20 = 0.34202014f;
// Replicated commands of the target.
constexpr int CMD_HEIGHT_SHIFT = 1;
constexpr int CMD_PIVOT_HEIGHT = 2;
constexpr int CMD_CLEAR_PIVOT = 3;

bool isNetGame() {
    return mpGame().netIndex() >= 0;
}

// Angle above the horizontal in radians: (3, 4, 5) gives atan2(5, 5), which is 45 degrees. A
// vertical d needs no special case, as nothing is divided here.
float elevationOf(const ePoint3& d) {
    return std::atan2(d.z, std::hypot(d.x, d.y));
}

// Null or a value of another type clears ok and yields 0. Callers have to test ok, because 0 is
// also a valid height or shift.
float floatOf(eRefCounter* value, bool& ok) {
    ok = value && value->isKindOf(&eFloat::typeInfo);
    return ok ? static_cast<eFloat*>(value)->getValue() : 0.0f;
}

void declareInterface(eEnumMsg* e) {
    using T = eCameraTarget;
    e->enumBoolProp("useTracePoint", propertyOffset(&T::useTracePoint), true);
    e->enumFloatProp("sphBoundOffset", propertyOffset(&T::sphBoundOffset), 70.0f);
    e->enumFloatProp("sphBoundRadius", propertyOffset(&T::sphBoundRadius), 80.0f);
    e->enumFloatProp("lookAtH", propertyOffset(&T::lookAtH), 120.0f);
    e->enumBoolProp("rotateLookAtH", propertyOffset(&T::rotateLookAtH), false);
    e->enumFloatProp("offsetInterpMult", propertyOffset(&T::offsetInterpMult), 1.0f);
    e->enumFloatProp("offsetEaseFrom", propertyOffset(&T::offsetEaseFrom), 10.0f);
    e->enumFloatProp("offsetEaseTo", propertyOffset(&T::offsetEaseTo), 40.0f);
    e->enumFloatProp("slopeEpsilon", propertyOffset(&T::slopeEpsilon), 1.0f);
    e->enumFloatProp("maxZVelocity", propertyOffset(&T::maxZVelocity), 3.0f);
    e->enumFloatProp("gravityAccel", propertyOffset(&T::gravityAccel), 2.0f);
    e->enumFloatProp("gravityZDist", propertyOffset(&T::gravityZDist), 20.0f);
    e->enumIntProp("numFilterSamples", propertyOffset(&T::numFilterSamples), 8);
    e->enumBoolProp("keepTracePointMode", propertyOffset(&T::keepTracePointMode), false);
    e->enumFloatProp("slaveCameraBlendTime", propertyOffset(&T::slaveCameraBlendTime), 45.0f);
    e->enumBoolProp("canBlendOnChange", propertyOffset(&T::canBlendOnChange), false);
    e->enumBoolProp("canShowIconIfSteeringDisabled", propertyOffset(&T::canShowIconIfSteeringDisabled),
                    false);
    e->enumMessage("enableSphBound", nullptr);
    e->enumMessage("disableSphBound", nullptr);
    e->enumMessage("setActorPosAsTracePoint", nullptr);
}

// The cast goes to eCameraTarget first because the link is another of its bases, and only that
// conversion can adjust the pointer correctly. The actor must not be null.
eCameraTargetLink* findTargetOf(Actor* actor, State*) {
    Gadget* found = actor->findGadget(&eCameraTarget::typeInfo);
    return found ? static_cast<eCameraTarget*>(found) : nullptr;
}

constexpr eClassRegistration TARGET_CLASSES[] = {
    eRegistrationOf<eCameraTarget>(), eRegistrationOf<eFollowCameraCtrl>(),
    eRegistrationOf<eHorseCameraCtrl>(), eRegistrationOf<eSnowCameraCtrl>()};

} // namespace

eCameraVerticalTrace::eCameraVerticalTrace() {
    // Kind 0: no node's no-collide flags keep the camera's floor from being found.
    setCollisionKind(0);
}

// The reset comes first so that hits of an earlier trace cannot survive. With a null box no
// collider is visited, which traceFloorCeil then sees as no hit.
void eCameraVerticalTrace::traceAround(eALBox* box, const ePoint3& point) {
    reset();
    setSegment(point, -5000.0f, 600.0f, 50.0f);
    if (box)
        iterateColliders(box);
}

eCameraTarget::eCameraTarget() {
    offsetH.set(0.0f);
    offsetZ.set(0.0f);
}

eCameraTarget::~eCameraTarget() = default;

Actor* eCameraTarget::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    _gadgetIndex = owner ? Actor::indexOfGadget(owner, this) : -1;
    return result;
}

void eCameraTarget::restart() {
    Gadget::restart();
    eScene* scene = eScene::current();
    offsetH.setTimeSource(scene ? scene->animation() : nullptr);
    offsetZ.setTimeSource(scene ? scene->animation() : nullptr);
    // Taking over the property here keeps updateTarget from seeing a mode change, and starting an
    // ease, on its first run.
    _tracePoint = useTracePoint;
    _floorNormal = ePoint3(0.0f, 0.0f, 1.0f);
    _floorKind = -1;
    _sphereBound = true;
    _pendingShift = 0.0f;
    _fallSpeed = 0.0f;
    _extraBox = owner() ? static_cast<eExtraAlbox*>(owner()->findGadget(&eExtraAlbox::typeInfo)) : nullptr;
    if (!traceBox())
        errorf("no ALBox. use /prop misc.sphere.radius = 1/ to create it...");
}

// The extra box wins when its gadget has one; otherwise the actor's own box is used. The result is
// null without an owner, and callers must allow for that.
eALBox* eCameraTarget::traceBox() const {
    if (_extraBox && _extraBox->box())
        return _extraBox->box();
    return owner() ? owner()->getALBox() : nullptr;
}

ePoint3 eCameraTarget::actorPosition() const {
    return owner() ? owner()->getWorldSRP().position : ePoint3(0.0f, 0.0f, 0.0f);
}

eQuat eCameraTarget::actorRotation() const {
    return owner() ? owner()->getWorldSRP().rotation : eQuat::identity();
}

ePoint3 eCameraTarget::getLookAtPoint() {
    ePoint3 point;
    getTargetPoint(point);
    // The height is added to the eased target point, either along the world's z or, with
    // rotateLookAtH, along the actor's own up axis. For an actor tilted by 90 degrees the default
    // 120 then points sideways.
    float height = lookAtH + offsetZ.get();
    if (rotateLookAtH)
        point += actorRotation().rotate(ePoint3(0.0f, 0.0f, height));
    else
        point.z += height;
    return point;
}

void eCameraTarget::resetTarget() {
    _offsetDuration = -1.0f;
    _offsetValue = 0.0f;
    _fallSpeed = 0.0f;
    _pendingShift = 0.0f;
    _onGround = false;
    _fixedPivot = false;
    // The floor has to be reset before the trace point, which copies either _floorPoint or
    // _interpolatedActor. _hasCeiling is cleared afterwards because the trace inside resetFloor
    // sets it.
    resetFloor();
    resetTracePoint();
    _hasCeiling = false;
    // Forgets the view history, so the next fitTargetInView averages its own record alone and the
    // camera does not drift in from the old place.
    _filterCount = 0;
}

// _targetPoint itself holds the height without easing. Code that needs the smooth position has to
// come through here, where the running ease and the scripted offsetH are added.
ePoint3& eCameraTarget::getTargetPoint(ePoint3& out) {
    out = _targetPoint;
    out.z += _offsetValue + offsetH.get();
    return out;
}

eQuat& eCameraTarget::getTargetRotation(eQuat& out) {
    out = actorRotation();
    return out;
}

eString eCameraTarget::getDebugName() {
    return eString::format("%s: %s", getTypeInfo()->name(), owner() ? owner()->getName().c_str() : "");
}

void eCameraTarget::refreshActorTransform() {
    Actor* actor = owner();
    if (!actor)
        return;
    actor->updateWorldSRP();
    // The actor's own box follows its transform; an extra box is kept centred on the actor.
    eALBox* box = traceBox();
    if (box && box != actor->getALBox())
        box->setCenter(actor->getWorldSRP().position);
}

void eCameraTarget::debugText(DebugLine line, const char* format, ...) {
    if (!isDebugKeyToggled(')'))
        return;
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // Sized here as well as in trackActor, since the key may be toggled after trackActor has
    // cleared the list; line would otherwise index past its end.
    _debugTexts.resize(DEBUG_LINES);
    _debugTexts[line] = buffer;
    // Right of the follow camera's lines, from the bottom up in slot order; nothing to draw on
    // without a renderer.
    if (eDrawContext::getCurrent())
        drawScreenText(420, 110 + 20 * int(line), buffer);
}

void eCameraTarget::debugTargetTexts() {
    ePoint3 target;
    getTargetPoint(target);
    const ePoint3 diff = _floorPoint - _targetPoint;
    debugText(DEBUG_FLOOR, "tracePoint/floor: %6.2f, %6.2f, %10.6f", double(_floorPoint.x),
              double(_floorPoint.y), double(_floorPoint.z));
    debugText(DEBUG_FLOOR_TO_TARGET, "tracePoint/floor to target diff: %6.2f, %6.2f, %10.6f", double(diff.x),
              double(diff.y), double(diff.z));
    debugText(DEBUG_TRACE_POSITION, " tracePos: %6.2f, %6.2f, %16.12f", double(_targetPoint.x),
              double(_targetPoint.y), double(_targetPoint.z));
    debugText(DEBUG_TARGET_POSITION, "    targetPos: %6.2f, %6.2f, %16.12f", double(target.x),
              double(target.y), double(target.z));
    debugText(DEBUG_OFFSETS, "_offsetValue = %6.2f, offsetH = %6.1f, offsetZ = %6.1f, lookAtH = %6.1f",
              double(_offsetValue), double(offsetH.get()), double(offsetZ.get()), double(lookAtH));
    debugText(DEBUG_FIXED_PIVOT, "isFixedPivotPt = %i", int(_fixedPivot));
}

void eCameraTarget::debugFitTexts(float pitch, float spherePitch, float halfAngle, float halfField,
                                  float inView) {
    constexpr double DEGREES_PER_RADIAN = 180.0 / 3.14159265358979323846;
    // The third number of the field line packs three switches: 1 for the sphere bound, 2 for the
    // view filter, 4 for sub-steps. Bound and sub-steps on without the filter shows 00000005.
    const std::uint32_t flags =
        (_sphereBound ? 1u : 0u) | (usesViewFilter() ? 2u : 0u) | (allowsSubSteps() ? 4u : 0u);
    debugText(DEBUG_CAMERA_PITCH, "cma pitch = %6.2f", pitch * DEGREES_PER_RADIAN);
    debugText(DEBUG_SPHERE_PITCH, "sph pitch = %6.2f", spherePitch * DEGREES_PER_RADIAN);
    debugText(DEBUG_SPHERE_FIELD, "sphFOV_2 = %6.2f / %6.2f / %08X", halfAngle * DEGREES_PER_RADIAN,
              halfField * DEGREES_PER_RADIAN, unsigned(flags));
    debugText(DEBUG_VIEW_FIELD, "perspFOV_2 = %6.2f", halfField * DEGREES_PER_RADIAN);
    debugText(DEBUG_SPHERE_IN_VIEW, "sphPitchInCameraSpace = %6.2f", inView * DEGREES_PER_RADIAN);
    // These two lines describe the view before fitTargetInView corrects the pitch, so OUTSIDE
    // names an edge the sphere crosses with the uncorrected aim.
    debugText(DEBUG_TOP, "TOP: %s", inView + halfAngle > halfField ? "OUTSIDE" : "INSIDE");
    debugText(DEBUG_BOTTOM, "BTM: %s", halfAngle - inView > halfField ? "OUTSIDE" : "INSIDE");
}

void eCameraTarget::trackActor() {
    _debugTexts.clear();
    if (isDebugKeyToggled(')'))
        _debugTexts.resize(DEBUG_LINES);
    // Shifts are counted from here. One added before this call is dropped, so it has to arrive
    // between trackActor and the updateTarget calls.
    _pendingShift = 0.0f;
    _appliedShift = 0.0f;
    if (Actor* actor = owner())
        actor->updateWorldSRP();
    _previousFloor = _floorPoint;
    // The trace overwrites the floor height, so a fixed pivot's height is saved here and put back
    // afterwards. Its x and y still follow the trace.
    float heldHeight = _floorPoint.z;
    traceFloorCeil();
    if (_fixedPivot)
        _floorPoint.z = heldHeight;
    _currentFloor = _floorPoint;
}

// A kind of -1 means no hit. Returns whether a floor was found, counting a water surface above the
// actor; on false the x and y of _floorPoint follow the actor while z keeps its last value.
bool eCameraTarget::traceFloorCeil() {
    ePoint3 actor = actorPosition();
    eCameraVerticalTrace trace;
    trace.traceAround(traceBox(), actor);
    bool floorHit = trace.lowerKind != -1;
    bool ceilingHit = trace.upperKind != -1;
    bool ceilingIsWater = ceilingHit && (std::uint32_t(trace.upperKind) & WATER_BIT) != 0;
    // This stays the kind of the lower hit even under water. With no bottom found it is -1
    // although the method returns true, and updateTracePoint then does no slope carrying or
    // near-floor snapping.
    _floorKind = trace.lowerKind;
    _onGround = floorHit || ceilingIsWater;
    _hasCeiling = true;
    _ceilingPoint =
        ceilingHit && !ceilingIsWater ? trace.upperPoint : ePoint3(actor.x, actor.y, actor.z + 600.0f);
    debugText(DEBUG_CEILING, "isCeil:    %i, cpt.z: %6.2f", int(_hasCeiling), double(_ceilingPoint.z));
    debugText(DEBUG_GROUND, "isGround: %i, fpt.z: %6.2f", int(floorHit),
              double(floorHit ? trace.lowerPoint.z : _floorPoint.z));
    if (ceilingIsWater) {
        debugText(DEBUG_UNDERWATER, "UNDERWATER: isGround: %i", int(floorHit));
        // Under water the surface above is the floor.
        _floorPoint = trace.upperPoint;
        // A surface counts as level, so updateTracePoint adds no slope movement along it.
        _floorNormal = ePoint3(0.0f, 0.0f, 1.0f);
        if (floorHit && trace.lowerPoint.z > _floorPoint.z)
            _floorPoint.z = trace.lowerPoint.z;
        return true;
    }
    if (!floorHit) {
        _floorPoint.x = actor.x;
        _floorPoint.y = actor.y;
        return false;
    }
    _floorPoint = trace.lowerPoint;
    _floorNormal = trace.lowerNormal;
    return true;
}

void eCameraTarget::updateTarget(float dt, float fraction) {
    // The fraction covers the whole shift so far, so only the difference from the part already
    // applied is added. A shift of 12 at fractions 0.5 and 1 moves the target by 6 and 6.
    float shift = _pendingShift * fraction;
    float change = shift - _appliedShift;
    _appliedShift = shift;
    if (change != 0.0f) {
        _floorPoint.z += change;
        _targetPoint.z += change;
    }

    // Read after the shift and before the interpolation: a fixed pivot moves with a height shift
    // but is not pulled towards the traced floor.
    float floorHeight = _floorPoint.z;
    _floorPoint = lerp(_previousFloor, _currentFloor, fraction);
    if (_fixedPivot)
        _floorPoint.z = floorHeight;
    _interpolatedActor = lerp(_frameStartActor, actorPosition(), fraction);

    // A negative duration means that no ease is running. A duration of 0, from a jump that equals
    // the current offset, counts as finished, which also avoids dividing by it.
    if (_offsetDuration >= 0.0f) {
        _offsetElapsed += dt;
        float t = _offsetDuration > 0.0f ? _offsetElapsed / _offsetDuration : 1.0f;
        if (t >= 1.0f) {
            _offsetDuration = -1.0f;
            _offsetValue = 0.0f;
        } else {
            _offsetValue = _offsetStart * (easeInOut(t, offsetEaseFrom, offsetEaseTo) - 1.0f);
        }
    }

    // A property changed by script takes effect here, before updateTracePoint, so the new mode
    // already decides this step's target. keepTracePointMode holds the current mode whatever the
    // property says.
    if (!keepTracePointMode && useTracePoint != _tracePoint) {
        if (useTracePoint)
            enableTracePoint();
        else
            disableTracePoint();
    }
    const ePoint3 previousTarget = _targetPoint;
    updateTracePoint(dt);
    debugTargetTexts();
    // The performance graph's spare curve, chosen by the backslash counter.
    switch (getDebugKeyCount('\\') % 13) {
    case 1:
        perfGraphProbe = {"float(_lookAtH) / 5.f + 15.f", lookAtH / 5.0f + 15.0f};
        perfGraphProbe = {"_offsetValue / 5.f + 50.f", _offsetValue / 5.0f + 50.0f};
        break;
    case 4:
        perfGraphProbe = {"50.0f + _offsetValue * 0.1f", 50.0f + _offsetValue * 0.1f};
        break;
    case 7:
        perfGraphProbe = {"fabsf(prevTargetPos.z - tracePoint.z)",
                          std::fabs(previousTarget.z - _targetPoint.z)};
        perfGraphProbe = {"10.0f * dt", 10.0f * dt};
        break;
    default:
        break;
    }
}

void eCameraTarget::updateTracePoint(float dt) {
    if (!_tracePoint) {
        _targetPoint = _interpolatedActor;
        return;
    }

    const ePoint3& actor = _interpolatedActor;
    ePoint3 candidate(actor.x, actor.y, _floorPoint.z);
    ePoint3 previous = _targetPoint;
    bool floorKnown = _floorKind != -1;
    // Only floors tilted by less than about 40 degrees carry the target. The height change is the
    // z part of the horizontal step projected onto the floor plane: with normal (0.6, 0, 0.8) and
    // a step of 10 along x it is -0.8 * 6 = -4.8.
    if (std::fabs(_floorNormal.z) >= 0.766f && floorKnown) {
        // Carried along the floor plane.
        ePoint3 delta = candidate - previous;
        previous.z += -_floorNormal.z * (_floorNormal.x * delta.x + _floorNormal.y * delta.y);
    }
    float floor = _floorPoint.z;
    // An actor from 50 below to 5 above a known floor that is not lava counts as standing on it,
    // and the target snaps to the floor. A higher actor, as in a jump, leaves the target's height
    // to the branches below.
    bool nearFloor =
        floorKnown && _floorKind != HURT_LAVA && actor.z >= floor - 50.0f && actor.z <= floor + 5.0f;
    if (previous.z < floor || nearFloor) {
        float rise = floor - previous.z;
        previous.z = floor;
        _fallSpeed = 0.0f;
        // With the defaults and dt 1, a rise under 1 is taken without easing, one from 1 to 3
        // starts an ease only if none is running, and one of 3 or more restarts it. Slopes thus do
        // not restart the ease at every step.
        if (std::fabs(rise) >= slopeEpsilon * dt) {
            if (std::fabs(rise) >= maxZVelocity * dt || _offsetDuration < 0.0f)
                startOffsetEase(rise);
        }
    } else if (!_fixedPivot && _onGround && previous.z - actor.z >= gravityZDist) {
        // _fallSpeed holds the time fallen so far, not a speed. The drop is the distance between
        // the two times, so the sum does not depend on the step size: with gravityAccel 2 and dt 1
        // the drops are 1, 3 and 5, and one step of 3 gives 9 too.
        float speed = _fallSpeed + dt;
        float drop = gravityAccel * (speed * speed - _fallSpeed * _fallSpeed) / 2.0f;
        _fallSpeed = speed;
        previous.z = std::max(floor, previous.z - drop);
    } else {
        _fallSpeed = 0.0f;
    }
    // Limits how far the target may hang above the actor: 450 above becomes 400. Lava, an unknown
    // floor and floors steeper than 70 degrees are exempt.
    if (previous.z - actor.z >= 400.0f && floorKnown && _floorKind != HURT_LAVA &&
        std::fabs(_floorNormal.z) > SIN_20)
        previous.z = actor.z + 400.0f;
    _targetPoint = ePoint3(actor.x, actor.y, previous.z);
}

// Call it with the amount by which _targetPoint.z jumps. The new offset is the old one minus the
// jump, so their sum stays continuous: a jump of 30 from offset 0 gives -30. The duration is twice
// the size for small jumps and logarithmic above about 4, so 30 takes 5 * ln(31), about 17.2,
// rather than 60, before offsetInterpMult.
void eCameraTarget::startOffsetEase(float jump) {
    float x = jump - _offsetValue;
    float size = std::fabs(x);
    _offsetDuration = std::min(2.0f * size, 5.0f * std::log(size + 1.0f)) * offsetInterpMult;
    _offsetElapsed = 0.0f;
    _offsetStart = x;
    _offsetValue = -x;
}

void eCameraTarget::enableTracePoint() {
    if (_tracePoint) {
        warningf("tracePoint already enabled");
        return;
    }
    float actorHeight = _interpolatedActor.z;
    if (_floorPoint.z > actorHeight)
        startOffsetEase(-adjustHeightJump(_floorPoint.z - actorHeight));
    _tracePoint = true;
}

void eCameraTarget::disableTracePoint() {
    if (!_tracePoint) {
        warningf("tracePoint already disabled");
        return;
    }
    // The target is about to drop to the actor, hence the minus sign. A target 50 above the actor
    // gets an offset of +50, which then eases away. The ease must start before _targetPoint is
    // overwritten, as the jump is measured from it.
    startOffsetEase(-adjustHeightJump(_targetPoint.z - _interpolatedActor.z));
    _targetPoint = _interpolatedActor;
    _tracePoint = false;
}

// Belongs after the frame's last updateTarget. Called earlier, it would move the start of the
// interpolation to the current position, and the remaining steps would not move the actor at all.
void eCameraTarget::endFrame() {
    _frameStartActor = actorPosition();
}

bool eCameraTarget::isTracePointEnabled() {
    return _tracePoint;
}

float eCameraTarget::getSphBoundRadius() {
    return sphBoundRadius;
}

float eCameraTarget::getSphBoundOffset() {
    return sphBoundOffset;
}

// Corrects the pitch so that the bounding sphere stays in view, then sets the camera from the mean
// of the latest views. It needs the _interpolatedActor of the preceding updateTarget. A negative
// radius turns the sphere test off.
void eCameraTarget::fitTargetInView(eGameCamera* camera, const ePoint3& lookAt, float roll) {
    if (!camera)
        return;
    ePoint3 eye = camera->getPosition();
    ePoint3 toLookAt = lookAt - eye;
    float distance = std::hypot(toLookAt.x, toLookAt.y);
    float pitch = elevationOf(toLookAt);

    float radius = getSphBoundRadius();
    if (radius >= 0.0f && _sphereBound) {
        ePoint3 centre(_interpolatedActor.x, _interpolatedActor.y,
                       _interpolatedActor.z + getSphBoundOffset());
        ePoint3 toCentre = centre - eye;
        float halfAngle = std::atan2(radius, toCentre.length());
        float halfField = camera->getFov() * PI / 180.0f / 2.0f;
        float inView = elevationOf(toCentre) - pitch;
        if (isDebugKeyToggled(')'))
            debugFitTexts(pitch, elevationOf(toCentre), halfAngle, halfField, inView);
        // Only the edge on the side of the sphere's centre is corrected, by just the overshoot.
        // With a half field of 30 degrees, a half angle of 15 and the centre 20 below the axis,
        // the bottom lies at 35 and the pitch drops by 5. A sphere larger than the view can still
        // cross the other edge.
        if (inView <= 0.0f && halfAngle - inView > halfField)
            pitch -= halfAngle - inView - halfField;
        else if (inView > 0.0f && inView + halfAngle > halfField)
            pitch += inView + halfAngle - halfField;
    }

    for (int i = FILTER_RECORDS - 1; i > 0; --i)
        _filter[i] = _filter[i - 1];
    _filter[0] = FilterRecord{lookAt, pitch, distance, eye};
    _filterCount = std::min(_filterCount + 1, FILTER_RECORDS);

    // n stays at least 1, since the sums are divided by it, and at most FILTER_RECORDS, the length
    // of the array. With n at 1 the camera keeps its position and only its direction is set.
    int n = 1;
    if (usesViewFilter() && allowsSubSteps())
        n = std::max(1, std::min(_filterCount, getNumFilterSamples()));
    n = std::min(n, FILTER_RECORDS);
    float sumPitch = 0.0f;
    float sumDistance = 0.0f;
    float sumHeight = 0.0f;
    ePoint3 sumDirection(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < n; ++i) {
        sumPitch += _filter[i].pitch;
        sumDistance += _filter[i].distance;
        sumHeight += _filter[i].camera.z;
        // Directions are summed as vectors rather than angles, so headings of 179 and -179 degrees
        // average to 180 and not to 0.
        sumDirection += _filter[i].lookAt - _filter[i].camera;
    }
    float p = sumPitch / float(n);
    float averageDistance = sumDistance / float(n);
    float averageHeight = sumHeight / float(n);
    float horizontal = std::hypot(sumDirection.x, sumDirection.y);
    float dx = 1.0f;
    float dy = 0.0f;
    // A camera straight above or below the look-at point has no heading. The preset +x direction
    // then stands in, which avoids a division by zero.
    if (horizontal > 0.0f) {
        dx = sumDirection.x / horizontal;
        dy = sumDirection.y / horizontal;
    } else {
        std::printf("WARNING: assert fail cmaDir2D.isNormalized()\n");
    }
    camera->lookAlong(ePoint3(std::cos(p) * dx, std::cos(p) * dy, std::sin(p)), roll);
    camera->setPosition(
        ePoint3(lookAt.x - dx * averageDistance, lookAt.y - dy * averageDistance, averageHeight));
    // Slots beyond the window repeat the oldest record used, so a window that grows later brings
    // no older views back into the mean.
    for (int i = n; i < FILTER_RECORDS; ++i)
        _filter[i] = _filter[n - 1];
}

// False means that nothing was sent, either outside a network game or without an owner, and the
// caller's local value still has to do the work.
bool eCameraTarget::recordCommand(int code, eRefCounter* value) {
    if (!isNetGame() || !owner())
        return false;
    replicator().recordSend(owner(), this, code, value, true);
    return true;
}

void eCameraTarget::addHeightShift(const ePoint3& oldPoint, const ePoint3& newPoint) {
    _pendingShift += newPoint.z - oldPoint.z;
    if (isNetGame()) {
        eRef<eFloat> shift(new eFloat(_pendingShift));
        // The whole sum is sent, so it must be cleared once sent. Without that, shifts of 5 and 3
        // would go out as 5 and 8.
        if (recordCommand(CMD_HEIGHT_SHIFT, shift.get()))
            _pendingShift = 0.0f;
    }
}

void eCameraTarget::setFixedPivotPoint(const ePoint3& point) {
    // Repeating the same height sends nothing, so this may be called in every frame. Only the
    // height is sent; x and y are set locally.
    if (point.z != _pivotHeight || !_fixedPivot) {
        eRef<eFloat> height(new eFloat(point.z));
        recordCommand(CMD_PIVOT_HEIGHT, height.get());
    }
    _fixedPivot = true;
    _pivotHeight = point.z;
    _floorPoint = point;
}

void eCameraTarget::clearFixedPivot() {
    recordCommand(CMD_CLEAR_PIVOT, nullptr);
    _fixedPivot = false;
}

float eCameraTarget::heightOffset() const {
    return const_cast<FloatValue&>(offsetH).get();
}

// Returns 1 for an applied command and -1, with nothing changed, for an unknown code or a value
// that is not an eFloat.
int eCameraTarget::replicatedCall(int code, eRefCounter* value) {
    bool ok = false;
    switch (code) {
    case CMD_HEIGHT_SHIFT: {
        float shift = floatOf(value, ok);
        if (!ok)
            return -1;
        _pendingShift += shift;
        return 1;
    }
    case CMD_PIVOT_HEIGHT: {
        float height = floatOf(value, ok);
        if (!ok)
            return -1;
        _pivotHeight = height;
        // The floor height is written too, because trackActor and updateTarget hold _floorPoint.z
        // and do not read _pivotHeight.
        _floorPoint.z = height;
        _fixedPivot = true;
        return 1;
    }
    case CMD_CLEAR_PIVOT:
        _fixedPivot = false;
        return 1;
    default:
        return -1;
    }
}

bool eCameraTarget::usesViewFilter() {
    return false;
}

bool eCameraTarget::allowsSubSteps() {
    return true;
}

bool eCameraTarget::canSteerYaw(bool) {
    return false;
}

bool eCameraTarget::canSteerPitch(bool) {
    return false;
}

bool eCameraTarget::isSubjectiveView() {
    return false;
}

bool eCameraTarget::canSteer(bool) {
    return false;
}

bool eCameraTarget::getUseR2ToFB() {
    return false;
}

// Places the target without any ease, as a cut: on the floor in trace-point mode, otherwise at the
// actor.
void eCameraTarget::resetTracePoint() {
    _targetPoint = _tracePoint ? _floorPoint : _interpolatedActor;
}

float eCameraTarget::adjustHeightJump(float jump) {
    return jump;
}

int eCameraTarget::getNumFilterSamples() {
    return numFilterSamples;
}

void eCameraTarget::resetFloor() {
    // The trace starts from the actor's position and uses its box, so both have to be current
    // first.
    refreshActorTransform();
    ePoint3 actor = actorPosition();
    _interpolatedActor = actor;
    _frameStartActor = actor;
    if (!traceFloorCeil()) {
        std::printf("eCameraTarget::resetFloor(): no ground: %d\n", int(_floorKind));
        _floorPoint = actor;
    }
    // Both ends of the floor interpolation are set to the same point, so the next updateTarget
    // does not glide in from the floor of the old place.
    _previousFloor = _floorPoint;
    _currentFloor = _floorPoint;
}

int eCameraTarget::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    auto* self = static_cast<eCameraTarget*>(object);
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        declareInterface(static_cast<eEnumMsg*>(msg));
        // Enumeration is answered before the null check on self, so it works without an object; a
        // temporary value describes both offsets in place of the members.
        FloatValue probe;
        probe.blend(nullptr, propertyOffset(&eCameraTarget::offsetH), "offsetH", msg, 0.0f);
        probe.blend(nullptr, propertyOffset(&eCameraTarget::offsetZ), "offsetZ", msg, 0.0f);
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (!self)
        return Gadget::typeInfo.handler()(object, msg);
    if (name == "enableSphBound" || name == "disableSphBound") {
        self->_sphereBound = name == "enableSphBound";
        return 1;
    }
    if (name == "setActorPosAsTracePoint") {
        self->_targetPoint = self->_floorPoint = self->actorPosition();
        return 1;
    }
    // An answer of -1 means not handled: the message goes to offsetH, then offsetZ, then the
    // Gadget handler, and the first to accept it decides the result.
    int answer = self->offsetH.blend(self, propertyOffset(&eCameraTarget::offsetH), "offsetH", msg, 0.0f);
    if (answer == -1)
        answer = self->offsetZ.blend(self, propertyOffset(&eCameraTarget::offsetZ), "offsetZ", msg, 0.0f);
    return answer != -1 ? answer : Gadget::typeInfo.handler()(object, msg);
}

// The span points into a constant table of static lifetime, so callers may keep it.
std::span<const eClassRegistration> cameraTargetClassRegistrations() {
    return TARGET_CLASSES;
}

void installCameraTargetFinder() {
    setCameraTargetFinder(&findTargetOf);
}
