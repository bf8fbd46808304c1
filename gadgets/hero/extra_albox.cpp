#include "gadgets/hero/extra_albox.h"

#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "engine/world/al_box.h"
#include "engine/world/collision_mgr.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>

E_TABLE_CLASS_RECORD(eExtraAlbox, Gadget, eCreate<eExtraAlbox>, eExtraAlbox::meta);

eExtraAlbox::eExtraAlbox() = default;

eExtraAlbox::~eExtraAlbox() = default;

void eExtraAlbox::boundsAround(float bounds[6]) const {
    ePoint3 at = owner() ? owner()->getWorldSRP().position : ePoint3(0.0f, 0.0f, 0.0f);
    const float half[3] = {r, r, h};
    const float centre[3] = {at.x, at.y, at.z};
    for (int i = 0; i < 3; ++i) {
        bounds[i] = centre[i] - half[i];
        bounds[i + 3] = centre[i] + half[i];
    }
}

Actor* eExtraAlbox::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (!owner)
        return result;
    float bounds[6];
    boundsAround(bounds);
    _group = new eGroup(eString::format("$eExtraAlbox of %s", name().c_str()));
    new eALBox(_group.get(), bounds);
    owner->attachChild(_group.get());
    // Queries never collide with the box's own node: it only gathers colliders.
    _group->setNoCollideFlags(255);
    _group->setFlags(eNode::UPDATE, false);
    _group->setEnabled(false);
    if (eScene* scene = eScene::current()) {
        eRef<AxisListEntryRequest> request(new AxisListEntryRequest());
        request->owner = this;
        request->node = _group.get();
        std::copy(bounds, bounds + 6, request->bounds);
        scene->collisionMgr().addRequest(request.get());
    }
    return result;
}

void eExtraAlbox::end(Actor* owner, State* state) {
    if (_group)
        _group->detach();
    _group = nullptr;
    Gadget::end(owner, state);
}

void eExtraAlbox::update(eAnimate* animation) {
    Gadget::update(animation);
    if (eALBox* extra = box(); extra && owner())
        extra->setCenter(owner()->getWorldSRP().position);
}

void eExtraAlbox::restart() {
    Gadget::restart();
    eALBox* extra = box();
    if (!extra)
        return;
    float bounds[6];
    boundsAround(bounds);
    extra->setBounds(ePoint3(bounds[0], bounds[1], bounds[2]), ePoint3(bounds[3], bounds[4], bounds[5]));
}

eALBox* eExtraAlbox::box() const {
    return _group ? _group->getALBox() : nullptr;
}

int eExtraAlbox::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumFloatProp("r", propertyOffset(&eExtraAlbox::r), 350.0f);
        e->enumFloatProp("h", propertyOffset(&eExtraAlbox::h), 20000.0f);
    }
    return Gadget::typeInfo.handler()(object, msg);
}
