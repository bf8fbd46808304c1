/*
 * Character movement runs here once per frame: move takes the actor's placement, lets the ground
 * carry it, reads the animation, computes a motion, collides it and writes the new placement back.
 * begin gathers the history, pad and optional extra box from the state and attaches the collision
 * helper to them, so it has to run before any move. The history holds the shape sizes and ground
 * node that the steps share. Script messages reach the same object through meta and status.
 * eHeroContactCheck reuses the setup but only queries contacts and leaves the actor where it is.
 */
#include "gadgets/hero/base_physics.h"

#include "engine/scene/core/observer.h"
#include "engine/scene/core/pivot.h"
#include "gadgets/hero/extra_albox.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/pad_gadget.h"
#include "lang/boxes.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cmath>
#include <iostream>

namespace {

// This is 65536 / (2 * pi), for angles where a full turn is 65536; a half turn comes to about
// 32768.
constexpr float RADIANS_TO_ANGLE16 = 10430.378f;
constexpr float PI = 3.1415927f;

using B = eBasePhysics;

struct FloatProp {
    const char* name;
    float B::*member;
    float value;
};
struct BoolProp {
    const char* name;
    bool B::*member;
    bool value;
};

// Each row ties a script name to its member and to the default announced to scripts. declare walks
// both tables, so a new property needs only a row here.
constexpr FloatProp FLOAT_PROPS[] = {
    {"rotMomentScale", &B::rotMomentScale, 0.1f},
    {"maxVelocityXY", &B::maxVelocityXY, 17.0f},
    {"maxYawVelocity", &B::maxYawVelocity, 0.065f},
    {"inertia", &B::inertia, 1.0f},
    {"gravity", &B::gravity, 0.0f},
    {"dragCoeff", &B::dragCoeff, 1.0f / 1350.0f},
    {"groundSnap", &B::groundSnap, 0.1f},
    {"edgeDetectorR", &B::edgeDetectorR, 0.0f},
    {"edgeDetectorY", &B::edgeDetectorY, 0.0f},
    {"edgeDetectorZ", &B::edgeDetectorZ, 0.0f},
    {"edgeVCylR", &B::edgeVCylR, 15.0f},
    {"edgeVCylH", &B::edgeVCylH, 27.5f},
    {"edgeVCylOffset", &B::edgeVCylOffset, 81.25f},
    {"maxPrecipiceFallingTime", &B::maxPrecipiceFallingTime, 35.0f},
    {"sensorOffsetX", &B::sensorOffsetX, 50.0f},
    {"sensorOffsetZ", &B::sensorOffsetZ, 100.0f},
    {"sensorSphereRadius", &B::sensorSphereRadius, 50.0f},
};

constexpr BoolProp BOOL_PROPS[] = {
    {"isWii", &B::isWii, false},
    {"disableDirtyMoving", &B::disableDirtyMoving, false},
    {"targetingToLastEnemy", &B::targetingToLastEnemy, false},
    {"collision", &B::collision, true},
    {"skipExtraEdgeCheck", &B::skipExtraEdgeCheck, false},
    {"allowPrecipiceCheck", &B::allowPrecipiceCheck, true},
    {"isParachute", &B::isParachute, false},
    {"isDogCart", &B::isDogCart, false},
    {"isHorse", &B::isHorse, false},
};

// Between rtcStarted and rtcEnded the disabled flag makes eBasePhysics::update return at once, so
// the actor is not moved by physics.
int rtcStarted(eObject* gadget, eMsg*) {
    static_cast<B*>(gadget)->disabled = true;
    return 1;
}

int rtcEnded(eObject* gadget, eMsg*) {
    static_cast<B*>(gadget)->disabled = false;
    return 1;
}

// The names must match those compared in meta and status exactly. A message declared here without
// a branch there would simply pass to the base class.
void declare(eEnumMsg* e) {
    e->enumMessage("resetYaw", nullptr);
    e->enumMessage("discardRollPitch", nullptr);
    e->enumMessage("setAnimRate", &eFloat::typeInfo);
    e->enumMessage("playFXAtGroundPoint", nullptr);
    e->enumMessage("discardFX", nullptr);
    e->enumMessage("setContactNotifier", &Gadget::typeInfo);
    e->enumMessage("setSplineExtension", &Gadget::typeInfo);
    e->enumStatus("overGroundHeightGT", &eFloat::typeInfo);
    enumNativeMethod<B>(e, "getYawVel", &B::getYawVel, ST_FLOAT, {});
    enumNativeMethod<B>(e, "isToKill", &B::scriptIsToKill, ST_BOOL, {});
    enumNativeMethod<B>(e, "wasDirty", &B::wasDirty, ST_BOOL, {});
    enumNativeMethod<B>(e, "setNoDirty", &B::setNoDirty, ST_VOID, {});
    enumNativeMethod<B>(e, "isActorMovingIntoWall", &B::isActorMovingIntoWall, ST_BOOL, {});
    enumNativeMethod<B>(e, "isSensorMovingIntoWall", &B::isSensorMovingIntoWall, ST_BOOL, {});
    for (const FloatProp& p : FLOAT_PROPS)
        e->enumFloatProp(p.name, propertyOffset(p.member), p.value);
    for (const BoolProp& p : BOOL_PROPS)
        e->enumBoolProp(p.name, propertyOffset(p.member), p.value);
    e->enumListener("rtcStarted", &rtcStarted, nullptr);
    e->enumListener("rtcEnded", &rtcEnded, nullptr);
}

// A message of another kind, a null object or an object that is not an eFloat all read as 0. For
// setAnimRate that means an animation rate of 0, not an unchanged one.
float floatArgument(eMsg* msg) {
    if (!msg->isKindOf(&eRefMsg::typeInfo))
        return 0.0f;
    eRefCounter* value = static_cast<eRefMsg*>(msg)->object();
    return value && value->isKindOf(&eFloat::typeInfo) ? static_cast<eFloat*>(value)->getValue() : 0.0f;
}

} // namespace

