/*
 * Carries a child actor on a bone of its parent, from the approach to the dismount. update runs
 * the frame: unlinked, it only straightens the tilt left by the ride; linked, updateLinked starts
 * any pending animation, brings the child to the bone by a glide or a jump, then leaves the
 * placing to placeOnParent, and finally derives the motion and sweeps for power-ups. linkToParent
 * reads parentActor and parentBone, so they must be set first; unlink clears them. findSpot
 * supplies the place and rotations that the mount and dismount blends use.
 */
#include "gadgets/hero/riding_child.h"

#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/tracer.h"
#include "engine/world/al_box.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/item_services.h"
#include "lang/class_table.h"
#include "lang/math/euler.h"
#include "lang/math/geometry.h"
#include "lang/math/matrix4.h"
#include "lang/registration.h"
#include "platform/log.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/gadgets/anim.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/message_float.h"

#include <algorithm>
#include <cmath>
#include <string_view>

E_TABLE_CLASS_RECORD(eParentListener, Gadget, eCreate<eParentListener>, eParentListener::meta);

namespace {

using L = eParentListener;

constexpr float PI = 3.14159265358979f;
// The mount tracer skips what excludes heroes, cameras, static cameras and others.
constexpr int MOUNT_TRACE_KIND = 184;
constexpr float SPOT_TRACE_ABOVE = 70.0f;
constexpr float SPOT_TRACE_BELOW = 50.0f;
// The right-side dismount turns a degree past three quarters.
constexpr float RIGHT_DISMOUNT_TURN = 4.729842f;
// A third of a turn about (-1, 1, 1): the pose the child leaves the saddle in, on either side.
constexpr eQuat DISMOUNT_START_ROT(-0.5f, 0.5f, 0.5f, 0.5f);
// With a step of 1 the lift alone climbs for seven steps, at 32.5 down to 2.5, and falls from the
// eighth on.
constexpr float JUMP_GRAVITY = 5.0f;
constexpr float JUMP_LIFT = 37.5f;
constexpr float SWEEP_SPACING = 10.0f;
constexpr int MAX_SWEEPS = 5;

bool attachWarned = false;

eQuat aboutZ(float angle) {
    return eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, angle);
}

// Without a current scene a step of 1 keeps the time-based code running.
float sceneStep() {
    eScene* scene = eScene::current();
    return scene ? scene->step : 1.0f;
}

// A missing bone, or a node that is not a transform, gives the identity, and a linked child would
// be placed there.
eSRP boneTransform(eNode* bone) {
    if (bone && bone->isKindOf(&eTransform::typeInfo))
        return getSRPToActor(static_cast<eTransform*>(bone));
    return eSRP::identity();
}

// Reached both as a listener and by name from meta. While the flag is set update() returns at
// once, so whatever moves the child meanwhile is not overridden.
int rtcStarted(eObject* gadget, eMsg*) {
    static_cast<L*>(gadget)->rtcRunning = true;
    return -1;
}

int rtcEnded(eObject* gadget, eMsg*) {
    static_cast<L*>(gadget)->rtcRunning = false;
    return -1;
}

void declare(eEnumMsg* e) {
    e->enumMessage("attach", nullptr);
    e->enumMessage("detach", nullptr);
    e->enumMessage("playParentAnim", nullptr);
    // Declared a second time because the message may carry a float, which meta takes as the blend
    // time.
    e->enumMessage("playParentAnim", &eFloat::typeInfo);
    e->enumListener("rtcStarted", &rtcStarted, nullptr);
    e->enumListener("rtcEnded", &rtcEnded, nullptr);
    for (const char* event : {"linkToParent", "unlink", "throwBoomerang", "acquireTarget", "unacquireTarget",
                              "getKilled", "jumpToParentNavi", "isAccess", "forcedJump"})
        e->enumEvent(event, nullptr);
    e->enumStatus("jumpToNavi", nullptr);
    e->enumStatus("isParentKindOf", &eString2::typeInfo);
    e->enumBoolProp("jumpOnBiped", propertyOffset(&L::jumpOnBiped), false);
    e->enumBoolProp("stayInPoint", propertyOffset(&L::stayInPoint), false);
    // placeOnParent divides by stop minus start for both pairs, so the two values of a pair must
    // differ. The defaults make each window 15 animation frames long.
    e->enumFloatProp("mountStart", propertyOffset(&L::mountStart), 30.0f);
    e->enumFloatProp("mountStop", propertyOffset(&L::mountStop), 45.0f);
    e->enumFloatProp("dismountStart", propertyOffset(&L::dismountStart), 20.0f);
    e->enumFloatProp("dismountStop", propertyOffset(&L::dismountStop), 35.0f);
    e->enumBoolProp("pressOtoUseEnabled", propertyOffset(&L::pressOtoUseEnabled), false);
    e->enumBoolProp("ignoreParentAnim", propertyOffset(&L::ignoreParentAnim), false);
}

