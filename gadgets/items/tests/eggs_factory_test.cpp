/*
 * Checks the pools that hand out eggs for throwing. begin() builds a fixed number of eggs from a
 * cached template, takes lend them out in order, and an egg comes back through an explicit call,
 * an update that finds it hidden on a carrier, or a restart. One integer flag per egg records
 * this, and different queries read it differently. A forwarding pool passes requests on to one
 * selected pool, and a checksum over the eggs, flags and balls shows whether the item state has
 * changed.
 */
#include "engine/world/al_box.h"
#include "gadgets/items/eggs_factory.h"
#include "gadgets/items/item_state.h"
#include "gadgets/items/sphere_physics.h"
#include "gadgets/items/tests/items_fixture.h"
#include "io/resource_cache.h"
#include "lang/boxes.h"
#include "lang/cloner.h"
#include "script/runtime/actor/script.h"
#include "testing/output_capture.h"

#include <functional>
#include <string>

namespace {

// A pool over a template actor entered in the resource cache under the pool's mesh name.
class EggPool : public ItemsTest {
protected:
    // The template goes into the resource cache under "egg" with the pool's own loader, so begin()
    // finds it by name and needs no file.
    void SetUp() override {
        ItemsTest::SetUp();
        eRef<Actor> pattern(new HearingActor);
        pattern->setName(eString("egg"));
        theFactory.add("egg", pattern.get(), eEggsFactory::loadTemplate);
        owner = new HearingActor;
        owner->setName(eString("cannon"));
        scene->attachChild(owner.get(), -1);
    }
    void TearDown() override {
        // The pools end while their owner and the cached template still exist; the cache is
        // cleared after them. A test may already have ended its pool, so end() has to bear a
        // second call.
        for (const eRef<eEggsFactory>& pool : begun)
            pool->end(owner.get(), nullptr);
        begun.clear();
        theFactory.clear();
        ItemsTest::TearDown();
    }
    // maxEggs and meshName must be set before begin(), because that is where the eggs are built.
    // The pool is also noted in begun, so TearDown() ends it even if the test stops early.
    template <class Pool = eEggsFactory>
    eRef<Pool> makePool(int maxEggs, const char* mesh = "egg") {
        eRef<Pool> pool(new Pool);
        pool->maxEggs = maxEggs;
        pool->meshName = eString(mesh);
        pool->begin(owner.get(), nullptr);
        begun.push_back(eRef<eEggsFactory>(pool.get()));
        pool->restart();
        return pool;
    }
    // Asks the status whether at least n eggs are free. The argument is a float and is not
    // rounded: three free eggs satisfy 2.5, two do not.
    static bool numFree(eEggsFactory& pool, float n) {
        eRef<eFloat> argument(new eFloat(n));
        return pool.status(eString("isNumEggsFree"), argument.get());
    }

