/*
 * Moves script actors frame by frame in four ways: flight to a target, a timed throw along z, a
 * fall onto the floor with an optional shadow, and a platform that sinks and tilts under those
 * standing on it. Messages reach each gadget through its meta handler or, for the platform's
 * stepping events, through listeners added in begin; they set state, and update turns that state
 * into a new owner SRP. Time comes from frameStepOf and is counted in frames. Poses are worked out
 * mostly in world space and taken back into the parent's frame before setSRP. Restart clears the
 * running state, so a flight or throw needs its start message again.
 */
#include "gadgets/actor/motion_gadgets.h"

#include "engine/anim/animate.h"
#include "engine/app/application.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/loading/scene_preparation.h"
#include "engine/scene/nodes/traces.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "gadgets/actor/motion_support.h"
#include "gadgets/hero/item_services.h"
#include "io/resource_cache.h"
#include "lang/boxes.h"
#include "lang/cloner.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/gadgets/float_gadgets.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>

E_TABLE_CLASS_RECORD(eMoveTo, Gadget, eCreate<eMoveTo>, eMoveTo::meta);
E_TABLE_CLASS_RECORD(eGoUpAndDown, Gadget, eCreate<eGoUpAndDown>, eGoUpAndDown::meta);
E_TABLE_CLASS_RECORD(eGravitation, Gadget, eCreate<eGravitation>, eGravitation::meta);
E_TABLE_CLASS_RECORD(eFloatObject, Gadget, eCreate<eFloatObject>, eFloatObject::meta);

namespace {

using motion::ANGLE16;
using motion::floatArgument;
using motion::FLOOR_KIND;
using motion::frameStepOf;
using motion::self;
// Node flag: the node takes its parent's SRP.
constexpr std::uint32_t INHERITS_PARENT = 0x1000;

// The owner's position as its initial pose puts it in its parent's frame.
ePoint3 poseToWorld(Actor* actor) {
    eTransform* parent = actor->getParentTransform();
    const eSRP local = actor->getLocalSRP();
    return parent ? parent->getWorldSRP().transformPoint(local.position) : local.position;
}

// The floor under point: a trace from 32 above down through the world, against the actor's box.
bool floorUnder(Actor* actor, const ePoint3& point, float& floor) {
    // The trace begins 32 above the point so that an actor already up to 32 below the surface
    // still finds it. The actor itself is ignored, or its own colliders could count as floor. On a
    // miss floor keeps its old value, so callers must test the result first.
    eVerticalTrace trace;
    trace.reset();
    trace.setSegment(point, -100000.0f, 32.0f, 0.0f);
    trace.setCollisionKind(FLOOR_KIND);
    trace.ignoredNode = actor;
    trace.iterateColliders(actor->getALBox());
    if (trace.lowerKind == -1)
        return false;
    floor = trace.lowerPoint.z;
    return true;
}

} // namespace

// ---- eMoveTo

Actor* eMoveTo::begin(Actor* owner, State* state) {
    return Gadget::begin(owner, state);
}

// Asked anew on every update, so the aim can change in mid-flight. The actor given by
// powerUpTarget comes first, then the current hero, then the application's observer; the result is
// null when none of them exists.
eTransform* eMoveTo::target() {
    Actor* actor = owner();
    if (Actor* collector = actor ? heroItemServices().powerUpTarget(actor) : nullptr)
        return collector;
    if (Actor* hero = runtimeLink().currentHero())
        return hero;
    return theApplication ? theApplication->getObserver() : nullptr;
}

// Arms the flight that update then carries out. startDistance is the reference for distance
// scaling when minDistScale is negative; without an owner or a target it is 0, which switches that
// scaling off.
void eMoveTo::start() {
    elapsed = 0.0f;
    active = true;
    Actor* actor = owner();
    eTransform* aim = target();
    startDistance = actor && aim ? (aim->getWorldSRP().position - poseToWorld(actor)).length() : 0.0f;
}

// The common end for arrival, for time running out and for a lost target: listeners get the same
// targetReached in each case. active is cleared before the event goes out, so a handler that calls
// start again keeps its new flight.
void eMoveTo::finish() {
    active = false;
    if (Actor* actor = owner())
        sendMsg(actor, "targetReached");
}

