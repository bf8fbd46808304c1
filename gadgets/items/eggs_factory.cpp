/*
 * Prepares a fixed set of actor clones up front and lends them out, so that throwing needs no
 * loading during play. begin() loads one template and clones it; takeFreeEgg() hands out a clone,
 * and collectGarbage(), run from update(), takes back those that were hidden. The arrays eggs and
 * freeFlags run in parallel and must keep the same length and order. eMultiEggsFactory holds no
 * eggs of its own and passes requests on to other factories, one of which is selected for
 * throwing.
 */
#include "gadgets/items/eggs_factory.h"

#include "engine/scene/core/node.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/traversal.h"
#include "engine/scene/core/traverse_action2.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/world/al_box.h"
#include "engine/world/collision_mgr.h"
#include "gadgets/items/multi_target_thrower.h"
#include "io/resource_cache.h"
#include "lang/boxes.h"
#include "lang/cloner.h"
#include "lang/msg.h"
#include "lang/registration.h"
#include "platform/fatal_error.h"
#include "platform/memory_tracker.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/actor_loading.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/state.h"
#include "script/vocabulary/enum_msg.h"
#include "script/vocabulary/native_adapter.h"

#include <cstdio>

E_TABLE_CLASS_RECORD(eEggsFactory, eInstanceContainer, eCreate<eEggsFactory>, eEggsFactory::meta);
E_TABLE_CLASS_RECORD(eEggsNotStatic, eEggsFactory, eCreate<eEggsNotStatic>, eEggsNotStatic::meta);
E_TABLE_CLASS_RECORD(eMultiEggsFactory, eEggsNotStatic, eCreate<eMultiEggsFactory>, eMultiEggsFactory::meta);

namespace {

// Counts constructed factories, whereas thePools() lists those that have loaded their eggs.
std::int32_t theLivePools = 0;

eArray<eEggsFactory*>& thePools() {
    static eArray<eEggsFactory*> pools;
    return pools;
}

// Does nothing for a pool that is not listed, so end() and the destructor can both call it.
void unlistPool(eEggsFactory* pool) {
    eArray<eEggsFactory*>& pools = thePools();
    for (int i = 0; i < pools.count(); ++i)
        if (pools[i] == pool) {
            pools.removeAt(i);
            return;
        }
}

// A script status or message argument: a boxed float, or a float message's value.
float floatArgument(eObject* argument) {
    if (argument && argument->isKindOf(&eFloat::typeInfo))
        return static_cast<eFloat*>(argument)->getValue();
    if (argument && argument->isKindOf(&eInt::typeInfo))
        return float(static_cast<eInt*>(argument)->getValue());
    return 0.0f;
}

float messageFloat(eMsg* msg) {
    if (msg->isKindOf(&eFloatMsg::typeInfo))
        return static_cast<eFloatMsg*>(msg)->value();
    if (msg->isKindOf(&eRefMsg::typeInfo))
        return floatArgument(static_cast<eRefMsg*>(msg)->object());
    return 0.0f;
}

void declarePool(eEggsFactory*, eEnumMsg* e) {
    using F = eEggsFactory;
    e->enumStringProp("meshName", propertyOffset(&F::meshName), "noMeshName");
    // The offset -1 means that no member backs this property; loadEggs() asks the declaring state
    // for it by name.
    e->enumStringProp("paramLine", -1, nullptr);
    e->enumIntProp("maxEggs", propertyOffset(&F::maxEggs), 3);
    e->enumStatus("isFreeEgg", nullptr);
    e->enumStatus("isNumEggsFree", &eFloat::typeInfo);
    e->enumMessage("gc", nullptr);
    e->enumMessage("killVisibleEggs", nullptr);
    enumNativeMethod<F>(e, "getNumUsedEggs", &F::getNumUsedEggs, ST_INT, {});
    enumNativeMethod<F>(e, "getIthEgg", &F::getIthEgg, ST_ACTOR, {ST_INT});
}

// Clears the initial placement along with the current one, so a later return to the initial state
// also ends at the identity.
void resetPlacement(Actor* egg) {
    egg->setInitialSRP(eSRP::identity());
    egg->setSRP(eSRP::identity());
    egg->markBoundDirty();
}

} // namespace

eEggsFactory::eEggsFactory() : meshName("noMeshName") {
    ++theLivePools;
}

eEggsFactory::~eEggsFactory() {
    unlistPool(this);
    --theLivePools;
}

const eArray<eEggsFactory*>& eEggsFactory::loadedPools() {
    return thePools();
}

std::int32_t eEggsFactory::liveCount() noexcept {
    return theLivePools;
}

void eEggsFactory::loadTemplate(eRef<eRefCounter>& result, const char* name) {
    eRef<eNode> node;
    createActor(node, name);
    result = node.get();
}

