// Evaluating the controllers of 1,000 pivots a frame, against a plain loop over flat arrays of
// the same keys doing the same work inline: the key search, the Hermite and Bezier segments, the
// blend of the two playing records (slerp) and the Euler angles' quaternion.
//   - Blended tracks: each pivot's SRP multi-controller has two tracks, each an eSRPCombineCtrl of
//     three key-frame leaves (scale, rotation, position, 30 keys each); two play records blend
//     (the newer at weight 0.4). Goal: at most 1.5x the plain loop's time.
//   - Euler angles: 1,000 eXYZEulerRotations of three float leaves each; no goal.
// Frames move on by 1.37 each step so that every segment is visited. QUILL_BENCH_SMOKE=1 takes
// two samples.
#include "bench/support/paired_runs.h"

#include "engine/anim/anim_classes.h"
#include "engine/anim/animate.h"
#include "engine/anim/blend_srp.h"
#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/multi_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/anim/xyz_ctrl.h"
#include "lang/registration.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Measures what evaluating animation controllers costs against flat loops over identical keys.
// makeScenes builds both forms from one seeded run of random keys, and scenes() keeps the result
// as a single static that both benchmarks share. Before the first sample, checkAgreement runs both
// sides and ends the process if their values differ. Each timed function works through FRAMES
// steps of PIVOTS pivots, takes its frames from frameOf and writes into the shared srps or quats.
// The benchmarks move phase on only after a pair, so both sides of it see the same frames.
constexpr int PIVOTS = 1000;
constexpr int TRACKS = 2;
constexpr int KEYS = 30;
constexpr float KEY_SPACING = 10.0f;
constexpr int FRAMES = 20;
constexpr float FRAME_STEP = 1.37f;
constexpr float BLEND_WEIGHT = 0.4f;

float unit(int& seed) {
    seed = seed * 1103515245 + 12345;
    // Sixteen bits of the seed over 65535 give a value from 0 to 1, both ends included.
    return float((seed >> 8) & 0xFFFF) / 65535.0f;
}

// One track's keys, the same for both sides.
struct TrackKeys {
    std::vector<eFloatKey> scale;
    std::vector<eRotationKey> rotation;
    std::vector<ePoint3Key> position;
};

TrackKeys makeKeys(int& seed) {
    TrackKeys keys;
    for (int k = 0; k < KEYS; ++k) {
        const float time = float(k) * KEY_SPACING;
        // Scales lie between 0.9 and 1.1, tangents between -0.5 and 0.5.
        keys.scale.push_back(eFloatKey{time, 0.9f + 0.2f * unit(seed), unit(seed) - 0.5f, unit(seed) - 0.5f});
        ePoint3 axis(unit(seed) - 0.5f, unit(seed) - 0.5f, unit(seed) - 0.5f);
        axis.normalize();
        const eQuat turn = eQuat::fromAxisAngle(axis, 3.0f * unit(seed));
        const ePackedQuat packed = ePackedQuat::pack(turn);
        // Both control points equal the key's own value, so a segment eases out of one key and
        // into the next: a quarter of the way along, the weights are 0.84375 for the first key and
        // 0.15625 for the second.
        keys.rotation.push_back(eRotationKey{time, packed, packed, packed});
        const ePoint3 at(100.0f * unit(seed), 100.0f * unit(seed), 100.0f * unit(seed));
        keys.position.push_back(ePoint3Key{time, at, ePoint3(1, 0, 0), ePoint3(0, 1, 0)});
    }
    return keys;
}

// The plain loop's side: the key search and segments of the leaves, written out.
template <class K>
int findKey(const K* keys, int n, float frame) {
    // Finds the last key whose time is not after frame; times must rise. For frame 47 the probes
    // are 15, 7, 3, 5 and 4, and the answer is key 4 at time 40. A frame before the first key
    // gives 0.
    int low = 0, high = n - 1;
    while (low < high) {
        // Rounds up so that low = probe always moves on. Rounded down, low = 0 and high = 1 would
        // probe 0 for ever.
        const int probe = (low + high + 1) / 2;
        const float time = keys[probe].time;
        if (time == frame)
            return probe;
        if (frame > time)
            low = probe;
        else
            high = probe - 1;
    }
    return low;
}

// V can't be deduced from the arguments, so callers name it. u runs from 0 to 1 over the segment
// and the tangents are not scaled by its length, so they count change per segment, not per frame.
// At u = 0.5 the values weigh 0.5 each and the tangents 0.125 and -0.125.
template <class V, class K>
V hermite(const K& a, const K& b, float u) {
    const float u2 = u * u, u3 = u2 * u;
    return a.value * (2.0f * u3 - 3.0f * u2 + 1.0f) + b.value * (3.0f * u2 - 2.0f * u3) +
           a.outTangent * (u3 - 2.0f * u2 + u) + b.inTangent * (u3 - u2);
}

