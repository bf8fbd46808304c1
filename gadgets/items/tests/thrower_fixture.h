// What the thrower tests share: a cannon with a hand bone and a pool of eggs that remember the
// messages (with their values) they are sent, egg targets placed around it, and the
// resource-cache entries the power arrow loads.
#pragma once

#include "engine/scene/core/pivot.h"
#include "engine/scene/core/transform.h"
#include "engine/world/al_box.h"
#include "gadgets/items/egg_target.h"
#include "gadgets/items/eggs_factory.h"
#include "gadgets/items/multi_target_thrower.h"
#include "gadgets/items/power_arrow.h"
#include "gadgets/items/sphere_physics.h"
#include "gadgets/items/tests/items_fixture.h"
#include "io/resource_cache.h"
#include "lang/boxes.h"
#include "lang/cloner.h"
#include "script/runtime/actor/script.h"

#include <string>
#include <vector>

// Stands in for a real egg in the pool. Its message handler records what arrives and stops there,
// so nothing reaches the Actor handling and a test sees the plain sequence of messages.
class ListeningEgg : public Actor {
public:
    struct Heard {
        std::string name;
        float value;
        // A bare pointer that takes no reference. Compare it with a known object, but don't follow
        // it once the sender may have dropped its argument.
        eRefCounter* object;
        // A transform's forward (0, -1, 0) in the world, read when the message came.
        ePoint3 forward{0.0f, 0.0f, 0.0f};
    };
    ListeningEgg() = default;
    // The log is not copied from the source, so a clone starts with an empty heard list whatever
    // its pattern has received.
    ListeningEgg(const ListeningEgg& source, eCloner& cloner) : Actor(source, cloner) {}
    eObject* clone(eCloner& cloner) override { return new ListeningEgg(*this, cloner); }
    // A number can arrive in two forms, directly in an eFloatMsg or boxed as an eFloat inside an
    // eRefMsg. Both end up in value, which stays 0 for a message without a number.
    int handleMsg(eMsg* msg) override {
        Heard h{msg->name().c_str(), 0.0f, nullptr, {}};
        if (msg->isKindOf(&eFloatMsg::typeInfo))
            h.value = static_cast<eFloatMsg*>(msg)->value();
        if (msg->isKindOf(&eRefMsg::typeInfo))
            h.object = static_cast<eRefMsg*>(msg)->object();
        if (h.object && h.object->isKindOf(&eFloat::typeInfo))
            h.value = static_cast<eFloat*>(h.object)->getValue();
        if (h.object && h.object->isKindOf(&eTransform::typeInfo))
            h.forward =
                static_cast<eTransform*>(h.object)->getWorldSRP().rotation.rotate(ePoint3(0.0f, -1.0f, 0.0f));
        heard.push_back(h);
        return 1;
    }
    int count(const std::string& name) const {
        int n = 0;
        for (const Heard& h : heard)
            n += h.name == name;
        return n;
    }
    // The last message of that name; null when none came.
    const Heard* last(const std::string& name) const {
        // Searches from the newest entry backwards. The pointer returned points into the vector,
        // so the next message received may invalidate it.
        for (auto it = heard.rbegin(); it != heard.rend(); ++it)
            if (it->name == name)
                return &*it;
        return nullptr;
    }
    std::vector<Heard> heard;
};

