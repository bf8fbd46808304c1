/*
 * Handles the enemy's side of fights with the heroes. begin hooks three listeners to the owner and
 * collects each hero's eEnemyKiller, which the later checks read. A starting attack stores its
 * strength and flags in attackWord; a later contact goes through attackedBy, which accepts or
 * refuses the hit, sends the events and writes the outcome back to the hero's killer. A touch by a
 * hero goes the other way, through hurtHero, and costs that hero energy. Scripts query the same
 * heroes through status.
 */
#include "gadgets/items/zub_killer.h"

#include "gadgets/ai/group_ctrl.h"
#include "gadgets/hero/item_services.h"
#include "gadgets/hero/pad_gadget.h"
#include "gadgets/hero/riding_child.h"
#include "gadgets/items/enemy_killer.h"
#include "gadgets/items/internal/msg_values.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/vocabulary/boxes.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cstdio>
#include <iostream>

E_TABLE_CLASS_RECORD(eZubKiller, Gadget, eCreate<eZubKiller>, eZubKiller::meta);

namespace {

using items::objectOf;

// The script names of one attack type: the status that asks for it, the event for a hit and the
// event for its start.
struct AttackNames {
    const char* status;
    const char* hitEvent;
    const char* startEvent;
};

// By attack type; NONE and BLOCK announce nothing.
constexpr AttackNames ATTACKS[] = {
    {nullptr, nullptr, nullptr},
    {"isPunching", "punchAttack", "startingPunchAttack"},
    {"isLeftHandAttack", "leftHandAttack", "startingLeftHandAttack"},
    {"isRightHandAttack", "rightHandAttack", "startingRightHandAttack"},
    {"isLeftLegAttack", "leftLegAttack", "startingLeftLegAttack"},
    {"isRightLegAttack", "rightLegAttack", "startingRightLegAttack"},
    {"isTailAttacking", "tailAttack", "startingTailAttack"},
    {"isLegAttacking", "legAttack", "startingLegAttack"},
    {"isJumpAttacking", "jumpAttack", "startingJumpAttack"},
    {"isRollAttacking", "rollAttack", "startingRollAttack"},
    {"isInfinityRollAttacking", "infinityRollAttack", "startingInfinityRollAttack"},
    {"isStealthMode", "stealthMode", "startingStealthMode"},
    {"isMonumentMode", "monumentMode", "startingMonumentMode"},
};
// Checks the number of rows but not their order: two swapped rows would still compile and announce
// the wrong attack.
static_assert(std::size(ATTACKS) == eEnemyKiller::MONUMENT + 1);

// Also the bounds check for ATTACKS: row 0 holds null names, and types past MONUMENT have no row.
bool isAnnounced(int type) {
    return type > eEnemyKiller::NONE && type <= eEnemyKiller::MONUMENT;
}

// Modes are announced like attacks but are not blows: they send no "anyAttack" or
// "startingAnyAttack", and their start leaves attackWord alone.
bool isMode(int type) {
    return type == eEnemyKiller::STEALTH || type == eEnemyKiller::MONUMENT;
}

// The type may come boxed as an eInt or as a plain eIntMsg; with neither it stays 0.
int startsAttackListener(eObject* gadget, eMsg* msg) {
    int type = 0;
    eRefCounter* value = objectOf(msg);
    if (value && value->isKindOf(&eInt::typeInfo))
        type = static_cast<eInt*>(value)->getValue();
    else if (msg->isKindOf(&eIntMsg::typeInfo))
        type = static_cast<eIntMsg*>(msg)->value();
    auto* self = static_cast<eZubKiller*>(gadget);
    // A mode needs no killer as sender, since just its event is passed on and lastHero stays as it
    // was.
    if (isMode(type)) {
        self->sendMsg(self->owner(), ATTACKS[type].startEvent);
        return 1;
    }
    // heroStartsAttack casts the sender to eEnemyKiller without a check, so the type must be
    // proved here.
    if (!eEnemyKiller::isAttackType(type) || !msg->sender() ||
        !msg->sender()->isKindOf(&eEnemyKiller::typeInfo))
        return 0;
    self->heroStartsAttack(type, msg->sender());
    return 1;
}

int attackedListener(eObject* gadget, eMsg* msg) {
    eRefCounter* value = objectOf(msg);
    if (value && value->isKindOf(&eEnemyKiller::typeInfo))
        static_cast<eZubKiller*>(gadget)->attackedBy(static_cast<eEnemyKiller*>(value));
    return 1;
}

// Other actors may touch the owner as well; just those whose script is a kind of "Hero" go on to
// hurtHero.
int touchListener(eObject* gadget, eMsg* msg) {
    eRefCounter* value = objectOf(msg);
    if (value && value->isKindOf(&Actor::typeInfo) && static_cast<Actor*>(value)->isScriptKindOf("Hero"))
        static_cast<eZubKiller*>(gadget)->hurtHero(static_cast<Actor*>(value));
    // The enemy's script hears the touch too.
    return 0;
}

// The array passed in must have room for MAX_PLAYERS entries.
int playerHeroes(Actor** out) {
    return heroItemServices().playerHeroes(out, ePowerUpManager::MAX_PLAYERS);
}

} // namespace

