/*
 * Reads wave files into 16-bit sample arrays, writes them back, and resamples or scales waves in
 * memory. readWave() and readWaveImage() both end in readImage(), which finds chunks through
 * FileImage, checks the format, and then passes mono data to convertWave() for a rate change or
 * stereo data to splitChannels(). Only afterwards is the wave's format rewritten to describe the
 * result, since both converters read the source layout from it. In the code here dataSize counts
 * the bytes of one channel, and an empty secondChannel marks a wave with a single array.
 */
#include "sound/waves.h"

#include "io/file_not_found_exception.h"
#include "io/file_system.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Assembling the value byte by byte reads little-endian data at any alignment and on any host; the
// casts keep the top byte's shift unsigned.
std::uint32_t word32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint16_t word16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

struct Chunk {
    std::uint64_t offset = 0; // of the payload
    std::uint32_t size = 0;
    bool found = false;
};

// The file as two pieces: bytes [0, split) in head and [split, size) in tail. A file read whole
// has everything in head; one read for its samples has its data payload starting the tail, so
// that the tail becomes the sample array as it is.
class FileImage {
public:
    // With the split at the file's end every byte is looked up in head, so the null tail is never
    // read.
    FileImage(const char* name, const std::uint8_t* data, std::uint64_t size)
        : FileImage(name, data, size, nullptr, size) {}
    FileImage(const char* name, const std::uint8_t* head, std::uint64_t split, const std::uint8_t* tail,
              std::uint64_t size)
        : _name(name), _head(head), _tail(tail), _split(split), _size(size) {}

    // The first occurrence of the id anywhere in the file. A required chunk that is missing,
    // a size other than the expected one, or a payload running past the end are fatal.
    Chunk find(const char* id, bool required, std::uint32_t expected = 0, bool withPayload = true) const {
        std::uint64_t at = firstMatch(id);
        if (at == NONE) {
            if (required)
                eErrorf("Chunk %s, not found inf file %s", id, _name);
            return {};
        }
        std::uint8_t sizeWord[4];
        copy(at + 4, 4, sizeWord);
        // The payload follows the four id bytes and the four size bytes: an id at 12 has its size
        // at 16 and its payload at 20.
        Chunk chunk{at + 8, word32(sizeWord), true};
        // An expected size of 0 accepts every size.
        if (expected && chunk.size != expected)
            eErrorf("Not supported %s chunk in file %s", id, _name);
        // The subtraction cannot wrap, because firstMatch() only returns headers whose eight bytes
        // lie in the file.
        if (withPayload && chunk.size > _size - at - 8)
            eErrorf("Chunk %s of %u bytes runs past the end of file %s", id, unsigned(chunk.size), _name);
        return chunk;
    }

    void copy(std::uint64_t offset, std::uint64_t n, std::uint8_t* out) const {
        for (std::uint64_t i = 0; i < n; ++i)
            out[i] = byte(offset + i);
    }

    // Bytes that lie in one piece; the data payload always does.
    const std::uint8_t* contiguous(std::uint64_t offset) const {
        return offset >= _split ? _tail + (offset - _split) : _head + offset;
    }

private:
    static constexpr std::uint64_t NONE = ~std::uint64_t(0);

    std::uint8_t byte(std::uint64_t offset) const {
        return offset < _split ? _head[offset] : _tail[offset - _split];
    }

    // The same first match as a byte-by-byte scan, skipping to each candidate first byte; a
    // header must lie wholly in the file.
    std::uint64_t firstMatch(const char* id) const {
        if (_size < 8)
            return NONE;
        // The last offset at which an eight-byte header still fits. The head, the headers across
        // the split and the tail are searched in that order, so the lowest offset wins. With a
        // split at 44, the head scan covers starts up to 36, the loop 37 to 43, and the tail scan
        // the rest.
        const std::uint64_t last = _size - 8;
        if (std::uint64_t at = scan(_head, 0, std::min(_split, last + 8), id); at != NONE)
            return at;
        // Headers that start in the head and end in the tail.
        for (std::uint64_t at = _split >= 7 ? _split - 7 : 0; at < _split && at <= last; ++at) {
            std::uint8_t bytes[4];
            copy(at, 4, bytes);
            if (std::memcmp(bytes, id, 4) == 0)
                return at;
        }
        if (_split > last)
            return NONE;
        return scan(_tail, _split, _size, id);
    }

