/*
 * Ties the place of one node to another in three ways: a prop hung on a bone, an actor following a
 * target, and one transform copied onto another. eObjectLinker really changes the tree; its
 * messages only record a request, and the next update moves the node. eLinkToObject and eCopyXform
 * leave the tree alone and rewrite transforms in call, which they register as a post-update
 * callback, though eLinkToObject can run it from update instead. Both take that registration back
 * in end or, at the latest, in the destructor.
 */
#include "gadgets/actor/attachments.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "gadgets/hero/riding_parent.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/node_refs.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/state.h"
#include "script/runtime/gadgets/float_gadgets.h"
#include "script/vocabulary/enum_msg.h"

E_TABLE_CLASS_RECORD(eObjectLinker, Gadget, eCreate<eObjectLinker>, eObjectLinker::meta);
E_TABLE_CLASS_RECORD(eLinkToObject, Gadget, eCreate<eLinkToObject>, eLinkToObject::meta);
E_TABLE_CLASS_RECORD(eCopyXform, Gadget, eCreate<eCopyXform>, eCopyXform::meta);

// The step of 1 without a current scene keeps the timers in eLinkToObject::call advancing.
float sceneFrameStep() {
    eScene* scene = eScene::current();
    return scene ? scene->animation()->frameStep() : 1.0f;
}

namespace {

constexpr std::uint16_t COLLIDES_WITH_NOTHING = 255;

// Checked cast for the message handlers: null for a null object or one of another class. The enum
// branches don't use the result, so they also work without an instance.
template <class G>
G* self(eObject* object) {
    return object && object->isKindOf(&G::typeInfo) ? static_cast<G*>(object) : nullptr;
}

// Takes the common base eRefCounter, so it serves message arguments and search results as well as
// nodes.
eTransform* asTransform(eRefCounter* object) {
    return object && object->isKindOf(&eTransform::typeInfo) ? static_cast<eTransform*>(object) : nullptr;
}

// A node still hangs in a tree: one taken out of the scene has lost its parent.
bool inScene(eNode* node) {
    return node && node->getParent();
}

void setLocal(eTransform* node, const eSRP& srp) {
    node->setSRP(srp);
    node->markBoundDirty();
}

// Reads a property from the state that declares the gadget, or from the owner's script when no
// state is given. With neither, the value already held is kept, so a gadget set up from native
// code doesn't lose it.
eString stateProperty(Actor* owner, State* state, const Gadget* gadget, const char* name,
                      const eString& held) {
    const State* declaring = state ? state : (owner ? owner->script() : nullptr);
    return declaring ? declaring->getGadgetProperty(owner, gadget, name, eString()) : held;
}

} // namespace

// ---- eObjectLinker

Actor* eObjectLinker::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    attached = false;
    unlinkRequested = false;
    object = nullptr;
    boneName = stateProperty(owner, state, this, "boneName", boneName);
    // An empty boneName means the actor itself. Whatever is found must be a group, because update
    // hangs the prop on it with attachChild; otherwise bone stays null and update warns.
    eNode* found = boneName.isEmpty() ? owner : (owner ? findNode(owner, boneName) : nullptr);
    bone = found && found->isKindOf(&eGroup::typeInfo) ? static_cast<eGroup*>(found) : nullptr;
    env = owner ? findNode(owner, eString("env")) : nullptr;
    _warned = false;
    return result;
}

// Only notes the node and what detach will need to undo the change. The parent, scale and flags
// have to be read now: once update has hung the node on the bone, its parent is the bone and its
// flags are replaced. A null node cancels a pending attachment.
void eObjectLinker::attachAndHide(eNode* node) {
    attached = false;
    object = node;
    if (!node)
        return;
    auto* frame = asTransform(node);
    savedScale = frame ? frame->getWorldSRP().scale : 1.0f;
    savedNoCollideFlags = node->getNoCollideFlags();
    formerParent = node->getParent();
}

// The object hears of the release at once, while it may still hang on the bone; the move itself
// waits for the next update.
void eObjectLinker::unlinkObject() {
    unlinkRequested = true;
    if (object)
        sendMsg(object, "detachFromActor");
}