void eMoveTo::update(eAnimate* animation) {
    Actor* actor = owner();
    if (!active || !actor)
        return;
    const float dt = frameStepOf(actor, animation);
    elapsed += dt;
    if (elapsed > maxTime) {
        finish();
        return;
    }
    // Speed runs linearly from initialVelocity to endVelocity over maxTime. With 100, 0 and 50, an
    // elapsed time of 25 gives 50 units per frame. The time check above keeps the ratio from
    // passing 1.
    const float v = initialVelocity + (endVelocity - initialVelocity) * elapsed / maxTime;
    eTransform* aim = target();
    if (!aim) {
        finish();
        return;
    }
    const eSRP& targetWorld = aim->getWorldSRP();
    // The z offset is turned by the target's rotation, so the goal tilts with the target instead
    // of staying straight above it.
    const ePoint3 goal =
        targetWorld.position + targetWorld.rotation.rotate(ePoint3(0.0f, 0.0f, moveToZOffset));
    const eSRP ownWorld = actor->getWorldSRP();
    // Until the first step has been written, the position is built from the local pose and the
    // parent; after that the world SRP is read. started is set at the end of a completed step and
    // cleared by restart.
    const ePoint3 p = started ? ownWorld.position : poseToWorld(actor);
    const ePoint3 d = goal - p;
    const float dist = d.length();
    // This test also guards the division by dist below: with a positive notifyDistance, dist
    // cannot be 0 there.
    if (dist < notifyDistance) {
        finish();
        return;
    }
    const ePoint3 step = d * (v * dt / dist);
    // A step longer than the remaining way would overshoot, so the flight ends here without moving
    // the actor onto the goal.
    if (dist < step.length()) {
        finish();
        return;
    }
    // s is the share of scale taken off in this step. It multiplies the current scale, which
    // already holds the earlier cuts, so the shrinking compounds: 0.1 followed by 0.2 leaves 0.9 *
    // 0.8 = 0.72.
    float s = elapsed / maxTime;
    if (useDistanceScale) {
        s = 0.0f;
        if (startDistance > 1e-6f) {
            // A positive minDistScale is the radius inside which shrinking begins, a negative one
            // uses the whole start distance, and 0 leaves reference at -1, so nothing shrinks. At
            // half the reference distance k is 0.5 and s is 0.25.
            float reference = -1.0f;
            if (minDistScale > 0.0f && dist < minDistScale)
                reference = minDistScale;
            else if (minDistScale < 0.0f)
                reference = startDistance;
            if (reference > 0.0f && dist < reference) {
                const float k = 1.0f - std::clamp(dist / reference, 0.0f, 1.0f);
                s = k * k;
            }
        }
    }
    // Without a horizontal step there is no heading to turn to: the rotation stays.
    eQuat goalRotation = ownWorld.rotation;
    // The added 3.14 means an unrotated actor is taken to face -y: a step along +y gives atan2 0
    // and thus half a turn. In the pitch below, a level step gives -1.57 + 1.57 = 0, and a climb
    // tends to a quarter turn as h shrinks.
    const float h = std::hypot(step.x, step.y);
    if (h > 0.001f) {
        goalRotation = eQuat::fromAxisAngle16(ePoint3(0.0f, 0.0f, 1.0f),
                                              std::int32_t((std::atan2(step.x, step.y) + 3.14f) * ANGLE16));
        if (step.length() > 0.001f)
            goalRotation = eQuat::fromAxisAngle16(ePoint3(1.0f, 0.0f, 0.0f),
                                                  std::int32_t((std::atan2(-h, step.z) + 1.57f) * ANGLE16)) *
                           goalRotation;
    }
    // Each update closes a tenth of the remaining angle whatever dt is, so the turn eases in and
    // its pace depends on the number of updates.
    const eQuat rotation = quatSlerp(ownWorld.rotation, goalRotation, 0.1f);
    eSRP next(ownWorld.scale * (1.0f - s), rotation, p + step);
    // next is a world pose. A node that inherits from its parent needs it in the parent's frame,
    // or the parent's transform would be applied twice; without the flag the world pose is stored
    // as it is.
    if (actor->hasFlags(INHERITS_PARENT)) {
        if (eTransform* parent = actor->getParentTransform())
            next = next.mulInverse(parent->getWorldSRP());
    }
    actor->setSRP(next);
    started = true;
}

