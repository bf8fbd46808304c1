/*
 * Moves an object that a hero pushes and lets it slide, fall and settle by itself. A pusher works
 * through link, poseFor, isBlocked, takePose and release. The object's own motion runs in update:
 * ownMotion traces the ground, changes velocity by gravity, drag and friction, has
 * moveWithCollision correct the target and writes it with setTransform, while followFloor carries
 * the object along with ground that moves. begin must come first, since it puts the owner in world
 * space and the other methods treat its local and world positions as one. _listedWith remembers
 * the heroes that list the object, so that end and the destructor can take it out again.
 */
#include "gadgets/actor/pushable_object.h"

#include "engine/anim/animate.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/traces.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/world/al_box.h"
#include "gadgets/hero/item_services.h"
#include "gadgets/hero/push_physics.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/state.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

E_TABLE_CLASS_RECORD(ePushableObject, Gadget, eCreate<ePushableObject>, ePushableObject::meta);

namespace {

constexpr int OBJECT_KIND = 160;
constexpr std::uint32_t GIRAFFE_WATER = 0x1000000A;
constexpr int MAX_PLAYERS = 4;
// The world query of checkWorldCollision uses the flag word the hero's collision turns on too.
constexpr int WORLD_CHECK_KIND = 224;

// A zero vector comes back as zero instead of being divided by its length, so callers may pass a
// velocity at rest.
ePoint3 unit(const ePoint3& v) {
    float length = v.length();
    return length > 0.0f ? v * (1.0f / length) : ePoint3(0.0f, 0.0f, 0.0f);
}

float planLength(const ePoint3& v) {
    return std::hypot(v.x, v.y);
}

float sign(float v) {
    return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f;
}

// A query that leaves out the ignored node wherever it meets it and also tests plain meshes.
template <class Base>
class WorldQuery final : public Base {
public:
    using Base::Base;
    int visitActor(ePivot* actor) override {
        if (this->filterActor(actor))
            return 0;
        return Base::visitActor(actor);
    }
    int visitTriMesh(eTriMesh* mesh) override {
        if (this->filterNode(mesh))
            return 0;
        return this->visitCollisionMesh(mesh, mesh);
    }
};

eNode* groundNodeOf(eTriMesh* mesh) {
    return mesh;
}

// A node that is no transform takes the position of its nearest parent transform. followFloor uses
// only the difference between two calls, so ground without any transform, read as the origin,
// counts as ground that stands still.
ePoint3 nodePosition(eNode* node) {
    eTransform* frame = dynamic_cast<eTransform*>(node);
    if (!frame)
        frame = node->getParentTransform();
    return frame ? frame->getWorldSRP().position : ePoint3(0.0f, 0.0f, 0.0f);
}

} // namespace

ePushableObject::ePushableObject() = default;

ePushableObject::~ePushableObject() {
    // A destroyed object leaves every list it is in.
    unregisterFromHeroes();
}

Actor* ePushableObject::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (!owner)
        return result;
    eALBox* box = owner->getALBox();
    if (!box)
        continuableErrorf(
            "Unable to create eALBox:ENTRY - no source ALBox.\nuse prop misc.sphere.r or CollisionMesh\n");
    // meta lists arrowName with offset -1 instead of a member's offset, so the value is fetched
    // here, from the state or, without one, from the owner's script.
    const State* declaring = state ? state : owner->script();
    arrowName = declaring ? declaring->getGadgetProperty(owner, this, "arrowName", eString()) : eString();
    if (!arrowName.isEmpty()) {
        arrowXform = dynamic_cast<eTransform*>(findNode(owner, arrowName));
        if (arrowXform)
            arrowXform->setSRPCtrl(nullptr);
        else
            continuableErrorf("arrowXform '%s' not found.", arrowName.c_str());
    }
    // The actor keeps its own dynamic box and asks the collision manager for no static one: no
    // dynamic box records a static box, so the hero would never meet the object it is to push.
    if (takeEndPtFromAnim)
        takeEndPointFromAnimation(owner);
    // The object moves in the world from now on: its local transform is its world one.
    eSRP world = owner->getWorldSRP();
    owner->setSRP(world);
    owner->setInitialSRP(world);
    // With inheritance off, the world values just stored as local ones are not transformed by the
    // parent a second time.
    owner->setFlags(eNode::INHERIT_SRP, false);
    startRotation = world.rotation;
    _startPosition = world.position;
    // Also reached when takeEndPointFromAnimation found no controller and cleared the flag; the
    // end point is then the start.
    if (!takeEndPtFromAnim)
        endPoint = world.position;
    // The position is a copy and dt is 0, so nothing moves here. The call leaves wallResponse and
    // _settling as the starting place gives them, until restart clears both.
    ePoint3 out, position = world.position;
    moveWithCollision(out, position, 0.0f, ePoint3(0.0f, 0.0f, 0.0f));
    setTransform(world.position, world.rotation);
    return result;
}

