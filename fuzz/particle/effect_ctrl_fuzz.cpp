// Arbitrary bytes as a particle controller archive (position, spin, colour or wobble): read from
// memory, baked with a sample count from the input's last byte, applied to a few particles of
// every age and evaluated at parameters inside, on and beyond the keys. Each input ends in
// finished tables or a fatal report naming the archive; no table may be read out of bounds and no
// curve may divide by a zero-width segment. Leaks after a fatal report are not looked for.
#include "lang/archive.h"
#include "lang/exception.h"
#include "particle/effect_ctrl.h"
#include "particle/tests/particle_test_classes.h"
#include "testing/fuzz_setup.h"
#include "testing/leaks_ignored.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr int PARTICLES = 5;

void evaluate(const eLinearCtrl& curve) {
    for (float x : {-1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f}) {
        curve.value(x);
        curve.integral(x);
        curve.sample(x < 0.0f ? 0.0f : x > 1.0f ? 1.0f : x);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    registerParticleTestClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    const int samples = size > 0 ? data[size - 1] : 1;
    std::vector<eParticle> particles(PARTICLES);
    std::vector<std::uint32_t> ages = {0, 1, 32768, 65533, 65534};
    std::vector<ePoint4> colors(PARTICLES), orientations(PARTICLES), positions(PARTICLES);
    eEmissionState state;
    state.alpha = state.scale = state.speed = 1.0f;
    for (int i = 0; i < PARTICLES; ++i) {
        particles[std::size_t(i)] = eParticle{};
        particles[std::size_t(i)].lifetime = float(10 * i);
        particles[std::size_t(i)].age = float(3 * i);
        particles[std::size_t(i)].sizeFactor = particles[std::size_t(i)].speedFactor = 1.0f;
        particles[std::size_t(i)].spinFactor = 1.0f;
    }
    eParticleFrame frame;
    frame.particles = particles.data();
    frame.ages = ages.data();
    frame.count = PARTICLES;
    frame.state = &state;
    frame.colors = colors.data();
    frame.orientations = orientations.data();
    frame.positions = positions.data();
    try {
        eObject* root = loadObjectFromArchive(data, int(size), 1, 177);
        if (!root)
            return 0;
        eRef<eRefCounter> keep(root->isKindOf(&eRefCounter::typeInfo) ? static_cast<eRefCounter*>(root)
                                                                      : nullptr);
        if (root->isKindOf(&ePosCtrl::typeInfo)) {
            auto* c = static_cast<ePosCtrl*>(root);
            evaluate(c->travel);
            evaluate(c->size);
            c->bake(samples);
            c->apply(frame);
        } else if (root->isKindOf(&eRotCtrl::typeInfo)) {
            auto* c = static_cast<eRotCtrl*>(root);
            evaluate(c->spin);
            c->bake(samples);
            c->apply(frame);
        } else if (root->isKindOf(&eColorCtrl::typeInfo)) {
            auto* c = static_cast<eColorCtrl*>(root);
            evaluate(c->opacity);
            c->color.value(0.5f);
            c->bake(samples);
            c->apply(frame);
            c->color.bake(float(samples), true);
        } else if (root->isKindOf(&eOscilationCtrl::typeInfo)) {
            auto* c = static_cast<eOscilationCtrl*>(root);
            evaluate(c->xFrequency);
            c->bake(samples);
            c->apply(frame);
        }
    } catch (const eException&) {
    }
    return 0;
}
