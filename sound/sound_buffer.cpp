/*
 * Lets threads control PCM voices while a mixing call adds the playing ones into 16-bit stereo.
 * Constructors enter each buffer in a shared list and the destructor takes it out; mixSoundBuffers
 * walks that list, has mixInto add each playing voice to 32-bit sums, offers the sums to the hook
 * and then clips them. One non-recursive mutex guards the list, the hook and the voices' changing
 * state, so a hook or step that runs under it deadlocks if it calls a function here that takes it
 * again.
 */
#include "sound/sound_buffer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

std::mutex theMixLock;
std::vector<SoundBuffer*> theBuffers;
SoundMixHook theMixHook = nullptr;
void* theMixHookContext = nullptr;

// Filled once before any mixing; the mix itself uses no floating point.
const std::array<std::int32_t, 10001> GAIN_TABLE = [] {
    std::array<std::int32_t, 10001> table{};
    // Index i is the attenuation, so -600 mB reads entry 600: 32768 * 10^-0.3 rounds to 16423.
    for (int i = 0; i < 10000; ++i)
        table[std::size_t(i)] = std::int32_t(std::lround(32768.0 * std::pow(10.0, -i / 2000.0)));
    table[10000] = 0;
    return table;
}();

const std::array<std::uint32_t, 256> CRC_TABLE = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}();

std::int16_t clip(std::int32_t value) {
    return std::int16_t(std::clamp(value, -32768, 32767));
}

} // namespace

// The flag latches: a signal sent before anyone waits is kept, and several signals before one wait
// count as one.
void SoundEvent::signal() {
    {
        std::lock_guard<std::mutex> guard(_lock);
        _set = true;
    }
    _signalled.notify_all();
}

bool SoundEvent::wait(std::uint32_t milliseconds) {
    std::unique_lock<std::mutex> guard(_lock);
    // The predicate filters out spurious wake-ups and returns at once when the flag is already
    // set.
    if (!_signalled.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return _set; }))
        return false;
    _set = false;
    return true;
}

std::int32_t soundGainQ15(std::int32_t mB) {
    return GAIN_TABLE[std::size_t(-std::clamp(mB, SILENT_MB, 0))];
}