// While takeEndPtFromAnim stays set, update, moveWithCollision and cylinderBlocked return early,
// so the object has no motion or blocking of its own. An owner without a controller loses the flag
// and behaves as an ordinary pushed object.
void ePushableObject::takeEndPointFromAnimation(Actor* owner) {
    eCtrl<eSRP>* ctrl = owner->getSRPCtrl();
    if (!ctrl) {
        std::cout << "WARNING: " << owner->getName().c_str() << ": _takeEndPtFromAnim: no animation\n";
        takeEndPtFromAnim = false;
        return;
    }
    if (!ctrl->isKindOf(&eSRPCombineCtrl::typeInfo))
        errorf("%s: need eSRPCombineCtrl (got %s).", owner->getName().c_str(), ctrl->getTypeInfo()->name());
    // Where the animation ends, in the world.
    ePoint3 end = ctrl->evaluate(1e9f).position;
    // The controller's value is relative to the parent, so the parent's world transform is
    // applied; without a parent it is a world position already.
    eTransform* parent = owner->getParentTransform();
    endPoint = parent ? parent->getWorldSRP().transformPoint(end) : end;
    // The actor is its own transform: the controller stays on it only when it is to be copied.
    if (!copyAnimationFromProxy)
        owner->setSRPCtrl(nullptr);
}

void ePushableObject::end(Actor* owner, State* state) {
    unregisterFromHeroes();
    Gadget::end(owner, state);
}

void ePushableObject::restart() {
    Gadget::restart();
    moving = pushing = wallResponse = endPointReached = fallVertical = falling = noGround = _settling = false;
    pusher = nullptr;
    velocity = ePoint3(0.0f, 0.0f, 0.0f);
    // Makes the next ground count as new, so update notes its position first and does not add
    // movement measured before the restart.
    previousGround = nullptr;
    if (arrowXform)
        arrowXform->setVisible(false);
}

void ePushableObject::registerWithHeroes() {
    Actor* heroes[MAX_PLAYERS];
    int count = heroItemServices().playerHeroes(heroes, MAX_PLAYERS);
    for (int i = 0; i < count; ++i) {
        ePushableList* list = heroItemServices().pushables(heroes[i]);
        if (!list)
            continue;
        list->addPushable(this);
        bool known = false;
        // The register message may come again; the hero is still noted only once here.
        for (const eRef<Actor>& hero : _listedWith)
            known = known || hero.get() == heroes[i];
        if (!known)
            _listedWith.push_back(eRef<Actor>(heroes[i]));
    }
}

void ePushableObject::unregisterFromHeroes() {
    // The heroes it joined, even one that is no longer a player hero: its list must not keep this
    // object once it is gone.
    std::vector<eRef<Actor>> heroes;
    // The swap empties _listedWith first, so a later call, such as the destructor's after end,
    // finds nothing left to do.
    heroes.swap(_listedWith);
    for (const eRef<Actor>& hero : heroes)
        if (ePushableList* list = heroItemServices().pushables(hero.get()))
            list->removePushable(this);
}

