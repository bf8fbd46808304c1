/*
 * Runs the hero's attack clock and announces a new attack to the enemies being touched.
 * startAttack rewinds the clock and raises attackStarted, which advance consumes once, so the
 * attack type must be set before startAttack and the touched enemies added before advance.
 * isAnticipating and isInAttackWindow compare that same clock with startFrame and endFrame, in
 * frames since the rewind. lastEnemy is a pointer kept between updates until it is cleared or the
 * hero restarts.
 */
#include "gadgets/items/enemy_killer.h"

#include "engine/scene/core/scene.h"
#include "gadgets/hero/pad_gadget.h"
#include "gadgets/hero/riding_child.h"
#include "gadgets/items/item_services_install.h"
#include "gadgets/items/power_up.h"
#include "gadgets/items/zub_killer.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

E_TABLE_CLASS_RECORD(eEnemyKiller, Gadget, eCreate<eEnemyKiller>, eEnemyKiller::meta);

namespace {

constexpr const char* ATTACK_NAMES[] = {
    "NONE", "PUNCH", "LEFT_HAND", "RIGHT_HAND",    "LEFT_LEG", "RIGHT_LEG", "TAIL",
    "LEG",  "JUMP",  "ROLL",      "INFINITY_ROLL", "STEALTH",  "MONUMENT",  "BLOCK",
};
// meta indexes this table by attack type from 0 to BLOCK, so it needs exactly 14 entries for a
// BLOCK of 13.
static_assert(std::size(ATTACK_NAMES) == eEnemyKiller::BLOCK + 1);

float sceneStep() {
    eScene* scene = eScene::current();
    return scene ? scene->step : 1.0f;
}

} // namespace

eEnemyKiller* enemyKillerOf(const Actor* hero) {
    if (!hero)
        return nullptr;
    if (Gadget* found = hero->findGadget(&eEnemyKiller::typeInfo))
        return static_cast<eEnemyKiller*>(found);
    return static_cast<eEnemyKiller*>(hero->gadget(Actor::findGadgetOfType(hero, &eEnemyKiller::typeInfo)));
}

eEnemyKiller::eEnemyKiller() = default;
eEnemyKiller::~eEnemyKiller() = default;

Actor* eEnemyKiller::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    powerUpManager = powerUpManagerOf(owner);
    if (!powerUpManager)
        errorf("No ePowerUpManager.");
    // A missing parent listener or pad gadget is not reported as a missing power-up manager is, so
    // both pointers may stay null.
    parentListener =
        owner ? static_cast<eParentListener*>(owner->findGadget(&eParentListener::typeInfo)) : nullptr;
    padGadget = owner ? static_cast<ePadGadget*>(owner->findGadget(&ePadGadget::typeInfo)) : nullptr;
    return result;
}

void eEnemyKiller::restart() {
    Gadget::restart();
    lastEnemy = nullptr;
    strengthMultiplier = 1.0f;
}

void eEnemyKiller::update(eAnimate*) {
    advance(sceneStep());
}

void eEnemyKiller::advance(float dt) {
    // The flag drops even when nobody was touched, so an enemy touched later in the same attack
    // gets no message.
    if (attackStarted) {
        for (Actor* enemy : touchedEnemies)
            if (enemy && enemy->isCollidable() && enemy->hasFlags(ATTACKABLE))
                sendMsg(enemy, "hero_starts_attack", int(attackType));
        attackStarted = false;
    }
    // The clock runs on whether or not an attack is in progress; startAttack is what rewinds it.
    attackTime += dt;
}

bool eEnemyKiller::isAnticipating() const {
    return endFrame >= 0.0f && attackType != NONE && attackTime < startFrame;
}

bool eEnemyKiller::isInAttackWindow() const {
    // A negative endFrame means no window is set, and then any moment counts as inside it.
    if (endFrame < 0.0f)
        return true;
    // Half a step on either side keeps a short window from falling between two updates. With a
    // step of 2 and a window from 5 to 5 the limits become 4 and 6, so clock times 4 and 6 both
    // match where the bare window would miss them.
    const float h = sceneStep() * 0.5f;
    return startFrame - h <= attackTime && attackTime <= endFrame + h;
}

void eEnemyKiller::addTouchedEnemy(Actor* enemy) {
    touchedEnemies.push(enemy);
}

void eEnemyKiller::startAttack() {
    attackTime = 0.0f;
    // Types outside PUNCH to INFINITY_ROLL, such as STEALTH or BLOCK, rewind the clock but leave
    // the hit flags alone and announce nothing.
    if (isAttacking()) {
        hitLanded = false;
        pacShown = false;
        attackStarted = true;
    }
}

bool eEnemyKiller::isLastEnemyBlocking() {
    return lastEnemy && lastEnemy->isBlocking;
}

bool eEnemyKiller::status(const eString& name, eObject* argument) {
    if (name == "fallBackHurt")
        return hurtType == eZubKiller::Hurt_FALLBACK;
    if (name == "splashHurt")
        return hurtType == eZubKiller::Hurt_SPLASH;
    return Gadget::status(name, argument);
}

int eEnemyKiller::meta(eObject* object, eMsg* msg) {
    using K = eEnemyKiller;
    const eString& name = msg->name();
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        // The defaults declared here equal the field initialisers in the header; change both
        // together.
        e->enumIntProp("attackType", propertyOffset(&K::attackType), 0);
        e->enumIntProp("attackStrength", propertyOffset(&K::attackStrength), 0);
        e->enumFloatProp("startFrame", propertyOffset(&K::startFrame), 0.0f);
        e->enumFloatProp("endFrame", propertyOffset(&K::endFrame), -1.0f);
        e->enumBoolProp("canAttackLeader", propertyOffset(&K::canAttackLeader), false);
        for (int type = 0; type <= BLOCK; ++type)
            e->enumIntConst(ATTACK_NAMES[type], type);
        e->enumMessage("break_attack", nullptr);
        e->enumEvent("breakAttack", nullptr);
        e->enumStatus("fallBackHurt", nullptr);
        e->enumStatus("splashHurt", nullptr);
        enumNativeMethod<K>(e, "clearLastEnemy", &K::clearLastEnemy, ST_VOID, {});
        enumNativeMethod<K>(e, "startAttack", &K::startAttack, ST_VOID, {});
        enumNativeMethod<K>(e, "isLastEnemyBlocking", &K::isLastEnemyBlocking, ST_BOOL, {});
        enumNativeMethod<K>(e, "setAttackStrengthMultiplier", &K::setAttackStrengthMultiplier, ST_VOID,
                            {ST_FLOAT});
        return Gadget::typeInfo.handler()(object, msg);
    }
    auto* self = object && object->isKindOf(&K::typeInfo) ? static_cast<K*>(object) : nullptr;
    if (self && name == "break_attack") {
        self->sendMsg(self->owner(), "breakAttack");
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}
