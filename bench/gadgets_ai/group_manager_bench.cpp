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
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Sizes both sides: the actors in World and the records in PlainSide. Both place them with
// enemyPlace(), so the distances agree.
constexpr int ENEMIES = 40;
// The semaphore pattern repeats every four steps, so 300 steps hold 75 whole rounds of it.
constexpr int STEPS = 300;

// Navigation with a single mesh under everything: every point is on it, in triangle 0, and
// projecting changes nothing. The mesh list reads as empty, so ground is reached only through
// locate() or directly.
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
    // Writes no more than max entries and returns how many it wrote, so a caller with room for one
    // hero gets only the first.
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

// Counts the messages of all Enemy actors together. It grows with every run; only checkSameWork()
// sets it back to zero.
long managerMessages = 0;

// Takes every coin it is offered.
class Enemy : public Actor {
public:
    // Calls back into the manager from inside the handler, so the coin is taken by the time the
    // message returns. Other messages are counted and nothing more.
    int handleMsg(eMsg* msg) override {
        ++managerMessages;
        if (msg->name() == "hasGotoCoin" || msg->name() == "hasAttackCoin")
            theGroupManager.overtakeCoin(this);
        return 1;
    }
};

// Places lie on an ellipse round (300, 0), 200 wide and 400 high to each side; enemy 0 is at (500,
// 0). The angle step of 0.37 goes round more than twice without two enemies meeting.
ePoint3 enemyPlace(int i) {
    float a = float(i) * 0.37f;
    return ePoint3(300.0f + 200.0f * std::cos(a), 400.0f * std::sin(a), 0.0f);
}

