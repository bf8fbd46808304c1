/*
 * Moves the owner actor as a projectile and turns what it meets into script messages. Listener and
 * script messages fill in the target, thrower and orientation, and start() arms the flight. From
 * then on update() feeds step(), which works out a velocity, hands the displacement to the virtual
 * moveBullet() and writes the part that was taken back to the owner. The started flag ties these
 * together: contacts and old age clear it, and step() does nothing while it is 0. Directions
 * follow one convention, that an unrotated bullet faces along -Y.
 */
#include "gadgets/items/bullets.h"

#include "engine/anim/animate.h"
#include "engine/material/material.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "engine/scene/nodes/isect_actions.h"
#include "engine/scene/nodes/tracer.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/surface_material.h"
#include "gadgets/hero/item_services.h"
#include "gadgets/items/egg_target.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>
#include <numbers>

E_TABLE_CLASS_RECORD(eWaterBullet, Gadget, eCreate<eWaterBullet>, eWaterBullet::meta);
E_TABLE_CLASS_RECORD(eGloveBullet, eWaterBullet, eCreate<eGloveBullet>, eGloveBullet::meta);

namespace {

constexpr float PI = std::numbers::pi_v<float>;
// 65536 / (2 * PI), so a full turn is 65536 units of the 16-bit angles that fromAxisAngle16()
// takes.
constexpr float ANGLE16_PER_RADIAN = 10430.378f;
constexpr int MAX_PLAYERS = 8;

// The bullet's sphere test: notes whether an actor was hit and tells destroyable surfaces.
class BulletSphereQuery : public eSphereIsectAction {
public:
    BulletSphereQuery(const ePoint3& centre, float radius, Gadget* sender)
        : eSphereIsectAction(centre, radius), _sender(sender) {}

    // The shape queries test an actor by its box whatever the ignored node is: the thrower is left out here.
    int visitActor(ePivot* actor) override {
        if (actor == ignoredNode)
            return 0;
        // A hit is recognised by the counter growing across the base call, so the base's return
        // value can be passed on unread.
        const int before = hitCount();
        const int answer = eSphereIsectAction::visitActor(actor);
        if (hitCount() > before)
            actorHit = true;
        return answer;
    }
    int visitNode(eNode* node) override {
        if (node == ignoredNode)
            return 0;
        const int before = hitCount();
        const int answer = eSphereIsectAction::visitNode(node);
        // The value 0xFFFFFF is ruled out separately, because with so many bits set it could pass
        // the flag test without naming a destroyable surface.
        if (hitCount() > before && (node->getSurfaceMaterial() & eSurfaceMaterial::DESTROYABLE_FLAG) &&
            node->getSurfaceMaterial() != 0xFFFFFF)
            _sender->sendMsg(node, "destroy");
        return answer;
    }
    int visitCollisionMesh(eNode* owner, eTriMesh* mesh) override {
        const int before = hitCount();
        const int answer = eSphereIsectAction::visitCollisionMesh(owner, mesh);
        eMaterial* material = mesh ? mesh->getMaterial() : nullptr;
        // Here the flag comes from the mesh's own material and "destroy" goes to the mesh, not to
        // the node that owns it. A null mesh or a mesh without material gets no message.
        if (hitCount() > before && material && (material->surface.kind & eSurfaceMaterial::DESTROYABLE_FLAG))
            _sender->sendMsg(mesh, "destroy");
        return answer;
    }

