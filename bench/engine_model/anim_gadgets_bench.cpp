// Anim gadgets per frame: 450 actors whose Anim gadgets watch their play records and, at the end of
// each motion, enter the other state of their script, which blends over 8 frames from idle (40
// frames) to walk (30 frames) and back; each frame every actor's animation advances and its SRP
// multi-controller (two keyed children, one per track) is evaluated. The peer does the same
// eAnimate updates, the same starts of the same ranges at the same frames and the same
// multi-controller evaluations, called directly. The figure is the time ratio (gadgets / direct
// calls; the gadget's own cost), goal at most 1.25x; the gadgets' frame is also given as a share of
// a frame of 1/30 s. QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/engine_model/model_bench_classes.h"
#include "bench/support/paired_runs.h"

#include "engine/anim/animate.h"
#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/multi_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/anim/track.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/script.h"
#include "script/runtime/actor/state.h"
#include "script/runtime/gadgets/anim.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int ACTORS = 450;
// Frames per sample: one second of play.
constexpr int FRAMES = 30;
constexpr float BLEND = 8.0f;
constexpr float FRAME_SECONDS = 1.0f / 30.0f;

struct Motion {
    const char* name;
    float start, end;
};
constexpr Motion MOTIONS[] = {{"idle", 0.0f, 40.0f}, {"walk", 40.0f, 70.0f}};

eRef<eSRPCtrl> keyed(float turn) {
    eRef<eRotationLeafCtrl> rotation(new eRotationLeafCtrl(eQuat::identity()));
    for (int key = 0; key < 4; ++key) {
        float angle = turn * float(key);
        ePackedQuat q = ePackedQuat::pack(eQuat(0.0f, 0.0f, std::sin(angle), std::cos(angle)));
        rotation->addKey(eRotationKey{20.0f * float(key), q, q, q});
    }
    return eRef<eSRPCtrl>(new eSRPCombineCtrl(new eFloatLeafCtrl(1.0f), rotation,
                                              new ePoint3LeafCtrl(ePoint3(0.0f, 0.0f, 1.0f))));
}

struct Crowd {
    std::vector<eRef<eTrack>> tracks;
    eRef<eSRPMultiCtrl> pose;
    eRef<Script> script;
    std::vector<eRef<State>> states;
    std::vector<eRef<Actor>> actors;
    std::vector<eRef<Anim>> anims;
    // The peer's animation states, started alike.
    std::vector<std::unique_ptr<eAnimate>> direct;
    std::vector<int> directTrack;
    eSRP sink;
    // Motions started since the restart on either side: the same work shows as the same counts.
    long gadgetStarts = 0;
    long directStarts = 0;
};

Crowd& crowd() {
    static Crowd made;
    if (!made.actors.empty())
        return made;
    registerModelBenchClasses();
    made.pose = new eSRPMultiCtrl;
    made.script = new Script(eString("Walker"));
    for (const Motion& motion : MOTIONS) {
        made.tracks.emplace_back(new eTrack(eString(motion.name), motion.start, motion.end, LOOP_SINGLE));
        made.pose->addChild(keyed(motion.start > 0.0f ? 0.2f : 0.05f));
        eRef<State> state(new State(eString(motion.name)));
        made.script->addState(state);
        made.script->addSubState(state);
        state->setAnimClause(eString(motion.name), 0, 0);
        made.states.push_back(state);
    }
    for (int i = 0; i < ACTORS; ++i) {
        eRef<Actor> actor(new Actor);
        auto direct = std::make_unique<eAnimate>();
        for (const eRef<eTrack>& track : made.tracks) {
            actor->animation()->addTrack(track);
            direct->addTrack(track);
        }
        actor->setSRPCtrl(made.pose);
        actor->setScript(made.script);
        eRef<Anim> anim(new Anim);
        anim->blendTime = BLEND;
        anim->begin(actor, nullptr);
        made.actors.push_back(actor);
        made.anims.push_back(anim);
        made.direct.push_back(std::move(direct));
        made.directTrack.push_back(-1);
    }
    return made;
}

// Every actor idles from the start (the first entry plays at once).
void restart(Crowd& c) {
    for (int i = 0; i < ACTORS; ++i) {
        c.anims[std::size_t(i)]->restart();
        c.anims[std::size_t(i)]->onStateEnter(c.states[0]);
        c.direct[std::size_t(i)]->playRange(0, 0.0f, 0.0f, 0.0f, MOTIONS[0].start, MOTIONS[0].end, 0.0f, 0.0f,
                                            LOOP_SINGLE);
        c.directTrack[std::size_t(i)] = 0;
    }
}

double gadgetSeconds(Crowd& c) {
    return bench::timed([&] {
        for (int f = 0; f < FRAMES; ++f)
            for (int i = 0; i < ACTORS; ++i) {
                Anim* anim = c.anims[std::size_t(i)];
                eAnimate* animation = c.actors[std::size_t(i)]->animation();
                animation->update(1.0f);
                anim->update(animation);
                if (anim->finished) {
                    anim->onStateEnter(c.states[std::size_t(1 - anim->currentTrack)]);
                    ++c.gadgetStarts;
                }
                c.sink = c.pose->evaluate(*animation);
            }
        benchmark::DoNotOptimize(c.sink);
    });
}

double directSeconds(Crowd& c) {
    return bench::timed([&] {
        for (int f = 0; f < FRAMES; ++f)
            for (int i = 0; i < ACTORS; ++i) {
                eAnimate& animation = *c.direct[std::size_t(i)];
                animation.update(1.0f);
                const ePlayRecord& head = animation.head();
                if (head.elapsed - (head.rangeEnd - head.rangeStart) >= 0.0f) {
                    int next = 1 - c.directTrack[std::size_t(i)];
                    animation.playRange(next, BLEND, 0.0f, 0.0f, MOTIONS[next].start, MOTIONS[next].end, 0.0f,
                                        0.0f, LOOP_SINGLE);
                    c.directTrack[std::size_t(i)] = next;
                    ++c.directStarts;
                }
                c.sink = c.pose->evaluate(animation);
            }
        benchmark::DoNotOptimize(c.sink);
    });
}

bench::PairedFigure& figure() {
    static bench::PairedFigure made("450 actors' Anim gadgets with blends, per second of frames",
                                    "Anim gadgets", "direct calls", bench::RatioKind::TIME, 1.25);
    return made;
}

void Gadgets(benchmark::State& state) {
    Crowd& c = crowd();
    figure().clear();
    restart(c);
    gadgetSeconds(c);
    directSeconds(c);
    for (auto _ : state)
        figure().runPair([&] { return gadgetSeconds(c); }, [&] { return directSeconds(c); });
    figure().setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("Gadgets", bench::isSmokeRun() ? 2 : 60, Gadgets);
    int result = bench::runAndPrint(argc, argv, {&figure()});
    if (!figure().empty())
        std::printf("motions started: %ld by the gadgets, %ld by direct calls\n", crowd().gadgetStarts,
                    crowd().directStarts);
    if (!figure().empty())
        std::printf(
            "a frame of the 450 gadgets: %.3f ms, %.2f%% of a frame of 1/30 s (direct calls %.3f ms)\n",
            figure().oursMedian() / FRAMES * 1e3, figure().oursMedian() / FRAMES / FRAME_SECONDS * 100.0,
            figure().peerMedian() / FRAMES * 1e3);
    return result;
}