// A push that is already on wins: a second call changes nothing, not even the pusher.
void ePushableObject::startPush(ePushPhysics* by) {
    if (pushing)
        return;
    eRef<eMsg> msg(new eMsg("startPush"));
    if (owner())
        send(owner(), msg.get());
    pushing = true;
    wallResponse = stable = falling = fallVertical = noGround = false;
    // Speed left from a slide or fall is dropped, so it does not add to the pushed steps.
    velocity = ePoint3(0.0f, 0.0f, 0.0f);
    // Null when link finds no ePushPhysics on the hero. The push still runs, but detachMe then
    // does nothing and isBlocked leaves out no hero.
    pusher = by;
}

// takePose calls this for each pose, so the early return is what keeps startSnd and endSnd to one
// message per change.
void ePushableObject::setPushSound(bool on) {
    if (on == moving)
        return;
    // More than the sound's state: while it is set, update runs ownMotion even at zero velocity,
    // and onContact may report a fall.
    moving = on;
    eRef<eMsg> msg(new eMsg(on ? "startSnd" : "endSnd"));
    if (owner())
        send(owner(), msg.get());
}

void ePushableObject::endPush() {
    pushing = false;
    // An object that was moving sends endSnd before endPush.
    setPushSound(false);
    eRef<eMsg> msg(new eMsg("endPush"));
    if (owner())
        send(owner(), msg.get());
    if (arrowXform)
        arrowXform->setVisible(false);
}

float ePushableObject::distanceToStart(const ePoint3& point) const {
    return (point - _startPosition).length();
}

// Hears the contacts of the upper sphere in moveWithCollision, after wallResponse was cleared
// there. A normal z below 0.45 is a face tilted more than about 63 degrees from level. At a plane
// distance of 60, a normal z of 0.3 sets wallResponse only, while 0.05 on a moving object also
// sets falling.
void ePushableObject::onContact(const SphereContact& contact) {
    if (noGround)
        wallResponse = true;
    if (contact.plane.normal.z < 0.45f && std::fabs(contact.distanceFromPlane) > 50.0f) {
        wallResponse = true;
        if (contact.plane.normal.z < 0.1f && moving)
            falling = true;
    }
}

