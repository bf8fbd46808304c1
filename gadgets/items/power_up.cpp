/*
 * Turns script messages, touches and network records into state changes on a hero's manager or on
 * an item. Messages come in through listeners that begin adds to the owner and through the static
 * meta handlers, which also describe the class when asked to enumerate it. A touch runs through
 * touchedBy and collectFor to the manager's virtual collect, and the item hears "eaten" after that
 * call accepts it. For a hit, the position has to arrive before the amount, because the block test
 * in decreaseEnergy uses the attacker that noteAttackPosition stored. The scene update drives the
 * immortality and throw timers.
 */
#include "gadgets/items/power_up.h"

#include "engine/anim/animate.h"
#include "engine/app/net_link.h"
#include "engine/scene/core/scene.h"
#include "gadgets/hero/push_physics.h"
#include "gadgets/hero/pushable.h"
#include "gadgets/items/internal/msg_values.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/debug_keys.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/replicator.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/state.h"
#include "script/vocabulary/enum_msg.h"

#include <iostream>

E_TABLE_CLASS_RECORD(ePowerUpManager, Gadget, eCreate<ePowerUpManager>, ePowerUpManager::meta);
E_TABLE_CLASS_RECORD(ePowerUp, Gadget, eCreate<ePowerUp>, ePowerUp::meta);

namespace {

using items::floatOf;
using items::objectOf;

struct DeathName {
    const char* name;
    int type;
};

// The names "setDieType" knows; any other gives the normal death.
constexpr DeathName DEATH_NAMES[] = {
    {"DEATH_ENEMY", ePowerUpManager::DEATH_ENEMY},
    {"DEATH_NORMAL", ePowerUpManager::DEATH_NORMAL},
    {"DEATH_HURT_GROUND", ePowerUpManager::DEATH_HURTGROUND},
    {"DEATH_LAVA", ePowerUpManager::DEATH_LAVA},
    {"DEATH_WATER", ePowerUpManager::DEATH_WATER},
    {"DEATH_PRECIPICE", ePowerUpManager::DEATH_PRECIPICE},
};

struct DeathStatus {
    const char* status;
    int type;
};

// Bear and snowboard deaths can be queried here but have no entry in DEATH_NAMES, so "setDieType"
// cannot choose them; they arrive as a number through the "death_type" listener.
constexpr DeathStatus DEATH_STATUSES[] = {
    {"isEnemyDeath", ePowerUpManager::DEATH_ENEMY},
    {"isNormalDeath", ePowerUpManager::DEATH_NORMAL},
    {"isHurtGround", ePowerUpManager::DEATH_HURTGROUND},
    {"isLava", ePowerUpManager::DEATH_LAVA},
    {"isUnderKillWater", ePowerUpManager::DEATH_WATER},
    {"isPrecipice", ePowerUpManager::DEATH_PRECIPICE},
    {"isBearDeath", ePowerUpManager::DEATH_BEAR},
    {"isSnowboardDeath", ePowerUpManager::DEATH_SNOWBOARD},
};

// A networked game on a machine that does not decide.
bool isNetClient() {
    // A negative netIndex() means a local game. It is tested first, so a local game is not a
    // client whatever isClient() would answer.
    return mpGame().netIndex() >= 0 && mpGame().isClient();
}

bool isNetGame() {
    return mpGame().netIndex() >= 0;
}

// ---- manager listeners ----

int deathTypeListener(eObject* gadget, eMsg* msg) {
    // The number may come boxed or in a plain int message, and the boxed form is tried first. A
    // value of another class leaves deathType as it was, though the message still counts as
    // handled.
    eRefCounter* value = objectOf(msg);
    if (value && value->isKindOf(&eInt::typeInfo))
        static_cast<ePowerUpManager*>(gadget)->deathType = static_cast<eInt*>(value)->getValue();
    else if (msg->isKindOf(&eIntMsg::typeInfo))
        static_cast<ePowerUpManager*>(gadget)->deathType = static_cast<eIntMsg*>(msg)->value();
    return 1;
}

int attackPositionListener(eObject* gadget, eMsg* msg) {
    eRefCounter* value = objectOf(msg);
    // The sender of this message becomes the stored attacker, so whoever sends the position
    // decides whom a later block test is made against.
    if (value && value->isKindOf(&eFloatTriple::typeInfo))
        static_cast<ePowerUpManager*>(gadget)->noteAttackPosition(
            static_cast<eFloatTriple*>(value)->getValue(), msg->sender());
    return 1;
}

int decreaseEnergyListener(eObject* gadget, eMsg* msg) {
    // The conversion cuts toward zero, so a hit of 12.7 counts as 12.
    static_cast<ePowerUpManager*>(gadget)->decreaseEnergy(int(floatOf(msg)));
    return 1;
}

int takeEnergyListener(eObject* gadget, eMsg* msg) {
    static_cast<ePowerUpManager*>(gadget)->takeEnergy(int(floatOf(msg)), true);
    return 1;
}

// Marks a message as handled without doing anything with it.
int acceptListener(eObject*, eMsg*) {
    return 1;
}

// A boxed parameter reaches only a listener of its class: a number comes boxed or as a plain value.
void listen(Actor* owner, Gadget* gadget, ListenerHandler handler, const char* name) {
    owner->addListener(gadget, handler, name, nullptr);
    owner->addListener(gadget, handler, name, &eInt::typeInfo);
    owner->addListener(gadget, handler, name, &eFloat::typeInfo);
}

// ---- item listeners ----

int touchListener(eObject* gadget, eMsg* msg) {
    // The listener is also registered without a parameter class, so a touch can arrive with no
    // actor in it; such a touch collects nothing.
    eRefCounter* value = objectOf(msg);
    if (value && value->isKindOf(&Actor::typeInfo))
        static_cast<ePowerUp*>(gadget)->touchedBy(static_cast<Actor*>(value));
    // The item's script hears the touch too.
    return 0;
}

int forceEatListener(eObject* gadget, eMsg*) {
    static_cast<ePowerUp*>(gadget)->forceEat();
    return 1;
}

} // namespace

