/*
 * Loads a model by name when the gadget begins, hangs it into the scene and takes it out again at
 * the end. The model goes under the level's shared root group, beside the owner in place of a
 * bone, or under a named node, in that order of precedence. The fields model, target and
 * combineSource carry the result of begin into update, restart and the message handler. Begin can
 * return without a model, so the later methods test for one first.
 */
#include "gadgets/items/add_power_up.h"

#include "engine/anim/multi_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/app/application.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/observer.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/world/al_box.h"
#include "io/resource_cache.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/actor_loading.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/state.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <iostream>

E_TABLE_CLASS_RECORD(eAddPowerUp, Gadget, eCreate<eAddPowerUp>, eAddPowerUp::meta);

namespace {

// The world scale the model must cancel to keep its own size under node. A node with no transform
// above it has no scale to cancel, so the model keeps scale 1 there.
float inheritedScale(eNode* node) {
    eTransform* above = node ? node->getParentTransform() : nullptr;
    const float scale = above ? above->getWorldSRP().scale : 1.0f;
    // A zero scale is replaced by 1 because the caller divides by the result.
    return scale != 0.0f ? scale : 1.0f;
}

// Local, world and initial placement are written together, so they agree without waiting for a
// scene update.
void place(ePivot* model, const eSRP& srp) {
    model->setSRP(srp);
    model->setWorldSRP(srp);
    model->setInitialSRP(srp);
}

// Null for a message without an object; callers must also check the type of what they get.
eRefCounter* refArgument(eMsg* msg) {
    return msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
}

} // namespace

eAddPowerUp::eAddPowerUp() = default;
eAddPowerUp::~eAddPowerUp() = default;

// The callback begin hands to the factory. The result takes its own reference before the local one
// goes away, and stays null if no actor was created, which begin then reports.
void eAddPowerUp::loadModel(eRef<eRefCounter>& result, const char* name) {
    eRef<eNode> node;
    createActor(node, name);
    result = node.get();
}

Actor* eAddPowerUp::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    billboarding = false;
    // The properties come from the given state, or from the owner's script when the gadget has no
    // state.
    const State* declaring = state ? state : static_cast<const State*>(owner ? owner->script() : nullptr);
    if (declaring && owner) {
        nodeName = declaring->getGadgetProperty(owner, this, "nodeName", nodeName);
        powerUpName = declaring->getGadgetProperty(owner, this, "powerUpName", powerUpName);
    }
    // Without a model name the gadget stays idle: begin returns normally and model is not set.
    if (powerUpName.isEmpty()) {
        std::cout << "b: nodeName or powerUpName not initialized correctly"
                  << "Actor: " << (owner ? owner->getName().c_str() : "") << '\n';
        return result;
    }
    if (!owner)
        errorf("Not such node '%s'", nodeName.c_str());

    // An empty node name means the owner itself. A node that is not a group counts as not found,
    // since it could not take the model as a child.
    eNode* found = nodeName.isEmpty() ? owner : owner->findNode(nodeName);
    target = found && found->isKindOf(&eGroup::typeInfo) ? static_cast<eGroup*>(found) : nullptr;
    // The scene root mode does without a target, so a missing node is an error in the other two
    // modes.
    if (!target && !attachToSceneRoot)
        errorf("Not such node '%s'", nodeName.c_str());

    // Loading an archive makes its scene the current one; the model belongs to the level's.
    eScene* level = eScene::current();
    eRef<eRefCounter> loaded = theFactory.getUnique(powerUpName.c_str(), loadModel);
    eScene::setCurrent(level);
    // The type is checked here because the cast below is static. The level's scene is already
    // current again when a failure is reported.
    if (!loaded || !loaded->isKindOf(&ePivot::typeInfo))
        errorf("cannot load the power-up '%s'", powerUpName.c_str());
    model = static_cast<ePivot*>(loaded.get());
    loadProxyObjects(model.get(), 0xFFFFFFFFu, 1);

    if (attachToSceneRoot)
        attachUnderSceneRoot();
    else if (reattachToParentSpace)
        reparent(owner);
    else {
        placeUnderTarget();
        model->registerObject();
        model->setName(eString(MODEL_NAME));
        target->attachChild(model.get(), -1);
    }
    return result;
}