// Returns the pool itself, so copies of an owner share one set of eggs.
eObject* eEggsFactory::clone(eCloner&) {
    return this;
}

Actor* eEggsFactory::begin(Actor* owner, State* state) {
    // Because clone() shares the pool, begin() may arrive again for another owner; eggs already
    // loaded are kept.
    if (eggs.count() > 0)
        return owner;
    Actor* result = Gadget::begin(owner, state);
    // Must be set before loadEggs(), which reads paramLine through it.
    _state = state;
    loadEggs(owner);
    return result;
}

// Loads the template, prepares it and fills the pool with maxEggs clones. A maxEggs of 0 or less
// leaves the pool empty and unlisted.
void eEggsFactory::loadEggs(Actor* owner) {
    if (maxEggs <= 0)
        return;
    const std::int64_t before = getWorkingSetSize();
    eString name = meshName;
    const State* declaring = _state ? _state : (owner ? static_cast<const State*>(owner->script()) : nullptr);
    eString paramLine =
        declaring && owner ? declaring->getGadgetProperty(owner, this, "paramLine", eString()) : eString();
    // The parameters become part of the resource name, as in "ball?a=1" for mesh "ball" and line
    // "a=1". Pools with different parameters therefore request different shared templates.
    if (!paramLine.isEmpty())
        name = name + "?" + paramLine;
    eRef<eRefCounter> loaded = theFactory.getShared(name, loadTemplate);
    if (!loaded || !loaded->isKindOf(&Actor::typeInfo)) {
        eErrorfAt(eErrorSite::here("eggFactory"), "eEggsFactory::begin: cannot load actor: %s", name.c_str());
    }
    eRef<Actor> pattern(static_cast<Actor*>(loaded.get()));
    loadProxyObjects(pattern.get(), 0xFFFFFFFFu, 1);
    // The template is put into a neutral state before the loop, so the clones are all made from
    // the same prepared actor.
    pattern->setALBox(nullptr);
    pattern->setFlags(eNode::TRANSIENT, true);
    pattern->setFlags(eNode::INHERIT_SRP, false);
    pattern->markBoundDirty();
    pattern->setInitialSRP(eSRP::identity());
    pattern->setWorldSRP(eSRP::identity());
    pattern->setSRP(eSRP::identity());
    eggs.reserve(maxEggs);
    freeFlags.reserve(maxEggs);
    for (int i = 0; i < maxEggs; ++i) {
        eCloner cloner;
        auto* egg = static_cast<Actor*>(cloner.clone(pattern.get()));
        char eggName[64];
        // The index is padded to two places with a space: "ball" gives "ball 3" and "ball12".
        std::snprintf(eggName, sizeof eggName, "%s%2d", pattern->getName().c_str(), i);
        egg->setName(eString(eggName));
        // A thrower riding in an egg links its eggs to the egg's own box.
        for (const eRef<Gadget>& gadget : egg->gadgets())
            if (gadget && gadget->isKindOf(&eMultiTargetThrower::typeInfo))
                static_cast<eMultiTargetThrower*>(gadget.get())->livesInEgg = true;
        // Comes after the name and livesInEgg are set, so whatever it runs inside the egg already
        // sees both.
        beginScene(egg);
        eggs.push(eRef<Actor>(egg));
        freeFlags.push(1);
    }
    // The template references are released before the memory is measured below. That figure is the
    // growth of the whole process's working set, so it is an estimate.
    pattern = nullptr;
    loaded = nullptr;
    thePools().push(this);
    setMemoryUsed(std::int32_t(getWorkingSetSize() - before));
}

// Detaches the eggs before dropping the references, so none stays in the scene through its parent.
// With the array empty again, a later begin() loads afresh.
void eEggsFactory::end(Actor* owner, State* state) {
    for (const eRef<Actor>& egg : eggs)
        egg->detach();
    eggs.clear();
    freeFlags.clear();
    unlistPool(this);
    _state = nullptr;
    Gadget::end(owner, state);
}

// Brings the eggs home whatever they were doing and marks them free, including those that are
// still visible.
void eEggsFactory::restart() {
    for (int i = 0; i < eggs.count(); ++i) {
        Actor* egg = eggs[i].get();
        egg->setFlags(eNode::INHERIT_SRP, true);
        egg->markBoundDirty();
        if (egg->getParent())
            egg->detach();
        egg->restoreInitialState(nullptr);
        egg->setOwner(egg->owner(), -2);
        // Runs after restoreInitialState(), so the identity placement is what remains.
        resetPlacement(egg);
        freeFlags[i] = 1;
    }
}

void eEggsFactory::restartSession() {
    for (const eRef<Actor>& egg : eggs)
        launchScene(egg.get());
}

