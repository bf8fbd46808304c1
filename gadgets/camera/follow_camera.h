// eFollowCameraCtrl: the third-person camera that follows an actor. It is the actor's camera
// target and, through eCameraCtrl2, a controller the game camera blends between: the camera sits
// at a horizontal distance R and a height H from the target point, turned about the vertical by a
// heading; R and H are pulled toward optimal values from the top camera-zone hint (faded in and out
// over 30 frames), from "setOptimalRH" or from the defaults. "makeCurrent"/"scheduleCurrent" hand
// it to the game camera of the actor's player. Angles are radians unless named degrees; time steps
// are frames of 1/30 s. Main thread only.
#pragma once

#include "gadgets/camera/camera_collision.h"
#include "gadgets/camera/camera_ctrl2.h"
#include "gadgets/camera/camera_target.h"
#include "lang/ref.h"

class eBinoculars;
class eCameraZonePacket;
class eNode;
class ePadGadget;
class eStrafeTarget;
class eTransform;

class eFollowCameraCtrl : public eCameraTarget, public eCameraCtrl2 {
    E_CLASS(eFollowCameraCtrl)

    // Marks an override (R, H, forced yaw) that is not set.
    static constexpr float UNSET = -19770210.0f;
    // Frames a zone hint takes to fade in or out.
    static constexpr float HINT_FADE = 30.0f;

    eFollowCameraCtrl();
    ~eFollowCameraCtrl() override;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override;

    // The class handler: "enum", the script messages and the blendable values.
    static int meta(eObject* object, eMsg* msg);

    // eCameraCtrl2.
    void setZoneHint(eCameraZonePacket* hint, eTransform* zone) override;
    bool beginBlendIn() override;
    void cutIn() override;
    void resetTarget() override;
    void update(float step) override;
    ePoint3& getPosition(ePoint3& out) override;
    ePoint3& getLookAt(ePoint3& out) override;
    float getFov() override;
    float getRoll() override;
    void reset(eCamera* camera) override;
    eObject* queryInterface(const eTypeInfo* type) override;

    // Camera-target slots answered the follow camera's way.
    void trackActor() override;
    float getSphBoundRadius() override;
    float getSphBoundOffset() override;
    bool usesViewFilter() override;
    bool canSteerYaw(bool own) override;
    bool canSteerPitch(bool own) override;
    bool isSubjectiveView() override;
    bool canSteer(bool own) override;
    bool getUseR2ToFB() override;
    // Eases the eye into the actor's head in the subjective view; the test camera looks at the
    // actor from where its spring put it.
    void fitTargetInView(eGameCamera* camera, const ePoint3& lookAt, float roll) override;
    // In a net game with "forceSubjectiveView" the actor faces where its player's view looks.
    void update(eAnimate* animation) override;

    // Added after the camera target's slots.
    virtual void updateFollow(float dt);
    virtual void resetDistances();
    virtual void adjustOffset(ePoint3& offset);
    virtual ePoint3& getResponsePoint(ePoint3& out, const ePoint3& point);

    // The message "cut", and part of cutIn.
    void resetState();
    void placeFromAngles();
    // The zone hint's fade, advanced by the step of an update.
    void stepHintFade(float step);
    // A fading-out hint is dropped; the weight becomes 1 with a hint, 0 without.
    void resetHintFade();
    // Override, else hint (unless fading out), else default.
    float optimalR() const;
    float optimalH() const;
    // √(R° ² + (H° - lookAtH)²).
    float optimalDistance() const;
    bool isCollisionActive() const noexcept { return useCollision && _collisionEnabled && !_noCollideZone; }
    // "makeCurrent" (takeOver) and "scheduleCurrent".
    void makeCurrent(bool takeOver);
    // A positioning cut to the node, with the forced yaw in degrees.
    void positioningCut(eTransform* node, float forcedYaw);
    // Without notify no event is sent and nothing is shown or closed.
    void leaveSubjectiveView(bool notify);
    // One step of the move into or out of the actor's eyes; request is off when the camera was
    // not updated this frame.
    void stepSubjectiveView(float step, bool request);
    float subjectiveProgress() const noexcept { return _svProgress; }
    float thirdPersonFactor() const noexcept { return _thirdPersonFactor; }
    float subjectiveFov() const noexcept { return _subjectiveFov; }
    bool isOwnerHidden() const noexcept { return !_ownerShown; }
    bool isOverlayOpen() const noexcept { return _overlayOpen; }
    float subjectivePitchSum() const noexcept { return _svPitchSum; }
    bool isSecondTargetLocked() const noexcept { return _secondTargetLock; }
    float testSpringDistance() const noexcept { return _testSpringDistance; }