// A parent scale of 2 gives the model a local scale of 0.5. Shared by begin and restart, so a
// restarted model gets the same placement as a new one.
void eAddPowerUp::placeUnderTarget() {
    place(model.get(),
          eSRP(1.0f / inheritedScale(target.get()), eQuat::identity(), ePoint3(0.0f, 0.0f, 0.0f)));
}

void eAddPowerUp::attachUnderSceneRoot() {
    model->registerObject();
    eScene* scene = eScene::current();
    if (!scene)
        errorf("no current scene for '%s'", ROOT_GROUP_NAME);
    // An existing group of this name is reused, so several power-ups share one. A node of that
    // name that is not a group is passed over and a new group is made. The end method removes the
    // model and leaves the group.
    eNode* existing = scene->findChild(eString(ROOT_GROUP_NAME));
    if (existing && existing->isKindOf(&eGroup::typeInfo)) {
        rootGroup = static_cast<eGroup*>(existing);
    } else {
        rootGroup = new eGroup(eString(ROOT_GROUP_NAME));
        eNode* xref = scene->findChild(eString("$XRefEnv"));
        scene->attachChild(rootGroup, xref ? scene->indexOfChild(xref) - 1 : -2);
    }
    place(model.get(), eSRP::identity());
    rootGroup->attachChild(model.get(), -1);
    // A reused group may have been disabled in the meantime.
    rootGroup->setEnabled(true);
}

// Puts the model beside the owner, in the parent's space, and lets it follow the bone by sharing
// the bone's curves. The bone's world placement and controller have to be read before the bone is
// detached near the end.
void eAddPowerUp::reparent(Actor* owner) {
    if (!target->isKindOf(&eTransform::typeInfo))
        errorf("node : '%s' is not transform.", target->getName().c_str());
    auto* bone = static_cast<eTransform*>(target.get());
    eGroup* parent = owner->getParent();
    if (!parent)
        errorf("node : '%s' has no parent space.", owner->getName().c_str());
    // Read first, since attaching the model and regrouping the owner change the order of the
    // children.
    const int index = parent->indexOfChild(owner);

    // The space the model will live in: the parent's own if it is a transform, otherwise that of
    // the nearest transform above it, otherwise the world.
    eSRP base = eSRP::identity();
    if (parent->isKindOf(&eTransform::typeInfo))
        base = static_cast<eTransform*>(parent)->getWorldSRP();
    else if (eTransform* above = parent->getParentTransform())
        base = above->getWorldSRP();
    const eSRP& boneWorld = bone->getWorldSRP();
    // Takes the bone's position but not its rotation; the bone's scale is used on request,
    // otherwise 1.
    const eSRP world(useXformScale ? boneWorld.scale : 1.0f, eQuat::identity(), boneWorld.position);
    model->setWorldSRP(world);
    // The same placement expressed relative to the parent's space, and kept as the initial one as
    // well.
    model->setSRP(world.mulInverse(base));
    model->setInitialSRP(model->getLocalSRP());

    eCtrl<eSRP>* ctrl = bone->getSRPCtrl();
    // Of several tracks the first is used and the others are just reported. An empty multi
    // controller leaves null, and the model then stays without a controller and without a warning.
    if (ctrl && ctrl->isKindOf(&eSRPMultiCtrl::typeInfo)) {
        auto* multi = static_cast<eSRPMultiCtrl*>(ctrl);
        if (multi->childCount() > 1)
            warningf("More than one track in multiCtrl : %d.", multi->childCount());
        ctrl = multi->childCount() > 0 ? multi->child(0) : nullptr;
    }
    if (ctrl && ctrl->isKindOf(&eSRPCombineCtrl::typeInfo)) {
        auto* keys = static_cast<eSRPCombineCtrl*>(ctrl);
        // The model runs the bone's own key curves, so it moves with the bone without being under it.
        model->setSRPCtrl(new eSRPCombineCtrl(keys->scale(), keys->rotation(), keys->position()));
        model->setFlags(eNode::CTRL_COMBINE, true);
        // Remembered so that update can read the bone's animated scale while billboarding.
        combineSource = keys;
    } else if (ctrl) {
        warningf("reattachToParentSpace : unsupported controler : '%s'", ctrl->getTypeInfo()->name());
    }

    model->setName(eString(MODEL_NAME));
    parent->attachChild(model.get(), index + 1);
    beginScene(model.get());
    model->restoreInitialState(owner->animation());
    // The model now stands in for the bone. Target still refers to the bone, and
    // groupCollisionBoxes reads its box next.
    bone->detach();
    groupCollisionBoxes(owner, parent, index);
}

