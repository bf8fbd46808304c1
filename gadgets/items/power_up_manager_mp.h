// ePowerUpManagerMP: the energy manager of a hero in the multiplayer minigames. It keeps the
// hero's twenty item counts (255: unlimited), the item under the cursor, the timed item effects
// (fire flamer and magnet ammunition, chariot wheels and speed-up, the mushroom), the armour that
// absorbs damage, the frag count and the power arrow weapons are thrown with. Counts and frags are
// published to the other machines through the hero world link; received counts are merged, never
// trusted: a block of the wrong length is refused and counted. Many operations act only on the
// machine that decides (no networked game, or the authority). Main thread only.
#pragma once

#include "gadgets/hero/replication.h"
#include "gadgets/items/power_up.h"
#include "lang/string.h"

#include <cstdint>

class eHistory;
class eMultiEggsFactory;
class eMultiTargetThrower;

class ePowerUpManagerMP : public ePowerUpManager, public eNetDataMutator, public eReplicationClient {
    E_CLASS(ePowerUpManagerMP)

    static constexpr int ITEM_COUNT = 20;
    static constexpr int FIRST_WEAPON = 9;
    static constexpr std::uint8_t UNLIMITED = 255;
    enum Item {
        ITEM_EMPTY = 0,
        ITEM_BINOCULARS = 1,
        ITEM_MAGNET = 2,
        ITEM_MPGOAL = 3,
        ITEM_FIRE_FLAMER = 4,
        ITEM_CAMERA = 5,
        ITEM_ELECTRICAL_CURRENT = 6,
        ITEM_CHARIOT_WHEELS = 7,
        ITEM_CHARIOT_SPEEDUP = 8,
    };
    // The replicated sends the code hook answers.
    static constexpr int FRAGS_CODE = 3;
    static constexpr int ENERGY_CODE = 4;
    static constexpr int ARMOUR_CODE = 5;
    static constexpr float CHARIOT_STEP = 30.0f;
    static constexpr float AMMO_STEP = 50.0f;
    static constexpr float MUSHROOM_TIME = 450.0f;

    ePowerUpManagerMP();
    ~ePowerUpManagerMP() override;

    Actor* begin(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void update(eAnimate* animation) override;
    void restart() override;
    bool wantsScriptUpdate() override { return true; }
    int replicatedCall(int code, eRefCounter* value) override;

    void takeEnergy(int amount, bool hit) override;
    void replicateEnergy() override;
    void onEnergy(int energy) override;
    void die() override;

    void mergeNetData(const void* address, const std::uint8_t* buffer, int received) override;
    int writeReplica(std::uint8_t* buffer) override;
    void readReplica(const std::uint8_t* buffer, int size) override;
    void dumpReplica(std::ostream& stream, const std::uint8_t* buffer, int size) override;
    const char* replicaFault(const std::uint8_t* buffer, int size) const override;
    // Net blocks and replica records refused since the start.
    static int droppedRecords() noexcept;

    // One update dt seconds long.
    void step(float dt);
    void selectItem(int index, bool silent);
    void selectFirstWeapon();
    void selectItemIfHeld(int index);
    void selectWeaponOf(Gadget* weapon);
    int countWeaponKindsHeld() const;
    bool hasItemFor(Gadget* weapon) const;
    void setFrags(int n);
    eString getItemName(int index) const;
    // The item a gadget stands for: "shaft" the electrical current, a weapon kind by its name; -1.
    int itemIndexOf(const Gadget* weapon) const;
    void giveWeapon(Gadget* weapon);
    void consumeCurrentItem();
    void useItem(bool pressed);
    void resetCounts();
    void respawn();
    void resetChariotEffects();
    void noteAttacker(Actor* actor) { lastAttacker = actor; }
    // The amount times the last attacker's multiplier, within 0 to 100.
    int scaleByAttacker(int amount) const;
    // The part of amount the armour lets through; the armour wears down by the hit.
    static int absorb(std::int32_t& armour, int amount);
    void setCursorAsIthFactory(int n);

    static int meta(eObject* object, eMsg* msg);

    std::uint8_t itemCounts[ITEM_COUNT] = {};
    std::int32_t itemIncrements[ITEM_COUNT] = {};
    eMultiEggsFactory* factory = nullptr;
    std::int16_t frags = 0;
    bool hurtGiveWeaponFeatureEnabled = false;
    std::int32_t incrementCount = 0;
    std::int32_t playerIndex = -1;
    bool canChangeWeapon = true;
    std::int32_t weaponKindCount = 0;
    std::int32_t currentItem = 0;
    std::uint8_t publicWord[4] = {};
    float throwVector[3] = {4.0f, 4.0f, 40.0f};
    std::int32_t numCoinsToThrow = 20;
    bool magnetActive = false;
    bool fireFlamerActive = false;
    std::int32_t managerIndex = -1;
    float quadMultiplier = 3.0f;
    // What the owner's attacks are multiplied by on the heroes they hit ("setAttackMultiplier").
    float attackMultiplier = 1.0f;
    float mushroomTime = 0.0f;
    std::int32_t armour = 0;
    float fireFlamerTick = 0.0f;
    float magnetTick = 0.0f;
    bool electricityEnabled = false;
    eString backIconRootName;
    eMultiTargetThrower* coinThrower = nullptr;
    // Not owned: the last actor that touched the hero.
    Actor* lastAttacker = nullptr;
    eHistory* history = nullptr;
    std::int32_t initialItem = FIRST_WEAPON;
    std::int32_t initialCount = 200;
    std::int32_t lastRemoteItem = FIRST_WEAPON;
    bool arrowIdle = true;
    float powerArrowTime = 0.0f;
    bool angryModeEnable = false;
    bool woldersDefend = false;
    bool chariotWheelsActive = false;
    float chariotWheelsTime = 0.0f;
    bool chariotSpeedupActive = false;
    float chariotSpeedupTime = 0.0f;

private:
    bool decides() const;
    void event(const char* name);
    // A replicated send of a boxed number to this gadget on the other machines.
    void record(int code, float value);
    void stepChariot(bool& active, float& time, int item, const char* ended, float dt);
};
