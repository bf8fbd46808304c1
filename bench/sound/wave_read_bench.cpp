// The WAVE reader against libsndfile on a 10 MB file of 22050 Hz 16-bit mono: our readWave through
// the file layer (read, chunk scan, copy) beside sf_open and sf_readf_short of the same file.
#include "bench/support/paired_runs.h"

#include "io/file_system.h"
#include "sound/waves.h"
#include "testing/media_folder.h"

#include <cmath>
#include <cstdint>
#include <sndfile.h>
#include <vector>

namespace {

// Writes a sine wave to disk once, then times both readers on it in alternating order and reports
// the median ratio of their times. The first call of data() makes the file, so it has to come
// before any timing.
constexpr sf_count_t FRAMES = 5 * 1024 * 1024;

struct Data {
    // Declared before path, whose initialiser calls folder.pathOf.
    MediaFolder folder;
    std::string path;
    Data() : path(folder.pathOf("long.wav")) {
        SF_INFO info{};
        info.samplerate = 22050;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        std::vector<short> samples(static_cast<std::size_t>(FRAMES));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = short(std::lround(9000 * std::sin(double(i) * 0.03)));
        sf_writef_short(file, samples.data(), FRAMES);
        sf_close(file);
    }
};

Data& data() {
    static Data d;
    return d;
}

double oursSeconds() {
    return bench::timed([] {
        eWave wave;
        readWave(wave, "long.wav", true);
        benchmark::DoNotOptimize(wave.channel.data());
    });
}

double peerSeconds() {
    return bench::timed([] {
        SF_INFO info{};
        SNDFILE* file = sf_open(data().path.c_str(), SFM_READ, &info);
        // Allocated and zeroed inside the timed call, so the peer's figure includes the cost of
        // its buffer.
        std::vector<short> samples(std::size_t(info.frames));
        sf_readf_short(file, samples.data(), info.frames);
        sf_close(file);
        benchmark::DoNotOptimize(samples.data());
    });
}

// An upper bound on our time over the peer's: 30 ms against 20 ms gives 1.5 and still meets it.
bench::PairedFigure readVsSndfile("readWave of 10 MB vs libsndfile", "readWave", "sf_readf_short",
                                  bench::RatioKind::TIME, 1.5);

void Read(benchmark::State& state) {
    data();
    eFS::beginLoadingPhase();
    readVsSndfile.clear();
    // One discarded run of each side, so that the first pair does not bear first-use costs.
    oursSeconds();
    peerSeconds();
    for (auto _ : state)
        readVsSndfile.runPair(oursSeconds, peerSeconds);
    readVsSndfile.setCounters(state);
    eFS::endLoadingPhase();
}

} // namespace

int main(int argc, char** argv) {
    // With 21 samples the median is the eleventh sorted ratio, with no interpolation; two samples
    // run each order once.
    bench::registerSampled("Read", bench::isSmokeRun() ? 2 : 21, Read);
    return bench::runAndPrint(argc, argv, {&readVsSndfile});
}