int playerIndexOfHero(const Actor* hero) {
    // A slot below n can itself be null, as the check in ePowerUp::begin allows for, so a null
    // hero would match it and get a player index.
    if (!hero)
        return -1;
    Actor* heroes[ePowerUpManager::MAX_PLAYERS] = {};
    const int n = heroItemServices().playerHeroes(heroes, ePowerUpManager::MAX_PLAYERS);
    for (int i = 0; i < n; ++i)
        if (heroes[i] == hero)
            return i;
    return -1;
}

// ---- ePowerUpManager ----

ePowerUpManager::ePowerUpManager() = default;
ePowerUpManager::~ePowerUpManager() = default;

Actor* ePowerUpManager::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (owner) {
        listen(owner, this, &deathTypeListener, "death_type");
        owner->addListener(this, &attackPositionListener, "decrease_energy_position",
                           &eFloatTriple::typeInfo);
        listen(owner, this, &decreaseEnergyListener, "decrease_energy");
        listen(owner, this, &takeEnergyListener, "takeEnergy");
        listen(owner, this, &takeEnergyListener, "giveEnergy");
        listen(owner, this, &acceptListener, "transferMedals");
    }
    // The same defaults apply when there is no state and when the state lacks the property: 1.5
    // frames for the shown phase and 0.5 for the hidden one.
    periodShow = state ? state->getGadgetFloatProperty(owner, this, "periodShow", 1.5f) : 1.5f;
    periodHide = state ? state->getGadgetFloatProperty(owner, this, "periodHide", 0.5f) : 0.5f;
    immortalElapsed = 0.0f;
    throwLockTime = 0.0f;
    immortal = false;
    blinkPhaseStart = 0.0f;
    invisibleForEnemy = false;
    wasReincarnate = false;
    blinkOn = false;
    energyDecreaseDisabled = false;
    // begin drops the push physics but restart keeps it, so setPushPhysics has to be called after
    // begin and its link then survives a restart.
    pushPhysics = nullptr;
    return result;
}

