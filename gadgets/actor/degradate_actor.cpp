/*
 * Tests the distance between actor and observer after each update and switches the actor on or off
 * by the result. begin hooks the gadget into the application's post-update calls, and end or the
 * destructor unhooks it. The test does nothing until restart or enableDegradation sets active.
 */
#include "gadgets/actor/degradate_actor.h"

#include "engine/scene/core/observer.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

E_TABLE_CLASS_RECORD(eDegradateActor, Gadget, eCreate<eDegradateActor>, eDegradateActor::meta);

eDegradateActor::~eDegradateActor() {
    // The application may already be gone when the gadget is destroyed, so it is checked before
    // the callback is withdrawn.
    if (theApplication && _callbackAdded)
        theApplication->removePostUpdateCallback(this);
}

Actor* eDegradateActor::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (theApplication && !_callbackAdded) {
        theApplication->addPostUpdateCallback(this);
        _callbackAdded = true;
    }
    return result;
}

void eDegradateActor::end(Actor* owner, State* state) {
    if (theApplication && _callbackAdded)
        theApplication->removePostUpdateCallback(this);
    _callbackAdded = false;
    Gadget::end(owner, state);
}

void eDegradateActor::onPostUpdate() {
    eObserver* observer = theApplication ? theApplication->getObserver() : nullptr;
    if (observer)
        degradeFrom(observer->getLocalSRP().position);
}

void eDegradateActor::degradeFrom(const ePoint3& observer) {
    Actor* actor = owner();
    // While inactive the gadget leaves the actor as the last test set it; disabling degradation
    // does not bring a hidden actor back.
    if (!active || !actor)
        return;
    const ePoint3 d = actor->getWorldSRP().position - observer;
    // Squares are compared to save the root: a distant of 5000 is tested as 25000000.
    const bool near = d.dot(d) <= distant * distant;
    if (useVisible)
        actor->setVisible(near);
    else
        actor->setEnabled(near);
}

int eDegradateActor::meta(eObject* object, eMsg* msg) {
    using F = eDegradateActor;
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumFloatProp("distant", propertyOffset(&F::distant), 5000.0f);
        e->enumBoolProp("useVisible", propertyOffset(&F::useVisible), false);
        enumNativeMethod<F>(e, "disableDegradation", &F::disableDegradation, ST_VOID, {});
        enumNativeMethod<F>(e, "enableDegradation", &F::enableDegradation, ST_VOID, {});
    }
    return Gadget::typeInfo.handler()(object, msg);
}
