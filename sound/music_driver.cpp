/*
 * Streams music from raw files in blocks that hold the left channel, then the right, then optional
 * extra data for a consumer. Two buffers take turns: update reads ahead into the empty one while
 * fill drains the other. A track started with play resumes where it was stopped and loops, while a
 * stream with a consumer runs once from the start. Either update or frameStep has to be called
 * regularly, or no new blocks arrive; stop brings the driver back to idle and is also the first
 * step of each new start.
 */
#include "sound/music_driver.h"

#include "io/file_not_found_exception.h"
#include "io/file_system.h"
#include "io/raw_file.h"
#include "platform/fatal_error.h"
#include "sound/sound_stream.h"
#include "sound/stream_mixer.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

const char* (*theCutsceneNameHook)() = nullptr;

// The nothrow form returns null on failure, so the error can name the buffer and its size; the
// empty parentheses zero the bytes.
std::unique_ptr<std::uint8_t[]> streamBufInit(int number) {
    std::unique_ptr<std::uint8_t[]> bytes(new (std::nothrow) std::uint8_t[eMusicDriver::READ_BUFFER_SIZE]());
    if (!bytes)
        eErrorf("streamBufInit: Out of memory while creating %d buffer. Size: %d\n", number,
                eMusicDriver::READ_BUFFER_SIZE);
    return bytes;
}

// Copies bytes of big-endian 16-bit samples into the machine's order, four samples a word.
void copySamples(std::int16_t* to, const std::uint8_t* from, int bytes) {
    auto* out = reinterpret_cast<std::uint8_t*>(to);
    if constexpr (std::endian::native == std::endian::big) {
        std::memcpy(out, from, std::size_t(bytes));
        return;
    }
    constexpr std::uint64_t LOW = 0x00ff00ff00ff00ffull;
    int i = 0;
    for (; i + 8 <= bytes; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, from + i, 8);
        // Swaps the two bytes of each sample, four samples at once: 12 34 becomes 34 12. The mask
        // keeps bits from crossing into the next sample.
        word = (word & LOW) << 8 | (word >> 8 & LOW);
        std::memcpy(out + i, &word, 8);
    }
    // Takes what is left after the whole words: of 10 bytes, 8 go above and one pair here.
    for (; i + 2 <= bytes; i += 2) {
        out[i] = from[i + 1];
        out[i + 1] = from[i];
    }
}

} // namespace

void setCutsceneNameHook(const char* (*hook)()) {
    theCutsceneNameHook = hook;
}

const char* playingCutsceneName() {
    const char* name = theCutsceneNameHook ? theCutsceneNameHook() : nullptr;
    // Null from the hook, or no hook at all, becomes an empty string, so callers need no check.
    return name ? name : "";
}

eMusicDriver::eMusicDriver() {
    for (int i = 0; i < 2; ++i)
        _buffers[i].bytes = streamBufInit(i);
}

eMusicDriver::~eMusicDriver() {
    // At exit the mixer and the volume hook may be gone: only the file is let go.
    if (_file != NO_FILE)
        RawFS::close(_file);
}

void eMusicDriver::addTrack(const char* name) {
    Track track;
    track.path = eString("music/wii/") + name + ".raw";
    eFS::declareFileUse((eString("?externalFile: ") + track.path).c_str(), 1);
    _tracks.push_back(track);
}

void eMusicDriver::clearTracks() {
    _tracks.clear();
}

void eMusicDriver::open(const char* path) {
    // The track is read while the game runs: file-access warnings stay quiet for the open.
    const bool wasLoading = eFS::beginLoadingPhase();
    try {
        _file = RawFS::openCounted(path, false);
    } catch (...) {
        // The loading phase is ended only if this call began it, on failure too; a load already
        // under way keeps its own phase.
        if (!wasLoading)
            eFS::endLoadingPhase();
        throw;
    }
    if (!wasLoading)
        eFS::endLoadingPhase();
    _path = path;
    _fileSize = int(RawFS::size(_file));
}

void eMusicDriver::play(int index) {
    // A bad index returns before the stop, so whatever is playing goes on.
    if (index < 0 || index >= trackCount())
        return;
    // Must come before the position is read: stopping saves the old track's place, so playing the
    // same track again carries on from there.
    stop();
    _current = index;
    Track& track = _tracks[std::size_t(index)];
    std::printf("INFO: eMusicDriver::play(): %s\n", track.path.c_str());
    try {
        open(track.path.c_str());
    } catch (const eFileNotFoundException&) {
        _current = -1;
        return;
    }
    // The clamp keeps a saved position inside the file. At the very end nothing remains, and the
    // first read wraps to the start.
    const int position = std::clamp(track.position, 0, _fileSize);
    RawFS::seek(_file, position);
    _remaining = _fileSize - position;
    _muted = false;
    _output.unmute(true);
}