    // Matches whose 8-byte header lies in [from, to) of the piece starting at from.
    static std::uint64_t scan(const std::uint8_t* piece, std::uint64_t from, std::uint64_t to,
                              const char* id) {
        // Tested first because the unsigned subtraction below would wrap for a piece shorter than
        // a header.
        if (to < from + 8)
            return NONE;
        const std::uint64_t end = to - from - 8; // last start, relative to the piece
        for (std::uint64_t at = 0; at <= end; ++at) {
            // The search length stops at the last valid start, so the four-byte comparison below
            // stays inside the piece. After a mismatch the loop goes on one byte past the
            // candidate.
            const void* next = std::memchr(piece + at, id[0], std::size_t(end - at + 1));
            if (!next)
                break;
            at = std::uint64_t(static_cast<const std::uint8_t*>(next) - piece);
            if (std::memcmp(piece + at, id, 4) == 0)
                return from + at;
        }
        return NONE;
    }

    const char* _name;
    const std::uint8_t* _head;
    const std::uint8_t* _tail;
    std::uint64_t _split;
    std::uint64_t _size;
};

// 8-bit samples as the byte times 256, 16-bit ones as 32768 minus the sample (both mod 65536),
// so that both interpolate as unsigned values.
std::uint16_t offsetForm(const std::uint8_t* data, std::uint64_t index, int bytes) {
    if (bytes == 1)
        return std::uint16_t(data[index] * 256);
    return std::uint16_t(32768 - std::int16_t(word16(data + 2 * index)));
}

// Inverse of offsetForm(), except that the result is 16-bit for both widths: 33024 becomes 256 for
// 8-bit sources, and 31768 becomes 1000 for 16-bit ones.
std::int16_t fromOffsetForm(std::uint32_t value, int bytes) {
    if (bytes == 1)
        return std::int16_t(std::int32_t(value) - 32768);
    return std::int16_t(std::uint16_t(32768 - value));
}

// A view into the file image that owns nothing; it is valid only while the image's storage stays
// in place.
struct Payload {
    const std::uint8_t* bytes;
    std::uint32_t size;
};

// Brings mono data to 16 bits at targetRate, which the caller must have set, and moves the loop
// points by the same ratio. From 44100 to 22050 Hz, 1000 samples become 500, m is 2 and a loop
// point of 600 becomes 300. When rate and width already fit, the samples are taken over without
// arithmetic. A non-null image must be the array holding the payload, and it is given up to the
// wave on that path.
void convertWave(eWave& wave, const Payload& data, const char* fileName, std::vector<std::int16_t>* image) {
    const int bytes = wave.format.bitsPerSample / 8;
    const std::uint64_t n = data.size / std::uint64_t(bytes);
    const std::uint32_t sourceRate = wave.format.samplesPerSecond;
    const float ratio = float(wave.targetRate) / float(sourceRate);
    const auto outputs = std::uint64_t(double(n) * double(ratio));
    const float m = float(sourceRate) / float(wave.targetRate);
    // Loop points come from the file: one far past the data must not overflow the conversion.
    auto scaled = [m](std::uint32_t point) {
        float value = float(point) / m;
        // Converting a float beyond the integer's range is undefined, so the value is capped at
        // the largest float below 2 to the 32nd.
        return value >= 4294967040.0f ? std::uint32_t(4294967040u) : std::uint32_t(value);
    };
    wave.sampler.loopStart = scaled(wave.sampler.loopStart);
    wave.sampler.loopEnd = scaled(wave.sampler.loopEnd);
    wave.dataSize = outputs * 2;
    if (sourceRate == wave.targetRate && bytes == 2) {
        if (image) {
            // The file image becomes the samples: the payload moves to its front, unless it was
            // read there.
            if (data.bytes != reinterpret_cast<const std::uint8_t*>(image->data()))
                std::memmove(image->data(), data.bytes, std::size_t(n) * 2);
            // Resizing comes after the move, since the payload may lie beyond the new end. The
            // array spans at least the payload, so this only shrinks it and the vector handed over
            // needs no reallocation.
            image->resize(std::size_t(n));
            wave.channel = std::move(*image);
        } else if (reinterpret_cast<std::uintptr_t>(data.bytes) % alignof(std::int16_t) == 0) {
            // Straight from the file image, without first filling the array with zeros.
            const auto* samples = reinterpret_cast<const std::int16_t*>(data.bytes);
            wave.channel.assign(samples, samples + n);
        } else if (n > 0) {
            wave.channel.resize(std::size_t(n));
            std::memcpy(wave.channel.data(), data.bytes, std::size_t(n) * 2);
        }
        // Counts whole samples only: an odd last byte of the payload is dropped.
        wave.dataSize = n * 2;
        return;
    }
    wave.channel.resize(std::size_t(outputs));
    for (std::uint64_t i = 0; i < outputs; ++i) {
        // Output i falls at source position m x i, between samples k and next. From 11025 to 22050
        // Hz m is 0.5, so output 3 falls at 1.5, halfway between samples 1 and 2; 8-bit values 128
        // and 130 there give 256. The last sample has no successor and is mixed with itself.
        float u = m * float(i);
        auto k = std::uint64_t(u);
        std::uint64_t next = k + 1 < n ? k + 1 : k;
        // Float rounding for u could carry the position past the data, so this is checked before
        // any sample is read.
        if (k >= n) {
            std::printf("_Sample name %s\ndelta = %f\nkp = %llu\nkc = %llu\nnumSamples "
                        "%llu\n______________________\n",
                        fileName, double(m), static_cast<unsigned long long>(k),
                        static_cast<unsigned long long>(next), static_cast<unsigned long long>(n));
            eErrorf("waves.cpp, convertWave()");
        }
        float fraction = u - float(k);
        float a = offsetForm(data.bytes, k, bytes);
        float b = offsetForm(data.bytes, next, bytes);
        wave.channel[std::size_t(i)] = fromOffsetForm(std::uint32_t(a + (b - a) * fraction), bytes);
    }
}