// Returns the per-life state to its start values. wasReincarnate and the blink periods are left
// alone; begin sets those.
void ePowerUpManager::restart() {
    Gadget::restart();
    pushables = ePushableList();
    unlimitedBoomerangs = false;
    throwLockTime = 0.0f;
    immortal = false;
    immortalTime = 0.0f;
    invisibleForEnemy = false;
    immortalElapsed = 0.0f;
    blinkOn = false;
    energyDecreaseDisabled = false;
    blinkPhaseStart = 0.0f;
    deathType = DEATH_NORMAL;
    hitPosition = ePoint3(0.0f, 0.0f, 0.0f);
    // Releases the reference that has kept the last attacker alive, and with no attacker a hit
    // cannot be blocked.
    attacker = nullptr;
}

void ePowerUpManager::update(eAnimate*) {
    eScene* scene = eScene::current();
    // Without a current scene the clocks still move, by one frame per update.
    advance(scene ? scene->step : 1.0f);
}

void ePowerUpManager::advance(float dt) {
    // Expiry is tested before the clock moves. After setImmortal(3) with dt 1, four calls see
    // elapsed times of 0, 1, 2 and 3, and the fourth ends the immortality. With both times at zero
    // the branch also runs and merely clears flags.
    if (immortalTime <= immortalElapsed) {
        blinkOn = false;
        immortal = false;
        blinkPhaseStart = 0.0f;
    }
    if (immortal) {
        // blinkOn lasts periodHide and the gap between blinks lasts periodShow. With the defaults
        // and dt 0.5, blinkOn turns on at 1.5, off at 2.0 and on again at 3.5.
        if (blinkOn && periodHide <= immortalElapsed - blinkPhaseStart) {
            blinkOn = false;
            blinkPhaseStart = immortalElapsed;
        }
        // This test sees the phase start that the block above may just have moved, so a positive
        // periodShow prevents two flips in one update; a periodShow of 0 would turn the blink
        // straight back on.
        if (!blinkOn && periodShow <= immortalElapsed - blinkPhaseStart) {
            blinkOn = true;
            blinkPhaseStart = immortalElapsed;
        }
    }
    // Both clocks run on when nothing is timed. setImmortal restarts the first, and the second may
    // sink far below zero, so a reader must test it with "<= 0" and not for equality.
    immortalElapsed += dt;
    throwLockTime -= dt;
    // While the debug key is toggled on, the start energy is handed to onEnergy again in each
    // update, which undoes losses in a subclass that keeps an energy value.
    if (isDebugKeyToggled(IMMORTAL_KEY))
        onEnergy(int(initialEnergyCount));
}

bool ePowerUpManager::queryFlag() {
    return false;
}

// The base accepts whatever it is given. Storing the owner as collector makes the item's target()
// lead to this hero; an override that returns false leaves the item uneaten.
bool ePowerUpManager::collect(ePowerUp* item) {
    if (item)
        item->collector = owner();
    return true;
}

void ePowerUpManager::takeEnergy(int, bool) {}

void ePowerUpManager::replicateEnergy() {}

void ePowerUpManager::onEnergy(int) {}

int ePowerUpManager::findItemIndex(const eString&) {
    return -1;
}

void ePowerUpManager::die() {
    // The energy is reported as zero before the owner hears "die". A network client still makes
    // that report but does not send the message itself.
    onEnergy(0);
    if (!isNetClient())
        sendMsg(owner(), "die");
}

// A second call restarts the full time and does not add to what was left. The phase start must go
// back to zero with the clock: an old start of 10 would give an elapsed phase of -10 and hold up
// the next blink.
void ePowerUpManager::setImmortal(float time) {
    immortal = true;
    immortalTime = time;
    immortalElapsed = 0.0f;
    blinkPhaseStart = 0.0f;
}

// Tries the nearby objects in list order and stops at the first that tryAttach accepts, so that
// order decides between several candidates. Entries of another class are skipped.
bool ePowerUpManager::canPush() {
    if (!pushPhysics)
        return false;
    for (int i = 0; i < pushables.count(); ++i) {
        auto* candidate = dynamic_cast<ePushable*>(pushables.at(i));
        if (candidate && pushPhysics->tryAttach(candidate))
            return true;
    }
    return false;
}

