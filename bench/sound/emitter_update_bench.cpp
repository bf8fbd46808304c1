// One simulation sub-step of positional sound against its limit: 200 omni emitters holding 256
// looping sounds between them (128 of them with voices, the most that play at once) update every
// sound's gain and pan from a moving listener and send the values through the voices' caches. At
// 14.9 sub-steps a second a frame of 1/30 s has one sub-step; the limit is 2 % of that frame. The
// figure is the time ratio (sub-step / frame), goal <= 0.02. QUILL_BENCH_SMOKE=1 takes few samples.
#include "bench/support/paired_runs.h"

#include "engine/scene/core/observer.h"
#include "sound/listener.h"
#include "sound/sample.h"
#include "sound/snd_emiter.h"
#include "sound/sound.h"
#include "sound/sound_device.h"
#include "sound/tests/wave_bytes.h"
#include "sound/voices.h"
#include "sound/waves.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int EMITTERS = 200;
constexpr int SOUNDS = 256;
constexpr double FRAME_SECONDS = 1.0 / 30.0;
constexpr double LIMIT_SHARE = 0.02;

eObserver* theListener = nullptr;

// A looping 16-bit mono tone of 22050 Hz in WAVE form, read as the game reads its files.
eSample* makeLoop() {
    WaveBytes bytes =
        makeWave({.data = toneData16(4410, 22050, 441), .loops = 1, .loopStart = 0, .loopEnd = 4000});
    eWave wave;
    readWaveImage(wave, "loop.wav", bytes.data(), bytes.size(), true);
    auto* sample = new eSample(wave, false, false);
    sample->addRef();
    return sample;
}

struct Field {
    eRef<eObserver> listener{new eObserver};
    std::vector<eRef<eSndEmiterOmni>> emitters;
    float time = 0.0f;

    Field() {
        theListener = listener;
        setListenerFallback([] { return theListener; });
        // Sixteen samples: at most nine voices play one sample, and 128 play at once.
        std::vector<eSample*> loops;
        for (int i = 0; i < 16; ++i)
            loops.push_back(makeLoop());
        for (int i = 0; i < EMITTERS; ++i) {
            eRef<eSndEmiterOmni> omni(new eSndEmiterOmni);
            omni->setRanges(512.0f, 4096.0f);
            omni->setWorldSRP(
                eSRP(1.0f, eQuat::identity(),
                     ePoint3(float(i % 20) * 150.0f - 1500.0f, float(i / 20) * 150.0f - 750.0f, 0)));
            emitters.push_back(omni);
        }
        for (int s = 0; s < SOUNDS; ++s)
            emitters[std::size_t(s % EMITTERS)]->play(loops[std::size_t(s % 16)], 1.0f, 1.0f, 0.0f, nullptr,
                                                      nullptr);
        subStep();
        std::size_t held = 0;
        for (eRef<eSndEmiterOmni>& omni : emitters)
            held += omni->sounds().size();
        std::printf("%zu sounds held, %d voices playing\n", held, activeVoiceCount());
    }
    ~Field() {
        setListenerFallback(nullptr);
        theListener = nullptr;
    }

    // The listener walks a circle, so every gain and pan changes from one sub-step to the next.
    void subStep() {
        time += 1.0f / 14.9f;
        listener->setWorldSRP(eSRP(1.0f, eQuat::fromAxisAngle(0, 0, 1, time),
                                   ePoint3(800.0f * std::cos(time), 800.0f * std::sin(time), 100.0f)));
        for (eRef<eSndEmiterOmni>& omni : emitters)
            omni->updateFrame(nullptr, 1.0f / 14.9f, time, nullptr, false);
    }
};

std::vector<double> theShares;

bench::PairedFigure& figure() {
    static bench::PairedFigure made(
        "Positional sound: 256 sounds on 200 emitters per sub-step, vs 2% of 1/30 s", "sub-step", "frame",
        bench::RatioKind::TIME, LIMIT_SHARE);
    return made;
}

void subStepAgainstFrame(benchmark::State& state) {
    setNoSoundDevice(false);
    static Field field;
    for (auto _ : state) {
        const double seconds = bench::timed([] { field.subStep(); });
        figure().add(seconds, FRAME_SECONDS);
        theShares.push_back(seconds / FRAME_SECONDS);
    }
    figure().setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("emitter_update", bench::isSmokeRun() ? 5 : 400, subStepAgainstFrame);
    int result = bench::runAndPrint(argc, argv, {&figure()});
    const bench::Spread share = bench::spreadOf(theShares);
    std::printf("Sub-step share of a 1/30 s frame: median %.4f%% [%.4f-%.4f], limit 2%%\n",
                share.median * 100.0, share.low * 100.0, share.high * 100.0);
    return result;
}
