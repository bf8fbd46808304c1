// The horse's life cycle: begin binds it to its actor's companions, bones and the level, end lets
// go, update refreshes what the sub-steps read, restart and the two reset natives put it back into
// a known state.
#include "data/global_settings.h"

#include "engine/app/vibrate.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene_root.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/scene/nodes/node_utils.h"
#include "engine/world/al_box.h"
#include "engine/world/ode_chassis.h"
#include "engine/world/ode_world.h"
#include "gadgets/hero/access_control.h"
#include "gadgets/hero/fore_top.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/horse.h"
#include "gadgets/hero/horse_tilt_link.h"
#include "gadgets/hero/pad_gadget.h"
#include "gadgets/hero/tail.h"
#include "platform/debug_keys.h"
#include "script/runtime/actor/actor.h"

namespace {

// Counts the horses begun so far. begin raises it as its last step, and findLinks reads it before
// that, so the first horse gets index 0, the second index 1.
int theHorseCounter = 0;

// The order is the index into _bones, and findBones picks out entries by number, so a new name
// must not shift the others. The list is one shorter than BONE_COUNT because the last slot gets a
// second pivot over "Neck1" instead of a bone of its own.
const char* const BONE_NAMES[eOde_horse::BONE_COUNT - 1] = {
    "Neck",   "Neck1",   "Neck2",    "Spine2",        "Spine",
    "Spine1", "LeftHip", "RightHip", "RightShoulder", "LeftShoulder"};
// Same order as hoofs and hoofRest: the two front feet, then the two back ones, left before right.
const char* const HOOF_NAMES[4] = {"LeftFinger_end", "RightFinger_end", "LeftToe_end", "RightToe_end"};

Actor* sceneActor(const char* name) {
    eNode* root = currentSceneRoot();
    return root ? static_cast<Actor*>(findNodeByNameAndType(root, eString(name), &Actor::typeInfo)) : nullptr;
}

} // namespace

int eOde_horse::horseCounter() noexcept {
    return theHorseCounter;
}

// Gadget links that are already set are kept, so only the missing ones are searched for. The
// course spline, hoofs and tail bone are looked up again on each call.
void eOde_horse::findLinks(State* state) {
    Actor* actor = owner();
    if (!history)
        history = static_cast<eHistory*>(findGadget(state, &eHistory::typeInfo));
    if (!history)
        errorf("Need eHistory...");
    // The world's contact tables have rows for five horses; a sixth would read past them.
    if (theHorseCounter >= MAX_HORSES)
        errorf("Too many horses: %d begun, the physics world has contact rows for %d.", theHorseCounter + 1,
               MAX_HORSES);
    horseIndex = theHorseCounter;
    if (!padGadget)
        padGadget = static_cast<ePadGadget*>(findGadget(state, &ePadGadget::typeInfo));
    if (!accessControl)
        accessControl = static_cast<eHorseAccessControl*>(findGadget(state, &eHorseAccessControl::typeInfo));
    if (!accelerometer)
        accelerometer = findHorseTilt(actor, state);
    // A level without a node named "spline" is allowed: courseSpline is then null, begin and
    // restart hand the course no splines, and restartAfterRespawn does nothing.
    eNode* root = currentSceneRoot();
    courseSpline = root ? static_cast<eBezierSplineNode*>(
                              findNodeByNameAndType(root, eString("spline"), &eBezierSplineNode::typeInfo))
                        : nullptr;
    // Passes 0 to 3 fill the hoofs and pass 4 the tail bone, so all five share one lookup and one
    // error message.
    for (int i = 0; i < 5; ++i) {
        const char* name = i < 4 ? HOOF_NAMES[i] : "tail01";
        auto* xform =
            static_cast<eTransform*>(findNodeByNameAndType(actor, eString(name), &eTransform::typeInfo));
        if (!xform)
            errorf("xform '%s' not found.", name);
        if (i < 4)
            hoofs[i] = xform;
        else
            tailBone = xform;
    }
}