void ePowerUpManager::noteAttackPosition(const ePoint3& point, eObject* sender) {
    Actor* me = owner();
    if (me) {
        const eSRP& world = me->getWorldSRP();
        // The local -y axis is the hero's back. For an unrotated hero at the origin, a hit from
        // (0, -2, 0) gives a dot product of 2 and counts as from behind, while (0, 3, 0) gives -3
        // and counts as frontal. A hit from exactly the side gives 0 and falls to the back.
        const ePoint3 back = world.rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f));
        attackSide = (point - world.position).dot(back) >= 0.0f ? 1 : 0;
    }
    hitPosition = point;
    // A sender that is not reference counted cannot be held, so it is stored as null. Position and
    // attacker are updated even without an owner, when the side keeps its old value.
    attacker =
        sender && sender->isKindOf(&eRefCounter::typeInfo) ? static_cast<eRefCounter*>(sender) : nullptr;
}

void ePowerUpManager::decreaseEnergy(int amount) {
    Actor* me = owner();
    // Blocking needs the flag, an owner and an actor as the stored attacker. That attacker stays
    // until the next position message or restart, so an amount sent without a position is tested
    // against the previous one.
    if (isBlock && me && attacker && attacker->isKindOf(&Actor::typeInfo)) {
        auto* from = static_cast<Actor*>(attacker.get());
        const ePoint3 d = from->getLocalSRP().position - me->getLocalSRP().position;
        const ePoint3 h = eQuat::fromHeading(-d).rotate(ePoint3(0.0f, -1.0f, 0.0f));
        const ePoint3 o = me->getLocalSRP().rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f));
        // Both vectors have length one, so the dot product is the cosine of their angle. The limit
        // of -0.05 lets through angles up to about 93 degrees, slightly past a right angle. A
        // blocked hit costs no energy and is reported to the owner.
        if (o.dot(h) >= BLOCK_FACING) {
            sendMsg(me, "isHitInBlock");
            return;
        }
    }
    takeEnergy(amount, true);
}

void ePowerUpManager::setDieType(const eString& name) {
    deathType = DEATH_NORMAL;
    for (const DeathName& d : DEATH_NAMES)
        if (name == d.name)
            deathType = d.type;
}

void ePowerUpManager::reincarnate() {
    wasReincarnate = true;
    // The respawn is requested before the hero and the checkpoint are read, so the turning below
    // applies to whatever the link reports after that request.
    runtimeLink().requestRespawn();
    Actor* hero = runtimeLink().currentHero();
    eNode* checkpoint = runtimeLink().currentCheckpoint();
    eTransform* frame = dynamic_cast<eTransform*>(checkpoint);
    // A checkpoint that is not a transform lends the rotation of its parent transform. If neither
    // exists, the hero keeps its rotation but the energy is still refilled.
    if (!frame && checkpoint)
        frame = checkpoint->getParentTransform();
    if (hero && frame) {
        const eQuat rotation = frame->getWorldSRP().rotation;
        eSRP local = hero->getLocalSRP();
        local.rotation = rotation;
        hero->setSRP(local);
        // The world rotation is written last, so under a rotated parent the hero still ends up
        // with the checkpoint's rotation. The position is read back and kept.
        eSRP world = hero->getWorldSRP();
        world.rotation = rotation;
        hero->setWorldSRP(world);
    }
    onEnergy(int(initialEnergyCount));
}

int ePowerUpManager::replicatedCall(int code, eRefCounter* value) {
    // Receives the send that collectFor records. It calls collect alone, so "eaten" is not sent
    // from here, and a value of the wrong class is dropped while the code still counts as known.
    if (code == ePowerUp::COLLECT_CODE) {
        if (value && value->isKindOf(&ePowerUp::typeInfo))
            collect(static_cast<ePowerUp*>(value));
        return 1;
    }
    return 0;
}

