// eOde_horse: the gadget that makes a horse actor one rigid body of the global physics world. The
// drive pushes the chassis every sub-step and the body's pose is copied back onto the actor, so
// the animation plays on a transform the physics owns. Around the body: two chassis shapes, an
// optional kick capsule at the neck, a side sensor box and rays that probe the ground and the way
// ahead. The turn is a spring the stick feeds; the drive bends the front propulsion by it and the
// neck and spine bones follow it. Main thread only.
//
// The obstacle table, the course progress and the spline searches live in their own modules; the
// private functions marked "course module" below are where those plug in, and answer "no course"
// (no obstacle, no zone, the spline parameter unchanged) until then.
#pragma once

#include "gadgets/hero/physicable.h"
#include "lang/math/srp.h"

#include <cmath>
#include <cstdint>

class eBezierSplineNode;
class eForeTop;
class eHistory;
class eHorseAccessControl;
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
    int getNumPassedObstacles() { return nextObstacle; }
    int getNumRightJump() { return numRightJump; }
    int getPenaltyPoints() { return penaltyPoints; }
    int getHeightObstacle();
    int checkIfIsMulti();
    bool scriptIsBraking() { return isBraking; }
    bool scriptIsMovingBack() { return isMovingBack; }
    bool scriptIsJumpZone() { return isJumpZone; }
    bool scriptIsOpponent() { return isOpponent; }
    bool scriptIsAvatarInFollowZone() { return isAvatarInFollowZone; }
    bool scriptIsWrongWay() { return isWrongWay; }
    bool canJump() { return _canJump; }
    bool scriptRotateRight() { return rotateRight; }
    bool checkIfCanRotateLeft() { return canRotateLeft; }
    bool checkIfCanRotateRight() { return canRotateRight; }
    bool scriptCheckIfFreeJumping() { return checkIfFreeJumping; }
    bool getOpinionJump() { return opinionJump; }
    void setCheckifIsPlane(bool on) { checkifIsPlane = on; }
    void setColumnRadius(float radius) { columnRadius = radius; }
    bool scriptIsExpertMode() { return isExpertMode; }
    bool isBoarding() { return false; }
    bool checkBackContact() { return backContact; }
    bool scriptCheckTouchGalop() { return checkTouchGalop; }
    bool canDismount() { return true; }
    bool stick() { return std::abs(_sterX) > 0.2f || brakeSter > 0.2f; }
    float getTurnSter() { return _sterX; }
    float getBrakeSter() { return brakeSter; }
    float getAngleHit() { return angleHit; }
    float getHandForce() { return handForce; }
    float getSpineDeviation() { return spineDeviation; }
    float getSpineAngle() { return spineAngle; }
    void setMovingBack(bool on) { isMovingBack = on; }
    void setRotatePlotFlag(bool on) { setRotatePlot = on; }
    void setStartCompetition() { competitionStarted = true; }
    void setupMaxVel(float factor);
    void setupFitJump(float value) { fitJump = value; }
    bool scriptIsEnableEasyMode() { return isEnableEasyMode; }
    void setPlotFlag(bool on) { setPlot = on; }
    void setKindMotionAtSpline(bool on) { kindMotionAtSpline = on; }
    bool scriptIsAtEndSpline() { return isAtEndSpline; }
    Actor* getActiveObstacle();
    Actor* getCurrentObstacle();
    Actor* getIthObstacleTransform(int index);

    // Script properties.
    bool isActive = true;
    float turnScale = 1.5f;
    float turnForce = 0.25f;
    float turnSpring = 0.025f;
    bool strongRevTurn = false;
    float revTurnScale = 1.0f;
    float z100 = 1.0f;
    float z120 = 0.9f;
    float z130 = 0.8f;
    float z140 = 0.7f;
    float succesPercentZone = 0.5f;
    float _maxVelocityXY = 0.0f;
    float accCoeff = 0.1f;
    float farHoofDist = 100.0f;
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

    // Course state the drive and steering read; the course module keeps it up to date.
    bool isObstacle = false;
    bool isMovingBack = false;
    bool isJumpZone = false;
    bool approaching = false;
    bool _canJump = false;
    bool checkIfFreeJumping = false;
    bool checkifIsPlane = true;
    bool isWrongWay = false;
    bool isAvatarInFollowZone = false;
    bool opinionJump = false;
    bool competitionStarted = false;
    bool backContact = false;
    bool finishSent = false;
    bool timeStopSent = false;
    bool resultHandled = true;
    bool jumpFault = false;
    int nextObstacle = 0;
    int currentObstacle = 0;
    int obstacleAhead = -1;
    int numRightJump = 0;
    int penaltyPoints = 0;
    float angleHit = 0.0f;
    float wrongWayTimer = 0.0f;
    float endTimer = 0.0f;
    float approachAngle = 180.0f;
    float maxVelFactor = 1.0f;
    float fitJump = 1.0f;
    float columnRadius = 0.0f;
    eBezierSplineNode* courseSpline = nullptr;
    float courseParam = 0.0f;
    ePoint3 coursePoint{};
    ePoint3 courseDirection{};

    // Links and placement.
    eHistory* history = nullptr;
    ePadGadget* padGadget = nullptr;
    eHorseAccessControl* accessControl = nullptr;
    eTail* tailGadget = nullptr;
    eForeTop* foreTopGadget = nullptr;
    Actor* kickTarget = nullptr;
    Actor* gatesActor = nullptr;
    Actor* followActor = nullptr;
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

    // Course module: the obstacle table's size, the zone end of the next obstacle (negative: none),
    // the obstacle geoms switched for this step and their zones per frame, the foal cylinders, the
    // progress and jump logic, and the obstacle records the natives and the respawn read. Until it
    // is wired: no obstacles and no foals.
    int obstacleCount() const { return 0; }
    float nextObstacleZoneEnd() const { return -1.0f; }
    void switchObstacleGeoms() {}
    void recomputeObstacleZones() {}
    void placeFoalGeoms() {}
    void courseProgress(float) {}
    void courseStep(float) {}
    void freeJumpStep(float) {}
    void takeObstacleAhead() {}
    void judgeLanding() {}
    bool obstacleRecord(int, eSRP&, float& depth, float& param) const {
        depth = param = 0.0f;
        return false;
    }
    Actor* obstacleActor(int) const { return nullptr; }
    int obstacleHeightClass(int) const { return 0; }
    int obstacleCombination(int) const { return 0; }
    void clearObstaclePassed() {}
    // Course module (spline search): the closest parameter to a point from a start parameter, and
    // the parameter a straight distance back from a point. Until it is wired: the start unchanged.
    float closestSplineParameter(eBezierSplineNode*, float from, const ePoint3&) const { return from; }
    float splineParameterAtDistance(eBezierSplineNode*, float from, const ePoint3&, float) const {
        return from;
    }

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
    eQuat _terrain = eQuat::identity();
};