class ThrowerTest : public ItemsTest {
protected:
    void SetUp() override {
        ItemsTest::SetUp();
        eggScript = new Script(eString("egg"));
        // The slot number is kept because givePhysics uses it to find the physics gadget on an egg
        // that has been given this script.
        physicsSlot = eggScript->declareGadget(eggScript.get(), eString("eSphereBasedPhysics"),
                                               &eSphereBasedPhysics::typeInfo);
        eRef<ListeningEgg> pattern(new ListeningEgg);
        pattern->setName(eString("egg"));
        // The name must match the meshName that makePool sets, since that is how the pool reaches
        // this pattern.
        theFactory.add("egg", pattern.get(), eEggsFactory::loadTemplate);
        eRef<ePivot> model(new ePivot);
        theFactory.add(ePowerArrowGadget::MODEL, model.get(), ePowerArrowGadget::loadArrowModel);
        eRef<Actor> arrow(new Actor);
        theFactory.add(ePowerArrowGadget::ARROW_SCRIPT, arrow.get(), ePowerArrowGadget::loadArrowActor);

        cannon = makeActor("cannon", ePoint3(0, 0, 0));
        hand = new eTransform;
        // makeThrower looks the bone up by this same name.
        hand->setName(eString("hand"));
        cannon->attachChild(hand.get(), -1);
    }
    void TearDown() override {
        // Ends gadgets in the reverse of the order they were kept, so a thrower ends before the
        // pool it draws from. This runs before the cache and the base fixture are torn down.
        for (auto it = begun.rbegin(); it != begun.rend(); ++it)
            (*it)->end((*it)->owner(), nullptr);
        begun.clear();
        theFactory.clear();
        eggScript = nullptr;
        ItemsTest::TearDown();
    }
    eRef<HearingActor> makeActor(const char* name, const ePoint3& at) {
        eRef<HearingActor> actor(new HearingActor);
        actor->setName(eString(name));
        actor->setSRP(eSRP(1.0f, eQuat::identity(), at));
        // The world transform is written by hand so that tests can read a position without first
        // running a scene update.
        actor->setWorldSRP(actor->getLocalSRP());
        scene->attachChild(actor.get(), -1);
        return actor;
    }
    template <class G>
    G* keep(G* gadget) {
        // The reference held here keeps the gadget alive until TearDown ends it.
        begun.push_back(eRef<Gadget>(gadget));
        return gadget;
    }
    eEggsFactory* makePool(int eggs) {
        auto* pool = new eEggsFactory;
        // The size and mesh name are set before begin and restart, so they are in place when the
        // pool starts.
        pool->maxEggs = eggs;
        pool->meshName = eString("egg");
        pool->begin(cannon.get(), nullptr);
        keep(pool);
        pool->restart();
        return pool;
    }
    // A thrower carrying at "hand", drawing from a pool of the given size.
    eMultiTargetThrower* makeThrower(int eggs = 4) {
        auto* thrower = new eMultiTargetThrower;
        thrower->linkBoneName = eString("hand");
        // The pool is begun, restarted and kept before the thrower is, which gives TearDown the
        // right order.
        thrower->factory = makePool(eggs);
        keep(thrower);
        thrower->begin(cannon.get(), nullptr);
        thrower->restart();
        return thrower;
    }
    // An enabled target on a new actor at p.
    eEggTarget* addTarget(const ePoint3& p, float priority = 1.0f, const char* name = "target") {
        eRef<HearingActor> holder = makeActor(name, p);
        auto* target = keep(new eEggTarget);
        target->begin(holder.get(), nullptr);
        target->restart();
        target->setEnabled(true);
        target->priority = priority;
        // Holds the actor for the life of the fixture, as the caller receives only the target.
        holders.push_back(holder);
        return target;
    }
    // Gives every egg of the pool a script with a ball physics, a collision box, and begins the physics.
    void givePhysics(eEggsFactory* pool) {
        for (int i = 0; i < pool->eggCount(); ++i) {
            Actor* egg = pool->getIthEgg(i);
            // The script has to be set first, because the gadget fetched below sits in a slot
            // which that script declares.
            egg->setScript(eggScript.get());
            const float bounds[6] = {-10, -10, -10, 10, 10, 10};
            new eALBox(egg, bounds);
            Gadget* physics = keep(egg->gadget(physicsSlot));
            physics->begin(egg, nullptr);
        }
    }
    // The cast is unchecked, so pass only actors cloned from the ListeningEgg pattern.
    static ListeningEgg* asEgg(Actor* actor) { return static_cast<ListeningEgg*>(actor); }
    // Gives the target's place in the global registry, or -1 when it is not registered.
    static int indexOf(eEggTarget* target) {
        const eArray<eEggTarget*>& all = eEggTarget::registry();
        for (int i = 0; i < all.count(); ++i)
            if (all[i] == target)
                return i;
        return -1;
    }

    eRef<Script> eggScript;
    int physicsSlot = 0;
    eRef<HearingActor> cannon;
    eRef<eTransform> hand;
    std::vector<eRef<Gadget>> begun;
    std::vector<eRef<HearingActor>> holders;
};