// Corrects position in place with two spheres of radius cylinderR. The upper one, raised by r,
// serves only for its contacts; the lower one, centred on the position itself, gives the push-out.
// On a floor the lower sphere is therefore half sunk and pushed up by about r, which is taken off
// again below.
void ePushableObject::moveWithCollision(ePoint3& out, ePoint3& position, float dt, const ePoint3& speed) {
    out = ePoint3(0.0f, 0.0f, 0.0f);
    if (takeEndPtFromAnim)
        return;
    eALBox* box = owner() ? owner()->getALBox() : nullptr;
    float r = cylinderR;
    wallResponse = false;
    {
        eSphereResponseIA upper;
        upper.setSphere(r, position + ePoint3(0.0f, 0.0f, r));
        upper.setCollisionKind(OBJECT_KIND);
        upper.setMaterialEnabled(GIRAFFE_WATER, false);
        upper.contactListener = this;
        upper.ignoredNode = owner();
        upper.iterateColliders(box);
        upper.resolve();
    }
    eSphereResponseIA lower;
    lower.setSphere(r, position);
    lower.setCollisionKind(OBJECT_KIND);
    lower.setMaterialEnabled(GIRAFFE_WATER, false);
    lower.ignoredNode = owner();
    lower.iterateColliders(box);
    lower.resolve();
    ePoint3 p = lower.getPushOut();
    // On ground within about 2.6 degrees of level, sideways push is dropped so that the floor
    // cannot make the object creep. groundNormal is the one ownMotion last traced. A falling
    // object keeps the sideways part.
    if (groundNormal.z > 0.999f && !falling)
        p.x = p.y = 0.0f;
    ePoint3 along = unit(p);
    // A push-out that points the way the object already moves, with more than 0.5 sideways and an
    // upward share below 0.72, starts a fall that goes on with the given speed. Level ground has
    // just had its x and y zeroed and cannot get here.
    if (unit(speed).dot(along) > 0.0f && planLength(p) > 0.5f && !falling && along.z < 0.72f) {
        falling = true;
        velocity = speed;
    }
    if (p.dot(p) <= 0.000001f) {
        out = p;
        return;
    }
    // Taking r off the push-out is the floor's correction: without an upward part the sphere
    // touches no floor, only walls, and the object is moved out of them and nothing more. Else an
    // object falling past a cliff's face would be thrown down by r, or, over no ground, held where
    // it was against the face.
    if (p.z <= 0.001f) {
        out = p;
        ePoint3 step = p;
        // The cap grows with speed but does not drop below 3 units per frame, so an object at rest
        // is still moved out, over several frames if needed. _settling makes update come back for
        // the rest.
        float allowed = std::max(speed.length(), 3.0f) * dt;
        _settling = step.length() > allowed;
        if (_settling)
            step = unit(step) * allowed;
        position = position + step;
        return;
    }
    // With r 100 and the object 10 above its floor, the push-out is 90 up and the step 10 down. At
    // rest with dt 1 the step is cut to 3, so the height goes 10, 7, 4, 1 and then 0, with
    // _settling set until the last step.
    ePoint3 moved = position + p - ePoint3(0.0f, 0.0f, r);
    out = ePoint3(p.x, p.y, p.z + r);
    float allowed = std::max(speed.length(), 3.0f) * dt;
    ePoint3 step = moved - position;
    _settling = false;
    if (step.length() > allowed) {
        // With no ground traced below, a downward step over the cap is dropped whole, and
        // _settling stays false.
        if (noGround && step.z < 0.0f) {
            moved = position;
        } else {
            moved = position + unit(step) * allowed;
            _settling = true;
        }
    }
    position = moved;
}

// Tests the cylinder at the place offset by dx, dy and dz and answers only whether something is
// there. It is raised by half its height plus 120, 170 for the default height of 100, which keeps
// the floor under the object out of the test.
bool ePushableObject::cylinderBlocked(float x, float y, float z, float dx, float dy, float dz,
                                      eNode* ignored) {
    if (takeEndPtFromAnim || !owner())
        return false;
    WorldQuery<eCylinderIsectAction> query(cylinderR, cylinderH, x + dx, y + dy,
                                           z + dz + cylinderH / 2.0f + 120.0f);
    query.setFindAll(true);
    query.setCollisionKind(OBJECT_KIND);
    query.ignoredNode = ignored;
    query.iterateColliders(owner()->getALBox());
    return query.hasHit();
}

bool ePushableObject::checkWorldCollision() {
    Actor* actor = owner();
    if (!actor)
        return false;
    // With the default radius 70 and offset 120 the sphere spans 50 to 190 above the owner's
    // position, clear of the floor it stands on. The local position serves as the world one
    // because begin made them equal.
    WorldQuery<eSphereIsectAction> query(
        actor->getLocalSRP().position + ePoint3(0.0f, 0.0f, offsetCollisionZ), radiusCollision);
    query.setFindAll(true);
    query.setCollisionKind(WORLD_CHECK_KIND);
    query.setTouchListener(actor);
    query.iterateColliders(actor->getALBox());
    return query.hasHit();
}

// Writes local and world transform alike, which holds only because begin turned inheritance off.
// Both are read first, so their scale is kept. The collision box is recentred too, or the next
// query would search around the old place.
void ePushableObject::setTransform(const ePoint3& position, const eQuat& rotation) {
    Actor* actor = owner();
    if (!actor)
        return;
    eSRP srp = actor->getLocalSRP();
    srp.position = position;
    srp.rotation = rotation;
    actor->setSRP(srp);
    eSRP world = actor->getWorldSRP();
    world.position = position;
    world.rotation = rotation;
    actor->setWorldSRP(world);
    actor->markBoundDirty();
    if (eALBox* box = actor->getALBox())
        box->setCenter(position);
}

