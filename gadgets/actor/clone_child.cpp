/*
 * Copies the actor's direct child actors in two passes, first making and naming the copies while
 * walking the children, then attaching them.
 */
#include "gadgets/actor/clone_child.h"

#include "lang/array.h"
#include "lang/cloner.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/property.h"
#include "script/runtime/actor/state.h"
#include "script/vocabulary/enum_msg.h"

#include <cstdio>

E_TABLE_CLASS_RECORD(eCloneChild, Gadget, eCreate<eCloneChild>, eCloneChild::meta);

Actor* eCloneChild::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (done || !owner)
        return result;
    // Set even when numClones turns out to be zero, so a later begin makes nothing. A begin
    // without an owner returns earlier and leaves the chance open.
    done = true;
    if (state)
        if (Property* bound = state->findGadgetProperty(owner, this, "numClones"))
            numClones = bound->intValue(owner);
    eArray<eRef<eNode>> made;
    for (int i = 0; i < owner->childCount(); ++i) {
        eNode* child = owner->child(i);
        if (!child->isKindOf(&Actor::typeInfo))
            continue;
        for (int j = 0; j < numClones; ++j) {
            eCloner cloner;
            eRef<eNode> copy(static_cast<eNode*>(cloner.clone(child)));
            char name[256];
            std::snprintf(name, sizeof name, "%s_clone_%i", child->getName().c_str(), j);
            copy->setName(eString(name));
            made.pushRef(copy);
        }
    }
    // Attaching inside the loop above would raise childCount and feed the copies back into it.
    // With numClones 2, a child "crate" gives "crate_clone_0" and "crate_clone_1"; until this
    // point only the array holds them.
    for (const eRef<eNode>& copy : made)
        owner->attachChild(copy.get(), -1);
    return result;
}

int eCloneChild::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo))
        static_cast<eEnumMsg*>(msg)->enumIntProp("numClones", propertyOffset(&eCloneChild::numClones), 0);
    return Gadget::typeInfo.handler()(object, msg);
}