bool ePowerUpManager::status(const eString& name, eObject* argument) {
    if (name == "isFrontAttack")
        return attackSide == 0;
    if (name == "isBackAttack")
        return attackSide == 1;
    // The base has nothing to throw. ePowerUpManagerMP answers "canThrowGlove" before its fallback
    // reaches this line.
    if (name == "canThrowGlove" || name == "canThrowBoomerang")
        return false;
    // At most one of these statuses is true at a time. A number from "death_type" outside the
    // table makes them all false.
    for (const DeathStatus& d : DEATH_STATUSES)
        if (name == d.status)
            return deathType == d.type;
    if (name == "isImmortal")
        return isDebugKeyToggled(IMMORTAL_KEY) || isImmortal();
    if (name == "wasReincarnate")
        return wasReincarnate;
    if (name == "canPush")
        return canPush();
    return Gadget::status(name, argument);
}

int ePowerUpManager::meta(eObject* object, eMsg* msg) {
    using M = ePowerUpManager;
    const eString& name = msg->name();
    auto* self = object && object->isKindOf(&M::typeInfo) ? static_cast<M*>(object) : nullptr;
    // Enumeration describes the class and needs no instance, so it is answered before self is
    // checked. It then goes on to Gadget, which adds its own entries. The defaults given here
    // repeat the member initializers and have to change with them.
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumFloatProp("initialEnergyCount", propertyOffset(&M::initialEnergyCount), 100.0f);
        e->enumBoolProp("isStaticEnergy", propertyOffset(&M::isStaticEnergy), false);
        e->enumBoolProp("sendHurtButDoNotDecreaseEnergy", propertyOffset(&M::sendHurtButDoNotDecreaseEnergy),
                        false);
        e->enumBoolProp("enemyHurtDisabled", propertyOffset(&M::enemyHurtDisabled), false);
        e->enumBoolProp("isBlock", propertyOffset(&M::isBlock), false);
        e->enumIntProp("energyIndex", propertyOffset(&M::energyIndex), 24);
        // Scripts use these exact spellings and the dispatch below compares the same text, so a
        // name has to change in both places together.
        for (const char* m : {"enableEnergyDecrease", "disableEnergyDecrease", "enableUnlimitedBommerangs",
                              "collectBlinkNodes", "beginInvisibleForEnemyMode", "endInvisibleForEnemyMode",
                              "kill", "reincarnateMe", "decreaseGloveNum", "starNotificationSuccess"})
            e->enumMessage(m, nullptr);
        for (const char* m : {"transferMedals", "disableThrowForTime", "setImmortal", "takeEnergy",
                              "takeEnergyNoHit", "giveEnergy"})
            e->enumMessage(m, &eFloat::typeInfo);
        e->enumMessage("setDieType", nullptr);
        for (const char* s : {"isFrontAttack", "isBackAttack", "canThrowGlove", "canThrowBoomerang",
                              "isImmortal", "wasReincarnate", "canPush"})
            e->enumStatus(s, nullptr);
        for (const DeathStatus& d : DEATH_STATUSES)
            e->enumStatus(d.status, nullptr);
        e->enumFloatConst("DEATH_NORMAL", 1.0f);
        e->enumFloatConst("DEATH_HURTGROUND", 2.0f);
        e->enumFloatConst("DEATH_LAVA", 3.0f);
        e->enumFloatConst("DEATH_WATER", 4.0f);
        e->enumFloatConst("DEATH_PRECIPICE", 5.0f);
        e->enumFloatConst("DEATH_ENEMY", 0.0f);
        for (const char* ev : {"takeObject", "die", "hurt", "isHitInBlock"})
            e->enumEvent(ev, nullptr);
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (!self)
        return Gadget::typeInfo.handler()(object, msg);
    if (name == "enableEnergyDecrease" || name == "disableEnergyDecrease") {
        // While this flag is set isImmortal() is true as well, without a timer and without
        // blinking.
        self->energyDecreaseDisabled = name == "disableEnergyDecrease";
    } else if (name == "enableUnlimitedBommerangs") {
        self->unlimitedBoomerangs = true;
    } else if (name == "transferMedals" || name == "collectBlinkNodes" || name == "decreaseGloveNum" ||
               name == "starNotificationSuccess") {
    } else if (name == "beginInvisibleForEnemyMode" || name == "endInvisibleForEnemyMode") {
        self->invisibleForEnemy = name == "beginInvisibleForEnemyMode";
    } else if (name == "disableThrowForTime") {
        self->throwLockTime = floatOf(msg);
    } else if (name == "setImmortal") {
        self->setImmortal(floatOf(msg));
    } else if (name == "setDieType") {
        if (msg->isKindOf(&eStringMsg::typeInfo))
            self->setDieType(static_cast<eStringMsg*>(msg)->value());
        else
            self->setDieType(eString());
    } else if (name == "takeEnergy" || name == "takeEnergyNoHit") {
        self->takeEnergy(int(floatOf(msg)), name == "takeEnergy");
    } else if (name == "giveEnergy") {
        self->onEnergy(self->getEnergy());
    } else if (name == "kill") {
        // The debug key stops this message alone; a direct call to die() still goes through.
        if (!isDebugKeyToggled(IMMORTAL_KEY))
            self->die();
    } else if (name == "reincarnateMe") {
        self->reincarnate();
    } else {
        return Gadget::typeInfo.handler()(object, msg);
    }
    return 1;
}

