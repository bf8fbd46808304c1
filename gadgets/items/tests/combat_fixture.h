// What the combat tests share: a hero carrying an energy manager, an attack gadget and an attack
// sphere on itself, and enemies with boxes its collision box meets.
#pragma once

#include "engine/world/al_box.h"
#include "gadgets/hero/item_services.h"
#include "gadgets/hero/tests/players_fake.h"
#include "gadgets/items/attack_sphere.h"
#include "gadgets/items/enemy_killer.h"
#include "gadgets/items/power_up.h"
#include "gadgets/items/tests/items_fixture.h"
#include "gadgets/items/zub_killer.h"
#include "script/runtime/actor/script.h"

#include <initializer_list>
#include <vector>

class CombatTest : public ItemsTest {
protected:
    void SetUp() override {
        ItemsTest::SetUp();
        setHeroItemServices(&players);
    }
    void TearDown() override {
        setHeroItemServices(nullptr);
        ItemsTest::TearDown();
    }

    // An actor whose script declares the gadgets in order; each is begun and restarted in order.
    HearingActor* actorWith(std::initializer_list<Gadget*> gadgets, const char* kind, const ePoint3& at,
                            float half = 0.0f) {
        eRef<Script> script(new Script(eString(kind)));
        auto* actor = new HearingActor;
        std::vector<int> slots;
        for (Gadget* gadget : gadgets) {
            const eString name = eString("g") + eString(char('0' + int(slots.size())));
            slots.push_back(script->declareGadget(script.get(), name, gadget->getTypeInfo()));
        }
        // The table is sized from the declarations.
        actor->setScript(script.get());
        int n = 0;
        for (Gadget* gadget : gadgets)
            actor->setGadget(slots[std::size_t(n++)], gadget);
        const eSRP srp(1.0f, eQuat::identity(), at);
        actor->setSRP(srp);
        actor->setWorldSRP(srp);
        actor->setPrevWorldSRP(srp);
        if (half > 0.0f) {
            const float bounds[6] = {at.x - half, at.y - half, at.z - half,
                                     at.x + half, at.y + half, at.z + half};
            new eALBox(actor, bounds);
            actor->setNoCollideFlags(0);
        }
        scene->attachChild(actor, -1);
        return actor;
    }
    static void beginAll(Actor* actor, std::initializer_list<Gadget*> gadgets) {
        for (Gadget* gadget : gadgets)
            gadget->begin(actor, nullptr);
        for (Gadget* gadget : gadgets)
            gadget->restart();
    }

    // A hero at `at` facing -y, and player 0; `extra` is declared but not begun.
    HearingActor* makeHero(const ePoint3& at, float half = 0.0f, Gadget* extra = nullptr) {
        manager = new ePowerUpManager;
        killer = new eEnemyKiller;
        hero = extra ? actorWith({manager.get(), killer.get(), extra}, "Hero", at, half)
                     : actorWith({manager.get(), killer.get()}, "Hero", at, half);
        players.heroes.push_back(hero);
        beginAll(hero, {manager.get(), killer.get()});
        return hero;
    }
    HearingActor* makeEnemy(eZubKiller* zub, const ePoint3& at, float half = 0.0f) {
        HearingActor* enemy = actorWith({zub}, "Enemy", at, half);
        beginAll(enemy, {zub});
        return enemy;
    }

    Players players;
    eRef<ePowerUpManager> manager;
    eRef<eEnemyKiller> killer;
    HearingActor* hero = nullptr;
};