// Separates interleaved frames without changing the rate, widening 8-bit samples so that 128
// becomes 0 and 130 becomes 512. Stepping by block align skips padding inside a frame, and an
// incomplete last frame is dropped: 402 bytes at a block align of 4 give 100 frames and a dataSize
// of 200.
void splitChannels(eWave& wave, const Payload& data) {
    const int bytes = wave.format.bitsPerSample / 8;
    const std::uint64_t frames = data.size / wave.format.blockAlign;
    wave.channel.resize(std::size_t(frames));
    wave.secondChannel.resize(std::size_t(frames));
    for (std::uint64_t i = 0; i < frames; ++i) {
        const std::uint8_t* frame = data.bytes + i * wave.format.blockAlign;
        for (int c = 0; c < 2; ++c) {
            const std::uint8_t* p = frame + c * bytes;
            auto value = bytes == 1 ? std::int16_t((p[0] - 128) * 256) : std::int16_t(word16(p));
            (c == 0 ? wave.channel : wave.secondChannel)[std::size_t(i)] = value;
        }
    }
    wave.dataSize = frames * 2;
}

// Twelve bytes are the RIFF header of eight plus the WAVE id.
void requireWaveSize(const char* fileName, std::uint64_t size) {
    if (size < 12)
        eErrorf("File %s of %llu bytes is too short for a wave file", fileName,
                static_cast<unsigned long long>(size));
}

