/*
 * Two pools build their effect copies in begin and then serve play requests by attaching, placing
 * and restarting nodes they already hold. In eAddFX a play goes through firstFreeCopy,
 * prepareCopy, an attach to the new parent and placeCopy; the enabled flag alone tells a busy copy
 * from a free one, so the steps have to run in that order. eParticleManager picks by the index
 * next instead, which in world-space mode also selects the holder that belongs to the emitter.
 * Scripts reach both pools through the meta handlers.
 */
#include "particle/effect_containers.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/core/traverse_action2.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/loading/scene_preparation.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/traces.h"
#include "io/file_not_found_exception.h"
#include "io/resource_cache.h"
#include "lang/cloner.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "particle/particle_emiter.h"
#include "platform/fatal_error.h"
#include "platform/memory_tracker.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/node_refs.h"
#include "script/runtime/actor/replicator.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

E_TABLE_CLASS_RECORD(eAddFX, eInstanceContainer, eCreate<eAddFX>, eAddFX::meta);
E_TABLE_CLASS_RECORD(eParticleManager, eInstanceContainer, eCreate<eParticleManager>, eParticleManager::meta);

namespace {

constexpr const char* ROOT_GROUP_NAME = "eAddFX_ROOT_GROUP_NAME";
constexpr const char* HOLDER_GROUP_NAME = "ParticleManagerTransforms";
// The collision kind the ground below a played copy is traced for, and how far above the node.
constexpr int GROUND_KIND = 64;
constexpr float GROUND_RISE = 32.0f;
// Set on every effect copy; see the node flags.
constexpr std::uint32_t COPY_FLAG = eNode::CTRL_COMBINE;

// Raised in the constructor and lowered in the destructor, so it counts managers whether or not
// begin has loaded anything.
std::int32_t theLiveManagers = 0;

// The direct child of the current scene named name, or a new node of that kind attached last.
template <class G>
eGroup* sceneChild(const char* name) {
    eScene* scene = eScene::current();
    if (!scene)
        return nullptr;
    // The found node has to be a group but not a G, so an existing group of that name is shared
    // whatever its exact class.
    if (eNode* found = scene->findChild(eString(name)); found && found->isKindOf(&eGroup::typeInfo))
        return static_cast<eGroup*>(found);
    eRef<G> made(new G);
    made->setName(eString(name));
    scene->attachChild(made.get());
    // The local reference ends here; the scene the node was attached to keeps it alive.
    return made.get();
}

} // namespace

eAddFX::eAddFX() = default;

eAddFX::~eAddFX() = default;

eObject* eAddFX::clone(eCloner&) {
    return this;
}

eString eAddFX::getInstanceDescription() const {
    return fxArName + " using " + scriptName;
}

Actor* eAddFX::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // root doubles as the mark that the copies were built, so a later begin does not build again.
    // While no group is found it stays null and the next begin tries once more.
    if (root)
        return result;
    // A named root must already exist and is looked up; without a name the gadgets share one
    // environment node under the current scene, made by whichever begins first.
    if (!rootName.isEmpty()) {
        eRefCounter* found = NodeRefLinker::findNodes(eScene::current(), owner, name() + ".rootName",
                                                      rootName, &eGroup::typeInfo, nullptr, false, nullptr);
        if (found && found->isKindOf(&eGroup::typeInfo))
            root = static_cast<eGroup*>(found);
        else if (NodeRefLinker::mode() == NodeRefLinker::MODE_WARNING_BOX)
            errorf("no group '%s' was found", rootName.c_str());
    } else {
        root = sceneChild<eEnvironment>(ROOT_GROUP_NAME);
    }
    if (root)
        buildCopies(owner);
    return result;
}