void eOde_horse::findBones() {
    Actor* actor = owner();
    for (int i = 0; i < BONE_COUNT - 1; ++i) {
        eNode* bone = findNode(actor, eString(BONE_NAMES[i]));
        if (!bone) {
            const char* shown = BONE_NAMES[i];
            // For these two slots the message shows other names than the search used, so a log
            // line with "Right_Clavicle" means that "RightShoulder" was not found.
            if (i == 8)
                shown = "Right_Clavicle";
            else if (i == 9)
                shown = "Left_Clavicle";
            errorf("%s", shown);
        }
        // A pivot between the bone and its parent carries the turn; the bone stays the animation's.
        eTransform* pivot = insertTransformAbove(bone);
        _bones[i].pivot = pivot;
        // The rest pose is the pivot's own local rotation as read right after insertion, before
        // anything has turned it.
        _bones[i].rest = pivot->getLocalSRP().rotation;
    }
    // "Neck1" gets two stacked pivots: its own in slot 1 and this one above it in the last slot.
    // The loop must have run first, since this pivot goes over the one made there.
    eTransform* above = insertTransformAbove(_bones[1].pivot);
    _bones[BONE_COUNT - 1].pivot = above;
    _bones[BONE_COUNT - 1].rest = above->getLocalSRP().rotation;
}

// The order matters. isHero and the links come first, because course.begin needs courseSpline, and
// the bodies follow the course because their geoms are made from the shared table. placeOdeBody
// then needs the finished body.
Actor* eOde_horse::begin(Actor* owner, State* state) {
    Actor* result = ePhysicable::begin(owner, state);
    bodyHeight = 100.0f;
    isHero = owner->getName() == "$hero";
    findLinks(state);
    findBones();
    // Remembers where each hoof sits relative to its parent at begin, so findLinks must have
    // filled hoofs already.
    for (int i = 0; i < 4; ++i)
        hoofRest[i] = hoofs[i]->getLocalSRP().position;
    kickTarget = sceneActor("g_ball01");
    // The "$hero" horse builds the shared obstacle table and foal list before its geoms are made.
    course.begin(currentSceneRoot(), owner, courseSpline ? &courseSpline->splines() : nullptr);
    tailGadget = static_cast<eTail*>(findGadget(state, &eTail::typeInfo));
    foreTopGadget = static_cast<eForeTop*>(findGadget(state, &eForeTop::typeInfo));
    eOdeWorld& world = theOdeWorld();
    _horseChassisBody = buildOdeBodies(world, world.space(), world.auxSpace());
    // The body's origin rides bodyHeight above the actor's: an actor at z 20 gets its body at z
    // 120. The actor's box below is centred on the actor's own position, without this lift.
    placeOdeBody(_horseChassisBody, owner->getWorldSRP().position + ePoint3(0.0f, 0.0f, bodyHeight),
                 owner->getWorldSRP().rotation);
    if (eALBox* box = owner->getALBox())
        box->setCenter(owner->getWorldSRP().position);
    ++theHorseCounter;
    return result;
}

void eOde_horse::end(Actor* owner, State* state) {
    ePhysicable::end(owner, state);
    // The rumble list keeps plain pointers: a horse that goes must not stay in it.
    if (rumbleOwners().find(this) >= 0)
        requestPadRumble(this, false);
    // Any horse's end sets the count to zero rather than taking one off, so the next horse to
    // begin gets index 0 again.
    theHorseCounter = 0;
    eHorseCourse::end();
    _foalGeoms.clear();
    // The body and its geoms stay in the world's table until the world goes; out of the way.
    if (_horseChassisBody && theOdeWorld().world())
        setOdeBodyEnabled(_horseChassisBody, false);
}

// Works out the mode flags from the global settings each time, so a changed difficulty takes
// effect on the next update. Difficulty 0 is easy on every platform, while 2 is expert only where
// isWiiOrSim holds; elsewhere 2 sets neither flag.
void eOde_horse::update(eAnimate*) {
    if (isHero && _avatarRay && isOdeGeomEnabled(_avatarRay))
        setOdeGeomEnabled(_avatarRay, false);
    checkWater();
    // restart and restartAttributes clear this, so it tells whether an update has run since the
    // last reset.
    settled = true;
    if (isHero)
        placeFoalGeoms();
    int difficulty = theGlobalSettings.getDifficultyLevel();
    isEnableEasyMode = difficulty == 0;
    isWii = theGlobalSettings.isWiiOrSim();
    isExpertMode = isWii && difficulty == 2;
    // The debug key 'b' finishes the course at once.
    if (isDebugKeyToggled('b') && !course.finishSent && owner()) {
        // Set before the message goes out, so that "koniec" is sent once even if its handling
        // leads back here while the key is still toggled.
        course.finishSent = true;
        sendMsg(owner(), "koniec");
    }
    course.updateZones();
}