void eMoveTo::restart() {
    Gadget::restart();
    elapsed = 0.0f;
    started = false;
    active = false;
}

int eMoveTo::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumFloatProp("initialVelocity", propertyOffset(&eMoveTo::initialVelocity), 100.0f);
        v->enumFloatProp("endVelocity", propertyOffset(&eMoveTo::endVelocity), 0.0f);
        v->enumFloatProp("maxTime", propertyOffset(&eMoveTo::maxTime), 50.0f);
        v->enumFloatProp("notifyDistance", propertyOffset(&eMoveTo::notifyDistance), 20.0f);
        v->enumFloatProp("moveToZOffset", propertyOffset(&eMoveTo::moveToZOffset), 50.0f);
        v->enumFloatProp("minDistScale", propertyOffset(&eMoveTo::minDistScale), -1.0f);
        v->enumBoolProp("allowOscilation", propertyOffset(&eMoveTo::allowOscilation), true);
        v->enumBoolProp("useDistanceScale", propertyOffset(&eMoveTo::useDistanceScale), false);
        v->enumMessage("start", nullptr);
        v->enumEvent("targetReached", nullptr);
        v->enumEvent("timeOut", nullptr);
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (eMoveTo* move = self<eMoveTo>(object); move && name == "start") {
        move->start();
        return 1;
    }
    return -1;
}

// ---- eGoUpAndDown

Actor* eGoUpAndDown::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    elapsed = 0.0f;
    active = false;
    return result;
}

// Starts the throw from where the owner is now. A second call during a throw restarts the clock
// and takes the current height as the new base.
void eGoUpAndDown::startActivity() {
    elapsed = 0.0f;
    active = true;
    if (Actor* actor = owner())
        startPosition = actor->getWorldSRP().position;
}

void eGoUpAndDown::update(eAnimate* animation) {
    Actor* actor = owner();
    if (!active || !actor)
        return;
    elapsed += frameStepOf(actor, animation);
    // The end is set by time, not by height: the actor stays where the last step put it and is not
    // brought back to startPosition.
    if (elapsed > maxTime) {
        active = false;
        sendMsg(actor, "stopped");
        return;
    }
    eSRP local = actor->getLocalSRP();
    // The height is computed from the start each time, not added up, so frame length causes no
    // drift, but position changes made by others during the throw are overwritten. With
    // startVelocity 30 and gravity -1 the peak is 900 - 450 = 450 at time 30, and at time 40 the
    // offset is still 1200 - 800 = 400.
    local.position =
        startPosition + ePoint3(0.0f, 0.0f, gravity * 0.5f * elapsed * elapsed + startVelocity * elapsed);
    actor->setSRP(local);
    actor->markBoundDirty();
}

void eGoUpAndDown::restart() {
    Gadget::restart();
    elapsed = 0.0f;
    active = false;
    if (Actor* actor = owner())
        startPosition = actor->getWorldSRP().position;
}

int eGoUpAndDown::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumFloatProp("startVelocity", propertyOffset(&eGoUpAndDown::startVelocity), 30.0f);
        v->enumFloatProp("gravity", propertyOffset(&eGoUpAndDown::gravity), -1.0f);
        v->enumFloatProp("maxTime", propertyOffset(&eGoUpAndDown::maxTime), 40.0f);
        v->enumMessage("startActivity", nullptr);
        v->enumEvent("stopped", nullptr);
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (eGoUpAndDown* jump = self<eGoUpAndDown>(object); jump && name == "startActivity") {
        jump->startActivity();
        return 1;
    }
    return -1;
}

// ---- eGravitation

eGravitation::eGravitation() = default;
eGravitation::~eGravitation() = default;

Actor* eGravitation::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    verticalSpeed = 0.0f;
    isOnTheFloor = false;
    if (!owner)
        return result;
    // The box is what the floor trace is run with. Its absence is reported, and begin then carries
    // on.
    if (!owner->getALBox())
        errorf("eGroundTest needs eALBox.\nactor: '%s'\nscript: '%s'\n", owner->getName().c_str(), "");
    // The pivot test keeps a repeated begin from attaching a second shadow.
    if (castShadow && !shadowPivot)
        createShadow(owner);
    return result;
}

