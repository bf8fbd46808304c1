// eOde_horse: the gadget that makes a horse actor one rigid body of the global physics world. The
// drive pushes the chassis every sub-step and the body's pose is copied back onto the actor, so
// the animation plays on a transform the physics owns. Around the body: two chassis shapes, an
// optional kick capsule at the neck, a side sensor box and rays that probe the ground and the way
// ahead. The turn is a spring the stick feeds; the drive bends the front propulsion by it and the
// neck and spine bones follow it. Main thread only.
//
// The obstacle table and the course progress live in their own modules: the horse owns one
// eHorseCourse, which keeps every course field, and hands it the horse's state for each call.
#pragma once

#include "gadgets/hero/horse_course.h"
#include "gadgets/hero/physicable.h"
#include "lang/math/srp.h"

#include <cmath>
#include <cstdint>
#include <vector>

class eBezierSplineNode;
class eForeTop;
class eHistory;
class eHorseAccessControl;
class eHorseTiltLink;
class ePadGadget;
class eTail;
class eTransform;

class eOde_horse : public ePhysicable {
    E_CLASS(eOde_horse)

    // Horses the contact tables have rows for.
    static constexpr int MAX_HORSES = 5;
    static constexpr float TURN_LIMIT = 0.6632251f;
    static constexpr int BONE_COUNT = 11;
    // The rays and the avatar box of a horse with its index as the geom table names them.
    enum Probe { FRONT, AHEAD, FORE, HIND, PROBE_COUNT };

    eOde_horse() = default;

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void update(eAnimate* animation) override;
    void restart() override;
    void beforeStep(float frames, eOdeWorldBase* world) override;
    void afterStep(float frames, eOdeWorldBase* world) override;
    static int meta(eObject* object, eMsg* msg);

    // The chassis body's linear velocity (world, units per second); zero before begin.
    ePoint3 getBodyVelocity() const;
    // The chassis body's position (world); zero before begin.
    ePoint3 getBodyPosition() const;
    // The chassis body's rotation as an engine quaternion; the identity before begin.
    eQuat getBodyRotation() const;
    // How far the chassis body sits above the actor's origin along its up axis.
    float getBodyHeight() const noexcept { return bodyHeight; }
    // The normalised tangent of the horse's path spline at its place.
    const ePoint3& getSplineDirection() const noexcept { return splineTangent; }

    // Companions begin uses instead of looking them up in the actor's states (for actors built
    // without a script).
    void setCompanions(eHistory* motionHistory, ePadGadget* pad, eHorseAccessControl* access) noexcept {
        history = motionHistory;
        padGadget = pad;
        accessControl = access;
    }
    dxBody* chassisBody() const noexcept { return _horseChassisBody; }
    int getHorseIndex() const noexcept { return horseIndex; }
    // Horses that began since the last end of a horse.
    static int horseCounter() noexcept;

    // Body, geoms and probes.
    dxBody* buildOdeBodies(eOdeWorldBase& world, dxSpace* worldSpace, dxSpace* auxSpace);
    void setPosP(ePoint3 position);
    void setRotQ(eQuat rotation);
    void resetToGround();
    void placeGroundProbes();
    void placeFrontProbes();
    eQuat terrainFrame();
    void placeKickGeom();
    void checkWater();
    void setCategory(dxGeom* geom, std::uint32_t bits);
    dxGeom* chassisBox() const noexcept { return _boxTransform; }
    dxGeom* headCylinder() const noexcept { return _headTransform; }
    dxGeom* kickGeom() const noexcept { return _kickTransform; }
    dxGeom* avatarBox() const noexcept { return _avatarTransform; }
    dxGeom* avatarRay() const noexcept { return _avatarRay; }
    dxGeom* probe(Probe which) const noexcept { return _rays[which]; }

    // Drive.
    void drive(float f);
    bool frontalContact();
    bool wallAheadTest();
    void handleFence(float f);

    // Steering and pose.
    ePoint3 readStick();
    void readSteering(float f);
    void updateTurnAndPose(float f);
    void updateOrientation(float gain);
    void setHorseSpline(eBezierSplineNode* node);
    void snapToHorseSpline();
    eTransform* bonePivot(int index) const noexcept { return _bones[index].pivot; }

    // Life cycle natives; placeOnCourse puts the horse on the course spline at parameter t.
    void restartAttributes();
    void restartAfterRespawn();
    void placeOnCourse(float t);

