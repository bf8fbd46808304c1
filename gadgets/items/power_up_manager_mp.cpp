/*
 * Keeps a multiplayer hero's item counts, selected item, armour and frags, and turns button
 * presses into events for the hero's script. A press or release goes through useItem, while
 * ammunition is spent in consumeCurrentItem, reached from the script's "decreaseGloveNum" or from
 * the timers in step. In a networked game the machine where decides() is true works out hits and
 * ammunition; the results come back in through replicatedCall and mergeNetData. Item indices below
 * FIRST_WEAPON are fixed items, and those from it upward follow the order of the factories. Counts
 * have to be set before an item is selected.
 */
#include "gadgets/items/power_up_manager_mp.h"

#include "engine/app/net_link.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/static_switch.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/history_link.h"
#include "gadgets/hero/pad_gadget.h"
#include "gadgets/items/eggs_factory.h"
#include "gadgets/items/internal/msg_values.h"
#include "gadgets/items/multi_target_thrower.h"
#include "lang/boxes.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/replicator.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/state.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cstdio>
#include <iostream>

E_TABLE_CLASS_RECORD(ePowerUpManagerMP, ePowerUpManager, eCreate<ePowerUpManagerMP>, ePowerUpManagerMP::meta);

namespace {

using items::floatOf;
using items::objectOf;

// One counter for all managers in the process.
int theDroppedRecords = 0;

constexpr const char* ITEM_NAMES[] = {
    "empty",  "binoculars",         "magnet",         "mpgoal",         "fire_flamer",
    "camera", "electrical_current", "chariot_wheels", "chariot_speedup"};
// The table is indexed by item number, so its nine names fix the first weapon at index 9; adding a
// fixed item means changing both.
static_assert(std::size(ITEM_NAMES) == ePowerUpManagerMP::FIRST_WEAPON);

bool isNetGame() {
    return mpGame().netIndex() >= 0;
}

// Gives null for a value that is not a gadget, which itemIndexOf accepts and answers with -1.
Gadget* gadgetOf(eMsg* msg) {
    eRefCounter* value = objectOf(msg);
    return value && value->isKindOf(&Gadget::typeInfo) ? static_cast<Gadget*>(value) : nullptr;
}

// Counts and logs the bad record but does not stop the caller, which has to return by itself
// before using the data.
void refuse(const char* what) {
    ++theDroppedRecords;
    std::cerr << "ePowerUpManagerMP: net record refused: " << what << '\n';
}

int touchListener(eObject* gadget, eMsg* msg) {
    eRefCounter* value = objectOf(msg);
    if (value && value->isKindOf(&Actor::typeInfo))
        static_cast<ePowerUpManagerMP*>(gadget)->noteAttacker(static_cast<Actor*>(value));
    // Zero passes the touch on, since noting the attacker must not keep other listeners from
    // hearing it.
    return 0;
}

int acceptListener(eObject*, eMsg*) {
    return 1;
}

} // namespace

ePowerUpManagerMP::ePowerUpManagerMP() : backIconRootName("*/+item") {
    // These two start values match the property defaults that meta announces for the same items,
    // so they change together.
    itemIncrements[ITEM_ELECTRICAL_CURRENT] = 1;
    itemIncrements[ITEM_FIRE_FLAMER] = 1;
}

ePowerUpManagerMP::~ePowerUpManagerMP() = default;

int ePowerUpManagerMP::droppedRecords() noexcept {
    return theDroppedRecords;
}

bool ePowerUpManagerMP::decides() const {
    // A local game counts as deciding too. Code that should act only over the network has to ask
    // isNetGame() as well.
    return mpGame().netIndex() < 0 || !mpGame().isClient();
}

void ePowerUpManagerMP::event(const char* name) {
    if (owner())
        sendMsg(owner(), name);
}