    bool actorHit = false;

private:
    Gadget* _sender;
};

eRefCounter* messageObject(eMsg* msg) {
    return msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
}

// Accepts a float message or an object message carrying a boxed eFloat; anything else reads as 0.
float messageFloat(eMsg* msg) {
    if (msg->isKindOf(&eFloatMsg::typeInfo))
        return static_cast<eFloatMsg*>(msg)->value();
    eRefCounter* value = messageObject(msg);
    return value && value->isKindOf(&eFloat::typeInfo) ? static_cast<eFloat*>(value)->getValue() : 0.0f;
}

// A zero vector comes back unchanged, which avoids dividing by its length.
ePoint3 unit(const ePoint3& v) {
    float length = v.length();
    return length > 0.0f ? v * (1.0f / length) : v;
}

eQuat aboutZ(float radians) {
    return eQuat::fromAxisAngle16(ePoint3(0.0f, 0.0f, 1.0f), std::int32_t(radians * ANGLE16_PER_RADIAN));
}

// The defaults here repeat the member initialisers and the constructor's spline name, so change
// both places together.
void declare(eEnumMsg* e) {
    using B = eWaterBullet;
    e->enumFloatProp("initialVelocity", propertyOffset(&B::initialVelocity), 100.0f);
    e->enumFloatProp("endVelocity", propertyOffset(&B::endVelocity), 0.0f);
    e->enumFloatProp("liveTime", propertyOffset(&B::liveTime), 50.0f);
    e->enumBoolProp("enableRotation", propertyOffset(&B::enableRotation), false);
    e->enumFloatProp("radius", propertyOffset(&B::radius), 40.0f);
    e->enumFloatProp("zOffset", propertyOffset(&B::zOffset), 0.0f);
    e->enumBoolProp("autoTargeting", propertyOffset(&B::autoTargeting), false);
    e->enumBoolProp("autoTargetingAtStart", propertyOffset(&B::autoTargetingAtStart), false);
    e->enumBoolProp("align", propertyOffset(&B::align), true);
    e->enumStringProp("splineName", propertyOffset(&B::splineName), "Circle01");
    e->enumBoolProp("splineMode", propertyOffset(&B::splineMode), false);
    e->enumBoolProp("useTraceLineCollisions", propertyOffset(&B::useTraceLineCollisions), false);
    e->enumBoolProp("setProcessAllCheckers", propertyOffset(&B::setProcessAllCheckers), true);
    e->enumMessage("start", nullptr);
    e->enumMessage("die", nullptr);
    e->enumMessage("setOrientationOffset", &eFloat::typeInfo);
    for (const char* event : {"finished", "actorContact", "anyContact"})
        e->enumEvent(event, nullptr);
    e->enumListener("aim_to", &B::onAimTo, &eEggTarget::typeInfo);
    e->enumListener("eagle", &B::onEagle, &Actor::typeInfo);
    e->enumListener("orientation", &B::onOrientation, &eTransform::typeInfo);
}

} // namespace

eWaterBullet::eWaterBullet() : splineName("Circle01") {}

// Builds a yaw about Z from the horizontal part of d and a pitch about X from its slope. For d =
// (0, -1, 0) the yaw is PI + PI, a full turn, and the pitch is -PI/2 + PI/2 = 0, so the result is
// the unrotated pose. The pitch runs from -PI/2 for straight down to PI/2 for straight up. A
// nearly vertical d has no usable heading and skips the yaw; one no longer than 0.001 gives the
// identity.
eQuat eWaterBullet::alignedRotation(const ePoint3& d) {
    const float horizontal = std::hypot(d.x, d.y);
    eQuat rotation = eQuat::identity();
    if (horizontal > 0.001f)
        rotation = aboutZ(std::atan2(d.x, d.y) + PI);
    if (d.length() > 0.001f) {
        const float pitch = std::atan2(-horizontal, d.z) + PI / 2.0f;
        rotation =
            eQuat::fromAxisAngle16(ePoint3(1.0f, 0.0f, 0.0f), std::int32_t(pitch * ANGLE16_PER_RADIAN)) *
            rotation;
    }
    return rotation;
}

Actor* eWaterBullet::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (owner)
        owner->setNoCollideFlags(144);
    // The spline is looked up once, here, so splineMode and splineName must be set before begin().
    // While spline is null, start() and step() pass over their spline branches and the bullet
    // flies by its orientation.
    if (splineMode) {
        eScene* scene = eScene::current();
        eNode* found =
            scene ? findNodeByNameAndType(scene, splineName, &eBezierSplineNode::typeInfo) : nullptr;
        if (!found)
            errorf("_spineMode is turned on. No spline named '%s' found in scene. ", splineName.c_str());
        spline = static_cast<eBezierSplineNode*>(found);
    }
    return result;
}

