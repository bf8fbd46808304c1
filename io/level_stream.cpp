/*
 * Serves the items of a .PAK stream as files, in the order they lie in it. beginGroup opens the
 * stream, checks its header and picks a language block; open, read, grab and close then work on
 * one item at a time, and endGroup frees everything. Bytes pass through two buffers: one is
 * consumed while the next piece is loaded into the other, and the chosen language block follows
 * the common part as if joined to it. All state sits in the single static stream, so only one
 * group can be open. Damage found in the data goes through fail, which closes the stream before
 * reporting.
 */
#include "io/level_stream.h"

#include "io/compressed_file.h"
#include "io/path.h"
#include "platform/fatal_error.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

constexpr int PIECE_SIZE = 131072;

struct ItemHeader {
    char magic[4];
    std::int32_t size;
    std::uint8_t unused[8];
    char name[STREAM_ITEM_NAME_SIZE];
};
// Headers are copied byte for byte from the stream into this struct, so any padding would shift
// the fields.
static_assert(sizeof(ItemHeader) == STREAM_ITEM_HEADER_SIZE);

struct LanguageEntry {
    char code[4];
    std::int32_t size;
};

// Start of the file. commonSize counts from offset 0 and so includes this header; the language
// blocks follow the common part in the order of the table.
struct StreamHeader {
    char magic[4];
    std::int32_t commonSize;
    std::uint8_t unused[4];
    std::int32_t languageCount;
    char name[STREAM_NAME_SIZE];
    LanguageEntry languages[STREAM_MAX_LANGUAGES];
};
static_assert(sizeof(StreamHeader) == STREAM_HEADER_SIZE);

struct Stream {
    eFileHandle handle = NO_FILE;
    std::string fileName;
    std::uint8_t* buffers[2] = {nullptr, nullptr};
    int current = 0;
    const std::uint8_t* readPointer = nullptr;
    int available = 0; // bytes left in the current buffer
    int pending = 0;   // size of the read in flight into the other buffer
    // The piece in flight is still counted here until waitStreamData collects it, so available +
    // remaining is all that is left to consume of the part.
    int remaining = 0; // bytes of the current part not yet requested
    // Progress figures: both include the stream header, and total also the chosen language block.
    int done = 0;
    int total = 0;
    int commonSize = 0;
    int blockOffset = 0;
    int blockSize = 0;
    bool blockStarted = false;
    // The open item: its header, and how much of its data is still unread (-1: none open).
    ItemHeader item{};
    int itemLeft = -1;
};

Stream stream;

// Built from single bytes, so neither alignment nor host byte order matters. FF FF FF FF gives -1,
// which is why callers test sizes for negative values.
std::int32_t readInt32(const void* p) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    return std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                        std::uint32_t(b[3]) << 24);
}

// A name may fill its field with no terminating zero, so the length is bounded by the capacity.
std::string nameOf(const char* text, std::size_t capacity) {
    return std::string(text, strnlen(text, capacity));
}

void tellProgress() {
    if (eFS::StreamProgressCallback* callback = eFS::getStreamProgressCallback())
        callback->streamProgress(stream.done, stream.total);
}

void releaseStream() {
    // Closing drops a read still in flight.
    if (stream.handle != NO_FILE)
        zstClose(stream.handle);
    for (std::uint8_t*& buffer : stream.buffers) {
        eFS::freeBuffer(buffer);
        buffer = nullptr;
    }
    // Back to the initial state: handle NO_FILE, which is what marks the group as closed, and
    // itemLeft -1.
    stream = Stream();
}

// Reports a damaged stream: the stream is closed first (nothing can be read from it any
// more), and the stream's name is added when the text does not start with it.
[[noreturn]] __attribute__((format(printf, 2, 3))) void fail(bool addStreamName, const char* fmt, ...) {
    char text[2048];
    va_list args;
    va_start(args, fmt);
    // The arguments may point into stream, such as its fileName, so the text is built before
    // releaseStream clears it.
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    std::string message = text;
    if (addStreamName)
        message += " (in '" + stream.fileName + "')";
    releaseStream();
    eErrorf("%s", message.c_str());
}

[[noreturn]] void broken(const char* what) {
    fail(false, "%s: stream broken (%s).", stream.fileName.c_str(), what);
}

void startRead(int bufferIndex) {
    // With nothing remaining, pending becomes 0 and no read is started; waitStreamData treats that
    // as a broken stream.
    stream.pending = std::min(stream.remaining, PIECE_SIZE);
    if (stream.pending > 0)
        zstRead(stream.handle, stream.buffers[bufferIndex], stream.pending);
}

