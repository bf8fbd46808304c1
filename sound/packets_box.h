// ePacketsBox: a single-producer, single-consumer ring of small stereo packets between the main
// thread (the music driver's output fills a few packets per update) and the stream thread, which
// takes one large output packet per refill. The samples are copied plainly; the producer publishes
// a packet by raising filled with release, the consumer gives packets back by lowering it with
// release, and each side acquires it before touching a packet, so neither sees a half-written one.
// A reset from the main thread is kept apart from a take in progress by a two-flag handshake: the
// reset waits out a take that has begun (one output packet's copy), and a take that meets a reset
// gives silence. The stream thread never waits. An underrun is not an error: takeOutput then gives
// silence and takes nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

class ePacketsBox {
public:
    // outputSize must be a multiple of inputSize and count at least 1 (fatal otherwise).
    ePacketsBox(int outputSize, int inputSize, int count);
    ePacketsBox(const ePacketsBox&) = delete;
    ePacketsBox& operator=(const ePacketsBox&) = delete;
    ~ePacketsBox();

    int outputSize() const noexcept { return _outputSize; }
    int inputSize() const noexcept { return _inputSize; }
    int count() const noexcept { return _count; }

    // Stream thread. The output packet's left and right halves (outputSize samples each), filled
    // from outputSize / inputSize packets in ring order, or silence while fewer are ready. The
    // pointers stay valid for the box's life and change only at the next takeOutput.
    void takeOutput();
    const std::int16_t* outputLeft() const noexcept { return _outLeft.data(); }
    const std::int16_t* outputRight() const noexcept { return _outRight.data(); }

    // Main thread. Zeroes every packet and leaves four silent packets ready before the next one
    // written; the counters restart at 0.
    void reset();
    // Main thread. Copies inputSize samples of each channel into the packet at the write index.
    void writePacket(const std::int16_t* left, const std::int16_t* right);
    // Main thread, while a packet is free (filled below count): the packet at the write index, to
    // be written in place (inputSize samples of each channel) before advanceWrite publishes it.
    std::int16_t* writableLeft() noexcept { return packetAt(_writeIndex.load(std::memory_order_relaxed)); }
    std::int16_t* writableRight() noexcept { return writableLeft() + _inputSize; }
    // Main thread: publishes the packet at the write index.
    void advanceWrite();
    int writeIndex() const noexcept { return _writeIndex.load(std::memory_order_acquire); }
    int readIndex() const noexcept { return _readIndex.load(std::memory_order_acquire); }
    // Packets written and not yet taken.
    int filled() const noexcept { return _filled.load(std::memory_order_acquire); }

    // The mixer skips a muted box.
    bool isMuted() const noexcept { return _muted.load(std::memory_order_acquire); }
    void setMuted(bool muted) noexcept { _muted.store(muted, std::memory_order_release); }

    // Running counts of packets taken by the mixer and written by the producer.
    int taken() const noexcept { return _taken.load(std::memory_order_acquire); }
    int written() const noexcept { return _written.load(std::memory_order_acquire); }
    void clearCounters() noexcept;

private:
    // Packet p's left samples at [2 p inputSize, (2 p + 1) inputSize), its right ones after them.
    std::int16_t* packetAt(int index) noexcept {
        return _samples.data() + 2 * std::size_t(_inputSize) * std::size_t(index);
    }
    void silenceOutput();

    int _outputSize;
    int _inputSize;
    int _count;
    std::vector<std::int16_t> _samples;
    std::vector<std::int16_t> _outLeft;
    std::vector<std::int16_t> _outRight;
    std::atomic<int> _writeIndex{0};
    std::atomic<int> _readIndex{0};
    std::atomic<int> _filled{0};
    std::atomic<bool> _muted{false};
    std::atomic<int> _taken{0};
    std::atomic<int> _written{0};
    // The reset handshake (sequentially consistent: a take counts itself in, the reset raises its
    // flag, then each reads the other's).
    std::atomic<unsigned> _takes{0}; // odd while a take is under way
    std::atomic<bool> _resetting{false};
};
