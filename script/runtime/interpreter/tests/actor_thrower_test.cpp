/*
 * Exercises the table of throwers: how slots are handed out, freed and reused, and how holding an
 * actor is replayed to the thrower in a slot. Stub throwers append what they are told to one
 * string. The table outlives a test, so the fixture empties it both before and after.
 */
#include "script/runtime/gadgets/actor_thrower.h"
#include "script/runtime/interpreter/tests/runtime_test_support.h"

#include <memory>
#include <string>
#include <vector>

namespace {

std::string held;

class Hand : public eActorThrower {
public:
    // Reuses the base class's type info, so Hand needs no registration of its own.
    const eTypeInfo* getTypeInfo() const override { return &eActorThrower::typeInfo; }
    void takeActor(Actor* actor) override { held += "take " + std::string(actor->getName().c_str()) + " "; }
    void releaseActor(Actor* actor) override {
        held += "release " + std::string(actor->getName().c_str()) + " ";
    }
};

class ActorThrowers : public RuntimeTest {
public:
    void SetUp() override {
        RuntimeTest::SetUp();
        clearThrowers();
        held.clear();
    }
    void TearDown() override {
        clearThrowers();
        hands.clear();
        RuntimeTest::TearDown();
    }
    Hand* hand() {
        // The vector owns the new hand; callers get a bare pointer that stays valid until TearDown
        // clears the vector.
        hands.push_back(eRef<Hand>(new Hand));
        return hands.back();
    }
    std::vector<eRef<Hand>> hands;
};

TEST_F(ActorThrowers, FreedSlotsAreReusedOnlyAfterAllSlotsWereHandedOut) {
    Hand* first = hand();
    Hand* second = hand();
    EXPECT_EQ(registerThrower(first), 0);
    EXPECT_EQ(registerThrower(second), 1);
    EXPECT_EQ(registerThrower(hand()), 2);
    unregisterThrower(second);
    EXPECT_EQ(second->registryIndex(), eActorThrower::UNREGISTERED);
    EXPECT_EQ(throwerAt(1), nullptr);
    // Slot 1 is free, yet the next index is 3: gaps are searched only once the table has been
    // filled to the end.
    EXPECT_EQ(registerThrower(hand()), 3);
    while (throwerFillCount() < MAX_THROWERS)
        registerThrower(hand());
    // The first gap from 0 up.
    EXPECT_EQ(registerThrower(hand()), 1);
    unregisterThrower(throwerAt(7));
    EXPECT_EQ(registerThrower(hand()), 7);
    EXPECT_EQ(fatalMessage([&] { registerThrower(hand()); }), "Too many throwers (512).");
    clearThrowers();
    EXPECT_EQ(registerThrower(hand()), 0);
}

TEST_F(ActorThrowers, ReplayedHoldingSkipsFreedSlots) {
    eRef<Actor> egg(new Actor);
    egg->setName(eString("egg"));
    Hand* keeper = hand();
    Hand* gone = hand();
    registerThrower(keeper);
    registerThrower(gone);
    unregisterThrower(gone);
    egg->setOwner(nullptr, -1);
    // Slots 0 and 1 go through the same steps, a call naming the slot and a call made while the
    // egg's owner index is that slot. The log holds a single take and release because slot 1 is
    // empty.
    replayThrowerHolding(egg, 0);
    replayThrowerHolding(egg, 1);
    egg->setOwner(nullptr, 0);
    replayThrowerHolding(egg, -2);
    egg->setOwner(nullptr, 1);
    replayThrowerHolding(egg, -2);
    EXPECT_EQ(held, "take egg release egg ");
}

} // namespace
