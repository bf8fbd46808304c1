/*
 * Evaluates an inner controller against an actor's animation state in place of the frame or state
 * passed in; both evaluate forms end in the float one.
 */
#include "script/runtime/actor/actor_time_ctrl.h"

#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"

E_TABLE_CLASS_RECORD(eFloatCtrlActorTimeWrapper, eCtrl<float>, eCreate<eFloatCtrlActorTimeWrapper>,
                     noMsgHandler);

eFloatCtrlActorTimeWrapper::eFloatCtrlActorTimeWrapper(Actor* actor, eFloatCtrl* inner)
    : _actor(actor), _inner(inner) {}

eFloatCtrlActorTimeWrapper::eFloatCtrlActorTimeWrapper(const eFloatCtrlActorTimeWrapper& source,
                                                       eCloner& cloner)
    : eCtrl<float>(source, cloner), _inner(source._inner) {
    _actor = static_cast<Actor*>(cloner.clone(source._actor));
    // A nested wrapper carries an actor pointer of its own, so it is cloned too; if shared, it
    // would go on following the source's actor.
    if (_inner && _inner->isKindOf(&eFloatCtrlActorTimeWrapper::typeInfo))
        _inner = cloner.clone(_inner);
}

float eFloatCtrlActorTimeWrapper::evaluate(const eAnimate&) {
    return evaluate(0.0f);
}

float eFloatCtrlActorTimeWrapper::evaluate(float) {
    if (!_inner)
        return 0.0f;
    if (!_actor) {
        // Built on the first call and then shared by the wrappers that have no actor.
        static const eAnimate still;
        return _inner->evaluate(still);
    }
    return _inner->evaluate(*_actor->animation());
}

void eFloatCtrlActorTimeWrapper::serialize(Archive& archive) {
    eCtrl<float>::serialize(archive);
    archive.serializeObject(_actor);
    archive.serializeRef(_inner);
}
