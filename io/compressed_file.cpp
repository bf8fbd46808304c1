/*
 * Serves a sequential reader, either by passing each call to the plain back end or by inflating
 * through two input buffers. zstOpen checks the header and starts a read into the second buffer;
 * zstRead sets an output window and inflates what has already arrived; zstSync waits for further
 * reads until that window is full. refill swaps the buffers when one is drained. The calls share
 * one file struct, so a window must be synced before the next one starts.
 */
#include "io/compressed_file.h"

#include "io/raw_file.h"
#include "platform/fatal_error.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int FIRST_READ = 32768;
constexpr int INPUT_BUFFER_SIZE = 131072;
constexpr eFileHandle COMPRESSED_TOKEN = 0x7A737431;

// The zst calls choose their branch by this flag, so it must not change while a file is open: a
// handle got in one mode means nothing in the other.
bool compressedMode = false;

struct CompressedFile {
    bool open = false;
    std::string name;
    eFileHandle handle = NO_FILE;
    std::uint8_t* buffers[2] = {nullptr, nullptr};
    int inputIndex = 0;   // the buffer the decompressor reads
    int notRequested = 0; // bytes of the file not yet asked for
    int inFlight = 0;     // size of the read under way into the other buffer, 0 when none
    int unpackedSize = 0;
    int unpackedDone = 0; // bytes handed out so far (windows started)
    bool ended = false;   // the zlib stream reached its end
    z_stream zs{};
};

CompressedFile file;

void corrupted(int code) {
    eErrorf("%s: file corrupted (zlib error %i: %s).", file.name.c_str(), code,
            file.zs.msg ? file.zs.msg : "");
}

// Call it only when no read is under way. notRequested stays unchanged until refill: of 300000
// bytes, 32768 are read at open and 267232 remain, so the later reads are 131072, 131072 and 5088
// bytes.
void startRead(int bufferIndex) {
    int n = std::min(file.notRequested, INPUT_BUFFER_SIZE);
    file.inFlight = n;
    if (n > 0)
        ireadFile(file.handle, file.buffers[bufferIndex], n);
}

// The read under way has completed: its buffer becomes the input, the next read starts.
void refill() {
    file.notRequested -= file.inFlight;
    int filled = 1 - file.inputIndex;
    file.zs.next_in = file.buffers[filled];
    file.zs.avail_in = unsigned(file.inFlight);
    file.inputIndex = filled;
    file.inFlight = 0;
    // The old input buffer must be drained before refill is called, since this read overwrites it.
    if (file.notRequested > 0)
        startRead(1 - filled);
}

void truncated() {
    eErrorf("%s: file truncated (the compressed data end before %i unpacked bytes).", file.name.c_str(),
            file.unpackedSize);
}

void inflateOnce() {
    // With a full window inflate may report Z_BUF_ERROR, which the test below would take for
    // damage while input remains.
    if (file.zs.avail_out == 0)
        return;
    // A stream that ended on a window's last byte while the header declares more can never fill
    // the next window: waiting for it would spin for ever.
    if (file.ended)
        truncated();
    // Running out of input shows as Z_BUF_ERROR with avail_in 0 and is no damage: the callers then
    // refill.
    int result = inflate(&file.zs, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
        file.ended = true;
        if (file.zs.avail_out != 0)
            truncated();
    } else if (result != Z_OK && !(result == Z_BUF_ERROR && file.zs.avail_in == 0)) {
        corrupted(result);
    }
}

// Inflates what is at hand, taking in reads that have completed, without waiting.
void inflateAvailable() {
    for (;;) {
        inflateOnce();
        if (file.zs.avail_out == 0 || file.zs.avail_in != 0)
            return;
        // A nonzero answer from ipollFile means that the read is still under way; its buffer may
        // not be used yet, and waitWindow will wait for it.
        if (file.inFlight == 0 || ipollFile(file.handle))
            return;
        refill();
    }
}

// Bytes count as done when their window starts, not when it is full. The limit is compared with
// what remains, so no sum can overflow: at 98304 of 100000 bytes, a read of 4096 exceeds the 1696
// left and is fatal.
void startWindow(void* buffer, int n) {
    if (n < 0 || n > file.unpackedSize - file.unpackedDone)
        eErrorf("%s: read of %i bytes beyond the unpacked content (%i of %i bytes read).", file.name.c_str(),
                n, file.unpackedDone, file.unpackedSize);
    file.unpackedDone += n;
    file.zs.next_out = static_cast<Bytef*>(buffer);
    file.zs.avail_out = unsigned(n);
}

void waitWindow() {
    while (file.zs.avail_out != 0) {
        if (file.zs.avail_in == 0) {
            if (file.inFlight == 0)
                truncated();
            isyncFile(file.handle);
            refill();
        }
        inflateOnce();
    }
}

