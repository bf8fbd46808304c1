// eUIRoot, the base of the interface's screens, registers itself with theUIDrawer at its script
// property "priority" when it first begins and takes itself out when it goes. eFSOp, the
// full-screen operation gadget that full-screen effects derive from. Main thread only.
#pragma once

#include "script/runtime/actor/gadget.h"

class eUIRoot : public Gadget {
    E_CLASS(eUIRoot)

    eUIRoot() = default;
    ~eUIRoot() override;

    Actor* begin(Actor* owner, State* state) override;

    static int meta(eObject* object, eMsg* msg);

    float _priority = 1.0f;
};

class eFSOp : public eUIRoot {
    E_CLASS(eFSOp)

    static int meta(eObject* object, eMsg* msg) { return eUIRoot::meta(object, msg); }

protected:
    eFSOp() = default;
};