eZubKiller::eZubKiller() = default;
eZubKiller::~eZubKiller() = default;

Actor* eZubKiller::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (owner) {
        // A boxed parameter reaches only a listener of its class.
        owner->addListener(this, &startsAttackListener, "hero_starts_attack", &eInt::typeInfo);
        owner->addListener(this, &attackedListener, "attacked_by_merek", &eEnemyKiller::typeInfo);
        owner->addListener(this, &touchListener, "touch", &Actor::typeInfo);
    }
    Actor* heroes[ePowerUpManager::MAX_PLAYERS] = {};
    const int n = playerHeroes(heroes);
    // Every hero runs the same script: the first one's gadget slot serves them all.
    int slot = -1;
    for (int i = 0; i < ePowerUpManager::MAX_PLAYERS; ++i) {
        // Cleared first, so a player without a hero leaves a null entry; the readers of
        // heroKillers test for it.
        heroKillers[i] = nullptr;
        if (i >= n || !heroes[i])
            continue;
        if (slot < 0) {
            slot = Actor::findGadgetOfType(heroes[i], &eEnemyKiller::typeInfo);
            if (slot < 0)
                errorf("no eEnemyKiller in hero.");
        }
        // The slot was found on one hero, so the type is checked on each: a gadget of another
        // class gives null instead of a wrong cast.
        Gadget* found = heroes[i]->gadget(slot);
        heroKillers[i] =
            found && found->isKindOf(&eEnemyKiller::typeInfo) ? static_cast<eEnemyKiller*>(found) : nullptr;
    }
    // The owner carries this flag between begin and end, which takes it off again.
    if (owner)
        owner->setFlags(eEnemyKiller::ATTACKABLE, true);
    return result;
}

void eZubKiller::end(Actor* owner, State* state) {
    if (owner)
        owner->setFlags(eEnemyKiller::ATTACKABLE, false);
    // These are plain pointers into the heroes' gadgets, so they are dropped here rather than kept
    // past the end of the state.
    for (eEnemyKiller*& k : heroKillers)
        k = nullptr;
    Gadget::end(owner, state);
}

void eZubKiller::restart() {
    Gadget::restart();
    lastHero = runtimeLink().currentHero();
    attackWord = 0;
    pacFlag = false;
}