void eAddPowerUp::groupCollisionBoxes(Actor* owner, eGroup* parent, int index) {
    // Runs after the bone was detached, so a bone directly under the owner no longer counts. An
    // owner with other children keeps its boxes as they are.
    if (owner->childCount() > 0)
        return;
    const eString name = eString("#albox of ") + owner->getName();
    eGroup* group = nullptr;
    // Climbs through the ancestors that carry a box, looking for a group made for this owner
    // earlier. If one is found it is reused with its box unchanged, and no second group is nested
    // inside it.
    for (eNode* up = findParentWithALBox(owner->getParent()); up; up = findParentWithALBox(up->getParent()))
        if (up->getName() == name && up->isKindOf(&eGroup::typeInfo)) {
            group = static_cast<eGroup*>(up);
            break;
        }
    if (!group) {
        eALBox* boneBox = target->getALBox();
        if (!boneBox)
            errorf("target[%s]\"%s\" has no ALBox.", nodeName.c_str(), target->getName().c_str());
        // Becomes one box around both the bone's and the owner's. Along one axis, 0 to 10 merged
        // with -5 to 4 gives -5 to 10. The owner then gives up its own box, as the group carries
        // the merged one.
        eBox3 box = boneBox->getBox();
        if (eALBox* own = owner->getALBox()) {
            box.merge(own->getBox());
            owner->setALBox(nullptr);
        }
        group = new eGroup(name);
        parent->attachChild(group, index + 1);
        const float bounds[6] = {box.minimum.x, box.minimum.y, box.minimum.z,
                                 box.maximum.x, box.maximum.y, box.maximum.z};
        group->setALBox(new eALBox(group, bounds));
    }
    owner->setFlags(eNode::UPDATE, true);
    group->attachChild(owner, -1);
    parent->attachChild(model.get(), 0);
    model->setALBox(nullptr);
}

// Turns a reparented model to the camera while billboarding is on; in the other two modes the
// switch has no effect.
void eAddPowerUp::update(eAnimate*) {
    if (!model || !reattachToParentSpace || !billboarding)
        return;
    eObserver* camera = theApplication ? theApplication->observer.get() : nullptr;
    if (!camera)
        return;
    const eQuat facing = camera->getWorldSRP().rotation;
    // Position and scale are kept and just the rotation is replaced by the camera's.
    eSRP world = model->getWorldSRP();
    world.rotation = facing;
    model->setWorldSRP(world);
    eSRP local = model->getLocalSRP();
    eTransform* above = model->getParentTransform();
    // The parent's world rotation is taken out, so that combined with the parent the model ends up
    // with the camera's rotation.
    local.rotation = above ? eQuat::mulConjugate(facing, above->getWorldSRP().rotation) : facing;
    local.rotation.normalize();
    // Writing the local placement also writes a scale, so the animated one is fetched from the
    // bone's curves; otherwise the scale would stay at its last value.
    if (combineSource)
        local.scale = combineSource->evaluate(*model->animation()).scale;
    model->setSRP(local);
    model->markBoundDirty();
}

// Freezes the model where it is. The world placement becomes the local one and inheritance is
// switched off, so the parent's later motion no longer carries it, though it remains a child. The
// scale is set to 1. In the named-node mode restart undoes this.
void eAddPowerUp::detachModel() {
    if (!model)
        return;
    eSRP world = model->getWorldSRP();
    world.scale = 1.0f;
    model->setSRP(world);
    model->setFlags(eNode::INHERIT_SRP, false);
    model->markBoundDirty();
}