// Builds the shadow as a child of the owner, laid on the floor below. If the archive has no
// triangle mesh, castShadow is turned off, which makes update and restart skip their shadow steps.
void eGravitation::createShadow(Actor* owner) {
    const eString file = shadowMesh + ".ar";
    eRef<eRefCounter> loaded = theFactory.getUnique(file.c_str(), loadObjectProxy);
    eNode* root = loaded && loaded->isKindOf(&eNode::typeInfo) ? static_cast<eNode*>(loaded.get()) : nullptr;
    eNode* source = root ? findNode(root, &eTriMesh::typeInfo) : nullptr;
    if (!source) {
        continuableErrorf("shadowMesh '%s': no triangle mesh in the archive.", file.c_str());
        castShadow = false;
        return;
    }
    // A clone is used so that the flags, visibility and later fading belong to this shadow and
    // leave the loaded mesh as it was.
    eCloner cloner;
    eRef<eNode> mesh(static_cast<eNode*>(cloner.clone(source)));
    shadowPivot = new ePivot(eString("shadowPivot"));
    shadowPivot->setFlags(eNode::INHERIT_SRP, true);
    mesh->setFlags(0x800, true);
    mesh->setVisible(true);
    shadowPivot->attachChild(mesh.get());
    _shadowNode = mesh.get();
    prepareSceneForDrawing(shadowPivot.get());
    owner->attachChild(shadowPivot.get());
    const eSRP world = owner->getWorldSRP();
    eVerticalTrace trace;
    trace.reset();
    // Searches from 2 above the owner to 1024 below. If nothing is hit, the shadow takes the
    // owner's position with scale 1 and no rotation.
    trace.setSegment(world.position, -1024.0f, 2.0f, 0.0f);
    trace.ignoredNode = owner;
    trace.iterateColliders(owner->getALBox());
    if (trace.lowerKind == -1) {
        shadowSRP = eSRP(1.0f, eQuat::identity(), world.position);
    } else {
        // The normal is flipped to point up, so a floor hit from its back side gives the same
        // tilt. Its x and y leanings become turns about the y and x axes: (0, 0, 1) gives no tilt,
        // while (0.5, 0, 0.87) gives about -30 degrees about y.
        ePoint3 n = trace.lowerNormal.z < 0.0f ? -trace.lowerNormal : trace.lowerNormal;
        const float a1 = std::atan2(n.x, n.z);
        const float a2 = std::atan2(n.y, std::fabs(n.z));
        const eQuat rotation = (world.rotation * eQuat::fromAxisAngle16(ePoint3(0.0f, 1.0f, 0.0f),
                                                                        std::int32_t(-a1 * ANGLE16))) *
                               eQuat::fromAxisAngle16(ePoint3(1.0f, 0.0f, 0.0f), std::int32_t(a2 * ANGLE16));
        // Raised 5 along z so that the shadow mesh does not lie in the floor's own plane.
        shadowSRP = eSRP(shadowScale, rotation, trace.lowerPoint + ePoint3(0.0f, 0.0f, 5.0f));
    }
    // The pivot is still inheriting at this point, so the world pose has to be expressed relative
    // to the owner.
    const eSRP local = shadowSRP.mulInverse(world);
    shadowPivot->setSRP(local);
    shadowPivot->setInitialSRP(local);
}

bool eGravitation::status(const eString& name, eObject* argument) {
    if (name == "isOnTheFloor")
        return isOnTheFloor;
    return Gadget::status(name, argument);
}