// The full reset: course progress, spline state and mode flags as well as the motion values, which
// restartAttributes clears at the end. The mode flags stay false only until the next update
// derives them again.
void eOde_horse::restart() {
    ePhysicable::restart();
    jumping = false;
    previousVelocity = ePoint3();
    course.restart(theHorseObstacles());
    isAvatarInFollowZone = false;
    splineParam = 0.0f;
    kindMotionAtSpline = hasHorseSpline = isAtEndSpline = false;
    steppedSinceRestart = false;
    maxVelFactor = 1.0f;
    isEnableEasyMode = isExpertMode = false;
    // Drops earlier presses of 'b', which update would otherwise read as a request to finish the
    // new run.
    clearDebugKeyCount('b');
    if (_kickTransform)
        odeGeomSetFlags(_kickTransform, ODE_NO_RESPONSE);
    settled = false;
    // The horse's local position is passed along with the splines; without an owner the origin
    // stands in for it.
    course.placeOnCourse(courseSpline ? &courseSpline->splines() : nullptr,
                         owner() ? owner()->getLocalSRP().position : ePoint3());
    backContact = isOpponent = false;
    resetToGround();
    handForce = 0.0f;
    tiltRightLatch = tiltLeftLatch = false;
    tangentialAcceleration = ePoint3();
    inWater = false;
    restartAttributes();
}

// Shared by restart and restartAfterRespawn. It clears motion, steering and obstacle sensing, but
// leaves splineParam, maxVelFactor and the mode flags alone, so a respawn keeps them.
void eOde_horse::restartAttributes() {
    restBones();
    jumping = jumpHolding = false;
    previousVelocity = tailPointVelocity = ePoint3();
    turnRate = turnAngle = neckSwingRate = neckSwing = headBobRate = headBob = 0.0f;
    spineRate = spineAngle = spineDeviationRate = spineDeviation = 0.0f;
    _sterX = brakeSter = brakeSterRate = steerInput = rawSteering = handForce = 0.0f;
    steerActive = wiiBrake = tiltRightLatch = tiltLeftLatch = false;
    isBraking = frontHit = forceTurnRight = forceTurnLeft = wallAhead = false;
    speedSetpoint = 0.0f;
    aimAtObstacle = isObstacle = isMovingBack = false;
    canRotateLeft = canRotateRight = setPlot = setRotate = setRotatePlot = rotateRight = false;
    settled = inWater = false;
    lastWallTimer = plotTimer = 100.0f;
    wallDistance = 500.0f;
    vibrationTimer = -100.0f;
    course.restartAttributes(theHorseObstacles());
    course.resultHandled = true;
}

// Picks a course point from the obstacle still to be jumped, moves the horse there and then clears
// its motion. Both early returns come before any change, so a horse without a spline or without a
// next obstacle keeps its state.
void eOde_horse::restartAfterRespawn() {
    if (!courseSpline)
        return;
    eSRP next = eSRP::identity();
    float depth = 0.0f;
    float nextParam = 0.0f;
    // Every obstacle passed: there is no point ahead to respawn at, so the horse stays.
    int nextObstacle = course.nextObstacle;
    if (!obstacleRecord(nextObstacle, next, depth, nextParam))
        return;
    float t = splineParameterAtDistance(courseSpline, nextParam, next.position, 3000.0f);
    eSRP previous = eSRP::identity();
    float previousParam = 0.0f;
    // Where the obstacles stand close together, a point 3000 from the next one could lie before
    // the previous one. With parameters 0.40 and 0.50 on a spline 20000 long the gap is 2000,
    // under 3200, so the horse starts just past the previous obstacle instead.
    if (nextObstacle > 0 && obstacleRecord(nextObstacle - 1, previous, depth, previousParam)) {
        float length = courseSpline->spline() ? courseSpline->spline()->length() : 0.0f;
        if ((nextParam - previousParam) * length < 3200.0f || t < previousParam) {
            // The second obstacleRecord call has overwritten depth, so this is the previous
            // obstacle's. Its local -y side is the landing side: a depth of 30 gives a point 430
            // beyond its centre.
            ePoint3 beyond =
                previous.position + previous.rotation.rotate(ePoint3(0.0f, -depth - 400.0f, 0.0f));
            t = closestSplineParameter(courseSpline, previousParam, beyond);
        }
    }
    placeOnCourse(t);
    restartAttributes();
    // These come after restartAttributes so that its course reset cannot leave an old jump verdict
    // or an old obstacle in place.
    course.opinionJump = false;
    course.obstacleAhead = -1;
}