void eAddPowerUp::enableAtXform(eTransform* at) {
    if (!model || !at)
        return;
    const eSRP srp(1.0f, eQuat::identity(), at->getWorldSRP().position);
    model->setSRP(srp);
    model->setWorldSRP(srp);
    // Sent after the move, so whatever the message starts finds the model at its new position.
    sendMsg(model.get(), "startActivity");
}

bool eAddPowerUp::isTargetVisible() const {
    return model && model->isEnabled() && model->isVisible();
}

// Returns the loaded model if it is an actor, and not the node held in the target field.
Actor* eAddPowerUp::getTarget() {
    return model && model->isKindOf(&Actor::typeInfo) ? static_cast<Actor*>(model.get()) : nullptr;
}

void eAddPowerUp::end(Actor* owner, State* state) {
    if (model) {
        model->unregisterObject();
        model->detach();
        model = nullptr;
    }
    // A bone taken out by reparent stays referenced here after the end.
    if (!reattachToParentSpace)
        target = nullptr;
    combineSource = nullptr;
    Gadget::end(owner, state);
}

void eAddPowerUp::restart() {
    Gadget::restart();
    // Applies to a model under a named node: inheritance comes back after a detach, and the model
    // returns to its starting placement under the target. In the other two modes just the
    // billboarding is reset.
    if (!reattachToParentSpace && !attachToSceneRoot && model && target) {
        model->setFlags(eNode::INHERIT_SRP, true);
        placeUnderTarget();
        target->attachChild(model.get(), -1);
        model->restoreInitialState(model->animation());
    }
    billboarding = false;
}

bool eAddPowerUp::status(const eString& name, eObject* argument) {
    if (name == "isTargetVisible")
        return isTargetVisible();
    return Gadget::status(name, argument);
}

int eAddPowerUp::meta(eObject* object, eMsg* msg) {
    using A = eAddPowerUp;
    const eString& name = msg->name();
    // Null for a missing object or one of another type; such messages go to the base handler,
    // apart from enum, which needs no object.
    auto* self = object && object->isKindOf(&A::typeInfo) ? static_cast<A*>(object) : nullptr;
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        // The two names are declared with -1 in place of a member offset; begin fetches them
        // through getGadgetProperty.
        e->enumStringProp("nodeName", -1, nullptr);
        e->enumStringProp("powerUpName", -1, nullptr);
        e->enumBoolProp("reattachToParentSpace", propertyOffset(&A::reattachToParentSpace), false);
        e->enumBoolProp("useXformScale", propertyOffset(&A::useXformScale), false);
        e->enumBoolProp("attachToSceneRoot", propertyOffset(&A::attachToSceneRoot), false);
        for (const char* m : {"detach", "enableBillboarding", "disableBillboarding"})
            e->enumMessage(m, nullptr);
        e->enumMessage("forward", &eString2::typeInfo);
        e->enumMessage("enableAtXform", &eTransform::typeInfo);
        e->enumStatus("isTargetVisible", nullptr);
        enumNativeMethod<A>(e, "getTarget", &A::getTarget, ST_ACTOR, {});
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (!self)
        return Gadget::typeInfo.handler()(object, msg);
    if (name == "detach") {
        self->detachModel();
    } else if (name == "forward") {
        eRefCounter* text = refArgument(msg);
        if (self->model && text && text->isKindOf(&eString2::typeInfo)) {
            // The text is the name of the message to pass on to the model. It goes out through the
            // original sender if there is one, otherwise straight to the model's handler.
            eMsg plain(static_cast<eString2*>(text)->getValue());
            if (eObject* from = msg->sender())
                from->send(self->model.get(), &plain);
            else
                self->model->handleMsg(&plain);
        }
    } else if (name == "enableBillboarding" || name == "disableBillboarding") {
        self->billboarding = name == "enableBillboarding";
    } else if (name == "enableAtXform") {
        eRefCounter* at = refArgument(msg);
        // An argument of the wrong type becomes null, which enableAtXform ignores.
        self->enableAtXform(at && at->isKindOf(&eTransform::typeInfo) ? static_cast<eTransform*>(at)
                                                                      : nullptr);
    } else {
        return Gadget::typeInfo.handler()(object, msg);
    }
    // The messages handled above count as consumed even when there was no model to act on.
    return 1;
}
