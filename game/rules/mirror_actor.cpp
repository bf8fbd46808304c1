/*
 * Draws the owning actor again as a reflection. Between begin and end a draw proxy in the scene
 * points at this gadget, and its draw call sends the actor through a mirrored matrix.
 */
#include "game/rules/mirror_actor.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/scene_draw.h"
#include "lang/math/quat.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"

#include <numbers>

E_TABLE_CLASS_RECORD(eMirrorActor, Gadget, eCreate<eMirrorActor>, eMirrorActor::meta);

eMirrorActor::eMirrorActor() = default;

eMirrorActor::~eMirrorActor() {
    // Covers a gadget destroyed without end. The target is compared first so that a proxy already
    // pointed elsewhere keeps its new target.
    if (_proxy && _proxy->getTarget() == this)
        _proxy->setTarget(nullptr);
}

int eMirrorActor::meta(eObject* object, eMsg* msg) {
    return Gadget::typeInfo.handler()(object, msg);
}

Actor* eMirrorActor::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    _proxy = new eDrawProxy(this, false, false);
    _proxy->setDrawPassFlags(PROXY_DRAW_PASSES);
    _proxy->setName(eString("eMirrorActor drawProxy"));
    // Without an owner or a parent the proxy exists but hangs in no scene group.
    if (owner)
        if (eGroup* parent = owner->getParent())
            parent->attachChild(_proxy, parent->indexOfChild(owner) + 1);
    return result;
}

void eMirrorActor::end(Actor* owner, State* state) {
    if (_proxy && _proxy->getTarget() == this)
        _proxy->setTarget(nullptr);
    _proxy = nullptr;
    Gadget::end(owner, state);
}

eSRP eMirrorActor::mirrored(const eSRP& world) {
    // Only the yaw of the actor is used; other tilt is dropped. The half turn about y makes (1, 2,
    // 3) into (-1, 2, -3), and the negative scale makes that (1, -2, 3), a flip of y alone. A
    // position with y = 100 goes to 380.
    const float yaw = quatYaw(world.rotation);
    const eQuat rotation = eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, yaw) *
                           eQuat::fromAxisAngle(0.0f, 1.0f, 0.0f, std::numbers::pi_v<float>);
    const ePoint3& p = world.position;
    return eSRP(-world.scale, rotation, ePoint3(p.x, MIRROR_Y - p.y, p.z));
}

void eMirrorActor::draw(eSceneDraw& context) {
    Actor* actor = owner();
    if (!actor)
        return;
    // Mirroring reverses the winding of triangles, so culling is inverted for this draw and must
    // be set back afterwards.
    context.setInvertCulling(true);
    context.pushMatrix();
    // The mirrored transform is built from world values, so it must not be multiplied onto the
    // current matrix.
    context.loadBottomMatrix();
    context.multMatrix(mirrored(actor->getWorldSRP()));
    actor->draw(context);
    context.popMatrix();
    context.setInvertCulling(false);
}
