// Arbitrary bytes as a sequence of what a level does to its enemies: registering one (its three
// gadgets in any order), "die", "reborn", the semaphore messages, taking and giving back coins, a
// danger notice, destroying an enemy, moving the hero to the other mesh, and manager steps. After
// every operation no group's attack count is below 0, every group member and every record belongs to
// a live enemy, and group indexes stay within the arrays. Use-after-free is left to the sanitizers.
#include "engine/navi/navi_world.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/navi_mesh.h"
#include "gadgets/ai/group_ctrl.h"
#include "gadgets/ai/group_manager.h"
#include "gadgets/ai/tests/one_hero.h"
#include "gadgets/hero/item_services.h"
#include "lang/exception.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "testing/fuzz_setup.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Points with x below 0 are on mesh a, the others on mesh b.
class TwoMeshes : public eGroupNavigation {
public:
    // Every point has a mesh here, so a lookup does not fail; x of exactly 0 falls on b.
    Location locate(const ePoint3& p) override { return {p.x < 0.0f ? a.get() : b.get(), 0}; }
    // Fails only without a mesh. A point on the wrong side is moved just over the border, so that
    // locate() of the result gives the mesh asked for: x = 250 projected to mesh a becomes -1, x =
    // -250 projected to b becomes 0.
    bool project(eNaviMesh* mesh, const ePoint3& p, ePoint3& out) override {
        if (!mesh)
            return false;
        out = p;
        if (mesh == a.get() && p.x >= 0.0f)
            out.x = -1.0f;
        if (mesh == b.get() && p.x < 0.0f)
            out.x = 0.0f;
        return true;
    }
    // Goes through locate(), so the two cannot disagree about the border.
    bool isOnMesh(eNaviMesh* mesh, const ePoint3& p) override { return locate(p).mesh == mesh; }
    int meshCount() override { return 0; }
    eNaviMesh* mesh(int) override { return nullptr; }
    // The point itself is the answer, with no border worked out.
    bool boundaryPoint(const ePoint3& p, ePoint3& out) override {
        out = p;
        return true;
    }
    bool canReach(const ePoint3&, const ePoint3&) override { return true; }

    // The same two objects are handed to theNaviWorld, so that its meshes and the ones locate()
    // answers are equal by pointer.
    eRef<eNaviMesh> a{new eNaviMesh()};
    eRef<eNaviMesh> b{new eNaviMesh()};
};

class Enemy : public Actor {
public:
    // Answers 1 to every message without looking at it, which keeps script handlers out of the
    // run.
    int handleMsg(eMsg*) override { return 1; }
    // Looked up by type, whatever slot the gadget is in. Callers use the result unchecked, which
    // holds because addEnemy() gives each enemy a controller before listing it.
    eGroupCtrl* ctrl() const { return static_cast<eGroupCtrl*>(findGadget(&eGroupCtrl::typeInfo)); }
};

// One input's state. The runtime link, the hero services and the group manager hold pointers into
// it, so they have to be reset before it goes out of scope.
struct World {
    OneHeroLink link;
    OneHeroPlayers players;
    TwoMeshes navigation;
    eRef<eScene> scene;
    eRef<Actor> hero;
    std::vector<eRef<Enemy>> enemies;
};

// The world transform is brought up to date at once, because the position chooser and the hero's
// move read getWorldSRP().
void place(Actor* actor, const ePoint3& at) {
    actor->setSRP(eSRP(1.0f, eQuat::identity(), at));
    actor->updateWorldSRP();
}

