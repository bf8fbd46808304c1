// The multiplayer power-up manager: its companions, item counts (255 never falls), giving weapons,
// merging counts received from the net (a malformed block refused and counted), the weapon-change
// replica, armour and the attacker's multiplier, frags within 16 signed bits, "die" on the
// deciding machine, and the timed chariot effect.
#include "engine/app/net_link.h"
#include "engine/scene/nodes/static_switch.h"
#include "gadgets/ai/tracker_helper.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/pad_gadget.h"
#include "gadgets/hero/tests/players_fake.h"
#include "gadgets/items/eggs_factory.h"
#include "gadgets/items/item_services_install.h"
#include "gadgets/items/power_up_manager_mp.h"
#include "gadgets/items/tests/combat_fixture.h"
#include "script/runtime/actor/runtime_link.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Calls the handler of the gadget's own type directly, without going through an actor, and returns
// the handler's answer.
int sendRefTo(Gadget* gadget, const char* name, eRefCounter* value) {
    eRefMsg msg{eString(name), value};
    return gadget->getTypeInfo()->handler()(gadget, &msg);
}

// As built it stands for the deciding machine of a two-player game; setting client to true makes
// it a machine that leaves decisions to the other.
class NetGame : public eMPGameLink {
public:
    int playerCount() const override { return 2; }
    int netIndex() const override { return index; }
    bool isClient() const override { return client; }
    int index = 0;
    bool client = false;
};

// A null hero means that the hero under test is not the one played on this machine.
class LocalHero : public eRuntimeLink {
public:
    Actor* currentHero() override { return hero; }
    Actor* hero = nullptr;
};

class ManagerMP : public CombatTest {
protected:
    void SetUp() override {
        CombatTest::SetUp();
        // begin() stops with a fatal message unless the scene has an "OrthoNode" with a static
        // switch under it, so both are built before any manager.
        auto* ortho = new eGroup(eString("OrthoNode"));
        scene->attachChild(ortho, -1);
        ortho->attachChild(new eStaticSwitch, -1);
        setRuntimeLink(&local);
    }
    void TearDown() override {
        // Both links may point at members of this fixture, so they are taken out before those
        // members are destroyed.
        setRuntimeLink(nullptr);
        setMPGameLink(nullptr);
        CombatTest::TearDown();
    }
    // Puts the manager on one actor with the history and the pad gadget that its begin requires.
    // What the actor heard during begin and restart is cleared, so a test counts just the messages
    // it causes itself.
    HearingActor* makeMPHero() {
        mp = new ePowerUpManagerMP;
        history = new eHistory;
        pad = new ePadGadget;
        HearingActor* actor =
            actorWith({mp.get(), history.get(), pad.get()}, "Hero", ePoint3(0.0f, 0.0f, 0.0f));
        mp->begin(actor, nullptr);
        mp->restart();
        actor->heard.clear();
        return actor;
    }

    eRef<ePowerUpManagerMP> mp;
    eRef<eHistory> history;
    eRef<ePadGadget> pad;
    LocalHero local;
    NetGame net;
};