template <class V, class K>
V plainHermiteCurve(const std::vector<K>& keys, float t) {
    const int n = int(keys.size());
    // Outside the keys the curve holds its end values. The list must not be empty, as keys[0] is
    // read without a check.
    if (t <= keys[0].time)
        return keys[0].value;
    if (t >= keys[n - 1].time)
        return keys[n - 1].value;
    const int i = findKey(keys.data(), n, t);
    // Keeps keys[i + 1] inside the array. With rising times the tests above already leave i at n -
    // 2 or less.
    if (i >= n - 1)
        return keys[n - 1].value;
    const K& a = keys[i];
    const K& b = keys[i + 1];
    return hermite<V>(a, b, (t - a.time) / (b.time - a.time));
}

// Same search and end handling as plainHermiteCurve, but a cubic Bezier taken component by
// component over the unpacked quaternions: the key, its outControl, the next key's inControl and
// the next key.
eQuat plainRotationCurve(const std::vector<eRotationKey>& keys, float t) {
    const int n = int(keys.size());
    if (t <= keys[0].time)
        return keys[0].value.unpack();
    if (t >= keys[n - 1].time)
        return keys[n - 1].value.unpack();
    const int i = findKey(keys.data(), n, t);
    if (i >= n - 1)
        return keys[n - 1].value.unpack();
    const eRotationKey& a = keys[i];
    const eRotationKey& b = keys[i + 1];
    const float u = (t - a.time) / (b.time - a.time);
    const float v = 1.0f - u;
    const float w0 = v * v * v, w1 = 3.0f * u * v * v, w2 = 3.0f * u * u * v, w3 = u * u * u;
    const eQuat p0 = a.value.unpack(), p1 = a.outControl.unpack(), p2 = b.inControl.unpack(),
                p3 = b.value.unpack();
    eQuat q(p0.x * w0 + p1.x * w1 + (p2.x * w2 + p3.x * w3), p0.y * w0 + p1.y * w1 + (p2.y * w2 + p3.y * w3),
            p0.z * w0 + p1.z * w1 + (p2.z * w2 + p3.z * w3), p0.w * w0 + p1.w * w1 + (p2.w * w2 + p3.w * w3));
    // A weighted sum of unit quaternions is in general shorter than one, so it has to be brought
    // back to unit length.
    return q.normalize();
}

eSRP plainTrack(const TrackKeys& keys, float t) {
    return eSRP(plainHermiteCurve<float>(keys.scale, t), plainRotationCurve(keys.rotation, t),
                plainHermiteCurve<ePoint3>(keys.position, t));
}

template <class K>
eLeafCtrl<K>* leafOf(const std::vector<K>& keys) {
    // Adds the keys in their given order, so the leaf gets the same rising times that findKey
    // relies on. The caller receives a bare pointer and passes it to the controller it builds.
    auto* leaf = new eLeafCtrl<K>;
    for (const K& key : keys)
        leaf->addKey(key);
    return leaf;
}

// Holds the same curves twice, as controllers and as flat keys, at matching indices. srps and
// quats are the output of whichever side ran last.
struct Scenes {
    // keys[pivot * TRACKS + track]
    std::vector<TrackKeys> keys;
    std::vector<eRef<eSRPMultiCtrl>> multis;
    std::vector<std::unique_ptr<eAnimate>> animations;
    std::vector<eRef<eXYZEulerRotation>> eulers;
    std::vector<std::vector<eFloatKey>> eulerKeys; // [pivot * 3 + axis]
    std::vector<eSRP> srps = std::vector<eSRP>(PIVOTS);
    std::vector<eQuat> quats = std::vector<eQuat>(PIVOTS);
    // Shift added to every frame by frameOf; it stays within 0 to 290.
    float phase = 0.0f;
};