// The base is registered with no create function, unlike eHeroContactCheck below.
E_TABLE_CLASS_RECORD(eBasePhysics, Gadget, nullptr, eBasePhysics::meta);
E_TABLE_CLASS_RECORD(eHeroContactCheck, eBasePhysics, eCreate<eHeroContactCheck>, eHeroContactCheck::meta);

// The cast cuts off the fraction, so the angle is rounded toward zero to a whole 16-bit unit.
eQuat rotationAboutZ16(float radians) {
    return eQuat::fromAxisAngle16(ePoint3(0.0f, 0.0f, 1.0f), std::int32_t(radians * RADIANS_TO_ANGLE16));
}

// The object is needed only for the commands; an enum message is answered from the tables and then
// also passed to the base handler. A handled command returns 1 and goes no further.
int eBasePhysics::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        declare(static_cast<eEnumMsg*>(msg));
    } else if (object) {
        auto* self = static_cast<B*>(object);
        if (name == "resetYaw") {
            self->resetYaw();
            return 1;
        }
        if (name == "discardRollPitch") {
            self->discardRollPitch();
            return 1;
        }
        if (name == "setAnimRate") {
            self->animRate = floatArgument(msg);
            return 1;
        }
        if (name == "playFXAtGroundPoint") {
            // No effect gadget can be set yet, so there is nothing to play.
            return 1;
        }
        if (name == "setContactNotifier") {
            eRefCounter* notifier =
                msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
            // An object that is no contact listener casts to null, so sending one, or sending
            // nothing, removes the current listener.
            self->contactSink = dynamic_cast<eHeroContactListener*>(notifier);
            return 1;
        }
        if (name == "setSplineExtension") {
            self->setSplineExtension(msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object()
                                                                       : nullptr);
            return 1;
        }
        if (name == "discardFX") {
            self->fxAtGroundPoint = false;
            return 1;
        }
    }
    return Gadget::typeInfo.handler()(object, msg);
}

Actor* eBasePhysics::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (!owner->getALBox())
        errorf("Need eALBox...");
    // The history, pad and extra box are looked up only while unset, so one assigned beforehand is
    // kept. The extra box alone may be absent; checkPrecipice then only advances its clock.
    if (!_history)
        _history = static_cast<eHistory*>(findGadget(state, &eHistory::typeInfo));
    if (!_history)
        errorf("Need eHistory...");
    if (!_pad)
        _pad = static_cast<ePadGadget*>(findGadget(state, &ePadGadget::typeInfo));
    if (!_pad)
        errorf("Need ePadGadget...");
    owner->setFlags(0x10000, false);
    if (!extraAlbox)
        extraAlbox = static_cast<eExtraAlbox*>(findGadget(state, &eExtraAlbox::typeInfo));
    // The sizes come from the history, so this cannot run before the history has been found.
    ensureShape();
    _merek.attach(owner, *_history);
    _merek.setWaterRange(_history->detectWaterStart, _history->detectWaterEnd);
    _merek.horizontalEdgesOnly = false;
    actorMovingIntoWall = sensorMovingIntoWall = false;
    actorVelocity() = ePoint3(0.0f, 0.0f, 0.0f);
    animRate = 1.0f;
    precipiceFallTimer = 0.0f;
    fxAtGroundPoint = false;
    precipiceGround = false;
    precipiceState = 0;
    setSplineExtension(nullptr);
    return result;
}

