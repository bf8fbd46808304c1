// Eight followers walking in formation behind a moving leader over a 30 x 30 navigation field, each
// with four blocking actors touching its box, so that every frame runs the obstacle search and the
// avoidance besides the way query and the locator's walk. The figure holds one frame of all eight
// (update of each follower) against 1% of a 1/30 s frame. QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"

#include "engine/anim/animate.h"
#include "engine/navi/navi_world.h"
#include "engine/navi/tests/navi_test_mesh.h"
#include "engine/scene/core/scene.h"
#include "engine/world/al_box.h"
#include "gadgets/ai/follow_leader.h"
#include "gadgets/ai/tests/one_hero.h"
#include "gadgets/hero/history.h"
#include "gadgets/hero/item_services.h"
#include "lang/msg.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/node_refs.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/code/runtime_type.h"
#include "script/vocabulary/native_adapter.h"
#include "script/vocabulary/script_type.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The start angles below step by 0.785398, an eighth of a turn, so eight followers close the
// circle exactly; a ninth would start on top of the first.
constexpr int FOLLOWERS = 8;
constexpr int OBSTACLES_EACH = 4;
// Used by the timed loop and by the budget alike, so the ratio is that of a single frame whatever
// this number is.
constexpr int FRAMES = 30;

class Quiet : public Actor {
public:
    int handleMsg(eMsg*) override { return 1; }
};

// One script field and its starting value: the type code declares the field and the word is
// written into it. The two must agree, since the word is stored raw.
struct Cell {
    int code;
    ScriptWord word;
};

// The surfaces probe asks for the level's geometry, which this field has none of.
class FieldFollower : public eFollowLeader {
public:
    Surfaces probeSurfaces(const ePoint3&) override { return {}; }
};

// The whole scene, built once and rewound by reset(). followers holds plain pointers to gadgets
// set on the actors in the actors list, and start runs parallel to followers, so both must grow
// together.
struct Party {
    eRef<eScene> scene{new eScene()};
    OneHeroLink link;
    OneHeroPlayers players;
    eRef<eNaviMesh> mesh = makeTestNaviGrid("field", 30, 30, 100, ePoint3(0, 0, 0));
    std::vector<eRef<Quiet>> actors;
    Quiet* leader = nullptr;
    std::vector<FieldFollower*> followers;
    std::vector<ePoint3> start;
    eAnimate animation;

    // Builds one actor with a script of its own: a field for each cell, a history gadget and, if
    // follower is not null, that gadget too. The pointer returned stays good because the actors
    // list keeps a reference.
    Quiet* add(const char* name, const ePoint3& at, const std::vector<Cell>& cells, Gadget* follower) {
        eRef<Script> script(new Script(eString(name)));
        for (std::size_t i = 0; i < cells.size(); ++i)
            script->addField(eString(("cell" + std::to_string(i)).c_str()), basicRuntimeType(cells[i].code),
                             0);
        const int historySlot = script->declareGadget(script.get(), eString("eHistory"), &eHistory::typeInfo);
        // FieldFollower has no type info of its own, so the slot is declared with its base's. The
        // -1 for actors without a follower is not used, as setGadget is guarded by the same test.
        const int followerSlot =
            follower ? script->declareGadget(script.get(), eString("eFollowLeader"), &eFollowLeader::typeInfo)
                     : -1;
        eRef<Quiet> actor(new Quiet);
        actor->setName(eString(name));
        actor->setScript(script.get());
        actor->resetFields(true);
        // Words are placed by the field's offset in the script, not by the cell's index, and after
        // resetFields() so that the reset does not overwrite them.
        for (std::size_t i = 0; i < cells.size(); ++i)
            actor->fieldWords()[script->field(int(i)).offset] = cells[i].word;
        actor->setGadget(historySlot, new eHistory);
        if (follower)
            actor->setGadget(followerSlot, follower);
        actor->setSRP(eSRP(1.0f, eQuat::identity(), at));
        actor->updateWorldSRP();
        actor->setEnabled(true);
        const float bounds[6] = {-150, -150, -150, 150, 150, 150};
        // The pointer is not kept; the box is reached later through the actor's getALBox().
        new eALBox(actor.get(), bounds);
        scene->attachChild(actor.get(), -1);
        actors.push_back(actor);
        return actor.get();
    }

