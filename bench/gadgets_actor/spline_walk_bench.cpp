// 100 spline walkers per frame (speed mode, looped, no floor test) on one closed eight-knot ring,
// against the plain curve's point and tangent evaluated at the walkers' parameters, the least any
// walk does. Goal: at most 2x the plain evaluations. QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"

#include "engine/anim/animate.h"
#include "engine/scene/core/group.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "gadgets/actor/spline_gadgets.h"
#include "script/runtime/actor/actor.h"

#include <cmath>
#include <vector>

namespace {

constexpr int WALKERS = 100;
constexpr int FRAMES = 20;

// Swallows the walkers' events.
class QuietActor : public Actor {
public:
    int handleMsg(eMsg*) override { return 1; }
};

struct Ring {
    eRef<eGroup> root;
    eBezierSplineNode* node = nullptr;
    std::vector<eRef<QuietActor>> actors;
    std::vector<eRef<eSplineWalk>> walkers;
    std::vector<ePoint3> out = std::vector<ePoint3>(2 * WALKERS);
    eAnimate animation;
};

Ring& ring() {
    static Ring made = [] {
        Ring r;
        r.root = new eGroup(eString("ring"), nullptr);
        r.node = new eBezierSplineNode(eString("ringShape"), r.root.get());
        eRef<eSpline3D> curve(new eSpline3D);
        for (int k = 0; k <= 8; ++k) {
            const float a = float(k % 8) * 6.2831853f / 8.0f;
            const ePoint3 p(1000.0f * std::cos(a), 1000.0f * std::sin(a), 0.0f);
            const ePoint3 t(-std::sin(a) * 260.0f, std::cos(a) * 260.0f, 0.0f);
            curve->addKnot(p, p - t, p + t, eString("k"));
        }
        curve->computeLength();
        r.node->splines().push(curve);
        for (int w = 0; w < WALKERS; ++w) {
            eRef<QuietActor> actor(new QuietActor);
            r.root->attachChild(actor.get());
            eRef<eSplineWalk> walk(new eSplineWalk);
            walk->useDummy = false;
            walk->useGravity = false;
            walk->begin(actor.get(), nullptr);
            walk->speed.set(20.0f + float(w % 7));
            walk->setAtTime(float(w) / float(WALKERS));
            r.actors.push_back(actor);
            r.walkers.push_back(walk);
        }
        return r;
    }();
    return made;
}

double walking(Ring& r) {
    return bench::timed([&] {
        for (int s = 0; s < FRAMES; ++s)
            for (eRef<eSplineWalk>& walk : r.walkers)
                walk->update(&r.animation);
        benchmark::ClobberMemory();
    });
}

double plainCurve(Ring& r) {
    eSpline3D* curve = r.node->spline();
    return bench::timed([&] {
        for (int s = 0; s < FRAMES; ++s)
            for (int w = 0; w < WALKERS; ++w) {
                const float t = r.walkers[std::size_t(w)]->time;
                r.out[std::size_t(2 * w)] = curve->getPoint(t);
                r.out[std::size_t(2 * w + 1)] = curve->getTangent(t);
            }
        benchmark::DoNotOptimize(r.out.data());
        benchmark::ClobberMemory();
    });
}

bench::PairedFigure& figure() {
    static bench::PairedFigure made("100 spline walkers per frame", "walkers", "plain point and tangent",
                                    bench::RatioKind::TIME, 2.0);
    return made;
}

void SplineWalkers(benchmark::State& state) {
    Ring& r = ring();
    figure().clear();
    walking(r);
    plainCurve(r);
    for (auto _ : state)
        figure().runPair([&] { return walking(r); }, [&] { return plainCurve(r); });
    figure().setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    const int samples = bench::isSmokeRun() ? 2 : 61;
    bench::registerSampled("BM_SplineWalkers", samples, SplineWalkers);
    return bench::runAndPrint(argc, argv, {&figure()});
}
