/*
 * Polls two flags on every update and sends the owner a message when one differs from its last
 * reading. begin finds the hurt gadget, takes the starting steering value from it and decides once
 * whether the hero's invisibility can be watched at all. Each half of update is skipped when its
 * source was missing at begin.
 */
#include "gadgets/ai/hero_notificator.h"

#include "gadgets/hero/item_services.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/vocabulary/enum_msg.h"

E_TABLE_CLASS_RECORD(eHeroNotificator, Gadget, eCreate<eHeroNotificator>, eHeroNotificator::meta);

Actor* eHeroNotificator::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    prevSteering = steering = true;
    prevInvisible = invisible = false;
    _killer = owner ? heroItemServices().hurtGadget(owner) : nullptr;
    if (_killer)
        prevSteering = steering = heroItemServices().isSteeringEnabled(_killer);
    Actor* hero = runtimeLink().currentHero();
    _watchesHero = hero && heroItemServices().heroInvisibility(hero) >= 0;
    return result;
}

void eHeroNotificator::update(eAnimate*) {
    Actor* me = owner();
    if (!me)
        return;
    if (_killer) {
        prevSteering = steering;
        steering = heroItemServices().isSteeringEnabled(_killer);
        if (steering != prevSteering)
            sendMsg(me, steering ? "steeringNowEnabled" : "steeringNowDisabled");
    }
    if (!_watchesHero)
        return;
    Actor* hero = runtimeLink().currentHero();
    int flag = hero ? heroItemServices().heroInvisibility(hero) : -1;
    // The stored pair stays untouched while the flag can't be read, so a change during the gap is
    // reported at the next good reading.
    if (flag < 0)
        return;
    prevInvisible = invisible;
    invisible = flag != 0;
    if (invisible != prevInvisible)
        sendMsg(me, invisible ? "heroInvisibility" : "endHeroInvisiblity");
}

int eHeroNotificator::meta(eObject* object, eMsg* msg) {
    if (msg->name() == "enum") {
        auto* e = static_cast<eEnumMsg*>(msg);
        // These names must match the strings sent in update letter for letter, spelling included.
        for (const char* event :
             {"steeringNowEnabled", "steeringNowDisabled", "heroInvisibility", "endHeroInvisiblity"})
            e->enumEvent(event, nullptr);
    }
    return Gadget::typeInfo.handler()(object, msg);
}
