/*
 * Plays the mixed music from two ring buffers that a thread refills half by half. The device's mix
 * or the frame pull calls mixInto, which moves the cursors; a passed notification reaches
 * signalEvent, which posts the event; soundStreamThread then wakes and refillStream writes the
 * half that is not playing. The event and its counters are shared at file level, so the code
 * expects one stream at a time.
 */
#include "sound/sound_stream.h"

#include "lang/random.h"
#include "platform/fatal_error.h"
#include "sound/sound_buffer.h"
#include "sound/sound_device.h"
#include "sound/stream_mixer.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <pthread.h>
#include <sched.h>
#include <vector>

namespace {

std::atomic<float (*)()> theTimeScaleHook{nullptr};
std::atomic<float (*)()> theMaxTimeScaleHook{nullptr};
std::atomic<bool (*)()> theExitingHook{nullptr};
// Written by the main thread and read by write, so the refill thread need not call the time-scale
// hooks.
std::atomic<float> thePublishedFactor{1.0f};

std::binary_semaphore* theStreamEvent = nullptr;
// The event is auto-reset: a signal while one is pending merges with it (a binary semaphore may
// not be released twice). The pull in capture waits until the thread has handled its signal.
std::atomic<bool> theEventPosted{false};
// Notifications counted so far; theHandled is the count the refill thread has dealt with, and
// signalEvent compares the two.
std::atomic<std::uint64_t> theSignalled{0};
std::atomic<std::uint64_t> theHandled{0};
constexpr std::uint64_t THREAD_ENDED = std::numeric_limits<std::uint64_t>::max();
// How long the refill thread sleeps at most between looks at the stop request it was not woken for.
constexpr int STOP_POLL_MILLISECONDS = 100;
std::atomic<int> theThreadsStarted{0};

bool programExiting() {
    bool (*exiting)() = theExitingHook.load(std::memory_order_acquire);
    return exiting && exiting();
}

// Maps a linear volume to the buffers' hundredths of a decibel: 1.0 gives -31 and 0.5 gives -637.
// At 0.0001 or less it avoids the logarithm, which has no finite value at zero, and gives about
// -9989 to -9998. Volumes above about 1.036 come out positive and rely on the buffer's clamp.
std::int32_t streamVolumeMB(float volume) {
    double a = volume > 0.0001f ? -std::log(double(volume) * 22170.0 / 22976.0) / 11.437
                                : 0.999 + 0.0009 * double(randomRange(0.0f, 1.0f));
    return std::int32_t(a * -9999.0);
}

void mixHook(void* stream, std::int32_t* sums, std::uint32_t frames) {
    static_cast<eSoundStream*>(stream)->mixInto(sums, frames, MIX_RATE);
}

void pullHook(void* stream, std::int32_t* sums, std::uint32_t frames) {
    static_cast<eSoundStream*>(stream)->mixInto(sums, frames, MIX_RATE);
}

void raisePriority(std::thread& thread) {
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_RR);
    // Without the privilege the thread keeps the normal priority, which is enough off-line.
    (void)pthread_setschedparam(thread.native_handle(), SCHED_RR, &param);
}

} // namespace

void setStreamHooks(const eStreamHooks& hooks) {
    theTimeScaleHook.store(hooks.timeScale, std::memory_order_release);
    theMaxTimeScaleHook.store(hooks.maxTimeScale, std::memory_order_release);
    theExitingHook.store(hooks.exiting, std::memory_order_release);
}

void publishStreamTimeScale() {
    float (*scale)() = theTimeScaleHook.load(std::memory_order_acquire);
    float (*maxScale)() = theMaxTimeScaleHook.load(std::memory_order_acquire);
    float factor = 1.0f;
    if (maxScale && maxScale() == 4.0f)
        factor = scale ? scale() : 1.0f;
    thePublishedFactor.store(factor, std::memory_order_release);
}

float publishedStreamTimeScale() {
    return thePublishedFactor.load(std::memory_order_acquire);
}

int soundStreamThreadsStarted() {
    return theThreadsStarted.load();
}

std::binary_semaphore*& streamEventHolder() {
    return theStreamEvent;
}