void eEggsFactory::update(eAnimate*) {
    collectGarbage();
}

// An egg is returned by hiding it: one that is invisible but still has a parent is detached and
// marked free. An egg without a parent is skipped, so one just taken and not yet attached keeps
// its used mark.
void eEggsFactory::collectGarbage() {
    for (int i = eggs.count() - 1; i >= 0; --i) {
        Actor* egg = eggs[i].get();
        if (egg->isVisible() || !egg->getParent())
            continue;
        egg->detach();
        egg->setOwner(egg->owner(), -2);
        freeFlags[i] = 1;
    }
}

// Merely asks the eggs to die; they become free once they are hidden and collectGarbage() finds
// them.
void eEggsFactory::killVisibleEggs() {
    for (const eRef<Actor>& egg : eggs)
        if (egg->isVisible())
            sendMsg(egg.get(), "dieMyDearEgg");
}

int eEggsFactory::getCount() {
    return maxEggs;
}

eString eEggsFactory::getName() {
    return meshName;
}

// Gives the first egg whose flag is exactly 1 and marks it used, or null when none is left. The
// caller attaches it to the scene.
Actor* eEggsFactory::takeFreeEgg() {
    for (int i = 0; i < eggs.count(); ++i)
        if (freeFlags[i] == 1) {
            freeFlags[i] = 0;
            return eggs[i].get();
        }
    return nullptr;
}

void eEggsFactory::collectEggs(AxisListEntryRequest* request) {
    if (!request)
        return;
    for (const eRef<Actor>& egg : eggs)
        request->extraNodes.push(egg.get());
}

// The eggs are clones of one template, so the first one stands for them all. On false, box is left
// untouched.
bool eEggsFactory::getFirstEggBounds(eBox3& box) {
    if (eggs.count() == 0 || !eggs[0]->getALBox())
        return false;
    box = eggs[0]->getALBox()->getBox();
    return true;
}

bool eEggsFactory::hasFreeEgg() {
    for (std::uint8_t flag : freeFlags)
        if (flag == 1)
            return true;
    return false;
}

// Counts every nonzero flag, while takeFreeEgg() accepts only 1. Flags of 1, 0 and 2 give 2 here
// and 1 in countStrictlyFreeEggs(), so a flag such as 2 marks an egg that is not in use but cannot
// be taken either.
int eEggsFactory::countFreeEggs() {
    int n = 0;
    for (std::uint8_t flag : freeFlags)
        n += flag != 0;
    return n;
}

int eEggsFactory::countStrictlyFreeEggs() const {
    int n = 0;
    for (std::uint8_t flag : freeFlags)
        n += flag == 1;
    return n;
}

// Stores the value as given, and returns false for an egg from elsewhere so that the caller can
// try another pool.
bool eEggsFactory::setEggFree(Actor* egg, std::uint8_t value) {
    for (int i = 0; i < eggs.count(); ++i)
        if (eggs[i].get() == egg) {
            freeFlags[i] = value;
            return true;
        }
    return false;
}

void eEggsFactory::markEggAsFreeChecked(Actor* egg, std::uint8_t value) {
    if (!setEggFree(egg, value))
        errorf("markEggAsFreeChecked(): actor <%s> not found in factory.",
               egg ? egg->getName().c_str() : "(null)");
}

int eEggsFactory::getNumUsedEggs() {
    // Eggs with a flag above 1 do not count as used: three eggs flagged 1, 0 and 2 give 3 - 2 = 1.
    return maxEggs - countFreeEggs();
}

Actor* eEggsFactory::getIthEgg(int i) {
    // An index past the end gives null; i must not be negative.
    return i < eggs.count() ? eggs[i].get() : nullptr;
}

bool eEggsFactory::status(const eString& name, eObject* argument) {
    if (name == "isFreeEgg")
        return hasFreeEgg();
    // A missing or non-numeric argument reads as 0, which makes the answer true even for an empty
    // pool.
    if (name == "isNumEggsFree")
        return float(countStrictlyFreeEggs()) >= floatArgument(argument);
    return eInstanceContainer::status(name, argument);
}

int eEggsFactory::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    auto* self = static_cast<eEggsFactory*>(object);
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        declarePool(self, static_cast<eEnumMsg*>(msg));
    } else if (self) {
        if (name == "gc") {
            self->collectGarbage();
            return 1;
        }
        if (name == "killVisibleEggs") {
            self->killVisibleEggs();
            return 1;
        }
        if (name == "traverse" && msg->isKindOf(&eTraverseMsg::typeInfo)) {
            // Waiting eggs have no parent, so a walk through the scene would not reach them; the
            // pool passes the action on to each egg.
            if (eTraverseAction2* action = static_cast<eTraverseMsg*>(msg)->action)
                for (const eRef<Actor>& egg : self->eggs)
                    egg->traverse(*action);
            return 1;
        }
    }
    return eInstanceContainer::typeInfo.handler()(object, msg);
}