Actor* ePowerUpManagerMP::begin(Actor* owner, State* state) {
    Actor* result = ePowerUpManager::begin(owner, state);
    if (owner) {
        owner->addListener(this, &acceptListener, "throwOutTheGoal", nullptr);
        owner->addListener(this, &touchListener, "touch", &Actor::typeInfo);
    }
    Gadget* found = owner ? owner->findGadget(&eHistory::typeInfo) : nullptr;
    if (!found)
        errorf("eHistory required.");
    history = static_cast<eHistory*>(found);
    // The history then exchanges this manager's one-byte record, which writeReplica fills and
    // readReplica takes back.
    history->addReplicaClient(this);

    // Counting stops at the first empty slot, so a factory behind a gap is not reachable. The
    // count stays 0 without a factory, which is why loops bounded by it may use the factory
    // pointer without a check.
    weaponKindCount = 0;
    if (factory)
        while (weaponKindCount < eMultiEggsFactory::MAX_FACTORIES && factory->factories[weaponKindCount])
            ++weaponKindCount;

    eScene* scene = eScene::current();
    if (!scene || !scene->findNode(eString("OrthoNode")))
        errorf("Cannot find ortho node!");
    if (!scene->findNodeOfType(&eStaticSwitch::typeInfo))
        errorf("Cannot find eStaticSwitch!");

    managerIndex = Actor::indexOfGadget(owner, this);
    playerIndex = heroWorldLink().playerIdxByHero(owner);
    // resetCounts and selectItem below read these two values, so they must be set first. Counts
    // are stored in bytes: 200 fits, but 300 would become 44.
    initialItem = FIRST_WEAPON;
    initialCount = 200;
    if (playerIndex >= 0)
        heroWorldLink().setSlotItem(playerIndex, initialItem);
    resetCounts();
    currentItem = 0;
    selectItem(initialItem, true);

    if (!owner || !owner->findGadget(&ePadGadget::typeInfo))
        errorf("Need ePadGadget...");

    // The frags are attached without a receiver, while the other two blocks name this manager and
    // come back through mergeNetData. That method tells them apart by address, so the arrays must
    // remain members at a fixed place.
    heroWorldLink().attachNetData(&frags, int(sizeof frags), nullptr);
    heroWorldLink().attachNetData(publicWord, int(sizeof publicWord), this);
    heroWorldLink().attachNetData(itemCounts, int(sizeof itemCounts), this);
    return result;
}

void ePowerUpManagerMP::restart() {
    ePowerUpManager::restart();
    numCoinsToThrow = 20;
    canChangeWeapon = true;
    resetCounts();
    lastAttacker = nullptr;
    frags = 0;
    armour = 0;
    selectItem(initialItem, true);
    powerArrowTime = 0.0f;
    // The start item counts as already seen, so step reacts when another machine publishes a
    // different choice.
    lastRemoteItem = initialItem;
    electricityEnabled = false;
    arrowIdle = true;
    chariotWheelsActive = chariotSpeedupActive = false;
    chariotWheelsTime = chariotSpeedupTime = 0.0f;
}

// Empties every count, then fills the start item and the first three weapon slots, which are items
// 9, 10 and 11. The weapon slots are filled whether or not a factory stands behind them.
void ePowerUpManagerMP::resetCounts() {
    for (std::uint8_t& count : itemCounts)
        count = 0;
    if (initialItem >= 0 && initialItem < ITEM_COUNT)
        itemCounts[initialItem] = std::uint8_t(initialCount);
    for (int i = FIRST_WEAPON; i < FIRST_WEAPON + 3; ++i)
        itemCounts[i] = std::uint8_t(initialCount);
    // A hero that starts with a timed item gets initialCount frames before its first unit is
    // spent; after that AMMO_STEP applies.
    if (initialItem == ITEM_FIRE_FLAMER)
        fireFlamerTick = float(initialCount);
    if (initialItem == ITEM_MAGNET)
        magnetTick = float(initialCount);
}

// The second argument is not used. The index is stored without a range check, so code that indexes
// the counts by currentItem has to check it first.
void ePowerUpManagerMP::selectItem(int index, bool) {
    currentItem = index;
    // Publishes the choice for a slot played on this machine; the others pick it up in step. The
    // empty item, index 0, is not published.
    if (index != 0 && playerIndex >= 0 && heroWorldLink().isLocalSlot(playerIndex))
        heroWorldLink().setSlotItem(playerIndex, index);
}

// Chooses the held weapon with the lowest index. With no ammunition at all, the present selection
// stays.
void ePowerUpManagerMP::selectFirstWeapon() {
    for (int i = 0; i < weaponKindCount; ++i)
        if (itemCounts[FIRST_WEAPON + i] > 0) {
            if (currentItem != FIRST_WEAPON + i) {
                selectItem(FIRST_WEAPON + i, false);
                // The factory keeps its own index, counted from 0, and has to follow the
                // selection.
                factory->setIndex(i);
            }
            return;
        }
}

void ePowerUpManagerMP::selectItemIfHeld(int index) {
    if (index >= 0 && index < ITEM_COUNT && itemCounts[index] > 0)
        selectItem(index, false);
}

void ePowerUpManagerMP::selectWeaponOf(Gadget* weapon) {
    const int index = itemIndexOf(weapon);
    if (index < 0 || itemCounts[index] == 0)
        return;
    selectItem(index, false);
    // The factory counts its kinds from 0, so with the first weapon at 9, item 11 is its kind 2.
    // Fixed items leave the factory alone.
    if (index >= FIRST_WEAPON && factory)
        factory->setIndex(index - FIRST_WEAPON);
}

