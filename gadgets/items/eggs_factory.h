// Egg pools: a fixed set of actors ("eggs") built once from one actor script when the pool begins,
// handed to throwers one at a time and taken back when they are done, so nothing is created or
// destroyed while playing. eEggsFactory is shared by every clone of its owner; eEggsNotStatic
// builds one pool per clone; eMultiEggsFactory owns no eggs and forwards to one of up to eleven
// other pools chosen with "setIndex". A free flag of 1 means free, 0 taken; any other value a
// caller stores counts as taken for taking but as non-zero for countFreeEggs. Main thread only.
#pragma once

#include "lang/array.h"
#include "lang/math/box.h"
#include "lang/ref.h"
#include "lang/string.h"
#include "script/runtime/gadgets/instance_container.h"

#include <cstdint>

class Actor;
class AxisListEntryRequest;
class eRefCounter;

class eEggsFactory : public eInstanceContainer {
    E_CLASS(eEggsFactory)

    eEggsFactory();
    ~eEggsFactory() override;

    // Pools alive now.
    static std::int32_t liveCount() noexcept;
    // Every pool holding eggs, in the order they were built (the item state digest walks them).
    static const eArray<eEggsFactory*>& loadedPools();
    // The loader the pool asks theFactory with for an egg's template.
    static void loadTemplate(eRef<eRefCounter>& result, const char* name);

    // Every clone of the owner shares this pool.
    eObject* clone(eCloner& cloner) override;
    Actor* begin(Actor* owner, State* state) override;
    void end(Actor* owner, State* state) override;
    bool status(const eString& name, eObject* argument) override;
    void update(eAnimate* animation) override;
    void restart() override;
    // The owner's launch: the eggs' scripts start with it.
    void restartSession() override;

    virtual int getCount();
    virtual eString getName();
    virtual Actor* takeFreeEgg();
    virtual void collectEggs(AxisListEntryRequest* request);
    virtual bool getFirstEggBounds(eBox3& box);
    virtual bool hasFreeEgg();
    virtual int countFreeEggs();
    virtual bool setEggFree(Actor* egg, std::uint8_t value);
    virtual void loadEggs(Actor* owner);

    // setEggFree, fatal when the actor is not an egg of this pool.
    void markEggAsFreeChecked(Actor* egg, std::uint8_t value);
    // Eggs hidden while still attached somewhere go back to the pool.
    void collectGarbage();
    void killVisibleEggs();
    // Flags equal to 1.
    int countStrictlyFreeEggs() const;
    int getNumUsedEggs();
    Actor* getIthEgg(int i);
    int eggCount() const noexcept { return eggs.count(); }
    std::uint8_t freeFlag(int i) const noexcept { return freeFlags[i]; }

    static int meta(eObject* object, eMsg* msg);

    eString meshName;
    eArray<eRef<Actor>> eggs;
    eArray<std::uint8_t> freeFlags;
    std::int32_t maxEggs = 0;

private:
    State* _state = nullptr;
};

class eEggsNotStatic : public eEggsFactory {
    E_CLASS(eEggsNotStatic)

    // A plain gadget's answer: the clone gets a fresh pool of its own.
    eObject* clone(eCloner& cloner) override;

    static int meta(eObject* object, eMsg* msg);
};

class eMultiEggsFactory : public eEggsNotStatic {
    E_CLASS(eMultiEggsFactory)

    static constexpr int MAX_FACTORIES = 11;

    eMultiEggsFactory();

    Actor* begin(Actor* owner, State* state) override;
    void restart() override;
    bool status(const eString& name, eObject* argument) override;

    Actor* takeFreeEgg() override;
    void collectEggs(AxisListEntryRequest* request) override;
    bool getFirstEggBounds(eBox3& box) override;
    bool hasFreeEgg() override;
    bool setEggFree(Actor* egg, std::uint8_t value) override;
    void loadEggs(Actor* owner) override;

    // Selects factory i + 1; an index outside 0 to 10 is refused with a warning and changes nothing.
    bool setIndex(int i);

    static int meta(eObject* object, eMsg* msg);

    eEggsFactory* current = nullptr;
    std::int32_t currentIndex = 0;
    std::int32_t factoryCount = 0;
    eEggsFactory* factories[MAX_FACTORIES] = {};
};