// Advances the object by one step of its own motion and returns the ground node below it, or null
// when the trace finds none. The owner must exist; update checks that.
eNode* ePushableObject::ownMotion(float dt) {
    Actor* actor = owner();
    ePoint3 at = actor->getWorldSRP().position;
    eVerticalTrace trace;
    trace.reset();
    trace.setSegment(at, -60.0f, 1128.0f, 50.0f);
    trace.ignoredNode = actor;
    trace.iterateColliders(actor->getALBox());
    eNode* ground = trace.lowerKind != -1 ? groundNodeOf(trace.lowerNode) : nullptr;
    // Ground the lower sphere cannot reach is below the object, not under it: the object moves as in
    // the air until it comes down onto it, or it would hang above it once its fall was levelled.
    const bool aloft = trace.lowerKind != -1 && at.z - trace.lowerPoint.z > cylinderR;
    if (trace.lowerKind == -1) {
        noGround = wallResponse = true;
        groundNormal = ePoint3(0.0f, 0.0f, 0.0f);
    } else {
        noGround = false;
        // A normal that points down is turned over, so the slope tests below give the same result
        // for either side of the face.
        groundNormal = trace.lowerNormal.z < 0.0f ? -trace.lowerNormal : trace.lowerNormal;
    }
    // With zero gravity, the property's default, an object over ground does not slide; the ground
    // is returned just so that followFloor can ride on it.
    if (gravity == 0.0f && !noGround)
        return ground;
    const ePoint3& n = groundNormal;
    float nz = std::fabs(n.z);
    const bool inAir = noGround || aloft;
    // Takes out the part of the velocity that runs into or off the surface: with n = (0, 0, 1), a
    // velocity of (5, 0, -3) becomes (5, 0, 0).
    if (!inAir)
        velocity = velocity - n * velocity.dot(n);
    ePoint3 down(0.0f, 0.0f, -1.0f);
    // Gravity along the slope, scaled once more by nz. For n = (0.6, 0, 0.8) and gravity 10 the
    // slope part is (0.48, 0, -0.36), times 8 gives (3.84, 0, -2.88); on level ground it is zero.
    ePoint3 downhill = (down - n * down.dot(n)) * (gravity * nz);
    ePoint3 friction = unit(velocity) * -(1.0f + 0.025f * velocity.length());
    if (nz > 0.9f && !aloft) {
        // Damping per update, not scaled by dt, on ground within about 26 degrees of level. An
        // object that has been over no ground since the last push or restart loses 10 percent
        // instead of 1, so it stops soon after landing.
        float keep = fallVertical ? 0.9f : 0.99f;
        velocity.x *= keep;
        velocity.y *= keep;
    }
    if (noGround)
        fallVertical = true;
    if (inAir || nz < 0.1f) {
        ePoint3 u = unit(velocity);
        // Drag grows with the square of the speed on each axis and opposes it. With gravity 5 a
        // fall levels off at 50, where 0.002 * 2500 = 5 cancels gravity.
        ePoint3 drag(0.002f * velocity.x * velocity.x * sign(u.x),
                     0.002f * velocity.y * velocity.y * sign(u.y),
                     0.002f * velocity.z * velocity.z * sign(u.z));
        velocity = velocity + (ePoint3(0.0f, 0.0f, -gravity) - drag) * dt;
    } else {
        velocity = velocity + downhill * dt;
        ePoint3 before = velocity;
        velocity = velocity + friction * dt;
        // Friction may stop the object but not send it back. On level ground with dt 1, a speed of
        // 0.5 meets friction of about 1.01 and would turn to about -0.5, so it becomes zero.
        if (velocity.dot(before) < 0.0f)
            velocity = ePoint3(0.0f, 0.0f, 0.0f);
    }
    // A fall ends only on nearly level ground within reach and at a sideways speed below 1; until
    // then accepts turns heroes away.
    if (planLength(velocity) < 1.0f && nz > 0.9f && !inAir)
        falling = false;
    ePoint3 target = at + velocity * dt;
    ePoint3 out;
    moveWithCollision(out, target, dt, velocity);
    setTransform(target, actor->getWorldSRP().rotation);
    return ground;
}