int ePowerUpManagerMP::countWeaponKindsHeld() const {
    int held = 0;
    for (int i = 0; i < weaponKindCount; ++i)
        held += itemCounts[FIRST_WEAPON + i] > 0;
    return held;
}

bool ePowerUpManagerMP::hasItemFor(Gadget* weapon) const {
    const int index = itemIndexOf(weapon);
    return index >= 0 && itemCounts[index] > 0;
}

int ePowerUpManagerMP::itemIndexOf(const Gadget* weapon) const {
    if (!weapon)
        return -1;
    // The shaft has no factory, so it is recognised by name before the search.
    if (weapon->name() == "shaft")
        return ITEM_ELECTRICAL_CURRENT;
    // Weapons are matched by name and not by pointer, so an equally named gadget from elsewhere
    // finds the same slot. A match on factory 2 gives item 11.
    for (int i = 0; i < weaponKindCount; ++i)
        if (factory->factories[i] && factory->factories[i]->name() == weapon->name())
            return FIRST_WEAPON + i;
    return -1;
}

eString ePowerUpManagerMP::getItemName(int index) const {
    if (index >= 0 && index < FIRST_WEAPON)
        return eString(ITEM_NAMES[index]);
    // Weapon names come from the factories, so an index past the last filled one is reported as
    // "empty".
    const int kind = index - FIRST_WEAPON;
    if (index < ITEM_COUNT && kind < weaponKindCount && factory->factories[kind])
        return factory->factories[kind]->name();
    return eString("empty");
}

void ePowerUpManagerMP::setFrags(int n) {
    // Demo playback may not change the score. A number that does not fit 16 bits is dropped and
    // not clamped: 40000 leaves the old value in place.
    if (netManager().isPlayingDemo() || n < INT16_MIN || n > INT16_MAX)
        return;
    frags = std::int16_t(n);
    if (playerIndex < 0)
        return;
    std::cout << "fragCount: ";
    // Prints the whole table after the new value is stored, so this hero's entry is current. A
    // hero without this manager shows 0.
    Actor* heroes[MAX_PLAYERS] = {};
    const int players = heroItemServices().playerHeroes(heroes, MAX_PLAYERS);
    for (int i = 0; i < players; ++i) {
        Gadget* found = heroes[i] ? heroes[i]->findGadget(&ePowerUpManagerMP::typeInfo) : nullptr;
        std::cout << "[" << (found ? static_cast<ePowerUpManagerMP*>(found)->frags : 0) << "] ";
    }
    std::cout << '\n';
}

void ePowerUpManagerMP::giveWeapon(Gadget* weapon) {
    // Read before the count is written, because the weapon given may be the selected one. The
    // empty item 0 does not count as exhausted, so receiving a weapon then does not switch to it.
    const bool exhausted = currentItem >= 1 && currentItem < ITEM_COUNT && itemCounts[currentItem] == 0;
    const int index = itemIndexOf(weapon);
    if (index < 0)
        return;
    // The count is replaced, not increased: with an incrementCount of 5, a hero holding 3 ends up
    // with 5. "setIncrementCount" therefore has to come before "giveWeapon".
    itemCounts[index] = std::uint8_t(incrementCount);
    if (exhausted)
        selectItem(index, false);
}

void ePowerUpManagerMP::consumeCurrentItem() {
    if (!decides() || currentItem < 0 || currentItem >= ITEM_COUNT)
        return;
    const std::uint8_t count = itemCounts[currentItem];
    // This value marks an endless supply and must not be counted down.
    if (count == UNLIMITED)
        return;
    if (count > 0)
        itemCounts[currentItem] = std::uint8_t(count - 1);
    // Tests the count from before the subtraction, so the event goes out once, on the step from 1
    // to 0. The weapon lock set by the press is lifted with it.
    if (count == 1 && fireFlamerActive) {
        canChangeWeapon = true;
        event("fireFlamerInactivated");
    }
    // Tests the count after the subtraction, so it also holds when the magnet was already empty.
    if (itemCounts[currentItem] == 0 && magnetActive) {
        canChangeWeapon = true;
        event("magnetInactivated");
    }
}

