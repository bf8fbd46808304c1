// eMtlConverter: a developer aid that marks, with a checkerboard texture, all geometry of the
// current scene whose surface kind is the one named by "type", and logs each marked node.
// Main thread only.
#pragma once

#include "lang/string.h"
#include "script/runtime/actor/gadget.h"

#include <cstdint>

class eMtlConverter : public Gadget {
    E_CLASS(eMtlConverter)

    Actor* begin(Actor* owner, State* state) override;

    static int meta(eObject* object, eMsg* msg);

    // The surface kind "type" names; an unknown name warns and keeps EARWALK.
    std::uint32_t wantedKind();

    eString type;
};
