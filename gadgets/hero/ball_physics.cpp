/*
 * The ball is simulated by the ODE world and its actor follows it, while the capsule goes the
 * other way and follows its actor. For the ball, begin creates body and geom, beforeStep adds
 * forces and reads the contacts the world recorded under the ball's geom id, and afterStep copies
 * the result to the actor. Scripts read the contact flags and impulse that beforeStep left behind.
 * Both types drop their pointers in end without destroying anything, since the world owns the
 * objects.
 */
#include "gadgets/hero/ball_physics.h"

#include "engine/scene/core/node.h"
#include "engine/world/ode_body.h"
#include "engine/world/ode_world.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

namespace {

int ballMeta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        enumNativeMethod<eBallPhysics>(e, "isContactWithGround", &eBallPhysics::isContactWithGround, ST_BOOL,
                                       {});
        enumNativeMethod<eBallPhysics>(e, "isContactWithHorse", &eBallPhysics::isContactWithHorse, ST_BOOL,
                                       {});
        enumNativeMethod<eBallPhysics>(e, "getAngularVel", &eBallPhysics::getAngularVel, ST_FLOAT, {});
        enumNativeMethod<eBallPhysics>(e, "getImpulse", &eBallPhysics::getImpulse, ST_FLOAT, {});
    }
    return ePhysicable::typeInfo.handler()(object, msg);
}

// Its own messages answer nothing; the rest goes to the base.
int humanMeta(eObject* object, eMsg* msg) {
    return ePhysicable::typeInfo.handler()(object, msg);
}

} // namespace

E_TABLE_CLASS_RECORD(eBallPhysics, ePhysicable, eCreate<eBallPhysics>, ballMeta);
E_TABLE_CLASS_RECORD(eImitOdeHuman, ePhysicable, eCreate<eImitOdeHuman>, humanMeta);

Actor* eBallPhysics::begin(Actor* owner, State* state) {
    Actor* result = ePhysicable::begin(owner, state);
    eOdeWorld& world = theOdeWorld();
    _body = createOdeBody(world);
    setOdeBodyGravity(_body, true);
    // ODE can put idle bodies to sleep; with that off, a ball at rest goes on being simulated.
    setOdeBodyAutoDisable(_body, false);
    setOdeBodySphereMass(_body, mass, radius);
    _space = createOdeSpace(world.space());
    _geom = createOdeSphere(_space, radius);
    odeGeomSetId(_geom, GEOM_ID);
    setOdeGeomBits(_geom, 4, ~4u);
    // Not solid: what the ball touches counts it as the horse's kind of surface.
    odeGeomSetFlags(_geom, ODE_WATER);
    world.registerGeom(_body, _geom, "geomBall");
    place();
    return result;
}

// The world may already be gone, and its bodies and geoms with it, so they are touched only while
// it exists. The pointers are cleared in either case, which turns place, beforeStep and afterStep
// into no-ops.
void eBallPhysics::end(Actor* owner, State* state) {
    // The world keeps listing the geom until it goes; out of the way meanwhile.
    if (_body && theOdeWorld().world()) {
        setOdeBodyEnabled(_body, false);
        setOdeGeomEnabled(_geom, false);
    }
    _body = nullptr;
    _geom = nullptr;
    _space = nullptr;
    ePhysicable::end(owner, state);
}

// Moves the body to the actor, the reverse of afterStep. Without this in begin and restart, the
// next afterStep would pull the actor back to the body's old position.
void eBallPhysics::place() {
    if (!_body || !owner())
        return;
    const eSRP& srp = owner()->getLocalSRP();
    placeOdeBody(_body, srp.position, srp.rotation);
}

void eBallPhysics::restart() {
    ePhysicable::restart();
    place();
    _impulse = 0.0f;
    _contactWithGround = false;
    _contactWithHorse = false;
}

float eBallPhysics::getAngularVel() {
    return _body ? getOdeBodyVelocity(_body).length() : 0.0f;
}

void eBallPhysics::beforeStep(float frames, eOdeWorldBase*) {
    if (!_body)
        return;
    ePoint3 v = getOdeBodyVelocity(_body);
    float speed = v.length();
    // The drag opposes the motion and grows with the square of the speed. With mass 1 the factor
    // is 3000 / 2.25e6, about 0.00133, so speed 300 gives a force of about 120. The test for zero
    // speed avoids dividing zero by zero.
    if (speed > 0.0f)
        addOdeBodyForce(_body, v * (-(3.0f * 1000.0f / (mass * 2.25e6f)) * speed * speed / speed));
    ePoint3 w = getOdeBodyAngularVelocity(_body);
    float spin = w.length();
    // Spin is damped by the same square law: a spin of 2 gives a torque of 800 against it.
    if (spin > 0.0f)
        addOdeBodyTorque(_body, w * (-200.0f * spin * spin / spin));
    eOdeWorld& world = theOdeWorld();
    std::uint32_t touch = world.touch[GEOM_ID];
    _contactWithGround = (touch & ODE_SOLID) != 0;
    if (touch & ODE_WATER) {
        if (_horseVelocity) {
            // The impulse is the momentum the ball lacks to match the horse. With mass 1, a horse
            // at 500 and a ball at 200 in the same direction, it is 300. Dividing by the step
            // length turns it into a force, so frames must not be zero here.
            ePoint3 rel = (*_horseVelocity - v) * mass;
            _impulse = rel.length();
            const float* p = world.bodyContact[GEOM_ID].pos;
            addOdeBodyForceAtPosition(_body, rel / frames, ePoint3(p[0], p[1], p[2]));
        }
        _contactWithHorse = true;
    } else {
        _impulse = 0.0f;
        _contactWithHorse = false;
    }
}

void eBallPhysics::afterStep(float, eOdeWorldBase*) {
    if (_body && owner())
        copyOdeBodyToActor(owner(), _body);
}

Actor* eImitOdeHuman::begin(Actor* owner, State* state) {
    Actor* result = ePhysicable::begin(owner, state);
    eOdeWorld& world = theOdeWorld();
    _capsule = createOdeCapsule(world.auxSpace(), 40.0f, 200.0f);
    odeGeomSetId(_capsule, 0);
    odeGeomSetFlags(_capsule, ODE_WATER);
    // Registered without a body, so no force moves the capsule; only place does.
    world.registerGeom(nullptr, _capsule, "geomHuman");
    place();
    return result;
}

void eImitOdeHuman::end(Actor* owner, State* state) {
    if (_capsule && theOdeWorld().world())
        setOdeGeomEnabled(_capsule, false);
    _capsule = nullptr;
    ePhysicable::end(owner, state);
}

void eImitOdeHuman::place() {
    if (!_capsule || !owner())
        return;
    const eSRP& srp = owner()->getLocalSRP();
    // ODE positions a capsule by its centre, so it is raised by 100, half its length of 200. An
    // actor at z 50 gets a capsule centred at 150.
    placeOdeGeom(_capsule, srp.position + ePoint3(0.0f, 0.0f, 100.0f), srp.rotation);
}

void eImitOdeHuman::restart() {
    ePhysicable::restart();
    place();
}

void eImitOdeHuman::beforeStep(float, eOdeWorldBase*) {
    if (!_capsule || !owner())
        return;
    // A hidden or disabled actor must not be bumped into, so the capsule follows both states
    // before every step.
    setOdeGeomEnabled(_capsule, owner()->isVisible() && owner()->isEnabled());
    place();
}