// Both members describe one object: the interface used for calls and the object behind it. They
// are set or cleared together, so null or an object of another type removes the constraint.
void eBasePhysics::setSplineExtension(eRefCounter* object) {
    _spline = dynamic_cast<eHeroSplineConstraint*>(object);
    _splineObject = _spline ? object : nullptr;
}

void eBasePhysics::restart() {
    Gadget::restart();
    disabled = actorMovingIntoWall = sensorMovingIntoWall = false;
    isToKill = precipiceGround = fxAtGroundPoint = false;
    _merek.clearPushOut();
    animRate = 1.0f;
    overGroundHeight = precipiceClock = precipiceFallTimer = 0.0f;
    precipiceState = 0;
    setSplineExtension(nullptr);
}

// With precipiceGround set, a question for exactly 35 is true even at height 0, while a question
// for 20 still compares the real height. A missing or mistyped argument counts as 0.
bool eBasePhysics::status(const eString& name, eObject* argument) {
    if (name == "overGroundHeightGT") {
        float x = argument && argument->isKindOf(&eFloat::typeInfo)
                      ? static_cast<eFloat*>(argument)->getValue()
                      : 0.0f;
        // 35 is the question the scripts ask over a precipice rim.
        return (precipiceGround && x == 35.0f) || overGroundHeight > x;
    }
    return Gadget::status(name, argument);
}

// An eHShape already among the actor's children is kept as it is, so a repeated begin does not add
// a second one. Otherwise the new shape starts at traceH with radius 0, widens to shapeR over the
// lower cone, stays that wide along the cylinder and closes to a point over the upper cone.
void eBasePhysics::ensureShape() {
    Actor* actor = owner();
    for (int i = 0; i < actor->childCount(); ++i)
        if (dynamic_cast<eHShape*>(actor->child(i)))
            return;
    auto* shape = new eHShape();
    const eHistory& h = *_history;
    shape->beginEdit();
    shape->setBase(h.traceH, 0.0f);
    shape->setSection(0, h.shapeR, h.lowerConeH);
    shape->setSection(1, h.shapeR, h.cyliderH);
    shape->setSection(2, 0.0f, h.upperConeH);
    shape->endEdit();
    actor->attachChild(shape);
}

// height is a level in the actor's own z coordinates, not a length. With traceH 30, lowerConeH 20,
// cyliderH 100 and the actor at z 0, the cylinder ends at 150; height 200 with the flag and a neck
// lengthens it by 50 to 150, while height 120 leaves it at 100. The stored cyliderH is not
// changed, so repeated calls do not add up.
void eBasePhysics::setShapeHeight(float height, bool flag) {
    eHistory& h = *_history;
    h.shapeHeight = height;
    if (flag)
        h.addEnvFlags(eHistory::ENV_GIRAFFE_WATER);
    float cylinder = h.cyliderH;
    if (neck) {
        neck->stretch(height, flag);
        if (flag)
            cylinder += std::max(0.0f, height - owner()->getLocalSRP().position.z -
                                           (h.cyliderH + h.traceH + h.lowerConeH));
    }
    if (eHShape* shape = _merek.getShape()) {
        shape->beginEdit();
        shape->setBase(h.traceH, 0.0f);
        shape->setSection(0, h.shapeR, h.lowerConeH);
        shape->setSection(1, h.shapeR, cylinder);
        shape->setSection(2, 0.0f, h.upperConeH);
        shape->endEdit();
    }
}

// State 2 is final: no further checks are made until begin or restart sets the state back to 0.
// The fall timer is cleared and the position printed only on the change from 0 to 1, not on each
// frame spent in state 1.
void eBasePhysics::checkPrecipice(const ePoint3&) {
    precipiceClock += dt;
    if (!extraAlbox || precipiceState == 2)
        return;
    int answer = extraAlbox->checkPrecipice(precipiceClock, gravity);
    if (answer == 1 && precipiceState == 0) {
        precipiceFallTimer = 0.0f;
        std::cout << "precipice at " << owner()->getWorldSRP().position.z << "\n";
    }
    precipiceState = answer;
}

