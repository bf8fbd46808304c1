// eStreamChannelBuffer: the stand-in for one notifying channel buffer of the sound stream: 16-bit
// mono samples in a ring of bytes, a virtual play cursor that the device's mix moves at the
// buffer's frequency (samples per second) and wraps over the size, and a waitable object
// signalled when the cursor passes a notification offset. Samples are relaxed atomics and the
// settings atomics: the main thread, the refill thread and the audio callback share them without
// a lock. The cursor is kept in bytes (a start at byte 5 stays 5); reads align down to the sample.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <semaphore>
#include <vector>

class eStreamChannelBuffer {
public:
    eStreamChannelBuffer(std::uint32_t bytes, std::uint32_t frequency);

    std::uint32_t size() const noexcept { return _bytes; }
    // Copies bytes from the offset; false when the range runs past the end.
    bool write(std::uint32_t offset, const void* data, std::uint32_t bytes);
    std::int16_t sample(std::uint32_t index) const noexcept;

    void play() noexcept { _playing.store(true, std::memory_order_release); }
    void stop() noexcept { _playing.store(false, std::memory_order_release); }
    bool isPlaying() const noexcept { return _playing.load(std::memory_order_acquire); }
    std::uint32_t playCursor() const noexcept;
    void setPlayCursor(std::uint32_t byteOffset) noexcept;
    // Hundredths of a decibel, -10000..0 (clamped).
    void setVolume(std::int32_t mB) noexcept;
    std::int32_t volume() const noexcept { return _volume.load(std::memory_order_relaxed); }
    // -10000 (left only) .. 10000 (right only).
    void setPan(std::int32_t mB) noexcept { _pan.store(mB, std::memory_order_relaxed); }
    std::int32_t pan() const noexcept { return _pan.load(std::memory_order_relaxed); }
    void setFrequency(std::uint32_t hz) noexcept { _frequency.store(hz, std::memory_order_relaxed); }
    std::uint32_t frequency() const noexcept { return _frequency.load(std::memory_order_relaxed); }
    // Offsets whose passing releases the event (none: no notifications). Set before playing.
    void setNotifications(std::vector<std::uint32_t> offsets, std::binary_semaphore* event);

    // The device's mix: moves the cursor by frames at outputRate and returns the sample under the
    // cursor before each step in samples[0..frames); onNotify runs each time an offset is passed.
    template <class Notify>
    void advance(std::uint32_t frames, std::uint32_t outputRate, std::int16_t* samples, Notify&& onNotify);

private:
    std::uint32_t _bytes;
    std::unique_ptr<std::atomic<std::int16_t>[]> _samples;
    // Bytes in the high word, the fraction in the low one.
    std::atomic<std::uint64_t> _position{0};
    std::atomic<std::int32_t> _volume{0};
    std::atomic<std::int32_t> _pan{0};
    std::atomic<std::uint32_t> _frequency;
    std::atomic<bool> _playing{false};
    std::vector<std::uint32_t> _notifications;
    std::binary_semaphore* _event = nullptr;

public:
    std::binary_semaphore* event() const noexcept { return _event; }
    const std::vector<std::uint32_t>& notifications() const noexcept { return _notifications; }
};

template <class Notify>
void eStreamChannelBuffer::advance(std::uint32_t frames, std::uint32_t outputRate, std::int16_t* samples,
                                   Notify&& onNotify) {
    const std::uint64_t end = std::uint64_t(_bytes) << 32;
    const std::uint64_t step = (std::uint64_t(frequency()) * 2 << 32) / outputRate;
    std::uint64_t position = _position.load(std::memory_order_relaxed);
    for (std::uint32_t i = 0; i < frames; ++i) {
        samples[i] = sample(std::uint32_t(position >> 32) / 2);
        std::uint64_t next = position + step;
        bool wrapped = next >= end;
        if (wrapped)
            next %= end;
        auto from = std::uint32_t(position >> 32);
        auto to = std::uint32_t(next >> 32);
        position = next;
        _position.store(position, std::memory_order_relaxed);
        for (std::uint32_t offset : _notifications)
            if (wrapped ? (offset > from || offset <= to) : (offset > from && offset <= to))
                onNotify();
    }
}
