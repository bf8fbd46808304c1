/*
 * Sums the packet boxes into one stereo block for the stream and controls when the stream runs.
 * The main thread changes sources, volume and fade, while the stream thread calls
 * clearAccumulators and mix through refillStream. theActive gates those refills, and
 * theStopRequest is a handshake: the destructor sets it and the ending thread clears it.
 */
#include "sound/stream_mixer.h"

#include "platform/fatal_error.h"
#include "sound/packets_box.h"
#include "sound/sound_stream.h"

#include <algorithm>
#include <thread>

namespace {

// Release by the main thread, acquire by the stream thread: the stream and the sources the
// main thread set up before raising active are seen by the refill that follows.
std::atomic<bool> theActive{false};
std::atomic<bool> theStopRequest{false};

// The whole of a channel buffer, silent: what stop, resume and pause write. The mixer's own
// outputs belong to the stream thread and are left alone.
const std::array<std::int16_t, eStreamMixer::HALF_SAMPLES> SILENCE{};

} // namespace

bool isStreamActive() {
    return theActive.load(std::memory_order_acquire);
}

bool isStreamStopRequested() {
    return theStopRequest.load(std::memory_order_acquire);
}

void clearStreamStopRequest() {
    theStopRequest.store(false, std::memory_order_release);
}

eStreamMixer::eStreamMixer() {
    for (auto& source : _sources)
        source.store(nullptr, std::memory_order_relaxed);
}

eStreamMixer::~eStreamMixer() {
    theActive.store(false, std::memory_order_release);
    // Without a thread nothing would clear the request, and the loop below would spin forever.
    if (_stream && _stream->hasThread()) {
        theStopRequest.store(true, std::memory_order_release);
        wakeSoundStreamThread();
        while (theStopRequest.load(std::memory_order_acquire))
            std::this_thread::yield();
    }
    _stream.reset();
    _sourceCount.store(0, std::memory_order_release);
}

void eStreamMixer::init(int rate) {
    if (_stream)
        return;
    _rate = rate;
    // A request still set would make the new thread end after its first wait.
    theStopRequest.store(false, std::memory_order_release);
    _stream = std::make_unique<eSoundStream>(eSoundStream::SIZE, &soundStreamThread, &streamEventHolder(),
                                             this, rate);
    _stream->start();
    // Raised last: the thread starts inside the stream's constructor, before _stream is assigned,
    // and must not refill until then.
    theActive.store(true, std::memory_order_release);
}

void eStreamMixer::addSource(ePacketsBox* box) {
    int count = _sourceCount.load(std::memory_order_acquire);
    if (count >= MAX_SOURCES)
        eErrorf("eStreamMixer::addSource: more than %d sources", MAX_SOURCES);
    // The slot is filled before the count grows, so mix never reads a new slot too early.
    _sources[std::size_t(count)].store(box, std::memory_order_release);
    _sourceCount.store(count + 1, std::memory_order_release);
}

void eStreamMixer::resetSources() {
    int count = _sourceCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        if (ePacketsBox* box = _sources[std::size_t(i)].load(std::memory_order_acquire))
            box->reset();
}

void eStreamMixer::removeFirstSource() {
    int count = _sourceCount.load(std::memory_order_acquire);
    if (count == 0)
        return;
    for (int i = 1; i < count; ++i)
        _sources[std::size_t(i - 1)].store(_sources[std::size_t(i)].load(std::memory_order_acquire),
                                           std::memory_order_release);
    // Sources A, B, C become B, C, null; mix skips a null slot if it still holds the old count.
    _sources[std::size_t(count - 1)].store(nullptr, std::memory_order_release);
    _sourceCount.store(count - 1, std::memory_order_release);
}

// Callers check _stream first. Both halves are overwritten, so nothing old remains wherever the
// cursor stands.
void eStreamMixer::silenceChannels() {
    _stream->write(SILENCE.data(), 0, eSoundStream::SIZE, true);
    _stream->write(SILENCE.data(), 0, eSoundStream::SIZE, false);
}

void eStreamMixer::stop() {
    _volume = 0.0f;
    if (!_stream)
        return;
    _stream->stop();
    _stream->setVolume(0.0f);
    // Lowered before the boxes are reset, so that events handled from here on do not mix them.
    theActive.store(false, std::memory_order_release);
    resetSources();
    silenceChannels();
}

void eStreamMixer::resume() {
    _fade = 0.0f;
    _volume = 0.0f;
    if (!_stream)
        return;
    _stream->setVolume(0.0f);
    silenceChannels();
    _stream->start();
    theActive.store(true, std::memory_order_release);
    _paused = false;
}

void eStreamMixer::pause() {
    _paused = true;
    if (_stream)
        silenceChannels();
}

void eStreamMixer::postUpdate(float step) {
    publishStreamTimeScale();
    if (!_stream)
        return;
    if (_stream->isPlaying()) {
        // Steps adding up to 10 bring the fade from 0 to 1; a step of 0.02 adds 0.002.
        _fade = std::min(1.0f, _fade + step * 0.1f);
        _stream->setVolume(_volume * _fade);
    }
    // Cleared after use, so a paused stream gets at most one step's worth of fade and climbs from
    // zero afterwards.
    if (_paused)
        _fade = 0.0f;
}

void eStreamMixer::clearAccumulators() {
    _accLeft.fill(0);
    _accRight.fill(0);
}

void eStreamMixer::mix() {
    int count = _sourceCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i) {
        ePacketsBox* box = _sources[std::size_t(i)].load(std::memory_order_acquire);
        // A skipped box does not have takeOutput called, so muting does not use up its output.
        if (!box || box->filled() <= 0 || box->isMuted())
            continue;
        box->takeOutput();
        // A shorter output leaves the rest of the accumulators as they were, which is why they are
        // cleared before mixing.
        const int n = std::min(SAMPLES, box->outputSize());
        const std::int16_t* left = box->outputLeft();
        const std::int16_t* right = box->outputRight();
        for (int k = 0; k < n; ++k) {
            _accLeft[std::size_t(k)] += left[k];
            _accRight[std::size_t(k)] += right[k];
        }
    }
    // The low 16 bits: sums beyond the 16-bit range wrap, as the stream has always played them.
    for (std::size_t k = 0; k < SAMPLES; ++k) {
        // Two samples of 20000 add up to 40000, which is stored as -25536.
        _outLeft[k] = std::int16_t(std::uint16_t(std::uint32_t(_accLeft[k])));
        _outRight[k] = std::int16_t(std::uint16_t(std::uint32_t(_accRight[k])));
    }
}