    // Script natives (the rest are fields read directly).
    float getSpeed();
    void setEndBrake(bool on) { isBraking = on; }
    void setRotateFlag(bool on) { setRotate = on; }
    void turnOnVibration(float frames) { vibrationTimer = frames; }
    bool scriptIsObstacle() { return isObstacle; }
    float getVelocityPercent();
    int getNumPassedObstacles() { return course.nextObstacle; }
    int getNumRightJump() { return course.numRightJump; }
    int getPenaltyPoints() { return course.penaltyPoints; }
    int getHeightObstacle();
    int checkIfIsMulti();
    bool scriptIsBraking() { return isBraking; }
    bool scriptIsMovingBack() { return isMovingBack; }
    bool scriptIsJumpZone() { return course.isJumpZone; }
    bool scriptIsOpponent() { return isOpponent; }
    bool scriptIsAvatarInFollowZone() { return isAvatarInFollowZone; }
    bool scriptIsWrongWay() { return course.isWrongWay; }
    bool canJump() { return course._canJump; }
    bool scriptRotateRight() { return rotateRight; }
    bool checkIfCanRotateLeft() { return canRotateLeft; }
    bool checkIfCanRotateRight() { return canRotateRight; }
    bool scriptCheckIfFreeJumping() { return course.checkIfFreeJumping; }
    bool getOpinionJump() { return course.opinionJump; }
    void setCheckifIsPlane(bool on) { course.zones.checkifIsPlane = on; }
    void setColumnRadius(float radius) { columnRadius = radius; }
    bool scriptIsExpertMode() { return isExpertMode; }
    bool isBoarding() { return false; }
    bool checkBackContact() { return backContact; }
    bool scriptCheckTouchGalop() { return checkTouchGalop; }
    bool canDismount() { return true; }
    bool stick() { return std::abs(_sterX) > 0.2f || brakeSter > 0.2f; }
    float getTurnSter() { return _sterX; }
    float getBrakeSter() { return brakeSter; }
    float getAngleHit() { return course.angleHit; }
    float getHandForce() { return handForce; }
    float getSpineDeviation() { return spineDeviation; }
    float getSpineAngle() { return spineAngle; }
    void setMovingBack(bool on) { isMovingBack = on; }
    void setRotatePlotFlag(bool on) { setRotatePlot = on; }
    void setStartCompetition() { course.setStartCompetition(); }
    void setupMaxVel(float factor);
    void setupFitJump(float value) { course.zones.fitJump = value; }
    bool scriptIsEnableEasyMode() { return isEnableEasyMode; }
    void setPlotFlag(bool on) { setPlot = on; }
    void setKindMotionAtSpline(bool on) { kindMotionAtSpline = on; }
    bool scriptIsAtEndSpline() { return isAtEndSpline; }
    Actor* getActiveObstacle();
    Actor* getCurrentObstacle();
    Actor* getIthObstacleTransform(int index);
    // The course natives: the jump flag, the take-off, the obstacle left behind, the gate check.
    void setJump(bool on);
    void enterJump();
    void leaveObstacle();
    bool checkCorrectGate();

    // Script properties.
    bool isActive = true;
    float turnScale = 1.5f;
    float turnForce = 0.25f;
    float turnSpring = 0.025f;
    bool strongRevTurn = false;
    float revTurnScale = 1.0f;
    float _maxVelocityXY = 0.0f;
    float accCoeff = 0.1f;
    bool isWii = false;
    bool motionFromMH = false;
    bool isGalop = false;
    bool isBrakeOut = false;
    bool animateTail = true;
    bool standRot = false;
    bool standRotLeft = false;
    bool skokGalop = false;
    bool pureJump = false;
    bool pureJumpDown = false;
    bool stateKoniec = false;
    bool autoFollow = false;
    bool canHitTail = false;

    // Drive state.
    bool rtcRunning = false;
    ePoint3 tailPointVelocity{};
    bool jumping = false;
    bool jumpHolding = false;
    ePoint3 previousVelocity{};
    float vibrationTimer = 0.0f;
    bool isBraking = false;
    bool frontHit = false;
    bool forceTurnRight = false;
    bool forceTurnLeft = false;
    bool wallAhead = false;
    float wallDistance = 0.0f;
    float speedSetpoint = 0.0f;
    float lastWallTimer = 0.0f;
    float plotTimer = 0.0f;
    float steerAngle = 0.0f;
    float steerTarget = 0.0f;
    float steerVelocity = 0.0f;
    bool aimAtObstacle = false;
    bool settled = false;
    bool jumpStarted = false;
    bool jumpFirstFrame = false;
    float jumpGroundHeight = 0.0f;
    float jumpSpeed = 0.0f;
    ePoint3 tangentialAcceleration{};
    float speedFactor = 1.0f;
    bool setRotate = false;
    bool setPlot = false;
    bool setRotatePlot = false;