void ePowerUpManagerMP::useItem(bool pressed) {
    const int item = currentItem;
    if (item >= FIRST_WEAPON) {
        const int kind = item - FIRST_WEAPON;
        eEggsFactory* kindPool = factory && kind < weaponKindCount ? factory->factories[kind] : nullptr;
        if (pressed) {
            // A press takes effect with a free egg and ammunition left. Clearing arrowIdle
            // remembers that, and the release relies on it.
            if (kindPool && kindPool->hasFreeEgg() && itemCounts[item] > 0) {
                event("displayPowerArrow");
                arrowIdle = false;
            }
            return;
        }
        // A release without an accepted press does nothing. This also swallows the real button
        // release after step has already forced one.
        if (!factory || arrowIdle)
            return;
        // The factory must point at this kind before it is asked for a free egg and before the
        // script throws. Clearing the arrow time keeps step from forcing a second release.
        factory->setIndex(kind);
        powerArrowTime = 0.0f;
        event("hideThePowerArrow");
        if (kindPool && kindPool->name() == "Dynamite") {
            // With an egg free, Dynamite is thrown and the weapon locked. With none free, the
            // release sends "forwardToThrown" from the deciding machine and unlocks it.
            if (factory->hasFreeEgg()) {
                event("throwItem");
                canChangeWeapon = false;
            } else {
                if (decides() && owner()) {
                    eStringMsg wybuch{eString("forwardToThrown"), eString("wybuch")};
                    send(owner(), &wybuch);
                }
                canChangeWeapon = true;
            }
        } else {
            event("throwItem");
        }
        arrowIdle = true;
        return;
    }
    switch (item) {
    case ITEM_BINOCULARS:
        event(pressed ? "enterSubjectiveView" : "leaveSubjectiveView");
        break;
    case ITEM_MAGNET:
        event(pressed ? "magnetActivated" : "magnetInactivated");
        // The weapon is locked while the button is held, because the timer in step charges
        // whichever item is selected.
        canChangeWeapon = !pressed;
        break;
    case ITEM_FIRE_FLAMER:
        event(pressed ? "fireFlamerActivated" : "fireFlamerInactivated");
        canChangeWeapon = !pressed;
        break;
    case ITEM_ELECTRICAL_CURRENT:
        // electricityEnabled is switched by script messages and not here, so a further press
        // before that message arrives sends both events again.
        if (pressed && !electricityEnabled) {
            event("enableShaft");
            event("throwItem");
        }
        break;
    case ITEM_CHARIOT_WHEELS:
        // A press starts the effect and a release changes nothing; stepChariot ends it when the
        // units run out.
        if (pressed && !chariotWheelsActive) {
            chariotWheelsActive = true;
            chariotWheelsTime = CHARIOT_STEP;
            event("chariotWheelsActivated");
        }
        break;
    case ITEM_CHARIOT_SPEEDUP:
        if (pressed && !chariotSpeedupActive) {
            chariotSpeedupActive = true;
            chariotSpeedupTime = CHARIOT_STEP;
            event("chariotSpeedupActivated");
        }
        break;
    default:
        break;
    }
}

void ePowerUpManagerMP::update(eAnimate*) {
    // The base moves the immortality and throw clocks first, so step sees whether immortality has
    // just ended.
    ePowerUpManager::update(nullptr);
    eScene* scene = eScene::current();
    step(scene ? scene->step : 1.0f);
}

void ePowerUpManagerMP::stepChariot(bool& active, float& time, int item, const char* ended, float dt) {
    if (!active)
        return;
    time -= dt;
    if (time > 0.0f)
        return;
    // The count is an unsigned byte, so subtracting from 0 would wrap to 255. Each unit pays for
    // the step that has just ended: a count of 2 keeps the effect running for two steps.
    if (itemCounts[item] > 0 && itemCounts[item] != UNLIMITED)
        --itemCounts[item];
    // Adding keeps the overshoot: a time of -0.25 shortens the next step by 0.25. One call ends at
    // most one step, however long dt is.
    time += CHARIOT_STEP;
    if (itemCounts[item] == 0) {
        active = false;
        event(ended);
    }
}