// The track >= 0 test makes an actor with no animation, passed as -1, match no name, whatever
// findTrack returns for a name it lacks.
bool trackIs(eAnimate* animation, int track, const char* name) {
    return track >= 0 && track == animation->findTrack(eString(name));
}

} // namespace

eParentListener::eParentListener() = default;
eParentListener::~eParentListener() = default;

int eParentListener::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        declare(static_cast<eEnumMsg*>(msg));
    } else if (object && object->isKindOf(&eParentListener::typeInfo)) {
        auto* self = static_cast<L*>(object);
        // Only breaks the link: unlike unlink(), it sends no message and starts no straightening.
        if (name == "detach") {
            self->parentActor = nullptr;
            self->parentBone = nullptr;
            self->linked = false;
            return 1;
        }
        if (name == "attach") {
            // The flag is shared by all gadgets of this class, so the log gets a single line
            // however many actors send the message.
            if (!attachWarned)
                eLogf("attach is deprecated.\n");
            attachWarned = true;
            return 1;
        }
        // Replays the last request made through setPendingAnim. A carried float replaces its blend
        // and clears its latency, and that change stays in savedAnim even when the child is not
        // linked.
        if (name == "playParentAnim") {
            float blend = 0.0f;
            if (carriedFloat(msg, blend)) {
                self->savedAnim.blend = blend;
                self->savedAnim.latency = 0.0f;
            }
            if (self->linked)
                self->pendingAnim = self->savedAnim;
            return 1;
        }
        if (name == "enableSteering" || name == "disableSteering") {
            self->steeringEnabled = name == "enableSteering";
            return -1;
        }
        if (name == "rtcStarted" || name == "rtcEnded")
            return name == "rtcStarted" ? rtcStarted(self, msg) : rtcEnded(self, msg);
    }
    return Gadget::typeInfo.handler()(object, msg);
}

Actor* eParentListener::begin(Actor* owner, State* begunIn) {
    Actor* result = Gadget::begin(owner, begunIn);
    parentActor = nullptr;
    parentBone = nullptr;
    childAnim = static_cast<Anim*>(findGadget(begunIn, &Anim::typeInfo));
    if (!childAnim)
        errorf("confused: no anim gadget found in actor.");
    linked = false;
    state = begunIn;
    // The history is optional. Without it linkToParent skips the flight, no motion is derived and
    // no sweep runs.
    childHistory = static_cast<eHistory*>(findGadget(begunIn, &eHistory::typeInfo));
    sweepSetupPending = true;
    jumpToNavi = false;
    steeringEnabled = true;
    // Looked up by class name at run time; if the class is not registered the pointer stays null
    // and setHeroImmortal does nothing.
    const eTypeInfo* manager = ClassTable::recordOf("ePowerUpManager");
    powerUpManager = manager ? findGadget(begunIn, manager) : nullptr;
    return result;
}

// The state is followed only while there is no parent, so state changes during a ride leave it
// alone.
void eParentListener::onStateEnter(State* entered) {
    if (!parentActor)
        state = entered;
}

void eParentListener::restart() {
    Gadget::restart();
    savedAnim = AnimRequest();
    // A negative timer means no straightening is under way; the gadgets found by begin are kept.
    unlinkTimer = -1.0f;
    parentActor = nullptr;
    parentBone = nullptr;
    linked = false;
    pendingAnim.track = -1;
    steeringEnabled = true;
    rtcRunning = false;
}

bool eParentListener::status(const eString& name, eObject* argument) {
    if (name == "jumpToNavi")
        return jumpToNavi;
    if (name == "isParentKindOf") {
        if (!parentActor || !argument || !argument->isKindOf(&eString2::typeInfo))
            return false;
        // The argument is a class name. An unknown name answers false, as does having no parent.
        const eTypeInfo* type = ClassTable::recordOf(static_cast<eString2*>(argument)->getValue().c_str());
        return type && parentActor->isKindOf(type);
    }
    return Gadget::status(name, argument);
}

