/*
 * Hands a launcher to the hero that touches or steps onto it. The listeners hearTouch and
 * hearSteppedOnto both lead to offerTo, which sends "on_spring_trunk_2" to the hero; there
 * heardTrunk checks the argument and calls the holder's take. The answer travels back the same
 * way: -1 is a refusal, and on anything else the launcher's own actor hears "merekOnMe". The
 * flight physics later reads the launcher through currentTrunk and asks targetPoint where to go.
 */
#include "gadgets/hero/spring_trunk.h"

#include "engine/app/net_link.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"

namespace {

using T = eSpringTrunk2;

// True for a joined machine that is not the host; a negative index, as without a session, gives
// false.
bool isNetClient() {
    return mpGame().netIndex() >= 0 && !mpGame().isHost();
}

// One row of the property table in meta: the member supplies the offset, and value is the
// announced default, which should equal the member's initializer in the class.
struct FloatProp {
    const char* name;
    float T::*member;
    float value;
};

// Serves both messages: any name but "setSpringEnabled" disables, so meta must check the name
// before calling it.
int setEnabled(eObject* object, eMsg* msg) {
    static_cast<T*>(object)->springEnabled = msg->name() == "setSpringEnabled";
    return 1;
}

// Answers -1 for a missing or foreign object, which offerTo reads as not taken. The type test must
// come before the cast.
int heardTrunk(eObject* gadget, eMsg* msg) {
    eRefCounter* trunk = msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
    if (!trunk || !trunk->isKindOf(&eSpringTrunk2::typeInfo))
        return -1;
    return static_cast<eSpringTrunkHolder*>(gadget)->take(static_cast<eSpringTrunk2*>(trunk));
}

} // namespace

E_TABLE_CLASS_RECORD(eSpringTrunk2, Gadget, eCreate<eSpringTrunk2>, eSpringTrunk2::meta);
E_TABLE_CLASS_RECORD(eSpringTrunkHolder, Gadget, eCreate<eSpringTrunkHolder>, eSpringTrunkHolder::meta);

int eSpringTrunk2::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumEvent("merekOnMe", nullptr);
        e->enumMessage("setSpringEnabled", nullptr);
        e->enumMessage("setSpringDisabled", nullptr);
        static constexpr FloatProp FLOATS[] = {
            {"jumpAttackRangeScale", &T::jumpAttackRangeScale, 1.0f},
            {"endVelocity", &T::endVelocity, 0.9f},
            {"gravity", &T::gravity, 1.0f},
            {"initialVelocity", &T::initialVelocity, 100.0f},
        };
        for (const FloatProp& p : FLOATS)
            e->enumFloatProp(p.name, propertyOffset(p.member), p.value);
        // The destination is announced as three separate floats at byte offsets 0, 4 and 8, which
        // relies on ePoint3 holding x, y and z as adjacent floats.
        e->enumFloatProp("destinationX", propertyOffset(&T::destination) + 0, 0.0f);
        e->enumFloatProp("destinationY", propertyOffset(&T::destination) + 4, 0.0f);
        e->enumFloatProp("destinationZ", propertyOffset(&T::destination) + 8, 0.0f);
        e->enumBoolProp("notByTouch", propertyOffset(&T::notByTouch), false);
    } else if (object && (name == "setSpringEnabled" || name == "setSpringDisabled")) {
        return setEnabled(object, msg);
    }
    // "enum" also comes through here, so Gadget can add its own entries.
    return Gadget::typeInfo.handler()(object, msg);
}

Actor* eSpringTrunk2::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    owner->addListener(this, &hearTouch, "touch", &Actor::typeInfo);
    owner->addListener(this, &hearSteppedOnto, "merek_stepped_onto", &eFloat::typeInfo);
    // Runtime switches start afresh here and in restart: a "setSpringDisabled" sent earlier does
    // not last beyond either.
    springEnabled = true;
    rangeExtended = false;
    return result;
}

void eSpringTrunk2::restart() {
    Gadget::restart();
    springEnabled = true;
    rangeExtended = false;
}

// Computed anew on each call, so it follows a moving launcher. With the launcher at height 0, the
// destination at 400 and a scale of 0.5, the extended target lies at 200; a scale of 1 changes
// nothing.
ePoint3 eSpringTrunk2::targetPoint() const {
    ePoint3 L = owner() ? owner()->getWorldSRP().position : ePoint3(0.0f, 0.0f, 0.0f);
    float s = rangeExtended ? jumpAttackRangeScale : 1.0f;
    return L + (destination - L) * s;
}

bool eSpringTrunk2::offerTo(Actor* toucher) {
    if (!springEnabled || !toucher)
        return false;
    // The launcher's script is told after the hero has accepted, so a refused offer leaves no
    // trace on the launcher.
    if (sendMsg(toucher, "on_spring_trunk_2", this) == -1)
        return false;
    sendMsg(owner(), "merekOnMe");
    return true;
}

// notByTouch blocks this path alone; stepping onto the launcher still makes the offer.
int eSpringTrunk2::hearTouch(eObject* gadget, eMsg* msg) {
    auto* self = static_cast<T*>(gadget);
    eRefCounter* toucher = msg->isKindOf(&eRefMsg::typeInfo) ? static_cast<eRefMsg*>(msg)->object() : nullptr;
    if (!self->notByTouch && toucher && toucher->isKindOf(&Actor::typeInfo))
        self->offerTo(static_cast<Actor*>(toucher));
    return -1;
}

int eSpringTrunk2::hearSteppedOnto(eObject* gadget, eMsg* msg) {
    // The hero's motion history sends it; the hero is the history's owner.
    eObject* sender = msg->sender();
    // The sender must be a gadget, since its owner is the actor the offer goes to; offerTo copes
    // with a null owner.
    if (sender && sender->isKindOf(&Gadget::typeInfo))
        static_cast<T*>(gadget)->offerTo(static_cast<Gadget*>(sender)->owner());
    return -1;
}

int eSpringTrunkHolder::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumEvent("springTrunk2", nullptr);
        e->enumListener("on_spring_trunk_2", &heardTrunk, &eSpringTrunk2::typeInfo);
    }
    return Gadget::typeInfo.handler()(object, msg);
}

// After this startFlyUp does nothing until another launcher is taken.
void eSpringTrunkHolder::restart() {
    Gadget::restart();
    currentTrunk = nullptr;
}

int eSpringTrunkHolder::take(eSpringTrunk2* trunk) {
    // Stored before the message goes out, because a script that answers "springTrunk2" with
    // "startFlyUp" needs it at once. A network client stores it too and also answers 1, so offerTo
    // counts the launcher as taken there.
    currentTrunk = trunk;
    if (!isNetClient() && owner())
        sendMsg(owner(), "springTrunk2");
    return 1;
}