void eGravitation::update(eAnimate* animation) {
    Actor* actor = owner();
    if (!useGravitation || !actor)
        return;
    if (castShadow && shadowPivot) {
        // It stays where it is in the world while the owner falls.
        eSRP local = shadowPivot->getLocalSRP();
        // The world position must be read before inheritance is switched off. On the first update
        // it still includes the owner's transform; from then on local and world position agree,
        // and copying changes nothing.
        local.position = shadowPivot->getWorldSRP().position;
        shadowPivot->setSRP(local);
        shadowPivot->setFlags(eNode::INHERIT_SRP, false);
    }
    const eSRP world = actor->getWorldSRP();
    ePoint3 p = useWorldSRP ? world.position : actor->getLocalSRP().position;
    // useProps picks the pair as a whole: while it is true, values sent by setStartSpeed and
    // setGravityFactor are stored but do not act.
    const float s0 = useProps ? startSpeed : msgStartSpeed;
    const float g = useProps ? gravityFactor : msgGravityFactor;
    const float dt = frameStepOf(actor, animation);
    float floor = 0.0f;
    if (ignoreFloor || !floorUnder(actor, world.position, floor)) {
        // Positive speed points down. The position moves before the speed grows, so the first step
        // uses the start speed alone: with dt 1, start speed 0 and factor 5 the drops are 0, 5,
        // 10.
        p.z -= dt * (verticalSpeed + s0);
        verticalSpeed += dt * dt * g;
        isOnTheFloor = false;
    } else {
        if (p.z > floor || gravityFactor < 0.0f)
            p.z -= dt * (verticalSpeed + s0);
        verticalSpeed += dt * dt * g;
        // A step that went through the floor is put back on it and the gathered speed is dropped,
        // so leaving an edge later begins a fresh fall. From 12 with speed 5 and floor 10, dt 1
        // gives 7, which becomes 10. With a negative gravityFactor the actor rises and the floor
        // does not hold it.
        if (floor >= p.z && gravityFactor >= 0.0f) {
            p.z = floor;
            verticalSpeed = 0.0f;
            isOnTheFloor = true;
        } else {
            isOnTheFloor = false;
        }
    }
    if (useWorldSRP) {
        eSRP next(world.scale, world.rotation, p);
        if (eTransform* parent = actor->getParentTransform())
            next = next.mulInverse(parent->getWorldSRP());
        actor->setSRP(next);
    } else {
        eSRP local = actor->getLocalSRP();
        local.position = p;
        actor->setSRP(local);
    }
    actor->markBoundDirty();
    if (castShadow && shadowPivot) {
        // The fade runs whenever this update runs, on the floor or in the air. It loses 0.05 per
        // frame, so it goes from 1 to 0 in 20 frames while the scale grows to 1.3 times
        // shadowScale; at 0.5 the scale is 1.15 times.
        shadowFade = std::max(0.0f, shadowFade - dt * 0.05f);
        if (_shadowNode)
            _shadowNode->setAlpha(shadowFade);
        eSRP local = shadowPivot->getLocalSRP();
        local.scale = shadowScale + (1.0f - shadowFade) * 0.3f * shadowScale;
        shadowPivot->setSRP(local);
    }
}

void eGravitation::restart() {
    Gadget::restart();
    verticalSpeed = 0.0f;
    // With useProps false the owner now has neither speed nor pull, and hangs in place until a
    // message sets one of them.
    msgStartSpeed = msgGravityFactor = 0.0f;
    isOnTheFloor = false;
    if (castShadow && shadowPivot) {
        shadowFade = 1.0f;
        if (_shadowNode)
            _shadowNode->setAlpha(1.0f);
        // Inheriting again ties the shadow to the owner until the next update detaches it.
        shadowPivot->setFlags(eNode::INHERIT_SRP, true);
    }
}

int eGravitation::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    using G = eGravitation;
    if (name == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumBoolProp("useGravitation", propertyOffset(&G::useGravitation), true);
        v->enumFloatProp("startSpeed", propertyOffset(&G::startSpeed), 0.0f);
        v->enumFloatProp("gravityFactor", propertyOffset(&G::gravityFactor), 5.0f);
        v->enumBoolProp("useWorldSRP", propertyOffset(&G::useWorldSRP), false);
        v->enumBoolProp("castShadow", propertyOffset(&G::castShadow), false);
        v->enumStringProp("shadowMesh", propertyOffset(&G::shadowMesh), "");
        v->enumFloatProp("shadowScale", propertyOffset(&G::shadowScale), 1.0f);
        v->enumBoolProp("useProps", propertyOffset(&G::useProps), true);
        v->enumBoolProp("ignoreFloor", propertyOffset(&G::ignoreFloor), false);
        v->enumStatus("isOnTheFloor", nullptr);
        v->enumMessage("setStartSpeed", &eFloat::typeInfo);
        v->enumMessage("setGravityFactor", &eFloat::typeInfo);
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (G* gravitation = self<G>(object)) {
        if (name == "setStartSpeed") {
            // A new start speed begins a new motion, so the speed gathered so far is dropped.
            // Since positive is down, -10 lifts the actor by 10 in the first frame.
            // setGravityFactor below leaves the gathered speed alone.
            gravitation->msgStartSpeed = floatArgument(msg);
            gravitation->isOnTheFloor = false;
            gravitation->verticalSpeed = 0.0f;
            return 1;
        }
        if (name == "setGravityFactor") {
            gravitation->msgGravityFactor = floatArgument(msg);
            return 1;
        }
    }
    return Gadget::typeInfo.handler()(object, msg);
}