void ePowerUpManagerMP::step(float dt) {
    // An immortal hero forgets who touched it, so that attacker's multiplier does not apply to a
    // hit taken later.
    if (isImmortal())
        lastAttacker = nullptr;
    if (powerArrowTime > 0.0f) {
        powerArrowTime -= dt;
        // When the arrow time runs out, the deciding machine releases the button for the player,
        // which throws the weapon. Other machines just let the time run down.
        if (powerArrowTime <= 0.0f && decides()) {
            event("hideThePowerArrow");
            useItem(false);
        }
    }
    if (isNetGame() && playerIndex >= 0 && !heroWorldLink().isLocalSlot(playerIndex) && canChangeWeapon) {
        const int remote = heroWorldLink().slotItem(playerIndex);
        // Compared with the last remote choice and not with currentItem, so a selection made here
        // by mergeNetData holds until the other machine publishes something new. While the weapon
        // is locked nothing is marked as seen, and the change is applied after unlocking.
        if (remote >= 0 && remote < ITEM_COUNT && remote != lastRemoteItem) {
            selectItem(remote, false);
            lastRemoteItem = remote;
        }
    }
    if (mushroomTime > 0.0f) {
        mushroomTime -= dt;
        if (mushroomTime <= 0.0f) {
            mushroomTime = 0.0f;
            event("mushroomStopWork");
        }
    }
    // What follows spends ammunition by time. That is left to the deciding machine of a networked
    // game; in a local game these timers stand still.
    if (!isNetGame() || !decides())
        return;
    if (fireFlamerActive) {
        fireFlamerTick -= dt;
        // The timer is set anew and the overshoot dropped, unlike in stepChariot.
        if (fireFlamerTick < 0.0f) {
            fireFlamerTick = AMMO_STEP;
            consumeCurrentItem();
        }
    }
    if (magnetActive) {
        magnetTick -= dt;
        if (magnetTick < 0.0f) {
            magnetTick = AMMO_STEP;
            consumeCurrentItem();
        }
    }
    stepChariot(chariotWheelsActive, chariotWheelsTime, ITEM_CHARIOT_WHEELS, "chariotWheelsInactivated", dt);
    stepChariot(chariotSpeedupActive, chariotSpeedupTime, ITEM_CHARIOT_SPEEDUP, "chariotSpeedupInactivated",
                dt);
}

void ePowerUpManagerMP::mergeNetData(const void* address, const std::uint8_t* buffer, int received) {
    if (address == publicWord) {
        // Only the length of this block is checked; nothing is copied from it here.
        if (received != int(sizeof publicWord))
            refuse("the public word is not 4 bytes long");
        return;
    }
    if (address != itemCounts) {
        refuse("the block is not one of this manager's");
        return;
    }
    if (!buffer || received != ITEM_COUNT) {
        refuse("the item counts are not 20 bytes long");
        return;
    }
    for (int i = 0; i < ITEM_COUNT; ++i) {
        if (buffer[i] == itemCounts[i])
            continue;
        // The comparison has to be made before the new count replaces the old one.
        const bool gain = buffer[i] > itemCounts[i];
        itemCounts[i] = buffer[i];
        // A gain switches the hero away from an empty item. If item 9 is selected with 0 left and
        // item 12 rises from 0 to 5, item 12 is selected, and later gains then change nothing.
        // Blocks are read in index order, so the lowest gained item wins.
        if (gain && canChangeWeapon && currentItem > 0 && currentItem < ITEM_COUNT &&
            itemCounts[currentItem] == 0)
            selectItem(i, false);
    }
}

int ePowerUpManagerMP::writeReplica(std::uint8_t* buffer) {
    buffer[0] = canChangeWeapon ? 1 : 0;
    return 1;
}

const char* ePowerUpManagerMP::replicaFault(const std::uint8_t* buffer, int size) const {
    // The size is tested first, so the byte is read only if it exists. Null means the record is
    // acceptable.
    if (size != 1)
        return "the weapon-change record is not 1 byte long";
    if (buffer[0] > 1)
        return "the weapon-change flag is neither 0 nor 1";
    return nullptr;
}

void ePowerUpManagerMP::readReplica(const std::uint8_t* buffer, int size) {
    // A refused record leaves the previous lock state in place.
    if (const char* fault = replicaFault(buffer, size)) {
        refuse(fault);
        return;
    }
    canChangeWeapon = buffer[0] != 0;
}

void ePowerUpManagerMP::dumpReplica(std::ostream& stream, const std::uint8_t* buffer, int size) {
    stream << "pummp.canChangeWeapon = " << (size >= 1 && buffer[0] ? "T" : "F") << '\n';
}

int ePowerUpManagerMP::scaleByAttacker(int amount) const {
    if (!lastAttacker)
        return amount;
    // Only a hero's manager carries a multiplier; other attackers hit at 1.
    Gadget* theirs = lastAttacker->findGadget(&ePowerUpManagerMP::typeInfo);
    const float multiplier = theirs ? static_cast<ePowerUpManagerMP*>(theirs)->attackMultiplier : 1.0f;
    // With a multiplier of 3, a hit of 40 gives 120 and is cut to 100; 1.5 times 15 gives 22.5 and
    // becomes 22. Without an attacker the amount was returned above, without these limits.
    const float scaled = multiplier * float(amount);
    return int(scaled < 0.0f ? 0.0f : (scaled > 100.0f ? 100.0f : scaled));
}

