// The music driver's work per frame (its update: a block read, swapped and handed over when a read
// buffer is free, then the pump into the packet box) over ten seconds of a track at 30 frames per
// second, with the stream's take of an output packet whenever one is due.
//
// The peer does the same work by hand, with nothing but plain calls: it reads the same file, kept
// open, with one pread per block into two block buffers; it copies each pumped packet's 256 samples
// per channel from there into a ring of packets of the box's shape, swapping the bytes from the
// file's big-endian order as the driver must; and it copies each output packet taken from the ring
// into the two halves of an output buffer. Each frame does what the driver's frame did in a counted
// run (blocks read, packets pumped, output packets taken) in the same order. After every pair the
// peer's last output packet must equal the driver's and the bytes both moved must agree, or the
// benchmark fails: the two sides move the same bytes.
#include "bench/support/paired_runs.h"

#include "sound/music_driver.h"
#include "sound/packets_box.h"
#include "sound/stream_output.h"
#include "sound/tests/music_samples.h"
#include "testing/media_folder.h"
#include "testing/output_capture.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int FRAMES = 300;
constexpr double SAMPLES_PER_FRAME = 32000.0 / 30.0;
constexpr int PACKET_SAMPLES = eStreamOutputWin32::INPUT_SIZE;
constexpr int PACKETS = eStreamOutputWin32::PACKETS;
constexpr int OUTPUT_SAMPLES = eStreamOutputWin32::OUTPUT_SIZE;
constexpr int PACKETS_PER_TAKE = OUTPUT_SAMPLES / PACKET_SAMPLES;
constexpr int PACKETS_PER_BLOCK = eMusicDriver::CHANNEL_BYTES / (2 * PACKET_SAMPLES);

// What one frame of the driver's counted run did.
struct FrameWork {
    int takes = 0;  // output packets taken
    int blocks = 0; // blocks read
    int pumped = 0; // packets written into the box
};
std::vector<FrameWork> theFrames(FRAMES);

// Bytes moved over a run, counted the same way on both sides: read, pumped and taken.
std::size_t movedBytes(int blocks, int pumped, int takes) {
    return std::size_t(blocks) * eMusicDriver::AUDIO_BYTES + std::size_t(pumped) * PACKET_SAMPLES * 4 +
           std::size_t(takes) * OUTPUT_SAMPLES * 4;
}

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

// Counts what each frame of one run does (not timed); returns the bytes moved.
std::size_t countFrames(eMusicDriver& driver) {
    ePacketsBox& box = driver.output().box();
    double due = 0.0;
    int takes = 0;
    for (int frame = 0; frame < FRAMES; ++frame) {
        FrameWork& work = theFrames[std::size_t(frame)];
        work = FrameWork();
        for (due += SAMPLES_PER_FRAME; due >= box.outputSize(); due -= box.outputSize())
            if (box.filled() >= box.outputSize() / box.inputSize()) {
                box.takeOutput();
                ++work.takes;
            }
        const int blocks = driver.blocksRead();
        const int written = box.written();
        driver.update();
        work.blocks = driver.blocksRead() - blocks;
        work.pumped = box.written() - written;
        takes += work.takes;
    }
    return movedBytes(driver.blocksRead(), box.written(), takes);
}

// Big-endian 16-bit samples into the machine's order, four a word.
void copySwapped(std::int16_t* to, const std::uint8_t* from, int samples) {
    constexpr std::uint64_t LOW = 0x00ff00ff00ff00ffull;
    auto* out = reinterpret_cast<std::uint8_t*>(to);
    for (int i = 0; i < 2 * samples; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, from + i, 8);
        word = (word & LOW) << 8 | (word >> 8 & LOW);
        std::memcpy(out + i, &word, 8);
    }
}

// The peer: pread, then memcpy with the swap, then memcpy.
class PlainCopies {
public:
    explicit PlainCopies(const std::string& path)
        : _file(::open(path.c_str(), O_RDONLY | O_CLOEXEC)),
          _size(_file >= 0 ? lseek(_file, 0, SEEK_END) : 0), _blocks(2 * eMusicDriver::AUDIO_BYTES),
          _ring(std::size_t(PACKETS) * PACKET_SAMPLES * 2), _left(OUTPUT_SAMPLES), _right(OUTPUT_SAMPLES) {}
    ~PlainCopies() {
        if (_file >= 0)
            ::close(_file);
    }
    PlainCopies(const PlainCopies&) = delete;
    PlainCopies& operator=(const PlainCopies&) = delete;

    bool isOpen() const { return _file >= 0 && _size > 0; }

    // As the driver starts a track: the ring holds four silent packets, the file is read from 0.
    void restart() {
        std::fill(_ring.begin(), _ring.end(), 0);
        _readPacket = 0;
        _writePacket = 4;
        _offset = 0;
        _blocksRead = _packetsPumped = _takes = 0;
    }