Scenes makeScenes() {
    // Registration is for the whole process, so it is skipped if already done. The classes are
    // bound before registerAll runs.
    if (!ClassTable::isRegistered()) {
        bindAnimClasses();
        ClassTable::registerAll();
    }
    Scenes scenes;
    int seed = 42;
    for (int p = 0; p < PIVOTS; ++p) {
        eRef<eSRPMultiCtrl> multi(new eSRPMultiCtrl);
        for (int t = 0; t < TRACKS; ++t) {
            scenes.keys.push_back(makeKeys(seed));
            // This reference holds only until the next push_back into scenes.keys; the leaves are
            // filled before that.
            const TrackKeys& keys = scenes.keys.back();
            multi->addChild(
                new eSRPCombineCtrl(leafOf(keys.scale), leafOf(keys.rotation), leafOf(keys.position)));
        }
        scenes.multis.push_back(multi);
        auto animation = std::make_unique<eAnimate>();
        // Both tracks span 0 to 290, exactly the range of the keys.
        animation->addTrack(new eTrack(eString("walk"), 0.0f, 290.0f, LOOP_REPEAT));
        animation->addTrack(new eTrack(eString("run"), 0.0f, 290.0f, LOOP_REPEAT));
        animation->play(0, 0.0f, 0.0f, 0.0f);
        animation->play(1, 10.0f, 0.0f, 0.0f);
        // Needs the second play call to have made record 1. The plain loop passes the same
        // constant to blendSRP.
        animation->active(1).weight = BLEND_WEIGHT;
        scenes.animations.push_back(std::move(animation));

        eFloatLeafCtrl* axes[3];
        for (int a = 0; a < 3; ++a) {
            std::vector<eFloatKey> curve;
            for (int k = 0; k < KEYS; ++k)
                curve.push_back(eFloatKey{float(k) * KEY_SPACING, 6.0f * unit(seed) - 3.0f, unit(seed) - 0.5f,
                                          unit(seed) - 0.5f});
            // The curve goes into the leaf first and into eulerKeys next, so axis a of pivot p is
            // found at p * 3 + a.
            axes[a] = leafOf(curve);
            scenes.eulerKeys.push_back(curve);
        }
        scenes.eulers.push_back(new eXYZEulerRotation(axes[0], axes[1], axes[2], EULER_XYZ_STATIC));
    }
    return scenes;
}

// The two records' frames of a pivot at a step.
float frameOf(const Scenes& scenes, int pivot, int step, int record) {
    // Pivots start a frame apart, repeating after 97, and record 1 runs 13 frames ahead: with
    // phase 0, pivot 100 at step 2 has 2.74 + 3 = 5.74 for record 0 and 18.74 for record 1. The
    // remainder stays below 290, so the last key is never reached.
    return std::fmod(scenes.phase + float(step) * FRAME_STEP + float(pivot % 97) + 13.0f * float(record),
                     290.0f);
}

// Frames are written straight into the play records instead of letting the animation advance, so
// both sides evaluate the same moments. Each step overwrites the one before, and srps ends with
// the values of step 19.
double blendedControllers(Scenes& scenes) {
    return bench::timed([&] {
        for (int s = 0; s < FRAMES; ++s)
            for (int p = 0; p < PIVOTS; ++p) {
                eAnimate& animation = *scenes.animations[std::size_t(p)];
                animation.active(0).frame = frameOf(scenes, p, s, 0);
                animation.active(1).frame = frameOf(scenes, p, s, 1);
                scenes.srps[std::size_t(p)] = scenes.multis[std::size_t(p)]->evaluate(animation);
            }
        // Makes the compiler treat the results as read, so it can't drop the evaluations.
        benchmark::DoNotOptimize(scenes.srps.data());
        benchmark::ClobberMemory();
    });
}

double blendedPlainLoop(Scenes& scenes) {
    return bench::timed([&] {
        for (int s = 0; s < FRAMES; ++s)
            for (int p = 0; p < PIVOTS; ++p) {
                // Record 0 goes with the pivot's first track and record 1 with its second, the
                // order in which makeScenes added and played them.
                const eSRP older = plainTrack(scenes.keys[std::size_t(p * TRACKS)], frameOf(scenes, p, s, 0));
                const eSRP newer =
                    plainTrack(scenes.keys[std::size_t(p * TRACKS + 1)], frameOf(scenes, p, s, 1));
                scenes.srps[std::size_t(p)] = blendSRP(older, newer, BLEND_WEIGHT);
            }
        benchmark::DoNotOptimize(scenes.srps.data());
        benchmark::ClobberMemory();
    });
}

double eulerControllers(Scenes& scenes) {
    return bench::timed([&] {
        for (int s = 0; s < FRAMES; ++s)
            for (int p = 0; p < PIVOTS; ++p)
                scenes.quats[std::size_t(p)] =
                    scenes.eulers[std::size_t(p)]->evaluate(frameOf(scenes, p, s, 0));
        benchmark::DoNotOptimize(scenes.quats.data());
        benchmark::ClobberMemory();
    });
}