int ePowerUpManagerMP::absorb(std::int32_t& armour, int amount) {
    // Integer arithmetic throughout. With armour 100 and a hit of 50, (800 - 300) * 50 / 1000 lets
    // 25 through, and the armour loses 275 / 10 = 27 and falls to 73. The factor turns negative
    // above an armour of 266, and a hit of 0 still costs 2 armour.
    const int reduced = (800 - 3 * armour) * amount / 1000;
    armour -= (5 * amount + 25) / 10;
    if (armour < 0)
        armour = 0;
    return reduced;
}

// The order matters: the attacker's multiplier comes first, the armour absorbs the scaled hit, and
// what remains goes to the base. The second argument is ignored and the base is told of a hit in
// either case.
void ePowerUpManagerMP::takeEnergy(int amount, bool) {
    if (!decides())
        return;
    amount = scaleByAttacker(amount);
    if (armour > 0 && !energyDecreaseDisabled && !isImmortal()) {
        amount = absorb(armour, amount);
        if (isNetGame())
            record(ARMOUR_CODE, float(armour));
    }
    ePowerUpManager::takeEnergy(amount, true);
    // Angry mode belongs to energies from 1 to 29; at 30 and above, or at 0 and below, it is left.
    if (angryModeEnable)
        event(getEnergy() >= 30 || getEnergy() <= 0 ? "leaveAngryMode" : "enterAngryMode");
    // Forgotten after one hit, so the multiplier applies again only after a new touch.
    lastAttacker = nullptr;
    if (isNetGame())
        record(ENERGY_CODE, float(getEnergy()));
}

void ePowerUpManagerMP::replicateEnergy() {
    if (isNetGame() && decides())
        record(ENERGY_CODE, float(getEnergy()));
}

void ePowerUpManagerMP::onEnergy(int energy) {
    // Positive energies cause nothing here, and no value is stored. A hero other than the current
    // one does not hear "die" from this method.
    if (energy <= 0 && owner() && owner() == runtimeLink().currentHero())
        sendMsg(owner(), "die");
}

void ePowerUpManagerMP::die() {
    if (getEnergy() <= 0)
        return;
    // The base reports zero energy, which comes back to this class's onEnergy. The frag is taken
    // away afterwards, on the deciding machine.
    ePowerUpManager::die();
    if (decides())
        setFrags(frags - 1);
}

void ePowerUpManagerMP::record(int code, float value) {
    // The counted reference keeps the boxed number alive during the send; replicatedCall unboxes
    // it on arrival.
    eRef<eFloat> boxed = new eFloat(value);
    replicator().recordSend(owner(), this, code, boxed.get(), true);
}

int ePowerUpManagerMP::replicatedCall(int code, eRefCounter* value) {
    const bool boxed = value && value->isKindOf(&eFloat::typeInfo);
    const float number = boxed ? static_cast<eFloat*>(value)->getValue() : 0.0f;
    // A known code without a boxed float is dropped but still reported as handled. Other codes go
    // to the base, which knows COLLECT_CODE, so a new code here must not take that number.
    switch (code) {
    case FRAGS_CODE:
        // Goes through setFrags so that the range and demo rules hold for received scores as well.
        if (boxed)
            setFrags(int(number));
        return 1;
    case ENERGY_CODE:
        if (boxed)
            onEnergy(int(number));
        return 1;
    case ARMOUR_CODE:
        if (boxed)
            armour = int(number);
        return 1;
    default:
        return ePowerUpManager::replicatedCall(code, value);
    }
}

void ePowerUpManagerMP::resetChariotEffects() {
    // The event is sent for an effect that was running, so the script gets no end without a start.
    // respawn clears the same flags silently, so this has to run before it if the script is to
    // hear of the end.
    if (chariotWheelsActive) {
        chariotWheelsActive = false;
        event("chariotWheelsInactivated");
    }
    if (chariotSpeedupActive) {
        chariotSpeedupActive = false;
        event("chariotSpeedupInactivated");
    }
}

void ePowerUpManagerMP::respawn() {
    canChangeWeapon = true;
    // Until the next "setIncrementCount", a weapon given to the hero arrives with a count of 0.
    incrementCount = 0;
    // A local hero goes through the base's checkpoint handling. In a networked game the deciding
    // machine moves the hero to its start point instead. The frags survive a respawn, though
    // restart clears them.
    if (!isNetGame()) {
        reincarnate();
    } else {
        wasReincarnate = true;
        if (decides() && history)
            history->moveToStartPoint();
    }
    onEnergy(int(initialEnergyCount));
    armour = 0;
    mushroomTime = 0.0f;
    event("quadDamageDisable");
    resetCounts();
    selectItem(initialItem, true);
    electricityEnabled = false;
    chariotWheelsActive = chariotSpeedupActive = false;
}