void startBlock() {
    stream.blockStarted = true;
    // Moves the file position, so it must run with no read in flight; callers get here only after
    // a zstSync or before the first read.
    zstSeek(stream.handle, stream.blockOffset);
    stream.remaining = stream.blockSize;
}

void startBlockAtEndOfCommonPart() {
    // blockStarted makes this happen once; without it the end of the language block would start
    // the same block again.
    if (stream.remaining == 0 && stream.blockSize > 0 && !stream.blockStarted)
        startBlock();
}

// Makes bytes available in the current buffer; with readOn the next piece is asked for at once.
void waitStreamData(bool readOn = true) {
    if (stream.pending == 0)
        fail(true, "stream broken: no pending bytes.");
    stream.remaining -= stream.pending;
    stream.done += stream.pending;
    tellProgress();
    zstSync(stream.handle);
    // The piece just loaded becomes the current buffer and the old one is free for the next read,
    // so callers must have used up available first.
    stream.current = 1 - stream.current;
    stream.readPointer = stream.buffers[stream.current];
    stream.available = stream.pending;
    stream.pending = 0;
    // Must come before the next startRead: after the last common piece remaining is 0, and the
    // switch refills it with the block size so that reading carries on there.
    startBlockAtEndOfCommonPart();
    if (readOn && stream.remaining > 0)
        startRead(1 - stream.current);
}

// Reads whole pieces straight into target while at least a piece is wanted, so a large item is
// copied once rather than through the buffers; progress is told per piece as for buffered reads.
// The buffers must be empty and no read in flight. Returns the bytes read.
int readDirect(std::uint8_t* target, int n) {
    int taken = 0;
    while (n - taken >= PIECE_SIZE && stream.remaining > 0) {
        int k = std::min({n - taken, stream.remaining, PIECE_SIZE});
        zstRead(stream.handle, target + taken, k);
        zstSync(stream.handle);
        stream.remaining -= k;
        stream.done += k;
        tellProgress();
        taken += k;
        startBlockAtEndOfCommonPart();
    }
    // Restores the read-ahead that waitStreamData(false) left out; without it the next wait would
    // find no pending bytes.
    if (stream.remaining > 0)
        startRead(1 - stream.current);
    return taken;
}

void takeBytes(void* out, int n) {
    auto* target = static_cast<std::uint8_t*>(out);
    while (n > 0) {
        // Wanting a whole piece past the one in flight: the rest goes straight into target.
        bool direct = false;
        if (stream.available == 0) {
            // Example: 400000 bytes wanted, 131072 in flight. 268928 are left after that piece, so
            // it is copied from the buffer, readDirect fetches two pieces (262144), and the last
            // 6784 come through the buffers again. Skipping has no target and always uses the
            // buffers.
            direct = target && n - stream.pending >= PIECE_SIZE;
            waitStreamData(!direct);
        }
        int k = std::min(n, stream.available);
        if (target) {
            std::memcpy(target, stream.readPointer, std::size_t(k));
            target += k;
        }
        stream.readPointer += k;
        stream.available -= k;
        n -= k;
        if (direct) {
            int read = readDirect(target, n);
            target += read;
            n -= read;
        }
    }
}

void skipStreamBytes(int n) {
    takeBytes(nullptr, n);
}

void alignStream() {
    // Works from the end of the buffer: when pieces end on aligned offsets, the remainder of
    // available is the padding before the next item. If the alignment were 16, 100 bytes left
    // would skip 4.
    skipStreamBytes(stream.available % STREAM_ALIGNMENT);
}

bool atEnd() {
    return stream.remaining == 0 && stream.available == 0 && stream.pending == 0;
}