Actor* eParentListener::mountReference(Actor* parent) {
    // A player's own hero carries its child: in a game for two, "$hero-2"'s rider must mount
    // "$hero-2", not the first player's horse (which would also get its "isAccess").
    if (parent) {
        const eString& name = parent->getName();
        if (name == "$hero" || std::string_view(name.c_str()).starts_with("$hero-"))
            return parent;
    }
    // Any other parent, or none, mounts by the scene's own $hero, and the result is null when
    // there is no scene.
    eScene* scene = eScene::current();
    return scene ? static_cast<Actor*>(findNodeByNameAndType(scene, eString("$hero"), &Actor::typeInfo))
                 : nullptr;
}

// Records where the flight starts and which side the child is on. Finding no hero reference
// returns before linked is set, so update() goes on treating the child as unlinked.
void eParentListener::linkToParent() {
    Actor* child = owner();
    if (!child)
        return;
    linkStartPos = child->getWorldSRP().position;
    linkStartRot = child->getWorldSRP().rotation;
    linkTime = mountTime = dismountTime = 0.0f;
    preMounting = false;
    heroRef = mountReference(parentActor);
    if (!heroRef)
        return;
    const eSRP& reference = heroRef->getWorldSRP();
    spotPos = reference.position + reference.rotation.rotate(ePoint3(SPOT_OFFSET, 0.0f, 0.0f));
    spotRot = aboutZ(PI / 2.0f) * reference.rotation;
    const eSRP bone = boneTransform(parentBone);
    ePoint3 toChild = linkStartPos - bone.position;
    toChild.normalize();
    // Only the sign matters: positive means the child stands on the side of the bone's local +x.
    leftSide = toChild.dot(bone.rotation.rotate(ePoint3(1.0f, 0.0f, 0.0f))) > 0.0f;
    linked = true;
    if (childHistory) {
        // The blend starts where the child's present motion would take it in this step, so it does
        // not begin by falling back.
        linkStartPos += child->motionVector * sceneStep();
        linkDuration = LINK_FRAMES;
    } else {
        linkDuration = 0.0f;
    }
    sweepAction.ignoredNode = parentActor;
    sendMsg(child, "linkToParent");
}

void eParentListener::unlink() {
    linked = false;
    parentActor = nullptr;
    parentBone = nullptr;
    Actor* child = owner();
    if (!child)
        return;
    sendMsg(child, "unlink");
    unlinkTimer = LINK_FRAMES;
    const eQuat rotation = child->getLocalSRP().rotation;
    // Takes the yaw out of the rotation and keeps the rest, the tilt that straighten() fades out
    // while leaving the heading alone.
    unlinkTilt = eQuat::mulConjugate(rotation, aboutZ(quatYaw(rotation)));
}

// Holds one request: a second call before the next update replaces the first. The copy in
// savedAnim outlives the playing, for the playParentAnim message.
void eParentListener::setPendingAnim(bool loop, int track, float blend, float latency, float easeFrom,
                                     float easeTo) {
    if (!linked)
        return;
    pendingAnim.loop = loop;
    pendingAnim.track = track;
    pendingAnim.blend = blend;
    pendingAnim.latency = latency;
    pendingAnim.easeFrom = easeFrom;
    pendingAnim.easeTo = easeTo;
    savedAnim = pendingAnim;
}

// Sets the place beside the hero reference where mounting starts and dismounting ends, with the
// rotations for that side. It also zeroes both blend clocks, so it must run before either
// animation reaches its window.
void eParentListener::findSpot(bool left) {
    if (!heroRef)
        return;
    const eSRP& reference = heroRef->getWorldSRP();
    spotPos =
        reference.position + reference.rotation.rotate(ePoint3(left ? SPOT_OFFSET : -SPOT_OFFSET, 0, 0));
    spotRot = aboutZ(left ? PI / 2.0f : 3.0f * PI / 2.0f) * reference.rotation;
    dismountStartRot = DISMOUNT_START_ROT;
    dismountEndRot = aboutZ(left ? PI / 2.0f : RIGHT_DISMOUNT_TURN);
    Actor* child = owner();
    if (eALBox* box = child ? child->getALBox() : nullptr) {
        const ePoint3 up = reference.rotation.rotate(ePoint3(0.0f, 0.0f, 1.0f));
        const ePoint3 from = spotPos + up * SPOT_TRACE_ABOVE;
        const ePoint3 to = spotPos - up * SPOT_TRACE_BELOW;
        eClosestDistanceTracer tracer(MOUNT_TRACE_KIND);
        tracer.ignoredNode = child;
        const float length = (to - from).length();
        const float distance = tracer.traceDistance(box, from, to);
        // The trace runs from 70 above to 50 below, 120 in all. A hit at 80 puts the spot 10 below
        // the reference height; without a hit it stays level with the reference.
        if (distance < length)
            spotPos = from + (to - from) * (distance / length);
    }
    mountTime = dismountTime = 0.0f;
}