// ---- ePowerUp ----

ePowerUp::ePowerUp() = default;
ePowerUp::~ePowerUp() = default;

Actor* ePowerUp::begin(Actor* owner, State* state) {
    Actor* result = Gadget::begin(owner, state);
    if (owner) {
        owner->addListener(this, &touchListener, "touch", nullptr);
        owner->addListener(this, &touchListener, "touch", &Actor::typeInfo);
        owner->addListener(this, &forceEatListener, "forceEat", nullptr);
    }
    // Managers are looked up once, here, so heroes have to carry theirs before an item begins. A
    // slot left null makes collectFor ignore that player. The loop covers all MAX_PLAYERS slots so
    // that no pointer from an earlier begin remains.
    Actor* heroes[ePowerUpManager::MAX_PLAYERS] = {};
    const int n = heroItemServices().playerHeroes(heroes, ePowerUpManager::MAX_PLAYERS);
    for (int i = 0; i < ePowerUpManager::MAX_PLAYERS; ++i) {
        managers[i] = nullptr;
        if (i >= n || !heroes[i])
            continue;
        Gadget* found = heroes[i]->findGadget(&ePowerUpManager::typeInfo);
        if (found)
            managers[i] = static_cast<ePowerUpManager*>(found);
        else
            warningf("no ePowerUpManager in hero");
    }
    applyCollideFlags();
    return result;
}

void ePowerUp::end(Actor* owner, State* state) {
    for (ePowerUpManager*& m : managers)
        m = nullptr;
    Gadget::end(owner, state);
}

// Makes the item collectable again, undoing the hiding and the collision change of "setInvisible".
void ePowerUp::restart() {
    Gadget::restart();
    collector = nullptr;
    if (Actor* me = owner())
        me->setVisible(true);
    applyCollideFlags();
}

void ePowerUp::applyCollideFlags() {
    // The flags name what the item does not collide with, so the hero-only set is the larger one:
    // 0xD0 is 0x50 plus the bit 0x80.
    if (Actor* me = owner())
        me->setNoCollideFlags(canCollideOthers ? COLLIDE_OTHERS_FLAGS : COLLIDE_HERO_ONLY_FLAGS);
}

Actor* ePowerUp::target() const {
    return collector ? collector : runtimeLink().currentHero();
}

void ePowerUp::touchedBy(Actor* hero) {
    // A client ignores its own touches and collects when the deciding machine's record reaches
    // replicatedCall, so an item is not collected twice.
    if (isNetClient())
        return;
    // In a local game for one player, only the current hero may collect. In other games a non-hero
    // gets the index -1 and is turned away in collectFor.
    if (mpGame().playerCount() <= 1 && !isNetGame() && hero != runtimeLink().currentHero())
        return;
    const int player = playerIndexOfHero(hero);
    // Player index 1 is the one that denyEatToGorund bars; the item stays and its script hears
    // "forbidden".
    if (denyEatToGorund && player == 1) {
        sendMsg(owner(), "forbidden");
        return;
    }
    collectFor(hero, player, true);
}

