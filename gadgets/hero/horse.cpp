/*
 * Publishes the horse to the script and carries its state to and from the course. The meta handler
 * answers the enum message with two tables: properties given as byte offsets into the object, and
 * natives given as method pointers. The course natives share one pattern: courseContext copies the
 * horse's state into a context, the eHorseCourse member works on that copy, and takeCourseContext
 * writes back the part the course may change. The remaining functions answer questions about
 * speed, the obstacle table and the splines, and give neutral answers when there is nothing to
 * look up.
 */
#include "gadgets/hero/horse.h"

#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/world/ode_body.h"
#include "engine/world/ode_world.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <algorithm>
#include <cmath>

namespace {

using H = eOde_horse;

// The byte offset of a member within its own struct.
template <class Outer, class Member>
int memberOffset(Member Outer::*member) {
    // The storage only lends its address: no Outer is constructed and no member is read, just the
    // distance from the start of the buffer to the member is taken. The alignment is that of
    // Outer, so the cast pointer is properly aligned.
    alignas(Outer) static unsigned char probe[sizeof(Outer)];
    auto* object = reinterpret_cast<Outer*>(probe);
    return int(reinterpret_cast<unsigned char*>(&(object->*member)) - probe);
}

// The zone properties are the course's own settings, so the script writes them where they are read.
int zoneOffset(float eHorseZoneSettings::*member) {
    // Three offsets add up because the setting lies two structs deep. If course began at byte 400
    // of the horse, zones at byte 16 of the course and z120 at byte 4 of the zones, the result
    // would be 420.
    return propertyOffset(&H::course) + memberOffset(&eHorseCourse::zones) + memberOffset(member);
}

// A message of another type, a null object or an object that is not a spline node leaves node
// null, and setHorseSpline is still called with that null rather than skipped.
int heardHorseSpline(eObject* gadget, eMsg* msg) {
    eBezierSplineNode* node = nullptr;
    if (msg->isKindOf(&eRefMsg::typeInfo)) {
        eRefCounter* value = static_cast<eRefMsg*>(msg)->object();
        if (value && value->isKindOf(&eBezierSplineNode::typeInfo))
            node = static_cast<eBezierSplineNode*>(value);
    }
    static_cast<H*>(gadget)->setHorseSpline(node);
    return 1;
}

// Cut-scenes stop the body; both messages go on to others.
int heardRtcStarted(eObject* gadget, eMsg*) {
    static_cast<H*>(gadget)->rtcRunning = true;
    return -1;
}

// The state is a flag and not a count: after two rtcStarted messages the first rtcEnded already
// clears it.
int heardRtcEnded(eObject* gadget, eMsg*) {
    static_cast<H*>(gadget)->rtcRunning = false;
    return -1;
}

// Defaults are stated here and again as member initialisers in the class, for example 1.5 for
// turnScale. Keep the two equal, or a horse built without a script starts with other values than
// the script is told.
void declareProperties(eEnumMsg* e) {
    e->beginGroup();
    e->enumBoolProp("isActive", propertyOffset(&H::isActive), true);
    e->enumFloatProp("turnScale", propertyOffset(&H::turnScale), 1.5f);
    e->enumFloatProp("turnForce", propertyOffset(&H::turnForce), 0.25f);
    e->enumFloatProp("turnSpring", propertyOffset(&H::turnSpring), 0.025f);
    e->enumBoolProp("strongRevTurn", propertyOffset(&H::strongRevTurn), false);
    e->enumFloatProp("revTurnScale", propertyOffset(&H::revTurnScale), 1.0f);
    e->enumFloatProp("z100", zoneOffset(&eHorseZoneSettings::z100), 1.0f);
    e->enumFloatProp("z120", zoneOffset(&eHorseZoneSettings::z120), 0.9f);
    e->enumFloatProp("z130", zoneOffset(&eHorseZoneSettings::z130), 0.8f);
    e->enumFloatProp("z140", zoneOffset(&eHorseZoneSettings::z140), 0.7f);
    e->enumFloatProp("succesPercentZone", zoneOffset(&eHorseZoneSettings::succesPercentZone), 0.5f);
    e->endGroup();
    // The script name has no underscore, but the member does. The value is live: setupMaxVel
    // scales it and a course call may replace it, so it need not be the configured one later on.
    e->enumFloatProp("maxVelocityXY", propertyOffset(&H::_maxVelocityXY), 0.0f);
    e->enumFloatProp("accCoeff", propertyOffset(&H::accCoeff), 0.1f);
    e->enumFloatProp("farHoofDist", propertyOffset(&H::course) + memberOffset(&eHorseCourse::farHoofDist),
                     100.0f);
}

// Each row pairs a script name with a method, its result type and its argument types. The type
// codes are written by hand and have to agree with the C++ signature. Script and method names may
// differ, often because a field already has the plain name: setRotate reaches setRotateFlag, since
// setRotate is a member variable.
void declareNatives(eEnumMsg* e) {
    enumNativeMethod<H>(e, "getSpeed", &H::getSpeed, ST_FLOAT, {});
    enumNativeMethod<H>(e, "setJump", &H::setJump, ST_VOID, {ST_BOOL});
    // Writes isBraking, the same flag that the isBraking native reads and that course calls may
    // change.
    enumNativeMethod<H>(e, "setEndBrake", &H::setEndBrake, ST_VOID, {ST_BOOL});
    enumNativeMethod<H>(e, "setRotate", &H::setRotateFlag, ST_VOID, {ST_BOOL});
    enumNativeMethod<H>(e, "enterJump", &H::enterJump, ST_VOID, {});
    enumNativeMethod<H>(e, "turnOnVibration", &H::turnOnVibration, ST_VOID, {ST_FLOAT});
    enumNativeMethod<H>(e, "leaveObstacle", &H::leaveObstacle, ST_VOID, {});
    enumNativeMethod<H>(e, "restartAfterRespawn", &H::restartAfterRespawn, ST_VOID, {});
    enumNativeMethod<H>(e, "restartAttributes", &H::restartAttributes, ST_VOID, {});
    enumNativeMethod<H>(e, "isObstacle", &H::scriptIsObstacle, ST_BOOL, {});
    enumNativeMethod<H>(e, "getVelocityPercent", &H::getVelocityPercent, ST_FLOAT, {});
    // The index of the next obstacle doubles as the count: with obstacles 0, 1 and 2 behind the
    // horse the next index is 3.
    enumNativeMethod<H>(e, "getNumPassedObstacles", &H::getNumPassedObstacles, ST_INT, {});
    enumNativeMethod<H>(e, "getNumRightJump", &H::getNumRightJump, ST_INT, {});
    enumNativeMethod<H>(e, "getPenaltyPoints", &H::getPenaltyPoints, ST_INT, {});
    enumNativeMethod<H>(e, "getHeightObstacle", &H::getHeightObstacle, ST_INT, {});
    enumNativeMethod<H>(e, "checkIfIsMulti", &H::checkIfIsMulti, ST_INT, {});
    enumNativeMethod<H>(e, "isBraking", &H::scriptIsBraking, ST_BOOL, {});
    enumNativeMethod<H>(e, "isMovingBack", &H::scriptIsMovingBack, ST_BOOL, {});
    enumNativeMethod<H>(e, "isJumpZone", &H::scriptIsJumpZone, ST_BOOL, {});
    enumNativeMethod<H>(e, "isOpponent", &H::scriptIsOpponent, ST_BOOL, {});
    enumNativeMethod<H>(e, "isAvatarInFollowZone", &H::scriptIsAvatarInFollowZone, ST_BOOL, {});
    enumNativeMethod<H>(e, "isWrongWay", &H::scriptIsWrongWay, ST_BOOL, {});
    enumNativeMethod<H>(e, "canJump", &H::canJump, ST_BOOL, {});
    enumNativeMethod<H>(e, "rotateRight", &H::scriptRotateRight, ST_BOOL, {});
    enumNativeMethod<H>(e, "checkIfCanRotateLeft", &H::checkIfCanRotateLeft, ST_BOOL, {});
    enumNativeMethod<H>(e, "checkIfCanRotateRight", &H::checkIfCanRotateRight, ST_BOOL, {});
    enumNativeMethod<H>(e, "checkIfFreeJumping", &H::scriptCheckIfFreeJumping, ST_BOOL, {});
    enumNativeMethod<H>(e, "getOpinionJump", &H::getOpinionJump, ST_BOOL, {});
    // Reads like a question but is a setter: it takes a bool and stores it in the course's zones.
    enumNativeMethod<H>(e, "checkifIsPlane", &H::setCheckifIsPlane, ST_VOID, {ST_BOOL});
    enumNativeMethod<H>(e, "setColumnRadius", &H::setColumnRadius, ST_VOID, {ST_FLOAT});
    e->enumEvent("hitBoard", nullptr);
    enumNativeMethod<H>(e, "isExpertMode", &H::scriptIsExpertMode, ST_BOOL, {});
    enumNativeMethod<H>(e, "isBoarding", &H::isBoarding, ST_BOOL, {});
    enumNativeMethod<H>(e, "checkBackContact", &H::checkBackContact, ST_BOOL, {});
    enumNativeMethod<H>(e, "checkTouchGalop", &H::scriptCheckTouchGalop, ST_BOOL, {});
    // Both sides share one method, which answers true without looking at the surroundings.
    enumNativeMethod<H>(e, "canDismountLeft", &H::canDismount, ST_BOOL, {});
    enumNativeMethod<H>(e, "canDismountRight", &H::canDismount, ST_BOOL, {});
    // True when the turn value exceeds 0.2 in either direction or the brake value exceeds 0.2. The
    // brake has no absolute value taken, so -0.5 there does not count.
    enumNativeMethod<H>(e, "stick", &H::stick, ST_BOOL, {});
    enumNativeMethod<H>(e, "getTurnSter", &H::getTurnSter, ST_FLOAT, {});
    enumNativeMethod<H>(e, "getBrakeSter", &H::getBrakeSter, ST_FLOAT, {});
    enumNativeMethod<H>(e, "getAngleHit", &H::getAngleHit, ST_FLOAT, {});
    enumNativeMethod<H>(e, "getHandForce", &H::getHandForce, ST_FLOAT, {});
    enumNativeMethod<H>(e, "getSpineDeviation", &H::getSpineDeviation, ST_FLOAT, {});
    enumNativeMethod<H>(e, "getSpineAngle", &H::getSpineAngle, ST_FLOAT, {});
    enumNativeMethod<H>(e, "setMovingBack", &H::setMovingBack, ST_VOID, {ST_BOOL});
    enumNativeMethod<H>(e, "setRotatePlot", &H::setRotatePlotFlag, ST_VOID, {ST_BOOL});
    enumNativeMethod<H>(e, "setStartCompetition", &H::setStartCompetition, ST_VOID, {});
    enumNativeMethod<H>(e, "checkCorrectGate", &H::checkCorrectGate, ST_BOOL, {});
    enumNativeMethod<H>(e, "setupMaxVel", &H::setupMaxVel, ST_VOID, {ST_FLOAT});
    enumNativeMethod<H>(e, "setupFitJump", &H::setupFitJump, ST_VOID, {ST_FLOAT});
    e->enumEvent("brakeDown", nullptr);
    e->enumBoolProp("isWii", propertyOffset(&H::isWii), false);
    enumNativeMethod<H>(e, "isEnableEasyMode", &H::scriptIsEnableEasyMode, ST_BOOL, {});
    for (const char* event : {"startJump", "koniec", "timeStop", "avoidanceObstacle", "intoWater", "outWater",
                              "plot", "hitOpponent"})
        e->enumEvent(event, nullptr);
    enumNativeMethod<H>(e, "setPlot", &H::setPlotFlag, ST_VOID, {ST_BOOL});
    e->enumBoolProp("motionFromMH", propertyOffset(&H::motionFromMH), false);
    e->enumBoolProp("isGalop", propertyOffset(&H::isGalop), false);
    e->enumBoolProp("isBrakeOut", propertyOffset(&H::isBrakeOut), false);
    e->enumBoolProp("animateTail", propertyOffset(&H::animateTail), true);
    e->enumBoolProp("standRot", propertyOffset(&H::standRot), false);
    e->enumBoolProp("standRotLeft", propertyOffset(&H::standRotLeft), false);
    e->enumBoolProp("skokGalop", propertyOffset(&H::skokGalop), false);
    e->enumBoolProp("pureJump", propertyOffset(&H::pureJump), false);
    e->enumBoolProp("pureJumpDown", propertyOffset(&H::pureJumpDown), false);
    e->enumBoolProp("stateKoniec", propertyOffset(&H::stateKoniec), false);
    e->enumBoolProp("autoFollow", propertyOffset(&H::autoFollow), false);
    e->enumBoolProp("canHitTail", propertyOffset(&H::canHitTail), false);
    enumNativeMethod<H>(e, "setKindMotionAtSpline", &H::setKindMotionAtSpline, ST_VOID, {ST_BOOL});
    enumNativeMethod<H>(e, "isAtEndSpline", &H::scriptIsAtEndSpline, ST_BOOL, {});
    e->enumListener("setHorseSpline", &heardHorseSpline, &eBezierSplineNode::typeInfo);
    enumNativeMethod<H>(e, "getActiveObstacle", &H::getActiveObstacle, ST_ACTOR, {});
    enumNativeMethod<H>(e, "getCurrentObstacle", &H::getCurrentObstacle, ST_ACTOR, {});
    enumNativeMethod<H>(e, "setPosP", &H::setPosP, ST_VOID, {ST_PT3F});
    enumNativeMethod<H>(e, "setRotQ", &H::setRotQ, ST_VOID, {ST_QUATF});
    enumNativeMethod<H>(e, "getIthObstacleTransform", &H::getIthObstacleTransform, ST_ACTOR, {ST_INT});
    e->enumListener("rtcStarted", &heardRtcStarted, nullptr);
    e->enumListener("rtcEnded", &heardRtcEnded, nullptr);
}

} // namespace