void eMusicDriver::playWithConsumer(const char* path, eIAnimSubpacketConsumer* consumer) {
    stop();
    // Checked before the file is opened, because each block and its extra bytes must fit in one
    // fixed-size buffer.
    const int extra = consumer->getAnimSubpacketSize();
    if (extra < 0 || extra > MAX_EXTRA_SIZE)
        eErrorf("%s: %i extra bytes per block; a read buffer holds at most %i.", path, extra, MAX_EXTRA_SIZE);
    open(path);
    _consumer = consumer;
    _extraSize = extra;
    _remaining = _fileSize;
    _muted = false;
    _output.unmute(true);
}

void eMusicDriver::stop() {
    if (_file == NO_FILE)
        return;
    _output.mute();
    // The read is waited for until it completes, and no longer.
    if (_readPending && ipollFile(_file))
        isyncFile(_file);
    // Saves how far the file has been read: with 10000 bytes and 4000 remaining, that is 6000. It
    // has to happen before the sizes are cleared below. Consumer streams save nothing.
    if (!_consumer && _current >= 0 && _current < trackCount())
        _tracks[std::size_t(_current)].position = _fileSize - _remaining;
    RawFS::close(_file);
    _file = NO_FILE;
    _path = eString();
    _consumer = nullptr;
    _extraSize = 0;
    _fileSize = _remaining = _pendingBytes = 0;
    _muted = _readPending = _ended = false;
    _shortBlockReported = false;
    _blocks = 0;
    _current = -1;
    _unheardSamples = 0.0;
    emptyBuffers();
}

void eMusicDriver::rewindAll() {
    for (Track& track : _tracks)
        track.position = 0;
    // Makes the next read of a playing track wrap to its start, while blocks already read still
    // play. A stop before that saves the end of the file, which also wraps on the next play.
    _remaining = 0;
}

void eMusicDriver::mute() {
    _muted = true;
    _output.mute();
}

void eMusicDriver::unmute() {
    _muted = false;
    _output.unmute(false);
}

void eMusicDriver::emptyBuffers() {
    for (ReadBuffer& buffer : _buffers) {
        std::memset(buffer.bytes.get(), 0, READ_BUFFER_SIZE);
        buffer.count = 0;
    }
    _readIndex = 0;
}

void eMusicDriver::startRead() {
    if (_remaining == 0) {
        // A consumer stream ends here and does not loop. An empty file ends too, since wrapping it
        // would only start reads of zero bytes.
        if (_consumer || _fileSize == 0) {
            _ended = true;
            return;
        }
        RawFS::seek(_file, 0);
        _remaining = _fileSize;
    }
    const int blockSize = AUDIO_BYTES + _extraSize;
    _pendingBytes = std::min(_remaining, blockSize);
    // What a short last block lacks is silence (and no extra data).
    std::uint8_t* bytes = fillBuffer().bytes.get();
    std::memset(bytes + _pendingBytes, 0, std::size_t(blockSize - _pendingBytes));
    ireadFile(_file, bytes, _pendingBytes);
    _remaining -= _pendingBytes;
    _readPending = true;
}

void eMusicDriver::completeRead() {
    ReadBuffer& buffer = fillBuffer();
    std::uint8_t* bytes = buffer.bytes.get();
    // A lone last byte is half a sample: it plays as silence.
    if (_pendingBytes < AUDIO_BYTES && _pendingBytes % 2 != 0)
        bytes[_pendingBytes - 1] = 0;
    if (_blocks == 0)
        _output.resetForFirstBlock();
    ++_blocks;
    // Counts the bytes left in one channel. A short block counts as full because its missing part
    // was zeroed before the read.
    buffer.count = CHANNEL_BYTES;
    _readPending = false;
    // If the reader has run dry it moves to the new block at once; otherwise it moves when its own
    // buffer is drained.
    if (readBuffer().count == 0)
        _readIndex = 1 - _readIndex;
    if (_extraSize == 0 || !_consumer)
        return;
    if (_pendingBytes < AUDIO_BYTES + _extraSize) {
        // A torn last block carries no whole extra data; zeros would pass for data.
        if (!_shortBlockReported)
            std::printf("WARNING: %s: the last block is short; its extra data is left out.\n", _path.c_str());
        _shortBlockReported = true;
        return;
    }
    // Last: the consumer may stop the driver while it takes the data.
    _consumer->consumeAnimSubpacket(bytes + AUDIO_BYTES);
}

