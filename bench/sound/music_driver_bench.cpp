// The music driver's work per frame (its update: a block read, swapped and handed over when a read
// buffer is free, then the pump into the packet box) over ten seconds of a track at 30 frames per
// second, with the stream's take of an output packet whenever one is due, beside memcpy of the same
// bytes in each frame (the bytes read, pumped and taken).
#include "bench/support/paired_runs.h"

#include "sound/music_driver.h"
#include "sound/packets_box.h"
#include "sound/tests/music_samples.h"
#include "testing/media_folder.h"
#include "testing/output_capture.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int FRAMES = 300;
constexpr double SAMPLES_PER_FRAME = 32000.0 / 30.0;

// The bytes moved in each frame of the last run.
std::vector<std::size_t> theFrameBytes(FRAMES);

// Ten seconds of frames, each: the stream's take when one is due, then the driver's update. The
// take is timed with the update: the peer copies its bytes as well.
double oursSeconds(eMusicDriver& driver) {
    ePacketsBox& box = driver.output().box();
    double due = 0.0;
    const double seconds = bench::timed([&] {
        for (int frame = 0; frame < FRAMES; ++frame) {
            for (due += SAMPLES_PER_FRAME; due >= box.outputSize(); due -= box.outputSize())
                if (box.filled() >= box.outputSize() / box.inputSize())
                    box.takeOutput();
            driver.update();
            benchmark::DoNotOptimize(box.outputLeft());
        }
    });
    return seconds;
}

// Counts what one run moves: read, pumped and taken bytes per frame (not timed).
void countBytes(eMusicDriver& driver) {
    ePacketsBox& box = driver.output().box();
    double due = 0.0;
    for (int frame = 0; frame < FRAMES; ++frame) {
        std::size_t bytes = 0;
        for (due += SAMPLES_PER_FRAME; due >= box.outputSize(); due -= box.outputSize())
            if (box.filled() >= box.outputSize() / box.inputSize()) {
                box.takeOutput();
                bytes += std::size_t(box.outputSize()) * 4;
            }
        const int blocks = driver.blocksRead();
        const int written = box.written();
        driver.update();
        bytes += std::size_t(driver.blocksRead() - blocks) * eMusicDriver::AUDIO_BYTES +
                 std::size_t(box.written() - written) * std::size_t(box.inputSize()) * 4;
        theFrameBytes[std::size_t(frame)] = bytes;
    }
}

double memcpySeconds(const std::vector<std::uint8_t>& from, std::vector<std::uint8_t>& to) {
    return bench::timed([&] {
        for (int frame = 0; frame < FRAMES; ++frame) {
            std::memcpy(to.data(), from.data(), theFrameBytes[std::size_t(frame)]);
            benchmark::DoNotOptimize(to.data());
        }
    });
}

constexpr bench::Unit MICROSECONDS{"us", 1e6};
bench::PairedFigure againstMemcpy("ten seconds of music driver frames vs memcpy of their bytes", "driver",
                                  "memcpy", bench::RatioKind::TIME, 3.0, MICROSECONDS);

void Frames(benchmark::State& state) {
    MediaFolder folder;
    folder.put("music/wii/bench.raw", music_samples::toneTrack(40 * music_samples::AUDIO_BYTES, 440.0));
    std::vector<std::uint8_t> from(8 * music_samples::AUDIO_BYTES, 1);
    std::vector<std::uint8_t> to(from.size());
    {
        eMusicDriver driver;
        driver.addTrack("bench");
        auto play = [&] {
            stdoutOf([&] {
                driver.rewindAll();
                driver.play(0);
            });
        };
        play();
        countBytes(driver);
        againstMemcpy.clear();
        for (auto _ : state) {
            againstMemcpy.runPair(
                [&] {
                    play();
                    return oursSeconds(driver);
                },
                [&] { return memcpySeconds(from, to); });
        }
        againstMemcpy.setCounters(state);
        driver.stop();
    }
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("Frames", bench::isSmokeRun() ? 2 : 21, Frames);
    return bench::runAndPrint(argc, argv, {&againstMemcpy});
}