// Names the base class, the factory and the handler below for the class record; the base here must
// stay the one whose handler meta falls back to.
E_TABLE_CLASS_RECORD(eOde_horse, ePhysicable, eCreate<eOde_horse>, eOde_horse::meta);

// The type is checked as well as the name before the cast, since a name alone does not prove the
// message's class. Every message, the enum one included, then goes on to ePhysicable, so the
// inherited entries are declared after the horse's own.
int eOde_horse::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        declareProperties(e);
        declareNatives(e);
    }
    return ePhysicable::typeInfo.handler()(object, msg);
}

// Counts vertical motion too, so a falling horse has speed here while getVelocityPercent looks
// only at the horizontal part.
float eOde_horse::getSpeed() {
    return getBodyVelocity().length();
}

float eOde_horse::getVelocityPercent() {
    ePoint3 v = getBodyVelocity();
    // Yields a fraction from 0 to 1, not a percentage. With a limit of 20 and a velocity of (300,
    // 400, 50) it is 500 / 600, about 0.83. The limit is raised to at least 1, so the default of 0
    // gives a divisor of 30 instead of a division by zero.
    return std::clamp(std::hypot(v.x, v.y) / (std::max(_maxVelocityXY, 1.0f) * 30.0f), 0.0f, 1.0f);
}

