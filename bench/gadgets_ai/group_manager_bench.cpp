// The group manager's sub-step (prepareStep and postUpdate, with every enemy's membership update and
// an "atak" semaphore set) for 40 enemies fighting two heroes, beside the same coin and semaphore
// steps over a plain array of structs: the same distances, budgets, random ranking (the same
// comparator and draws), coin offers and attack counts, without actors, gadgets or messages. A
// second figure holds the sub-step against 1% of a 1/30 s frame.
// QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"

#include "engine/scene/core/scene.h"
#include "engine/scene/nodes/navi_mesh.h"
#include "gadgets/ai/group_ctrl.h"
#include "gadgets/ai/group_manager.h"
#include "gadgets/hero/item_services.h"
#include "lang/math/geometry.h"
#include "lang/random.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int ENEMIES = 40;
constexpr int STEPS = 300;

class OneMesh : public eGroupNavigation {
public:
    Location locate(const ePoint3&) override { return {ground.get(), 0}; }
    bool project(eNaviMesh*, const ePoint3& p, ePoint3& out) override {
        out = p;
        return true;
    }
    bool isOnMesh(eNaviMesh*, const ePoint3&) override { return true; }
    int meshCount() override { return 0; }
    eNaviMesh* mesh(int) override { return nullptr; }
    eRef<eNaviMesh> ground{new eNaviMesh()};
};

class Players : public eHeroItemServices {
public:
    int playerHeroes(Actor** out, int max) override {
        int n = std::min(max, 2);
        for (int i = 0; i < n; ++i)
            out[i] = heroes[i];
        return n;
    }
    Actor* heroes[2] = {};
};

class HeroLink : public eRuntimeLink {
public:
    Actor* currentHero() override { return hero; }
    Actor* hero = nullptr;
};

// Takes every coin it is offered, and gives attacks back after a while.
class Enemy : public Actor {
public:
    int handleMsg(eMsg* msg) override {
        if (msg->name() == "hasGotoCoin" || msg->name() == "hasAttackCoin")
            theGroupManager.overtakeCoin(this);
        return 1;
    }
};

ePoint3 enemyPlace(int i) {
    float a = float(i) * 0.37f;
    return ePoint3(300.0f + 200.0f * std::cos(a), 400.0f * std::sin(a), 0.0f);
}

struct World {
    eRef<eScene> scene{new eScene()};
    OneMesh navigation;
    Players players;
    HeroLink link;
    eRef<Actor> heroes[2];
    std::vector<eRef<Enemy>> enemies;

    World() {
        for (int i = 0; i < 2; ++i) {
            heroes[i] = new Actor;
            heroes[i]->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(float(i) * 200.0f, 0, 0)));
            heroes[i]->updateWorldSRP();
            heroes[i]->setEnabled(true);
            scene->attachChild(heroes[i].get(), -1);
            players.heroes[i] = heroes[i].get();
        }
        link.hero = heroes[0].get();
        setRuntimeLink(&link);
        setHeroItemServices(&players);
        theGroupManager.setNavigation(&navigation);
        theGroupManager.setPositionChooser([](Actor* enemy, ePoint3& out, unsigned) {
            out = enemy->getWorldSRP().position + ePoint3(randFloat() * 50.0f, 0, 0);
            return true;
        });
        theGroupManager.begin(nullptr, nullptr);
        eRef<Script> script(new Script(eString("enemy")));
        int slots[3] = {script->declareGadget(script.get(), eString("c"), &eGroupCtrl::typeInfo),
                        script->declareGadget(script.get(), eString("i"), &eGroupInfo::typeInfo),
                        script->declareGadget(script.get(), eString("n"), &eNaviMeshHelper::typeInfo)};
        for (int i = 0; i < ENEMIES; ++i) {
            auto* e = new Enemy;
            e->setScript(script.get());
            auto* ctrl = new eGroupCtrl;
            auto* info = new eGroupInfo;
            info->attackRng = 5000.0f;
            info->maxToAttack = 3;
            auto* helper = new eNaviMeshHelper;
            helper->locator.mesh = navigation.ground.get();
            e->setGadget(slots[0], ctrl);
            e->setGadget(slots[1], info);
            e->setGadget(slots[2], helper);
            e->setSRP(eSRP(1.0f, eQuat::identity(), enemyPlace(i)));
            e->updateWorldSRP();
            e->setEnabled(true);
            scene->attachChild(e, -1);
            enemies.emplace_back(e);
            ctrl->begin(e, nullptr);
        }
    }
};

World& world() {
    static World w;
    return w;
}

double managerSeconds() {
    World& w = world();
    theGroupManager.restart();
    for (auto& e : w.enemies)
        e->findGadget(&eGroupCtrl::typeInfo)->restart();
    randomSeed = 12345;
    return bench::timed([&] {
        for (int step = 0; step < STEPS; ++step) {
            w.scene->time += 1.0f;
            theGroupManager.prepareStep();
            for (auto& e : w.enemies)
                static_cast<eGroupCtrl*>(e->findGadget(&eGroupCtrl::typeInfo))
                    ->updateMembership(w.navigation.ground.get());
            theGroupManager.setSemaphore(eString("atak"), step & 1, (step & 2) != 0);
            theGroupManager.postUpdate();
        }
    });
}