// An enemy whose script declares its gadgets in the order the byte chooses, begun.
void addEnemy(World& w, std::uint8_t order, std::uint8_t where) {
    // The six permutations of kinds 0 (controller), 1 (group info) and 2 (mesh helper). Byte 9
    // gives 9 % 6 = 3, the order 1, 2, 0.
    static const int ORDERS[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    const int* kinds = ORDERS[order % 6];
    const eTypeInfo* types[3] = {&eGroupCtrl::typeInfo, &eGroupInfo::typeInfo, &eNaviMeshHelper::typeInfo};
    eRef<Script> script(new Script(eString("enemy")));
    // slots[i] is the slot of the i-th declared gadget, not of kind i; the loops below pair it
    // with kinds[i].
    int slots[3];
    for (int i = 0; i < 3; ++i)
        slots[i] = script->declareGadget(script.get(), eString(types[kinds[i]]->name()), types[kinds[i]]);
    eRef<Enemy> enemy(new Enemy);
    enemy->setName(eString("enemy"));
    enemy->setScript(script.get());
    for (int i = 0; i < 3; ++i) {
        Gadget* g = kinds[i] == 0   ? static_cast<Gadget*>(new eGroupCtrl)
                    : kinds[i] == 1 ? static_cast<Gadget*>(new eGroupInfo)
                                    : static_cast<Gadget*>(new eNaviMeshHelper);
        enemy->setGadget(slots[i], g);
    }
    // Byte 0 gives x = -1280, 127 gives -10, 128 gives 0 and 255 gives 1270, so the lower half of
    // the byte range lands on mesh a and the rest on mesh b.
    place(enemy.get(), ePoint3(float(int(where) - 128) * 10.0f, -200.0f, 0.0f));
    enemy->setEnabled(true);
    w.scene->attachChild(enemy.get(), -1);
    // The controller begins first whatever the declared order; the loop then begins the other two
    // in that order and skips kind 0, which would otherwise begin twice.
    enemy->ctrl()->begin(enemy.get(), nullptr);
    for (int i = 0; i < 3; ++i)
        if (kinds[i] != 0)
            enemy->gadget(slots[i])->begin(enemy.get(), nullptr);
    w.enemies.push_back(enemy);
}

void check(World& w) {
    eGroupManager& m = theGroupManager;
    // Members and records are only compared by address with these lists. A pointer left over from
    // a freed enemy is thus found without being dereferenced.
    std::vector<eGroupCtrl*> live;
    std::vector<Actor*> actors;
    for (const auto& e : w.enemies) {
        live.push_back(e->ctrl());
        actors.push_back(e.get());
    }
    for (int g = 0; g < eGroupManager::MAX_GROUPS; ++g) {
        if (m.attackCount(g) < 0)
            std::abort();
        for (eGroupCtrl* member : m.group(g).members)
            if (std::find(live.begin(), live.end(), member) == live.end())
                std::abort();
    }
    for (int i = 0; i < m.recordCount(); ++i) {
        const eGroupManager::EnemyRecord& r = m.recordAt(i);
        // A record without an actor is allowed; only a set pointer has to match a listed enemy.
        if (r.actor && std::find(actors.begin(), actors.end(), r.actor) == actors.end())
            std::abort();
    }
    // -1 is the lowest value accepted, and MAX_GROUPS itself is already out of range.
    for (const auto& e : w.enemies)
        if (e->ctrl()->group < -1 || e->ctrl()->group >= eGroupManager::MAX_GROUPS)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Each operation takes at least two bytes while they last, so this bounds a sequence to 1024
    // operations.
    if (size > 2048)
        return 0;
    World w;
    w.scene = new eScene();
    w.hero = new Actor;
    w.hero->setName(eString("hero"));
    place(w.hero.get(), ePoint3(-100.0f, 0.0f, 0.0f));
    w.hero->setEnabled(true);
    w.scene->attachChild(w.hero.get(), -1);
    w.link.hero = w.hero.get();
    w.players.hero = w.hero.get();
    // From here on globals point at the local World; the end of this function undoes each of these
    // settings.
    setRuntimeLink(&w.link);
    setHeroItemServices(&w.players);
    theGroupManager.setNavigation(&w.navigation);
    // Always finds a place, 10 to the right of the enemy. For an enemy at x = -10 that is x = 0,
    // already on the other mesh.
    theGroupManager.setPositionChooser([](Actor* enemy, ePoint3& out, unsigned) {
        out = enemy->getWorldSRP().position + ePoint3(10.0f, 0.0f, 0.0f);
        return true;
    });
    theGroupManager.begin(nullptr, nullptr);
    theGroupManager.restart();
    theNaviWorld.setMeshes({w.navigation.a, w.navigation.b}, 1);

    const eString names[3] = {eString("atak"), eString("door"), eString("gate")};
    std::size_t at = 0;
    // Reads zeros past the end, so an operation cut short by the end of the input still runs, with
    // 0 for what is lacking.
    auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    try {
        while (at < size) {
            const std::uint8_t op = next();
            const std::uint8_t arg = next();
            // With three enemies, arg 7 picks index 1. Without enemies the pointer is null and the
            // operations that need one do nothing. The bits of arg also choose options below.
            Enemy* enemy = w.enemies.empty() ? nullptr : w.enemies[arg % w.enemies.size()].get();
            switch (op % 10) {
            case 0:
                if (w.enemies.size() < 12)
                    addEnemy(w, arg, next());
                break;
            case 1:
                if (enemy)
                    enemy->ctrl()->die();
                break;
            case 2:
                if (enemy)
                    enemy->ctrl()->reborn();
                break;
            case 3: {
                const eString& name = names[arg % 3];
                // The chosen enemy's group, which may be -1; without enemies a further byte gives
                // -2 to 9, so groups outside the arrays are tried too.
                const int group = enemy ? enemy->ctrl()->group : int(next() % 12) - 2;
                if (arg & 0x80)
                    theGroupManager.setSemaphore(name, 0, false);
                else
                    theGroupManager.setSemaphore(name, group, (arg & 0x40) != 0);
                break;
            }
            case 4:
                if (enemy) {
                    (arg & 1 ? theGroupManager.overtakeCoin(enemy) : theGroupManager.relieveCoin(enemy));
                    if (arg & 2)
                        theGroupManager.overtakeAttack(enemy);
                }
                break;
            case 5:
                if (enemy)
                    theGroupManager.notifyDanger(enemy);
                break;
            case 6:
                // The enemy's last reference goes: its gadgets are freed with it.
                if (enemy) {
                    // Detached while the list still holds a reference, then erased by the same
                    // index, which is valid because the list has not changed since the enemy was
                    // picked. No gadget is ended here, yet check() expects groups and records to
                    // have let go of it.
                    w.scene->detachChild(enemy);
                    w.enemies.erase(w.enemies.begin() + std::ptrdiff_t(arg % w.enemies.size()));
                }
                break;
            case 7:
                place(w.hero.get(),
                      ePoint3(w.hero->getWorldSRP().position.x < 0.0f ? 100.0f : -100.0f, 0.0f, 0.0f));
                break;
            case 8:
                if (enemy)
                    place(enemy, ePoint3(float(int(next()) - 128) * 10.0f, -200.0f, 0.0f));
                break;
            default:
                // The only operation that moves time, by 1 to 4, before the manager's two halves
                // of a step run in order.
                w.scene->time += 1.0f + float(arg % 4);
                theGroupManager.prepareStep();
                theGroupManager.postUpdate();
                break;
            }
            check(w);
        }
    } catch (const eException&) {
        // A fatal report (an undefined semaphore read): the sequence ends there.
    }
    // Reached after a fatal report as well. The controllers end while the navigation, the chooser
    // and the link are still set.
    for (auto& e : w.enemies)
        e->ctrl()->end(e.get(), nullptr);
    w.enemies.clear();
    // The manager and the mesh world outlive this input, so they are emptied and every pointer
    // into the World is taken back before it is destroyed.
    theGroupManager.end(nullptr, nullptr);
    theGroupManager.restart();
    theNaviWorld.clear();
    theGroupManager.setNavigation(nullptr);
    theGroupManager.setPositionChooser(nullptr);
    setHeroItemServices(nullptr);
    setRuntimeLink(nullptr);
    return 0;
}