// Scales the present limit, so calls compound: from 20, two calls with 1.5 give 30 and then 45,
// while maxVelFactor holds just the last factor, 1.5.
void eOde_horse::setupMaxVel(float factor) {
    _maxVelocityXY *= factor;
    maxVelFactor = factor;
}

// Outside the table (all passed, or no table) the obstacle questions answer nothing.
int eOde_horse::getHeightObstacle() {
    return theHorseObstacles().getHeightObstacle(course.nextObstacle);
}

int eOde_horse::checkIfIsMulti() {
    return theHorseObstacles().checkIfIsMulti(course.nextObstacle);
}

Actor* eOde_horse::getActiveObstacle() {
    return theHorseObstacles().getActiveObstacle(course.nextObstacle);
}

// Uses the course's currentObstacle, where getActiveObstacle uses nextObstacle; the two indices
// are kept apart in the course.
Actor* eOde_horse::getCurrentObstacle() {
    return theHorseObstacles().getCurrentObstacle(course.currentObstacle);
}

Actor* eOde_horse::getIthObstacleTransform(int index) {
    return theHorseObstacles().getIthObstacleTransform(index);
}

// The course works on a copy, so the context has to be taken back afterwards or its changes to the
// drive state would be lost.
void eOde_horse::setJump(bool on) {
    eHorseCourseContext ctx = courseContext();
    course.setJump(ctx, on);
    takeCourseContext(ctx);
}

