/*
 * Moves an egg from being carried, through a release, into free or homing flight. While idle it
 * measures its own velocity from its change of position, and the release adds a push to that
 * velocity. When the release time is up it sends "released" and relies on a message such as "fly"
 * to change the phase. The listeners supply the target, the thrower and the orientation that the
 * steps read. In flight or while holding, each step ends with a sphere query that sends "touch" to
 * what it meets and records the collision for anyWorldCollision.
 */
#include "gadgets/items/flying_egg.h"

#include "engine/anim/animate.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/isect_actions.h"
#include "engine/world/al_box.h"
#include "gadgets/items/egg_target.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>
#include <vector>

E_TABLE_CLASS_RECORD(eFlyingEgg, Gadget, eCreate<eFlyingEgg>, eFlyingEgg::meta);

namespace {

// A full turn is 65536 units, so one radian is 65536 / (2 * pi); a quarter turn of 1.5708 radians
// comes to about 16384.
constexpr float ANGLE16_PER_RADIAN = 10430.378f;

// A sphere query that keeps every node it hits, once each.
class TouchQuery : public eSphereIsectAction {
public:
    TouchQuery(const ePoint3& centre, float radius) : eSphereIsectAction(centre, radius) { setFindAll(true); }

    // The shape queries test an actor by its box whatever the ignored node is: the thrower is left out here.
    int visitNode(eNode* node) override {
        return node == ignoredNode ? 0 : note(node, eSphereIsectAction::visitNode(node));
    }
    int visitActor(ePivot* actor) override {
        return actor == ignoredNode ? 0 : note(actor, eSphereIsectAction::visitActor(actor));
    }
    int visitCollisionShape(eNode* owner, const ePoint3& centre, float radius, float height) override {
        return note(owner, eSphereIsectAction::visitCollisionShape(owner, centre, radius, height));
    }
    int visitCollisionMesh(eNode* owner, eTriMesh* mesh) override {
        return note(owner, eSphereIsectAction::visitCollisionMesh(owner, mesh));
    }

    std::vector<eNode*> touched;

private:
    // Spots a hit by the growth of the hit count since the last call, and passes the visit's
    // answer through unchanged. If a nested visit has already noted the hit, the outer one sees no
    // growth and adds nothing.
    int note(eNode* node, int answer) {
        if (hitCount() > _seen) {
            _seen = hitCount();
            if (std::find(touched.begin(), touched.end(), node) == touched.end())
                touched.push_back(node);
        }
        return answer;
    }
    int _seen = 0;
};

eRefCounter* messageObject(eMsg* msg) {
    return msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
}

float messageFloat(eMsg* msg) {
    if (msg->isKindOf(&eFloatMsg::typeInfo))
        return static_cast<eFloatMsg*>(msg)->value();
    eRefCounter* value = messageObject(msg);
    return value && value->isKindOf(&eFloat::typeInfo) ? static_cast<eFloat*>(value)->getValue() : 0.0f;
}

// A zero vector comes back unchanged, which avoids a division by zero; callers must accept a
// result that is not of length 1.
ePoint3 unit(const ePoint3& v) {
    float length = v.length();
    return length > 0.0f ? v * (1.0f / length) : v;
}

void declare(eEnumMsg* e) {
    using F = eFlyingEgg;
    e->enumFloatProp("maxVelocity", propertyOffset(&F::maxVelocity), 400.0f);
    e->enumFloatProp("acceleration", propertyOffset(&F::acceleration), 10.0f);
    e->enumFloatProp("startZVelocity", propertyOffset(&F::startZVelocity), 400.0f);
    e->enumFloatProp("endZVelocity", propertyOffset(&F::endZVelocity), 400.0f);
    e->enumFloatProp("extraVelocity", propertyOffset(&F::extraVelocity), 400.0f);
    e->enumFloatProp("releaseTime", propertyOffset(&F::releaseTime), 100.0f);
    e->enumBoolProp("autoTargeting", propertyOffset(&F::autoTargeting), false);
    e->enumFloatProp("maxDistance", propertyOffset(&F::maxDistance), 10000.0f);
    for (const char* message : {"release", "stop", "setVisible", "setInvisible"})
        e->enumMessage(message, nullptr);
    e->enumMessage("fly", &eFloat::typeInfo);
    e->enumMessage("albox", &eALBox::typeInfo);
    e->enumEvent("released", nullptr);
    e->enumStatus("anyWorldCollision", nullptr);
    // These three handlers check the type of the object again and keep the previous value when it
    // does not fit.
    e->enumListener("aim_to", &F::onAimTo, &eEggTarget::typeInfo);
    e->enumListener("eagle", &F::onEagle, &Actor::typeInfo);
    e->enumListener("orientation", &F::onOrientation, &eTransform::typeInfo);
}

} // namespace

eFlyingEgg::eFlyingEgg() = default;
eFlyingEgg::~eFlyingEgg() = default;