    double seconds() {
        return bench::timed([&] {
            for (const FrameWork& work : theFrames) {
                for (int k = 0; k < work.takes; ++k)
                    take();
                for (int k = 0; k < work.blocks; ++k)
                    readBlock();
                for (int k = 0; k < work.pumped; ++k)
                    pump();
                benchmark::DoNotOptimize(_left.data());
            }
        });
    }

    std::size_t moved() const { return movedBytes(_blocksRead, _packetsPumped, _takes); }
    const std::int16_t* left() const { return _left.data(); }
    const std::int16_t* right() const { return _right.data(); }

private:
    void readBlock() {
        const int n = int(std::min<off_t>(eMusicDriver::AUDIO_BYTES, _size - _offset));
        std::uint8_t* block = _blocks.data() + std::size_t(_blocksRead % 2) * eMusicDriver::AUDIO_BYTES;
        if (pread(_file, block, std::size_t(n), _offset) != n)
            std::fprintf(stderr, "the peer's read failed\n");
        _offset = _offset + n == _size ? 0 : _offset + n;
        ++_blocksRead;
    }

    void pump() {
        const int block = _packetsPumped / PACKETS_PER_BLOCK;
        const int at = (_packetsPumped % PACKETS_PER_BLOCK) * PACKET_SAMPLES * 2;
        const std::uint8_t* from = _blocks.data() + std::size_t(block % 2) * eMusicDriver::AUDIO_BYTES + at;
        std::int16_t* packet = _ring.data() + std::size_t(_writePacket) * PACKET_SAMPLES * 2;
        copySwapped(packet, from, PACKET_SAMPLES);
        copySwapped(packet + PACKET_SAMPLES, from + eMusicDriver::CHANNEL_BYTES, PACKET_SAMPLES);
        _writePacket = (_writePacket + 1) % PACKETS;
        ++_packetsPumped;
    }

    void take() {
        for (int k = 0; k < PACKETS_PER_TAKE; ++k) {
            const std::int16_t* packet = _ring.data() + std::size_t(_readPacket) * PACKET_SAMPLES * 2;
            std::memcpy(_left.data() + k * PACKET_SAMPLES, packet, PACKET_SAMPLES * 2);
            std::memcpy(_right.data() + k * PACKET_SAMPLES, packet + PACKET_SAMPLES, PACKET_SAMPLES * 2);
            _readPacket = (_readPacket + 1) % PACKETS;
        }
        ++_takes;
    }

    int _file;
    off_t _size;
    off_t _offset = 0;
    std::vector<std::uint8_t> _blocks;
    std::vector<std::int16_t> _ring;
    std::vector<std::int16_t> _left;
    std::vector<std::int16_t> _right;
    int _readPacket = 0;
    int _writePacket = 4;
    int _blocksRead = 0;
    int _packetsPumped = 0;
    int _takes = 0;
};

constexpr bench::Unit MICROSECONDS{"us", 1e6};
bench::PairedFigure
    againstPlainCopies("ten seconds of music driver frames vs pread and memcpy of their bytes", "driver",
                       "plain copies", bench::RatioKind::TIME, 3.0, MICROSECONDS);

void Frames(benchmark::State& state) {
    MediaFolder folder;
    const std::string path =
        folder.put("music/wii/bench.raw", music_samples::toneTrack(40 * music_samples::AUDIO_BYTES, 440.0));
    PlainCopies peer(path);
    if (!peer.isOpen()) {
        state.SkipWithError("the track cannot be opened");
        return;
    }
    eMusicDriver driver;
    driver.addTrack("bench");
    auto play = [&] {
        stdoutOf([&] {
            driver.rewindAll();
            driver.play(0);
        });
    };
    play();
    const std::size_t counted = countFrames(driver);
    againstPlainCopies.clear();
    for (auto _ : state) {
        againstPlainCopies.runPair(
            [&] {
                play();
                return oursSeconds(driver);
            },
            [&] {
                peer.restart();
                return peer.seconds();
            });
        const ePacketsBox& box = driver.output().box();
        const auto bytes = std::size_t(OUTPUT_SAMPLES) * 2;
        if (peer.moved() != counted || std::memcmp(peer.left(), box.outputLeft(), bytes) != 0 ||
            std::memcmp(peer.right(), box.outputRight(), bytes) != 0) {
            state.SkipWithError("the peer did not move the driver's bytes");
            break;
        }
    }
    againstPlainCopies.setCounters(state);
    driver.stop();
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("Frames", bench::isSmokeRun() ? 2 : 21, Frames);
    return bench::runAndPrint(argc, argv, {&againstPlainCopies});
}