    // The game camera this controller belongs to, set by "makeCurrent"/"scheduleCurrent" (tests
    // set it directly). It is held so that the controller can still leave it when its gadget ends.
    eGameCamera* gameCamera() const noexcept { return _gameCamera.get(); }
    void setGameCamera(eGameCamera* camera);
    // The actor's companions found at begin (tests set them directly).
    void setCompanions(ePadGadget* pad, eStrafeTarget* strafe) noexcept {
        _pad = pad;
        _strafe = strafe;
    }

    // Read by tests and the debug display.
    float currentR() const noexcept { return _currentR; }
    float currentH() const noexcept { return _currentH; }
    void setCurrentRH(float r, float h) noexcept {
        _currentR = r;
        _currentH = h;
    }
    float overrideR() const noexcept { return _overrideR; }
    float overrideH() const noexcept { return _overrideH; }
    bool isRHBlending() const noexcept { return _rhBlend; }
    eCameraZonePacket* hint() const noexcept { return _hint.get(); }
    eCameraZonePacket* previousHint() const noexcept { return _previousHint.get(); }
    float hintWeight() const noexcept { return _hintWeight; }
    float hintFadeDuration() const noexcept { return _hintDuration; }
    float hintFadeTime() const noexcept { return _hintTime; }
    // The eased weight.
    float easedHintWeight() const;
    bool isNoCollideZone() const noexcept { return _noCollideZone; }
    bool isCollisionEnabled() const noexcept { return _collisionEnabled; }
    bool isFrozenByMessage() const noexcept { return _frozenByMessage; }
    const ePoint3& computedPosition() const noexcept { return _computed; }
    const ePoint3& outputPosition() const noexcept { return _output; }
    float currentPitch() const noexcept { return _pitch; }
    float currentDistance() const noexcept { return _distance; }
    const eQuat& viewRotation() const noexcept { return _viewRotation; }
    bool turnBehindRequested() const noexcept { return _turnBehindRequest; }
    float cameraYawOffset() const noexcept { return _cameraYawOffset; }
    float forcedYaw() const noexcept { return _forcedYaw; }
    float currentFov() const noexcept { return _currentFov; }
    bool isPrecipiceLocked() const noexcept { return _precipiceLock; }

