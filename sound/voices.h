// Voices: each playing sound owns one VirtualSound, a buffer duplicated from its sample that
// remembers the last volume, pan and pitch it applied, so that unchanged values send nothing to
// the buffer. At most 128 voices are active at once, and at most 9 of one sample. Volumes are
// linear amplitudes turned into hundredths of a decibel; pans run from 1 (left) to -1 (right).
// The per-frame protocol marks every active voice at the start of a frame and refreshes the
// ones that no emitter touched at its end. Main thread only.
#pragma once

#include "sound/sound_buffer.h"

#include <cstdint>
#include <memory>

class eSound;
class eSample;

class VirtualSound {
public:
    static constexpr int MAX_VOICES = 128;
    static constexpr int MAX_VOICES_PER_SAMPLE = 9;

    explicit VirtualSound(eSound* owner, eSample* sample);
    ~VirtualSound();
    VirtualSound(const VirtualSound&) = delete;
    VirtualSound& operator=(const VirtualSound&) = delete;

    // Refused (silently) when already active, when 9 other voices play the sample or when all
    // slots are taken.
    void start();
    void stop();
    void pause();
    void resume();
    // False when inactive, true when paused, else true only while the buffer plays without
    // looping (a looping voice reports false).
    bool isPlaying() const;
    void setVolume(float volume);
    void setPan(float pan);
    void setPitch(float pitch);
    void set(float volume, float pan, float pitch);

    bool isActive() const noexcept { return _active; }
    bool isPaused() const noexcept { return _paused; }
    int slot() const noexcept { return _slot; }
    bool refreshPending() const noexcept { return _refreshPending; }
    void markForRefresh() noexcept { _refreshPending = true; }
    eSound* owner() const noexcept { return _owner; }
    eSample* sample() const noexcept { return _sample; }
    const SoundBuffer* buffer() const noexcept { return _buffer.get(); }

private:
    void call(const char* name, std::int32_t value);

    eSound* _owner;
    eSample* _sample;
    std::unique_ptr<SoundBuffer> _buffer;
    bool _paused = false;
    bool _active = false;
    int _slot = -1;
    float _volumeCache = -1.0f;
    float _panCache = -256.0f;
    float _pitchCache = -1.0f;
    bool _refreshPending = false;
};

// The buffer level of a linear amplitude, in hundredths of a decibel.
std::int32_t voiceVolumeLevel(float volume);

// Every value a voice sends to its buffer ("SetVolume", "SetPan", "SetFrequency", "Play",
// "Play looped", "Stop"), for the sound tool and tests; null stops it.
using VoiceCallTrace = void (*)(const char* call, std::int32_t value);
void setVoiceCallTrace(VoiceCallTrace trace);

// The factor the music manager sets for every voice's volume.
void setVoiceEffectsFactor(float factor);
float voiceEffectsFactor();
int activeVoiceCount();
void pauseAllVoices();
void resumeAllVoices();
bool voicesPaused();
// The flag alone, the voices left as they are (a level's restart clears it).
void setVoicesPausedFlag(bool paused);

void markVoicesForRefresh();
// With the current scene's time step and its second timing value.
void refreshAbandonedVoices(float step, float second);