void eMusicDriver::update() {
    if (_file == NO_FILE || _muted)
        return;
    // Nothing is read while both buffers hold data, so the stream stays at most one block ahead of
    // the reader.
    if (fillBuffer().count == 0) {
        if (!_readPending && !_ended)
            startRead();
        // A read that is done at once is taken in the same update, so a track's first block is
        // there the frame it starts.
        if (_readPending && !ipollFile(_file))
            completeRead();
        // The consumer may have stopped the driver inside completeRead, and then there is nothing
        // to pump.
        if (_file == NO_FILE)
            return;
    }
    _output.pump();
}

void eMusicDriver::frameStep(float seconds) {
    eSoundStream* stream = _mixer ? _mixer->stream() : nullptr;
    const bool heard = stream && stream->hasThread();
    // Time is made up here only when no audio thread does the taking. The negated comparison also
    // catches a NaN step.
    if (_file == NO_FILE || _muted || heard || !(seconds > 0.0f)) {
        _unheardSamples = 0.0;
    } else {
        // As a refill would: one output packet per 6400 samples of time, silence on an underrun.
        ePacketsBox& box = _output.box();
        const double most = double(box.count()) * box.inputSize();
        // The samples owed are capped at what the box can hold, so a long pause cannot pile up a
        // debt that drains later packets in a burst.
        _unheardSamples = std::min(most, _unheardSamples + double(seconds) * RATE);
        while (_unheardSamples >= box.outputSize()) {
            // Paid off even when the box is empty or muted, as time passes either way. With
            // packets of 6400 and 10000 owed, one is taken and 3600 carried over.
            _unheardSamples -= box.outputSize();
            if (box.filled() > 0 && !box.isMuted())
                box.takeOutput();
        }
    }
    update();
}

void eMusicDriver::toggleWhenDrained() {
    // Switches only when the other buffer has data; with both empty the index stays and the next
    // completed read moves it.
    if (readBuffer().count == 0 && fillBuffer().count > 0)
        _readIndex = 1 - _readIndex;
}

bool eMusicDriver::fill(std::int16_t* left, std::int16_t* right, int bytes) {
    toggleWhenDrained();
    ReadBuffer& buffer = readBuffer();
    if (_file == NO_FILE || buffer.count == 0) {
        std::memset(left, 0, std::size_t(bytes));
        std::memset(right, 0, std::size_t(bytes));
        // Silence is the full answer when no file is open; with a file open, false tells the
        // caller that the data has not arrived yet.
        return _file == NO_FILE;
    }
    const int n = std::min(bytes, buffer.count);
    // Both channels are consumed in step, so one offset serves both: with 1000 bytes left, reading
    // starts 1000 before each channel's end.
    const int offset = CHANNEL_BYTES - buffer.count;
    const std::uint8_t* bytesIn = buffer.bytes.get();
    // The buffer keeps the file's big-endian samples: the copy swaps them.
    copySamples(left, bytesIn + offset, n);
    copySamples(right, bytesIn + CHANNEL_BYTES + offset, n);
    if (n < bytes) {
        std::memset(reinterpret_cast<std::uint8_t*>(left) + n, 0, std::size_t(bytes - n));
        std::memset(reinterpret_cast<std::uint8_t*>(right) + n, 0, std::size_t(bytes - n));
    }
    buffer.count -= n;
    // Switching now, and not on the next call, frees the drained buffer for the next update to
    // refill.
    toggleWhenDrained();
    return true;
}

eMusicDriver::Position eMusicDriver::getPosition() const {
    const ePacketsBox& box = _output.box();
    // The first time is what the output has taken, the second what has been read from the file;
    // the second counts whole blocks, even a short last one.
    return {float(box.taken()) * float(box.inputSize()) / float(RATE), float(_blocks) * BLOCK_SECONDS};
}

void eMusicDriver::setVolume(float volume) {
    _volume = volume;
    _output.setVolume(volume);
}

void eMusicDriver::setBaseVolume(float volume) {
    _baseVolume = volume;
    _output.setBaseVolume(volume);
}

void eMusicDriver::attachMixer(eStreamMixer* mixer) {
    _mixer = mixer;
    _output.setMixer(mixer);
    if (mixer)
        mixer->addSource(&_output.box());
}

eMusicDriver& theMusicDriver() {
    static eMusicDriver driver;
    return driver;
}