double eulerPlainLoop(Scenes& scenes) {
    return bench::timed([&] {
        for (int s = 0; s < FRAMES; ++s)
            for (int p = 0; p < PIVOTS; ++p) {
                const float t = frameOf(scenes, p, s, 0);
                const std::size_t at = std::size_t(p) * 3;
                // Takes the same axis order constant as the controller. Turning w over afterwards
                // makes a unit quaternion stand for the reverse rotation, so leaving that step out
                // would break the agreement with the controller.
                const eQuat q =
                    eulerToQuat(plainHermiteCurve<float>(scenes.eulerKeys[at], t),
                                plainHermiteCurve<float>(scenes.eulerKeys[at + 1], t),
                                plainHermiteCurve<float>(scenes.eulerKeys[at + 2], t), EULER_XYZ_STATIC);
                // The controller's sign convention: w turned over.
                scenes.quats[std::size_t(p)] = eQuat(q.x, q.y, q.z, -q.w);
            }
        benchmark::DoNotOptimize(scenes.quats.data());
        benchmark::ClobberMemory();
    });
}

// Built on first use and kept to the end of the program, so the benchmark fills the very object
// whose address main hands over for printing.
bench::PairedFigure& blendedFigure() {
    static bench::PairedFigure made(
        "1,000 pivots, SRP multi-controllers of three leaves, two records blending", "controllers",
        "plain loop", bench::RatioKind::TIME, 1.5);
    return made;
}

bench::PairedFigure& eulerFigure() {
    // The empty optional means that no goal is set for this ratio.
    static bench::PairedFigure made("1,000 Euler rotations of three float leaves", "controllers",
                                    "plain loop", bench::RatioKind::TIME, std::nullopt);
    return made;
}

// Both sides must compute the same values, or the figures compare different work.
void checkAgreement(Scenes& scenes) {
    std::vector<eSRP> srps;
    std::vector<eQuat> quats;
    blendedControllers(scenes);
    eulerControllers(scenes);
    // Moves the controllers' results out and leaves empty vectors behind, so the resize calls
    // below must come before the plain loops write by index.
    srps.swap(scenes.srps);
    quats.swap(scenes.quats);
    scenes.srps.resize(PIVOTS);
    scenes.quats.resize(PIVOTS);
    blendedPlainLoop(scenes);
    eulerPlainLoop(scenes);
    for (int p = 0; p < PIVOTS; ++p) {
        const eSRP& a = srps[std::size_t(p)];
        const eSRP& b = scenes.srps[std::size_t(p)];
        const eQuat& q = quats[std::size_t(p)];
        const eQuat& r = scenes.quats[std::size_t(p)];
        // Positions get a wider tolerance because they run to about 100, where neighbouring floats
        // already lie some 8e-6 apart. Only the last step's values are compared, at phase 0.
        if (std::fabs(a.scale - b.scale) > 1e-5f || !a.rotation.equals(b.rotation, 1e-5f) ||
            (a.position - b.position).length() > 1e-3f || !q.equals(r, 1e-5f)) {
            std::fprintf(stderr, "controllers and plain loop disagree at pivot %d\n", p);
            std::exit(1);
        }
    }
}

// The first caller pays for building and checking, outside any timed part. As the object is
// shared, the phase that one benchmark leaves is where the other starts.
Scenes& scenes() {
    static Scenes made = [] {
        Scenes built = makeScenes();
        checkAgreement(built);
        return built;
    }();
    return made;
}

void BlendedTracks(benchmark::State& state) {
    Scenes& s = scenes();
    blendedFigure().clear();
    // One unrecorded run of each side, so that the first sample doesn't bear the cost of cold
    // caches; the returned times are dropped.
    blendedControllers(s);
    blendedPlainLoop(s);
    for (auto _ : state) {
        blendedFigure().runPair([&] { return blendedControllers(s); }, [&] { return blendedPlainLoop(s); });
        // Moves on after the pair, never between its two halves. The remainder brings it back to
        // the start: 285 + 7.3 = 292.3 becomes 2.3.
        s.phase = std::fmod(s.phase + 7.3f, 290.0f);
    }
    blendedFigure().setCounters(state);
}

void EulerAngles(benchmark::State& state) {
    Scenes& s = scenes();
    eulerFigure().clear();
    // Unrecorded runs again, as this benchmark reads the Euler controllers and keys rather than
    // the blended tracks.
    eulerControllers(s);
    eulerPlainLoop(s);
    for (auto _ : state) {
        eulerFigure().runPair([&] { return eulerControllers(s); }, [&] { return eulerPlainLoop(s); });
        s.phase = std::fmod(s.phase + 7.3f, 290.0f);
    }
    eulerFigure().setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    // Each sample is one pair of runs, and each run covers 20 * 1000 = 20,000 pivot evaluations.
    const int samples = bench::isSmokeRun() ? 2 : 61;
    bench::registerSampled("BM_BlendedTracks", samples, BlendedTracks);
    bench::registerSampled("BM_EulerAngles", samples, EulerAngles);
    return bench::runAndPrint(argc, argv, {&blendedFigure(), &eulerFigure()});
}
