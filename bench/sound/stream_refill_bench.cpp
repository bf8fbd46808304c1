// One refill of the music stream (take 25 packets from the box, mix them, write both halves of the
// channel buffers) against the 0.1 s it must finish in, and beside memcpy of the same bytes (the
// packets into one block, the block into both channel halves). The stream has a device: the
// offscreen capture, opened in a temporary folder; its refill thread stays idle, the refills are
// timed on this thread.
#include "bench/support/paired_runs.h"

#include "sound/packets_box.h"
#include "sound/sound_device.h"
#include "sound/sound_stream.h"
#include "sound/stream_mixer.h"
#include "testing/output_capture.h"
#include "testing/scoped_environment.h"
#include "testing/temporary_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Each timed refill consumes packets that feed has just written, outside the timing. Refill sets
// up the device, mixer and box, then collects two figures from the same oursSeconds: one against
// memcpySeconds, one against the constant deadline. It also keeps each deadline run's share in
// theShares, which main summarises after the benchmark has finished.
constexpr double DEADLINE = 0.1;
constexpr int PACKETS = 25;
constexpr int PACKET = 256;

int refillsPerSample() {
    return bench::isSmokeRun() ? 20 : 400;
}

// Writes the 25 packets that one refill takes, so the box is equally full before each refill. The
// seed changes the samples from refill to refill; with seeds up to 399 they stay below 3000 in
// size, far from the 16-bit limits.
void feed(ePacketsBox& box, int seed) {
    std::vector<std::int16_t> left(PACKET);
    std::vector<std::int16_t> right(PACKET);
    for (int k = 0; k < PACKETS; ++k) {
        for (int i = 0; i < PACKET; ++i) {
            left[std::size_t(i)] = std::int16_t((seed + k * 31 + i * 7) % 30000);
            right[std::size_t(i)] = std::int16_t(-((seed + k * 17 + i * 5) % 30000));
        }
        box.writePacket(left.data(), right.data());
        box.advanceWrite();
    }
}

// Seconds per refill.
double oursSeconds(eStreamMixer& mixer, ePacketsBox& box) {
    double total = 0;
    for (int r = 0; r < refillsPerSample(); ++r) {
        feed(box, r);
        // Counted in bytes, a channel of 2 * 6400 samples has halves of 12800, so 19200 and 6400
        // are the middles of the second and the first half. Alternating them makes successive
        // refills work on different halves, as the offset in memcpySeconds does.
        mixer.stream()->leftBuffer()->setPlayCursor(r % 2 ? 6400 : 19200);
        total += bench::timed([&] { refillStream(mixer); });
    }
    return total / refillsPerSample();
}

double memcpySeconds(std::vector<std::int16_t>& packets, std::vector<std::int16_t>& block,
                     std::vector<std::int16_t>& left, std::vector<std::int16_t>& right) {
    double total = 0;
    const std::size_t half = PACKETS * PACKET;
    for (int r = 0; r < refillsPerSample(); ++r) {
        // Changes the source before each copy, outside the timing; r stays below 400, well inside
        // the 12800 samples.
        packets[std::size_t(r)] = std::int16_t(r);
        std::size_t offset = r % 2 ? half : 0;
        total += bench::timed([&] {
            std::memcpy(block.data(), packets.data(), packets.size() * 2);
            std::memcpy(left.data() + offset, block.data(), half * 2);
            std::memcpy(right.data() + offset, block.data() + half, half * 2);
            benchmark::DoNotOptimize(left.data());
            benchmark::DoNotOptimize(right.data());
        });
    }
    return total / refillsPerSample();
}

constexpr bench::Unit MICROSECONDS{"us", 1e6};
bench::PairedFigure againstDeadline("one stream refill vs its 0.1 s deadline", "refill", "deadline",
                                    bench::RatioKind::TIME, 0.01, MICROSECONDS);
// Without a limit this figure is for comparison only; the goal of 1 % belongs to the deadline
// figure.
bench::PairedFigure againstMemcpy("one stream refill vs memcpy of its bytes", "refill", "memcpy",
                                  bench::RatioKind::TIME, std::nullopt, MICROSECONDS);
// The refill's share of the deadline in each pair, in per cent.
std::vector<double> theShares;

void Refill(benchmark::State& state) {
    TemporaryFolder folder;
    // The variable must be set before the device is opened. Being locals of the function, it and
    // the folder last until the device has been closed.
    ScopedEnvironment capture("QUILL_AUDIO_CAPTURE", (folder / "refill.wav").string());
    initSoundDevice(nullptr, 44100, 16, 2);
    {
        eStreamMixer mixer;
        mixer.init(32000);
        ePacketsBox box(6400, PACKET, 128);
        mixer.addSource(&box);
        std::vector<std::int16_t> packets(2 * PACKETS * PACKET, 1);
        std::vector<std::int16_t> block(packets.size());
        std::vector<std::int16_t> left(2 * PACKETS * PACKET);
        std::vector<std::int16_t> right(left.size());
        againstDeadline.clear();
        againstMemcpy.clear();
        theShares.clear();
        oursSeconds(mixer, box);
        for (auto _ : state) {
            againstMemcpy.runPair([&] { return oursSeconds(mixer, box); },
                                  [&] { return memcpySeconds(packets, block, left, right); });
            double ours = 0;
            // The peer side runs nothing and returns the 0.1 s itself, so the ratio is the share
            // of the deadline. The assignment keeps the same run's time for theShares: 50 us would
            // give 0.05 %.
            againstDeadline.runPair([&] { return ours = oursSeconds(mixer, box); }, [] { return DEADLINE; });
            theShares.push_back(100.0 * ours / DEADLINE);
        }
        againstMemcpy.setCounters(state);
    }
    stdoutOf([] { closeSoundDevice(); });
    setSoundInitialised(false);
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("Refill", bench::isSmokeRun() ? 2 : 21, Refill);
    int result = bench::runAndPrint(argc, argv, {&againstDeadline, &againstMemcpy});
    // No shares exist when the benchmark did not run, for instance when a filter left it out.
    if (!theShares.empty()) {
        bench::Spread share = bench::spreadOf(theShares);
        // This line only reports: the exit code stays the one from runAndPrint. The 1 % here
        // repeats the 0.01 given to againstDeadline, so the two must change together.
        std::printf(
            "one stream refill: %.4f %% of the 0.1 s deadline [%.4f-%.4f] (goal <= 1 %%: %s), %zu pairs\n",
            share.median, share.low, share.high, share.median <= 1.0 ? "met" : "MISSED", theShares.size());
    }
    return result;
}