// Shared end of both readers. The order matters: the loop data are copied out and the format is
// checked before conversion, which may overwrite or take over the file image. A non-null owned is
// the array holding the payload; null makes convertWave() copy instead.
bool readImage(eWave& wave, const char* fileName, const FileImage& file, std::uint64_t size, bool limitRate,
               std::vector<std::int16_t>* owned) {
    wave.name = fileName;
    wave.fileSize = size;
    requireWaveSize(fileName, size);
    // Only their presence counts: the RIFF size is often wrong and "WAVE" has no size.
    file.find("RIFF", true, 0, false);
    file.find("WAVE", true, 0, false);
    // Only the plain 16-byte format chunk is accepted; an extended one is fatal.
    Chunk format = file.find("fmt ", true, 16);
    std::uint8_t f[16];
    file.copy(format.offset, 16, f);
    wave.format = {word16(f), word16(f + 2), word32(f + 4), word32(f + 8), word16(f + 12), word16(f + 14)};
    // Cleared first, so that a file without a sampler chunk leaves no loop from an earlier use of
    // the wave.
    wave.sampler = {};
    // Sixty bytes are nine fixed words and one six-word loop, so a sampler chunk with no loop or
    // with several is fatal.
    if (Chunk sampler = file.find("smpl", false, 60); sampler.found) {
        std::uint8_t payload[60];
        file.copy(sampler.offset, 60, payload);
        std::uint32_t words[15];
        for (int i = 0; i < 15; ++i)
            words[i] = word32(payload + 4 * i);
        std::memcpy(&wave.sampler, words, sizeof words);
    }
    if (wave.format.formatTag != 1)
        eErrorf("Only PCM waves are supported  !. File %s \n", fileName);
    if (wave.format.channels > 2)
        eErrorf("Only mono and partially stereo waves are supported !. File %s \n", fileName);
    if (wave.format.bitsPerSample != 8 && wave.format.bitsPerSample != 16)
        eErrorf("Only 8 and 16 bits sample are supported!. File %s \n", fileName);
    // These fields are divisors or scale factors later on, so zeros are stopped before any
    // conversion.
    if (wave.format.channels == 0 || wave.format.samplesPerSecond == 0 || wave.format.blockAlign == 0)
        eErrorf("File %s has %u channels, a rate of %u Hz and a block align of %u", fileName,
                unsigned(wave.format.channels), unsigned(wave.format.samplesPerSecond),
                unsigned(wave.format.blockAlign));
    const bool mono = wave.format.channels == 1;
    // The frames are split by block align: one too small would read past the last frame.
    if (!mono && wave.format.blockAlign < wave.format.bitsPerSample / 8 * 2)
        eErrorf("File %s has a block align of %u, too small for two channels of %u bits", fileName,
                unsigned(wave.format.blockAlign), unsigned(wave.format.bitsPerSample));
    // Mono is brought to 22050 Hz, except that limitRate leaves lower rates alone: 44100 becomes
    // 22050 either way, while 11025 is raised only without the limit. Stereo keeps its rate
    // because splitChannels() does not resample.
    if (mono && (!limitRate || wave.format.samplesPerSecond > 22050))
        wave.targetRate = 22050;
    else
        wave.targetRate = wave.format.samplesPerSecond;
    Chunk chunk = file.find("data", true);
    Payload data{file.contiguous(chunk.offset), chunk.size};
    if (mono)
        convertWave(wave, data, fileName, owned);
    else
        splitChannels(wave, data);
    // Rewritten only now, because the converters above need the source's width, rate and block
    // align.
    wave.format.bitsPerSample = wave.targetBits;
    wave.format.samplesPerSecond = wave.targetRate;
    wave.format.blockAlign = std::uint16_t(wave.targetBits / 8 * wave.format.channels);
    wave.format.bytesPerSecond = wave.format.blockAlign * wave.targetRate;
    // Nanoseconds per sample, truncated: 45351 at 22050 Hz.
    wave.sampler.samplePeriod = std::uint32_t(1e9 / wave.targetRate);
    return true;
}

} // namespace

// The image remains the caller's: with no owned array to take over, the samples are copied out of
// it.
bool readWaveImage(eWave& wave, const char* fileName, const std::uint8_t* image, std::uint64_t size,
                   bool limitRate) {
    return readImage(wave, fileName, FileImage(fileName, image, size), size, limitRate, nullptr);
}

namespace {

// Where the samples of a file needing no conversion start: its first "data" payload, when the
// first "data" and "fmt " headers lie in the head read and the format is mono 16-bit PCM that
// keeps its rate. Zero otherwise.
std::uint64_t samplesStart(const std::uint8_t* head, std::uint64_t headSize, std::uint64_t size,
                           bool limitRate) {
    // Gives the payload offset of the first match, or 0 when the header, or the payload bytes
    // asked for by tail, do not fit in the head. Zero can mean failure because a payload starts at
    // 8 at the earliest. Taking the first match, as FileImage::find() does, makes both agree on
    // which chunk holds the samples.
    auto first = [&](const char* id, std::uint64_t tail) -> std::uint64_t {
        const void* at = memmem(head, std::size_t(headSize), id, 4);
        if (!at)
            return 0;
        auto offset = std::uint64_t(static_cast<const std::uint8_t*>(at) - head);
        return offset + 8 + tail <= headSize ? offset + 8 : 0;
    };
    const std::uint64_t data = first("data", 0);
    const std::uint64_t format = first("fmt ", 16);
    if (!data || !format)
        return 0;
    const std::uint8_t* f = head + format;
    const std::uint32_t rate = word32(f + 4);
    // Follows the choice of targetRate in readImage(), so that only files needing no resampling
    // take the direct path.
    const bool keepsRate = limitRate ? rate != 0 && rate <= 22050 : rate == 22050;
    if (word16(f) != 1 || word16(f + 2) != 1 || word16(f + 14) != 16 || !keepsRate)
        return 0;
    return data <= size ? data : 0;
}

} // namespace