void eOde_horse::enterJump() {
    // Zones live in the course and not in the context, so this step acts on the course directly
    // and comes before the take-off is handled.
    course.takeOwnZones();
    eHorseCourseContext ctx = courseContext();
    course.enterJump(ctx, theHorseObstacles());
    takeCourseContext(ctx);
}

// Needs no context: the call sees only the course and the table, so none of the horse's drive
// fields change through it.
void eOde_horse::leaveObstacle() {
    course.leaveObstacle(theHorseObstacles());
}

bool eOde_horse::checkCorrectGate() {
    eHorseCourseContext ctx = courseContext();
    // The context is not taken back, so the horse's copied fields stay as they were whatever the
    // call does to them.
    return course.checkCorrectGate(ctx);
}

// Builds a fresh snapshot for one call. Do not keep it: it holds pointers into the owner, the
// spline node and the world, and its values go stale as soon as the horse moves on.
eHorseCourseContext eOde_horse::courseContext() {
    eHorseCourseContext ctx;
    // The lambda captures this, so the context must not outlive the horse.
    ctx.send = [this](eObject* target, const char* message) { sendMsg(target, message); };
    ctx.actor = owner();
    // Before begin there is no chassis, and the three body fields keep the context's own defaults.
    if (_horseChassisBody) {
        ctx.bodyPosition = getBodyPosition();
        ctx.bodyRotation = getBodyRotation();
        ctx.bodyVelocity = getBodyVelocity();
    }
    ctx.actorRotation = owner() ? owner()->getWorldSRP().rotation : eQuat::identity();
    // Points at the node's own spline list and copies nothing; null tells the course that there is
    // no course spline.
    ctx.course = courseSpline ? &courseSpline->splines() : nullptr;
    // The world is asked for only once a chassis exists, and is null otherwise.
    ctx.world = _horseChassisBody ? &theOdeWorld() : nullptr;
    ctx.horseIndex = horseIndex;
    // Mind the names: the context's speedFactor is filled from maxVelFactor, not from the horse's
    // own member called speedFactor.
    ctx.speedFactor = maxVelFactor;
    ctx.speedSetpoint = speedSetpoint;
    ctx.neckSwing = neckSwing;
    ctx.spineAngle = spineAngle;
    ctx.pureJump = pureJump;
    ctx.isBrakeOut = isBrakeOut;
    ctx.isEnableEasyMode = isEnableEasyMode;
    ctx.setRotate = setRotate;
    ctx.skokGalop = skokGalop;
    // From here on the fields make the round trip: takeCourseContext copies them back. A field the
    // course should be able to change has to be added in both functions; the ones above go one way
    // only.
    ctx.maxVelocityXY = _maxVelocityXY;
    ctx.jumping = jumping;
    ctx.jumpHolding = jumpHolding;
    ctx.isBraking = isBraking;
    ctx.aimAtObstacle = aimAtObstacle;
    ctx.jumpFirstFrame = jumpFirstFrame;
    ctx.steerTarget = steerTarget;
    // The fraction is cut off, so 7.6 goes out as 7; takeCourseContext relies on the same cut to
    // see whether the course changed it.
    ctx.vibrationTimer = int(vibrationTimer);
    return ctx;
}

