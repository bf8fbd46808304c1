// eFloatCtrlActorTimeWrapper: a float controller re-timed by an actor. Whatever frame it is asked
// for, it answers its inner controller's value for the actor's own animation state, so that a
// value (a texture's scroll, a fade) follows what the actor plays. The actor is not owned (the
// node tree that holds the wrapper holds the actor); the inner controller is shared. Without an
// actor the inner controller sees an animation state of its own that never runs. Main thread only.
#pragma once

#include "engine/anim/ctrl.h"
#include "lang/ref.h"

class Actor;

class eFloatCtrlActorTimeWrapper : public eCtrl<float> {
    E_CLASS(eFloatCtrlActorTimeWrapper)

    eFloatCtrlActorTimeWrapper() noexcept = default;
    eFloatCtrlActorTimeWrapper(Actor* actor, eFloatCtrl* inner);
    // A clone follows the actor's clone; the inner controller is shared unless it is a wrapper too.
    eFloatCtrlActorTimeWrapper(const eFloatCtrlActorTimeWrapper& source, eCloner& cloner);

    // Both forms give the inner controller's value for the actor's state; the frame is ignored.
    float evaluate(const eAnimate& animation) override;
    float evaluate(float frame) override;
    // Its value moves only as the actor plays, which the controller itself does not know.
    bool isAnimated() override { return false; }
    // The actor and the inner controller, as object references.
    void serialize(Archive& archive) override;
    eObject* clone(eCloner& cloner) override { return new eFloatCtrlActorTimeWrapper(*this, cloner); }

    Actor* actor() const noexcept { return _actor; }
    eFloatCtrl* inner() const noexcept { return _inner.get(); }

private:
    Actor* _actor = nullptr;
    eRef<eFloatCtrl> _inner;
};
