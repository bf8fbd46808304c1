/*
 * Carries an emitter's gain and pan to a voice and decides when that voice starts, stops and is
 * over. applyNow notes in needsStart whether a new sound is audible; update then starts the voice,
 * follows the range, asks the callback and returns false once the emitter should drop the sound.
 * Setters only store values, which reach the voice through applyValues. The not-looped callbacks
 * share one flag for the whole program.
 */
#include "sound/sound.h"

#include "lang/archive.h"
#include "lang/registration.h"
#include "sound/sample.h"
#include "sound/sample_cache.h"
#include "sound/snd_emiter.h"
#include "sound/sound_device.h"
#include "sound/voices.h"

#include <algorithm>

E_TABLE_CLASS_RECORD(eSoundCallback, eRefCounter, eCreate<eSoundCallback>, noMsgHandler);
E_TABLE_CLASS_RECORD(eSpeechSoundCallback, eSoundCallback, eCreate<eSpeechSoundCallback>, noMsgHandler);
E_TABLE_CLASS_RECORD(eNotLoopedSoundCallback, eSoundCallback, eCreate<eNotLoopedSoundCallback>, noMsgHandler);

namespace {

bool theNotLoopedActive = false;

} // namespace

bool eSoundCallback::onUpdate(eSound*, eScene*, float, float) {
    return true;
}

void eSoundCallback::onRelease(eSound*) {}

void eSoundCallback::onStart(eSound*) {}

bool eSpeechSoundCallback::onUpdate(eSound* sound, eScene*, float, float) {
    if (currentVolume != targetVolume) {
        // Moves 15 percent of the way per update, whatever the step. From 1 towards 0 it gives
        // 0.85, 0.7225 and so on, and falls below 0.01 at the 29th update, which ends the sound.
        currentVolume = currentVolume * 0.85f + targetVolume * 0.15f;
        sound->setVolume(currentVolume);
    }
    if (currentVolume < 0.01f) {
        currentVolume = 0.0f;
        sound->setVolume(0.0f);
        sound->stopVoice();
        return false;
    }
    return true;
}

void eSpeechSoundCallback::onRelease(eSound*) {
    playing = false;
}

void eSpeechSoundCallback::onStart(eSound*) {
    playing = true;
}

// The flag is shared, so making or releasing one callback clears it for the others too, until the
// next update of a sound that has one.
eNotLoopedSoundCallback::eNotLoopedSoundCallback() {
    theNotLoopedActive = false;
}

bool eNotLoopedSoundCallback::onUpdate(eSound*, eScene*, float, float) {
    theNotLoopedActive = true;
    return true;
}

void eNotLoopedSoundCallback::onRelease(eSound*) {
    state = FINISHED;
    theNotLoopedActive = false;
}

bool notLoopedCallbackActive() {
    return theNotLoopedActive;
}

void setNotLoopedCallbackActive(bool on) {
    theNotLoopedActive = on;
}

eSound::eSound(eSample* sample, const eSoundKey* startKey, eSndEmiter* emitter)
    : key(startKey), _voice(new VirtualSound(this, sample)), _emitter(emitter), _sample(sample) {}

eSound::eSound(eSample* sample, eSndEmiter* emitter, eSoundCallback* callback)
    : _voice(new VirtualSound(this, sample)), _emitter(emitter), _sample(sample), _callback(callback) {}

eSound::eSound(NoVoice) {}

eSound::~eSound() {
    // The callback hears of the release first, while the voice and the values can still be read.
    if (_callback)
        _callback->onRelease(this);
    delete _voice;
    _callback = nullptr;
}

eSound& eSound::nullSound() {
    static eSound* sound = [] {
        auto* made = new eSound(NoVoice{});
        // This extra reference is never given back, so callers can take and drop their own without
        // destroying the shared object.
        made->addRef();
        return made;
    }();
    return *sound;
}

bool eSound::isLooped() const {
    return _sample && _sample->isLooped();
}

void eSound::startVoice() {
    if (noSoundDevice() || _started || !_voice)
        return;
    _started = true;
    _voice->start();
}