eObject* eEggsNotStatic::clone(eCloner&) {
    // Unlike the base class, this pool is not shared with copies of its owner.
    return nullptr;
}

int eEggsNotStatic::meta(eObject* object, eMsg* msg) {
    return eEggsFactory::meta(object, msg);
}

eMultiEggsFactory::eMultiEggsFactory() = default;

Actor* eMultiEggsFactory::begin(Actor* owner, State* state) {
    Actor* result = eEggsFactory::begin(owner, state);
    current = nullptr;
    // Trims empty slots from the end only, so gaps still count: with just the first and third
    // slots filled the result is 3. Nothing is selected until restart() or "setIndex".
    factoryCount = MAX_FACTORIES;
    while (factoryCount > 0 && !factories[factoryCount - 1])
        --factoryCount;
    return result;
}

void eMultiEggsFactory::loadEggs(Actor*) {
    // Keeps the inherited pool empty, so the inherited counts of eggs are 0 as well.
    maxEggs = 0;
}

void eMultiEggsFactory::restart() {
    eEggsFactory::restart();
    setIndex(0);
}

// Checks against the number of slots, not factoryCount. Choosing an empty slot is accepted and
// leaves current null, so no egg can be taken; an index out of range keeps the previous choice.
bool eMultiEggsFactory::setIndex(int i) {
    if (i < 0 || i >= MAX_FACTORIES) {
        std::printf("WARNING: eMultiEggsFactory '%s': setIndex(%d) ignored, the index must lie in 0..%d\n",
                    name().c_str(), i, MAX_FACTORIES - 1);
        std::fflush(stdout);
        return false;
    }
    currentIndex = i;
    current = factories[i];
    return true;
}

Actor* eMultiEggsFactory::takeFreeEgg() {
    return current ? current->takeFreeEgg() : nullptr;
}

// Covers all the filled slots, not just the selected one, since the selection can change later.
void eMultiEggsFactory::collectEggs(AxisListEntryRequest* request) {
    for (eEggsFactory* factory : factories)
        if (factory)
            factory->collectEggs(request);
}

// Joins the bounds of the factories that have any; box is written only if at least one did.
bool eMultiEggsFactory::getFirstEggBounds(eBox3& box) {
    eBox3 merged(ePoint3(1.0f, 0.0f, 0.0f), ePoint3(0.0f, 0.0f, 0.0f));
    bool any = false;
    for (eEggsFactory* factory : factories) {
        eBox3 one;
        if (factory && factory->getFirstEggBounds(one)) {
            merged.merge(one);
            any = true;
        }
    }
    if (any)
        box = merged;
    return any;
}

// Looks at the selected factory alone, in agreement with takeFreeEgg().
bool eMultiEggsFactory::hasFreeEgg() {
    return current && current->hasFreeEgg();
}

// Searches all the factories, because the selection may have moved on since the egg was taken.
bool eMultiEggsFactory::setEggFree(Actor* egg, std::uint8_t value) {
    for (eEggsFactory* factory : factories)
        if (factory && factory->setEggFree(egg, value))
            return true;
    return false;
}

bool eMultiEggsFactory::status(const eString& name, eObject* argument) {
    if (name == "isFreeEgg")
        return hasFreeEgg();
    return eEggsFactory::status(name, argument);
}

int eMultiEggsFactory::meta(eObject* object, eMsg* msg) {
    const eString& name = msg->name();
    auto* self = static_cast<eMultiEggsFactory*>(object);
    if (name == "enum" && msg->isKindOf(&eEnumMsg::typeInfo)) {
        auto* e = static_cast<eEnumMsg*>(msg);
        const int base = propertyOffset(&eMultiEggsFactory::factories);
        for (int i = 0; i < MAX_FACTORIES; ++i) {
            char property[24];
            std::snprintf(property, sizeof property, "factory%02i", i + 1);
            // The declared names must outlive the enumeration.
            static char names[MAX_FACTORIES][24];
            std::snprintf(names[i], sizeof names[i], "%s", property);
            // Each property maps to one pointer in the array, and the names count from 1 while
            // "setIndex" counts from 0: index 0 selects "factory01".
            e->enumGadgetProp(names[i], base + i * int(sizeof(eEggsFactory*)), &eEggsFactory::typeInfo);
        }
        e->enumMessage("setIndex", &eFloat::typeInfo);
    } else if (self && name == "setIndex") {
        // The float is truncated towards zero, so 2.9 selects index 2.
        self->setIndex(int(messageFloat(msg)));
        return 1;
    }
    return eEggsNotStatic::meta(object, msg);
}