bool ePowerUpManagerMP::status(const eString& name, eObject* argument) {
    if (name == "hasWeapon")
        return argument && argument->isKindOf(&Gadget::typeInfo) &&
               hasItemFor(static_cast<Gadget*>(argument));
    if (name == "isCursorOn") {
        if (argument && argument->isKindOf(&Gadget::typeInfo)) {
            // A gadget is compared by pointer with the selected factory, while a number is
            // compared with the item index. With factory 2 selected, the number that matches is
            // 11.
            const int kind = currentItem - FIRST_WEAPON;
            return kind >= 0 && kind < weaponKindCount && factory->factories[kind] == argument;
        }
        if (argument && argument->isKindOf(&eFloat::typeInfo))
            return currentItem == int(static_cast<eFloat*>(argument)->getValue());
        return false;
    }
    // A locked weapon passes without ammunition, so a use already begun can be finished. The throw
    // lock holds in both cases.
    if (name == "canThrowGlove")
        return (!canChangeWeapon ||
                (currentItem >= 0 && currentItem < ITEM_COUNT && itemCounts[currentItem] > 0)) &&
               throwLockTime <= 0.0f;
    if (name == "areChariotWheelsActive")
        return chariotWheelsActive;
    return ePowerUpManager::status(name, argument);
}