// Leaves theSignalled alone, unlike signalEvent, so no pull waits for this wake-up.
void wakeSoundStreamThread() {
    if (theStreamEvent && !theEventPosted.exchange(true))
        theStreamEvent->release();
}

eSoundStream::eSoundStream(int size, ThreadFunction thread, std::binary_semaphore** eventHolder,
                           void* parameter, int rate)
    : _size(size), _rate(rate), _eventHolder(eventHolder) {
    if (noSoundDevice() || !isSoundDeviceOpen())
        return;
    _left = std::make_unique<eStreamChannelBuffer>(std::uint32_t(size), std::uint32_t(rate));
    _right = std::make_unique<eStreamChannelBuffer>(std::uint32_t(size), std::uint32_t(rate));
    _event = std::make_unique<std::binary_semaphore>(0);
    // Must be set before the thread starts, because soundStreamThread reads the holder just once.
    if (_eventHolder)
        *_eventHolder = _event.get();
    _left->setNotifications({std::uint32_t(size / 4), std::uint32_t(size / 4 * 3)}, _event.get());
    // The silent driver's clock is the machine's, not the game's: there the stream moves with
    // the frames, as in capture, so that a cutscene's track keeps in step with the game.
    _framePulled = isSilentOutputOpen();
    // Waiting is limited to soundStreamThread because it is what advances theHandled; with another
    // thread function signalEvent would never return.
    _waitForRefill = (isAudioCaptureOpen() || _framePulled) && thread == &soundStreamThread;
    // Reset before a hook is installed: a flag left set by an earlier stream would suppress the
    // posts, and a THREAD_ENDED left in theHandled would end the waits at once.
    theEventPosted = false;
    theHandled = theSignalled.load();
    if (_framePulled)
        setFramePull(&pullHook, this);
    else
        setSoundMixHook(&mixHook, this);
    if (thread) {
        _thread = std::thread(thread, parameter);
        theThreadsStarted.fetch_add(1);
        raisePriority(_thread);
    }
}

eSoundStream::~eSoundStream() {
    if (!_left)
        return;
    // The hook goes first, so that no new mix is directed at buffers about to be released.
    if (_framePulled)
        setFramePull(nullptr, nullptr);
    else
        setSoundMixHook(nullptr, nullptr);
    if (_thread.joinable())
        _thread.join();
    if (_eventHolder && *_eventHolder == _event.get())
        *_eventHolder = nullptr;
}

void eSoundStream::start() {
    if (_playing || !_left || !_right)
        return;
    // Left starts at byte 5, which reads sample 2, and right at sample 0. Both stay at the lowest
    // volume until setVolume is called.
    underSoundMixLock(
        [](void* self) {
            auto& stream = *static_cast<eSoundStream*>(self);
            stream._left->setPan(-10000);
            stream._right->setPan(10000);
            stream._right->play();
            stream._left->play();
            stream._left->setPlayCursor(5);
            stream._right->setPlayCursor(0);
            stream._left->setVolume(-10000);
            stream._right->setVolume(-10000);
        },
        this);
    _playing.store(true, std::memory_order_release);
}

void eSoundStream::stop() {
    if (!_playing || !_left || !_right)
        return;
    underSoundMixLock(
        [](void* self) {
            auto& stream = *static_cast<eSoundStream*>(self);
            stream._left->stop();
            stream._left->setPlayCursor(0);
            stream._right->stop();
            stream._right->setPlayCursor(0);
        },
        this);
    _playing.store(false, std::memory_order_release);
}

void eSoundStream::setVolume(float volume) {
    if (!_left || !_right)
        return;
    std::int32_t mB = streamVolumeMB(volume);
    _left->setVolume(mB);
    _right->setVolume(mB);
}

void eSoundStream::write(const void* data, int offset, int bytes, bool left) {
    float factor = publishedStreamTimeScale();
    // _factor starts at 0, so a first write with factor 1.0 also sets the frequencies. A rate of
    // 22050 with factor 0.5 gives 11025 Hz.
    if (factor != _factor.load(std::memory_order_acquire)) {
        _factor.store(factor, std::memory_order_release);
        if (_left && _right) {
            auto hz = std::uint32_t(float(_rate) * factor);
            _left->setFrequency(hz);
            _right->setFrequency(hz);
        }
    }
    if (!_left || !_right)
        return;
    // Summed in 64 bits, so that a large offset and count cannot overflow int and pass the test.
    if (offset < 0 || bytes < 0 || std::int64_t(offset) + bytes > _size)
        eErrorf("(size + offset > length)");
    (left ? _left : _right)->write(std::uint32_t(offset), data, std::uint32_t(bytes));
}