// Reads the head first and then picks one of two layouts. A file of 100044 bytes with its samples
// at 44 is split there: 4052 bytes come from the head, the other 95948 are read behind them, and
// the array starts with the first sample. Otherwise the whole file goes into the array and
// readImage() converts or moves it.
bool readWave(eWave& wave, const char* fileName, bool limitRate) {
    wave.name = fileName;
    eFileHandle handle = openFile(fileName);
    const int size = getFileSize(handle);
    // A short read counts as a failure. The handle is closed before throwing, as nothing else
    // would close it.
    auto readOrThrow = [&](void* into, std::uint64_t n) {
        if (n > 0 && readFile(handle, into, int(n)) != int(n)) {
            closeFile(handle);
            throw eFileNotFoundException(eString("Error reading file") + fileName);
        }
    };
    if (size < 0) {
        closeFile(handle);
        throw eFileNotFoundException(eString("Error reading file") + fileName);
    }
    // The headers usually lie in the first bytes; the samples are then read straight into the
    // array that keeps them, so the data are neither copied nor moved.
    std::uint8_t head[4096];
    const std::uint64_t headSize = std::min<std::uint64_t>(std::uint64_t(size), sizeof head);
    readOrThrow(head, headSize);
    const std::uint64_t split = samplesStart(head, headSize, std::uint64_t(size), limitRate);
    const std::uint64_t tailStart = split ? split : headSize;
    const std::uint64_t tailSize = std::uint64_t(size) - tailStart;
    // The extra element leaves room for an odd last byte and keeps data() usable for an empty
    // file.
    std::vector<std::int16_t> samples(std::size_t(split ? tailSize : std::uint64_t(size)) / 2 + 1);
    auto* bytes = reinterpret_cast<std::uint8_t*>(samples.data());
    if (split) {
        std::memcpy(bytes, head + split, std::size_t(headSize - split));
        readOrThrow(bytes + (headSize - split), std::uint64_t(size) - headSize);
        closeFile(handle);
        // The tail pointer equals the start of samples, so convertWave() recognises the payload as
        // already in place and skips the move.
        return readImage(wave, fileName, FileImage(fileName, head, split, bytes, std::uint64_t(size)),
                         std::uint64_t(size), limitRate, &samples);
    }
    std::memcpy(bytes, head, std::size_t(headSize));
    readOrThrow(bytes + headSize, tailSize);
    closeFile(handle);
    return readImage(wave, fileName, FileImage(fileName, bytes, std::uint64_t(size)), std::uint64_t(size),
                     limitRate, &samples);
}