Actor* eFlyingEgg::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    collisionBox = owner ? owner->getALBox() : nullptr;
    phase = IDLE;
    if (owner)
        previousPosition = owner->getLocalSRP().position;
    return result;
}

void eFlyingEgg::end(Actor* owner, State* state) {
    collisionBox = nullptr;
    Gadget::end(owner, state);
}

void eFlyingEgg::restart() {
    phase = IDLE;
    target = nullptr;
    Actor* me = owner();
    // An "albox" message may have swapped the box, so a restart goes back to the owner's own.
    collisionBox = me ? me->getALBox() : nullptr;
    if (me && thrower) {
        eSRP srp = me->getLocalSRP();
        srp.position = thrower->getWorldSRP().position;
        me->setSRP(srp);
        me->markBoundDirty();
    }
    // Must follow the move to the thrower, or the next idle step would measure that jump as a huge
    // velocity.
    if (me)
        previousPosition = me->getLocalSRP().position;
}

int eFlyingEgg::onAimTo(eObject* gadget, eMsg* msg) {
    auto* self = static_cast<eFlyingEgg*>(gadget);
    eRefCounter* value = messageObject(msg);
    if (value && value->isKindOf(&eEggTarget::typeInfo)) {
        self->target = static_cast<eEggTarget*>(value);
        // The target's flag is shared state: while it is set the egg may home or hold, and
        // clearing it ends both.
        self->target->setAimedAt(true);
    }
    return -1;
}

int eFlyingEgg::onEagle(eObject* gadget, eMsg* msg) {
    eRefCounter* value = messageObject(msg);
    if (value && value->isKindOf(&Actor::typeInfo))
        static_cast<eFlyingEgg*>(gadget)->thrower = static_cast<Actor*>(value);
    return -1;
}

// Copies the rotation at the moment of the message. Later turns of the transform have no effect
// until it is sent again.
int eFlyingEgg::onOrientation(eObject* gadget, eMsg* msg) {
    eRefCounter* value = messageObject(msg);
    if (value && value->isKindOf(&eTransform::typeInfo))
        static_cast<eFlyingEgg*>(gadget)->orientation =
            static_cast<eTransform*>(value)->getWorldSRP().rotation;
    return -1;
}

void eFlyingEgg::startRelease() {
    // velocity is left as the last idle step measured it, so the egg keeps its carrier's motion
    // during the release.
    releaseClock = 0.0f;
    phase = RELEASED;
    verticalSpeed = startZVelocity;
}

void eFlyingEgg::fly(float value) {
    // The egg holds only for a non-zero value with a target set; "fly" with 0, or with no target,
    // starts the flight at once.
    phase = value != 0.0f && target ? HOLDING : FLYING;
}

// Being further than maxDistance from the thrower counts as a collision too, which puts a limit on
// a flight that hits nothing. Otherwise the answer is the result of the latest touchAround.
bool eFlyingEgg::anyWorldCollision() const {
    Actor* me = owner();
    if (me && thrower &&
        (me->getWorldSRP().position - thrower->getWorldSRP().position).length() > maxDistance)
        return true;
    return worldCollision != 0;
}

bool eFlyingEgg::status(const eString& name, eObject* argument) {
    if (name == "anyWorldCollision")
        return anyWorldCollision();
    return Gadget::status(name, argument);
}

void eFlyingEgg::update(eAnimate* animation) {
    step(animation ? animation->frameStep() : 1.0f);
}

void eFlyingEgg::faceVelocity(const ePoint3& v) {
    Actor* me = owner();
    const float horizontal = std::hypot(v.x, v.y);
    // Straight up or down there is no heading to compute, so the egg keeps its present rotation.
    if (horizontal <= 0.001f)
        return;
    // The egg's front is -y. For a velocity along -y, atan2 gives about 3.14 and the sum is nearly
    // a full turn, which leaves the egg almost unrotated.
    const float heading = std::atan2(v.x, v.y) + 3.14f;
    eQuat rotation =
        eQuat::fromAxisAngle16(ePoint3(0.0f, 0.0f, 1.0f), std::int32_t(heading * ANGLE16_PER_RADIAN));
    if (v.length() > 0.001f) {
        // Level flight gives about 0, and a climb with equal horizontal and vertical speed gives
        // about 0.785, or 45 degrees nose up.
        const float pitch = std::atan2(-horizontal, v.z) + 1.57f;
        rotation =
            eQuat::fromAxisAngle16(ePoint3(1.0f, 0.0f, 0.0f), std::int32_t(pitch * ANGLE16_PER_RADIAN)) *
            rotation;
    }
    eSRP srp = me->getLocalSRP();
    srp.rotation = rotation;
    me->setSRP(srp);
}

