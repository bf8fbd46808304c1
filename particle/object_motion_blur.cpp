/*
 * Draws a motion-blur trail by replaying recorded world transforms on faded clones of a subtree.
 * begin picks the root, moves its children under one transform and clones that. onPostUpdate then
 * places the clones from the ring before it records the current transform, so a clone lags by at
 * least one update. The ring is emptied whenever the trail stops being shown, and end undoes what
 * begin built. Until begin has built something root is null, which is how onPostUpdate and end
 * know there is nothing to do.
 */
#include "particle/object_motion_blur.h"

#include "engine/material/material.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/geometry.h"
#include "engine/scene/nodes/scene_actions.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <cmath>
#include <cstdio>

E_TABLE_CLASS_RECORD(eOMB, Gadget, eCreate<eOMB>, eOMB::meta);

namespace {

// Opaque materials of the ghost copies blend, without the alpha test.
void blendOpaqueMaterials(eNode* node) {
    if (node->isKindOf(&eGeometry::typeInfo)) {
        auto* geometry = static_cast<eGeometry*>(node);
        eMaterial* material = geometry->getMaterial();
        if (material && material->getTranspMode() == eMaterial::TM_OPAQUE) {
            // The material is cloned first, because changing it in place would also change
            // whatever else uses it.
            eCloner cloner;
            eRef<eMaterial> copy(static_cast<eMaterial*>(cloner.clone(material)));
            copy->setTranspMode(eMaterial::TM_BLEND);
            copy->setAlphaTest(false);
            geometry->setMaterial(copy.get());
        }
    }
    if (node->isKindOf(&eGroup::typeInfo)) {
        auto* group = static_cast<eGroup*>(node);
        for (int i = 0; i < group->childCount(); ++i)
            blendOpaqueMaterials(group->child(i));
    }
}

// Moves every child of from under to, in order.
void moveChildren(eGroup* from, eGroup* to) {
    // Taking child 0 each time keeps the order. The two groups must differ, or the loop would
    // never end.
    while (from->childCount() > 0) {
        // The reference keeps the child alive between leaving one parent and joining the other.
        eRef<eNode> child(from->child(0));
        from->detachChild(child.get());
        to->attachChild(child.get());
    }
}

} // namespace

// Unregisters in case end has not run; the application would otherwise go on calling a destroyed
// object.
eOMB::~eOMB() {
    if (following && theApplication)
        theApplication->removePostUpdateCallback(this);
}

// An empty rootNode means the owner, or its only child if that is an environment. Otherwise the
// name is matched as a prefix, groups before geometries, and a geometry gets a wrapper group
// because the trail needs a root that can hold children.
void eOMB::findRoot(Actor* owner) {
    root = nullptr;
    wrapped = nullptr;
    if (rootNode.isEmpty()) {
        root = owner;
        if (owner->childCount() == 1 && owner->child(0)->isKindOf(&eEnvironment::typeInfo))
            root = static_cast<eGroup*>(owner->child(0));
        return;
    }
    if (eNode* group = findNodeByNameStartsWith(owner, rootNode, &eGroup::typeInfo)) {
        root = static_cast<eGroup*>(group);
        return;
    }
    eNode* geometry = findNodeByNameStartsWith(owner, rootNode, &eGeometry::typeInfo);
    if (!geometry)
        errorf("%s not found.", rootNode.c_str());
    eGroup* parent = geometry->getParent();
    eRef<eGroup> wrapper(new eGroup(eString("#omb_dummy_root")));
    wrapped = static_cast<eGeometry*>(geometry);
    if (parent) {
        // The index is read before detaching, so that the wrapper takes the geometry's exact place
        // among its siblings.
        const int index = parent->indexOfChild(geometry);
        parent->detachChild(geometry);
        parent->attachChild(wrapper.get(), index);
    }
    wrapper->attachChild(geometry);
    root = wrapper;
}

Actor* eOMB::begin(Actor* owner, State* state) {
    Gadget::begin(owner, state);
    // Leaving before root is set means that end has nothing to undo and no callback is registered.
    if (numSteps <= 1 || !owner)
        return owner;
    if (numSteps > MAX_STEPS)
        errorf("_numSteps out of range [1..%i]", MAX_STEPS);
    findRoot(owner);

    original = new eTransform(eString("#original"));
    moveChildren(root.get(), original.get());

    eCloner cloner;
    // The pattern is hidden, stripped of collision and made blendable once; the ghosts are cloned
    // from it and so need no preparation of their own. It is never attached itself.
    eRef<eTransform> pattern(static_cast<eTransform*>(cloner.clone(original.get())));
    pattern->setVisible(false);
    turnCollisionOff(pattern.get(), false, false);
    blendOpaqueMaterials(pattern.get());
    copies.clear();
    for (int i = 1; i < numSteps; ++i) {
        eCloner copier;
        eRef<eTransform> ghost(static_cast<eTransform*>(copier.clone(pattern.get())));
        char name[32];
        std::snprintf(name, sizeof name, "#copy#%i", i);
        ghost->setName(name);
        root->attachChild(ghost.get());
        copies.push_back(ghost);
    }
    root->attachChild(original.get(), 0);

    ringCount = ringHead = 0;
    // The ghosts hang under root, so their local transforms are relative to root if it is a
    // transform, else to the nearest transform above it.
    frame = root->isKindOf(&eTransform::typeInfo) ? static_cast<eTransform*>(root.get())
                                                  : root->getParentTransform();
    reference = owner;
    // In slave mode the nearest actor above the owner decides through its item slot whether the
    // trail shows; without one it stays the owner.
    if (slaveMode)
        for (eTransform* up = owner->getParentTransform(); up; up = up->getParentTransform())
            if (up->isKindOf(&Actor::typeInfo)) {
                reference = static_cast<Actor*>(up);
                break;
            }
    if (theApplication && !following)
        theApplication->addPostUpdateCallback(this);
    following = 1;
    return owner;
}