// attackStrength packs the strength in the bits of STRENGTH_MASK and flags in the rest. Just the
// strength is scaled, and the cast drops the fraction: 3 times 1.5 gives 4, joined with the
// unchanged flags. The word and lastHero are set before the events are sent, so a handler already
// finds the values of this attack.
void eZubKiller::heroStartsAttack(int type, eObject* sender) {
    auto* killer = static_cast<eEnemyKiller*>(sender);
    const std::int32_t strength = killer->attackStrength & STRENGTH_MASK;
    // The scaled strength is not masked: a product above the low half spills into the flags.
    attackWord = (killer->attackStrength & ~STRENGTH_MASK) |
                 std::int32_t(float(strength) * killer->strengthMultiplier);
    lastHero = killer->owner();
    sendMsg(owner(), "startingAnyAttack");
    sendMsg(owner(), ATTACKS[type].startEvent);
}

// Decides whether a contact counts as a hit. It drops contacts without an attack and, if so
// configured, those of heroes other than the current one, then checks the direction, sends the
// events and reports back to the killer.
void eZubKiller::attackedBy(eEnemyKiller* killer) {
    const int type = killer->attackType;
    if (type == eEnemyKiller::NONE)
        return;
    Actor* hero = killer->owner();
    if (allowLeaderContactsOnly && hero != runtimeLink().currentHero())
        return;
    // Set before the direction check, so it names the hero even when the hit is then refused.
    lastHero = hero;
    Actor* me = owner();
    bool facing = false;
    if (me && hero) {
        const eSRP& heroWorld = hero->getWorldSRP();
        const ePoint3 d = me->getWorldSRP().position - heroWorld.position;
        // The hero faces along its local -Y. For an unrotated hero at the origin, an enemy at (0,
        // -2, 0) gives 2 and is in front, while one at (0, 2, 0) gives -2. Exactly sideways gives
        // 0 and does not count as facing.
        facing = d.dot(heroWorld.rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f))) > 0.0f;
    }
    // Tail and jump attacks hit on all sides, and skipSideCheck allows that for the other types. A
    // refused hit clears attackWord, so the strength stored at the start of the attack is lost,
    // and the killer's hitLanded is left untouched.
    if (!facing && type != eEnemyKiller::TAIL && type != eEnemyKiller::JUMP && !skipSideCheck) {
        attackWord = 0;
        return;
    }
    // A block or an unknown type counts as a hit but announces nothing.
    if (isAnnounced(type)) {
        if (!isMode(type))
            sendMsg(me, "anyAttack");
        sendMsg(me, ATTACKS[type].hitEvent);
    }
    killer->hitLanded = true;
    // pacFlag is read after the events, so a value set while they are handled still reaches the
    // killer. Clearing it makes it count for one hit; a refused hit returns earlier and keeps it.
    killer->pacShown = pacFlag;
    pacFlag = false;
    killer->lastEnemy = this;
}

// Ignores actors that are not player heroes and players without a killer. An attacking hero is not
// hurt unless forceHurt is set.
void eZubKiller::hurtHero(Actor* hero) {
    const int player = playerIndexOfHero(hero);
    if (player < 0 || player >= ePowerUpManager::MAX_PLAYERS || !heroKillers[player] || !canHurt)
        return;
    eEnemyKiller* killer = heroKillers[player];
    if (killer->isAttacking() && !forceHurt)
        return;
    killer->hurtType = hurtType;
    Actor* me = owner();
    if (me) {
        // The type and the position are sent ahead of the energy loss, so both have gone out by
        // the time the hero is told to lose energy.
        me->sendMsg(hero, "death_type", 1);
        me->sendMsg(hero, "decrease_energy_position", me->getWorldSRP().position);
        // The cast drops the fraction: 1.9 takes 1 point and 0.5 takes none.
        me->sendMsg(hero, "decrease_energy", int(energyDecrease));
    }
    sendMsg(me, "hit");
}

// Asks for the heroes anew at each call, so the count can differ from the killers gathered in
// begin.
int eZubKiller::heroCount() const {
    Actor* heroes[ePowerUpManager::MAX_PLAYERS] = {};
    return playerHeroes(heroes);
}

