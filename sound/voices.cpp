/*
 * Tracks which voices are active and turns volume, pan and pitch into calls on their buffers. A
 * voice joins the shared active list in start() and leaves it in stop(), which the destructor also
 * runs. The list alone decides which slots are free and which voices the global pause, resume and
 * refresh calls reach. Within a frame, set() clears the mark left by markVoicesForRefresh(), so
 * refreshAbandonedVoices() reaches only the owners of voices still marked. The lists, flag, factor
 * and trace are shared without locks.
 */
#include "sound/voices.h"

#include "lang/ref.h"
#include "sound/sample.h"
#include "sound/sound.h"
#include "sound/sound_device.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

std::vector<VirtualSound*> theVoices;
std::vector<VirtualSound*> theActiveVoices;
bool theVoicesPaused = false;
float theEffectsFactor = 1.0f;
VoiceCallTrace theTrace = nullptr;

// The last element fills the gap, so removal does not keep the list's order. A voice that is not
// listed is ignored.
void removeFrom(std::vector<VirtualSound*>& list, VirtualSound* voice) {
    auto found = std::find(list.begin(), list.end(), voice);
    if (found == list.end())
        return;
    *found = list.back();
    list.pop_back();
    if (list.empty())
        list.shrink_to_fit();
}

} // namespace

// The cutoff keeps zero and negative volumes away from the logarithm. The result is truncated
// toward zero: 1.0 gives -23 and 0.5 gives -472.
std::int32_t voiceVolumeLevel(float volume) {
    if (volume <= 0.0001f)
        return SILENT_MB;
    return std::int32_t(10000.0 * std::log(double(volume) * 22170.0 / 22976.0) / 15.437);
}

void setVoiceCallTrace(VoiceCallTrace trace) {
    theTrace = trace;
}

void setVoiceEffectsFactor(float factor) {
    theEffectsFactor = factor;
}

float voiceEffectsFactor() {
    return theEffectsFactor;
}

int activeVoiceCount() {
    return int(theActiveVoices.size());
}

VirtualSound::VirtualSound(eSound* owner, eSample* sample) : _owner(owner), _sample(sample) {
    if (sample)
        _buffer = sample->duplicateBuffer();
    theVoices.push_back(this);
}

VirtualSound::~VirtualSound() {
    stop();
    removeFrom(theVoices, this);
}

void VirtualSound::call(const char* name, std::int32_t value) {
    if (theTrace)
        theTrace(name, value);
}

// Limits are counted afresh from the active list, so slots need no separate bookkeeping. Paused
// voices stay listed and keep counting.
void VirtualSound::start() {
    if (_active)
        return;
    int sameSample = 0;
    bool used[MAX_VOICES] = {};
    for (VirtualSound* voice : theActiveVoices) {
        sameSample += voice->_sample == _sample;
        used[voice->_slot] = true;
    }
    if (sameSample >= MAX_VOICES_PER_SAMPLE)
        return;
    int slot = 0;
    while (slot < MAX_VOICES && used[slot])
        ++slot;
    if (slot == MAX_VOICES)
        return;
    _active = true;
    _slot = slot;
    _paused = false;
    theActiveVoices.push_back(this);
    bool looped = _sample && _sample->isLooped();
    // Playback begins silent; the owner's first set() makes it audible.
    call("SetVolume", SILENT_MB);
    call(looped ? "Play looped" : "Play", 0);
    if (_buffer) {
        _buffer->setVolume(SILENT_MB);
        _buffer->play(looped);
    }
    _refreshPending = false;
    // Values outside the normal ranges make the next setters send even a volume, pan or pitch
    // equal to the one before the restart.
    _volumeCache = -1.0f;
    _panCache = -256.0f;
    _pitchCache = -1.0f;
}

void VirtualSound::stop() {
    if (!_active)
        return;
    _active = false;
    call("Stop", 0);
    if (_buffer)
        _buffer->stop();
    removeFrom(theActiveVoices, this);
}

// The voice stays active and keeps its slot, so resume() needs no new check of the limits.
void VirtualSound::pause() {
    call("Stop", 0);
    if (_buffer)
        _buffer->stop();
    _paused = true;
}

void VirtualSound::resume() {
    bool looped = _sample && _sample->isLooped();
    call(looped ? "Play looped" : "Play", 0);
    if (_buffer)
        _buffer->play(looped);
    _paused = false;
}

bool VirtualSound::isPlaying() const {
    if (!_active)
        return false;
    if (_paused)
        return true;
    return _buffer && _buffer->status() == SOUND_STATUS_PLAYING;
}

void VirtualSound::setVolume(float volume) {
    if (!_active)
        return;
    if (silenceAll())
        volume = 0.0f;
    // The cache holds the product, so a new effects factor takes effect at the next setVolume(),
    // even for an unchanged volume. With factor 0.5, volume 0.8 is cached as 0.4 and sent as -616.
    float v = theEffectsFactor * volume;
    if (std::fabs(v - _volumeCache) <= 0.001f)
        return;
    std::int32_t level = voiceVolumeLevel(v);
    _volumeCache = v;
    call("SetVolume", level);
    if (_buffer)
        _buffer->setVolume(level);
}

void VirtualSound::setPan(float pan) {
    if (pan == _panCache)
        return;
    _panCache = pan;
    auto level = std::int32_t(pan * -10000.0f);
    call("SetPan", level);
    if (_buffer)
        _buffer->setPan(level);
}

void VirtualSound::setPitch(float pitch) {
    if (pitch == _pitchCache)
        return;
    _pitchCache = pitch;
    // Pitch multiplies the sample's own rate: 1.5 at 22050 Hz asks for 33075 Hz. The trace gets a
    // negative result as it is, while the buffer gets 0.
    std::uint32_t rate = _sample ? _sample->format().samplesPerSecond : 22050;
    auto hz = std::int32_t(pitch * float(rate));
    call("SetFrequency", hz);
    if (_buffer)
        _buffer->setFrequency(std::uint32_t(std::max(hz, 0)));
}

void VirtualSound::set(float volume, float pan, float pitch) {
    _refreshPending = false;
    setVolume(volume);
    setPan(pan);
    setPitch(pitch);
}

void pauseAllVoices() {
    theVoicesPaused = true;
    for (VirtualSound* voice : theActiveVoices)
        voice->pause();
}

void resumeAllVoices() {
    theVoicesPaused = false;
    for (VirtualSound* voice : theActiveVoices)
        voice->resume();
}

bool voicesPaused() {
    return theVoicesPaused;
}

void setVoicesPausedFlag(bool paused) {
    theVoicesPaused = paused;
}

void markVoicesForRefresh() {
    for (VirtualSound* voice : theActiveVoices)
        voice->markForRefresh();
}

void refreshAbandonedVoices(float step, float second) {
    // References keep every owner alive while an earlier refresh removes sounds.
    std::vector<eRef<eSound>> abandoned;
    // Owners are gathered first because stopping a voice reorders the active list, which must not
    // happen while it is being walked.
    for (VirtualSound* voice : theActiveVoices)
        if (voice->refreshPending())
            abandoned.push_back(voice->owner());
    for (eSound* sound : abandoned)
        sound->refreshAbandoned(step, second);
}