void eAddFX::buildCopies(Actor*) {
    const std::int64_t before = getWorkingSetSize();
    for (int i = 0; i < numCopies; ++i) {
        eRef<Actor> copy;
        if (!fxArName.isEmpty()) {
            eRef<eRefCounter> loaded;
            try {
                // A missing file becomes a null result, so it ends in the same error as an archive
                // whose root is not an Actor.
                loaded = theFactory.getUnique(fxArName.c_str(), loadFxProxy);
            } catch (const eFileNotFoundException&) {
                loaded = nullptr;
            }
            if (!loaded || !loaded->isKindOf(&Actor::typeInfo))
                errorf("there must be Actor inside '%s'", fxArName.c_str());
            copy = static_cast<Actor*>(loaded.get());
            if (!scriptName.isEmpty())
                copy->setDefName(scriptName);
        } else {
            copy = new Actor;
        }
        if (!nodeName.isEmpty())
            copy->setName(nodeName);
        root->attachChild(copy.get());
        loadProxyObjects(copy.get(), 0xFFFFFFFFu, 1);
        removeALBoxes(copy.get(), false);
        copy->registerObject();
        copy->setFlags(COPY_FLAG, true);
        // A copy has to leave this loop disabled, because firstFreeCopy takes a disabled copy as
        // free.
        copy->setFlags(eNode::ENABLED | eNode::RESTART_ENABLED, false);
        copy->setEnabled(false);
        copy->setFlags(eNode::UPDATE, true);
        // This reference keeps the copy alive while prepareCopy has it detached from every parent.
        copies.pushRef(copy);
    }
    setMemoryUsed(std::int32_t(getWorkingSetSize() - before));
}

void eAddFX::end(Actor* owner, State* state) {
    copies.clear();
    Gadget::end(owner, state);
}

// Detaching and disabling every copy also cuts short the effects still playing, so the whole pool
// is free afterwards.
void eAddFX::restartSession() {
    for (const eRef<Actor>& copy : copies)
        prepareCopy(copy.get());
}

// Answers the first disabled copy in build order. It reserves nothing: the copy counts as free
// until placeCopy enables it, so a caller must finish its play before it asks again.
Actor* eAddFX::firstFreeCopy() const {
    for (const eRef<Actor>& copy : copies)
        if (!copy->isEnabled())
            return copy.get();
    return nullptr;
}

// Takes the copy off its last parent and back to its initial state, so that a reused copy starts
// like a new one. Disabling comes last: whatever the restore and the launch do to the enabled
// flag, the copy ends parked until placeCopy enables it.
void eAddFX::prepareCopy(Actor* copy) {
    copy->detach();
    copy->restoreInitialState(copy->animation());
    launchScene(copy);
    copy->setEnabled(false);
}

void eAddFX::placeCopy(Actor* copy, const eSRP& srp) {
    // Enabling marks the copy as busy, so it has to happen before the early return below.
    copy->setEnabled(true);
    // With applyPlaySRP off the copy plays with the placement its reset gave it, under the parent
    // it was just attached to.
    if (!applyPlaySRP)
        return;
    eSRP placed = srp;
    copy->setSRP(placed);
    if (ignoreScale) {
        placed.scale = 1.0f;
        copy->setSRP(placed);
    }
    copy->setWorldSRP(srp);
}

void eAddFX::playAtSRP(const eSRP& srp) {
    Actor* copy = firstFreeCopy();
    if (!copy)
        return;
    prepareCopy(copy);
    // Copies are built only once root is set, so a free copy implies a root.
    root->attachChild(copy);
    placeCopy(copy, srp);
}

// Hangs the copy under the node itself and not under root, so it belongs to the node's subtree
// while it plays.
Actor* eAddFX::attachAndPlayAtNode(eTransform* node) {
    Actor* copy = node ? firstFreeCopy() : nullptr;
    if (!copy)
        return nullptr;
    prepareCopy(copy);
    node->attachChild(copy);
    placeCopy(copy, eSRP::identity());
    return copy;
}

// Reads the node's world placement once and hangs the copy under root, so the effect stays behind
// when the node moves on. reparentToNode can tie it to a node later.
Actor* eAddFX::playAtNode(eTransform* node) {
    Actor* copy = node ? firstFreeCopy() : nullptr;
    if (!copy)
        return nullptr;
    prepareCopy(copy);
    root->attachChild(copy);
    placeCopy(copy, node->getWorldSRP());
    return copy;
}