void eObjectLinker::update(eAnimate*) {
    if (!attached && object) {
        // Without a bone to hang on or a parent to go back to, the prop stays where it is.
        if (!bone || !formerParent) {
            // Warned once until the next begin, since this branch is reached again on every update
            // while the object is pending.
            if (!_warned)
                warningf("eObjectLinker: cannot attach the object to bone '%s'.", boneName.c_str());
            _warned = true;
            return;
        }
        if (env)
            env->setVisible(false);
        object->setNoCollideFlags(COLLIDES_WITH_NOTHING);
        if (auto* frame = asTransform(object)) {
            // Cancels the owner's scale, so that the prop doesn't grow or shrink with the actor:
            // under an owner of scale 2 it gets a local scale of 0.5. A zero scale falls back to 1
            // to avoid the division.
            const float ownerScale = owner() ? owner()->getWorldSRP().scale : 1.0f;
            setLocal(frame, eSRP(ownerScale != 0.0f ? 1.0f / ownerScale : 1.0f, eQuat::identity(),
                                 ePoint3(0.0f, 0.0f, 0.0f)));
        }
        bone->attachChild(object);
        attached = true;
        // Drops a request made before the attachment, so only an unlinkObject sent from now on
        // releases the prop.
        unlinkRequested = false;
    } else if (unlinkRequested && attached && object) {
        detach(true);
    }
}

// Puts the prop back under its former parent. With keepPlace it is set down at the owner's
// position; without it, the position and rotation given at attachment stay and only the scale is
// changed.
void eObjectLinker::detach(bool keepPlace) {
    if (env)
        env->setVisible(true);
    attached = false;
    // Keeps a reference of its own, so the node survives the change of parent and the clearing of
    // object below.
    eRef<eNode> node = object;
    node->setNoCollideFlags(std::uint16_t(savedNoCollideFlags));
    if (formerParent && formerParent->isKindOf(&eGroup::typeInfo))
        static_cast<eGroup*>(formerParent.get())->attachChild(node);
    if (auto* frame = asTransform(node)) {
        if (keepPlace) {
            const eSRP placed(1.0f, frame->getWorldSRP().rotation,
                              owner() ? owner()->getWorldSRP().position : frame->getWorldSRP().position);
            // The placement is in world space and has to be expressed in the frame of the nearest
            // transform at or above the former parent. Where there is none, world and local are
            // the same. The scale of 1 in placed is only a filler, as savedScale replaces it
            // below.
            eTransform* parent = asTransform(formerParent);
            if (!parent && formerParent)
                parent = formerParent->getParentTransform();
            setLocal(frame, parent ? placed.mulInverse(parent->getWorldSRP()) : placed);
        }
        eSRP local = frame->getLocalSRP();
        local.scale = savedScale;
        setLocal(frame, local);
    }
    object = nullptr;
    unlinkRequested = false;
}

void eObjectLinker::restart() {
    Gadget::restart();
    if (attached && object)
        detach(false);
}

int eObjectLinker::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    eObjectLinker* linker = self<eObjectLinker>(object);
    if (name == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        // The -1 stands where other properties give a field offset: begin fetches boneName itself
        // through stateProperty.
        v->enumStringProp("boneName", -1, "");
        v->enumMessage("unlinkObject", nullptr);
        v->enumMessage("attachAndHide", &eNode::typeInfo);
        return -1;
    }
    if (linker && name == "unlinkObject") {
        linker->unlinkObject();
        return 1;
    }
    if (linker && name == "attachAndHide") {
        eRefCounter* node = messageObject(msg);
        linker->attachAndHide(node && node->isKindOf(&eNode::typeInfo) ? static_cast<eNode*>(node) : nullptr);
        return 1;
    }
    return -1;
}

// ---- eLinkToObject

eLinkToObject::~eLinkToObject() {
    if (_registered)
        runtimeLink().removePostUpdateCallback(this);
}

namespace {

// Shared by the listener on the owner and by meta, so linkTo works whether it is sent to the actor
// or to the gadget. An argument that isn't a transform gives -1 and leaves the current link as it
// is.
int heardLinkTo(eObject* object, eMsg* msg) {
    eLinkToObject* link = self<eLinkToObject>(object);
    eTransform* node = asTransform(messageObject(msg));
    if (!link || !node)
        return -1;
    link->linkTo(node);
    return 1;
}

} // namespace

Actor* eLinkToObject::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    target = nullptr;
    if (owner && disableSRPInheritance) {
        owner->setFlags(eNode::INHERIT_SRP, false);
        owner->markBoundDirty();
        const eSRP world = owner->getWorldSRP();
        owner->setInitialSRP(world);
        setLocal(owner, world);
    }
    // The flag keeps a repeated begin from registering the callback twice.
    if (!useUpdate && !_registered) {
        runtimeLink().addPostUpdateCallback(this);
        _registered = true;
    }
    if (owner)
        owner->addListener(this, &heardLinkTo, "linkTo", &eTransform::typeInfo);
    return result;
}

void eLinkToObject::end(Actor* owner, State* state) {
    Gadget::end(owner, state);
    if (_registered) {
        runtimeLink().removePostUpdateCallback(this);
        _registered = false;
    }
}

