// eStreamMixer: sums one output packet of every source box into 32-bit accumulators on the
// stream thread and keeps the low 16 bits (no clipping: 32767 + 1 wraps to -32768), and carries
// the music volume with its 10-second fade-in and the switches that stop, pause and resume the
// stream. Owned by the music manager; its control runs on the main thread, mix on the stream
// thread. Without a sound device there is no stream and every operation touching it does
// nothing. The flags shared with the stream thread (active, the stop request) are atomics.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class ePacketsBox;
class eSoundStream;

// The stream thread may refill.
bool isStreamActive();
// Set by the mixer's destruction; the stream thread clears it as it ends.
bool isStreamStopRequested();
void clearStreamStopRequest();

class eStreamMixer {
public:
    static constexpr int SAMPLES = 6400; // per channel and refill
    // One whole channel buffer's samples; a refill writes the first SAMPLES (one half).
    static constexpr int HALF_SAMPLES = 12800;
    static constexpr int MAX_SOURCES = 8;

    eStreamMixer();
    eStreamMixer(const eStreamMixer&) = delete;
    eStreamMixer& operator=(const eStreamMixer&) = delete;
    // Hands the stop request to the stream thread and waits until it has ended (at once when
    // there is no thread), then destroys the stream.
    ~eStreamMixer();

    // Creates and starts the stream at the rate (25600-byte channel buffers, this mixer as the
    // thread's parameter) unless one exists; sets active.
    void init(int rate);
    // Not owned; the box must outlive the mixer or be removed first. At most MAX_SOURCES (fatal).
    void addSource(ePacketsBox* box);
    void resetSources();
    void removeFirstSource();

    // Main thread.
    void stop();
    void resume();
    void pause();
    // Every simulation sub-step: the fade and the stream volume.
    void postUpdate(float step);
    // Applied at the next postUpdate.
    void setVolume(float volume) noexcept { _volume = volume; }

    // Stream thread: one output packet of every ready, unmuted source into the accumulators, then
    // their low 16 bits into the outputs' first SAMPLES samples. The caller zeroes the accumulators.
    void mix();
    void clearAccumulators();
    const std::int16_t* outputLeft() const noexcept { return _outLeft.data(); }
    const std::int16_t* outputRight() const noexcept { return _outRight.data(); }

    eSoundStream* stream() const noexcept { return _stream.get(); }
    int rate() const noexcept { return _rate; }
    float volume() const noexcept { return _volume; }
    float fade() const noexcept { return _fade; }
    bool isPaused() const noexcept { return _paused; }

private:
    void silenceChannels();

    std::unique_ptr<eSoundStream> _stream;
    std::array<std::int32_t, SAMPLES> _accLeft{};
    std::array<std::int32_t, SAMPLES> _accRight{};
    std::array<std::int16_t, HALF_SAMPLES> _outLeft{};
    std::array<std::int16_t, HALF_SAMPLES> _outRight{};
    std::array<std::atomic<ePacketsBox*>, MAX_SOURCES> _sources{};
    std::atomic<int> _sourceCount{0};
    int _rate = 32000;
    float _fade = 0.0f;
    float _volume = 0.0f;
    bool _paused = true;
};