// The group number doubles as the player index; without a groupCtrl the first player is the
// target.
eEnemyKiller* eZubKiller::targetKiller() const {
    const int target = groupCtrl ? groupCtrl->group : 0;
    if (target < 0 || target >= ePowerUpManager::MAX_PLAYERS)
        return nullptr;
    return heroKillers[target];
}

// With two heroes, persistent float 10 chooses: 0 gives the first killer, another value the
// second. A count other than 1 or 2 gives null, which isSteeringEnabled reports as false.
eEnemyKiller* eZubKiller::steeringKiller() const {
    const int heroes = heroCount();
    if (heroes == 2)
        return heroKillers[runtimeLink().getPersistentFloat(10) != 0.0f ? 1 : 0];
    if (heroes == 1)
        return heroKillers[0];
    return nullptr;
}

bool eZubKiller::isSteeringEnabled() const {
    eEnemyKiller* killer = steeringKiller();
    if (!killer)
        return false;
    // A hero without a pad gadget counts as steerable. With one, canAttackLeader overrides its
    // steeringDisabled.
    if (!killer->padGadget)
        return true;
    return !killer->padGadget->steeringDisabled || killer->canAttackLeader;
}

// Gives the position of the first hero, not of the enemy that owns this gadget, and the origin
// when there is no such hero.
ePoint3 eZubKiller::getPos() {
    const eEnemyKiller* killer = heroKillers[0];
    Actor* hero = killer ? killer->owner() : nullptr;
    return hero ? hero->getWorldSRP().position : ePoint3(0.0f, 0.0f, 0.0f);
}

void eZubKiller::printAttackInfo(eString text) {
    const eEnemyKiller* killer = heroKillers[0];
    char line[512];
    // Longer text is cut to fit the buffer. The strength printed is the whole attackWord, so set
    // flags make the number larger than the strength itself.
    std::snprintf(line, sizeof line, "c++: %s  strength=%d, type=%d, time=%.1f   ", text.c_str(),
                  int(attackWord), killer ? int(killer->attackType) : 0,
                  killer ? double(killer->attackTime) : 0.0);
    std::cout << line << std::endl;
}

bool eZubKiller::status(const eString& name, eObject* argument) {
    // Starts at 1 because row 0 has a null name that cannot be compared. One hero with the attack
    // is enough for true.
    for (int type = 1; type < int(std::size(ATTACKS)); ++type) {
        if (name != ATTACKS[type].status)
            continue;
        for (const eEnemyKiller* killer : heroKillers)
            if (killer && killer->attackType == type)
                return true;
        return false;
    }
    // Unlike the named attacks above, these two ask just the killer of the hero this enemy
    // targets.
    if (name == "isAttacking" || name == "isAnticipating") {
        const eEnemyKiller* killer = targetKiller();
        if (!killer)
            return false;
        return name == "isAttacking" ? killer->isAttacking() : killer->isAnticipating();
    }
    if (name == "isImmortal" || name == "breakZubAttack")
        return false;
    if (name == "isDead" || name == "isInvisibleForEnemies") {
        // One matching hero is enough: with two players, "isDead" is true as soon as either has
        // less than 1 energy. Heroes without a power-up manager are passed over.
        for (const eEnemyKiller* killer : heroKillers) {
            const ePowerUpManager* manager = killer ? killer->powerUpManager : nullptr;
            if (manager && (name == "isDead" ? manager->getEnergy() < 1 : manager->invisibleForEnemy))
                return true;
        }
        return false;
    }
    if (name == "isLinked" || name == "isLinkedTo") {
        // Links are reported for a single hero; with two or more players the answer is false.
        // "isLinkedTo" also needs a boxed string, the script kind the parent must have.
        if (heroCount() > 1 || !heroKillers[0] || !heroKillers[0]->parentListener)
            return false;
        Actor* parent = heroKillers[0]->parentListener->parentActor;
        if (!parent)
            return false;
        if (name == "isLinked")
            return true;
        if (!argument || !argument->isKindOf(&eString2::typeInfo))
            return false;
        return parent->isScriptKindOf(static_cast<eString2*>(argument)->getValue().c_str());
    }
    if (name == "isSteeringEnabled")
        return isSteeringEnabled();
    if (name == "isHeroMoving") {
        Actor* hero = runtimeLink().currentHero();
        // Compares the current and previous world positions of the current hero; a shift of 0.01
        // or less counts as standing still.
        return hero && (hero->getWorldSRP().position - hero->getPrevWorldSRP().position).length() > 0.01f;
    }
    if (name == "isEasyKilling")
        return runtimeLink().isEasyKilling();
    return Gadget::status(name, argument);
}