// The manager, the link and the services are given the addresses of members here, so the object
// must stay where it is for as long as they are in use.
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
        // The first hero is the current one, which is why the plain side measures its ranking and
        // its view from heroes[0].
        link.hero = heroes[0].get();
        setRuntimeLink(&link);
        setHeroItemServices(&players);
        theGroupManager.setNavigation(&navigation);
        // Answers true for every enemy and uses one random draw per call. The plain side makes the
        // same draw for each goto it gives; a different number of draws would set the two random
        // sequences apart.
        theGroupManager.setPositionChooser([](Actor* enemy, ePoint3& out, unsigned) {
            out = enemy->getWorldSRP().position + ePoint3(randFloat() * 50.0f, 0, 0);
            return true;
        });
        theGroupManager.begin(nullptr, nullptr);
        eRef<Script> script(new Script(eString("enemy")));
        // One script serves all enemies, so these three slot numbers hold for each of them.
        int slots[3] = {script->declareGadget(script.get(), eString("c"), &eGroupCtrl::typeInfo),
                        script->declareGadget(script.get(), eString("i"), &eGroupInfo::typeInfo),
                        script->declareGadget(script.get(), eString("n"), &eNaviMeshHelper::typeInfo)};
        for (int i = 0; i < ENEMIES; ++i) {
            auto* e = new Enemy;
            e->setScript(script.get());
            auto* ctrl = new eGroupCtrl;
            auto* info = new eGroupInfo;
            // Far more than the largest start distance from the first hero, about 529 units. The
            // plain side has no range test at all.
            info->attackRng = 5000.0f;
            // Must equal the value PlainSide sets, or the two sides would give out different
            // numbers of attacks.
            info->maxToAttack = 3;
            auto* helper = new eNaviMeshHelper;
            // Set by hand, as the helper is not begun here; of the three gadgets only the control
            // is.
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

// PlainSide's constructor calls this for the mesh, so the world is finished before that object
// and, as function statics go, destroyed after it.
World& world() {
    static World w;
    return w;
}

// Restarts the manager first and then each enemy's control, and sets the seed, all before the
// clock starts. The scene's time is not put back, so it runs on from one sample to the next.
double managerSeconds() {
    World& w = world();
    theGroupManager.restart();
    for (auto& e : w.enemies)
        e->findGadget(&eGroupCtrl::typeInfo)->restart();
    randomSeed = 12345;
    return bench::timed([&] {
        for (int step = 0; step < STEPS; ++step) {
            // One unit of time per step. The plain side advances its own clock by the same amount,
            // so the deadlines fall on the same steps.
            w.scene->time += 1.0f;
            theGroupManager.prepareStep();
            for (auto& e : w.enemies)
                static_cast<eGroupCtrl*>(e->findGadget(&eGroupCtrl::typeInfo))
                    ->updateMembership(w.navigation.ground.get());
            // The low bit picks the group and the next bit the value: steps 0 and 1 clear groups 0
            // and 1, steps 2 and 3 set them.
            theGroupManager.setSemaphore(eString("atak"), step & 1, (step & 2) != 0);
            theGroupManager.postUpdate();
        }
    });
}

// The peer: the same steps over plain records. Like the manager it delivers each coin, reminder and
// combat notice as a message to an enemy actor, whose handler takes the coin, and it looks up the
// same gadgets (each enemy's group control every step, the first enemy's info for the attack limit,
// each attack candidate's navigation companion); the rest is plain arithmetic over the records.
struct Plain {
    // A record goes from IDLE to OFFERED to TAKEN. An offer that is not taken after its message
    // falls back to IDLE, while a taken coin stays taken until reset().
    ePoint3 position;
    int state = eGroupManager::IDLE, kind = eGroupManager::GOTO, reserve = 1, group = -1;
    // For an offer, deadline is the time after which the message goes out; for an idle record, it
    // must have passed before the record can be a candidate. remindUntil is the last moment at
    // which an unanswered offer is withdrawn.
    float deadline = 0, remindUntil = 0;
    ePoint3 target, approach;
};

// The same quicksort as the manager's, which stays in range whatever its comparator answers.
template <class Before>
void quicksort(std::vector<Plain*>& list, int lo, int hi, Before& before) {
    // An empty list arrives as lo 0 and hi -1 and ends here at once. The left part is done by
    // recursion and the right part by the loop.
    while (lo < hi) {
        // The last element is the pivot. Since each comparison draws random numbers, another
        // choice of pivot or scan order would change the draws and everything that follows from
        // them.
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

struct PlainSide;

// Takes every coin it is offered, as the manager's enemies do.
class PlainEnemy : public Actor {
public:
    int handleMsg(eMsg* msg) override;
    // Points into the side's records vector, which therefore must not be resized once the actors
    // are made.
    Plain* record = nullptr;
    PlainSide* side = nullptr;
};

// A vector of length zero has no direction, so the previous one is kept and the division by zero
// avoided. (0, 300, 0) gives (0, 1, 0).
ePoint3 unitOr(const ePoint3& v, const ePoint3& previous) {
    const float length = v.length();
    return length > 0.0f ? v * (1.0f / length) : previous;
}

struct PlainSide {
    // The braces give forty default records and not a list of one, because an int does not convert
    // to Plain.
    std::vector<Plain> records{ENEMIES};
    std::vector<eRef<PlainEnemy>> actors;
    // Rebuilt at every step with pointers into records; as members they keep their capacity, so
    // later steps seldom allocate.
    std::vector<Plain*> candidates, held, free;
    int groupCount[2] = {};
    int attackCount[2] = {};
    bool atak[2] = {};
    bool inCombat = false;
    int slots[3] = {};
    long messages = 0;
    long ranked = 0;
    // The same two places as World gives its heroes; they must be changed together.
    const ePoint3 heroes[2] = {ePoint3(0, 0, 0), ePoint3(200, 0, 0)};

    // These actors join no scene and their gadgets are not begun: they are there to receive
    // messages and to answer the gadget lookups in step().
    PlainSide() {
        eRef<Script> script(new Script(eString("plain enemy")));
        slots[0] = script->declareGadget(script.get(), eString("c"), &eGroupCtrl::typeInfo);
        slots[1] = script->declareGadget(script.get(), eString("i"), &eGroupInfo::typeInfo);
        slots[2] = script->declareGadget(script.get(), eString("n"), &eNaviMeshHelper::typeInfo);
        for (int i = 0; i < ENEMIES; ++i) {
            eRef<PlainEnemy> e(new PlainEnemy);
            e->setScript(script.get());
            auto* info = new eGroupInfo;
            info->maxToAttack = 3;
            auto* helper = new eNaviMeshHelper;
            helper->locator.mesh = world().navigation.ground.get();
            e->setGadget(slots[0], new eGroupCtrl);
            e->setGadget(slots[1], info);
            e->setGadget(slots[2], helper);
            e->record = &records[std::size_t(i)];
            e->side = this;
            actors.push_back(e);
        }
    }
    // Assigns over the old records in place, so the pointers held by the actors stay good. The
    // message count is left alone; checkSameWork() clears it.
    void reset() {
        for (int i = 0; i < ENEMIES; ++i) {
            Plain fresh;
            fresh.position = enemyPlace(i);
            records[std::size_t(i)] = fresh;
        }
        attackCount[0] = attackCount[1] = 0;
        atak[0] = atak[1] = false;
        inCombat = false;
    }
    // The coin is taken: an attacker leaves the reserve and sends another back into it.
    void take(Plain& r) {
        // Only an open offer can be taken, so a second message for the same coin changes nothing.
        if (r.state != eGroupManager::OFFERED)
            return;
        r.state = eGroupManager::TAKEN;
        // A goto taker keeps its reserve flag and only turns towards its target; the swap below is
        // for attackers.
        if (r.kind == eGroupManager::GOTO) {
            r.approach = unitOr(r.target - r.position, r.approach);
            return;
        }
        r.reserve = 0;
        r.approach = ePoint3(0, 0, 0);
        // The first enemy in record order that is out of the reserve and more than 270 from the
        // first hero goes back in, facing away from him. If there is none, the reserve is simply
        // one smaller.
        for (Plain& other : records) {
            if (&other == &r || other.reserve != 0)
                continue;
            ePoint3 away = other.position - heroes[0];
            if (!(away.length() > 270.0f))
                continue;
            other.reserve = 1;
            other.approach = unitOr(away, other.approach);
            break;
        }
    }
    // The eye stands 470 behind the first hero and looks along +x, with height ignored. A point is
    // in view within 50 degrees to either side, a cosine of about 0.643. A point exactly at the
    // eye counts as seen, which also avoids a division by zero.
    bool inView(const ePoint3& p) const {
        const ePoint3 eye = heroes[0] - ePoint3(470.0f, 0.0f, 0.0f);
        const ePoint3 to(p.x - eye.x, p.y - eye.y, 0.0f);
        const float length = to.length();
        return !(length > 0.0f) || to.x / length >= std::cos(50.0f * 3.14159265f / 180.0f);
    }
    void step(int step, float now) {
        // Groups: every enemy's group control looked up, as the harness does on the manager's side.
        groupCount[0] = groupCount[1] = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            Plain& r = records[i];
            benchmark::DoNotOptimize(actors[i]->findGadget(&eGroupCtrl::typeInfo));
            float d0 = (r.position - heroes[0]).length(), d1 = (r.position - heroes[1]).length();
            // Fills the smaller group, ties going to group 0, unless the first hero is less than
            // half as far as the second. Enemy 0 finds 0 and 0 and joins group 0; enemy 1 finds 1
            // and 0, is about 507 and 321 away, and joins group 1.
            r.group = groupCount[0] <= groupCount[1] || d0 < d1 * 0.5f ? 0 : 1;
            ++groupCount[r.group];
        }
        const int g = step & 1;
        // The count cannot fall below zero. With the pattern of steps used here each group's count
        // goes 0, 1, 0, 1, so it stays under the 2 that atak asks for.
        attackCount[g] = std::max(0, attackCount[g] + ((step & 2) ? 1 : -1));
        atak[g] = attackCount[g] >= 2;

        // Reserve rotation.
        held.clear();
        free.clear();
        for (Plain& r : records)
            (r.reserve ? held : free).push_back(&r);
        // At least ten enemies are kept out of the reserve. All start inside it, so the first step
        // releases the first ten records.
        if (free.size() < 10) {
            for (Plain* r : held) {
                if (free.size() >= 10)
                    break;
                r->reserve = 0;
                // The draw comes before the test for an empty list, so it is used up either way.
                // It is not made in the branch above, so the random sequence depends on which
                // branch runs.
                free.push_back(r);
            }
        } else if (randFloat() < 0.001f && !held.empty()) {
            held.front()->reserve = 0;
            free.front()->reserve = 1;
        }

        // Held coins are offered but not yet taken, and coins in use are taken. idleAttackers
        // counts every idle record, in view or not.
        int gotoHeld = 0, attackHeld = 0, gotoInUse = 0, attackInUse = 0, idleAttackers = 0;
        candidates.clear();
        for (std::size_t i = 0; i < records.size(); ++i) {
            Plain& r = records[i];
            if (r.state == eGroupManager::OFFERED) {
                // The offer has had its message and was not taken, so it is withdrawn. The record
                // becomes a candidate at once, with no view test here.
                if (r.remindUntil >= now) {
                    r.state = eGroupManager::IDLE;
                    candidates.push_back(&r);
                    continue;
                }
                // Counted before the message goes out, so a coin taken by the handler still counts
                // as held, and only once, in this step.
                ++(r.kind == eGroupManager::GOTO ? gotoHeld : attackHeld);
                // A goto offered at time 1 has deadline 6, so its message goes out at 7; an attack
                // offered at 1 has deadline 3 and is sent at 4.
                if (r.deadline < now) {
                    r.remindUntil = now + 1.0f;
                    actors[i]->sendMsg(actors[i].get(),
                                       r.kind == eGroupManager::GOTO ? "hasGotoCoin" : "hasAttackCoin");
                }
            } else if (r.state == eGroupManager::TAKEN) {
                ++(r.kind == eGroupManager::GOTO ? gotoInUse : attackInUse);
            } else {
                if (inView(r.position) && r.deadline < now)
                    candidates.push_back(&r);
                ++idleAttackers;
            }
        }
        const int n = int(candidates.size());
        auto* info = static_cast<eGroupInfo*>(actors[0]->gadget(slots[1]));
        // The first enemy's info speaks for all of them; without such a gadget the limit is 10.
        const int limit = info && info->isKindOf(&eGroupInfo::typeInfo) ? info->maxToAttack : 10;
        // Two thirds of the candidates are meant for gotos, but no more than two goto coins exist
        // at a time. In the first step n is 40: 26 are wanted, 2 are free, so gotos is 2 and
        // attacks is min(38, 3) = 3.
        int gotos = std::min(std::max(2 * n / 3, n - idleAttackers), 2 - gotoInUse - gotoHeld);
        int attacks = std::min(n - gotos, limit - attackInUse - attackHeld);
        // If no attack is in use, held or planned, one goto gives way to it: 2 gotos and 0 attacks
        // become 1 and 1.
        if (attacks == 0 && attackInUse == 0 && attackHeld == 0 && gotos > 0 && idleAttackers > 0) {
            --gotos;
            attacks = 1;
        }

        // The same comparator and draws as the manager's ranking.
        // No enemy has given an attack back here, so none has the last returner's bonus.
        static std::vector<float> distances, returners;
        // Indexed by record and not by place in the candidates list, because sorting moves the
        // pointers about. Only the candidates' entries are refreshed.
        distances.resize(records.size());
        returners.assign(records.size(), 0.0f);
        for (Plain* r : candidates)
            distances[std::size_t(r - records.data())] = (r->position - heroes[0]).length();
        // The nearer enemy is favoured, but chance weighs more. Distances 100 and 300 give
        // closeness 1 and 0.5, so 0.3 against 0.15 before each side adds up to 0.6 at random. The
        // draw for p comes first, then the one for q; swapping them would change the ranking.
        auto before = [&](Plain* p, Plain* q) {
            float dp = distances[std::size_t(p - records.data())],
                  dq = distances[std::size_t(q - records.data())];
            float s = std::fabs(dp + dq), m = std::min(dp, dq);
            // Both guards keep s from dividing when it is near zero: two distances that add up to
            // less than 0.1 also differ by less than 0.1.
            float cp = s < 0.1f ? 1.0f : 1.0f - (dp - m) / s;
            float cq = std::fabs(dp - dq) < 0.1f ? 1.0f : 1.0f - (dq - m) / s;
            float scoreP = 0.3f * cp + 0.1f * returners[std::size_t(p - records.data())] + 0.6f * randFloat();
            float scoreQ = 0.3f * cq + 0.1f * returners[std::size_t(q - records.data())] + 0.6f * randFloat();
            return scoreP > scoreQ;
        };
        quicksort(candidates, 0, n - 1, before);
        ranked += n;

        int attacksGiven = 0;
        // Attacks go out first, to the best ranked. An enemy that is passed over does not use up a
        // coin, so the search goes on down the list.
        for (Plain* r : candidates) {
            if (attacksGiven >= attacks)
                break;
            // Needed although idle candidates were tested already: those from withdrawn offers
            // joined the list without a view test.
            if (!inView(r->position))
                continue;
            auto* helper =
                static_cast<eNaviMeshHelper*>(actors[std::size_t(r - records.data())]->gadget(slots[2]));
            if (!helper || !helper->isKindOf(&eNaviMeshHelper::typeInfo) || !helper->locator.mesh)
                continue;
            r->state = eGroupManager::OFFERED;
            r->kind = eGroupManager::ATTACK;
            r->deadline = now + 2.0f;
            ++attacksGiven;
        }
        // Starts again from the top of the ranking and skips those just given an attack. Neither
        // view nor mesh matters for a goto.
        int gotosGiven = 0;
        for (Plain* r : candidates) {
            if (gotosGiven >= gotos)
                break;
            if (r->state == eGroupManager::OFFERED)
                continue;
            r->target = r->position + ePoint3(randFloat() * 50.0f, 0, 0);
            r->state = eGroupManager::OFFERED;
            r->kind = eGroupManager::GOTO;
            r->deadline = now + 5.0f;
            ++gotosGiven;
        }

        // Counts the attack coins taken. The first one starts the combat, and the flag limits the
        // notice to one per enemy and run.
        int k = 0;
        for (const Plain& r : records)
            k += r.state == eGroupManager::TAKEN && r.kind != eGroupManager::GOTO;
        if (!inCombat && k > 0) {
            inCombat = true;
            for (auto& actor : actors)
                actor->sendMsg(actor.get(), "combatStarted");
        }
    }
};

// Defined down here because it needs the whole of PlainSide. Every message counts, but only the
// two coin messages lead to take().
int PlainEnemy::handleMsg(eMsg* msg) {
    ++side->messages;
    if (msg->name() == "hasGotoCoin" || msg->name() == "hasAttackCoin")
        side->take(*record);
    return 1;
}

PlainSide& plainSide() {
    static PlainSide side;
    return side;
}

double plainSeconds() {
    PlainSide& side = plainSide();
    side.reset();
    // The same seed as in managerSeconds(). Equal draws on both sides rest on this and on drawing
    // in the same order.
    randomSeed = 12345;
    float now = 0.0f;
    return bench::timed([&] {
        for (int step = 0; step < STEPS; ++step) {
            now += 1.0f;
            side.step(step, now);
        }
        // Marks the results as used, so that the compiler cannot drop the work that made them.
        benchmark::DoNotOptimize(side.records.data());
        benchmark::DoNotOptimize(side.atak);
    });
}

// Once, outside the timing: both sides deliver as many messages over a run. A peer that drifts
// from the manager's work fails the run.
void checkSameWork() {
    // Builds the world before the counter is cleared, so that messages sent during the setup are
    // not counted. The plain side is fetched before its count is cleared for the same reason.
    World& w = world();
    managerMessages = 0;
    managerSeconds();
    PlainSide& side = plainSide();
    side.messages = 0;
    plainSeconds();
    std::printf("messages over a run: group manager %ld, plain structs %ld\n", managerMessages,
                side.messages);
    // Compares totals only: two runs that give coins to different enemies still pass if the
    // numbers of messages agree.
    if (managerMessages != side.messages) {
        std::fprintf(stderr, "group manager bench: the peer delivered %ld messages, the manager %ld\n",
                     side.messages, managerMessages);
        std::exit(1);
    }
    (void)w;
}

// Covers all 300 steps, as managerSeconds() does: 300 * 1/30 s * 1% = 0.1 s.
double frameBudgetSeconds() {
    return STEPS * (1.0 / 30.0) * 0.01;
}

bench::PairedFigure
    managerVsPlain("40 enemies in two groups, one sub-step of coins and semaphores, vs plain structs",
                   "group manager", "plain structs", bench::RatioKind::TIME, 1.5);
bench::PairedFigure managerVsBudget("the same sub-step vs 1% of a 1/30 s frame", "group manager",
                                    "1% of a frame", bench::RatioKind::TIME, 1.0);

// The manager is timed anew for each of the two figures, so each pair holds runs made next to each
// other. Only the first figure sets the counters; main() prints both.
void GroupManagerStep(benchmark::State& state) {
    managerVsPlain.clear();
    managerVsBudget.clear();
    checkSameWork();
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