void ePowerUp::collectFor(Actor* hero, int player, bool record) {
    if (player < 0 || player >= ePowerUpManager::MAX_PLAYERS || !managers[player])
        return;
    if (!managers[player]->collect(this))
        return;
    // Recorded after the manager has accepted, so other machines do not repeat a refused
    // collection. "eaten" follows last, when the collector is already set and target() can be
    // used.
    if (record && isNetGame())
        replicator().recordSend(hero, managers[player], COLLECT_CODE, this, true);
    sendMsg(owner(), "eaten");
}

void ePowerUp::forceEat() {
    if (mpGame().playerCount() > 1) {
        // The flag is shared by all items, so the notice is printed once per run.
        static bool told = false;
        if (!told)
            std::cout << "ePowerUp.forceEat() not supported in mp-game" << std::endl;
        told = true;
        return;
    }
    Actor* hero = runtimeLink().currentHero();
    collectFor(hero, playerIndexOfHero(hero), false);
}

bool ePowerUp::status(const eString& name, eObject* argument) {
    if (name == "isNumPlayers") {
        // A missing or non-float argument asks for zero players. With two heroes of which one is
        // disabled, the count is 1 and matches 1.0; a fraction such as 1.5 matches no count.
        float wanted = 0.0f;
        if (argument && argument->isKindOf(&eFloat::typeInfo))
            wanted = static_cast<eFloat*>(argument)->getValue();
        Actor* heroes[ePowerUpManager::MAX_PLAYERS] = {};
        const int n = heroItemServices().playerHeroes(heroes, ePowerUpManager::MAX_PLAYERS);
        int enabled = 0;
        for (int i = 0; i < n; ++i)
            enabled += heroes[i] && heroes[i]->isEnabled();
        return float(enabled) == wanted;
    }
    return Gadget::status(name, argument);
}

int ePowerUp::meta(eObject* object, eMsg* msg) {
    using P = ePowerUp;
    const eString& name = msg->name();
    auto* self = object && object->isKindOf(&P::typeInfo) ? static_cast<P*>(object) : nullptr;
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        e->enumIntProp("type", propertyOffset(&P::type), -1);
        e->enumIntProp("incrementCount", propertyOffset(&P::incrementCount), 1);
        e->enumIntProp("cost", propertyOffset(&P::cost), 0);
        e->enumBoolProp("denyEatToGorund", propertyOffset(&P::denyEatToGorund), false);
        e->enumBoolProp("canCollideOthers", propertyOffset(&P::canCollideOthers), false);
        e->enumMessage("setInvisible", nullptr);
        e->enumMessage("forceEat", nullptr);
        e->enumMessage("getItemToCollectTypeTo", nullptr);
        e->enumStatus("isNumPlayers", &eFloat::typeInfo);
        for (const char* ev : {"eaten", "costTooHigh", "forbidden"})
            e->enumEvent(ev, nullptr);
        return Gadget::typeInfo.handler()(object, msg);
    }
    if (self && name == "setInvisible") {
        if (Actor* me = self->owner()) {
            me->setNoCollideFlags(eNode::COLLIDES_WITH_NOTHING);
            me->setVisible(false);
        }
        return 1;
    }
    if (self && name == "forceEat") {
        self->forceEat();
        return 1;
    }
    if (self && name == "getItemToCollectTypeTo") {
        // The answer is written into the message itself, as an int or a float to suit its class. A
        // message of another class comes back unchanged but handled.
        if (msg->isKindOf(&eIntMsg::typeInfo))
            static_cast<eIntMsg*>(msg)->setValue(self->type);
        else if (msg->isKindOf(&eFloatMsg::typeInfo))
            static_cast<eFloatMsg*>(msg)->setValue(float(self->type));
        return 1;
    }
    return Gadget::typeInfo.handler()(object, msg);
}