// Starts following a node and records both rotations and the actor's transform as they are now;
// call measures every blend from these values. Linking again restarts all the timers.
void eLinkToObject::linkTo(eTransform* node) {
    Actor* actor = owner();
    if (!actor || !node)
        return;
    target = node;
    startWorldRotation = actor->getWorldSRP().rotation;
    // With inheritance off, call can write world values directly through setSRP.
    actor->setFlags(eNode::INHERIT_SRP, false);
    actor->markBoundDirty();
    rotationElapsed = 0.0f;
    targetRotationAtLink = node->getWorldSRP().rotation;
    startLocalSRP = actor->getLocalSRP();
    linkElapsed = 0.0f;
    // A negative value means that no release is under way, so a new link also cancels one begun by
    // interpolateToAndUnlink.
    unlinkElapsed = -1.0f;
    if (ignoreRotation) {
        const eSRP s0 =
            eSRP::interpolateEased(0.0f, interpolationTime, startLocalSRP, node->getWorldSRP(), 0.0f, 1.0f);
        eSRP local = actor->getLocalSRP();
        local.position = s0.position;
        setLocal(actor, local);
    }
}

void eLinkToObject::unlink() {
    // With disableSRPInheritance the actor was detached from its parent's transform in begin and
    // must stay so after the link ends.
    if (owner() && !disableSRPInheritance) {
        owner()->setFlags(eNode::INHERIT_SRP, true);
        owner()->markBoundDirty();
    }
    target = nullptr;
}

// Begins the release, which call carries out over interpolationTime frames. The actor keeps its
// own scale. A target must still be set, since call does nothing without one.
void eLinkToObject::interpolateToAndUnlink(const ePoint3& position, const eQuat& rotation) {
    finalSRP = eSRP(owner() ? owner()->getWorldSRP().scale : 1.0f, rotation, position);
    unlinkElapsed = 0.0f;
    if (interpolationTime <= 0.0f)
        unlink();
}

void eLinkToObject::update(eAnimate*) {
    if (useUpdate)
        call();
}

// Computes where the actor belongs this frame, from the target's current transform. The position
// is blended first, then the rotation rule is chosen, and the link is dropped only after the last
// transform has been written.
void eLinkToObject::call() {
    Actor* actor = owner();
    if (!target || !actor)
        return;
    if (!inScene(target)) {
        unlink();
        return;
    }
    const float dt = sceneFrameStep();
    rotationElapsed += dt;
    eSRP s = target->getWorldSRP();
    // The offset is added along world axes and doesn't turn with the target.
    s.position = s.position + posOffset;
    bool unlinkAfter = false;
    // The approach goes first: a release asked for meanwhile waits until linkElapsed reaches
    // interpolationTime. With a time of 10 and steps of 1, ten calls blend in. A release then
    // starts from the moving target, and its eleventh call, at 11 > 10, ends the link.
    if (interpolationTime > linkElapsed) {
        linkElapsed += dt;
        s = eSRP::interpolateEased(linkElapsed, interpolationTime, startLocalSRP, s, 0.0f, 1.0f);
    } else if (unlinkElapsed >= 0.0f) {
        unlinkElapsed += dt;
        s = eSRP::interpolateEased(unlinkElapsed, interpolationTime, s, finalSRP, 1.0f, 0.0f);
        unlinkAfter = interpolationTime < unlinkElapsed;
    }
    if (ignoreRotation) {
        eSRP local = actor->getLocalSRP();
        local.position = s.position;
        local.rotation = startWorldRotation;
        actor->setSRP(local);
    } else {
        // The target's scale is never taken over.
        s.scale = actor->getWorldSRP().scale;
        // Applies the turn the target has made since linkTo to the actor's starting rotation. Once
        // blended in, a target that has turned about one axis from 30 to 50 degrees brings an
        // actor that started at 90 to 110. This rule takes precedence over the timed turn below,
        // which at 5 of 20 frames has covered a quarter of the way and stays at the target's
        // rotation from frame 20 on. The default of -1 switches the timed turn off.
        if (keepStartRotation)
            s.rotation = (s.rotation * targetRotationAtLink.inverse()) * startLocalSRP.rotation;
        else if (rotationMaxInterpTime > 0.0f)
            s.rotation = quatSlerp(startWorldRotation, s.rotation,
                                   std::fmin(1.0f, std::fmax(0.0f, rotationElapsed / rotationMaxInterpTime)));
        actor->setSRP(s);
    }
    actor->markBoundDirty();
    if (unlinkAfter)
        unlink();
}

void eLinkToObject::restart() {
    Gadget::restart();
    target = nullptr;
    if (owner() && !disableSRPInheritance) {
        owner()->setFlags(eNode::INHERIT_SRP, true);
        owner()->markBoundDirty();
    }
}

