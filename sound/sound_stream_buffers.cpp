/*
 * Stores one channel's samples and the cursor that advance moves through them. Writers address the
 * ring in bytes while the samples are held as whole 16-bit atomics, so write has to split and
 * merge at odd edges.
 */
#include "sound/sound_stream_buffers.h"

#include <algorithm>
#include <cstring>

eStreamChannelBuffer::eStreamChannelBuffer(std::uint32_t bytes, std::uint32_t frequency)
    : _bytes(bytes & ~1u), _samples(std::make_unique<std::atomic<std::int16_t>[]>(_bytes / 2)),
      _frequency(frequency) {
    for (std::uint32_t i = 0; i < _bytes / 2; ++i)
        _samples[i].store(0, std::memory_order_relaxed);
}

// A range past the end changes nothing. Offset 3 with 4 bytes sets the high byte of sample 1, all
// of sample 2 and the low byte of sample 3.
bool eStreamChannelBuffer::write(std::uint32_t offset, const void* data, std::uint32_t bytes) {
    if (std::uint64_t(offset) + bytes > _bytes)
        return false;
    // The buffer holds whole samples; an odd offset or count writes the bytes it covers.
    const auto* in = static_cast<const std::uint8_t*>(data);
    std::uint32_t at = offset;
    std::uint32_t end = offset + bytes;
    while (at < end) {
        std::uint32_t index = at / 2;
        if (at % 2 == 0 && at + 1 < end) {
            std::int16_t value;
            std::memcpy(&value, in + (at - offset), 2);
            _samples[index].store(value, std::memory_order_relaxed);
            at += 2;
            continue;
        }
        auto value = std::uint16_t(_samples[index].load(std::memory_order_relaxed));
        std::uint8_t byte = in[at - offset];
        value = at % 2 == 0 ? std::uint16_t((value & 0xFF00u) | byte)
                            : std::uint16_t((value & 0xFFu) | byte << 8);
        _samples[index].store(std::int16_t(value), std::memory_order_relaxed);
        ++at;
    }
    return true;
}

std::int16_t eStreamChannelBuffer::sample(std::uint32_t index) const noexcept {
    return index < _bytes / 2 ? _samples[index].load(std::memory_order_relaxed) : std::int16_t(0);
}

std::uint32_t eStreamChannelBuffer::playCursor() const noexcept {
    return std::uint32_t(_position.load(std::memory_order_relaxed) >> 32);
}

void eStreamChannelBuffer::setPlayCursor(std::uint32_t byteOffset) noexcept {
    // Wraps over the size and drops the fraction: 25605 in a ring of 25600 becomes 5. The test
    // avoids dividing by zero for an empty buffer.
    std::uint64_t at = _bytes ? byteOffset % _bytes : 0;
    _position.store(at << 32, std::memory_order_relaxed);
}

void eStreamChannelBuffer::setVolume(std::int32_t mB) noexcept {
    _volume.store(std::clamp(mB, -10000, 0), std::memory_order_relaxed);
}

void eStreamChannelBuffer::setNotifications(std::vector<std::uint32_t> offsets,
                                            std::binary_semaphore* event) {
    // Without an event the offsets are dropped. The event is only kept here; advance reports
    // through its callback.
    _notifications = event ? std::move(offsets) : std::vector<std::uint32_t>{};
    _event = event;
}
