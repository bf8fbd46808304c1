#include "sound/packets_box.h"

#include "platform/fatal_error.h"

#include <algorithm>
#include <cstring>
#include <thread>

ePacketsBox::ePacketsBox(int outputSize, int inputSize, int count)
    : _outputSize(outputSize), _inputSize(inputSize), _count(count) {
    if (inputSize <= 0 || outputSize % inputSize != 0)
        eErrorf("_outputPacketSize must be divided without rest by the  _inputPacketSize");
    if (count <= 0)
        eErrorf("numPackets == 0 !!");
    _samples.assign(2 * std::size_t(inputSize) * std::size_t(count), 0);
    _outLeft.assign(std::size_t(outputSize), 0);
    _outRight.assign(std::size_t(outputSize), 0);
}

ePacketsBox::~ePacketsBox() = default;

void ePacketsBox::silenceOutput() {
    std::fill(_outLeft.begin(), _outLeft.end(), 0);
    std::fill(_outRight.begin(), _outRight.end(), 0);
}

void ePacketsBox::takeOutput() {
    _takes.fetch_add(1, std::memory_order_seq_cst);
    if (_resetting.load(std::memory_order_seq_cst)) {
        // The main thread is resetting: its packets are not ours to read now.
        _takes.fetch_add(1, std::memory_order_release);
        silenceOutput();
        return;
    }
    const int need = _outputSize / _inputSize;
    // Acquire: the samples of every packet counted here were written before the count was raised.
    if (_filled.load(std::memory_order_acquire) < need) {
        _takes.fetch_add(1, std::memory_order_release);
        silenceOutput();
        return;
    }
    int read = _readIndex.load(std::memory_order_relaxed);
    const auto size = std::size_t(_inputSize);
    for (int k = 0; k < need; ++k) {
        const std::int16_t* packet = packetAt(read);
        std::memcpy(_outLeft.data() + size * std::size_t(k), packet, size * sizeof(std::int16_t));
        std::memcpy(_outRight.data() + size * std::size_t(k), packet + size, size * sizeof(std::int16_t));
        read = read + 1 == _count ? 0 : read + 1;
    }
    _readIndex.store(read, std::memory_order_release);
    _taken.fetch_add(need, std::memory_order_acq_rel);
    // Release: the producer may write these packets again only after the copies above.
    _filled.fetch_sub(need, std::memory_order_acq_rel);
    _takes.fetch_add(1, std::memory_order_release);
}

void ePacketsBox::reset() {
    _resetting.store(true, std::memory_order_seq_cst);
    // Only a take already under way is waited for (it copies one output packet): takes that
    // begin after the flag see it and leave the packets alone, so a busy taker cannot hold the
    // reset off.
    const unsigned seen = _takes.load(std::memory_order_seq_cst);
    if (seen & 1u)
        while (_takes.load(std::memory_order_seq_cst) == seen)
            std::this_thread::yield();
    std::fill(_samples.begin(), _samples.end(), 0);
    const int ready = std::min(4, _count);
    _readIndex.store(0, std::memory_order_release);
    _writeIndex.store(ready % _count, std::memory_order_release);
    _taken.store(0, std::memory_order_release);
    _written.store(0, std::memory_order_release);
    _filled.store(ready, std::memory_order_release);
    _resetting.store(false, std::memory_order_release);
}

void ePacketsBox::writePacket(const std::int16_t* left, const std::int16_t* right) {
    const auto bytes = std::size_t(_inputSize) * sizeof(std::int16_t);
    std::memcpy(writableLeft(), left, bytes);
    std::memcpy(writableRight(), right, bytes);
}

void ePacketsBox::advanceWrite() {
    const int write = _writeIndex.load(std::memory_order_relaxed);
    _writeIndex.store(write + 1 == _count ? 0 : write + 1, std::memory_order_release);
    _written.fetch_add(1, std::memory_order_acq_rel);
    // Release: the packet's samples are seen by the thread that acquires the new count.
    _filled.fetch_add(1, std::memory_order_acq_rel);
}

void ePacketsBox::clearCounters() noexcept {
    _taken.store(0, std::memory_order_release);
    _written.store(0, std::memory_order_release);
}