// The peer: the same steps over plain records.
struct Plain {
    ePoint3 position;
    int state = 2, kind = 2, reserve = 1, group = -1;
    float deadline = 0, remindUntil = 0;
    ePoint3 target;
};

// The same quicksort as the manager's, which stays in range whatever its comparator answers.
template <class Before>
void quicksort(std::vector<Plain*>& list, int lo, int hi, Before& before) {
    while (lo < hi) {
        Plain* pivot = list[std::size_t(hi)];
        int store = lo;
        for (int i = lo; i < hi; ++i)
            if (before(list[std::size_t(i)], pivot))
                std::swap(list[std::size_t(i)], list[std::size_t(store++)]);
        std::swap(list[std::size_t(store)], list[std::size_t(hi)]);
        quicksort(list, lo, store - 1, before);
        lo = store + 1;
    }
}

double plainSeconds() {
    static std::vector<Plain> records(ENEMIES);
    static std::vector<Plain*> candidates;
    static int groupCount[2];
    static int attackCount[2];
    static bool atak[2];
    const ePoint3 heroes[2] = {ePoint3(0, 0, 0), ePoint3(200, 0, 0)};
    for (int i = 0; i < ENEMIES; ++i) {
        Plain fresh;
        fresh.position = enemyPlace(i);
        records[std::size_t(i)] = fresh;
    }
    randomSeed = 12345;
    float now = 0.0f;
    return bench::timed([&] {
        for (int step = 0; step < STEPS; ++step) {
            now += 1.0f;
            groupCount[0] = groupCount[1] = 0;
            for (Plain& r : records) {
                float d0 = (r.position - heroes[0]).length(), d1 = (r.position - heroes[1]).length();
                r.group = groupCount[0] <= groupCount[1] || d0 < d1 * 0.5f ? 0 : 1;
                ++groupCount[r.group];
            }
            int g = step & 1;
            attackCount[g] = std::max(0, attackCount[g] + ((step & 2) ? 1 : -1));
            atak[g] = attackCount[g] >= 2;
            candidates.clear();
            int inUse = 0, held = 0, idle = 0;
            for (Plain& r : records) {
                if (r.state == 4 && r.remindUntil >= now) {
                    r.state = 2;
                    candidates.push_back(&r);
                } else if (r.state == 4) {
                    ++held;
                    if (r.deadline < now) {
                        r.remindUntil = now + 1.0f;
                        r.state = 8; // taken in the handler
                    }
                } else if (r.state == 8) {
                    ++inUse;
                } else {
                    ePoint3 to = r.position - (heroes[0] - ePoint3(470, 0, 0));
                    if (to.x / to.length() >= std::cos(50.0f * 3.14159265f / 180.0f) && r.deadline < now)
                        candidates.push_back(&r);
                    ++idle;
                }
            }
            int n = int(candidates.size());
            int gotos = std::min(std::max(2 * n / 3, n - idle), 2 - held);
            int attacks = std::min(n - gotos, 3 - inUse - held);
            auto before = [&](Plain* p, Plain* q) {
                float dp = (p->position - heroes[0]).length(), dq = (q->position - heroes[0]).length();
                float s = std::fabs(dp + dq), m = std::min(dp, dq);
                float cp = s < 0.1f ? 1.0f : 1.0f - (dp - m) / s;
                float cq = std::fabs(dp - dq) < 0.1f ? 1.0f : 1.0f - (dq - m) / s;
                return 0.3f * cp + 0.6f * randFloat() > 0.3f * cq + 0.6f * randFloat();
            };
            quicksort(candidates, 0, n - 1, before);
            for (Plain* r : candidates) {
                if (attacks > 0) {
                    r->state = 4, r->kind = 4, r->deadline = now + 2.0f, --attacks;
                } else if (gotos > 0) {
                    r->target = r->position + ePoint3(randFloat() * 50.0f, 0, 0);
                    r->state = 4, r->kind = 2, r->deadline = now + 5.0f, --gotos;
                }
            }
        }
        benchmark::DoNotOptimize(records.data());
        benchmark::DoNotOptimize(atak);
    });
}

double frameBudgetSeconds() {
    return STEPS * (1.0 / 30.0) * 0.01;
}

bench::PairedFigure
    managerVsPlain("40 enemies in two groups, one sub-step of coins and semaphores, vs plain structs",
                   "group manager", "plain structs", bench::RatioKind::TIME, 1.5);
bench::PairedFigure managerVsBudget("the same sub-step vs 1% of a 1/30 s frame", "group manager",
                                    "1% of a frame", bench::RatioKind::TIME, 1.0);

void GroupManagerStep(benchmark::State& state) {
    managerVsPlain.clear();
    managerVsBudget.clear();
    managerSeconds();
    plainSeconds();
    for (auto _ : state) {
        managerVsPlain.runPair(managerSeconds, plainSeconds);
        managerVsBudget.runPair(managerSeconds, frameBudgetSeconds);
    }
    managerVsPlain.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("GroupManagerStep", bench::isSmokeRun() ? 2 : 31, GroupManagerStep);
    return bench::runAndPrint(argc, argv, {&managerVsPlain, &managerVsBudget});
}
