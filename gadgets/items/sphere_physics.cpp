/*
 * Moves an actor as a bouncing, spinning and floating ball. Each update integrates gravity in
 * sub-steps, then sweeps a sphere along the straight line from the old position to the new one and
 * places the actor where the sweep ends. The push-out found there drives the bounce, friction and
 * damping; touching water switches to buoyancy and then to a damped bobbing. A ball moves only
 * while running is set, which the "start" message does, and begin must have put it in the shared
 * list for forEach to reach it. Scripts follow its progress through events sent to the owner.
 */
#include "gadgets/items/sphere_physics.h"

#include "engine/anim/animate.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/sphere_response.h"
#include "engine/world/al_box.h"
#include "lang/array.h"
#include "lang/math/geometry.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

E_TABLE_CLASS_RECORD(eSphereBasedPhysics, Gadget, eCreate<eSphereBasedPhysics>, eSphereBasedPhysics::meta);

namespace {

constexpr float DEGREES_TO_RADIANS = std::numbers::pi_v<float> / 180.0f;

ePoint3 lower(const ePoint3& a, const ePoint3& b) {
    return ePoint3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}

ePoint3 upper(const ePoint3& a, const ePoint3& b) {
    return ePoint3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

// The balls share one query object, apart from the one the hero physics uses; each uses it in
// turn within its own update and keeps nothing of it.
eSphereResponseIA& sharedQuery() {
    static eSphereResponseIA query;
    return query;
}

// Holds plain pointers that it does not own: begin adds a ball, and end or the destructor takes it
// out again.
eArray<eSphereBasedPhysics*>& theBalls() {
    static eArray<eSphereBasedPhysics*> balls;
    return balls;
}

void unlist(eSphereBasedPhysics* ball) {
    eArray<eSphereBasedPhysics*>& balls = theBalls();
    for (int i = 0; i < balls.count(); ++i)
        if (balls[i] == ball) {
            balls.removeAt(i);
            return;
        }
}

// A zero vector comes back unchanged, which avoids a division by zero; callers can therefore get a
// result of length 0.
ePoint3 unit(const ePoint3& v) {
    float length = v.length();
    return length > 0.0f ? v * (1.0f / length) : v;
}

bool finite(const ePoint3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void declare(eEnumMsg* e) {
    using S = eSphereBasedPhysics;
    e->enumIntProp("numQuants", propertyOffset(&S::numQuants), 8);
    e->enumFloatProp("radius", propertyOffset(&S::radius), 32.0f);
    e->enumBoolProp("notifyContact", propertyOffset(&S::notifyContact), false);
    e->enumFloatProp("gravityFactor", propertyOffset(&S::gravityFactor), 2.0f);
    e->enumFloatProp("displacementFactor", propertyOffset(&S::displacementFactor), 2.4f);
    e->enumBoolProp("enableRotation", propertyOffset(&S::enableRotation), true);
    e->enumFloatProp("dumpFactor", propertyOffset(&S::dumpFactor), 0.6f);
    // The three components are declared by byte offset, so collisionOffset must stay three
    // consecutive 4-byte floats in x, y, z order.
    const int offset = propertyOffset(&S::collisionOffset);
    e->enumFloatProp("collisionOffset.x", offset, 0.0f);
    e->enumFloatProp("collisionOffset.y", offset + 4, 0.0f);
    e->enumFloatProp("collisionOffset.z", offset + 8, 0.0f);
    e->enumFloatProp("coeffRestitution", propertyOffset(&S::coeffRestitution), 0.5f);
    e->enumFloatProp("frictionImpulse", propertyOffset(&S::frictionImpulse), 0.08f);
    e->enumFloatProp("rotationAttenuation", propertyOffset(&S::rotationAttenuation), 0.3f);
    e->enumFloatProp("rotationEnergyLoss", propertyOffset(&S::rotationEnergyLoss), 0.0f);
    e->enumBoolProp("canCollideOthers", propertyOffset(&S::canCollideOthers), false);
    e->enumBoolProp("canCollideEnemies", propertyOffset(&S::canCollideEnemies), false);
    e->enumBoolProp("fallInWater", propertyOffset(&S::fallInWater), false);
    // These names must match the ones step passes to sendMsg; "start" and "stop" below are
    // answered by meta.
    for (const char* event : {"splash", "finishedPhysic", "contact", "fallInInfinity"})
        e->enumEvent(event, nullptr);
    e->enumMessage("start", nullptr);
    e->enumMessage("stop", nullptr);
}

} // namespace

eSphereBasedPhysics::eSphereBasedPhysics() = default;

// A ball destroyed without end would otherwise leave a dangling pointer in the list.
eSphereBasedPhysics::~eSphereBasedPhysics() {
    if (_listed)
        unlist(this);
}

// The visitor must not begin, end or destroy a ball, since that changes the array being walked.
void eSphereBasedPhysics::forEach(const std::function<void(eSphereBasedPhysics&)>& visit) {
    for (eSphereBasedPhysics* ball : theBalls())
        visit(*ball);
}

Actor* eSphereBasedPhysics::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // step stretches this box and reads colliders through it, so an owner without one is reported
    // here.
    if (!owner || !owner->getALBox())
        errorf("need eALBox...");
    // The flag keeps a repeated begin from listing the ball twice, as unlist removes just one
    // entry.
    if (!_listed) {
        theBalls().push(this);
        _listed = true;
    }
    return result;
}

void eSphereBasedPhysics::end(Actor* owner, State* state) {
    if (_listed) {
        unlist(this);
        _listed = false;
    }
    Gadget::end(owner, state);
}

// Leaves the ball still, with running at 0, so step does nothing until "start". This is also where
// the crashed latch is cleared.
void eSphereBasedPhysics::restart() {
    velocity = ePoint3(0.0f, 0.0f, 0.0f);
    float x = randFloat();
    float y = randFloat();
    float z = randFloat();
    spinAxis = unit(ePoint3(x, y, z));
    spinAngle = 0.0f;
    spinBase = eQuat::identity();
    spinEnergy = 1.0f;
    inWater = running = floating = 0;
    contact = 0;
    crashed = 0;
    if (Actor* me = owner()) {
        me->setFlags(eNode::INHERIT_SRP, false);
        me->markBoundDirty();
    }
}

void eSphereBasedPhysics::setVelocity(float x, float y, float z) {
    velocity = ePoint3(x, y, z);
}

void eSphereBasedPhysics::onSubStep(float, float, int) {}

// Velocity is updated before position. With gravityFactor 2 and a sub-step of 0.125, a ball at
// rest gets velocity.z -0.25 and drops 0.03125.
ePoint3 eSphereBasedPhysics::integrate(const ePoint3& position, float subStep) {
    velocity.z -= gravityFactor * subStep;
    return position + velocity * subStep;
}

void eSphereBasedPhysics::onContact(const ePoint3&, const ePoint3&) {}

bool eSphereBasedPhysics::isAtRest() {
    return velocity.length() < 1.0f;
}

// The added 0.1 keeps a dt slightly under a whole step from losing a sub-step: with numQuants 8, a
// dt of 0.999 gives 8.09, so 8, where 7.99 would give 7. A very small dt still gets one.
int eSphereBasedPhysics::subStepCount(float dt) const {
    int n = int(dt * (float(numQuants) + 0.1f));
    return n > 0 ? n : 1;
}

void eSphereBasedPhysics::update(eAnimate* animation) {
    eScene* scene = eScene::current();
    // The scene's step wins when positive, then the animation's frame step, then 1.
    float dt = scene && scene->step > 0.0f ? scene->step : (animation ? animation->frameStep() : 1.0f);
    step(dt);
}

void eSphereBasedPhysics::place(const ePoint3& position) {
    Actor* me = owner();
    eSRP srp = me->getLocalSRP();
    srp.position = position;
    me->setSRP(srp);
    me->markBoundDirty();
}

// Puts the ball back at p0, its position before the failed step. Since step also tests crashed, a
// later "start" alone does not set it moving again.
void eSphereBasedPhysics::freeze(const ePoint3& p0) {
    Actor* me = owner();
    std::printf("CRASH: %s\nlocalVelocity: %g %g %g\npos: %g %g %g\n", me->getName().c_str(), velocity.x,
                velocity.y, velocity.z, p0.x, p0.y, p0.z);
    std::fflush(stdout);
    velocity = ePoint3(0.0f, 0.0f, 0.0f);
    crashed = 1;
    running = 0;
    place(p0);
}

// Each sub-step is written to the actor, so step reads the end position back from there. Returns
// false once a position or velocity stops being finite, and the ball is then already frozen at p0.
bool eSphereBasedPhysics::integrateSubSteps(float dt, const ePoint3& p0) {
    const int n = subStepCount(dt);
    const float h = dt / float(n);
    ePoint3 position = p0;
    for (int k = 1; k <= n; ++k) {
        onSubStep(float(k) / float(n), h, n);
        position = integrate(position, h);
        if (!finite(position) || !finite(velocity)) {
            freeze(p0);
            return false;
        }
        place(position);
    }
    return true;
}

// Probes the path from p0 along d and returns the push-out of the first probe that touches
// something, or of the last one. probe is left at that spot, so probe plus push is the corrected
// position.
ePoint3 eSphereBasedPhysics::sweep(const ePoint3& p0, const ePoint3& d, float length, ePoint3& probe,
                                   bool& touchedWater) {
    Actor* me = owner();
    ePoint3 push(0.0f, 0.0f, 0.0f);
    probe = p0;
    touchedWater = false;
    const float stride = radius * 1.5f;
    // Written as a negation so that a NaN radius is refused too; a zero stride would never advance
    // the loop.
    if (!(stride > 0.0f))
        return push;
    const ePoint3 direction = length > 0.0f ? d * (1.0f / length) : ePoint3(0.0f, 0.0f, 0.0f);
    int kind = 0;
    if (!canCollideOthers)
        kind += 128;
    if (!canCollideEnemies)
        kind += 64;
    eSphereResponseIA& query = sharedQuery();
    float covered = 0.0f;
    // Radius 32 gives a stride of 48, so a path of 100 is probed at 48, 96 and 100. The body runs
    // at least once, so a ball that did not move is still tested where it stands.
    do {
        covered += std::min(stride, length - covered);
        probe = p0 + direction * covered;
        // The offset turns with the ball, so an off-centre sphere keeps its place relative to the
        // actor.
        const ePoint3 centre = probe + me->getLocalSRP().rotation.rotate(collisionOffset);
        // The query is shared and may still carry another ball's settings, so all of these are set
        // again before each probe.
        query.setSphere(radius, centre);
        query.setTouchListener(me);
        query.ignoredNode = me;
        query.motionDir = direction;
        query.setCollisionKind(kind);
        query.setMaterialEnabled(KILL_WATER, true);
        query.setMaterialEnabled(GIRAFFE_WATER, true);
        query.iterateColliders(me->getALBox());
        query.resolve();
        push = query.getPushOut();
        touchedWater = query.isTouched(KILL_WATER) || query.isTouched(GIRAFFE_WATER);
        if (push.length() > 0.0001f)
            break;
    } while (covered < length);
    // The query outlives the actor, so it must not keep pointers to it.
    query.setTouchListener(nullptr);
    query.ignoredNode = nullptr;
    return push;
}

void eSphereBasedPhysics::step(float dt) {
    Actor* me = owner();
    if (!me || !running || crashed)
        return;
    const ePoint3 p0 = me->getLocalSRP().position;
    if (!integrateSubSteps(dt, p0))
        return;
    const ePoint3 p1 = me->getLocalSRP().position;

    const ePoint3 d = p1 - p0;
    const float length = d.length();
    ePoint3 push(0.0f, 0.0f, 0.0f);
    ePoint3 result = p0;
    bool touchedWater = false;
    // A move this long is not probed but undone: result stays p0, push stays zero and the velocity
    // is kept.
    if (length > MAX_SWEEP) {
        std::printf("skipping collision check: direction: %f %f %f\n", d.x, d.y, d.z);
        std::fflush(stdout);
    } else {
        // The box follows its owner only when the scene next updates, and the query reads the box's
        // colliders: it must span the whole path, or a fast ball passes a floor between two frames.
        eALBox* box = me->getALBox();
        const eBox3 atStart = box->getBox();
        // The union of the box at both ends of the move. A box from z 0 to 64 with d.z -100
        // becomes -100 to 64.
        box->setBounds(lower(atStart.minimum, atStart.minimum + d),
                       upper(atStart.maximum, atStart.maximum + d));
        ePoint3 probe;
        push = sweep(p0, d, length, probe, touchedWater);
        // With fallInWater the ball sinks through what it touches: the push is dropped here and
        // the bounce below is skipped.
        result = fallInWater ? probe : probe + push;
        // Gives the box its original size back, shifted by the distance the ball really moved.
        box->setBounds(atStart.minimum + (result - p0), atStart.maximum + (result - p0));
    }
    place(result);

    // Runs once per entry into water, as inWater stays set until restart. The level is the
    // sphere's bottom: a centre at z 100 with radius 32 gives 68.
    if (touchedWater && !inWater) {
        waterLevel = result.z - radius;
        velocity = velocity * 0.7f;
        sendMsg(me, "splash");
        // A handler of "splash" may have stopped the ball; inWater is then still 0, so the splash
        // can come again after a new start.
        if (!running)
            return;
        bobAngle = 0.0f;
        inWater = 1;
    }

    contact = push.length() > 0.0001f;
    if (contact && !fallInWater) {
        const ePoint3 n = unit(push);
        // The new axis is perpendicular to both travel and surface. The angle restarts at 0 from
        // the present rotation, so changing axis does not make the ball jump.
        spinAxis = unit(unit(velocity).cross(n));
        spinAngle = 0.0f;
        spinBase = me->getWorldSRP().rotation;

        // With restitution 0.5, a fall at -10 onto level ground gives j = -15 and leaves +5
        // upwards.
        const float j = (1.0f + coeffRestitution) * velocity.dot(n);
        velocity = velocity - n * j;

        const ePoint3 tangential = velocity - n * velocity.dot(n);
        const ePoint3 t = unit(tangential);
        // Friction grows with the strength of the hit: 0.08 times 15 takes 1.2 off the sliding
        // speed.
        velocity = velocity - t * (frictionImpulse * std::fabs(j));
        const ePoint3 after = velocity - n * velocity.dot(n);
        // Friction may stop the slide but not reverse it: a slide of 1 less 1.2 would turn
        // backwards, so only the normal part is kept.
        if (after.dot(t) < 0.0f)
            velocity = n * velocity.dot(n);

        onContact(push, result);

        // Leaving straight along the normal keeps dumpFactor of the speed, and skimming the
        // surface keeps 1.5 times that: 0.6 and 0.9 for a factor of 0.6. In water it is a flat
        // half.
        if (!inWater)
            velocity = velocity * (((1.0f - unit(velocity).dot(n)) * 0.5f + 1.0f) * dumpFactor);
        else
            velocity = velocity * 0.5f;

        // Tested only on contact, so a ball that is slow at the top of its arc does not count as
        // finished.
        if (isAtRest()) {
            sendMsg(me, "finishedPhysic");
            running = 0;
        }
        if (notifyContact)
            sendMsg(me, "contact");
    }

    if (inWater && !fallInWater) {
        // Once the centre rises above the water level, floating holds until restart and the
        // bobbing replaces the free motion.
        if (waterLevel < result.z && velocity.z > 0.0f)
            floating = 1;
        if (!floating) {
            velocity = velocity * std::exp(-0.1f * dt);
            // Works against the gravity already applied in integrate: factors of 2.4 and 2.0 leave
            // a net rise of 0.4 per unit of time, before drag.
            velocity.z += displacementFactor * dt;
        } else {
            const float bobRadians = bobAngle * DEGREES_TO_RADIANS;
            // Height now comes from a decaying sine instead of the velocity. With radius 32 the
            // bob starts 16 above the level, thanks to the extra term that fades out over the
            // first 30 degrees, and is about 12.6 above it at 90.
            result.z = waterLevel + std::sin(bobRadians) * radius * 0.5f * std::exp(-0.15f * bobRadians);
            if (bobAngle < 30.0f)
                result.z += (1.0f - bobAngle / 30.0f) * radius * 0.5f;
            bobAngle += 10.0f * dt;
            velocity = ePoint3(0.0f, 0.0f, 0.0f);
        }
        place(result);
    }

    if (running && enableRotation) {
        // The clamp keeps a slow ball turning visibly and a fast one from whirling: at attenuation
        // 0.3 and full energy, the spin stays between 1.2 and 13.5 degrees per unit of time.
        const float s = std::clamp(velocity.length(), 4.0f, 45.0f);
        if (rotationEnergyLoss != 0.0f)
            spinEnergy *= std::exp(-(rotationEnergyLoss / 1000.0f) * dt);
        spinAngle += rotationAttenuation * s * spinEnergy * dt;
        eSRP srp = me->getLocalSRP();
        srp.rotation =
            eQuat::fromAxisAngle16(spinAxis, std::int32_t(spinAngle * 65536.0f / 360.0f)) * spinBase;
        me->setSRP(srp);
        me->markBoundDirty();
    }

    // Sent again on each step while the fall is this fast; the ball keeps moving until something
    // stops it.
    if (velocity.z < -200.0f)
        sendMsg(me, "fallInInfinity");
}

int eSphereBasedPhysics::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    auto* self = static_cast<eSphereBasedPhysics*>(object);
    // "enum" goes on to the Gadget handler after the own properties are declared, and works
    // without an object. "start" and "stop" end here and change nothing but running, so velocity
    // set beforehand is kept.
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        declare(static_cast<eEnumMsg*>(msg));
    } else if (self && (name == "start" || name == "stop")) {
        self->running = name == "start";
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}
