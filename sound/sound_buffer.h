// Sound buffers with DirectSound's units and laws, mixed by our own offscreen mixer into 44100 Hz
// signed 16-bit stereo. A buffer holds 16-bit PCM (mono or interleaved stereo) shared with its
// duplicates; each duplicate has its own frequency (Hz), play cursor (bytes), volume
// (-10000..0) and pan (-10000..10000), both in hundredths of a decibel: the gain is
// 10^(mB/2000), -10000 is silence, a positive pan lowers the left channel by that much and a
// negative one the right. The mixer resamples by linear interpolation in 32.32 fixed point, takes
// its gains from a table indexed by mB, sums in 32 bits and clips at the output, so its output is
// the same on every machine. Buffers may be used from any thread; the mixer runs on the audio
// thread (or, in capture, on the main thread) under the same lock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

constexpr std::uint32_t MIX_RATE = 44100;
constexpr std::int32_t SILENT_MB = -10000;
constexpr std::uint32_t SOUND_STATUS_PLAYING = 1;
constexpr std::uint32_t SOUND_STATUS_LOOPING = 4;

// A waitable object a buffer signals when its play cursor passes a notification offset.
class SoundEvent {
public:
    void signal();
    // True when signalled within the time (the signal is consumed), false on time-out.
    bool wait(std::uint32_t milliseconds);

private:
    std::mutex _lock;
    std::condition_variable _signalled;
    bool _set = false;
};

class SoundBuffer {
public:
    // channels 1 or 2, 16-bit samples; the data start silent.
    SoundBuffer(int channels, std::uint32_t rate, std::uint32_t bytes);
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    // A new voice over the same data, stopped, with this buffer's format and default settings.
    std::unique_ptr<SoundBuffer> duplicate() const;

    // Copies bytes into the data from a byte offset, wrapping at the end as a lock of that range
    // would; false when the range is larger than the buffer.
    bool write(std::uint32_t offset, const void* bytes, std::uint32_t count);

    void play(bool looping);
    void stop();
    std::uint32_t status() const;
    void setVolume(std::int32_t mB);
    void setPan(std::int32_t mB);
    void setFrequency(std::uint32_t hz);
    std::int32_t volume() const;
    std::int32_t pan() const;
    std::uint32_t frequency() const;
    std::uint32_t playCursor() const;
    void setPlayCursor(std::uint32_t byteOffset);
    // Byte offsets whose passing signals the event (null clears them).
    void setNotifications(std::vector<std::uint32_t> offsets, SoundEvent* event);

    int channels() const noexcept { return _channels; }
    std::uint32_t bytes() const noexcept;

private:
    friend void mixSoundBuffers(std::int16_t*, std::uint32_t);
    SoundBuffer(const SoundBuffer& source, int);
    void mixInto(std::int32_t* sums, std::uint32_t frames);

    std::shared_ptr<std::vector<std::int16_t>> _data;
    int _channels;
    std::uint32_t _rate;
    std::int32_t _volume = 0;
    std::int32_t _pan = 0;
    std::uint32_t _status = 0;
    // Frame index in the high word, fraction in the low one.
    std::uint64_t _position = 0;
    std::vector<std::uint32_t> _notifications;
    SoundEvent* _event = nullptr;
};

// The gain of a level in mB (clamped to -10000..0) in Q15: 32768 is unity, -10000 gives 0.
std::int32_t soundGainQ15(std::int32_t mB);

// Mixes every playing buffer into frames of interleaved stereo and advances their cursors.
void mixSoundBuffers(std::int16_t* out, std::uint32_t frames);

// A further source of that mix (the streamed music), called under the mix lock for each block with
// its interleaved 32-bit sums before they are clipped. Set and removed under the lock; null removes.
using SoundMixHook = void (*)(void* context, std::int32_t* sums, std::uint32_t frames);
void setSoundMixHook(SoundMixHook hook, void* context);
// Runs step under the mix lock, so that the mix sees its changes all at once (main thread only).
void underSoundMixLock(void (*step)(void* context), void* context);

// The byte-wise CRC-32 of the audio world (reflected, generator 0x04C11DB7).
std::uint32_t audioCrc32(const void* bytes, std::size_t count, std::uint32_t crc = 0);
