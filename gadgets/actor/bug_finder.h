// eBugFinder: a developer aid that watches one transform of its actor after every world update
// and writes a "[BF]" console line for each frame in which the transform changed (or changed by
// more than the given limits). Main thread only.
#pragma once

#include "lang/math/srp.h"
#include "lang/ref.h"
#include "script/runtime/actor/gadget.h"
#include "script/runtime/actor/runtime_link.h"

class eTransform;

class eBugFinder : public Gadget, public eRuntimeCallback {
    E_CLASS(eBugFinder)

    ~eBugFinder();

    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    void restart() override;
    // The per-frame check.
    void call() override { check(); }
    void check();

    static int meta(eObject* object, eMsg* msg);

    eString xformName;
    float yawLimit = 0.0f;
    float posLimit = 0.0f;
    eRef<eTransform> xform;
    eSRP stored = eSRP::identity();

private:
    bool _registered = false;
};
