// 50 head bones turned by look-at controllers, per frame: each controller's target update plus
// its wrapper's evaluation (which evaluates the bone's own animation inside), against the bones'
// own animation controllers evaluated alone, the work the wrappers add to. Each bone's animation
// is an SRP of three key-frame leaves (30 keys each). Goal: at most 1.5x the animation alone.
// QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/support/paired_runs.h"

#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/scene/core/transform.h"
#include "gadgets/actor/look_at_ctrl.h"
#include "script/runtime/actor/actor.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One rig of bones is built on first use and shared by both sides, which write into the same
// output array. Each bone's key-frame controller is kept twice, on the bone and in a list of its
// own. One side updates the look-at controllers and evaluates whatever controller the bone then
// holds, while the other evaluates the listed controllers directly. Both step through the same
// frames, and the starting phase moves on only after a pair is complete.
constexpr int BONES = 50;
constexpr int KEYS = 30;
constexpr int FRAMES = 20;

float unit(int& seed) {
    seed = seed * 1103515245 + 12345;
    // Sixteen bits of the seed are scaled to 0 to 1, both ends included; the seed moves on for the
    // next call.
    return float((seed >> 8) & 0xFFFF) / 65535.0f;
}

// The caller has to take the returned controller into a reference, as rig() does. Key times run
// from 0 to 290 in steps of 10, and scales lie between 0.9 and 1.1.
eCtrl<eSRP>* keyedSRP(int& seed) {
    auto* scale = new eFloatLeafCtrl;
    auto* rotation = new eRotationLeafCtrl;
    auto* position = new ePoint3LeafCtrl;
    for (int k = 0; k < KEYS; ++k) {
        const float time = float(k) * 10.0f;
        scale->addKey(eFloatKey{time, 0.9f + 0.2f * unit(seed), 0.0f, 0.0f});
        ePoint3 axis(unit(seed) - 0.5f, unit(seed) - 0.5f, unit(seed) - 0.5f + 0.01f);
        axis.normalize();
        const ePackedQuat packed = ePackedQuat::pack(eQuat::fromAxisAngle(axis, 2.0f * unit(seed)));
        rotation->addKey(eRotationKey{time, packed, packed, packed});
        const ePoint3 at(10.0f * unit(seed), 10.0f * unit(seed), 10.0f * unit(seed));
        position->addKey(ePoint3Key{time, at, ePoint3(0, 0, 0), ePoint3(0, 0, 0)});
    }
    return new eSRPCombineCtrl(scale, rotation, position);
}

struct Rig {
    eRef<Actor> actor;
    std::vector<eRef<eTransform>> bones;
    std::vector<eRef<eCtrl<eSRP>>> animations;
    std::vector<eRef<eLookAtCtrl>> lookAts;
    std::vector<eSRP> out = std::vector<eSRP>(BONES);
    eAnimate animation;
    float phase = 0.0f;
};

Rig& rig() {
    static Rig made = [] {
        Rig r;
        int seed = 7;
        r.actor = new Actor;
        for (int b = 0; b < BONES; ++b) {
            const std::string name = "head" + std::to_string(b);
            eRef<eTransform> bone(new eTransform(eString(name.c_str()), r.actor));
            r.animations.push_back(keyedSRP(seed));
            // The animation is set before the look-at controller begins. The list holds its own
            // reference, so animationAlone reaches the animation without going through the bone.
            bone->setSRPCtrl(r.animations.back());
            eRef<eLookAtCtrl> look(new eLookAtCtrl);
            // Names the bone created above, and has to be set before begin.
            look->boneName = eString(name.c_str());
            look->enabled = true;
            look->begin(r.actor, nullptr);
            r.bones.push_back(bone);
            r.lookAts.push_back(look);
        }
        return r;
    }();
    return made;
}

void setFrame(Rig& r, int step) {
    // 290 is the time of the last key, (KEYS - 1) * 10, so the frame stays within the keys. A
    // phase of 280 at step 10 gives 293.7, which wraps to 3.7.
    r.animation.head().frame = std::fmod(r.phase + float(step) * 1.37f, 290.0f);
}

double withLookAt(Rig& r) {
    return bench::timed([&] {
        for (int s = 0; s < FRAMES; ++s) {
            setFrame(r, s);
            for (int b = 0; b < BONES; ++b) {
                eLookAtCtrl& look = *r.lookAts[std::size_t(b)];
                // The argument differs by bone and by frame, so the target keeps moving: frame 10
                // on bone 3 gives 400 + 300 = 700.
                look.rotateAroundPitchAxis(std::int32_t(r.animation.head().frame * 40.0f) + b * 100);
                look.update(&r.animation);
                // Goes through the bone's current controller, after the update that sets its
                // target for this frame.
                r.out[std::size_t(b)] = r.bones[std::size_t(b)]->getSRPCtrl()->evaluate(r.animation);
            }
        }
        benchmark::DoNotOptimize(r.out.data());
        benchmark::ClobberMemory();
    });
}

double animationAlone(Rig& r) {
    return bench::timed([&] {
        for (int s = 0; s < FRAMES; ++s) {
            setFrame(r, s);
            for (int b = 0; b < BONES; ++b)
                r.out[std::size_t(b)] = r.animations[std::size_t(b)]->evaluate(r.animation);
        }
        // Makes the results count as used, so the compiler cannot drop the evaluations.
        benchmark::DoNotOptimize(r.out.data());
        benchmark::ClobberMemory();
    });
}

bench::PairedFigure& figure() {
    static bench::PairedFigure made("50 look-at bones, target update and wrapper evaluation", "look-at",
                                    "animation alone", bench::RatioKind::TIME, 1.5);
    return made;
}

void LookAtBones(benchmark::State& state) {
    Rig& r = rig();
    figure().clear();
    withLookAt(r);
    animationAlone(r);
    for (auto _ : state) {
        figure().runPair([&] { return withLookAt(r); }, [&] { return animationAlone(r); });
        // Moved between pairs, never inside one, so both sides of a pair see the same frames. The
        // wrap keeps the phase small over many samples.
        r.phase = std::fmod(r.phase + 7.3f, 290.0f);
    }
    figure().setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    const int samples = bench::isSmokeRun() ? 2 : 61;
    bench::registerSampled("BM_LookAtBones", samples, LookAtBones);
    return bench::runAndPrint(argc, argv, {&figure()});
}
