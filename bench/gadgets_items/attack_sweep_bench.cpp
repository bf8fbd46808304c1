// Eight heroes swing their attack spheres while they run across 256 forests of 100 trees each (a
// forest places at most 100), laid out as the forest gadget lays out a level's forest. Each frame
// every hero moves, its collision box slides along the scene's axis lists, and the attack sphere
// sweeps through the box's colliders, which name only the forests the box overlaps. The peer is the
// same gadget on a hero whose box lists every forest, so that each sweep position is tested against
// every tree. Both sides run the same sphere code on the same moves; only how the forests are found
// differs. Goal: the axis lists at least 5x faster. QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"

#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/cyl_node.h"
#include "engine/scene/nodes/forest.h"
#include "engine/world/al_box.h"
#include "gadgets/items/attack_sphere.h"
#include "gadgets/items/enemy_killer.h"
#include "gadgets/items/power_up.h"
#include "lang/math/quat.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int HEROES = 8;
constexpr int FORESTS_PER_SIDE = 16;
constexpr int TREES = eForest::MAX_TREES;
// One forest's trees spread over about 2000 x 2000 units, as the forest gadget spreads them.
constexpr float FOREST_PITCH = 2000.0f;
constexpr float FIELD = FORESTS_PER_SIDE * FOREST_PITCH;
constexpr int FRAMES = 60;
constexpr float HERO_SPEED = 25.0f;
constexpr float SPHERE_RADIUS = 30.0f;
constexpr float BOX_HALF = 150.0f;
// The swing turns the hero this many radians a frame, so the sphere at the arm's end moves about
// 48 units: a sweep of two or three positions.
constexpr float SWING = 0.6f;

// A fixed sequence, so both sides and every run see the same forests.
struct Lcg {
    std::uint32_t state = 12345u;
    float next() {
        state = state * 1103515245u + 12345u;
        return float((state >> 8) & 0xFFFFu) / 65535.0f;
    }
    float around(float half) { return (next() * 2.0f - 1.0f) * half; }
};

eQuat yawQuat(float yaw) {
    return eQuat::fromAxisAngle(0.0f, 0.0f, 1.0f, yaw);
}

// Where hero h stands at frame f: each runs its own lane across the field, starting at its own
// place along it, swinging.
eSRP heroAt(int h, int f) {
    const float lane = -FIELD / 2.0f + FIELD * (float(h) + 0.5f) / float(HEROES);
    const float start = -FIELD / 2.0f + 1000.0f + 3500.0f * float(h);
    float x = start + HERO_SPEED * float(f);
    x = std::fmod(x + FIELD / 2.0f, FIELD) - FIELD / 2.0f;
    const float y = lane + 300.0f * std::sin(float(f) * 0.05f + float(h));
    return eSRP(1.0f, yawQuat(SWING * float(f)), ePoint3(x, y, 0.0f));
}

eRef<eForest> makeForest(Lcg& random, float cx, float cy) {
    eRef<eForest> forest(new eForest);
    forest->setTreeCount(TREES);
    // The tree model: its bound gives every tree's share of the forest's box.
    forest->attachChild(new eSphNode(1.0f));
    for (int i = 0; i < TREES; ++i) {
        const float x = cx + random.around(900.0f);
        const float y = cy + random.around(1000.0f);
        const float yaw = 6.2831855f * random.next();
        // Trunks 6 to 10 units thick and 60 to 100 high under the unit collision cylinder.
        const float scale = 60.0f + 40.0f * random.next();
        forest->getTree(i).srp = eSRP(scale, yawQuat(yaw), ePoint3(x, y, 0.0f));
    }
    forest->setupCollision(false);
    return forest;
}

struct Hero {
    eRef<Actor> actor;
    eRef<ePowerUpManager> manager;
    eRef<eEnemyKiller> killer;
    eRef<eAttackSphere> sphere;
};

Hero makeHero(int h) {
    Hero hero;
    eRef<Script> script(new Script(eString("Hero")));
    hero.actor = new Actor;
    hero.manager = new ePowerUpManager;
    hero.killer = new eEnemyKiller;
    hero.sphere = new eAttackSphere;
    const int m = script->declareGadget(script.get(), eString("manager"), &ePowerUpManager::typeInfo);
    const int k = script->declareGadget(script.get(), eString("killer"), &eEnemyKiller::typeInfo);
    const int s = script->declareGadget(script.get(), eString("sphere"), &eAttackSphere::typeInfo);
    hero.actor->setScript(script.get());
    hero.actor->setGadget(m, hero.manager.get());
    hero.actor->setGadget(k, hero.killer.get());
    hero.actor->setGadget(s, hero.sphere.get());
    const eSRP at = heroAt(h, 0);
    hero.actor->setSRP(at);
    hero.actor->setWorldSRP(at);
    hero.actor->setPrevWorldSRP(at);
    const ePoint3 p = at.position;
    const float bounds[6] = {p.x - BOX_HALF, p.y - BOX_HALF, p.z,
                             p.x + BOX_HALF, p.y + BOX_HALF, p.z + 200.0f};
    new eALBox(hero.actor.get(), bounds);
    hero.actor->setNoCollideFlags(0);
    return hero;
}

void beginHero(Hero& hero) {
    hero.sphere->bone = ".";
    hero.sphere->radius = SPHERE_RADIUS;
    // At the end of a swung arm, shoulder high.
    hero.sphere->localOffsetY = -80.0f;
    hero.sphere->localOffsetZ = 50.0f;
    hero.manager->begin(hero.actor.get(), nullptr);
    hero.killer->begin(hero.actor.get(), nullptr);
    hero.sphere->begin(hero.actor.get(), nullptr);
    hero.manager->restart();
    hero.killer->restart();
    hero.sphere->restart();
    hero.killer->attackType = eEnemyKiller::PUNCH;
}