int ePowerUpManagerMP::meta(eObject* object, eMsg* msg) {
    using M = ePowerUpManagerMP;
    const eString& name = msg->name();
    auto* self = object && object->isKindOf(&M::typeInfo) ? static_cast<M*>(object) : nullptr;
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        char property[40];
        // The properties are numbered from 01, so 01 belongs to item 9 and 11 to item 19, the last
        // slot. Each one points at its own element of the increment array.
        for (int i = 1; i <= 11; ++i) {
            std::snprintf(property, sizeof property, "weaponIncrementCount%02i", i);
            e->enumIntProp(
                property,
                propertyOffset(&M::itemIncrements) + int(sizeof(std::int32_t)) * (FIRST_WEAPON + i - 1), 0);
        }
        e->enumIntProp(
            "weaponIncrementCountShaft",
            propertyOffset(&M::itemIncrements) + int(sizeof(std::int32_t)) * ITEM_ELECTRICAL_CURRENT, 1);
        e->enumIntProp("weaponIncrementCountWaterBuble",
                       propertyOffset(&M::itemIncrements) + int(sizeof(std::int32_t)) * ITEM_FIRE_FLAMER, 1);
        e->enumGadgetProp("factory", propertyOffset(&M::factory), &eMultiEggsFactory::typeInfo);
        e->enumGadgetProp("coinThrower", propertyOffset(&M::coinThrower), &eMultiTargetThrower::typeInfo);
        e->enumBoolProp("hurtGiveWeaponFeatureEnabled", propertyOffset(&M::hurtGiveWeaponFeatureEnabled),
                        false);
        e->enumFloatProp("throwVector.x", propertyOffset(&M::throwVector), 4.0f);
        // The offsets take the three components to be floats lying directly one after another.
        e->enumFloatProp("throwVector.y", propertyOffset(&M::throwVector) + int(sizeof(float)), 4.0f);
        e->enumFloatProp("throwVector.z", propertyOffset(&M::throwVector) + 2 * int(sizeof(float)), 40.0f);
        e->enumBoolProp("magnetActive", propertyOffset(&M::magnetActive), false);
        e->enumBoolProp("fireFlamerActive", propertyOffset(&M::fireFlamerActive), false);
        e->enumFloatProp("quadMultiplier", propertyOffset(&M::quadMultiplier), 3.0f);
        e->enumStringProp("backIconRootName", propertyOffset(&M::backIconRootName), "*/+item");
        e->enumBoolProp("angryModeEnable", propertyOffset(&M::angryModeEnable), false);
        for (const char* m : {"showWeaponPanel", "hideWeaponPanel", "electricityEnabled",
                              "electricityDisabled", "mushroomEat", "throwCoins", "decreaseGloveNum",
                              "reincarnateMe", "resetCoins", "resetChariotPowerUpsOnRespawn"})
            e->enumMessage(m, nullptr);
        for (const char* m :
             {"setAttackMultiplier", "fakeHandlePadUse", "startToCountDown", "setIncrementCount",
              "decreaseEnergy", "setNumCoinsToThrow", "reincarnateMpGoal"})
            e->enumMessage(m, &eFloat::typeInfo);
        e->enumMessage("giveWeapon", &Gadget::typeInfo);
        e->enumMessage("giveHurtWeapon", &Gadget::typeInfo);
        enumNativeMethod<M>(e, "setCursorAsIthFactory", &M::setCursorAsIthFactory, ST_VOID, {ST_INT});
        e->enumStatus("hasWeapon", &Gadget::typeInfo);
        e->enumStatus("isCursorOn", &Gadget::typeInfo);
        e->enumStatus("isCursorOn", &eFloat::typeInfo);
        e->enumStatus("canThrowGlove", nullptr);
        e->enumStatus("areChariotWheelsActive", nullptr);
        e->enumIntConst("MAGNET", ITEM_MAGNET);
        e->enumIntConst("BINOCULARS", ITEM_BINOCULARS);
        for (const char* ev : {"magnetActivated",
                               "magnetInactivated",
                               "enterAngryMode",
                               "leaveAngryMode",
                               "fireFlamerActivated",
                               "fireFlamerInactivated",
                               "mushroomEaten",
                               "mushroomStopWork",
                               "hasteActivate",
                               "hasteDeactivate",
                               "quadDamageDisable",
                               "quadDamageEnable",
                               "throwItem",
                               "enterSubjectiveView",
                               "leaveSubjectiveView",
                               "displayPowerArrow",
                               "hideThePowerArrow",
                               "takesGoal",
                               "throwsGoal",
                               "chariotWheelsActivated",
                               "chariotWheelsInactivated",
                               "chariotSpeedupActivated",
                               "chariotSpeedupInactivated"})
            e->enumEvent(ev, nullptr);
        // The base adds its own properties, messages and statuses and then passes the request on
        // to Gadget.
        return ePowerUpManager::typeInfo.handler()(object, msg);
    }
    if (!self)
        return ePowerUpManager::typeInfo.handler()(object, msg);
    if (name == "showWeaponPanel" || name == "hideWeaponPanel" || name == "throwCoins") {
    } else if (name == "setAttackMultiplier") {
        self->attackMultiplier = floatOf(msg);
    } else if (name == "fakeHandlePadUse") {
        // A positive number is a press; zero or less is a release.
        self->useItem(floatOf(msg) > 0.0f);
    } else if (name == "startToCountDown") {
        // Starts the countdown at whose end step forces the release.
        self->powerArrowTime = floatOf(msg);
    } else if (name == "setIncrementCount") {
        self->incrementCount = int(floatOf(msg));
    } else if (name == "giveWeapon") {
        self->giveWeapon(gadgetOf(msg));
    } else if (name == "giveHurtWeapon") {
        if (self->hurtGiveWeaponFeatureEnabled)
            self->giveWeapon(gadgetOf(msg));
    } else if (name == "electricityEnabled" || name == "electricityDisabled") {
        self->electricityEnabled = name == "electricityEnabled";
    } else if (name == "decreaseEnergy") {
        // Goes straight to takeEnergy, without the block test that a "decrease_energy" message
        // gets from the base.
        self->takeEnergy(int(floatOf(msg)), false);
    } else if (name == "mushroomEat") {
        self->event("mushroomEaten");
        // Eating again during the effect starts the full time anew.
        self->mushroomTime = MUSHROOM_TIME;
    } else if (name == "setNumCoinsToThrow") {
        self->numCoinsToThrow = int(floatOf(msg));
    } else if (name == "decreaseGloveNum") {
        // The script sends this to charge a throw, since useItem itself takes no ammunition.
        self->consumeCurrentItem();
    } else if (name == "reincarnateMpGoal") {
        if (!(isNetGame() && mpGame().isClient()))
            std::cout << " if (msg->equals(reincarnateMpGoal)) \n";
    } else if (name == "reincarnateMe") {
        // Replaces the base's handling of the same message, which would not reset the item counts.
        self->respawn();
    } else if (name == "resetCoins") {
        // Written directly, so nothing is printed and it also works during demo playback.
        self->frags = 0;
    } else if (name == "resetChariotPowerUpsOnRespawn") {
        self->resetChariotEffects();
    } else {
        return ePowerUpManager::typeInfo.handler()(object, msg);
    }
    return 1;
}

void ePowerUpManagerMP::setCursorAsIthFactory(int n) {
    std::cout << "setCursorAsIthFactory(): " << n << '\n';
    // The number is a factory index from 0, so 2 selects item 11. The factory's own index is left
    // as it was; useItem sets it when the weapon is released.
    selectItem(n + FIRST_WEAPON, true);
}