// ---- eFloatObject

namespace {

// Gives null when the sender is neither a gadget nor an actor, so callers have to accept a null
// actor.
Actor* senderActor(eMsg* msg) {
    eObject* sender = msg->sender();
    // The hero's motion history sends the stepping messages: the actor is the history's owner.
    if (sender && sender->isKindOf(&Gadget::typeInfo))
        return static_cast<Gadget*>(sender)->owner();
    return sender && sender->isKindOf(&Actor::typeInfo) ? static_cast<Actor*>(sender) : nullptr;
}

int heardSteppedOnto(eObject* object, eMsg* msg) {
    if (eFloatObject* raft = self<eFloatObject>(object))
        raft->steppedOnto(senderActor(msg), floatArgument(msg));
    return -1;
}

int heardSteppedOut(eObject* object, eMsg* msg) {
    if (eFloatObject* raft = self<eFloatObject>(object))
        raft->steppedOut(senderActor(msg));
    return -1;
}

} // namespace

eFloatObject::eFloatObject() = default;
eFloatObject::~eFloatObject() = default;

Actor* eFloatObject::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (owner) {
        owner->addListener(this, &heardSteppedOnto, "merek_stepped_onto", &eFloat::typeInfo);
        owner->addListener(this, &heardSteppedOut, "merek_stepped_out", &eFloat::typeInfo);
        // The rest pose is kept in the parent's frame, so the platform returns to the right place
        // even if its parent has moved.
        restPosition = owner->getLocalSRP().position;
        restRotation = owner->getLocalSRP().rotation;
    }
    bobbing = phaseTime = waveTime = 0.0f;
    sinking = rising = occupied = false;
    return result;
}

void eFloatObject::onStateEnter(State* entered) {
    Gadget::onStateEnter(entered);
    // An emergeTime of -1 means "as long as totalTime". The value is replaced for good, so a later
    // change of totalTime does not carry over.
    if (emergeTime == -1.0f)
        emergeTime = totalTime;
    if (Actor* actor = owner())
        actor->setSRPCtrl(nullptr);
}

// Records a new load and derives weight, the factor that sets how deep the next sink goes. The
// gadget adds an entry per call, so an actor that steps on twice needs two steppedOut calls to be
// gone from the list.
void eFloatObject::steppedOnto(Actor* actor, float verticalVelocity) {
    Actor* self = owner();
    occupied = true;
    if (self)
        sendMsg(self, "fallDown");
    const float old = weight;
    const float v = std::fabs(verticalVelocity);
    // Below 30 the weight grows from 0.61, just above the 0.6 that update needs to start a sink:
    // 15 gives 0.81. From 30 to 100 it is 1, above that 1.5.
    weight = v < 30.0f ? 0.61f + 0.4f * v / 30.0f : v > 100.0f ? 1.5f : 1.0f;
    // A soft step straight after a hard landing gets 0.5, which is under the sink threshold, so it
    // does not set off another sink.
    if (old == 1.5f && weight < 0.9f)
        weight = 0.5f;
    if (actor) {
        eSceneActorRef ref;
        ref.set(actor);
        standing.push_back(ref);
    }
    if (self)
        sendMsg(self, "startFloat");
}

// Removes one entry by moving the last one into its place, so the list has no fixed order. An
// actor that is not listed changes nothing, and fallUp goes out when the last entry leaves.
void eFloatObject::steppedOut(Actor* actor) {
    for (size_t i = 0; i < standing.size(); ++i) {
        if (standing[i].raw() != actor)
            continue;
        standing[i] = standing.back();
        standing.pop_back();
        if (standing.empty()) {
            occupied = false;
            if (Actor* self = owner())
                sendMsg(self, "fallUp");
        }
        return;
    }
}