// Disarms the bullet but keeps its target, thrower and orientation; age is reset by start().
void eWaterBullet::restart() {
    started = 0;
}

void eWaterBullet::start() {
    age = 0.0f;
    started = 1;
    // The starting parameter is derived from the owner's present position, so the owner has to be
    // placed before "start" is sent.
    if (splineMode && spline && owner())
        splineParam = spline->findParameter(owner()->getLocalSRP().position, 0.001f, false);
}

void eWaterBullet::finish() {
    // Cleared before the message goes out, so that a handler which starts the bullet again during
    // the send is not undone here.
    started = 0;
    if (Actor* me = owner())
        sendMsg(me, "finished");
}

int eWaterBullet::onAimTo(eObject* gadget, eMsg* msg) {
    auto* self = static_cast<eWaterBullet*>(gadget);
    eRefCounter* value = messageObject(msg);
    if (value && value->isKindOf(&eEggTarget::typeInfo)) {
        self->target = static_cast<eEggTarget*>(value);
        // A newly received target earns its own initial turn in step(), even if the bullet already
        // turned towards an earlier one.
        self->turnedToTarget = 0;
    }
    return -1;
}

// Remembers the actor that moveBullet() leaves out of its collision tests.
int eWaterBullet::onEagle(eObject* gadget, eMsg* msg) {
    eRefCounter* value = messageObject(msg);
    if (value && value->isKindOf(&Actor::typeInfo))
        static_cast<eWaterBullet*>(gadget)->thrower = static_cast<Actor*>(value);
    return -1;
}

// Copies the world rotation of the transform that was sent and turns the owner at once to face
// along it, so the bullet looks right even before it starts. Messages without a transform change
// nothing.
int eWaterBullet::onOrientation(eObject* gadget, eMsg* msg) {
    auto* self = static_cast<eWaterBullet*>(gadget);
    eRefCounter* value = messageObject(msg);
    if (!value || !value->isKindOf(&eTransform::typeInfo))
        return -1;
    self->orientation = static_cast<eTransform*>(value)->getWorldSRP().rotation;
    if (Actor* me = self->owner()) {
        eSRP srp = me->getLocalSRP();
        srp.rotation = alignedRotation(self->orientation.rotate(ePoint3(0.0f, -1.0f, 0.0f)));
        me->setSRP(srp);
    }
    return -1;
}

// One step covers at most 1.8 radii, a little less than the sphere's diameter, so neighbouring
// spheres overlap. With radius 40 a step spans 72 units: a displacement of 100 gives ceil(1.39) =
// 2 steps of 50. The clamp bounds the cost of a frame; past 216 units at that radius the count
// stays 3 and the strides grow instead. A radius of 0 or less gives one step.
int eWaterBullet::sphereSteps(const ePoint3& displacement) const {
    const int n = radius > 0.0f ? int(std::ceil(displacement.length() / (1.8f * radius))) : 1;
    return std::clamp(n, 1, MAX_SPHERE_STEPS);
}

// Reports contacts itself and clears started on a hit; the caller only has to apply the returned
// displacement. The two modes differ after a hit: the traced line returns the part travelled up to
// the contact, while the sphere test returns zero, leaving the bullet where the frame began.
ePoint3 eWaterBullet::moveBullet(const ePoint3& position, const ePoint3& displacement) {
    Actor* me = owner();
    const ePoint3 centre = position + ePoint3(0.0f, 0.0f, zOffset);
    lastTests = 0;
    if (useTraceLineCollisions) {
        eClosestDistanceTracer trace(128);
        trace.ignoredNode = thrower;
        const float length = displacement.length();
        const float reached = trace.traceDistance(me->getALBox(), centre, centre + displacement);
        lastTests = 1;
        // The 0.01 margin keeps rounding in the traced distance from counting as a contact when
        // the whole way was free.
        if (reached < length - 0.01f) {
            sendMsg(me, "anyContact");
            finish();
            return length > 0.0f ? displacement * (reached / length) : displacement;
        }
        return displacement;
    }
    const int n = sphereSteps(displacement);
    const ePoint3 stride = displacement * (1.0f / float(n));
    // Runs from 0 to n inclusive, so both ends of the path are tested. The query is built anew for
    // each position, which starts its hit count and actorHit from zero.
    for (int k = 0; k <= n; ++k) {
        BulletSphereQuery query(centre + stride * float(k), radius, this);
        query.setCollisionKind(128);
        query.ignoredNode = thrower;
        query.setFindAll(setProcessAllCheckers);
        query.iterateColliders(me->getALBox());
        ++lastTests;
        if (query.hitCount() > 0) {
            sendMsg(me, "anyContact");
            // An actor hit ends the flight with "actorContact" in place of "finished"; other hits
            // go through finish(). "anyContact" precedes either one, so a script sees exactly one
            // closing event after it.
            if (query.actorHit) {
                started = 0;
                sendMsg(me, "actorContact");
            } else {
                finish();
            }
            return ePoint3(0.0f, 0.0f, 0.0f);
        }
    }
    return displacement;
}

