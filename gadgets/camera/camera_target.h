// eCameraTarget: the gadget that turns an actor's jittery position into the point a camera looks
// at. Per frame the game camera calls trackActor (floor and ceiling traced under the actor), then
// per evaluation sub-step updateTarget (time step, fraction of the frame) and getLookAtPoint, then
// endFrame; after blending it hands the game target fitTargetInView. The target keeps a trace
// point carried on the floor under the actor: small steps and bumps are followed at once, real
// changes of level through an eased offset, falls with gravity. Hero physics pins its height
// through setFixedPivotPoint/clearFixedPivot. Every camera controller derives from it. Main
// thread only.
#pragma once

#include "engine/scene/core/camera_ctrl.h"
#include "engine/scene/nodes/traces.h"
#include "gadgets/hero/camera_target_link.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "script/runtime/actor/gadget.h"
#include "script/runtime/gadgets/float_value.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class eALBox;
class eExtraAlbox;
class eGameCamera;
struct eClassRegistration;

// The camera's floor and ceiling trace: a vertical trace whose collision kind lets every node
// answer, run over the colliders of the target's collision box.
class eCameraVerticalTrace : public eVerticalTrace {
public:
    eCameraVerticalTrace();
    // From 5000 below the point to 600 above it, split 50 above it.
    void traceAround(eALBox* box, const ePoint3& point);
};

class eCameraTarget : public Gadget, public eILookAtTarget, public eCameraTargetLink {
    E_CLASS(eCameraTarget)

    // One record of the view filter: look-at point, pitch, horizontal distance and camera position.
    // The distance is the horizontal one because the eye is placed back along the horizontal
    // direction at the averaged camera height: a 3-D distance would push a camera that looks down
    // out beyond where the collision left it, into or through the walls.
    struct FilterRecord {
        ePoint3 lookAt{0.0f, 0.0f, 0.0f};
        float pitch = 0.0f;
        float distance = 0.0f;
        ePoint3 camera{0.0f, 0.0f, 0.0f};
    };
    static constexpr int FILTER_RECORDS = 8;
    // Surface kind of a floor that hurts: never near, never caps the held height.
    static constexpr std::int32_t HURT_LAVA = 0x2000000D;
    static constexpr std::uint32_t WATER_BIT = 0x10000000;

    eCameraTarget();
    ~eCameraTarget() override;

    Actor* begin(Actor* owner, State* state) override;
    void restart() override;
    int replicatedCall(int code, eRefCounter* value) override;

    // The class handler: "enum", the sphere-bound messages, "setActorPosAsTracePoint" and the
    // blendable offsets.
    static int meta(eObject* object, eMsg* msg);

    // eILookAtTarget: the target point raised by lookAtH + offsetZ (along the actor's up axis with
    // "rotateLookAtH").
    ePoint3 getLookAtPoint() override;

    virtual void resetTarget();
    // The target point with its height raised by the eased offset and offsetH.
    virtual ePoint3& getTargetPoint(ePoint3& out);
    virtual eQuat& getTargetRotation(eQuat& out);
    virtual eString getDebugName();
    // Once a frame: the actor sampled, floor and ceiling traced.
    virtual void trackActor();
    // Once per camera sub-step: dt in frames of 1/30 s, fraction of the frame in 0..1.
    virtual void updateTarget(float dt, float fraction);
    // Remembers the actor position for the next frame's interpolation.
    virtual void endFrame();
    virtual bool isTracePointEnabled();
    virtual float getSphBoundRadius();
    virtual float getSphBoundOffset();
    // Keeps the bounding sphere in the vertical field and filters the direction over the last
    // records; places and orients the game camera.
    virtual void fitTargetInView(eGameCamera* camera, const ePoint3& lookAt, float roll);
    // The actor was carried from oldPoint to newPoint (a moving ground): heights shift by the
    // difference.
    virtual void addHeightShift(const ePoint3& oldPoint, const ePoint3& newPoint);
    virtual bool usesViewFilter();
    virtual bool allowsSubSteps();
    // own: the steering player looks through this camera.
    virtual bool canSteerYaw(bool own);
    virtual bool canSteerPitch(bool own);
    virtual bool isSubjectiveView();
    virtual bool canSteer(bool own);
    virtual bool getUseR2ToFB();
    virtual void resetTracePoint();
    // True when a floor was found.
    virtual bool traceFloorCeil();
    virtual float adjustHeightJump(float jump);
    virtual int getNumFilterSamples();

    // Hero physics pins and unpins the target's height.
    void setFixedPivotPoint(const ePoint3& point);
    void clearFixedPivot();
    // eCameraTargetLink, the movement gadgets' view of the same.
    void fixHeight(const ePoint3& point) override { setFixedPivotPoint(point); }
    void releaseHeight() override { clearFixedPivot(); }
    float heightOffset() const override;

    void enableTracePoint();
    void disableTracePoint();
    void startOffsetEase(float jump);
    // The actor's world transform refreshed from its local one and the collision box moved there.
    void refreshActorTransform();
    void resetFloor();
    // The game camera calls it at every cut.
    void clearViewFilter() noexcept { _filterCount = 0; }