// Adds the distance the ground node has moved since it was last noted, so a moving platform
// carries the object. A turning ground does not turn it.
void ePushableObject::followFloor() {
    if (!previousGround)
        return;
    Actor* actor = owner();
    ePoint3 now = nodePosition(previousGround);
    ePoint3 position = actor->getWorldSRP().position + (now - previousGroundPosition);
    previousGroundPosition = now;
    setTransform(position, actor->getWorldSRP().rotation);
}

void ePushableObject::update(eAnimate* animation) {
    Gadget::update(animation);
    if (takeEndPtFromAnim || !owner())
        return;
    // A shortened correction goes on in the next frames even when the object has stopped: else an
    // object that found its floor within reach below would stay hanging above it.
    if (velocity.dot(velocity) != 0.0f || moving || _settling) {
        eScene* scene = eScene::current();
        float dt = scene && scene->animation() ? scene->animation()->frameStep() : 1.0f;
        eNode* ground = ownMotion(dt);
        if (!ground)
            return;
        // New ground is only noted in this update. Following it at once would add the distance
        // between the two ground nodes as if the floor had moved.
        if (ground != previousGround) {
            previousGround = ground;
            previousGroundPosition = nodePosition(ground);
            return;
        }
    }
    followFloor();
}

eSRP ePushableObject::worldSRP() const {
    return owner() ? owner()->getWorldSRP() : eSRP::identity();
}

// Measured in a straight line from the start and held at zero once the object is past the path's
// length.
float ePushableObject::remainingDistance() const {
    return std::max(0.0f, pathLength() - distanceToStart(worldSRP().position));
}

eNode* ePushableObject::indicator() const {
    return arrowXform;
}

eNode* ePushableObject::node() const {
    return owner();
}

bool ePushableObject::accepts(Actor*) {
    return !falling;
}

void ePushableObject::link(Actor* hero) {
    auto* push = hero ? static_cast<ePushPhysics*>(hero->findGadget(&ePushPhysics::typeInfo)) : nullptr;
    startPush(push);
}

void ePushableObject::release(Actor*) {
    endPush();
}

bool ePushableObject::pushStarted() {
    if (!owner())
        return false;
    eRef<eMsg> msg(new eMsg("pushStarted"));
    send(owner(), msg.get());
    return true;
}

// Takes only the horizontal part of the hero's motion; height and rotation stay the object's own,
// so a hero's step up or down does not lift it.
eSRP ePushableObject::poseFor(const ePoint3& heroMotion, Actor*) {
    eSRP pose = worldSRP();
    pose.position = pose.position + ePoint3(heroMotion.x, heroMotion.y, 0.0f);
    return pose;
}

bool ePushableObject::isBlocked(const eSRP& pose) {
    ePoint3 at = worldSRP().position;
    ePoint3 d = pose.position - at;
    // The pushing hero is close to the object and would otherwise count as the obstacle.
    eNode* hero = pusher ? pusher->owner() : nullptr;
    return cylinderBlocked(at.x, at.y, at.z, d.x, d.y, d.z, hero);
}

// Takes the pose without testing it, so a caller that cares about obstacles asks isBlocked
// beforehand.
void ePushableObject::takePose(const eSRP& pose) {
    ePoint3 step = pose.position - worldSRP().position;
    // Only a horizontal step counts as moving; a turn on the spot or a purely vertical step ends
    // the sound.
    setPushSound(planLength(step) > 0.0f);
    setTransform(pose.position, pose.rotation);
}