    // Script properties, in their declared order.
    bool useCollision = true;
    bool skipWater = true;
    bool isFrozen = false;
    bool forceSubjectiveView = false;
    bool useTargetPitch = false;
    float forceViewYaw = -1.0f;
    float svInterpTotal = 30.0f;
    float svToggleTime = 15.0f;
    float svEaseFrom = 25.0f;
    float svEaseTo = 25.0f;
    float svPitchLerpBgn = 2.0f;
    float svPitchSpeed = 4.0f;
    float svYawSpeed = 5.0f;
    float initialSubjectiveViewFov = -1.0f;
    Gadget* svBinoculars = nullptr;
    float svOffsetZ = 0.0f;
    float defaultOptimalR = 280.0f;
    float defaultOptimalH = 180.0f;
    bool keepDirection = false;
    float rsXDegsPerFrame = 7.0f;
    float rsYDegsPerFrame = 1.0f;
    float rsYMaxPitch = 60.0f;
    float rsYMinPitch = -15.0f;
    bool rsActive = true;
    bool rsXActive = true;
    bool rsYActive = true;
    bool rsCanShowIcon = true;
    float cdrOffset = 120.0f;
    bool backPropagation = true;
    float propFactorCtrl = 0.95f;
    bool testCamera = false;
    bool allowAutoYR = false;
    bool useDummyTargetForResponse = true;
    bool disableViewerFilter = false;
    bool useR2ToFB = false;
    bool allowZLocking = true;
    float precipiceZLimit = 800.0f;
    bool allowRedundantChanges = false;
    bool useFovX = false;
    FloatValue fov;
    FloatValue secondTargetInfluence;
    FloatValue rStep;
    FloatValue hStep;
    FloatValue yawStep;

protected:
    // Out of the game camera's ring and controller slots, and the link dropped.
    void leaveGameCamera();
    // The camera collision and the viewer filter. Collision runs over the colliders of the game
    // camera node's box, or of the target's own box before the controller has a game camera.
    void initCollision();
    // Moves p out of the level as seen from s; true when a distance reduction moved it.
    bool resolveCollision(ePoint3& p, const ePoint3& s, bool tuning, float range, float dt);
    void resetViewFilter();
    void filterOutput(float dt);
    // Moves p as a probe from the target point q would be moved, with a fresh collision record.
    void probeCollision(ePoint3& p, const ePoint3& q);
    // Moves p out of the game camera's deflectors as seen from s.
    void applyDeflectors(ePoint3& p, const ePoint3& s, float dt);
    // Turns the offset's heading toward heading by at most maxTurn; the turn joins the turn sum.
    void turnToward(ePoint3& offset, float heading, float maxTurn);
    // What one update works with, handed between its stages.
    struct FollowStep {
        float dt = 1.0f;
        // The previous computed position, the target point, the actor, the target's motion and the
        // previous offset.
        ePoint3 k{0.0f, 0.0f, 0.0f};
        ePoint3 q{0.0f, 0.0f, 0.0f};
        ePoint3 actor{0.0f, 0.0f, 0.0f};
        ePoint3 motion{0.0f, 0.0f, 0.0f};
        ePoint3 fromPrevious{0.0f, 0.0f, 0.0f};
        // The target's back: its rotation applied to +y.
        ePoint3 front{0.0f, 0.0f, 0.0f};
        float lower = 0.0f;
        float upper = 0.0f;
        float headingRate = 0.0f;
        float elevationRate = 0.0f;
        float frontYaw = 0.0f;
        float yawRate = 0.0f;
        bool steered = false;
        bool hintWithPoint = false;
        bool levelLimit = false;
        bool collisionOn = false;
        bool pitchSteering = true;
        bool strafing = false;
        // A second target snapped the heading to lockedHeading.
        bool locked = false;
        float lockedHeading = 0.0f;
    };
    // The first active second target with a yaw step of 1 in range locks the heading.
    void snapToSecondTarget(FollowStep& s);
    // Each second target in range turns the offset toward looking past the actor at it; true
    // when one was in range.
    bool turnTowardSecondTargets(FollowStep& s, ePoint3& w);
    // The stick's rates and the pitch limits; elevation and distance steering.
    void readSteering(FollowStep& s);
    // The offset carried with the target, its turn limited, pulled to R and H.
    ePoint3 carryOffset(FollowStep& s);
    // The turn behind, the stick's heading and the automatic turns.
    void turnOffset(FollowStep& s, ePoint3& w);
    // A hint's point, the strafe centre or the front yaw.
    void controlHeading(FollowStep& s, ePoint3& w);
    // The close view, deflectors and collision; the camera's place.
    ePoint3 resolvePosition(FollowStep& s, const ePoint3& w);
    // The game camera node's box becomes the cube around the actor reaching the computed position.
    void updateCameraBox();
    // The distances and the eye as screen texts, while the debug key ')' is on.
    void drawDebugTexts();
    // True when the segment meets nothing among the colliders of "+throwR"'s box (no node: true).
    bool canTrace(const ePoint3& from, const ePoint3& to);
    // The svBinoculars gadget when it is binoculars.
    eBinoculars* binoculars() const;
    void setOwnerShown(bool shown);
    // The actor turned to face along the negated horizontal of the game camera's view.
    void faceAwayFromView(const ePoint3& view);
    // The test camera: a damped yaw filter the offset follows, a spring on the distance, and a
    // look at the actor.
    bool isMounting() const;
    void testCameraHeading(FollowStep& s, ePoint3& w);
    ePoint3 testCameraDistance(const ePoint3& candidate);
    void fitTestCamera(eGameCamera* camera, float roll);
    void resetTestCamera();
    ePoint3 gameCameraPosition() const;