// Clears out actors that were destroyed or disabled while standing here and so may not report
// stepping out. Update calls it first, so the load it works with is current.
void eFloatObject::dropGone() {
    bool dropped = false;
    for (size_t i = 0; i < standing.size();) {
        Actor* actor = standing[i].get();
        if (actor && actor->isEnabled()) {
            ++i;
            continue;
        }
        // The index stays put after a removal, because the entry moved into this slot has not been
        // checked yet.
        standing[i] = standing.back();
        standing.pop_back();
        dropped = true;
    }
    if (dropped && standing.empty() && occupied) {
        occupied = false;
        if (Actor* self = owner())
            sendMsg(self, "fallUp");
    }
}

void eFloatObject::update(eAnimate* animation) {
    Actor* actor = owner();
    if (!actor)
        return;
    dropGone();
    // An empty platform at rest is left alone; its SRP is not written.
    if (!occupied && !sinking && !rising)
        return;
    const float dt = frameStepOf(actor, animation);
    eTransform* parent = actor->getParentTransform();
    const eSRP q = parent ? parent->getWorldSRP() : eSRP::identity();
    const eSRP w = actor->getLocalSRP() * q;
    const float restZ = restPosition.z + q.position.z;
    const ePoint3 position = w.position;
    ePoint3 average(0.0f, 0.0f, 0.0f);
    int counted = 0;
    for (eSceneActorRef& ref : standing) {
        if (Actor* standingActor = ref.get()) {
            average = average + standingActor->getLocalSRP().position;
            ++counted;
        }
    }
    if (counted > 0)
        average = average * (1.0f / float(counted));
    waveTime += dt;
    // One wave takes about 30 frames (6.28 / 0.2093), and its height is at most a quarter of deep:
    // 4.5 for deep 18 with bobbing at 1.
    const float wave = std::sin(waveTime * 0.20933333f) * deep * 0.25f * bobbing;
    // z is the height without the wave, which is added back when the pose is written. A frame that
    // neither sinks nor rises therefore leaves the height as it was.
    float z = position.z - wave;
    const bool moved = std::fabs(average.x - prevAverage.x) > 1.0f ||
                       std::fabs(average.y - prevAverage.y) > 1.0f ||
                       std::fabs(average.z - prevAverage.z) > 1.0f;
    // Once settled, movement of the load by more than 1 on an axis stirs the wave up by 0.1 per
    // frame. Otherwise it dies down ten times slower, from 1 to 0 in 100 frames.
    if (settled && moved)
        bobbing += dt * 0.1f;
    else
        bobbing -= dt * 0.01f;
    bobbing = std::clamp(bobbing, 0.0f, 1.0f);
    prevAverage = average;
    eQuat goal = q.rotation * restRotation;
    float factor = upAngleInterpolation;
    if (occupied) {
        // sinking stays true after the sink has ended, for as long as someone stands here, so
        // further steps do not start it over. Stepping on during a rise starts a new sink from the
        // current height.
        if (!sinking && weight > 0.6f) {
            sinking = true;
            rising = false;
            // The starting offset is included so that the sink ends at weight * deep below rest
            // from any height. With weight 1, deep 18 and a start 4 below rest, amplitude is 14
            // and the end is 18 below.
            amplitude = weight * deep + (z - restZ);
            phaseTime = 0.0f;
            phaseBase = z;
            phaseLength = weight > 1.4f ? totalTime * 0.9f : totalTime;
            sinceLeft = 0.0f;
            sinkSpeed = 1.0f;
        }
        const ePoint3 d(average.x - position.x, average.y - position.y, 0.0f);
        const float dLength = d.length();
        if (dLength > 0.0f) {
            // The tilt axis is horizontal and at right angles to the direction of the load. The
            // angle is 10 degrees per objectLength of offset, with 182.04445 units to a degree: 75
            // out of 150 gives 5 degrees, or 910 units.
            const ePoint3 axis(d.y / dLength, -d.x / dLength, 0.0f);
            if (axis.length() > 0.001f)
                goal = goal * eQuat::fromAxisAngle16(
                                  axis, std::int32_t(dLength / objectLength * 10.0f * 182.04445f));
        }
        factor = downAngleInterpolation;
    } else {
        sinceLeft += dt;
        // The platform stays down for fallDownInertiaTime before it rises. The inner test sets the
        // rise up once; on later frames sinking is already false and the running phase is kept.
        if (sinceLeft >= fallDownInertiaTime) {
            if (sinking) {
                rising = true;
                // The offset from rest is negative when the platform is below it, so the same
                // height formula ends exactly at rest height.
                amplitude = z - restZ;
                phaseTime = 0.0f;
                phaseBase = z;
                phaseLength = emergeTime / numCycles;
                bobbing = 0.0f;
            }
            sinking = false;
            settled = false;
        }
    }
    const eQuat rotation = quatSlerp(w.rotation, goal, factor);
    if (sinking || rising) {
        float angle = 0.0f;
        if (sinking) {
            // The sink gains pace by dumpWave per update: with 0.003, dt 1 and a phase of 100 it
            // is over on update 89 rather than 100.
            phaseTime += dt * sinkSpeed;
            sinkSpeed += dumpWave;
            if (phaseTime >= phaseLength) {
                phaseTime = phaseLength;
                // A finished sink counts the inertia time as already served, so the platform rises
                // on the first frame after the load leaves. Leaving during the sink still has to
                // wait.
                sinceLeft = fallDownInertiaTime;
                if (!settled)
                    bobbing = 0.3f;
                settled = true;
            }
            angle = numCycles * 3.5f * 3.14159265f * phaseTime / phaseLength;
        } else {
            phaseTime += dt;
            if (phaseTime >= phaseLength) {
                phaseTime = phaseLength;
                rising = false;
            }
            angle = phaseTime * 10.995575f / phaseLength;
        }
        const float x = phaseLength > 0.0f ? 1.0f - phaseTime / phaseLength : 0.0f;
        // A damped swing: x falls from 1 to 0, so the height starts at phaseBase and ends at
        // phaseBase - amplitude, passing beyond it on the way. Halfway through a sink with 3
        // cycles, x * x is 0.25 and the cosine -0.707, so amplitude 18 gives 21.2 below the start.
        z = (x * x * std::cos(angle) - 1.0f) * amplitude + phaseBase;
    }
    const eSRP world(w.scale, rotation, ePoint3(position.x, position.y, z + wave));
    actor->setSRP(world * q.inverse());
    actor->markBoundDirty();
}