// Lists the script interface on enum and then lets Gadget's handler add to it. The four commands
// are answered with 1 and do not reach that handler; other messages pass on to it.
int ePushableObject::meta(eObject* object, eMsg* msg) {
    using P = ePushableObject;
    const eString& name = msg->name();
    if (name == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumFloatProp("cylinder.r", propertyOffset(&P::cylinderR), 100.0f);
        e->enumFloatProp("cylinder.h", propertyOffset(&P::cylinderH), 100.0f);
        e->enumIntProp("numHandles", propertyOffset(&P::numHandles), 0);
        e->enumBoolProp("canPush", propertyOffset(&P::canPush), true);
        e->enumBoolProp("canDrag", propertyOffset(&P::canDrag), true);
        e->enumBoolProp("canRotate", propertyOffset(&P::canRotate), false);
        e->enumFloatProp("sideLimit", propertyOffset(&P::sideLimit), 15.0f);
        e->enumFloatProp("sideOffset1", propertyOffset(&P::sideOffset1), 0.0f);
        e->enumFloatProp("sideOffset2", propertyOffset(&P::sideOffset2), 0.0f);
        e->enumStringProp("arrowName", -1, "");
        e->enumBoolProp("canBeLinked", propertyOffset(&P::canBeLinked), true);
        e->enumBoolProp("takeEndPtFromAnim", propertyOffset(&P::takeEndPtFromAnim), false);
        e->enumBoolProp("canDetachByJumping", propertyOffset(&P::canDetachByJumpingProp), false);
        e->enumBoolProp("copyAnimationFromProxy", propertyOffset(&P::copyAnimationFromProxy), false);
        e->enumBoolProp("doNotInheritParentPos", propertyOffset(&P::doNotInheritParentPos), false);
        e->enumBoolProp("autoContinue", propertyOffset(&P::autoContinue), false);
        e->enumFloatProp("holdOfs", propertyOffset(&P::holdOfs), 0.0f);
        e->enumFloatProp("gravity", propertyOffset(&P::gravity), 0.0f);
        e->enumBoolProp("disableMoving", propertyOffset(&P::disableMoving), false);
        e->enumFloatProp("radiusCollision", propertyOffset(&P::radiusCollision), 70.0f);
        e->enumFloatProp("offsetCollisionZ", propertyOffset(&P::offsetCollisionZ), 120.0f);
        for (const char* event : {"startPush", "endPush", "startSnd", "endSnd", "pushStarted"})
            e->enumEvent(event, nullptr);
        for (const char* message : {"register", "unregister", "detachMe", "putAtEndPt"})
            e->enumMessage(message, nullptr);
        enumNativeMethod<P>(e, "isWallResponse", &P::isWallResponse, ST_BOOL, {});
        enumNativeMethod<P>(e, "isEndPtReached", &P::isEndPtReached, ST_BOOL, {});
        enumNativeMethod<P>(e, "isFalling", &P::isFalling, ST_BOOL, {});
        enumNativeMethod<P>(e, "isFallVertical", &P::isFallVertical, ST_BOOL, {});
        enumNativeMethod<P>(e, "isStable", &P::isStable, ST_BOOL, {});
        enumNativeMethod<P>(e, "isSide2Choosen", &P::isSide2Choosen, ST_BOOL, {});
        enumNativeMethod<P>(e, "resetPrevGeo", &P::resetPrevGeo, ST_VOID, {});
        enumNativeMethod<P>(e, "checkWorldCollision", &P::checkWorldCollision, ST_BOOL, {});
    } else if (object && object->isKindOf(&P::typeInfo)) {
        auto* self = static_cast<P*>(object);
        if (name == "register") {
            self->registerWithHeroes();
            return 1;
        }
        if (name == "unregister") {
            self->unregisterFromHeroes();
            return 1;
        }
        if (name == "detachMe") {
            // The push is ended through the pusher rather than by endPush here, and only while one
            // is on.
            if (self->pushing && self->pusher)
                self->pusher->detach();
            return 1;
        }
        if (name == "putAtEndPt") {
            // Keeps the rotation. Unless the end point came from the animation it is the position
            // begin stored, so this puts the object back at its start.
            self->setTransform(self->endPoint, self->worldSRP().rotation);
            return 1;
        }
    }
    return Gadget::typeInfo.handler()(object, msg);
}