void eParentListener::startPreMountingOn(bool left) {
    eLogf("startPreMounting()\n");
    Actor* child = owner();
    if (!child || !heroRef)
        return;
    preMounting = true;
    preMountStartPos = child->getLocalSRP().position;
    preMountStartRot = child->getLocalSRP().rotation;
    const eSRP& reference = heroRef->getLocalSRP();
    const ePoint3 spot =
        reference.position + reference.rotation.rotate(ePoint3(left ? SPOT_OFFSET : -SPOT_OFFSET, 0, 0));
    // The walk covers 10 units per unit of time, so 250 units take 25. The minimum of 1 keeps
    // placeOnParent from dividing by zero when the child already stands on the spot.
    preMountDuration = std::max((spot - preMountStartPos).length() / 10.0f, 1.0f);
    preMountTime = 0.0f;
    findSpot(left);
}

void eParentListener::jumpToParentNavi(const ePoint3& position, eNode* node) {
    naviJumpPos = position;
    naviJumpNode = node;
    // Set before the event goes out, so a handler that asks for the jumpToNavi status gets true.
    jumpToNavi = true;
    sendEvent("jumpToParentNavi");
}

void eParentListener::sendEvent(const char* name) {
    if (Actor* child = owner())
        sendMsg(child, name);
}

void eParentListener::setHeroImmortal(float time) {
    if (powerUpManager && owner())
        heroItemServices().setImmortal(owner(), time);
}

void eParentListener::update(eAnimate*) {
    if (rtcRunning || !owner())
        return;
    const float step = sceneStep();
    if (!linked) {
        _sweepsLastFrame = 0;
        if (unlinkTimer >= 0.0f)
            straighten(step);
        return;
    }
    updateLinked(step);
}

// Blends the tilt from unlinkTilt to none as the timer runs down. The yaw is read afresh each
// frame, so turning during this time is kept. On the last frame the timer falls below zero and the
// clamp gives t = 0, which leaves the child exactly upright.
void eParentListener::straighten(float step) {
    Actor* child = owner();
    unlinkTimer -= step;
    const float t = std::max(unlinkTimer / LINK_FRAMES, 0.0f);
    const eQuat rotation = child->getLocalSRP().rotation;
    eSRP srp = child->getLocalSRP();
    srp.rotation = quatSlerp(eQuat::identity(), unlinkTilt, t) * aboutZ(quatYaw(rotation));
    child->setSRP(srp);
}

