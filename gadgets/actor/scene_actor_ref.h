// A hold on an actor of the scene that reads as none once the actor has left it (detached from
// its parent, or unregistered after having been registered). The reference is counted so that
// the object outlives the hold and is never read after it was freed; the hold is dropped at the
// first read after the actor left. Main thread only.
#pragma once

#include "lang/ref.h"
#include "script/runtime/actor/actor.h"

class eSceneActorRef {
public:
    eSceneActorRef() = default;

    void set(Actor* actor) {
        _actor = actor;
        _registered = actor && actor->hasFlags(eNode::REGISTERED_ACTOR);
    }
    void clear() { set(nullptr); }

    // The actor, or null when none is held or the one held has left the scene.
    Actor* get() {
        if (_actor && hasLeft())
            clear();
        return _actor.get();
    }
    // The pointer as held, without the scene test: for comparisons only.
    const Actor* raw() const noexcept { return _actor.get(); }

private:
    bool hasLeft() const {
        return !_actor->getParent() || (_registered && !_actor->hasFlags(eNode::REGISTERED_ACTOR));
    }

    eRef<Actor> _actor;
    bool _registered = false;
};
