#include "ui/fs_op.h"

#include "lang/registration.h"
#include "script/vocabulary/enum_msg.h"
#include "ui/ui_drawer.h"

E_TABLE_CLASS_RECORD(eUIRoot, Gadget, eCreate<eUIRoot>, eUIRoot::meta);
E_TABLE_CLASS_RECORD(eFSOp, eUIRoot, nullptr, eFSOp::meta);

eUIRoot::~eUIRoot() {
    // The drawer holds screens unowned; one that is gone must not be drawn.
    theUIDrawer.unregisterRoot(this);
}

Actor* eUIRoot::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (!theUIDrawer.isRegistered(this))
        theUIDrawer.registerRoot(this, _priority);
    return result;
}

int eUIRoot::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum")
        static_cast<eEnumMsg*>(msg)->enumFloatProp("priority", propertyOffset(&eUIRoot::_priority), 1.0f);
    return Gadget::typeInfo.handler()(object, msg);
}
