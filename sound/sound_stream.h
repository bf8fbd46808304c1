// eSoundStream: the streamed music's output, two mono channel buffers (left panned fully left,
// right fully right), each a ring of two halves; the left one signals the stream event in the
// middle of each half, and the refill thread writes the mixer's next 6400 samples per channel
// into the half that is not playing. The main thread creates, starts, stops and sets the volume;
// the thread only refills. Without a sound device there are no buffers, event or thread and every
// operation does nothing. The buffers are heard through the device's mix (and its capture); with
// the silent driver the frame step moves them instead.
// Time scale, maximum time scale and the exiting flag come through hooks the shell installs.
#pragma once

#include "sound/sound_stream_buffers.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <semaphore>
#include <thread>

class eStreamMixer;

// Installed at start-up by the application shell; all may be null (1.0, 16.0, not exiting).
// The first two are read on the main thread only; exiting may be read on any thread.
struct eStreamHooks {
    float (*timeScale)() = nullptr;
    float (*maxTimeScale)() = nullptr;
    bool (*exiting)() = nullptr;
};
void setStreamHooks(const eStreamHooks& hooks);
// Main thread: takes the frequency factor the stream's next write applies (the time scale while
// the maximum time scale is 4.0, the cutscene's value, else 1.0). The mixer calls it in postUpdate.
void publishStreamTimeScale();
float publishedStreamTimeScale();

// The global that holds the stream event while a stream with a device exists.
std::binary_semaphore*& streamEventHolder();
// Posts the refill thread's event unless one is pending (a stop request wakes the thread so).
void wakeSoundStreamThread();

class eSoundStream {
public:
    using ThreadFunction = void (*)(void* parameter);
    static constexpr int SIZE = 25600;
    static constexpr int HALF = 12800;

    // Without a device: only the fields. Otherwise the buffers (silent), the event, the two
    // notifications at size / 4 and 3 size / 4 of the left buffer, and the thread running thread
    // (parameter), raised to the highest priority when the system allows it.
    eSoundStream(int size, ThreadFunction thread, std::binary_semaphore** eventHolder, void* parameter,
                 int rate);
    eSoundStream(const eSoundStream&) = delete;
    eSoundStream& operator=(const eSoundStream&) = delete;
    // The thread has ended before (the mixer's stop request); joins it and releases the buffers.
    ~eSoundStream();

    void start();
    void stop();
    // Linear amplitude; 0.0001 or less draws its level from the shared generator (main thread).
    void setVolume(float volume);
    // Applies the published frequency factor when it changed, then copies bytes into the chosen
    // buffer at offset; past the end is fatal "(size + offset > length)".
    void write(const void* data, int offset, int bytes, bool left);
    // The left buffer's play cursor in bytes; 0 without a device.
    int getPlayPosition() const;

    bool hasDevice() const noexcept { return _left != nullptr; }
    bool hasThread() const noexcept { return _thread.joinable(); }
    bool isPlaying() const noexcept { return _playing.load(std::memory_order_acquire); }
    int size() const noexcept { return _size; }
    int rate() const noexcept { return _rate; }
    float frequencyFactor() const noexcept { return _factor.load(std::memory_order_acquire); }
    eStreamChannelBuffer* leftBuffer() const noexcept { return _left.get(); }
    eStreamChannelBuffer* rightBuffer() const noexcept { return _right.get(); }

    // The device's mix: adds both buffers, moved by frames at outputRate, to interleaved sums.
    void mixInto(std::int32_t* sums, std::uint32_t frames, std::uint32_t outputRate);

private:
    void signalEvent();

    int _size;
    int _rate;
    std::unique_ptr<eStreamChannelBuffer> _left;
    std::unique_ptr<eStreamChannelBuffer> _right;
    std::unique_ptr<std::binary_semaphore> _event;
    std::binary_semaphore** _eventHolder;
    std::thread _thread;
    std::atomic<float> _factor{0.0f};
    std::atomic<bool> _playing{false};
    // Set in capture: the pull waits at each notification until the thread has handled it.
    bool _waitForRefill = false;
    // The output is silent: the frame step moves the stream, never the driver's thread.
    bool _framePulled = false;
};

// The refill thread's body; parameter: the eStreamMixer. Waits for the event; with the stop
// request set after a wait (the request posts the event), clears it and ends.
void soundStreamThread(void* mixer);
// Zeroes the accumulators, mixes and writes both channels into the half not playing.
void refillStream(eStreamMixer& mixer);
// Refill threads started since the program began (none without a device or music).
int soundStreamThreadsStarted();
