// 100 spline walkers per frame (speed mode, looped, no floor test) on one closed eight-knot ring.
// - Figure: the walkers beside a plain walker written out over arrays, which at the walkers'
//   parameters takes the curve's point and tangent and turns its own rotation towards the path as a
//   walker does (the heading's quaternion about +Z, then a slerp by the default 0.2). A walker that
//   keeps facing along its path does no less. Goal: at most 2x.
// - Without a goal: the same walkers beside the bare point and tangent, which leaves the turn out.
// QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"

#include "engine/anim/animate.h"
#include "engine/scene/core/group.h"
#include "engine/scene/nodes/bezier_spline_node.h"
#include "gadgets/actor/spline_gadgets.h"
#include "script/runtime/actor/actor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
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
    // The plain walker's placement and rotation (x, y, z, w).
    std::vector<ePoint3> placed = std::vector<ePoint3>(WALKERS);
    std::vector<float> turned = std::vector<float>(4 * WALKERS, 0.0f);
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
            r.turned[std::size_t(4 * w + 3)] = 1.0f;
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

// Moves q (x, y, z, w) the fraction t of the way to g along the shorter arc.
void slerpTowards(float* q, const float* g, float t) {
    float c = q[0] * g[0] + q[1] * g[1] + q[2] * g[2] + q[3] * g[3];
    const float sign = c < 0.0f ? -1.0f : 1.0f;
    c = std::fabs(c);
    float a = 1.0f - t;
    float b = t;
    if (c < 1.0f - 1e-5f) {
        const float theta = std::acos(c);
        const float s = std::sin(theta);
        a = std::sin(a * theta) / s;
        b = std::sin(b * theta) / s;
    }
    for (int i = 0; i < 4; ++i)
        q[i] = a * q[i] + sign * b * g[i];
}

double plainWalker(Ring& r) {
    eSpline3D* curve = r.node->spline();
    return bench::timed([&] {
        for (int s = 0; s < FRAMES; ++s)
            for (int w = 0; w < WALKERS; ++w) {
                const float t = r.walkers[std::size_t(w)]->time;
                r.placed[std::size_t(w)] = curve->getPoint(t);
                const ePoint3 tangent = curve->getTangent(t);
                const float half = 0.5f * (std::atan2(tangent.x, tangent.y) + 3.14159f);
                const float goal[4] = {0.0f, 0.0f, std::sin(half), std::cos(half)};
                slerpTowards(&r.turned[std::size_t(4 * w)], goal, 0.2f);
            }
        benchmark::DoNotOptimize(r.placed.data());
        benchmark::DoNotOptimize(r.turned.data());
        benchmark::ClobberMemory();
    });
}

bench::PairedFigure& figure() {
    static bench::PairedFigure made("100 spline walkers per frame", "walkers", "plain walker",
                                    bench::RatioKind::TIME, 2.0);
    return made;
}

bench::PairedFigure& bareFigure() {
    static bench::PairedFigure made("100 spline walkers per frame, the turn left out", "walkers",
                                    "plain point and tangent", bench::RatioKind::TIME, std::nullopt);
    return made;
}

bool theAlike = true;

// Both walkers stand on the same points and face the same way, or the figure compares different work.
// The walkers also run for the second figure, so the plain walker turns less often and trails a
// little further behind the path's heading (some 0.1 rad).
void checkAlike(Ring& r) {
    walking(r);
    plainWalker(r);
    float farthest = 0.0f;
    float leastAgreement = 1.0f;
    for (int w = 0; w < WALKERS; ++w) {
        const eSRP& local = r.actors[std::size_t(w)]->getLocalSRP();
        farthest = std::max(farthest, (local.position - r.placed[std::size_t(w)]).length());
        const float* q = &r.turned[std::size_t(4 * w)];
        const eQuat& o = local.rotation;
        leastAgreement =
            std::min(leastAgreement, std::fabs(o.x * q[0] + o.y * q[1] + o.z * q[2] + o.w * q[3]));
    }
    theAlike = farthest < 0.01f && leastAgreement > 0.99f;
    if (!theAlike)
        std::printf("the walkers and the plain walker differ: %.4f apart, rotations agree to %.5f\n",
                    farthest, leastAgreement);
}

void SplineWalkers(benchmark::State& state) {
    Ring& r = ring();
    // The plain walker starts facing as the walkers do.
    for (int w = 0; w < WALKERS; ++w) {
        const eQuat& o = r.actors[std::size_t(w)]->getLocalSRP().rotation;
        const float q[4] = {o.x, o.y, o.z, o.w};
        std::copy(q, q + 4, &r.turned[std::size_t(4 * w)]);
    }
    figure().clear();
    bareFigure().clear();
    walking(r);
    plainWalker(r);
    plainCurve(r);
    for (auto _ : state) {
        figure().runPair([&] { return walking(r); }, [&] { return plainWalker(r); });
        bareFigure().runPair([&] { return walking(r); }, [&] { return plainCurve(r); });
    }
    figure().setCounters(state);
    checkAlike(r);
}

} // namespace

int main(int argc, char** argv) {
    const int samples = bench::isSmokeRun() ? 2 : 61;
    bench::registerSampled("BM_SplineWalkers", samples, SplineWalkers);
    const int result = bench::runAndPrint(argc, argv, {&figure(), &bareFigure()});
    return theAlike ? result : 1;
}