void eParentListener::updateLinked(float step) {
    Actor* child = owner();
    const eSRP bone = boneTransform(parentBone);
    // The sweep action is attached on the first linked frame after begin, and once only.
    if (childHistory && sweepSetupPending) {
        sweepAction.attach(child, *childHistory);
        sweepAction.setFindAll(true);
        sweepAction.ignoredNode = parentActor;
        sweepSetupPending = false;
    }
    eAnimate* animation = child->animation();
    animation->setRate(1.0f, 0.0f);
    // With ignoreParentAnim set the request is neither played nor dropped; it waits until the
    // property is cleared.
    if (pendingAnim.track >= 0 && !ignoreParentAnim) {
        childAnim->play(pendingAnim.loop ? 1 : 0, pendingAnim.track, pendingAnim.blend, pendingAnim.latency,
                        pendingAnim.easeFrom, pendingAnim.easeTo);
        pendingAnim.track = -1;
    }
    const ePoint3 before = child->getWorldSRP().position;
    bool deriveMotion = true;
    float progress = 1.0f;
    // A duration of 0 leaves progress at 1, which goes straight to placeOnParent. stayInPoint
    // holds progress at 0 and does not advance linkTime, so the flight starts from its beginning
    // once the property is cleared.
    if (linkDuration > 0.0f) {
        if (stayInPoint) {
            progress = 0.0f;
            deriveMotion = false;
        } else {
            linkTime += step;
            progress = linkTime / linkDuration;
        }
    }
    bool moving = false;
    if (linkInterp && progress < 1.0f) {
        if (stayInPoint) {
            ePoint3& v = child->motionVector;
            // Slows the child by a fifth per unit of time, so 10 becomes 8, and then keeps only
            // the motion along its local y axis, without any height.
            v += v * (-0.2f) * step;
            const eQuat rotation = child->getWorldSRP().rotation;
            ePoint3 local = rotation.inverse().rotate(v);
            local.x = local.z = 0.0f;
            v = rotation.rotate(local);
            v.z = 0.0f;
            child->placeAt(before + v * step, rotation);
            // Arms the launch, so a jump that follows the wait is aimed from where the child has
            // come to rest.
            jumpPending = true;
            deriveMotion = false;
        } else if (jumpOnBiped) {
            if (jumpPending) {
                launchJump(bone.position);
                jumpPending = false;
            }
            ePoint3& v = child->motionVector;
            v.z -= JUMP_GRAVITY * step;
            child->placeAt(before + v * step, child->getWorldSRP().rotation);
            // The child leans only after the first quarter of the flight.
            if (progress > 0.25f)
                leanTowards(bone.rotation, step);
            deriveMotion = false;
        } else {
            const float a = easeInOut(progress, 0.5f, 0.5f);
            // The target is the bone's present position, not the one at link time, so the child
            // still meets a parent that keeps moving.
            child->placeAt(lerp(linkStartPos, bone.position, a), quatSlerp(linkStartRot, bone.rotation, a));
        }
    } else {
        moving = placeOnParent(bone, step);
    }
    // Waiting and jumping steer by motionVector themselves and must not have it overwritten. For a
    // riding child it is the bone's displacement over the step: 12 units in a step of 2 give 6.
    // Mounting and dismounting report no motion.
    if (childHistory && deriveMotion && step > 0.0f)
        child->motionVector = moving ? ePoint3(0.0f, 0.0f, 0.0f) : (bone.position - before) * (1.0f / step);
    _sweepsLastFrame = 0;
    if (childHistory && checkPowerUps)
        sweep(before, bone.position);
}

// Tries the walk to the spot, then mounting, then dismounting, and otherwise seats the child on
// the bone. Returns true when one of the first three placed it, which makes updateLinked report
// zero motion.
bool eParentListener::placeOnParent(const eSRP& bone, float step) {
    Actor* child = owner();
    eAnimate* animation = child->animation();
    const int track = animation->trackCount() > 0 ? animation->head().trackIndex : -1;
    const bool dismounting =
        trackIs(animation, track, "dismount") || trackIs(animation, track, "dismountRight");
    const bool mounting = trackIs(animation, track, "mount") || trackIs(animation, track, "mountRight");
    if (preMounting) {
        preMountTime += step;
        const float p = preMountTime / preMountDuration;
        ePoint3 position = lerp(preMountStartPos, spotPos, p);
        if (childHistory) {
            // The box is moved to the child first, because the trace that follows looks for ground
            // at that position.
            if (eALBox* box = child->getALBox())
                box->setCenter(child->getWorldSRP().position);
            // No ground under the walk keeps the blended height rather than dropping to zero.
            const eHistory::TraceResult ground =
                childHistory->traceGroundAndCeiling(child->getWorldSRP().position, nullptr);
            if (ground.groundKind != -1)
                position.z = ground.groundPoint.z;
        }
        eQuat rotation = quatSlerp(preMountStartRot, spotRot, p);
        // The final frame usually overshoots p = 1, so the exact spot replaces the blend.
        // preMounting is cleared here, which lets isAccess go out once, after the child has been
        // placed.
        if (p >= 1.0f) {
            preMounting = false;
            position = spotPos;
            rotation = spotRot;
        }
        child->placeAt(position, rotation);
        if (!preMounting && heroRef)
            sendMsg(heroRef, "isAccess");
        return true;
    }
    if (mounting) {
        // The clock counts only inside the animation's window: held at 0 before mountStart, full
        // after mountStop. With the defaults and steps of 1, frame 37 has counted 8 of 15, so the
        // child is 0.53 of the way to the bone.
        mountTime += step;
        const float frame = animation->head().elapsed;
        if (frame < mountStart)
            mountTime = 0.0f;
        if (frame > mountStop)
            mountTime = mountStop - mountStart;
        // The count runs a step ahead of the frame: on mountStop itself it would carry the child
        // past the bone.
        const float u = std::clamp(mountTime / (mountStop - mountStart), 0.0f, 1.0f);
        child->placeAt(lerp(spotPos, bone.position, u), quatSlerp(spotRot, bone.rotation, u));
        return true;
    }
    if (dismounting) {
        // The mount in reverse, from bone to spot. At its end the child stays on the spot only
        // while the dismount animation is the current one; if still linked after that, it is put
        // back on the bone.
        dismountTime += step;
        const float frame = animation->head().elapsed;
        if (frame < dismountStart)
            dismountTime = 0.0f;
        if (frame > dismountStop)
            dismountTime = dismountStop - dismountStart;
        const float u = std::clamp(dismountTime / (dismountStop - dismountStart), 0.0f, 1.0f);
        const eQuat reference = heroRef ? heroRef->getLocalSRP().rotation : eQuat::identity();
        child->placeAt(lerp(bone.position, spotPos, u),
                       quatSlerp(dismountStartRot, dismountEndRot, u) * reference);
        return true;
    }
    child->placeAt(bone.position, bone.rotation);
    return false;
}