TEST_F(ManagerMP, MissingCompanionsAreFatal) {
    struct Case {
        bool history, pad, ortho, staticSwitch;
        const char* message;
    };
    const Case cases[] = {
        {false, true, true, true, "eHistory required."},
        {true, true, false, true, "Cannot find ortho node!"},
        {true, true, true, false, "Cannot find eStaticSwitch!"},
        {true, false, true, true, "Need ePadGadget..."},
    };
    for (const Case& c : cases) {
        // A new scene for each case, so the nodes of the previous case, or of SetUp, cannot stand
        // in for the one left out.
        scene = new eScene();
        eScene::setCurrent(scene.get());
        if (c.ortho) {
            auto* ortho = new eGroup(eString("OrthoNode"));
            scene->attachChild(ortho, -1);
            if (c.staticSwitch)
                ortho->attachChild(new eStaticSwitch, -1);
        }
        eRef<ePowerUpManagerMP> made = new ePowerUpManagerMP;
        eRef<eHistory> h = new eHistory;
        eRef<ePadGadget> p = new ePadGadget;
        // Lists all three gadgets, or leaves out the pad, or leaves out the history, as the case
        // asks; no case lacks both.
        HearingActor* actor = c.history && c.pad ? actorWith({made.get(), h.get(), p.get()}, "Hero", {})
                              : c.history        ? actorWith({made.get(), h.get()}, "Hero", {})
                                                 : actorWith({made.get(), p.get()}, "Hero", {});
        const std::string message = fatalMessage([&] { made->begin(actor, nullptr); });
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST_F(ManagerMP, BeginGivesTheFirstThreeWeaponsAndSelectsTheFirst) {
    makeMPHero();
    EXPECT_EQ(mp->currentItem, 9);
    for (int i = 0; i < ePowerUpManagerMP::ITEM_COUNT; ++i)
        EXPECT_EQ(mp->itemCounts[i], i >= 9 && i <= 11 ? 200 : 0) << i;
    EXPECT_TRUE(mp->canChangeWeapon);
    EXPECT_EQ(std::string(mp->getItemName(2).c_str()), "magnet");
    EXPECT_EQ(std::string(mp->getItemName(15).c_str()), "empty");
}

TEST_F(ManagerMP, ConsumingStopsAtZeroAndNeverTouchesUnlimited) {
    HearingActor* actor = makeMPHero();
    mp->currentItem = 12;
    // 255 marks an unlimited item: three uses leave it as it is.
    mp->itemCounts[12] = 255;
    for (int i = 0; i < 3; ++i)
        mp->consumeCurrentItem();
    EXPECT_EQ(mp->itemCounts[12], 255);

    mp->currentItem = 2;
    mp->itemCounts[2] = 1;
    mp->magnetActive = true;
    mp->canChangeWeapon = false;
    mp->consumeCurrentItem();
    // The second use finds the count at 0 and has to leave it there. Counts travel as bytes, in
    // which one step below 0 would read as 255, the unlimited value.
    mp->consumeCurrentItem();
    EXPECT_EQ(mp->itemCounts[2], 0);
    // Running out of the active magnet also lifts the lock on changing weapons that was set above.
    EXPECT_TRUE(mp->canChangeWeapon);
    EXPECT_GE(actor->count("magnetInactivated"), 1);

    // A client leaves the counts to the machine that decides.
    setMPGameLink(&net);
    net.client = true;
    mp->itemCounts[2] = 4;
    mp->consumeCurrentItem();
    EXPECT_EQ(mp->itemCounts[2], 4);
}

TEST_F(ManagerMP, GivingSetsTheCountAndSelectsWhenTheCurrentRanOut) {
    makeMPHero();
    eRef<eEggsFactory> shaft = new eEggsFactory;
    // The factory's name picks the slot: "shaft" goes to slot 6.
    shaft->setName(eString("shaft"));
    mp->incrementCount = 0;
    mp->itemCounts[6] = 7;
    EXPECT_EQ(sendRefTo(mp.get(), "giveWeapon", shaft.get()), 1);
    // Giving replaces the count and does not add to it: 7 becomes the increment, 0. Slot 9 still
    // holds 200, so the selection stays there.
    EXPECT_EQ(mp->itemCounts[6], 0);
    EXPECT_EQ(mp->currentItem, 9);

    // With the selected slot empty, the same gift of 3 now moves the selection to slot 6.
    mp->itemCounts[9] = 0;
    mp->incrementCount = 3;
    sendRefTo(mp.get(), "giveWeapon", shaft.get());
    EXPECT_EQ(mp->itemCounts[6], 3);
    EXPECT_EQ(mp->currentItem, 6);

    // Without the feature a hurt gives nothing.
    mp->itemCounts[6] = 0;
    sendRefTo(mp.get(), "giveHurtWeapon", shaft.get());
    EXPECT_EQ(mp->itemCounts[6], 0);
}

TEST_F(ManagerMP, MergeSelectsAGainOnlyWhenTheCurrentItemIsEmpty) {
    makeMPHero();
    struct Case {
        int current;
        std::uint8_t currentCount;
        int expected;
    };
    // In each case the net brings 4 items for slot 12. An empty slot 10 gives way to it, a slot 10
    // with 5 left stays selected, and selection 0 stays although its count is 0.
    for (const Case c : {Case{10, 0, 12}, Case{0, 0, 0}, Case{10, 5, 10}}) {
        std::uint8_t received[20] = {};
        for (int i = 0; i < 20; ++i)
            received[i] = mp->itemCounts[i] = 0;
        mp->currentItem = c.current;
        // Both sides get the same count for slot 10, so slot 12 is the one difference the merge
        // sees.
        mp->itemCounts[10] = received[10] = c.currentCount;
        received[12] = 4;
        mp->mergeNetData(mp->itemCounts, received, 20);
        EXPECT_EQ(mp->itemCounts[12], 4);
        EXPECT_EQ(mp->currentItem, c.expected) << c.current << " " << int(c.currentCount);
    }
    // A loss is taken as it comes.
    std::uint8_t lower[20] = {};
    mp->mergeNetData(mp->itemCounts, lower, 20);
    EXPECT_EQ(mp->itemCounts[12], 0);
}

TEST_F(ManagerMP, MalformedNetBlocksAreRefusedAndCounted) {
    makeMPHero();
    std::uint8_t before[20];
    std::copy(std::begin(mp->itemCounts), std::end(mp->itemCounts), before);
    std::uint8_t bytes[32];
    // 9 differs from each starting count, 0 and 200, so even a partly copied block would show in
    // the comparison.
    std::fill(std::begin(bytes), std::end(bytes), std::uint8_t(9));
    struct Case {
        const void* block;
        const std::uint8_t* data;
        int received;
    };
    // The counts need exactly 20 bytes, so 19, 21, 0 and -1 are refused, as is null data. The
    // other cases give a wrong size for publicWord and for frags, and a block that is no field of
    // the manager.
    const Case cases[] = {
        {mp->itemCounts, bytes, 19},   {mp->itemCounts, bytes, 21},
        {mp->itemCounts, bytes, 0},    {mp->itemCounts, bytes, -1},
        {mp->itemCounts, nullptr, 20}, {mp->publicWord, bytes, 5},
        {&mp->frags, bytes, 2},        {bytes, bytes, 20},
    };
    for (const Case& c : cases) {
        // The counter is static and shared by all managers, so the test compares it with its value
        // just before the call and not with a fixed number.
        const int dropped = ePowerUpManagerMP::droppedRecords();
        testing::internal::CaptureStderr();
        mp->mergeNetData(c.block, c.data, c.received);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ePowerUpManagerMP::droppedRecords(), dropped + 1) << c.received;
        EXPECT_NE(said.find("ePowerUpManagerMP: net record refused"), std::string::npos);
        EXPECT_TRUE(std::equal(std::begin(before), std::end(before), mp->itemCounts));
    }
    const int dropped = ePowerUpManagerMP::droppedRecords();
    // Four bytes is the accepted size for publicWord, so nothing is counted as refused; even so,
    // its first element stays 0.
    mp->mergeNetData(mp->publicWord, bytes, 4);
    EXPECT_EQ(ePowerUpManagerMP::droppedRecords(), dropped);
    EXPECT_EQ(mp->publicWord[0], 0);
}

TEST_F(ManagerMP, WeaponChangeReplicaRoundTripsAndRefusesBadRecords) {
    makeMPHero();
    std::uint8_t buffer[4] = {};
    mp->canChangeWeapon = false;
    ASSERT_EQ(mp->writeReplica(buffer), 1);
    // Flipped after writing, so the read has to change the flag back for the test to pass.
    mp->canChangeWeapon = true;
    mp->readReplica(buffer, 1);
    EXPECT_FALSE(mp->canChangeWeapon);
    std::ostringstream dump;
    mp->dumpReplica(dump, buffer, 1);
    EXPECT_EQ(dump.str(), "pummp.canChangeWeapon = F\n");

    const std::uint8_t bad[2] = {7, 1};
    struct Case {
        const std::uint8_t* data;
        int size;
    };
    // The faults are a value of 7, an empty record and a record of two bytes. The last two point
    // at a 1, so taking it would turn the flag to true. The two-byte record would also run past
    // the end of the array, so its size has to be refused before its bytes are read.
    for (const Case c : {Case{bad, 1}, Case{bad + 1, 0}, Case{bad + 1, 2}}) {
        EXPECT_NE(mp->replicaFault(c.data, c.size), nullptr) << c.size;
        testing::internal::CaptureStderr();
        mp->readReplica(c.data, c.size);
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(mp->canChangeWeapon);
    }
}

TEST_F(ManagerMP, ArmourAbsorbsAndWears) {
    struct Case {
        int armour, amount, through, left;
    };
    // The armour is passed by reference and worn down, while the return value is the damage that
    // gets through. At 100 armour a hit of 10 lets 5 through and costs 7 armour; at 200 a hit of
    // 40 lets 8 through and costs 22. At 1 it still stops 3 of 10 and ends at 0, not below.
    for (const Case c : {Case{100, 10, 5, 93}, Case{1, 10, 7, 0}, Case{200, 40, 8, 178}}) {
        std::int32_t armour = c.armour;
        EXPECT_EQ(ePowerUpManagerMP::absorb(armour, c.amount), c.through) << c.armour << " " << c.amount;
        EXPECT_EQ(armour, c.left);
    }
}

TEST_F(ManagerMP, TheAttackersMultiplierIsCappedAtAHundred) {
    makeMPHero();
    eRef<ePowerUpManagerMP> theirs = new ePowerUpManagerMP;
    HearingActor* attacker = actorWith({theirs.get()}, "Hero", ePoint3(0.0f, 0.0f, 0.0f));
    struct Case {
        float multiplier;
        int amount, expected;
    };
    // 30 times 5 would be 150 and is cut to 100, a negative multiplier gives 0, and 7 times 0.5 is
    // 3.5, truncated to 3.
    for (const Case c : {Case{2.0f, 30, 60}, Case{5.0f, 30, 100}, Case{-1.0f, 30, 0}, Case{0.5f, 7, 3}}) {
        theirs->attackMultiplier = c.multiplier;
        mp->noteAttacker(attacker);
        EXPECT_EQ(mp->scaleByAttacker(c.amount), c.expected) << c.multiplier;
    }
    // With no attacker noted the amount passes unchanged, even above 100, so the cap belongs to
    // the scaling.
    mp->noteAttacker(nullptr);
    EXPECT_EQ(mp->scaleByAttacker(250), 250);

    // A hit wears the armour and forgets the attacker.
    theirs->attackMultiplier = 1.0f;
    mp->armour = 100;
    mp->noteAttacker(attacker);
    mp->takeEnergy(10, true);
    // Multiplier 1 leaves the 10 as it is, and the armour wears from 100 to 93 as in the absorb
    // case above.
    EXPECT_EQ(mp->armour, 93);
    EXPECT_EQ(mp->lastAttacker, nullptr);
}

TEST_F(ManagerMP, FragsOutsideSixteenSignedBitsAreDropped) {
    makeMPHero();
    struct Case {
        int value;
        int expected;
    };
    // The cases run in order on one manager, and a refused value leaves the one before it. Cutting
    // to 16 bits instead would turn 32768 into -32768 and 1 << 20 into 0.
    for (const Case c : {Case{32767, 32767}, Case{32768, 32767}, Case{-32768, -32768}, Case{-32769, -32768},
                         Case{5, 5}, Case{1 << 20, 5}}) {
        mp->setFrags(c.value);
        EXPECT_EQ(mp->frags, c.expected) << c.value;
    }
}

TEST_F(ManagerMP, TheLocalHeroOnTheDecidingMachineHearsDieTwice) {
    HearingActor* actor = makeMPHero();
    // No game link is set, so this machine decides, and the actor is also its local hero; both are
    // needed for the second "die".
    local.hero = actor;
    mp->die();
    EXPECT_EQ(actor->count("die"), 2);
    EXPECT_EQ(mp->frags, -1);

    // Another machine's hero hears it once, from the base.
    local.hero = nullptr;
    actor->heard.clear();
    mp->die();
    EXPECT_EQ(actor->count("die"), 1);
}

TEST_F(ManagerMP, ChariotWheelsStepEveryThirtySecondsUntilTheCountRunsOut) {
    HearingActor* actor = makeMPHero();
    setMPGameLink(&net);
    // The count is a store of time: each unit lasts 30 seconds, so 2 units last 60.
    mp->itemCounts[7] = 2;
    mp->currentItem = 7;
    mp->useItem(true);
    EXPECT_TRUE(mp->chariotWheelsActive);
    EXPECT_EQ(actor->count("chariotWheelsActivated"), 1);
    mp->step(29.0f);
    EXPECT_EQ(mp->itemCounts[7], 2);
    // 29 + 1 reaches the 30 seconds exactly, which shows that steps add up and that the limit
    // itself counts.
    mp->step(1.0f);
    EXPECT_EQ(mp->itemCounts[7], 1);
    mp->step(30.0f);
    EXPECT_EQ(mp->itemCounts[7], 0);
    EXPECT_FALSE(mp->chariotWheelsActive);
    EXPECT_EQ(actor->count("chariotWheelsInactivated"), 1);
}

TEST_F(ManagerMP, RespawnRestoresCountsAndClearsArmour) {
    HearingActor* actor = makeMPHero();
    // Each field gets a value that differs from its state after a respawn, so every check below
    // has something to undo.
    mp->armour = 40;
    mp->incrementCount = 5;
    mp->itemCounts[9] = 0;
    mp->currentItem = 4;
    mp->canChangeWeapon = false;
    EXPECT_EQ(sendMsgFrom(mp.get(), "reincarnateMe"), 1);
    EXPECT_EQ(mp->armour, 0);
    EXPECT_EQ(mp->incrementCount, 0);
    EXPECT_EQ(mp->itemCounts[9], 200);
    EXPECT_EQ(mp->currentItem, 9);
    EXPECT_TRUE(mp->canChangeWeapon);
    EXPECT_EQ(actor->count("quadDamageDisable"), 1);
}

// A computer player's tracker asks the multiplayer manager its own actor carries, found by class
// where player 0's hero lists its manager elsewhere: the goal in slot 3 and its selection.
TEST_F(ManagerMP, TheTrackerAsksTheManagerItsOwnActorCarries) {
    installItemServices();
    local.hero = makeMPHero();
    eRef<ePowerUpManagerMP> own = new ePowerUpManagerMP;
    eRef<eHistory> ownHistory = new eHistory;
    eRef<ePadGadget> ownPad = new ePadGadget;
    eRef<eTrackerHelper> tracker = new eTrackerHelper;
    // The manager is listed last on this actor but first on player 0's hero. The tracker's index
    // stays 0, which on this actor is the tracker itself, so the manager has to be found by its
    // class.
    HearingActor* bot =
        actorWith({tracker.get(), ownHistory.get(), ownPad.get(), own.get()}, "Bot", ePoint3(0, 0, 0));
    // The manager is begun before the tracker, which is to find it.
    own->begin(bot, nullptr);
    own->restart();
    testing::internal::CaptureStdout();
    tracker->begin(bot, nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(tracker->powerUpIndex, 0);
    EXPECT_EQ(tracker->powerUpManager(), own.get());

    EXPECT_FALSE(tracker->status(eString("hasGoal"), nullptr));
    // The two managers hold opposite answers, so a true status can come only from the tracker's
    // own actor.
    own->itemCounts[ePowerUpManagerMP::ITEM_MPGOAL] = 1;
    mp->itemCounts[ePowerUpManagerMP::ITEM_MPGOAL] = 0;
    EXPECT_TRUE(tracker->status(eString("hasGoal"), nullptr));
    eMsg select{eString("selectMPGoal")};
    EXPECT_EQ(eTrackerHelper::meta(tracker.get(), &select), 1);
    EXPECT_EQ(own->currentItem, ePowerUpManagerMP::ITEM_MPGOAL);
    EXPECT_EQ(mp->currentItem, 9) << "player 0's manager is not the tracker's";
    // False although slots 9 to 11 of its own manager are stocked, so the counts alone do not
    // settle this status.
    EXPECT_FALSE(tracker->status(eString("hasAnyWeapon"), nullptr)) << "no factory lists a weapon kind";

    tracker->end(bot, nullptr);
    // The tracker's power-up hook is global, so it is cleared for the tests that follow.
    setTrackerPowerUps(nullptr);
}

} // namespace