Actor* eAddFX::playAtGround(eTransform* node, eNode* collider) {
    Actor* copy = node && collider ? firstFreeCopy() : nullptr;
    if (!copy)
        return nullptr;
    prepareCopy(copy);
    const ePoint3& at = node->getWorldSRP().position;
    // Starts as the node's own position, which is therefore what gets used if the trace writes no
    // result.
    ePoint3 ground = at;
    eGroundTest::findGround(ground, at.x, at.y, at.z, GROUND_RISE, collider, GROUND_KIND);
    root->attachChild(copy);
    // Just the position comes from the trace; the node's rotation and scale are left out.
    placeCopy(copy, eSRP(1.0f, eQuat::identity(), ground));
    return copy;
}

// Moves a copy that already hangs somewhere else. A detached copy is parked and is left alone, and
// one already under the node is not attached again.
void eAddFX::reparentToNode(eTransform* node, Actor* copy) {
    if (node && copy && copy->getParent() && copy->getParent() != node)
        node->attachChild(copy);
}

// Stops the effect at once and makes the copy free, so the very next play may hand it out again.
void eAddFX::disableTarget(Actor* copy) {
    if (!copy)
        return;
    copy->setEnabled(false);
    copy->detach();
}

// Asks the copy to finish by itself. It stays busy until something disables it, unlike after
// disableTarget.
void eAddFX::finishTarget(Actor* copy) {
    if (copy)
        sendMsg(copy, "finish");
}

// Uses the same flag as firstFreeCopy. The answer concerns the copy and not one particular play: a
// script that kept the pointer gets true again once the copy is reused for another effect.
bool eAddFX::isActive(Actor* copy) {
    return copy && copy->isEnabled();
}

int eAddFX::meta(eObject* object, eMsg* msg) {
    using F = eAddFX;
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        // The last argument of each property equals the field's initial value in the class; keep
        // the two alike when changing either.
        e->enumIntProp("numCopies", propertyOffset(&F::numCopies), 1);
        e->enumStringProp("fxArName", propertyOffset(&F::fxArName), "");
        e->enumStringProp("rootName", propertyOffset(&F::rootName), "");
        e->enumStringProp("nodeName", propertyOffset(&F::nodeName), "");
        e->enumStringProp("scriptName", propertyOffset(&F::scriptName), "");
        e->enumBoolProp("applyPlaySRP", propertyOffset(&F::applyPlaySRP), true);
        e->enumBoolProp("ignoreScale", propertyOffset(&F::ignoreScale), false);
        enumNativeMethod<F>(e, "attachAndPlayAtNode", &F::attachAndPlayAtNode, ST_ACTOR, {ST_NODE});
        enumNativeMethod<F>(e, "playAtNode", &F::playAtNode, ST_ACTOR, {ST_NODE});
        enumNativeMethod<F>(e, "playAtGround", &F::playAtGround, ST_ACTOR, {ST_NODE, ST_NODE});
        enumNativeMethod<F>(e, "reparentToNode", &F::reparentToNode, ST_VOID, {ST_NODE, ST_ACTOR});
        enumNativeMethod<F>(e, "disableTarget", &F::disableTarget, ST_VOID, {ST_ACTOR});
        enumNativeMethod<F>(e, "finishTarget", &F::finishTarget, ST_VOID, {ST_ACTOR});
        enumNativeMethod<F>(e, "isActive", &F::isActive, ST_BOOL, {ST_ACTOR});
    }
    // Reached after the enumeration as well, so the base class can add its own members.
    return eInstanceContainer::typeInfo.handler()(object, msg);
}

eParticleManager::eParticleManager() {
    ++theLiveManagers;
}

eParticleManager::~eParticleManager() {
    --theLiveManagers;
}

std::int32_t eParticleManager::liveCount() noexcept {
    return theLiveManagers;
}

// Owner clones share this one pool, so they also share next and can take over each other's
// emitters.
eObject* eParticleManager::clone(eCloner&) {
    return this;
}