int eLinkToObject::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    eLinkToObject* link = self<eLinkToObject>(object);
    if (name == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumMessage("linkTo", &eTransform::typeInfo);
        v->enumMessage("unlink", nullptr);
        // The added 0, 4 and 8 rely on ePoint3 being three consecutive four-byte floats.
        v->enumFloatProp("posOffset.x", propertyOffset(&eLinkToObject::posOffset) + 0, 0.0f);
        v->enumFloatProp("posOffset.y", propertyOffset(&eLinkToObject::posOffset) + 4, 0.0f);
        v->enumFloatProp("posOffset.z", propertyOffset(&eLinkToObject::posOffset) + 8, 0.0f);
        v->enumFloatProp("rotationMaxInterpTime", propertyOffset(&eLinkToObject::rotationMaxInterpTime),
                         -1.0f);
        v->enumFloatProp("interpolationTime", propertyOffset(&eLinkToObject::interpolationTime), 0.0f);
        v->enumBoolProp("disableSRPInheritance", propertyOffset(&eLinkToObject::disableSRPInheritance),
                        false);
        v->enumBoolProp("ignoreRotation", propertyOffset(&eLinkToObject::ignoreRotation), false);
        v->enumBoolProp("keepStartRotation", propertyOffset(&eLinkToObject::keepStartRotation), false);
        v->enumBoolProp("useUpdate", propertyOffset(&eLinkToObject::useUpdate), false);
        return -1;
    }
    if (link && name == "linkTo")
        return heardLinkTo(object, msg);
    if (link && name == "unlink") {
        link->unlink();
        return 1;
    }
    return -1;
}

// ---- eCopyXform

eCopyXform::~eCopyXform() {
    if (_registered)
        runtimeLink().removePostUpdateCallback(this);
}

Actor* eCopyXform::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    eScene* scene = eScene::current();
    // On an actor that carries a child (a rider on its horse), the child is the search root: a path
    // from the root ("/...") starts at the child rather than at the scene.
    Actor* child = nullptr;
    if (Gadget* parent = owner ? owner->findGadget(&eHeroParent::typeInfo) : nullptr)
        child = static_cast<eHeroParent*>(parent)->childActor;
    // Finds the transform for one path property, or null if the path is empty or leads to
    // something else. The "silent:" prefix is taken off to look for a leading slash and put back
    // for the search: with a child, "silent:/pelvis" becomes "silent:pelvis" searched from the
    // child, and "/" alone is the child itself. Other paths are searched from the owner.
    auto resolve = [&](const char* key, const eString& path) -> eTransform* {
        if (path.isEmpty() || !owner)
            return nullptr;
        eString context = name();
        context += key;
        const bool silent = path.startsWith("silent:");
        const eString walk = silent ? path.mid(7, path.length()) : path;
        if (child && walk.startsWith("/")) {
            if (walk.length() == 1)
                return asTransform(child);
            const eString fromChild = (silent ? eString("silent:") : eString()) + walk.mid(1, walk.length());
            return asTransform(NodeRefLinker::findNodes(scene, child, context, fromChild,
                                                        &eTransform::typeInfo, nullptr, false, nullptr));
        }
        return asTransform(NodeRefLinker::findNodes(scene, owner, context, path, &eTransform::typeInfo,
                                                    nullptr, false, nullptr));
    };
    source = resolve(".sourceName", sourceName);
    target = resolve(".targetName", targetName);
    if (!_registered) {
        runtimeLink().addPostUpdateCallback(this);
        _registered = true;
    }
    return result;
}

void eCopyXform::end(Actor* owner, State* state) {
    if (_registered) {
        runtimeLink().removePostUpdateCallback(this);
        _registered = false;
    }
    Gadget::end(owner, state);
}

// Turns copying back on, also after a stop message or after call has switched it off.
void eCopyXform::restart() {
    Gadget::restart();
    active = true;
}

void eCopyXform::call() {
    if (!source || !target || !active)
        return;
    // A node that has left the tree ends the copying until a restart or a start message, even if
    // the node comes back.
    if (!inScene(source) || !inScene(target)) {
        active = false;
        return;
    }
    // Begins with the target's own transform so that its scale survives; only position and
    // rotation come from the source.
    eSRP world = target->getWorldSRP();
    world.position = source->getWorldSRP().position;
    world.rotation = source->getWorldSRP().rotation;
    target->setWorldSRP(world);
}

int eCopyXform::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* v = static_cast<eEnumMsg*>(msg);
        v->enumStringProp("sourceName", propertyOffset(&eCopyXform::sourceName), "");
        v->enumStringProp("targetName", propertyOffset(&eCopyXform::targetName), "");
        v->enumMessage("start", nullptr);
        v->enumMessage("stop", nullptr);
    }
    eCopyXform* copy = self<eCopyXform>(object);
    if (copy && (msg->name() == "start" || msg->name() == "stop")) {
        copy->active = msg->name() == "start";
        return 1;
    }
    return -1;
}
