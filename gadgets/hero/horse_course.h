// A horse's progress over the jumping course: where it is on the course spline, whether it is in the
// jump zone of the next obstacle and may take off, the judgement of each take-off and landing
// (bars fall, penalty points), and the course messages to the horse's actor ("avoidanceObstacle",
// "timeStop", "koniec"). Without a course spline, and for every horse but "$hero", the obstacle in
// front comes from the long "rayAhead" probe (free jumping). eOde_horse owns one eHorseCourse and
// hands each operation what it needs of the horse in an eHorseCourseContext. Main thread only.
#pragma once

#include "gadgets/hero/horse_obstacles.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"

#include <functional>
#include <vector>

class Actor;
class eNode;
class eObject;
class eOdeWorld;

// What the course reads of the horse for one call, and the drive state it reads and changes (the
// horse copies that part in before the call and back after it).
struct eHorseCourseContext {
    // Delivers a message to an actor (the horse's own, a bar, the gates).
    std::function<void(eObject* target, const char* message)> send;
    Actor* actor = nullptr;
    // The chassis body: position, rotation and linear velocity (units per second).
    ePoint3 bodyPosition{0, 0, 0};
    eQuat bodyRotation = eQuat::identity();
    ePoint3 bodyVelocity{0, 0, 0};
    // The actor's world rotation (the body's after each copy back).
    eQuat actorRotation = eQuat::identity();
    // The course spline node's splines; null or empty without a course.
    const eSplineList* course = nullptr;
    // The contact summaries of the horse's rays, at horseIndex x 16 + part kind; null reads none.
    const eOdeWorld* world = nullptr;
    int horseIndex = 0;
    // The "setupMaxVel" factor and the drive's speed setpoint.
    float speedFactor = 1.0f;
    float speedSetpoint = 0.0f;
    // Degrees.
    float neckSwing = 0.0f;
    float spineAngle = 0.0f;
    bool pureJump = false;
    bool isBrakeOut = false;
    bool isEnableEasyMode = false;
    bool setRotate = false;
    bool skokGalop = false;

    // Read and changed.
    float maxVelocityXY = 0.0f;
    bool jumping = false;
    bool jumpHolding = false;
    bool isBraking = false;
    bool aimAtObstacle = false;
    bool jumpFirstFrame = false;
    float steerTarget = 0.0f;
    int vibrationTimer = 0;
};

struct eHorseJumpResult {
    float takeOffDistance = 0.0f;
    int knocked = 0;
};

struct eHorseCourse {
    std::vector<eHorseJumpResult> results;
    int nextObstacle = 0;
    int currentObstacle = 0;
    float courseParam = 0.0f;
    ePoint3 coursePoint{0, 0, 0};
    ePoint3 courseDirection{0, 0, 0};
    float wrongWayTimer = 0.0f;
    bool isWrongWay = false;
    float endTimer = 0.0f;
    bool finishSent = false;
    bool timeStopSent = false;
    float approachAngle = 180.0f;
    bool isJumpZone = false;
    bool approaching = false;
    bool _canJump = false;
    bool opinionJump = false;
    bool jumpFault = false;
    bool resultHandled = false;
    int numRightJump = 0;
    int penaltyPoints = 0;
    float angleHit = 0.0f;
    float speedAtZone = 0.0f;
    ePoint3 takeOffVelocity{0, 0, 0};
    ePoint3 takeOffPosition{0, 0, 0};
    bool jumpFromFront = false;
    bool jumpFromBack = false;
    ePoint3 crossingPoint{0, 0, 0};
    float barSpread = 0.0f;
    int obstacleAhead = -1;
    bool competitionStarted = false;
    Actor* followActor = nullptr;
    Actor* gatesActor = nullptr;
    bool checkIfFreeJumping = false;
    float farHoofDist = 100.0f;
    eHorseZoneSettings zones;

    // The horse's begin: free jumping without a course or for any horse but "$hero"; the "$hero" horse
    // builds the shared table and foal list from the scene (whose name the errors give as the level)
    // and, with no obstacle to jump, leaves free jumping. Finds the gates and "$hero" actors.
    void begin(eNode* sceneRoot, Actor* actor, const eSplineList* course);
    // The end of any horse empties the shared table and foal list.
    static void end();
    // The horse's update: every zone of the shared table again, from this horse's settings.
    void updateZones();
    // The shared records hold one horse's zones at a time: before this horse reads them (its drive
    // step, its take-off), they are made its own again when another horse's update left its own.
    void takeOwnZones() {
        if (theHorseObstacles().zonesOwner() != this)
            updateZones();
    }
    // The restart's course point: the closest parameter from 0 for the position; zeros without a course.
    void placeOnCourse(const eSplineList* course, const ePoint3& position);

    // The horse's restart: results sized to the table, progress from the start, the shared table's
    // passed flags cleared, "checkifIsPlane" and the fit back to their defaults.
    void restart(eHorseObstacleTable& table);
    // The per-attempt flags back to rest; the progress is kept.
    void restartAttributes(eHorseObstacleTable& table);

    // Every drive step while a course spline exists: the course parameter, the avoided obstacle,
    // the wrong way.
    void courseProgress(eHorseCourseContext& ctx, const eHorseObstacleTable& table, float frames);
    // Every drive step on the course: the finish and the approach to the next obstacle.
    void courseStep(eHorseCourseContext& ctx, const eHorseObstacleTable& table, float frames);
    // Free jumping: the obstacle whose bar the "rayAhead" probe sees becomes the next one.
    void findObstacleAhead(eHorseCourseContext& ctx, const eHorseObstacleTable& table);
    void freeJumpStep(eHorseCourseContext& ctx, const eHorseObstacleTable& table, float frames);

    // The natives.
    void setJump(eHorseCourseContext& ctx, bool on);
    void enterJump(eHorseCourseContext& ctx, const eHorseObstacleTable& table);
    void leaveObstacle(eHorseObstacleTable& table);
    bool checkCorrectGate(eHorseCourseContext& ctx) const;
    void setStartCompetition() { competitionStarted = true; }

    // Called by enterJump: whether the take-off angle lets bars fall.
    void judgeApproach(const eHorseCourseContext& ctx, const eHorseObstacleTable& table);
    // At landing: a clean jump, or the bars of the obstacle taken off for fall and a penalty point.
    void jumpResult(eHorseCourseContext& ctx, const eHorseObstacleTable& table);

private:
    // The clock stop and the run's end after the last obstacle, and the avoided obstacle; true when
    // the approach test is skipped for this step.
    bool finishStep(eHorseCourseContext& ctx, const eHorseObstacleTable& table, float frames);
    // Sends "avoidanceObstacle" then "koniec", once per run.
    void avoided(eHorseCourseContext& ctx);
    eHorseJumpResult* resultOf(int obstacle);
    // In the jump zone or not: may it jump (early, or held by a combination), and out of both the
    // obstacle's take-off distance is forgotten.
    void settleJumpZone(bool inZone, bool earlyJump, bool combinationSet, eHorseJumpResult& entry);
    // Outside a jump only the next obstacle keeps its take-off distance.
    void forgetOtherTakeOffs(const eHorseCourseContext& ctx);
};