    // Read by the game camera and the controllers.
    const ePoint3& floorPoint() const noexcept { return _floorPoint; }
    const ePoint3& ceilingPoint() const noexcept { return _ceilingPoint; }
    bool hasCeiling() const noexcept { return _hasCeiling; }
    bool isOnGround() const noexcept { return _onGround; }
    bool isPivotFixed() const noexcept { return _fixedPivot; }
    const ePoint3& interpolatedActorPosition() const noexcept { return _interpolatedActor; }
    const ePoint3& rawTargetPoint() const noexcept { return _targetPoint; }
    float offsetValue() const noexcept { return _offsetValue; }
    bool isOffsetEasing() const noexcept { return _offsetDuration >= 0.0f; }
    float fallSpeed() const noexcept { return _fallSpeed; }
    int filterCount() const noexcept { return _filterCount; }
    const FilterRecord& filterRecord(int i) const noexcept { return _filter[i]; }
    // The extra box's when the actor has one, else the actor's own; looked up at each use, as the
    // scene's collision manager replaces boxes when it enters them.
    eALBox* traceBox() const;
    bool isSphereBound() const noexcept { return _sphereBound; }
    float pendingShift() const noexcept { return _pendingShift; }

    // The lines of the debug display (key ')'), one slot each, drawn as screen texts as they are
    // made and kept until the next frame's trackActor; empty while the key is off.
    enum DebugLine {
        DEBUG_CEILING,
        DEBUG_GROUND,
        DEBUG_UNDERWATER,
        DEBUG_FLOOR,
        DEBUG_FLOOR_TO_TARGET,
        DEBUG_TRACE_POSITION,
        DEBUG_TARGET_POSITION,
        DEBUG_OFFSETS,
        DEBUG_FIXED_PIVOT,
        DEBUG_CAMERA_PITCH,
        DEBUG_SPHERE_PITCH,
        DEBUG_SPHERE_FIELD,
        DEBUG_VIEW_FIELD,
        DEBUG_SPHERE_IN_VIEW,
        DEBUG_TOP,
        DEBUG_BOTTOM,
        DEBUG_LINES
    };
    const std::vector<std::string>& debugTexts() const noexcept { return _debugTexts; }

    // Script properties, in their declared order.
    bool useTracePoint = true;
    float sphBoundOffset = 70.0f;
    float sphBoundRadius = 80.0f;
    float lookAtH = 120.0f;
    bool rotateLookAtH = false;
    float offsetInterpMult = 1.0f;
    float offsetEaseFrom = 10.0f;
    float offsetEaseTo = 40.0f;
    float slopeEpsilon = 1.0f;
    float maxZVelocity = 3.0f;
    float gravityAccel = 2.0f;
    float gravityZDist = 20.0f;
    std::int32_t numFilterSamples = 8;
    bool keepTracePointMode = false;
    float slaveCameraBlendTime = 45.0f;
    bool canBlendOnChange = false;
    bool canShowIconIfSteeringDisabled = false;
    FloatValue offsetH;
    FloatValue offsetZ;

protected:
    // The actor's present world position (zero without an owner).
    ePoint3 actorPosition() const;
    eQuat actorRotation() const;
    // Records a replicated command in a net game; false outside one.
    bool recordCommand(int code, eRefCounter* value);
    // One line of the debug display, while ')' is on.
    void debugText(DebugLine line, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void debugTargetTexts();
    void debugFitTexts(float pitch, float spherePitch, float halfAngle, float halfField, float inView);
    // The trace-point part of updateTarget, from the trace-point switch on.
    void updateTracePoint(float dt);

    bool _tracePoint = true;
    std::int32_t _floorKind = -1;
    bool _onGround = false;
    ePoint3 _floorPoint{0.0f, 0.0f, 0.0f};
    ePoint3 _floorNormal{0.0f, 0.0f, 1.0f};
    bool _hasCeiling = false;
    ePoint3 _ceilingPoint{0.0f, 0.0f, 0.0f};
    bool _fixedPivot = false;
    float _pivotHeight = 0.0f;
    float _offsetDuration = -1.0f;
    float _offsetElapsed = 0.0f;
    float _offsetStart = 0.0f;
    float _offsetValue = 0.0f;
    ePoint3 _targetPoint{0.0f, 0.0f, 0.0f};
    float _fallSpeed = 0.0f;
    bool _sphereBound = true;
    ePoint3 _previousFloor{0.0f, 0.0f, 0.0f};
    ePoint3 _currentFloor{0.0f, 0.0f, 0.0f};
    ePoint3 _frameStartActor{0.0f, 0.0f, 0.0f};
    ePoint3 _interpolatedActor{0.0f, 0.0f, 0.0f};
    float _pendingShift = 0.0f;
    float _appliedShift = 0.0f;
    FilterRecord _filter[FILTER_RECORDS];
    int _filterCount = 0;
    int _gadgetIndex = -1;
    eExtraAlbox* _extraBox = nullptr;
    std::vector<std::string> _debugTexts;
};

// The class records of the camera target and the controllers built on it.
std::span<const eClassRegistration> cameraTargetClassRegistrations();
// Lets the movement gadgets find an actor's camera target; once at start-up.
void installCameraTargetFinder();