Actor* eParticleManager::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // The emitters are kept between states, so entering the state again costs no load.
    if (initialised)
        return result;
    // Holders are made per entry, so world-space mode needs at least one for "attachTo" to use.
    if (attachToSceneRoot && maxNumParticles < 1) {
        warningf("eParticleManager: maxNumParticles %d below 1 in world space, 1 used", maxNumParticles);
        maxNumParticles = 1;
    }
    const std::int64_t before = getWorkingSetSize();
    eRef<eRefCounter> loaded;
    try {
        loaded = theFactory.getUnique(particleName.c_str(), loadGroupFromFile);
    } catch (const eFileNotFoundException&) {
        loaded = nullptr;
    }
    // A missing file and an archive with another root class both end here, since the pool can
    // restart nothing but emitters.
    if (!loaded || !loaded->isKindOf(&eParticleEmiter::typeInfo))
        eErrorfAt(eErrorSite{"ParticleManager", __LINE__},
                  "Particle manager support only eParticleEmiter class. %s is not such class ! ",
                  particleName.c_str());
    eRef<eParticleEmiter> effect(static_cast<eParticleEmiter*>(loaded.get()));
    emitters.clear();
    holders.clear();
    // Clones and the loaded emitter go through the same preparation, so any entry of the pool can
    // stand in for another.
    auto keep = [this](const eRef<eParticleEmiter>& copy) {
        beginScene(copy.get());
        prepareSceneForDrawing(copy.get());
        copy->setFlags(eNode::TRANSIENT, true);
        emitters.pushRef(copy);
    };
    // The loaded emitter is itself the last entry, so one clone fewer is made: 3 gives two clones
    // plus the original, while 0 or 1 gives just the original. Cloning comes before keep(effect),
    // so the source has not been begun when it is copied.
    for (int i = 0; i + 1 < maxNumParticles; ++i) {
        eCloner cloner;
        keep(eRef<eParticleEmiter>(static_cast<eParticleEmiter*>(cloner.clone(effect.get()))));
    }
    keep(effect);
    next = 0;
    initialised = true;
    if (attachToSceneRoot) {
        holderGroup = sceneChild<eGroup>(HOLDER_GROUP_NAME);
        // Here maxNumParticles is at least 1 and equals the number of emitters, so emitters[i] is
        // in range. With managerUpdate the emitters hang under the group directly; otherwise each
        // gets a holder of the same index.
        for (int i = 0; i < maxNumParticles && holderGroup; ++i) {
            if (managerUpdate) {
                holderGroup->attachChild(emitters[i].get());
            } else {
                eRef<eTransform> holder(new eTransform);
                holder->setName(eString("$pmt"));
                holders.pushRef(holder);
                holderGroup->attachChild(holder.get());
            }
        }
    }
    setMemoryUsed(std::int32_t(getWorkingSetSize() - before));
    return result;
}

// Takes the emitter at next even if it is still playing, binds it to the group in one of three
// ways, then restarts it and moves next on.
void eParticleManager::attachTo(eGroup* group, eObject* sender) {
    if (!group || emitters.isEmpty())
        return;
    eParticleEmiter* e = emitters[next].get();
    if (!attachToSceneRoot) {
        if (managerUpdate)
            eErrorfAt(eErrorSite{"ParticleManager", __LINE__},
                      "_managerUpdate can be used only with attachToSceenRoot == true \n");
        group->attachChild(e);
    } else if (managerUpdate) {
        eNode* guard = sender && sender->isKindOf(&eNode::typeInfo) ? static_cast<eNode*>(sender) : nullptr;
        e->setFollow(group, guard, offset);
        e->setEnabled(true);
    } else {
        // There are no holders if begin found no current scene. The request is then dropped and
        // next stays where it was.
        if (next >= holders.count())
            return;
        eTransform* holder = holders[next].get();
        // A group that is not a transform has no placement to read, so the effect goes to the
        // origin plus offset.
        eSRP target = eSRP::identity();
        eQuat worldRotation = eQuat::identity();
        if (group->isKindOf(&eTransform::typeInfo)) {
            auto* t = static_cast<eTransform*>(group);
            target = getSRPToActor(t);
            worldRotation = t->getWorldSRP().rotation;
        }
        eSRP placed = holder->getLocalSRP();
        // The offset is turned by the group's world rotation even when ignoreRotation is set. With
        // the target at (100, 0, 0), an offset of (10, 0, 0) and a half turn about z, the holder
        // lands at (90, 0, 0).
        placed.position = target.position + worldRotation.rotate(offset);
        // The scale is the manager's own; the group's scale is not passed on.
        placed.scale = scale;
        placed.rotation = ignoreRotation ? eQuat::identity() : target.rotation;
        holder->setEnabled(true);
        holder->setSRP(placed);
        holder->markBoundDirty();
        holder->attachChild(e);
    }
    e->setStopped(false);
    e->restartThenPlay();
    // With three emitters the turns run 0, 1, 2, 0, so the fourth request reuses the first
    // emitter.
    next = (next + 1) % emitters.count();
}