void releaseFile() {
    // open is set only after inflateInit has succeeded, so a failure before that has no zlib state
    // to end.
    if (file.open)
        inflateEnd(&file.zs);
    for (std::uint8_t*& buffer : file.buffers) {
        eFS::freeBuffer(buffer);
        buffer = nullptr;
    }
    if (file.handle != NO_FILE)
        RawFS::close(file.handle);
    file = CompressedFile();
}

// Each byte is widened to unsigned before its shift, so a top byte of 128 or more does not
// overflow a signed int. The bytes 00 80 00 00 give 32768.
std::int32_t readInt32(const std::uint8_t* p) {
    return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                        std::uint32_t(p[3]) << 24);
}

} // namespace

void setStreamCompression(bool compressed) {
    compressedMode = compressed;
}
bool isStreamCompressed() {
    return compressedMode;
}

eFileHandle zstOpen(const char* name, bool asynchronous) {
    if (!compressedMode)
        return RawFS::openCounted(name, asynchronous);
    if (file.open || file.handle != NO_FILE)
        releaseFile();
    file.name = std::string(name) + "z";
    file.handle = RawFS::openCounted(file.name.c_str(), true);
    int size = int(RawFS::size(file.handle));
    if (size < ZST1_HEADER_SIZE) {
        // The name is copied first because releaseFile resets it along with the rest.
        std::string fileName = file.name;
        releaseFile();
        eErrorf("%s: file truncated - no header (fileSize=%i).", fileName.c_str(), size);
    }
    file.buffers[0] = eFS::allocBuffer(INPUT_BUFFER_SIZE);
    file.buffers[1] = eFS::allocBuffer(INPUT_BUFFER_SIZE);
    int first = std::min(size, FIRST_READ);
    ireadFile(file.handle, file.buffers[0], first);
    isyncFile(file.handle);

    const std::uint8_t* header = file.buffers[0];
    int required = readInt32(header + 4);
    int unpacked = readInt32(header + 8);
    if (std::memcmp(header, "zst1", 4) != 0) {
        std::string fileName = file.name;
        releaseFile();
        eErrorf("%s: file corrupted (invalid magic).", fileName.c_str());
    }
    if (required > size || required < ZST1_HEADER_SIZE) {
        std::string fileName = file.name;
        releaseFile();
        eErrorf("%s: file truncated (required=%i, fileSize=%i).", fileName.c_str(), required, size);
    }
    if (unpacked < 0) {
        std::string fileName = file.name;
        releaseFile();
        eErrorf("%s: file corrupted (unpacked size %i).", fileName.c_str(), unpacked);
    }
    file.unpackedSize = unpacked;
    file.notRequested = size - first;
    file.zs = z_stream();
    if (inflateInit(&file.zs) != Z_OK) {
        std::string fileName = file.name;
        releaseFile();
        eErrorf("%s: cannot start decompression.", fileName.c_str());
    }
    file.open = true;
    file.inputIndex = 0;
    file.zs.next_in = file.buffers[0] + ZST1_HEADER_SIZE;
    file.zs.avail_in = unsigned(first - ZST1_HEADER_SIZE);
    if (file.notRequested > 0)
        startRead(1);
    return COMPRESSED_TOKEN;
}

int zstSize(eFileHandle handle) {
    return compressedMode ? file.unpackedSize : int(RawFS::size(handle));
}

void zstRead(eFileHandle handle, void* buffer, int n) {
    if (!compressedMode) {
        ireadFile(handle, buffer, n);
        return;
    }
    startWindow(buffer, n);
    inflateAvailable();
}

void zstSync(eFileHandle handle) {
    if (!compressedMode) {
        isyncFile(handle);
        return;
    }
    waitWindow();
}

void zstSeek(eFileHandle handle, int offset) {
    if (!compressedMode) {
        RawFS::seek(handle, offset);
        return;
    }
    // The window under way must be full before startWindow replaces its output pointer; only then
    // does unpackedDone match the real position.
    waitWindow();
    if (offset < file.unpackedDone || offset > file.unpackedSize)
        eErrorf("%s: cannot seek from %i to %i in a compressed file of %i bytes.", file.name.c_str(),
                file.unpackedDone, offset, file.unpackedSize);
    // Going from 1000 to 40000 drops windows of 16384, 16384 and 6232 bytes.
    std::uint8_t scratch[16384];
    while (file.unpackedDone < offset) {
        startWindow(scratch, std::min(int(sizeof scratch), offset - file.unpackedDone));
        waitWindow();
    }
}

void zstClose(eFileHandle handle) {
    if (!compressedMode) {
        RawFS::close(handle);
        return;
    }
    releaseFile();
}