namespace {

// Appends the lowest bytes of the value, least significant first, whatever the host's byte order.
void putWord(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

void putHeader(std::vector<std::uint8_t>& out, const char* id, std::uint32_t size) {
    out.insert(out.end(), id, id + 4);
    putWord(out, size, 4);
}

// A zero-terminated text chunk; its size counts the terminator but not the pad byte.
void putText(std::vector<std::uint8_t>& out, const char* id, const char* text) {
    const auto size = std::uint32_t(std::strlen(text) + 1);
    putHeader(out, id, size);
    out.insert(out.end(), text, text + size);
    if (size % 2)
        out.push_back(0);
}

// Bytes that putText() will append, header and pad included; writeWave() relies on the two
// agreeing for its LIST size. Both "ab" and "abc" take 12.
std::uint32_t textChunkSize(const char* text) {
    const auto size = std::uint32_t(std::strlen(text) + 1);
    return 8 + size + size % 2;
}

void requireSixteenBits(const eWave& wave) {
    if (wave.format.bitsPerSample != 16)
        eErrorf("Only 16 bits sample supported !");
}

// Output sample i sits at i x old / new; its two neighbours are mixed by the fraction.
std::vector<std::int16_t> resampled(const std::vector<std::int16_t>& in, std::uint64_t outputs) {
    std::vector<std::int16_t> out(std::size_t(outputs), 0);
    if (in.empty())
        return out;
    const double step = double(in.size()) / double(outputs);
    for (std::uint64_t i = 0; i < outputs; ++i) {
        const double position = double(i) * step;
        auto k = std::size_t(position);
        // Rounding in the product must not carry the index past the last sample.
        if (k >= in.size())
            k = in.size() - 1;
        const std::size_t next = k + 1 < in.size() ? k + 1 : k;
        const double fraction = position - double(k);
        out[std::size_t(i)] = std::int16_t(in[k] + (in[next] - in[k]) * fraction);
    }
    return out;
}

void resampleChannels(eWave& wave, std::uint64_t outputs) {
    wave.channel = resampled(wave.channel, outputs);
    // An empty second channel has to stay empty, since writeWave() takes it as the sign of a
    // single array.
    if (!wave.secondChannel.empty())
        wave.secondChannel = resampled(wave.secondChannel, outputs);
    wave.dataSize = outputs * 2;
}

// Multiplying in 64 bits before dividing keeps precision: 600 x 22050 / 44100 is 300. A zero
// denominator gives 0 instead of a division fault.
std::uint32_t scaled(std::uint32_t value, std::uint64_t numerator, std::uint64_t denominator) {
    return denominator ? std::uint32_t(value * numerator / denominator) : 0;
}

} // namespace

// All sizes are worked out before the first byte is written, because the RIFF header leads the
// file. The format fields are written as they stand, so they must already describe the data.
void writeWave(const eWave& wave, const char* fileName, const char* copyright, const char* title) {
    // The data as one channel holds them (an indirect 8-bit wave keeps its bytes there), or both
    // channels interleaved.
    std::vector<std::uint8_t> data;
    const auto* first = reinterpret_cast<const std::uint8_t*>(wave.channel.data());
    // The smaller of the two sizes keeps the copy inside the array even if dataSize claims more.
    const std::size_t firstBytes = std::min<std::size_t>(std::size_t(wave.dataSize), wave.channel.size() * 2);
    if (wave.secondChannel.empty()) {
        data.assign(first, first + firstBytes);
    } else {
        const std::size_t frames = std::min(wave.channel.size(), wave.secondChannel.size());
        for (std::size_t i = 0; i < frames; ++i) {
            putWord(data, std::uint16_t(wave.channel[i]), 2);
            putWord(data, std::uint16_t(wave.secondChannel[i]), 2);
        }
    }
    // Both texts are needed; with only one, no LIST chunk is written.
    const bool texts = copyright && title;
    const auto dataSize = std::uint32_t(data.size());
    const std::uint32_t listSize = texts ? 4 + textChunkSize(copyright) + textChunkSize(title) : 0;
    // Counts everything after the RIFF header itself. With 1000 data bytes, no loop and no texts
    // it is 4 + 24 + 1008 = 1036, in a file of 1044 bytes.
    const std::uint32_t riffSize = 4 + (8 + 16) + (8 + dataSize + dataSize % 2) +
                                   (wave.isLooped() ? 8 + 60 : 0) + (texts ? 8 + listSize : 0);

    std::vector<std::uint8_t> file;
    file.reserve(8 + std::size_t(riffSize));
    putHeader(file, "RIFF", riffSize);
    file.insert(file.end(), {'W', 'A', 'V', 'E'});
    putHeader(file, "fmt ", 16);
    const WaveFormat& f = wave.format;
    putWord(file, f.formatTag, 2);
    putWord(file, f.channels, 2);
    putWord(file, f.samplesPerSecond, 4);
    putWord(file, f.bytesPerSecond, 4);
    putWord(file, f.blockAlign, 2);
    putWord(file, f.bitsPerSample, 2);
    putHeader(file, "data", dataSize);
    file.insert(file.end(), data.begin(), data.end());
    // Chunks start on even offsets; the pad byte counts in riffSize but not in the data chunk's
    // own size.
    if (dataSize % 2)
        file.push_back(0);
    if (wave.isLooped()) {
        putHeader(file, "smpl", 60);
        std::uint32_t words[15];
        std::memcpy(words, &wave.sampler, sizeof words);
        for (std::uint32_t word : words)
            putWord(file, word, 4);
    }
    if (texts) {
        putHeader(file, "LIST", listSize);
        file.insert(file.end(), {'I', 'N', 'F', 'O'});
        putText(file, "ICOP", copyright);
        putText(file, "INAM", title);
    }
    if (!writeFile(fileName, file.data(), std::uint32_t(file.size())))
        eErrorf("Cannot create file: '%s'", fileName);
}

// Wraps raw mono data in a wave without converting them: 8-bit samples stay bytes, packed two to
// an array element. The data are copied, so the caller's buffer is not needed afterwards.
void createIndirectSample(eWave& wave, const void* data, const WaveFormat& format, std::uint32_t size,
                          std::uint32_t loopStart, std::uint32_t loopEnd) {
    wave.name = "createIndirectSample";
    if (format.formatTag != 1)
        eErrorf("Only PCM waves are supported  !. ");
    if (format.channels != 1)
        eErrorf("Only mono waves are supported !. ");
    if (format.bitsPerSample != 8 && format.bitsPerSample != 16)
        eErrorf("Only 8 and 16 bits sample are supported!");
    wave.format = format;
    wave.sampler = {};
    // Equal loop points mean no loop and leave the sampler fields zero.
    if (loopStart != loopEnd) {
        wave.sampler.loopCount = 1;
        wave.sampler.unityNote = 67;
        wave.sampler.loopStart = loopStart;
        wave.sampler.loopEnd = loopEnd;
    }
    wave.sampler.samplePeriod = format.samplesPerSecond ? std::uint32_t(1e9 / format.samplesPerSecond) : 0;
    // Rounded up to whole elements: 5 bytes give 6, held in three. The array is zeroed before the
    // copy, so the added byte is 0.
    const std::uint64_t even = (std::uint64_t(size) + 1) / 2 * 2;
    wave.channel.assign(std::size_t(even / 2), 0);
    wave.secondChannel.clear();
    if (size)
        std::memcpy(wave.channel.data(), data, size);
    wave.dataSize = even;
    wave.fileSize = 0;
}

// Lengths are bytes of one channel. The format's rate is kept, so a longer result also lasts
// longer at that rate. Going from 1000 to 2000 bytes moves a loop end from 400 to 800 and produces
// 1000 samples. The loop points are scaled by the old length, before resampleChannels() replaces
// dataSize.
void resampleToLength(eWave& wave, std::uint32_t newLength) {
    requireSixteenBits(wave);
    const std::uint64_t oldLength = wave.dataSize;
    std::printf("Resampling. Old length = %d, new length = %d \n", int(oldLength), int(newLength));
    wave.sampler.loopStart = scaled(wave.sampler.loopStart, newLength, oldLength);
    wave.sampler.loopEnd = scaled(wave.sampler.loopEnd, newLength, oldLength);
    std::printf("Loop end = %d \n", int(wave.sampler.loopEnd));
    resampleChannels(wave, newLength / 2);
}

// Changes the rate while keeping the duration, so the sample count follows the rate: 2000 bytes at
// 44100 Hz are 1000 samples and become 500 at 22050 Hz. Zero rates are refused because both serve
// as divisors.
void resampleToRate(eWave& wave, std::uint32_t newRate) {
    requireSixteenBits(wave);
    const std::uint32_t oldRate = wave.format.samplesPerSecond;
    if (oldRate == 0 || newRate == 0)
        eErrorf("Cannot resample wave %s from %u Hz to %u Hz", wave.name.c_str(), unsigned(oldRate),
                unsigned(newRate));
    wave.sampler.loopStart = scaled(wave.sampler.loopStart, newRate, oldRate);
    wave.sampler.loopEnd = scaled(wave.sampler.loopEnd, newRate, oldRate);
    wave.format.samplesPerSecond = newRate;
    wave.format.bytesPerSecond = wave.format.blockAlign * newRate;
    wave.sampler.samplePeriod = std::uint32_t(1e9 / newRate);
    resampleChannels(wave, wave.dataSize / 2 * newRate / oldRate);
}

void scaleVolume(eWave& wave, float factor) {
    requireSixteenBits(wave);
    // Clamping before the cast prevents wrap-around: 20000 at factor 2 becomes 32700. The limit
    // holds at every factor, so peaks beyond 32700 are lowered even at factor 1.
    for (auto* channel : {&wave.channel, &wave.secondChannel})
        for (std::int16_t& sample : *channel)
            sample = std::int16_t(std::clamp(factor * float(sample), -32700.0f, 32700.0f));
}