    // Steering and pose state.
    float turnRate = 0.0f;
    float turnAngle = 0.0f;
    float neckSwingRate = 0.0f;
    float neckSwing = 0.0f;
    float _sterX = 0.0f;
    float brakeSterRate = 0.0f;
    float brakeSter = 0.0f;
    bool wiiBrake = false;
    bool isEnableEasyMode = false;
    bool isExpertMode = false;
    bool steerActive = false;
    float spineRate = 0.0f;
    float spineAngle = 0.0f;
    float spineDeviationRate = 0.0f;
    float spineDeviation = 0.0f;
    float steerInput = 0.0f;
    // The steering before the wall rules, which the fence alignment reads.
    float rawSteering = 0.0f;
    float headBobRate = 0.0f;
    float headBob = 0.0f;
    float handForce = 0.0f;
    bool tiltRightLatch = false;
    bool tiltLeftLatch = false;
    bool isOpponent = false;
    bool checkTouchGalop = false;
    eBezierSplineNode* horseSpline = nullptr;
    bool hasHorseSpline = false;
    bool isAtEndSpline = false;
    float splineParam = 0.0f;
    ePoint3 splinePoint{};
    ePoint3 splineTangent{};
    eQuat splineRotation = eQuat::identity();
    bool kindMotionAtSpline = false;
    bool canRotateLeft = false;
    bool canRotateRight = false;
    bool rotateRight = false;
    bool steppedSinceRestart = false;

    // Course state the course module does not keep.
    bool isObstacle = false;
    bool isMovingBack = false;
    bool isAvatarInFollowZone = false;
    bool backContact = false;
    float maxVelFactor = 1.0f;
    float columnRadius = 0.0f;
    eBezierSplineNode* courseSpline = nullptr;
    // Progress, zones, the jump judgement and the course's actors.
    eHorseCourse course;

    // Links and placement.
    eHistory* history = nullptr;
    ePadGadget* padGadget = nullptr;
    eHorseAccessControl* accessControl = nullptr;
    // The actor's gesture gadget, for the motion-remote steering; null without one.
    eHorseTiltLink* accelerometer = nullptr;
    eTail* tailGadget = nullptr;
    eForeTop* foreTopGadget = nullptr;
    Actor* kickTarget = nullptr;
    eTransform* hoofs[4] = {};
    ePoint3 hoofRest[4] = {};
    eTransform* tailBone = nullptr;
    int horseIndex = 0;
    float bodyHeight = 0.0f;
    bool inWater = false;
    bool isHero = false;
    // The inertia about the body's z, y and x axes.
    float inertiaZ = 0.0f;
    float inertiaY = 0.0f;
    float inertiaX = 0.0f;

protected:
    dxBody* _horseChassisBody = nullptr;

private:
    struct Bone {
        eTransform* pivot = nullptr;
        eQuat rest = eQuat::identity();
    };

    // The course's view of the horse for one call, and the drive state it changed back in.
    eHorseCourseContext courseContext();
    void takeCourseContext(const eHorseCourseContext& ctx);
    // The zone end of the next obstacle; negative without one.
    float nextObstacleZoneEnd() const;
    // The next obstacle's pose, depth and course parameter; false outside the table.
    bool obstacleRecord(int index, eSRP& srp, float& depth, float& param) const;
    // The expert motion-remote steering: the controllers' tilt as a steering value.
    float tiltSteering(float f);
    // The foal cylinders follow their foals ("$hero" only).
    void placeFoalGeoms();
    // A foal within 350 horizontally moving faster than 7 per frame, and its speed.
    bool foalNearby(float& speed) const;
    // A foal within 350.
    bool foalClose() const;
    // The closest parameter of the node's first spline to a point from a start parameter, and the
    // parameter a straight distance back from a point; the start unchanged without a spline.
    float closestSplineParameter(eBezierSplineNode* node, float from, const ePoint3& point) const;
    float splineParameterAtDistance(eBezierSplineNode* node, float from, const ePoint3& point,
                                    float distance) const;

    void standingHold(float f);
    void propel(float f, const ePoint3& v, const ePoint3& lateral);
    void pureJumpForces(float f, const ePoint3& v, const ePoint3& rootVelocity);
    void turnOnTheSpot(float f);
    void groundHold(float f);
    void rootMotion(ePoint3& rootVelocity);
    float groundUnderCentre() const;
    float groundHeightAt(const ePoint3& position);
    ePoint3 groundPointAt(const ePoint3& position);
    void orientationAlignment(float& alignErr, float& weight);
    void poseBones();
    void restBones();
    void reseatProps();
    void updateSplineProgress();
    void findLinks(State* state);
    void findBones();
    float headFrame();
    // The geom id of a part kind of this horse.
    int geomId(int kind) const { return horseIndex * 16 + kind; }
    eQuat bodyQuat() const;
    ePoint3 localVelocity() const;
    void addHoldForce(float f, const ePoint3& localImpulse);

    dxSpace* _space = nullptr;
    dxGeom* _boxTransform = nullptr;
    dxGeom* _headTransform = nullptr;
    dxGeom* _kickTransform = nullptr;
    dxGeom* _avatarTransform = nullptr;
    dxGeom* _avatarRay = nullptr;
    dxGeom* _rays[PROBE_COUNT] = {};
    Bone _bones[BONE_COUNT];
    ePoint3 _lastAnimated{};
    std::vector<dxGeom*> _foalGeoms;
    eQuat _terrain = eQuat::identity();
    // The drive asks for the terrain frame three times a step; the first answer holds for the step.
    bool _terrainHeld = false;
};