// Overwrites the horse's fields with the context's, so anything that sets one of them between
// courseContext and this call is undone. The vibration timer is the exception: if 7.6 went out as
// 7 and 7 comes back, 7.6 stays; if 20 comes back, the timer becomes 20.0. A course that asks for
// exactly 7 in that case cannot be told from one that left it alone.
void eOde_horse::takeCourseContext(const eHorseCourseContext& ctx) {
    _maxVelocityXY = ctx.maxVelocityXY;
    jumping = ctx.jumping;
    jumpHolding = ctx.jumpHolding;
    isBraking = ctx.isBraking;
    aimAtObstacle = ctx.aimAtObstacle;
    jumpFirstFrame = ctx.jumpFirstFrame;
    steerTarget = ctx.steerTarget;
    // The timer runs in fractions of frames: only a new value from the course replaces it.
    if (ctx.vibrationTimer != int(vibrationTimer))
        vibrationTimer = float(ctx.vibrationTimer);
}

float eOde_horse::nextObstacleZoneEnd() const {
    const eHorseObstacleTable& table = theHorseObstacles();
    int next = course.nextObstacle;
    // Both ends are checked, as the index runs past the table once the last obstacle is passed:
    // with five records, index 5 gives -1.
    return next >= 0 && next < table.count() ? table[next].zoneEnd : -1.0f;
}

