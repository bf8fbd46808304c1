// Stand-ins of the user interface's gadgets until it is built: eUIRoot, the base of the interface's
// gadgets, and eFSOp, the full-screen operation gadget that full-screen effects derive from. Both
// only begin and end as a plain gadget does. Main thread only.
#pragma once

#include "script/runtime/actor/gadget.h"

class eUIRoot : public Gadget {
    E_CLASS(eUIRoot)

    eUIRoot() = default;

    static int meta(eObject* object, eMsg* msg) { return Gadget::typeInfo.handler()(object, msg); }
};

class eFSOp : public eUIRoot {
    E_CLASS(eFSOp)

    static int meta(eObject* object, eMsg* msg) { return eUIRoot::meta(object, msg); }

protected:
    eFSOp() = default;
};
