/*
 * Fits the actor's collision box to a geometry node by measuring the box once and resizing it
 * later. begin stores the halved offsets, and both update and restoreInitialSize derive their
 * smallest extents from them, so begin has to run first. atInitialSize records which of the two
 * sizes is in force, so the reset is done once and not on every frame without a usable node.
 */
#include "gadgets/actor/albox_rebuilder.h"

#include "engine/scene/core/transform.h"
#include "engine/scene/nodes/geometry.h"
#include "engine/world/al_box.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

#include <algorithm>
#include <cmath>

E_TABLE_CLASS_RECORD(eALBoxRebuilder, Gadget, eCreate<eALBoxRebuilder>, eALBoxRebuilder::meta);

Actor* eALBoxRebuilder::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    eALBox* box = owner ? owner->getALBox() : nullptr;
    if (!box) {
        continuableErrorf("no albox in actor. eALBoxRebuilder is not needed here.");
        return result;
    }
    ePoint3 at = owner->getWorldSRP().position;
    eBox3 bounds = box->getBox();
    // Halved here so that a plain difference gives the half size later. With the actor at x = 10
    // and a box from 8 to 14, the offsets -2 and 4 become -1 and 2, and 2 - (-1) = 3 is half of
    // the width 6.
    initialHalfMin = (bounds.minimum - at) * 0.5f;
    initialHalfMax = (bounds.maximum - at) * 0.5f;
    atInitialSize = true;
    return result;
}

void eALBoxRebuilder::update(eAnimate* animation) {
    Gadget::update(animation);
    Actor* actor = owner();
    eALBox* box = actor ? actor->getALBox() : nullptr;
    if (!box)
        return;
    auto* geometry = dynamic_cast<eGeometry*>(geoNode);
    if (!geometry || !geometry->isEnabled()) {
        if (!atInitialSize)
            restoreInitialSize();
        return;
    }
    // getLocalBox recomputes a dirty box and marks it clean.
    eBox3 local = geometry->getLocalBox();
    eTransform* frame = geometry->getParentTransform();
    eBox3 world = frame ? frame->getWorldSRP().transformBox(local) : local;
    ePoint3 at = actor->getWorldSRP().position;
    ePoint3 low = world.minimum - at, high = world.maximum - at;
    ePoint3 initial = initialHalfMax - initialHalfMin;
    // The farther side decides each axis, which keeps the box symmetric. For a node from 9 to 15
    // around an actor at 10, with an initial half of 3, max(1, 5, 3) = 5 gives a box from 5 to 15.
    ePoint3 half(std::max({std::fabs(low.x), std::fabs(high.x), initial.x}),
                 std::max({std::fabs(low.y), std::fabs(high.y), initial.y}),
                 std::max({std::fabs(low.z), std::fabs(high.z), initial.z}));
    box->setBounds(at - half, at + half);
    atInitialSize = false;
}

void eALBoxRebuilder::restart() {
    Gadget::restart();
    restoreInitialSize();
}

void eALBoxRebuilder::restoreInitialSize() {
    Actor* actor = owner();
    eALBox* box = actor ? actor->getALBox() : nullptr;
    atInitialSize = true;
    if (!box)
        return;
    // Centred on the actor, not at the offset the box had at begin.
    ePoint3 at = actor->getWorldSRP().position;
    ePoint3 half = initialHalfMax - initialHalfMin;
    box->setBounds(at - half, at + half);
}

int eALBoxRebuilder::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* visitor = static_cast<eEnumMsg*>(msg);
        visitor->enumNodeProp("geoNode", propertyOffset(&eALBoxRebuilder::geoNode), &eGeometry::typeInfo);
    }
    return Gadget::typeInfo.handler()(object, msg);
}
