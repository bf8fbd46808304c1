// eHeldActor: another actor an AI gadget holds (a leader, a tracker, a target, an item): kept in
// memory while held, and known to have ended once it leaves the registered actors it was taken from.
#pragma once

#include "lang/ref.h"
#include "script/runtime/actor/actor.h"

class eHeldActor {
public:
    eHeldActor& operator=(Actor* actor) {
        _ref = actor;
        _registered = actor && actor->hasFlags(eNode::REGISTERED_ACTOR);
        return *this;
    }
    operator Actor*() const noexcept { return _ref.get(); }
    Actor* operator->() const noexcept { return _ref.get(); }
    Actor* get() const noexcept { return _ref.get(); }
    bool ended() const noexcept { return _ref && _registered && !_ref->hasFlags(eNode::REGISTERED_ACTOR); }

private:
    eRef<Actor> _ref;
    bool _registered = false;
};
