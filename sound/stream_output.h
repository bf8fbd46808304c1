// The producer side of streamed music: eIStreamOutputClient delivers samples (the music driver)
// and eStreamOutputWin32 cuts them into the packets of its box, which the stream mixer drains on
// the stream thread. The box is sized for the driver: 128 packets of 256 samples per channel, an
// output packet of 6400. Main thread only. The mixer and the re-application of the master music
// volume are reached through what the music manager installs (both may be absent).
#pragma once

#include "sound/packets_box.h"

#include <cstdint>

class eStreamMixer;

class eIStreamOutputClient {
public:
    // Fills bytes of each channel (16-bit samples); false when nothing can be delivered now.
    virtual bool fill(std::int16_t* left, std::int16_t* right, int bytes) = 0;

protected:
    ~eIStreamOutputClient() = default;
};

class eStreamOutputWin32 {
public:
    static constexpr int OUTPUT_SIZE = 6400;
    static constexpr int INPUT_SIZE = 256;
    static constexpr int PACKETS = 128;

    explicit eStreamOutputWin32(eIStreamOutputClient* client);

    ePacketsBox& box() noexcept { return _box; }
    const ePacketsBox& box() const noexcept { return _box; }

    // Asks the client for about an eighth of the free packets (at least one while any is free),
    // stopping at its first refusal.
    void pump();
    // Re-applies the master music volume and mutes the box.
    void mute();
    // Resets the box first when clear is set; re-applies the master music volume; unmutes.
    void unmute(bool clear);
    // A track's first block is in: the counters restart, the volume is re-applied and the mixer
    // is stopped and resumed (its buffers go silent).
    void resetForFirstBlock();
    // Reach an output operation that does nothing: the music volume is the mixer's.
    void setVolume(float) {}
    void setBaseVolume(float) {}

    // Not owned; null for none.
    void setMixer(eStreamMixer* mixer) noexcept { _mixer = mixer; }
    eStreamMixer* mixer() const noexcept { return _mixer; }
    using VolumeHook = void (*)();
    // Called where the master music volume is re-applied; null for none.
    void setMusicVolumeHook(VolumeHook hook) noexcept { _volumeHook = hook; }

private:
    void reapplyVolume();

    eIStreamOutputClient* _client;
    ePacketsBox _box{OUTPUT_SIZE, INPUT_SIZE, PACKETS};
    eStreamMixer* _mixer = nullptr;
    VolumeHook _volumeHook = nullptr;
};