// Declares the interface for "enum" and passes every other message on to Gadget.
int eZubKiller::meta(eObject* object, eMsg* msg) {
    using Z = eZubKiller;
    const eString& name = msg->name();
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumIntProp("hurtType", propertyOffset(&Z::hurtType), Hurt_FALLBACK);
        e->enumFloatProp("energyDecrease", propertyOffset(&Z::energyDecrease), 1.0f);
        e->enumBoolProp("canHurt", propertyOffset(&Z::canHurt), true);
        e->enumBoolProp("forceHurt", propertyOffset(&Z::forceHurt), false);
        e->enumBoolProp("skipSideCheck", propertyOffset(&Z::skipSideCheck), false);
        e->enumBoolProp("allowLeaderContactsOnly", propertyOffset(&Z::allowLeaderContactsOnly), false);
        e->enumBoolProp("isBlocking", propertyOffset(&Z::isBlocking), false);
        e->enumGadgetProp("groupCtrl", propertyOffset(&Z::groupCtrl), &eGroupCtrl::typeInfo);
        e->enumIntConst("Hurt_FALLBACK", Hurt_FALLBACK);
        e->enumIntConst("Hurt_SPLASH", Hurt_SPLASH);
        for (const char* ev : {"hit", "anyAttack", "startingAnyAttack"})
            e->enumEvent(ev, nullptr);
        // Events and statuses come straight from the table, so a new attack row is declared to
        // scripts without a change here.
        for (int type = 1; type < int(std::size(ATTACKS)); ++type) {
            e->enumEvent(ATTACKS[type].hitEvent, nullptr);
            e->enumEvent(ATTACKS[type].startEvent, nullptr);
            e->enumStatus(ATTACKS[type].status, nullptr);
        }
        e->enumMessage("breakZubAttack", nullptr);
        for (const char* s :
             {"breakZubAttack", "isAttacking", "isAnticipating", "isImmortal", "isDead",
              "isInvisibleForEnemies", "isLinked", "isSteeringEnabled", "isHeroMoving", "isEasyKilling"})
            e->enumStatus(s, nullptr);
        e->enumStatus("isLinkedTo", &eString2::typeInfo);
        enumNativeMethod<Z>(e, "getAttackFlags", &Z::getAttackFlags, ST_INT, {});
        enumNativeMethod<Z>(e, "getAttackStrength", &Z::getAttackStrength, ST_INT, {});
        enumNativeMethod<Z>(e, "setAttackStrength", &Z::setAttackStrength, ST_VOID, {ST_INT});
        enumNativeMethod<Z>(e, "showPac", &Z::showPac, ST_VOID, {});
        enumNativeMethod<Z>(e, "getPos", &Z::getPos, ST_PT3F, {});
        enumNativeMethod<Z>(e, "printAttackInfo", &Z::printAttackInfo, ST_VOID, {ST_STR});
        // The same three functions and parameter types are registered in begin; a change to one
        // list has to be made in the other.
        e->enumListener("hero_starts_attack", &startsAttackListener, &eInt::typeInfo);
        e->enumListener("attacked_by_merek", &attackedListener, &eEnemyKiller::typeInfo);
        e->enumListener("touch", &touchListener, &Actor::typeInfo);
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (name == "breakZubAttack")
        eErrorf("< NOT implemented!!! >");
    return Gadget::typeInfo.handler()(object, msg);
}