    // The field, the leader, the link and the hero services are all in place before the first
    // follower begins.
    Party() {
        theNaviWorld.setMeshes({mesh}, 1);
        leader = add("$hero", ePoint3(1500, 1500, 0), {{ST_FLOAT, floatWord(30.0f)}}, nullptr);
        link.hero = leader;
        players.hero = leader;
        setRuntimeLink(&link);
        setHeroItemServices(&players);
        NodeRefLinker::setMode(NodeRefLinker::MODE_SILENT);
        animation.setFrameStep(1.0f);
        for (int f = 0; f < FOLLOWERS; ++f) {
            // Start places lie on a circle of radius 700 round the leader's reset place: follower
            // 0 at (2200, 1500), follower 2 at about (1500, 2200).
            const float a = float(f) * 0.785398f;
            const ePoint3 at(1500.0f + 700.0f * std::cos(a), 1500.0f + 700.0f * std::sin(a), 0.0f);
            auto* follower = new FieldFollower;
            follower->skipTrackerCheck = true;
            Quiet* me = add("follower", at, {{ST_FLOAT, floatWord(20.0f)}}, follower);
            // The follower begins only after add() has given its actor fields, gadgets, a place
            // and a box, and it restarts only once the companion flag is set.
            follower->begin(me, nullptr);
            // Each takes a formation point behind the leader every frame, as companions do.
            follower->companion = true;
            follower->restart();
            followers.push_back(follower);
            start.push_back(at);
            // Blocking actors along the follower's way in.
            for (int o = 0; o < OBSTACLES_EACH; ++o) {
                // The four rocks stand at 10, 25, 40 and 55 percent of the way to the centre,
                // shifted by 20 to alternate sides in x. For follower 0 that gives x = 2110, 2045,
                // 1900 and 1835.
                const ePoint3 p = at + (ePoint3(1500, 1500, 0) - at) * (0.1f + 0.15f * float(o)) +
                                  ePoint3(float(o % 2) * 40.0f - 20.0f, 0.0f, 0.0f);
                Quiet* rock = add(
                    "rock", p, {{ST_FLOAT, floatWord(30.0f)}, {ST_BOOL, intWord(1)}, {ST_BOOL, intWord(1)}},
                    nullptr);
                // The touch is entered by hand, since frame() calls no collision pass, and only on
                // the follower's box, not on the rock's.
                me->getALBox()->addCollider(rock->getALBox());
            }
        }
    }
    // Followers end first, while the navigation world, the link and the services are still set.
    // The actors outlive this body too, because members are destroyed after it.
    ~Party() {
        for (FieldFollower* f : followers)
            f->end(f->owner(), nullptr);
        theNaviWorld.clear();
        setHeroItemServices(nullptr);
        setRuntimeLink(nullptr);
    }
    // Gives each run the same start, so samples can be compared. The locator is placed last, after
    // restart() and the move, so that it agrees with the actor's position.
    void reset() {
        leader->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(1500, 1500, 0)));
        leader->updateWorldSRP();
        for (std::size_t f = 0; f < followers.size(); ++f) {
            Actor* me = followers[f]->owner();
            followers[f]->restart();
            me->setSRP(eSRP(1.0f, eQuat::identity(), start[f]));
            me->updateWorldSRP();
            followers[f]->locator.place(start[f]);
        }
    }
    // Frame 0 takes the leader from the centre to (1700, 1500), a jump of 200; after that it moves
    // about 4 units a frame (200 * 0.02).
    void frame(int n) {
        // The leader walks a slow circle.
        const float a = float(n) * 0.02f;
        // The previous place must be saved before the new one is set, or the leader would seem to
        // stand still.
        leader->setPrevWorldSRP(leader->getWorldSRP());
        leader->setSRP(
            eSRP(1.0f, eQuat::identity(), ePoint3(1500 + 200 * std::cos(a), 1500 + 200 * std::sin(a), 0)));
        leader->updateWorldSRP();
        // The leader has already moved when the followers update. They go one after another, each
        // with its world place refreshed before the next one runs.
        for (FieldFollower* f : followers) {
            Actor* me = f->owner();
            me->setPrevWorldSRP(me->getWorldSRP());
            f->update(&animation);
            me->updateWorldSRP();
        }
    }
};

// Built on the first call. Callers fetch it before they start the clock, so the building is not
// timed.
Party& party() {
    static Party p;
    return p;
}

double followersSeconds() {
    Party& p = party();
    p.reset();
    return bench::timed([&] {
        for (int i = 0; i < FRAMES; ++i)
            p.frame(i);
    });
}

// A fixed figure, not a measurement: 30 frames * 1/30 s * 1% = 0.01 s, to match the 30 frames that
// followersSeconds() times.
double frameBudgetSeconds() {
    return FRAMES * (1.0 / 30.0) * 0.01;
}

// Once, outside the timing: the followers walked and stayed finite.
void check() {
    Party& p = party();
    p.reset();
    for (int i = 0; i < FRAMES; ++i)
        p.frame(i);
    // Adds up the straight distance of each follower from its start, not the length of its path.
    float moved = 0.0f;
    for (std::size_t f = 0; f < p.followers.size(); ++f) {
        const ePoint3 at = p.followers[f]->owner()->getWorldSRP().position;
        if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z)) {
            std::fprintf(stderr, "followers bench: a follower left the finite numbers\n");
            std::exit(1);
        }
        moved += (at - p.start[f]).length();
    }
    // Eight followers must cover more than 400 units together, 50 each on average. A slow one can
    // hide behind the others, since only the sum is tested.
    if (!(moved > float(FOLLOWERS) * 50.0f)) {
        std::fprintf(stderr, "followers bench: the followers did not walk (%g in all)\n", double(moved));
        std::exit(1);
    }
}

bench::PairedFigure followersVsBudget("8 followers with 4 obstacles each, one frame, vs 1% of a 1/30 s frame",
                                      "followers", "1% of a frame", bench::RatioKind::TIME, 1.0);

// check() runs before the first pair, so a party that fails to walk ends the program before a
// figure is printed.
void FollowersFrame(benchmark::State& state) {
    followersVsBudget.clear();
    check();
    for (auto _ : state)
        followersVsBudget.runPair(followersSeconds, frameBudgetSeconds);
    followersVsBudget.setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("FollowersFrame", bench::isSmokeRun() ? 2 : 31, FollowersFrame);
    return bench::runAndPrint(argc, argv, {&followersVsBudget});
}