void moveHero(Hero& hero, int h, int f) {
    const eSRP previous = heroAt(h, f - 1);
    const eSRP now = heroAt(h, f);
    hero.actor->setPrevWorldSRP(previous);
    hero.actor->setSRP(now);
    hero.actor->setWorldSRP(now);
    hero.actor->getALBox()->setCenter(now.position + ePoint3(0.0f, 0.0f, 100.0f));
}

struct Field {
    Field() {
        previous = eScene::current();
        scene = new eScene();
        // The peer's heroes are made while no scene is current: their boxes stay out of the lists.
        eScene::setCurrent(nullptr);
        for (int h = 0; h < HEROES; ++h)
            everyTree.push_back(makeHero(h));
        eScene::setCurrent(scene.get());
        Lcg random;
        for (int i = 0; i < FORESTS_PER_SIDE; ++i)
            for (int j = 0; j < FORESTS_PER_SIDE; ++j) {
                const float cx = -FIELD / 2.0f + FOREST_PITCH * (float(i) + 0.5f);
                const float cy = -FIELD / 2.0f + FOREST_PITCH * (float(j) + 0.5f);
                eRef<eForest> forest = makeForest(random, cx, cy);
                scene->attachChild(forest.get(), -1);
                forests.push_back(forest);
            }
        for (int h = 0; h < HEROES; ++h) {
            axisLists.push_back(makeHero(h));
            scene->attachChild(axisLists.back().actor.get(), -1);
        }
        for (Hero& hero : everyTree) {
            for (const eRef<eForest>& forest : forests)
                hero.actor->getALBox()->addCollider(forest->getALBox());
            beginHero(hero);
        }
        for (Hero& hero : axisLists)
            beginHero(hero);
    }
    ~Field() {
        for (std::vector<Hero>* side : {&axisLists, &everyTree})
            for (Hero& hero : *side) {
                hero.sphere->end(hero.actor.get(), nullptr);
                hero.killer->end(hero.actor.get(), nullptr);
                hero.manager->end(hero.actor.get(), nullptr);
            }
        eScene::setCurrent(previous);
    }

    static void frame(std::vector<Hero>& heroes, int f) {
        for (int h = 0; h < HEROES; ++h) {
            moveHero(heroes[std::size_t(h)], h, f);
            heroes[std::size_t(h)].sphere->update(nullptr);
        }
    }

    eScene* previous = nullptr;
    eRef<eScene> scene;
    std::vector<eRef<eForest>> forests;
    std::vector<Hero> axisLists;
    std::vector<Hero> everyTree;
};

// Both ways of finding the forests must meet the same trees. One sweep position at a time, for the
// frames of a whole sample: a query through each hero's box, against one through the box listing
// every forest; some positions must hit, or the figure would time misses only.
void checkSameWork(Field& field, int firstFrame) {
    int hits = 0;
    for (int f = firstFrame; f < firstFrame + FRAMES; ++f)
        for (int h = 0; h < HEROES; ++h) {
            Hero& ours = field.axisLists[std::size_t(h)];
            Hero& peer = field.everyTree[std::size_t(h)];
            moveHero(ours, h, f);
            moveHero(peer, h, f);
            const eSRP now = heroAt(h, f);
            const ePoint3 arm(0.0f, -80.0f, 50.0f);
            for (const eSRP& at : {heroAt(h, f - 1), now}) {
                const ePoint3 c = at.rotation.rotate(arm) + at.position;
                eZubAttackIsectAction a(c, SPHERE_RADIUS, ours.actor.get(), ours.killer.get());
                eZubAttackIsectAction b(c, SPHERE_RADIUS, peer.actor.get(), peer.killer.get());
                a.beginPosition(false);
                b.beginPosition(false);
                const bool hitA = a.iterateColliders(ours.actor->getALBox());
                const bool hitB = b.iterateColliders(peer.actor->getALBox());
                if (hitA != hitB) {
                    std::fprintf(stderr,
                                 "attack sweep bench: hero %d, frame %d: the axis lists %s, every tree %s\n",
                                 h, f, hitA ? "hit" : "miss", hitB ? "hit" : "miss");
                    std::exit(1);
                }
                hits += hitA;
            }
        }
    if (hits == 0) {
        std::fprintf(stderr, "attack sweep bench: no sweep met a tree\n");
        std::exit(1);
    }
}

bench::PairedFigure sweeps("8 heroes' attack sweeps, 60 frames over 256 forests of 100 trees", "axis lists",
                           "every tree", bench::RatioKind::SPEED, 5.0);

void AttackSweeps(benchmark::State& state) {
    Field field;
    sweeps.clear();
    int first = 1;
    for (auto _ : state) {
        checkSameWork(field, first);
        sweeps.runPair(
            [&] {
                return bench::timed([&] {
                    for (int f = first; f < first + FRAMES; ++f)
                        Field::frame(field.axisLists, f);
                });
            },
            [&] {
                return bench::timed([&] {
                    for (int f = first; f < first + FRAMES; ++f)
                        Field::frame(field.everyTree, f);
                });
            });
        // The next sample runs on along the lanes, through other forests.
        first += FRAMES;
    }
    sweeps.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("AttackSweeps", bench::isSmokeRun() ? 2 : 21, AttackSweeps);
    return bench::runAndPrint(argc, argv, {&sweeps});
}