    eRef<HearingActor> owner;
    // Holds a reference to each pool begun by makePool(), so it is still alive when TearDown()
    // ends it.
    std::vector<eRef<eEggsFactory>> begun;
};

TEST_F(EggPool, TakesInOrderUntilEmptyAndAnEmptyPoolAnswersNothing) {
    eRef<eEggsFactory> pool = makePool(3);
    EXPECT_EQ(pool->takeFreeEgg(), pool->getIthEgg(0));
    EXPECT_EQ(pool->takeFreeEgg(), pool->getIthEgg(1));
    EXPECT_EQ(pool->takeFreeEgg(), pool->getIthEgg(2));
    EXPECT_EQ(pool->takeFreeEgg(), nullptr);
    EXPECT_EQ(pool->getNumUsedEggs(), 3);
    // An index one past the last egg yields null rather than an egg.
    EXPECT_EQ(pool->getIthEgg(3), nullptr);
    EXPECT_FALSE(pool->status(eString("isFreeEgg"), nullptr));

    // A pool of size 0 is legal: its queries give false, 0 or null instead of failing.
    eRef<eEggsFactory> none = makePool(0);
    eBox3 box;
    EXPECT_EQ(none->eggCount(), 0);
    EXPECT_FALSE(none->getFirstEggBounds(box));
    EXPECT_FALSE(none->status(eString("isFreeEgg"), nullptr));
    EXPECT_EQ(none->getNumUsedEggs(), 0);
    EXPECT_EQ(none->takeFreeEgg(), nullptr);
}

// The flag is 0 for a taken egg and 1 for a free one, but other values are possible. Taking and
// isNumEggsFree ask for exactly 1, while countFreeEggs() and getNumUsedEggs() ask whether it is
// non-zero.
TEST_F(EggPool, OnlyAFlagOfOneCountsAsFreeForTakingWhileAnyNonZeroFlagCountsAsFree) {
    eRef<eEggsFactory> pool = makePool(3);
    EXPECT_TRUE(numFree(*pool, 2.5f));
    Actor* first = pool->takeFreeEgg();
    EXPECT_FALSE(numFree(*pool, 2.5f)) << "two free eggs are fewer than 2.5";
    EXPECT_TRUE(numFree(*pool, 2.0f));

    // The flags become 2, 1, 1. Counting ones gives 2, which is less than 2.5; counting non-zero
    // flags gives 3, so no egg is in use.
    ASSERT_TRUE(pool->setEggFree(first, 2));
    EXPECT_FALSE(numFree(*pool, 2.5f)) << "value 2 stays taken for the status";
    EXPECT_EQ(pool->countFreeEggs(), 3) << "but counts as non-zero";
    EXPECT_EQ(pool->getNumUsedEggs(), 0);
    EXPECT_EQ(pool->takeFreeEgg(), pool->getIthEgg(1)) << "a take skips the egg marked 2";
    EXPECT_EQ(pool->freeFlag(0), 2);

    eRef<Actor> stranger(new Actor);
    // An actor that is not an egg of the pool is reported by a false result here, whereas the
    // checked variant below stops with the actor's name.
    EXPECT_FALSE(pool->setEggFree(stranger.get(), 1));
    stranger->setName(eString("stranger"));
    std::string message = fatalMessage([&] { pool->markEggAsFreeChecked(stranger.get(), 1); });
    EXPECT_NE(message.find("markEggAsFreeChecked(): actor <stranger> not found in factory."),
              std::string::npos)
        << message;
}

TEST_F(EggPool, AnEggHiddenWhileAttachedReturnsAtTheNextUpdateButNotOneAlreadyDetached) {
    eRef<eEggsFactory> pool = makePool(2);
    Actor* held = pool->takeFreeEgg();
    Actor* loose = pool->takeFreeEgg();
    // Only held gets a parent and a carrier index. Both eggs are hidden, so the parent is what
    // makes update() treat them differently.
    owner->attachChild(held, -1);
    held->setOwner(owner.get(), 7);
    held->setVisible(false);
    loose->setVisible(false);

    pool->update(nullptr);
    EXPECT_EQ(pool->freeFlag(0), 1);
    EXPECT_EQ(held->getParent(), nullptr);
    // -2 is the index an egg carries when nobody holds it; returning it to the pool replaces the 7
    // set above.
    EXPECT_EQ(held->itemSlot(), -2);
    EXPECT_EQ(pool->freeFlag(1), 0) << "a detached egg is left alone";

    // A visible attached egg stays taken too.
    Actor* again = pool->takeFreeEgg();
    again->setVisible(true);
    owner->attachChild(again, -1);
    pool->update(nullptr);
    EXPECT_EQ(pool->freeFlag(0), 0);

    // restart() takes back both eggs whatever their state: the visible one on the owner and the
    // loose hidden one. It also detaches them and resets their placement.
    pool->restart();
    EXPECT_EQ(pool->countStrictlyFreeEggs(), 2);
    EXPECT_EQ(again->getParent(), nullptr);
    EXPECT_EQ(again->itemSlot(), -2);
    EXPECT_TRUE(again->getLocalSRP().position == ePoint3(0, 0, 0));
}

// The number is padded to two places, so "egg 9" and "egg10" have the same length. Code that looks
// up an egg by name must include the space.
TEST_F(EggPool, EggNamesPadOneDigitNumbersWithASpace) {
    eRef<eEggsFactory> pool = makePool(12);
    const char* expected[12] = {"egg 0", "egg 1", "egg 2", "egg 3", "egg 4", "egg 5",
                                "egg 6", "egg 7", "egg 8", "egg 9", "egg10", "egg11"};
    ASSERT_EQ(pool->eggCount(), 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_STREQ(pool->getIthEgg(i)->getName().c_str(), expected[i]);
    // A second begin of the same pool (a clone's) builds nothing more.
    pool->begin(owner.get(), nullptr);
    EXPECT_EQ(pool->eggCount(), 12);
}

TEST_F(EggPool, AMissingTemplateIsFatalAndNamesIt) {
    eRef<eEggsFactory> pool(new eEggsFactory);
    pool->maxEggs = 2;
    pool->meshName = eString("scripts\\nowhere\\nothing.def");
    // The template is looked up in begin(), so a wrong name shows there and not at the first
    // throw.
    std::string message = fatalMessage([&] { pool->begin(owner.get(), nullptr); });
    EXPECT_NE(message.find("eEggsFactory::begin: cannot load actor: scripts\\nowhere\\nothing.def"),
              std::string::npos)
        << message;
}

// Cloning an actor clones its gadgets. For the plain pool the copy's slot refers to the same
// object, so both actors draw on one stock; the other two types get a new object of the same type
// and name.
TEST_F(EggPool, ClonesShareAStaticPoolAndBuildTheirOwnOtherwise) {
    struct Case {
        const eTypeInfo* type;
        bool shared;
    };
    for (const Case& c : {Case{&eEggsFactory::typeInfo, true}, Case{&eEggsNotStatic::typeInfo, false},
                          Case{&eMultiEggsFactory::typeInfo, false}}) {
        eRef<Script> script(new Script(eString("thrower")));
        // The slot is declared with the type under test, and the original and its copy are both
        // read through this slot number.
        int slot = script->declareGadget(script.get(), eString("pool"), c.type);
        eRef<Actor> original(new Actor);
        original->setScript(script.get());
        eRef<Gadget> pool(static_cast<Gadget*>(c.type->create()));
        pool->setName(eString("pool"));
        original->setGadget(slot, pool.get());
        eCloner cloner;
        eRef<Actor> copy(static_cast<Actor*>(cloner.clone(original.get())));
        Gadget* copied = copy->gadget(slot);
        ASSERT_NE(copied, nullptr) << c.type->name();
        EXPECT_EQ(copied == pool.get(), c.shared) << c.type->name();
        EXPECT_TRUE(copied->isKindOf(c.type)) << c.type->name();
        EXPECT_STREQ(copied->name().c_str(), "pool");
    }
}

// The forwarding pool has eleven places, of which maxEggs says how many to use. A place may be
// empty, and selecting it is allowed; an index outside 0 to 10 is refused and leaves the selection
// alone.
TEST_F(EggPool, TheMultiPoolForwardsToTheSelectedPoolAndRefusesIndicesOutsideItsEleven) {
    eRef<eEggsFactory> first = makePool(2);
    eRef<eEggsFactory> third = makePool(1);
    eRef<eMultiEggsFactory> multi(new eMultiEggsFactory);
    // Here maxEggs means places, not eggs: begin() moves the 3 into factoryCount and sets maxEggs
    // to 0. The middle place stays empty on purpose for the last check.
    multi->maxEggs = 3;
    multi->factories[0] = first.get();
    multi->factories[2] = third.get();
    multi->begin(owner.get(), nullptr);
    EXPECT_EQ(multi->factoryCount, 3);
    EXPECT_EQ(multi->maxEggs, 0) << "it owns no eggs";
    EXPECT_EQ(multi->takeFreeEgg(), nullptr) << "no pool before restart";
    EXPECT_FALSE(multi->status(eString("isFreeEgg"), nullptr));

    // A pool is selected at restart(), the first one, so takes work from here on.
    multi->restart();
    EXPECT_EQ(multi->takeFreeEgg(), first->getIthEgg(0));
    // The index arrives as a float and loses its fraction: 2.7 selects place 2, not 3.
    eFloatMsg select(eString("setIndex"), 2.7f);
    eMultiEggsFactory::meta(multi.get(), &select);
    EXPECT_EQ(multi->currentIndex, 2);
    Actor* egg = multi->takeFreeEgg();
    EXPECT_EQ(egg, third->getIthEgg(0));
    EXPECT_FALSE(multi->hasFreeEgg());
    EXPECT_TRUE(multi->setEggFree(egg, 1)) << "freeing finds the owning pool";
    EXPECT_TRUE(multi->hasFreeEgg());

    for (int bad : {-1, 11}) {
        std::string out = stdoutOf([&] { EXPECT_FALSE(multi->setIndex(bad)); });
        EXPECT_NE(out.find("WARNING"), std::string::npos) << bad;
        EXPECT_EQ(multi->current, third.get()) << bad;
        EXPECT_EQ(multi->currentIndex, 2) << bad;
    }
    // Place 1 is inside the range, so the selection succeeds although nothing is there, and a take
    // then gives null. Callers cannot read a true result as a promise of eggs.
    EXPECT_TRUE(multi->setIndex(1));
    EXPECT_EQ(multi->takeFreeEgg(), nullptr) << "factory02 is not set";
    // Built without makePool(), so TearDown() does not know it and it has to be ended here.
    multi->end(owner.get(), nullptr);
}

TEST_F(EggPool, TheItemStateFollowsEggsAndBallsAndForgetsEndedPools) {
    // Taken before any pool has begun; the last check must come back to this value.
    const std::uint32_t empty = itemStateCrc();
    eRef<eEggsFactory> pool = makePool(2);
    const std::uint32_t built = itemStateCrc();
    EXPECT_NE(built, empty);
    Actor* egg = pool->getIthEgg(1);
    // A pair of steps: apply alters one property, undo restores it exactly, so the checksum can be
    // compared in both directions.
    struct Change {
        const char* what;
        std::function<void()> apply, undo;
    };
    const float bounds[6] = {-10, -10, -10, 10, 10, 10};
    new eALBox(egg, bounds);
    eRef<eSphereBasedPhysics> ball(new eSphereBasedPhysics);
    ball->begin(egg, nullptr);
    const std::uint32_t withBall = itemStateCrc();
    // The free flag is undone by restart(), which also resets placement and carrier index. That is
    // harmless because the earlier undo steps have already left those at their reset values.
    const Change changes[] = {
        {"position", [&] { egg->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, 1))); },
         [&] { egg->setSRP(eSRP::identity()); }},
        {"carrier index", [&] { egg->setOwner(egg->owner(), 3); }, [&] { egg->setOwner(egg->owner(), -2); }},
        {"velocity", [&] { ball->velocity.y = 1.0f; }, [&] { ball->velocity.y = 0.0f; }},
        {"free flag", [&] { pool->takeFreeEgg(); }, [&] { pool->restart(); }},
    };
    // A differing checksum shows that the property is included; an equal one after undo shows that
    // it depends on the present values and not on the history of changes.
    for (const Change& c : changes) {
        c.apply();
        EXPECT_NE(itemStateCrc(), withBall) << c.what;
        c.undo();
        EXPECT_EQ(itemStateCrc(), withBall) << c.what;
    }
    ball->end(egg, nullptr);
    // Back to the value from before the ball, although the egg keeps its new collision box: the
    // box is not part of the checksum.
    EXPECT_EQ(itemStateCrc(), built);
    pool->end(owner.get(), nullptr);
    EXPECT_EQ(itemStateCrc(), empty);
}

} // namespace