void eParentListener::launchJump(const ePoint3& bone) {
    Actor* child = owner();
    const ePoint3 d = bone - child->getWorldSRP().position;
    // Spreads the distance over LINK_FRAMES and adds the lift. A child within 0.1 of the bone
    // horizontally is not launched and keeps its present motion.
    if (std::sqrt(d.x * d.x + d.y * d.y) > 0.1f)
        child->motionVector = ePoint3(d.x / LINK_FRAMES, d.y / LINK_FRAMES, d.z / LINK_FRAMES + JUMP_LIFT);
}

// Turns the child towards the bone's rotation with a damped spring for each axis. The rates live
// in the motion history, so without one there is no lean.
void eParentListener::leanTowards(const eQuat& bone, float step) {
    Actor* child = owner();
    if (!childHistory)
        return;
    const eQuat current = child->getLocalSRP().rotation;
    eEuler angles{0.0f, 0.0f, 0.0f, EULER_ORDER_YXZ_NEGATED};
    eulerFromMatrix(angles, eMatrix4::fromQuat(bone * current.inverse()));
    const float e0 = wrapAngle(angles.a0);
    const float e1 = wrapAngle(angles.a1);
    const float e2 = wrapAngle(angles.a2);
    eHistory& h = *childHistory;
    // Each rate gains a share of its error and loses 0.4 of itself per unit of time. A steady yaw
    // error of 1 with steps of 1 gives 0.075, then 0.12, and levels off at 0.1875.
    h.yawRate += step * (0.075f * e2 - 0.4f * h.yawRate);
    h.pitchRate += step * (e1 / 10.0f - 0.4f * h.pitchRate);
    h.rollRate += step * (e0 / 10.0f - 0.4f * h.rollRate);
    // Negating w gives the inverse rotation up to sign. The rates are integrated in that form and
    // w is flipped back at the end, so both negations belong together.
    eQuat c(current.x, current.y, current.z, -current.w);
    c.normalize();
    const eQuat turn = quatTimesVector(c, ePoint3(h.pitchRate, h.rollRate, h.yawRate));
    const float half = step / 2.0f;
    c = eQuat(c.x + half * turn.x, c.y + half * turn.y, c.z + half * turn.z, c.w + half * turn.w);
    // Adding half the step times the derivative stretches the quaternion slightly, so it is
    // brought back to unit length before use.
    c.normalize();
    c.w = -c.w;
    eSRP srp = child->getLocalSRP();
    srp.rotation = c;
    child->setSRP(srp);
}

void eParentListener::sweep(const ePoint3& from, const ePoint3& to) {
    Actor* child = owner();
    const ePoint3 d = to - from;
    // One query for each full 10 units, at least one and at most five. A move of 35 is tested at a
    // third, two thirds and its end; one of 200 has its five queries 40 apart. The last is at the
    // destination.
    const int count = std::clamp(int(std::floor(d.length() / SWEEP_SPACING)), 1, MAX_SWEEPS);
    eALBox* box = child->getALBox();
    for (int i = 1; i <= count; ++i) {
        sweepAction.setPosition(from + d * (float(i) / float(count)));
        sweepAction.beginQuery();
        if (box)
            sweepAction.runQuery(box);
        ++_sweepsLastFrame;
    }
}
