// Posing 100 instances of one model for a view: each instance's cache evaluates every active xform
// (controller, then the parent's matrix) as a draw does, against its limit: one plain loop over the
// same xforms doing the same evaluations and products into one array. The model is a rig of 40
// animated bones (a spine of 10 and three limbs of 10) with a mesh at the end of each chain. The
// figure is the time ratio (posing / loop), printed with the per-instance cost; no goal is set.
// QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/engine_model/model_bench_classes.h"
#include "bench/support/paired_runs.h"

#include "engine/anim/ctrl.h"
#include "engine/model/model.h"
#include "engine/model/model_cache.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/recording_draw.h"
#include "engine/scene/nodes/tri_mesh.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int INSTANCES = 100;
constexpr int CHAIN = 10;
// Views posed per sample, so that a sample lasts long enough to time.
constexpr int VIEWS = 20;

// A bone turning about z with the time, as a key-framed track would give it.
class SwingCtrl : public eCtrl<eSRP> {
public:
    explicit SwingCtrl(float phase) : _phase(phase) {}
    eSRP evaluate(const eAnimate&) override { return evaluate(0.0f); }
    eSRP evaluate(float time) override {
        float angle = 0.3f * std::sin(time * 0.1f + _phase);
        return eSRP(1.0f, eQuat(0.0f, 0.0f, std::sin(angle / 2), std::cos(angle / 2)),
                    ePoint3(0.0f, 0.0f, 10.0f));
    }

private:
    float _phase;
};

struct Rig {
    eRef<eModel> model;
    std::vector<std::unique_ptr<eModelCache>> caches;
};

eTransform* bone(eGroup* parent, int index) {
    auto* node = new eTransform;
    char name[16];
    std::snprintf(name, sizeof name, "+bone%02d", index);
    node->setName(eString(name));
    node->setSRPCtrl(new SwingCtrl(0.1f * float(index)));
    parent->attachChild(node);
    return node;
}

void meshUnder(eGroup* parent, int index) {
    auto* mesh = new eTriMesh;
    char name[16];
    std::snprintf(name, sizeof name, "mesh%d", index);
    mesh->setName(eString(name));
    mesh->geoSet = new eGeoSet;
    parent->attachChild(mesh);
}

Rig makeRig() {
    registerModelBenchClasses();
    eRef<ePivot> root(new ePivot(eString("xref-pivot"), nullptr));
    int index = 0;
    eGroup* spine = root;
    for (int i = 0; i < CHAIN; ++i)
        spine = bone(spine, index++);
    meshUnder(spine, 0);
    for (int limb = 1; limb <= 3; ++limb) {
        eGroup* at = root;
        for (int i = 0; i < CHAIN; ++i)
            at = bone(at, index++);
        meshUnder(at, limb);
    }
    Rig rig;
    rig.model = new eModel;
    rig.model->loadFromRoot(eString("rig"), root, {});
    for (int i = 0; i < INSTANCES; ++i) {
        rig.caches.push_back(std::make_unique<eModelCache>());
        rig.caches.back()->init(rig.model, nullptr, rig.model->xformCount());
        rig.caches.back()->reset();
    }
    return rig;
}

double posingSeconds(Rig& rig, eRecordingDraw& context) {
    return bench::timed([&] {
        for (int v = 0; v < VIEWS; ++v)
            for (auto& cache : rig.caches)
                cache->evaluatePose(context);
        benchmark::ClobberMemory();
    });
}

double plainLoopSeconds(Rig& rig, std::vector<eMatrix4>& matrices) {
    const eModel& model = *rig.model;
    const int count = model.xformCount();
    return bench::timed([&] {
        for (int v = 0; v < VIEWS; ++v)
            for (int n = 0; n < INSTANCES; ++n) {
                eMatrix4* m = matrices.data() + std::size_t(n) * std::size_t(count);
                m[0] = eMatrix4::identity();
                for (int i = 1; i < count; ++i) {
                    const eModelXform& xform = model.xforms[i];
                    m[i] = m[xform.parent] * xform.srpCtrl->evaluate(0.0f).getMatrix4();
                }
            }
        benchmark::DoNotOptimize(matrices.back().m[0]);
    });
}

bench::PairedFigure& figure() {
    static bench::PairedFigure made("Posing 100 instances of a 40-bone model per view", "model caches",
                                    "plain loop", bench::RatioKind::TIME, std::nullopt);
    return made;
}

int xformsPosed = 0;

void Posing(benchmark::State& state) {
    Rig rig = makeRig();
    xformsPosed = rig.model->xformCount();
    eRecordingDraw context;
    std::vector<eMatrix4> matrices(std::size_t(INSTANCES) * std::size_t(rig.model->xformCount()));
    figure().clear();
    posingSeconds(rig, context);
    plainLoopSeconds(rig, matrices);
    for (auto _ : state)
        figure().runPair([&] { return posingSeconds(rig, context); },
                         [&] { return plainLoopSeconds(rig, matrices); });
    figure().setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("Posing", bench::isSmokeRun() ? 2 : 100, Posing);
    int result = bench::runAndPrint(argc, argv, {&figure()});
    if (!figure().empty())
        std::printf("per instance and view (%d xforms): model cache %.2f us, plain loop %.2f us\n",
                    xformsPosed, figure().oursMedian() / (INSTANCES * VIEWS) * 1e6,
                    figure().peerMedian() / (INSTANCES * VIEWS) * 1e6);
    return result;
}