bool eOde_horse::obstacleRecord(int index, eSRP& srp, float& depth, float& param) const {
    const eHorseObstacleTable& table = theHorseObstacles();
    // Cleared before the range check, so both are zero even when the answer is false. The pose is
    // left untouched in that case, and the caller must not use it unless it set one beforehand.
    depth = param = 0.0f;
    if (index < 0 || index >= table.count())
        return false;
    const eHorseObstacle& o = table[index];
    // A record without an actor still counts as found; it gets the identity pose along with its
    // real depth and course parameter.
    srp = o.actor ? o.actor->getWorldSRP() : eSRP::identity();
    depth = o.depth;
    param = o.courseParam;
    return true;
}

float eOde_horse::closestSplineParameter(eBezierSplineNode* node, float from, const ePoint3& point) const {
    // Fewer than two knots make no segment to search, so the start parameter comes back unchanged.
    // The order matters: the first spline may be read only after the list is known not to be
    // empty.
    if (!node || node->splines().isEmpty() || node->splines()[0]->knotCount() < 2)
        return from;
    // The search takes t by reference, as its starting guess and as its result. The leading colons
    // on the call pick the free function; the bare name would find this member.
    float t = from;
    ::closestSplineParameter(t, node->splines(), point, 0.000001f, node->splines()[0]->isClosed(), 0);
    return t;
}

float eOde_horse::splineParameterAtDistance(eBezierSplineNode* node, float from, const ePoint3& point,
                                            float distance) const {
    // The same guard as in closestSplineParameter: without a usable first spline the caller keeps
    // its old parameter, and cannot tell this from a search that ended where it began.
    if (!node || node->splines().isEmpty() || node->splines()[0]->knotCount() < 2)
        return from;
    // Again both start and result. Whether the first spline is closed is passed along, so the
    // search knows if the curve joins up at its ends.
    float t = from;
    ::splineParameterAtDistance(t, node->splines(), point, distance, 0.000001f,
                                node->splines()[0]->isClosed(), 0);
    return t;
}