std::uint32_t audioCrc32(const void* bytes, std::size_t count, std::uint32_t crc) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    // Undoes the final inversion of an earlier call, so passing the last result as crc continues
    // it over the next chunk; a count of 0 returns crc unchanged.
    crc = ~crc;
    for (std::size_t i = 0; i < count; ++i)
        crc = CRC_TABLE[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

SoundBuffer::SoundBuffer(int channels, std::uint32_t rate, std::uint32_t bytes)
    : _data(std::make_shared<std::vector<std::int16_t>>(bytes / 2)), _channels(channels), _rate(rate) {
    std::lock_guard<std::mutex> guard(theMixLock);
    theBuffers.push_back(this);
}

// Takes no lock because duplicate() already holds it; locking here would deadlock. The samples are
// shared, so a write through either buffer is heard in both, while the rate is copied as it stands
// now.
SoundBuffer::SoundBuffer(const SoundBuffer& source, int)
    : _data(source._data), _channels(source._channels), _rate(source._rate) {
    theBuffers.push_back(this);
}

SoundBuffer::~SoundBuffer() {
    std::lock_guard<std::mutex> guard(theMixLock);
    auto found = std::find(theBuffers.begin(), theBuffers.end(), this);
    // The last entry fills the gap, which changes the list's order but not the mixed sums.
    if (found != theBuffers.end()) {
        *found = theBuffers.back();
        theBuffers.pop_back();
    }
}

std::unique_ptr<SoundBuffer> SoundBuffer::duplicate() const {
    std::lock_guard<std::mutex> guard(theMixLock);
    return std::unique_ptr<SoundBuffer>(new SoundBuffer(*this, 0));
}

std::uint32_t SoundBuffer::bytes() const noexcept {
    return std::uint32_t(_data->size() * 2);
}

bool SoundBuffer::write(std::uint32_t offset, const void* bytes, std::uint32_t count) {
    std::lock_guard<std::mutex> guard(theMixLock);
    std::uint32_t size = this->bytes();
    // An empty buffer is refused even for a count of 0, which also keeps the modulo below from
    // dividing by zero.
    if (count > size || size == 0)
        return false;
    if (count == 0)
        return true;
    auto* data = reinterpret_cast<std::uint8_t*>(_data->data());
    offset %= size;
    // Splits the copy at the buffer's end: with size 8, offset 6 and count 4, two bytes go to
    // offset 6 and two to offset 0.
    std::uint32_t first = std::min(count, size - offset);
    std::memcpy(data + offset, bytes, first);
    std::memcpy(data, static_cast<const std::uint8_t*>(bytes) + first, count - first);
    return true;
}

// Leaves the cursor alone, so a stopped voice resumes where it was; only a voice that ran to its
// end starts again from 0.
void SoundBuffer::play(bool looping) {
    std::lock_guard<std::mutex> guard(theMixLock);
    _status = SOUND_STATUS_PLAYING | (looping ? SOUND_STATUS_LOOPING : 0);
}

void SoundBuffer::stop() {
    std::lock_guard<std::mutex> guard(theMixLock);
    _status = 0;
}

std::uint32_t SoundBuffer::status() const {
    std::lock_guard<std::mutex> guard(theMixLock);
    return _status;
}

void SoundBuffer::setVolume(std::int32_t mB) {
    std::lock_guard<std::mutex> guard(theMixLock);
    _volume = std::clamp(mB, SILENT_MB, 0);
}

void SoundBuffer::setPan(std::int32_t mB) {
    std::lock_guard<std::mutex> guard(theMixLock);
    _pan = std::clamp(mB, -10000, 10000);
}

void SoundBuffer::setFrequency(std::uint32_t hz) {
    std::lock_guard<std::mutex> guard(theMixLock);
    _rate = std::clamp<std::uint32_t>(hz, 100, 200000);
}

std::int32_t SoundBuffer::volume() const {
    std::lock_guard<std::mutex> guard(theMixLock);
    return _volume;
}

std::int32_t SoundBuffer::pan() const {
    std::lock_guard<std::mutex> guard(theMixLock);
    return _pan;
}

std::uint32_t SoundBuffer::frequency() const {
    std::lock_guard<std::mutex> guard(theMixLock);
    return _rate;
}

std::uint32_t SoundBuffer::playCursor() const {
    std::lock_guard<std::mutex> guard(theMixLock);
    return std::uint32_t(_position >> 32) * std::uint32_t(_channels) * 2;
}

void SoundBuffer::setPlayCursor(std::uint32_t byteOffset) {
    std::lock_guard<std::mutex> guard(theMixLock);
    // Rounds down to a whole frame and wraps into the data, keeping the position below the end as
    // mixInto needs for its first read.
    std::uint64_t frame = byteOffset / (std::uint32_t(_channels) * 2);
    std::uint64_t frames = _data->size() / std::size_t(_channels);
    _position = (frames ? frame % frames : 0) << 32;
}

// The event is held as a plain pointer and signalled from the mix, so it must outlive its use here
// or be cleared first with null.
void SoundBuffer::setNotifications(std::vector<std::uint32_t> offsets, SoundEvent* event) {
    std::lock_guard<std::mutex> guard(theMixLock);
    _notifications = event ? std::move(offsets) : std::vector<std::uint32_t>{};
    _event = event;
}

// Expects the mix lock to be held and adds to sums rather than overwriting them, so voices
// accumulate.
void SoundBuffer::mixInto(std::int32_t* sums, std::uint32_t frames) {
    const std::int16_t* data = _data->data();
    const auto channels = std::size_t(_channels);
    const std::uint64_t count = _data->size() / channels;
    if (count == 0) {
        _status = 0;
        return;
    }
    const bool looping = (_status & SOUND_STATUS_LOOPING) != 0;
    // Pan only attenuates: volume -600 with pan 1000 gives -1600 on the left and -600 on the
    // right. Sums below -10000 are clamped by the gain lookup.
    const std::int32_t leftGain = soundGainQ15(_volume - std::max(_pan, 0));
    const std::int32_t rightGain = soundGainQ15(_volume + std::min(_pan, 0));
    // Source frames per output frame in 32.32: a 22050 Hz voice steps by 0.5, so each source frame
    // spans two output frames.
    const std::uint64_t step = (std::uint64_t(_rate) << 32) / MIX_RATE;
    const std::uint64_t end = count << 32;
    const std::uint64_t startFrame = _position >> 32;
    bool wrapped = false;
    for (std::uint32_t i = 0; i < frames; ++i) {
        std::uint64_t index = _position >> 32;
        // Kept to 15 bits so that the widest sample difference, 65535 * 32767, still fits in 32
        // signed bits.
        auto fraction = std::int32_t((_position & 0xFFFFFFFFu) >> 17);
        // The last frame blends into the first when looping; otherwise it blends with itself,
        // which avoids reading past the data.
        std::uint64_t next = index + 1 < count ? index + 1 : (looping ? 0 : index);
        const std::int16_t* a = data + index * channels;
        const std::int16_t* b = data + next * channels;
        std::int32_t left = a[0] + (((b[0] - a[0]) * fraction) >> 15);
        std::int32_t right = channels == 2 ? a[1] + (((b[1] - a[1]) * fraction) >> 15) : left;
        sums[2 * i] += (left * leftGain) >> 15;
        sums[2 * i + 1] += (right * rightGain) >> 15;
        _position += step;
        if (_position >= end) {
            if (!looping) {
                _status = 0;
                _position = 0;
                return;
            }
            // A remainder rather than one subtraction, since a high rate over very short data can
            // step past the end more than once.
            _position %= end;
            wrapped = true;
        }
    }
    if (!_event)
        return;
    // The range starts at the old cursor and stops short of the new one, which begins the next
    // block's range, so an offset on the boundary is not reported twice. After a wrap from 3000 to
    // 200, offsets 4000 and 100 pass but 1000 does not.
    std::uint64_t blockAlign = channels * 2;
    std::uint64_t from = startFrame * blockAlign;
    std::uint64_t to = (_position >> 32) * blockAlign;
    for (std::uint32_t offset : _notifications) {
        bool passed = wrapped ? (offset >= from || offset < to) : (offset >= from && offset < to);
        if (passed)
            _event->signal();
    }
}

void mixSoundBuffers(std::int16_t* out, std::uint32_t frames) {
    constexpr std::uint32_t BLOCK = 1024;
    std::int32_t sums[2 * BLOCK];
    // Held across all blocks, so no setting changes partway through one call.
    std::lock_guard<std::mutex> guard(theMixLock);
    while (frames > 0) {
        std::uint32_t n = std::min(frames, BLOCK);
        std::memset(sums, 0, sizeof(std::int32_t) * 2 * n);
        for (SoundBuffer* buffer : theBuffers)
            if (buffer->_status & SOUND_STATUS_PLAYING)
                buffer->mixInto(sums, n);
        if (theMixHook)
            theMixHook(theMixHookContext, sums, n);
        // Clipping waits until every source is in, so loud voices of opposite sign can cancel
        // first.
        for (std::uint32_t i = 0; i < 2 * n; ++i)
            out[i] = clip(sums[i]);
        out += 2 * n;
        frames -= n;
    }
}

void setSoundMixHook(SoundMixHook hook, void* context) {
    std::lock_guard<std::mutex> guard(theMixLock);
    theMixHook = hook;
    theMixHookContext = hook ? context : nullptr;
}

// The lock is held until step returns, so a long step holds up the mix.
void underSoundMixLock(void (*step)(void* context), void* context) {
    std::lock_guard<std::mutex> guard(theMixLock);
    step(context);
}
