// A sound playing at a place: one sample started by one emitter, with its own volume, pitch and
// pan and an optional callback through which a gadget follows it. Each sound owns one voice;
// the null sound has none and is what play operations give while there is no device. Callbacks:
// the speech callback eases the volume towards its target and stops the sound once it falls
// silent; the not-looped callback tells its gadget when the sound has finished. Main thread only.
#pragma once

#include "lang/object.h"
#include "lang/ref.h"

#include <cstdint>

class Archive;
class eSample;
class eSndEmiter;
class eNode;
class eScene;
class eSound;
struct eSoundKey;
class VirtualSound;

class eSoundCallback : public eRefCounter {
    E_CLASS(eSoundCallback)

    // Whether the sound may keep playing.
    virtual bool onUpdate(eSound* sound, eScene* scene, float step, float second);
    // The sound is being destroyed.
    virtual void onRelease(eSound* sound);
    // The emitter played it once.
    virtual void onStart(eSound* sound);
};

class eSpeechSoundCallback : public eSoundCallback {
    E_CLASS(eSpeechSoundCallback)

    bool onUpdate(eSound* sound, eScene* scene, float step, float second) override;
    void onRelease(eSound* sound) override;
    void onStart(eSound* sound) override;

    float targetVolume = 1.0f;
    float currentVolume = 1.0f;
    bool playing = false;
};

class eNotLoopedSoundCallback : public eSoundCallback {
    E_CLASS(eNotLoopedSoundCallback)

    static constexpr int IDLE = 0;
    static constexpr int PLAYING = 1;
    static constexpr int FINISHED = 2;

    eNotLoopedSoundCallback();
    bool onUpdate(eSound* sound, eScene* scene, float step, float second) override;
    void onRelease(eSound* sound) override;

    int state = IDLE;
};

// Set while a not-looped callback's sound updates, cleared when one is released.
bool notLoopedCallbackActive();
// The sound gadgets set it when a sound with such a callback starts and clear it on restart.
void setNotLoopedCallbackActive(bool on);

class eSound : public eRefCounter {
public:
    // A sound of a track key, which the emitter compares when the key's sample loops.
    eSound(eSample* sample, const eSoundKey* key, eSndEmiter* emitter);
    eSound(eSample* sample, eSndEmiter* emitter, eSoundCallback* callback);
    ~eSound() override;

    // The one sound without a voice.
    static eSound& nullSound();

    void setVolume(float volume) noexcept { _volume = volume; }
    void setPitch(float pitch) noexcept { _pitch = pitch; }
    void setPanOffset(float offset) noexcept { _panOffset = offset; }
    bool isLooped() const;
    // Starts the voice once; nothing without a device.
    void startVoice();
    // Stops the voice; a one-shot is then finished. Nothing without a device.
    void stopVoice();
    void markFinished() noexcept { _finished = true; }
    // The emitter let the sound go (restart, destruction): nothing computes it any more.
    void forgetEmitter() noexcept { _emitter = nullptr; }
    // The voice's values: attenuation x gain x volume, the clamped pan and pitch.
    void applyValues(float attenuation);
    // Right after creation: the emitter's gain and pan, needsStart when audible, the values.
    void applyNow();
    // At every node update of the emitter (immediate: the emitter's own position); false when
    // the sound is over and is to be removed.
    bool update(eScene* scene, float step, float second, bool immediate);
    // The end-of-frame refresh of a sound no emitter updated during the frame.
    void refreshAbandoned(float step, float second);

    // Emitter, sample name, six floats, callback, a legacy key (null), the spare word. Reading
    // makes a fresh voice that has not started.
    void serialize(Archive& archive) override;

    VirtualSound* voice() const noexcept { return _voice; }
    eSample* sample() const noexcept { return _sample; }
    eSndEmiter* emitter() const noexcept { return _emitter; }
    eSoundCallback* callback() const noexcept { return _callback; }
    float volume() const noexcept { return _volume; }
    float pitch() const noexcept { return _pitch; }
    float panOffset() const noexcept { return _panOffset; }
    bool started() const noexcept { return _started; }
    bool finished() const noexcept { return _finished; }

    float pan = 0.0f;
    float gain = 0.0f;
    float thirdValue = 0.0f;
    const eSoundKey* key = nullptr;
    std::uint32_t spare = 0;
    bool needsStart = false;
    eNode* positionNode = nullptr;

private:
    struct NoVoice {};
    // The emitter's gain and pan for this sound into pan, gain and the third value.
    bool computeVolumePan(float step, const eNode* positionNode);
    explicit eSound(NoVoice);

    VirtualSound* _voice = nullptr;
    eSndEmiter* _emitter = nullptr;
    eSample* _sample = nullptr;
    float _volume = 1.0f;
    float _pitch = 1.0f;
    float _panOffset = 0.0f;
    bool _started = false;
    bool _finished = false;
    eRef<eSoundCallback> _callback;
};