// Tests the players along the whole displacement before any level geometry, so a player within
// this frame's path takes precedence over a surface met on the way. If no player is reached, the
// ordinary bullet test decides.
ePoint3 eGloveBullet::moveBullet(const ePoint3& position, const ePoint3& displacement) {
    Actor* me = owner();
    if (!started || !me)
        return eWaterBullet::moveBullet(position, displacement);
    // The same formula as sphereSteps() but without its upper limit, since these tests are plain
    // arithmetic on a few positions.
    const int n = std::max(1, radius > 0.0f ? int(std::ceil(displacement.length() / (1.8f * radius))) : 1);
    const ePoint3 stride = displacement * (1.0f / float(n));
    const ePoint3 centre = position + ePoint3(0.0f, 0.0f, zOffset);
    Actor* players[MAX_PLAYERS];
    const int count = heroItemServices().playerHeroes(players, MAX_PLAYERS);
    for (int k = 0; k <= n; ++k) {
        const ePoint3 c = centre + stride * float(k);
        for (int i = 0; i < count; ++i) {
            Actor* player = players[i];
            if (!player || player == thrower || !player->isEnabled())
                continue;
            const ePoint3 p = player->getWorldSRP().position;
            // The player counts as an upright cylinder of radius 30 and height 115 standing on his
            // position, widened by the bullet's radius. With radius 40 the bullet touches within
            // 70 units sideways and from 40 below to 155 above that position.
            if (std::hypot(c.x - p.x, c.y - p.y) < radius + 30.0f && c.z > p.z - radius &&
                c.z < p.z + 115.0f + radius) {
                // The player receives the bullet's actor as the argument of "touch". Neither
                // "anyContact" nor "finished" is sent on this path, and the full displacement is
                // returned.
                sendMsg(player, "touch", static_cast<eRefCounter*>(me));
                started = 0;
                sendMsg(me, "actorContact");
                return displacement;
            }
        }
    }
    return eWaterBullet::moveBullet(position, displacement);
}

void eWaterBullet::update(eAnimate* animation) {
    // Without an animation the bullet advances by one whole frame.
    step(animation ? animation->frameStep() : 1.0f);
}