int eSoundStream::getPlayPosition() const {
    return _left ? int(_left->playCursor()) : 0;
}

void eSoundStream::signalEvent() {
    // Counted before posting: the thread clears theEventPosted and only then reads theSignalled,
    // so a notification merged into a pending event is still covered by the count it reports.
    std::uint64_t seq = theSignalled.fetch_add(1) + 1;
    if (!theEventPosted.exchange(true))
        _event->release();
    if (!_waitForRefill)
        return;
    // Offscreen: the pull stands still until the half this notification announces is written,
    // so that the capture is the same on every run.
    for (std::uint64_t handled = theHandled.load(); handled < seq; handled = theHandled.load())
        theHandled.wait(handled);
}

void eSoundStream::mixInto(std::int32_t* sums, std::uint32_t frames, std::uint32_t outputRate) {
    if (!_left || !_right || !_left->isPlaying())
        return;
    constexpr std::uint32_t BLOCK = 1024;
    std::int16_t samples[BLOCK];
    for (eStreamChannelBuffer* buffer : {_left.get(), _right.get()}) {
        const std::int32_t volume = buffer->volume();
        const std::int32_t pan = buffer->pan();
        // Pan only lowers the far side: the left buffer at -10000 keeps its volume on the left and
        // gets 10000 less on the right. The gains carry 15 fraction bits, removed by the shifts
        // below.
        const std::int32_t leftGain = soundGainQ15(volume - std::max(pan, 0));
        const std::int32_t rightGain = soundGainQ15(volume + std::min(pan, 0));
        for (std::uint32_t done = 0; done < frames;) {
            std::uint32_t n = std::min(frames - done, BLOCK);
            if (buffer == _left.get())
                buffer->advance(n, outputRate, samples, [this] { signalEvent(); });
            else
                buffer->advance(n, outputRate, samples, [] {});
            std::int32_t* out = sums + 2 * done;
            for (std::uint32_t i = 0; i < n; ++i) {
                out[2 * i] += (samples[i] * leftGain) >> 15;
                out[2 * i + 1] += (samples[i] * rightGain) >> 15;
            }
            done += n;
        }
    }
}

void soundStreamThread(void* parameter) {
    auto& mixer = *static_cast<eStreamMixer*>(parameter);
    std::binary_semaphore* event = streamEventHolder();
    for (;;) {
        // A stop request posts the event, so the wait need not poll for it: each wait costs a
        // spin before it sleeps, which at a short period kept an idle program busy.
        if (!event || !event->try_acquire_for(std::chrono::milliseconds(STOP_POLL_MILLISECONDS))) {
            if (isStreamStopRequested())
                break;
            continue;
        }
        theEventPosted = false;
        std::uint64_t seen = theSignalled.load();
        if (isStreamActive() && !programExiting())
            refillStream(mixer);
        // Reported even when the refill was skipped, otherwise a pull waiting in signalEvent would
        // hang while the stream is inactive.
        theHandled.store(seen);
        theHandled.notify_all();
        if (isStreamStopRequested())
            break;
    }
    // Larger than any real count, so it frees every waiter. The stop request is cleared last
    // because the mixer's destructor goes on to destroy the stream once it sees that.
    theHandled.store(THREAD_ENDED);
    theHandled.notify_all();
    clearStreamStopRequest();
}

void refillStream(eStreamMixer& mixer) {
    eSoundStream* stream = mixer.stream();
    mixer.clearAccumulators();
    mixer.mix();
    if (!stream)
        return;
    const int half = stream->size() / 2;
    // With size 25600, the notification at 6400 selects bytes 12800 to 25599 and the one at 19200
    // selects offset 0. Either way about 6400 bytes remain to play before the cursor reaches the
    // new samples.
    const int offset = stream->getPlayPosition() <= half ? half : 0;
    stream->write(mixer.outputLeft(), offset, half, true);
    stream->write(mixer.outputRight(), offset, half, false);
}