// Without a collision box nothing is queried and worldCollision keeps its former value.
void eFlyingEgg::touchAround(const ePoint3& p) {
    if (!collisionBox)
        return;
    Actor* me = owner();
    TouchQuery query(p, TOUCH_RADIUS);
    query.setCollisionKind(128);
    // The egg starts out at its thrower, so the thrower must not count as something it hit.
    query.ignoredNode = thrower;
    query.iterateColliders(collisionBox.get());
    worldCollision = 0;
    for (eNode* node : query.touched)
        me->sendMsg(node, "touch");
    if (!query.touched.empty()) {
        worldCollision = 1;
        if (target)
            target->setAimedAt(false);
    }
}

void eFlyingEgg::step(float dt) {
    Actor* me = owner();
    if (!me)
        return;
    // Tested before the switch, so an egg whose target was let go already moves in this same step.
    if (phase == HOLDING && target && !target->isAimedAt)
        phase = FLYING;
    const ePoint3 p = me->getLocalSRP().position;
    eSRP srp = me->getLocalSRP();
    switch (phase) {
    case IDLE:
        // A zero step keeps the last velocity instead of dividing by zero.
        if (dt > 0.0f)
            velocity = (p - previousPosition) * (1.0f / dt);
        speed = velocity.length();
        previousPosition = p;
        break;
    case RELEASED: {
        releaseClock += dt;
        // std::clamp needs its bounds in order, and endZVelocity may be the smaller of the two.
        const float low = std::min(startZVelocity, endZVelocity);
        const float high = std::max(startZVelocity, endZVelocity);
        // Blends linearly from start to end speed. From 400 to 100 over a release time of 100, a
        // clock of 25 gives 325; at 110 the formula gives 70, which the clamp raises to 100. A
        // release time of 0 goes straight to the end speed.
        verticalSpeed = releaseTime != 0.0f
                            ? startZVelocity + releaseClock * (endZVelocity - startZVelocity) / releaseTime
                            : endZVelocity;
        verticalSpeed = std::clamp(verticalSpeed, low, high);
        // The push is forward along -y and down along -z in the egg's orientation. It goes into a
        // separate variable so that the carried velocity is not increased on each step of the
        // release.
        const ePoint3 stepVelocity =
            orientation.rotate(ePoint3(0.0f, -extraVelocity, -verticalSpeed)) + velocity;
        srp.position = p + stepVelocity * dt;
        srp.rotation = orientation;
        me->setSRP(srp);
        me->markBoundDirty();
        // Flight starts from this horizontal speed; the vertical part is left out.
        speed = std::hypot(stepVelocity.x, stepVelocity.y);
        if (releaseClock >= releaseTime) {
            // Homing blends from the current velocity, so it has to start from the motion the
            // release ended with.
            velocity = stepVelocity;
            sendMsg(me, "released");
        }
        break;
    }
    case FLYING: {
        speed = std::clamp(speed + acceleration * dt, 0.0f, maxVelocity);
        if (autoTargeting && target && target->isAimedAt) {
            // Keeps three quarters of the old direction and takes a quarter of the way to the aim
            // point. A target at right angles turns the egg by about 18 degrees per step, whatever
            // dt is. The outer unit call restores length 1, so turning does not cost speed.
            const ePoint3 direction = unit(unit(velocity) * 0.75f + unit(target->getAimPoint() - p) * 0.25f);
            velocity = direction * speed;
        } else {
            velocity = orientation.rotate(ePoint3(0.0f, -speed, 0.0f));
        }
        srp.position = p + velocity * dt;
        me->setSRP(srp);
        me->markBoundDirty();
        faceVelocity(velocity);
        break;
    }
    // HOLDING lands here: the egg stays where it is but is still tested for touches below.
    default:
        break;
    }
    // The position is read again because the switch may have moved the egg.
    if (phase == FLYING || phase == HOLDING)
        touchAround(me->getLocalSRP().position);
}

int eFlyingEgg::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    auto* self = static_cast<eFlyingEgg*>(object);
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        declare(static_cast<eEnumMsg*>(msg));
    } else if (self) {
        Actor* me = self->owner();
        if (name == "release") {
            self->startRelease();
            return 1;
        }
        if (name == "fly") {
            self->fly(messageFloat(msg));
            return 1;
        }
        if (name == "stop") {
            self->phase = IDLE;
            return 1;
        }
        // Showing the egg also clears its no-collide flags and returns it to IDLE, whereas
        // "setInvisible" hides it and leaves the phase alone.
        if (name == "setVisible") {
            if (me) {
                me->setNoCollideFlags(0);
                me->setVisible(true);
            }
            self->phase = IDLE;
            return 1;
        }
        if (name == "setInvisible") {
            if (me)
                me->setVisible(false);
            return 1;
        }
        if (name == "albox") {
            eRefCounter* box = messageObject(msg);
            if (box && box->isKindOf(&eALBox::typeInfo))
                self->collisionBox = static_cast<eALBox*>(box);
            return 1;
        }
    }
    return Gadget::typeInfo.handler()(object, msg);
}
