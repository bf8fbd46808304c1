// eFSOp, the full-screen operation gadget that full-screen effects derive from. Main thread only.
#pragma once

#include "ui/ui_root.h"

class eFSOp : public eUIRoot {
    E_CLASS(eFSOp)

    static int meta(eObject* object, eMsg* msg) { return eUIRoot::meta(object, msg); }

protected:
    eFSOp() = default;
};