void eSound::stopVoice() {
    if (noSoundDevice() || !_voice)
        return;
    _started = false;
    // A stopped loop may start again when it comes back into range; a one-shot may not, and its
    // next update returns false.
    if (!isLooped())
        _finished = true;
    _voice->stop();
}

void eSound::applyValues(float attenuation) {
    if (!_voice)
        return;
    float clampedPitch = std::clamp(_pitch, 0.5f, 2.5f);
    // The sum is clamped, not its parts: an offset of 0.9 and a pan of 0.3 give 1.
    float clampedPan = std::clamp(_panOffset + pan, -1.0f, 1.0f);
    _voice->set(attenuation * gain * _volume, clampedPan, clampedPitch);
}

bool eSound::computeVolumePan(float step, const eNode* node) {
    // Starts from the values held now, so an emitter that writes nothing, such as eSndEmiterDir,
    // leaves them unchanged. Callers must check _emitter first.
    eVolumePan values{pan, gain, thirdValue};
    const bool audible = _emitter->computeVolumePan(values, step, node);
    pan = values.pan;
    gain = values.gain;
    thirdValue = values.thirdValue;
    return audible;
}

void eSound::applyNow() {
    if (!_emitter)
        return;
    needsStart = computeVolumePan(0.0f, nullptr);
    applyValues(_emitter->attenuation());
}

bool eSound::update(eScene* scene, float step, float second, bool immediate) {
    if (_finished)
        return false;
    const bool looped = isLooped();
    // A one-shot that has started and whose voice no longer plays has reached its end.
    if (!looped && _started && !(_voice && _voice->isPlaying()))
        return false;
    if (immediate) {
        bool inRange = _emitter && computeVolumePan(step, nullptr);
        // Out of range, a loop only loses its voice and stays in the list to restart later, while
        // a one-shot is dropped for good.
        if (!inRange) {
            if (_started && looped)
                stopVoice();
            if (!looped)
                return false;
        } else if (!_started) {
            startVoice();
        }
    } else if (needsStart) {
        needsStart = false;
        startVoice();
        applyNow();
        // applyNow sets needsStart again for an audible sound; without this reset the next update
        // would repeat the start branch.
        needsStart = false;
    } else {
        // Only loops with a position node are recomputed here; other sounds keep the values from
        // their start.
        if (positionNode && looped && _emitter) {
            if (!computeVolumePan(step, positionNode)) {
                if (_started)
                    stopVoice();
            } else if (!_started) {
                startVoice();
            }
            applyValues(_emitter->attenuation());
        }
        // Also drops a one-shot that was out of range when created and so never started.
        if (!looped && (!_started || !(_voice && _voice->isPlaying())))
            return false;
    }
    if (_callback && !_callback->onUpdate(this, scene, step, second))
        return false;
    // Comes after the callback, so a volume it has just set is heard in this same update.
    if (immediate && _emitter)
        applyValues(_emitter->attenuation());
    return true;
}

void eSound::refreshAbandoned(float step, float second) {
    // Must stay the last step: the emitter may drop its reference, and this sound with it.
    if (_emitter)
        _emitter->refreshSound(this, step, second);
}

void eSound::serialize(Archive& archive) {
    archive.serializeObject(_emitter);
    eString name;
    if (archive.isWriting() && _sample)
        name = _sample->name();
    archive.serializeString(name);
    if (archive.isReading())
        _sample = name.isEmpty() ? nullptr : loadSample(name.c_str());
    archive.serialize(pan);
    archive.serialize(gain);
    archive.serialize(thirdValue);
    archive.serialize(_volume);
    archive.serialize(_pitch);
    archive.serialize(_panOffset);
    archive.serializeRef(_callback);
    // Holds the place of a field in the archive: null is written, and whatever is read is ignored.
    eObject* legacyKey = nullptr;
    archive.serializeObject(legacyKey);
    archive.serialize(spare);
    if (archive.isReading()) {
        // The old voice was made for the previous sample, so reading replaces it.
        delete _voice;
        _voice = new VirtualSound(this, _sample);
        _started = false;
        _finished = false;
    }
}