void eWaterBullet::step(float dt) {
    Actor* me = owner();
    if (!started || !me)
        return;
    // Tested before moving, so the frame that ends the life does not move the bullet. With
    // liveTime 50 and dt 1, the steps at ages 0 to 50 move it and the next one finishes.
    if (age > liveTime) {
        finish();
        return;
    }
    // Linear blend over the life: from 100 to 0 over 50 frames, age 25 gives a speed of 50. A
    // liveTime of 0 would divide by zero, so it takes endVelocity directly.
    speed =
        liveTime != 0.0f ? initialVelocity + (endVelocity - initialVelocity) * age / liveTime : endVelocity;
    const ePoint3 position = me->getLocalSRP().position;
    if (autoTargetingAtStart && target && !turnedToTarget) {
        turnedToTarget = 1;
        const ePoint3 toAim = target->getAimPoint() - position;
        ePoint3 d = toAim;
        // A target without targetHorizontaly corrects the pitch alone: the present heading is kept
        // and stretched to the target's horizontal distance. With forward (0, -1, 0) and toAim
        // (300, -400, 50) the reach is 500 and d becomes (0, -500, 50).
        if (!target->targetHorizontaly) {
            const ePoint3 forward = orientation.rotate(ePoint3(0.0f, -1.0f, 0.0f));
            const float horizontal = std::hypot(forward.x, forward.y);
            const float reach = std::hypot(toAim.x, toAim.y);
            d = horizontal > 0.0f
                    ? ePoint3(forward.x * reach / horizontal, forward.y * reach / horizontal, toAim.z)
                    : ePoint3(0.0f, 0.0f, toAim.z);
        }
        orientation = alignedRotation(d);
        eSRP srp = me->getLocalSRP();
        srp.rotation = orientation;
        me->setSRP(srp);
    }
    ePoint3 velocity = orientation.rotate(ePoint3(0.0f, -speed, 0.0f));
    if (splineMode && spline) {
        ePoint3 point;
        // Only the horizontal speed is spent along the curve; the height keeps coming from the
        // orientation.
        const float travel = std::hypot(velocity.x, velocity.y) * dt;
        splineParam = spline->integrate(splineParam, travel, point, 0.1f, true);
        // Treats the spline as a closed loop: a parameter of 1.05 continues at 0.05.
        if (splineParam > 1.0f)
            splineParam -= 1.0f;
        if (splineParam < 0.0f)
            splineParam += 1.0f;
        if (dt > 0.0f) {
            const float z = velocity.z;
            // Picks the velocity that lands exactly on the new spline point when multiplied by dt
            // below; a dt of 0 must skip the division.
            velocity = (point - position) * (1.0f / dt);
            velocity.z = z;
        }
    } else if (autoTargeting && target) {
        // Adds two vectors of length speed and rescales, which halves the angle to the target.
        // Flying along -Y at 100 with the target towards +X gives about (70.7, -70.7, 0). The
        // orientation is not updated, so the next frame bisects from the same heading again.
        velocity = unit(velocity + unit(target->getAimPoint() - position) * speed) * speed;
    }
    const ePoint3 d = moveBullet(position, velocity * dt);
    // Read again after moveBullet(), because the messages it sends may have changed the owner's
    // placement. The position is still computed from the one read before the move.
    eSRP srp = me->getLocalSRP();
    if (align) {
        srp.rotation = alignedRotation(d);
    } else if (enableRotation) {
        // Converts degrees to radians for this step: the bullet tumbles by 20 degrees about X and
        // 10 about Y per frame. It applies only with align off.
        const float k = dt * PI / 180.0f;
        srp.rotation =
            srp.rotation *
            eQuat::fromAxisAngle16(ePoint3(1.0f, 0.0f, 0.0f), std::int32_t(20.0f * k * ANGLE16_PER_RADIAN)) *
            eQuat::fromAxisAngle16(ePoint3(0.0f, 1.0f, 0.0f), std::int32_t(10.0f * k * ANGLE16_PER_RADIAN));
    }
    srp.position = position + d;
    me->setSRP(srp);
    me->markBoundDirty();
    age += dt;
}

// "enum" falls through to the Gadget handler after declaring, so the base class can add its own
// entries; messages handled here return 1.
int eWaterBullet::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    auto* self = static_cast<eWaterBullet*>(object);
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        declare(static_cast<eEnumMsg*>(msg));
    } else if (self) {
        if (name == "start") {
            self->start();
            return 1;
        }
        if (name == "die") {
            if (Actor* me = self->owner())
                me->setVisible(false);
            return 1;
        }
        if (name == "setOrientationOffset") {
            // The value is in degrees and is applied on top of the current orientation, so
            // repeated messages add up.
            self->orientation = self->orientation * aboutZ(messageFloat(msg) * PI / 180.0f);
            return 1;
        }
    }
    return Gadget::typeInfo.handler()(object, msg);
}

int eGloveBullet::meta(eObject* object, eMsg* msg) {
    return eWaterBullet::meta(object, msg);
}
