#include "sound/packets_box.h"

#include "platform/fatal_error.h"

#include <algorithm>

ePacketsBox::ePacketsBox(int outputSize, int inputSize, int count)
    : _outputSize(outputSize), _inputSize(inputSize), _count(count) {
    if (inputSize <= 0 || outputSize % inputSize != 0)
        eErrorf("_outputPacketSize must be divided without rest by the  _inputPacketSize");
    if (count <= 0)
        eErrorf("numPackets == 0 !!");
    std::size_t samples = 2 * std::size_t(inputSize) * std::size_t(count);
    _samples = std::make_unique<std::atomic<std::int16_t>[]>(samples);
    for (std::size_t i = 0; i < samples; ++i)
        _samples[i].store(0, std::memory_order_relaxed);
    _outLeft.assign(std::size_t(outputSize), 0);
    _outRight.assign(std::size_t(outputSize), 0);
}

ePacketsBox::~ePacketsBox() = default;

void ePacketsBox::takeOutput() {
    const int need = _outputSize / _inputSize;
    int filled = _filled.load(std::memory_order_acquire);
    if (filled < need) {
        std::fill(_outLeft.begin(), _outLeft.end(), 0);
        std::fill(_outRight.begin(), _outRight.end(), 0);
        return;
    }
    int read = _readIndex.load(std::memory_order_acquire);
    const auto size = std::size_t(_inputSize);
    for (int k = 0; k < need; ++k) {
        const std::atomic<std::int16_t>* packet = &_samples[2 * size * std::size_t(read)];
        std::int16_t* left = _outLeft.data() + size * std::size_t(k);
        std::int16_t* right = _outRight.data() + size * std::size_t(k);
        for (std::size_t i = 0; i < size; ++i) {
            left[i] = packet[i].load(std::memory_order_relaxed);
            right[i] = packet[size + i].load(std::memory_order_relaxed);
        }
        read = (read + 1) % _count;
        _readIndex.store(read, std::memory_order_release);
        _taken.fetch_add(1, std::memory_order_acq_rel);
        // A reset from the main thread during this take may leave fewer packets than were
        // counted: the take stops there rather than drive the count below zero.
        if (_filled.fetch_sub(1, std::memory_order_acq_rel) <= 0) {
            _filled.fetch_add(1, std::memory_order_acq_rel);
            return;
        }
    }
}

void ePacketsBox::reset() {
    std::size_t samples = 2 * std::size_t(_inputSize) * std::size_t(_count);
    for (std::size_t i = 0; i < samples; ++i)
        _samples[i].store(0, std::memory_order_relaxed);
    const int ready = std::min(4, _count);
    _readIndex.store(0, std::memory_order_release);
    _writeIndex.store(ready % _count, std::memory_order_release);
    _taken.store(0, std::memory_order_release);
    _written.store(0, std::memory_order_release);
    _filled.store(ready, std::memory_order_release);
}

void ePacketsBox::writePacket(const std::int16_t* left, const std::int16_t* right) {
    const auto size = std::size_t(_inputSize);
    std::atomic<std::int16_t>* packet = &_samples[2 * size * std::size_t(writeIndex())];
    for (std::size_t i = 0; i < size; ++i) {
        packet[i].store(left[i], std::memory_order_relaxed);
        packet[size + i].store(right[i], std::memory_order_relaxed);
    }
}

void ePacketsBox::advanceWrite() {
    _writeIndex.store((writeIndex() + 1) % _count, std::memory_order_release);
    _written.fetch_add(1, std::memory_order_acq_rel);
    // Release: the packet's samples are seen by the thread that acquires the new count.
    _filled.fetch_add(1, std::memory_order_acq_rel);
}

void ePacketsBox::clearCounters() noexcept {
    _taken.store(0, std::memory_order_release);
    _written.store(0, std::memory_order_release);
}