void eFloatObject::restart() {
    Gadget::restart();
    if (Actor* actor = owner()) {
        eSRP local = actor->getLocalSRP();
        local.position = restPosition;
        actor->setSRP(local);
        actor->markBoundDirty();
    }
    bobbing = phaseTime = waveTime = 0.0f;
    sinking = rising = occupied = false;
    // Back to the neutral weight, so a hard landing before the restart does not soften the first
    // step after it.
    weight = 1.0f;
    standing.clear();
}

int eFloatObject::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    using F = eFloatObject;
    if (name == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumFloatProp("fallDownInertiaTime", propertyOffset(&F::fallDownInertiaTime), 10.0f);
        v->enumFloatProp("totalTime", propertyOffset(&F::totalTime), 100.0f);
        v->enumFloatProp("emergeTime", propertyOffset(&F::emergeTime), -1.0f);
        v->enumFloatProp("deep", propertyOffset(&F::deep), 18.0f);
        v->enumFloatProp("numCycles", propertyOffset(&F::numCycles), 3.0f);
        v->enumFloatProp("dumpWave", propertyOffset(&F::dumpWave), 0.003f);
        v->enumFloatProp("objectLength", propertyOffset(&F::objectLength), 150.0f);
        v->enumFloatProp("downAngleInterpolation", propertyOffset(&F::downAngleInterpolation), 0.05f);
        v->enumFloatProp("upAngleInterpolation", propertyOffset(&F::upAngleInterpolation), 0.05f);
        v->enumEvent("fallDown", nullptr);
        v->enumEvent("fallUp", nullptr);
        v->enumEvent("startFloat", nullptr);
        v->enumMessage("play", nullptr);
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (self<F>(object) && name == "play")
        return 1;
    return Gadget::typeInfo.handler()(object, msg);
}