// The items of the open stream as the back end of a group.
class StreamItems final : public FileBackEnd {
public:
    void beginGroup(const char* group, const char* language) override {
        if (stream.handle != NO_FILE)
            eErrorf("eFS::beginGroup(): %s: stream already opened.", group);
        std::string fileName = std::string(group) + ".PAK";
        eFileHandle handle = zstOpen(fileName.c_str(), true);
        // Stored in stream before the checks below, so that fail can close the file and free the
        // buffers.
        stream.handle = handle;
        stream.fileName = fileName;
        stream.buffers[0] = eFS::allocBuffer(PIECE_SIZE);
        stream.buffers[1] = eFS::allocBuffer(PIECE_SIZE);
        int fileSize = zstSize(handle);
        if (fileSize < 2 * STREAM_HEADER_SIZE)
            fail(false, "eFS::beginGroup(): %s: stream broken (has %i bytes).", fileName.c_str(), fileSize);

        // The header is read on its own, so that no read runs past the common part into a
        // language block that is not wanted (a compressed stream cannot go back).
        StreamHeader header;
        zstRead(handle, &header, sizeof header);
        zstSync(handle);
        if (std::memcmp(header.magic, "VELK", 4) != 0)
            fail(false, "%s: stream magic (0x%08X) invalid.", fileName.c_str(),
                 unsigned(readInt32(header.magic)));
        int languages = readInt32(&header.languageCount);
        // Bounds the count before it is used to index the fixed languages table.
        if (languages > STREAM_MAX_LANGUAGES)
            fail(false, "%s: too many langs (%i).", fileName.c_str(), languages);
        if (languages < 0)
            broken("negative number of languages");
        int commonSize = readInt32(&header.commonSize);
        if (commonSize < STREAM_HEADER_SIZE || commonSize > fileSize || commonSize % STREAM_ALIGNMENT != 0)
            broken("bad size of the common part");
        stream.commonSize = commonSize;

        stream.blockOffset = commonSize;
        stream.blockSize = 0;
        if (languages > 0) {
            int chosen = -1;
            for (int i = 0; i < languages && chosen < 0; ++i) {
                if (std::strncmp(header.languages[i].code, language, 4) == 0)
                    chosen = i;
            }
            if (chosen < 0) {
                std::printf("Lang not found: using 1st one...");
                std::fflush(stdout);
                chosen = 0;
            }
            // Blocks lie one after another behind the common part: with a common size of 4096 and
            // sizes 2048 and 1024, the second block starts at 6144. The sum is 64-bit so that
            // large sizes cannot wrap before the check.
            long long offset = commonSize;
            for (int i = 0; i < chosen; ++i)
                offset += readInt32(&header.languages[i].size);
            int blockSize = readInt32(&header.languages[chosen].size);
            if (blockSize < 0 || blockSize % STREAM_ALIGNMENT != 0 || offset < commonSize ||
                offset + blockSize > fileSize)
                broken("bad language block size");
            stream.blockOffset = int(offset);
            stream.blockSize = blockSize;
        }
        // Group names are paths: either separator and any letter case name the same group.
        if (normalizePath(nameOf(header.name, sizeof header.name).c_str(), PATH_LOWER) !=
            normalizePath(group, PATH_LOWER))
            fail(false, "%s: stream name is invalid.", fileName.c_str());

        stream.total = commonSize + stream.blockSize;
        stream.remaining = commonSize - STREAM_HEADER_SIZE;
        stream.done = STREAM_HEADER_SIZE;
        stream.current = 0;
        stream.readPointer = stream.buffers[0];
        stream.available = 0;
        tellProgress();
        // A common part made of the header alone has nothing to read, so the block is started at
        // once; otherwise waitStreamData does it later.
        if (stream.remaining == 0 && stream.blockSize > 0)
            startBlock();
        // current is 0, so the first piece goes into buffer 1 and the first waitStreamData
        // switches to it.
        startRead(1);
        stream.itemLeft = -1;
    }

    void finishGroup() override {
        if (stream.handle == NO_FILE)
            return;
        // Moves on to the language block. If it has not started, the rest of the common part is
        // read through; the sum is taken beforehand, so the skip stops where the block begins.
        if (!stream.blockStarted)
            skipStreamBytes(stream.remaining + stream.available);
        // The block is started as soon as the last common piece arrives, so bytes still buffered
        // at that point belong to the common part and are dropped.
        stream.available = 0;
    }

    void endGroup() override {
        if (stream.handle == NO_FILE)
            eErrorf("eFS::endGroup(): no stream to close.");
        releaseStream();
    }