void eBasePhysics::afterMove() {
    _history->emitSurfaceEvents();
}

eSRP eBasePhysics::readAnimSRP() {
    return owner()->getAnimatedSRP();
}

void eBasePhysics::update(eAnimate* animation) {
    if (disabled)
        return;
    // Without an animation the step counts as one whole frame.
    move(animation ? animation->frameStep() : 1.0f);
}

void eBasePhysics::move(float frameTime) {
    dt = frameTime;
    Actor* actor = owner();
    srpBefore = actor->getLocalSRP();
    // The carry comes before srpNew is copied, so the frame's own motion starts from wherever the
    // ground has taken the actor.
    _history->carryWithGround(srpBefore);
    srpNew = srpBefore;
    // The rate has to be set before the animated placement is read and the motion computed from
    // it.
    actor->animation()->setRate(animRate, 0.0f);
    animSRP = readAnimSRP();
    motion = computeMotion();
    // The old ground node is handed over before it is cleared. The collision step has to find the
    // ground anew; if it finds none, the node stays null and the actor does not keep standing on
    // last frame's ground.
    _history->beginGroundFrame(_history->getGroundNode());
    _history->setGroundNode(nullptr);
    moveAndCollide();
    actor->setSRP(srpNew);
    actor->markBoundDirty();
    afterMove();
}

void eBasePhysics::resetYaw() {
    eObserver* camera = currentObserver();
    if (!camera || !owner())
        return;
    ePoint3 c = camera->getWorldSRP().position, a = owner()->getWorldSRP().position;
    // The yaw is measured from the y axis: a camera straight along +x gives atan2(100, 0), a
    // quarter turn. discardRollPitch derives yaw from the forward direction with PI added, so by
    // the same rule this one turns the actor's forward side away from the camera.
    eQuat rotation = rotationAboutZ16(std::atan2(c.x - a.x, c.y - a.y));
    eSRP local = owner()->getLocalSRP();
    local.rotation = rotation;
    owner()->setSRP(local);
    // The working placements get the new yaw too; otherwise a move in progress would write the old
    // rotation back through srpNew.
    srpBefore.rotation = srpNew.rotation = rotation;
    eSRP world = owner()->getWorldSRP();
    world.rotation = rotation;
    // Written last, so the yaw holds in world space even under a rotated parent.
    owner()->setWorldSRP(world);
}

void eBasePhysics::discardRollPitch() {
    if (!owner())
        return;
    // Forward is -y, which is why PI is added below. An unrotated actor has forward (0, -1), atan2
    // gives PI, and the sum is a full turn, that is, no rotation. Only the horizontal direction
    // enters, so pitch and roll drop out.
    ePoint3 forward = owner()->getWorldSRP().rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f));
    eSRP local = owner()->getLocalSRP();
    local.rotation = rotationAboutZ16(std::atan2(forward.x, forward.y) + PI);
    owner()->setSRP(local);
}

// This is the actor's own motion vector, not a copy, so writing to it changes the actor. It needs
// an owner and does not check for one.
ePoint3& eBasePhysics::actorVelocity() const {
    return owner()->motionVector;
}

// Scripts may ask before begin has found a history; the answer is then 0.
float eBasePhysics::getYawVel() {
    return _history ? _history->yawRate : 0.0f;
}

bool eBasePhysics::wasDirty() {
    return _history && _history->dirty;
}

void eBasePhysics::setNoDirty() {
    if (_history)
        _history->dirty = false;
}

int eHeroContactCheck::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        static_cast<eEnumMsg*>(msg)->enumBoolProp("isectAlways",
                                                  propertyOffset(&eHeroContactCheck::isectAlways), true);
    return eBasePhysics::meta(object, msg);
}

// This replaces the base update, so move never runs from here. The position must be set before the
// query begins, because the actor may have been moved by something else since the last frame.
void eHeroContactCheck::update(eAnimate*) {
    if (!isectAlways || !owner())
        return;
    _merek.setPosition(owner()->getLocalSRP().position);
    _merek.beginQuery();
    _merek.runQuery(owner()->getALBox());
    _merek.settle(0.0f, 0, 0.0f);
}
