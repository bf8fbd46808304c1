/*
 * Scrolls a texture by an actor's clock. begin makes one controller bound to the owner, and the
 * two script methods pass through install, which finds the mesh's texture transform and hands it
 * that controller for the U or V offset. From then on each evaluation reads the actor's outer time
 * afresh. The gadget must have begun before a script installs, because the controller does not
 * exist earlier; U and V share the same one.
 */
#include "game/rules/actor_time_tex_transform.h"

#include "engine/material/material.h"
#include "engine/material/texture.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

E_TABLE_CLASS_RECORD(eActorTimeTexTransformCtrl, eCtrl<float>, eCreate<eActorTimeTexTransformCtrl>,
                     noMsgHandler);
E_TABLE_CLASS_RECORD(eInstallActorTimeTexTransformCtrl, Gadget, eCreate<eInstallActorTimeTexTransformCtrl>,
                     eInstallActorTimeTexTransformCtrl::meta);

eActorTimeTexTransformCtrl::eActorTimeTexTransformCtrl(const eActorTimeTexTransformCtrl& source,
                                                       eCloner& cloner)
    : eCtrl<float>(source, cloner) {
    // findClone gives null when the actor was not cloned in the same operation; the copy then
    // follows the source's actor and runs on the same clock.
    eObject* clone = cloner.findClone(source._actor);
    _actor = clone ? static_cast<Actor*>(clone) : source._actor;
}

float eActorTimeTexTransformCtrl::value() const {
    return _actor ? _actor->animation()->outerTime() : 0.0f;
}

void eActorTimeTexTransformCtrl::serialize(Archive& archive) {
    eCtrl<float>::serialize(archive);
    archive.serializeObject(_actor);
}

namespace {

using I = eInstallActorTimeTexTransformCtrl;

void declare(eEnumMsg* e) {
    enumNativeMethod<I>(e, "installUCtrl", &I::installUCtrl, ST_VOID, {ST_NODE});
    enumNativeMethod<I>(e, "installVCtrl", &I::installVCtrl, ST_VOID, {ST_NODE});
}

} // namespace

eInstallActorTimeTexTransformCtrl::eInstallActorTimeTexTransformCtrl() = default;

eInstallActorTimeTexTransformCtrl::~eInstallActorTimeTexTransformCtrl() = default;

int eInstallActorTimeTexTransformCtrl::meta(eObject* object, eMsg* msg) {
    // After declaring its methods the message still goes on to Gadget's handler, so what the base
    // class does with it is kept.
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        declare(static_cast<eEnumMsg*>(msg));
    return Gadget::typeInfo.handler()(object, msg);
}

Actor* eInstallActorTimeTexTransformCtrl::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    // The controller keeps a plain pointer to the owner and does not hold it alive.
    _ctrl = new eActorTimeTexTransformCtrl(owner);
    return result;
}

eTexTransform* eInstallActorTimeTexTransformCtrl::transformOf(eNode* node) {
    const char* name = node->getName().c_str();
    // Each check guards the step after it: the type before the cast, then the material, the layer
    // and the transform. errorf must not return, or the next line would use a bad pointer.
    if (!node->isKindOf(&eTriMesh::typeInfo))
        errorf("'%s' - need eTriMesh, got %s.", name, node->getTypeInfo()->name());
    eMaterial* material = static_cast<eTriMesh*>(node)->getMaterial();
    if (!material)
        errorf("No material assigned to eTriMesh '%s'.", name);
    // The count is tested first, so layers[0] is not read from an empty list.
    if (material->layers.count() == 0 || !material->layers[0])
        errorf("No diffuse map in material assigned to eTriMesh '%s'.", name);
    eTexTransform* transform = material->layers[0]->transform;
    if (!transform)
        errorf("Need animated UV Transform (eTexTransform) in material assigned to eTriMesh '%s'.", name);
    return transform;
}

void eInstallActorTimeTexTransformCtrl::install(eNode* node, int channel) {
    eTexTransform* transform = nullptr;
    if (node) {
        transform = transformOf(node);
    } else {
        // Held by the gadget so that the transform outlives this call. A further call without a
        // node replaces it.
        _unused = new eTexTransform;
        transform = _unused;
    }
    transform->setController(eTexTransform::Channel(channel), _ctrl.get());
}

void eInstallActorTimeTexTransformCtrl::installUCtrl(eNode* node) {
    install(node, eTexTransform::OFFSET_U);
}

void eInstallActorTimeTexTransformCtrl::installVCtrl(eNode* node) {
    install(node, eTexTransform::OFFSET_V);
}