    eFileHandle open(const char* path) override {
        if (stream.itemLeft >= 0)
            fail(true, "2 files at some time: %s and %s",
                 nameOf(stream.item.name, STREAM_ITEM_NAME_SIZE).c_str(), path);
        int skipped = 0;
        std::string firstSkipped;
        // Either separator and any letter case name the same item.
        eString wanted = normalizePath(path, PATH_LOWER);
        // Searches forwards only: items passed over cannot be opened later, so callers must ask
        // for files in stream order.
        for (;;) {
            if (stream.available == 0)
                waitStreamData();
            ItemHeader header;
            takeBytes(&header, sizeof header);
            std::string name = nameOf(header.name, sizeof header.name);
            // A header that uses up the very last bytes of the stream counts as its end, whatever
            // name it carries.
            if (atEnd()) {
                if (skipped == 0)
                    fail(true, "%s: file not found in stream - end of stream.", path);
                fail(true,
                     "File '%s' not found in stream - end of stream.\n%i file(s) skipped.\n'%s' skipped "
                     "first.\n",
                     path, skipped, firstSkipped.c_str());
            }
            if (std::memcmp(header.magic, "item", 4) != 0) {
                unsigned word = unsigned(readInt32(header.magic));
                if (skipped == 0)
                    fail(true, "%s: invalid file magic (0x%08X) (or end of stream).", path, word);
                fail(true,
                     "File '%s' not found in stream (or invalid file magic (0x%08X)).\n%i file(s) "
                     "skipped.\n'%s' "
                     "skipped first.\n",
                     path, word, skipped, firstSkipped.c_str());
            }
            int size = readInt32(&header.size);
            // Checked against what is left to consume before the size is used for skipping or
            // handed to a reader.
            if (size < 0 || size > stream.available + stream.remaining)
                fail(false, "%s: item '%s' has a bad size (%i bytes).", stream.fileName.c_str(), name.c_str(),
                     size);
            if (normalizePath(name.c_str(), PATH_LOWER) == wanted) {
                stream.item = header;
                stream.itemLeft = size;
                return stream.handle;
            }
            if (skipped++ == 0)
                firstSkipped = name;
            skipStreamBytes(size);
            alignStream();
        }
    }

    int read(eFileHandle, void* buffer, int n) override {
        if (stream.itemLeft < 0)
            fail(false, "%s: read with no file open.", stream.fileName.c_str());
        if (n < 0 || n > stream.itemLeft)
            fail(false, "%s: read of %i bytes beyond the end of '%s' (%i left).", stream.fileName.c_str(), n,
                 nameOf(stream.item.name, STREAM_ITEM_NAME_SIZE).c_str(), stream.itemLeft);
        // May cross several pieces; the length was checked against the item, so it cannot run into
        // the next header.
        takeBytes(buffer, n);
        stream.itemLeft -= n;
        return n;
    }

    void close(eFileHandle) override {
        // What the reader left unread is skipped, so the next item is found where it starts.
        if (stream.itemLeft > 0)
            skipStreamBytes(stream.itemLeft);
        // Also needed when the item was read to its end, as padding can follow the data.
        alignStream();
        stream.itemLeft = -1;
    }

    // The full size from the header, however much has been read already; 0 with no item open.
    int size(eFileHandle) override { return stream.itemLeft < 0 ? 0 : readInt32(&stream.item.size); }

    // Looks only at the next header, and leaves it in place for open to read. It does not search,
    // so an item further on gives false.
    bool exists(const char* path) override {
        if (stream.available == 0) {
            if (atEnd())
                return false;
            waitStreamData();
        }
        if (stream.available < STREAM_ITEM_HEADER_SIZE)
            return false;
        ItemHeader header;
        std::memcpy(&header, stream.readPointer, sizeof header);
        if (std::memcmp(header.magic, "item", 4) != 0)
            return false;
        std::string name = nameOf(header.name, sizeof header.name);
        const char* compared = name.c_str();
        // A name starting with '*' is a marker: its header is consumed whether or not the rest
        // matches path, and the next call or open sees what follows it.
        if (name[0] == '*') {
            stream.readPointer += STREAM_ITEM_HEADER_SIZE;
            stream.available -= STREAM_ITEM_HEADER_SIZE;
            ++compared;
        }
        return normalizePath(path, PATH_LOWER) == normalizePath(compared, PATH_LOWER);
    }

    void grab(eFileHandle, const std::uint8_t** data, int* count) override {
        if (stream.itemLeft < 0)
            fail(false, "%s: read with no file open.", stream.fileName.c_str());
        // Gives a pointer into the buffer instead of a copy, so it may return less than asked:
        // with 5000 wanted, 3000 left in the item and 1000 buffered, count becomes 1000 and the
        // caller must call again. The bytes stay valid only until a later piece is read into the
        // same buffer.
        int wanted = std::min(*count, stream.itemLeft);
        if (wanted > 0 && stream.available == 0)
            waitStreamData();
        int n = std::min(wanted, stream.available);
        *data = stream.readPointer;
        *count = n;
        stream.readPointer += n;
        stream.available -= n;
        stream.itemLeft -= n;
    }

    void seek(eFileHandle, int) override { eErrorf("seekFile() inside .pak or .pakz not supported."); }
    bool isServing() const override { return stream.handle != NO_FILE; }
};

StreamItems streamItems;

} // namespace

namespace LevelStream {

bool isOpen() {
    return stream.handle != NO_FILE;
}

FileBackEnd& backEnd() {
    return streamItems;
}

} // namespace LevelStream