    eRef<eGameCamera> _gameCamera;
    float _step = 1.0f;
    eQuat _viewRotation = eQuat::identity();
    float _currentR = 280.0f;
    float _currentH = 180.0f;
    float _overrideR = UNSET;
    float _overrideH = UNSET;
    bool _rhBlend = false;

    eRef<eCameraZonePacket> _hint;
    eRef<eTransform> _hintZone;
    float _hintTime = 0.0f;
    float _hintDuration = 0.0f;
    float _hintWeight = 0.0f;
    eRef<eCameraZonePacket> _previousHint;
    eRef<eTransform> _previousZone;

    ePoint3 _computed{0.0f, 0.0f, 0.0f};
    ePoint3 _output{0.0f, 0.0f, 0.0f};
    float _distance = 0.0f;
    float _pitch = 0.0f;
    ePoint3 _previousTarget{0.0f, 0.0f, 0.0f};
    ePoint3 _lastActorPosition{0.0f, 0.0f, 0.0f};

    bool _frozenByMessage = false;
    bool _collisionEnabled = true;
    bool _noCollideZone = false;
    bool _zBlendDisabledOnce = false;

    // Subjective view: 1 is the third-person view.
    float _thirdPersonFactor = 1.0f;
    bool _subjectiveEnabled = false;
    float _svProgress = 0.0f;
    bool _ownerShown = true;
    bool _overlayOpen = false;
    float _svPitchSum = 0.0f;
    float _subjectiveDistanceLimit = 0.0f;
    float _subjectiveFov = 0.0f;

    bool _turnBehindRequest = false;
    float _turnProgress = 0.0f;
    float _turnDuration = -1.0f;
    float _turnAngle = 0.0f;
    float _turnSign = 0.0f;
    float _turnApplied = 0.0f;
    float _autoAngle = 0.0f;
    float _autoDuration = 0.0f;
    float _autoElapsed = 9999.0f;
    int _stuckCount = 0;
    bool _eighthTurnRequest = false;
    bool _secondTargetLock = false;
    float _timeClose = 0.0f;
    bool _turning = false;
    bool _updatedThisFrame = false;

    bool _precipiceLock = false;
    ePoint3 _precipicePoint{0.0f, 0.0f, 0.0f};

    float _forcedYaw = UNSET;
    float _cameraYawOffset = 0.0f;
    float _currentFov = 75.0f;
    float _normalFov = 75.0f;

    eQuat _testTargetRotation = eQuat::identity();
    float _testSpringDistance = 350.0f;
    float _testSpringSpeed = 0.0f;
    eQuat _testActorRotation = eQuat::identity();
    ePoint3 _testMountPosition{0.0f, 0.0f, 0.0f};
    float _testYawRate = 0.0f;
    float _testSmooth = 0.0f;
    float _testSpring = 0.0f;
    float _testSpringVelocity = 0.0f;
    const void* _testState = nullptr;
    float _testStateTime = 0.0f;

    CameraCollisionState _collisionState;
    eViewerFilter _viewFilter;

    eNode* _throwNode = nullptr;
    ePadGadget* _pad = nullptr;
    eStrafeTarget* _strafe = nullptr;
};