void eOMB::end(Actor* owner, State* state) {
    if (root) {
        if (following && theApplication)
            theApplication->removePostUpdateCallback(this);
        following = 0;
        for (auto it = copies.rbegin(); it != copies.rend(); ++it)
            if ((*it)->getParent())
                (*it)->detach();
        copies.clear();
        if (original) {
            // The copies are already gone and original is detached next, so root ends up with just
            // its former children in their old order.
            moveChildren(original.get(), root.get());
            if (original->getParent())
                original->detach();
            original = nullptr;
        }
        if (wrapped) {
            eGroup* parent = root->getParent();
            eRef<eGeometry> geometry = wrapped;
            root->detachChild(geometry.get());
            if (parent) {
                // The geometry goes in at the wrapper's index, pushing the wrapper one place on,
                // and then the wrapper leaves.
                const int index = parent->indexOfChild(root.get());
                parent->attachChild(geometry.get(), index);
                root->detach();
            }
            wrapped = nullptr;
        }
        root = nullptr;
        frame = nullptr;
    }
    Gadget::end(owner, state);
}

void eOMB::clear() {
    // The old entries stay in the ring but are not read again, since ringCount says how many are
    // valid.
    ringCount = ringHead = 0;
    for (eRef<eTransform>& ghost : copies)
        ghost->setVisible(false);
}

void eOMB::restart() {
    Gadget::restart();
    clear();
    eScene* scene = eScene::current();
    masterAlpha.setTimeSource(scene ? scene->animation() : nullptr);
}

// For the first sample the local transforms are multiplied upwards until the owner, whose world
// transform completes the product. The walk also ends at an actor or plain pivot that does not
// inherit its parent's transform, as nothing above it contributes.
eSRP eOMB::originalWorld() const {
    if (ringCount > 0)
        return original->getWorldSRP();
    Actor* actor = owner();
    eSRP srp = original->getLocalSRP();
    for (eTransform* up = original->getParentTransform(); up; up = up->getParentTransform()) {
        if (up == actor) {
            srp = srp * actor->getWorldSRP();
            break;
        }
        srp = srp * up->getLocalSRP();
        const bool stops = up->isKindOf(&Actor::typeInfo) || up->getTypeInfo() == &ePivot::typeInfo;
        if (stops && !up->hasFlags(eNode::INHERIT_SRP))
            break;
    }
    return srp;
}

void eOMB::onPostUpdate() {
    Actor* actor = owner();
    if (!root || !original || !actor || numSteps <= 1)
        return;
    const int slots = numSteps - 1;
    const float a = masterAlpha.get();
    original->setAlpha(a);
    const bool shown = actor->hasFlags(eNode::VISIBLE | eNode::ENABLED) && a > 0.0f &&
                       !(reference && reference->itemSlot() == -2);
    if (!shown) {
        // Emptying the ring here makes a trail that reappears start afresh instead of stretching
        // back to where it was last seen.
        if (ringCount > 0)
            clear();
        return;
    }
    const int n = ringCount + 1;
    const eSRP frameWorld = frame ? frame->getWorldSRP() : eSRP::identity();
    for (int i = 1; i < n; ++i) {
        eTransform* ghost = copy(i);
        ghost->setVisible(true);
        // Copy 1 gets the oldest entry. With numSteps 4, ringHead 5 and ringCount 3, copies 1 to 3
        // read slots 2, 0 and 1, at strengths 1/4, 2/4 and 3/4.
        eSRP entry = ring[((ringHead - ringCount + i - 1) % slots + slots) % slots];
        const float t = float(i) / float(n);
        // The fourth root shrinks only the oldest copies noticeably: at t = 1/16 the scale is
        // still one half.
        if (useScale)
            entry.scale *= std::pow(t, 0.25f);
        ghost->setSRP(entry.mulInverse(frameWorld));
        ghost->setAlpha(t * a);
    }
    // Written after the copies are placed, because a full ring overwrites its oldest entry, which
    // copy 1 has just used.
    ring[ringHead % slots] = originalWorld();
    ++ringHead;
    if (ringCount < slots)
        ++ringCount;
}

int eOMB::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    auto* self = object && object->isKindOf(&eOMB::typeInfo) ? static_cast<eOMB*>(object) : nullptr;
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumIntProp("numSteps", propertyOffset(&eOMB::numSteps), 10);
        e->enumBoolProp("useScale", propertyOffset(&eOMB::useScale), false);
        e->enumBoolProp("slaveMode", propertyOffset(&eOMB::slaveMode), false);
        e->enumStringProp("rootNode", propertyOffset(&eOMB::rootNode), "");
        e->enumMessage("clear", nullptr);
        // The class can be enumerated without an object, so a temporary value stands in for
        // masterAlpha then.
        FloatValue probe;
        (self ? self->masterAlpha : probe)
            .blend(self, propertyOffset(&eOMB::masterAlpha), "masterAlpha", msg, 0.0f);
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (self && name == "clear") {
        self->clear();
        return 1;
    }
    if (self) {
        const int answer =
            self->masterAlpha.blend(self, propertyOffset(&eOMB::masterAlpha), "masterAlpha", msg, 0.0f);
        // An answer of -1 means that masterAlpha did not take the message, which then goes on to
        // Gadget.
        if (answer != -1)
            return answer;
    }
    return Gadget::typeInfo.handler()(object, msg);
}