// Ends emission but leaves the emitters attached and next unchanged, so the pool can go on serving
// requests.
void eParticleManager::killAll() {
    for (const eRef<eParticleEmiter>& e : emitters)
        e->finishEmit();
}

// Undoes what attachTo did in the same mode: detaches emitters from their groups, or switches off
// the holders, or switches off the following emitters. The next attachTo attaches or enables its
// entry again.
void eParticleManager::restart() {
    if (!attachToSceneRoot) {
        for (const eRef<eParticleEmiter>& e : emitters)
            if (e->getParent())
                e->detach();
    } else if (!managerUpdate) {
        for (int i = 0; i < maxNumParticles && i < holders.count(); ++i)
            holders[i]->setFlags(eNode::ENABLED | eNode::RESTART_ENABLED, false);
    } else {
        for (const eRef<eParticleEmiter>& e : emitters)
            e->setFlags(eNode::ENABLED | eNode::RESTART_ENABLED, false);
    }
}

int eParticleManager::meta(eObject* object, eMsg* msg) {
    using F = eParticleManager;
    const eString& name = msg->name();
    auto* self = static_cast<F*>(object);
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumMessage("attachTo", &eGroup::typeInfo);
        e->enumMessage("killAll", nullptr);
        e->enumIntProp("maxNumParticles", propertyOffset(&F::maxNumParticles), 3);
        e->enumStringProp("particleName", propertyOffset(&F::particleName), "");
        e->enumBoolProp("attachToSceneRoot", propertyOffset(&F::attachToSceneRoot), false);
        e->enumBoolProp("ignoreRotation", propertyOffset(&F::ignoreRotation), false);
        e->enumBoolProp("managerUpdate", propertyOffset(&F::managerUpdate), false);
        // The byte offsets 0, 4 and 8 need ePoint3 to be three floats in a row.
        e->enumFloatProp("offset.x", propertyOffset(&F::offset) + 0, 0.0f);
        e->enumFloatProp("offset.y", propertyOffset(&F::offset) + 4, 0.0f);
        e->enumFloatProp("offset.z", propertyOffset(&F::offset) + 8, 0.0f);
        e->enumFloatProp("scale", propertyOffset(&F::scale), 1.0f);
    } else if (self) {
        if (name == "attachTo") {
            // The hero's effects come through the replicator, so its own script's request is dropped.
            Actor* hero = runtimeLink().currentHero();
            if (hero && self->owner() == hero && !RplReader::isReplaying())
                return 1;
            eRefCounter* target =
                msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
            // A target that is missing or not a group is ignored, yet the message still counts as
            // handled.
            if (target && target->isKindOf(&eGroup::typeInfo))
                self->attachTo(static_cast<eGroup*>(target), msg->sender());
            return 1;
        }
        // Unlike "attachTo" and "traverse", this message goes on to the base handler.
        if (name == "killAll")
            self->killAll();
        if (name == "traverse" && msg->isKindOf(&eTraverseMsg::typeInfo)) {
            // Visits the pool's emitters directly, so those without a parent are reached too.
            if (eTraverseAction2* action = static_cast<eTraverseMsg*>(msg)->action)
                for (const eRef<eParticleEmiter>& e : self->emitters)
                    e->traverse(*action);
            return 1;
        }
    }
    return eInstanceContainer::typeInfo.handler()(object, msg);
}
