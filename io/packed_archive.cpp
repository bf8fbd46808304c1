/*
 * Serves the entries of one archive through the file back end interface. PackedArchive::open()
 * reads the trailer and table from the end of the file, checks them and fills the shared state;
 * the back end's open() then picks a current entry, and read() either copies stored bytes or
 * inflates packed ones. All of this shares one file handle, one zlib stream and one position, so
 * opening an entry takes over from the entry before it. The archive must be opened before its
 * entries, and closing it drops the table, the current entry and any zlib state together.
 */
#include "io/packed_archive.h"

#include "io/path.h"
#include "io/raw_file.h"
#include "lang/text_utils.h"
#include "platform/fatal_error.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char ARCHIVE_NAME[] = "media.erpk";
constexpr int INPUT_BUFFER_SIZE = 262144;

// One table record. A packedSize of 0 marks an entry stored as it is, so size is then its length
// in the archive as well. The offset counts from the start of the archive file.
struct Entry {
    std::string name;
    std::uint32_t packedSize;
    std::uint32_t offset;
    std::uint32_t size;
};

struct PackState {
    eFileHandle handle = NO_FILE;
    std::vector<Entry> entries;
    // Points into entries, so it must not outlive that vector; close() resets both at once.
    const Entry* current = nullptr;
    // Packed bytes fetched from the file so far, including those still waiting in input. It stays
    // 0 for a stored entry.
    std::uint32_t packedTaken = 0;
    // The read position within the entry, counted in unpacked bytes. It never passes the entry's
    // size, which lets read() subtract the two without wrapping.
    std::uint32_t unpackedTaken = 0;
    // True while zs owns memory from inflateInit() that inflateEnd() has to release.
    bool inflating = false;
    z_stream zs{};
    std::vector<std::uint8_t> input;
};

PackState archive;

// Puts the value together byte by byte, so neither the host's byte order nor the alignment of p
// matters: 98 00 00 00 gives 0x98 = 152. Each byte is widened before its shift, because a byte of
// 0x80 or more shifted by 24 would not fit a signed int.
std::uint32_t readUint32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

// May be called at any time, since the flag makes a second call do nothing.
void endInflate() {
    if (archive.inflating)
        inflateEnd(&archive.zs);
    archive.inflating = false;
}

void startInflate() {
    // A zeroed stream selects zlib's default allocators and has no input waiting, so the first
    // inflateInto() starts by filling the buffer. The old state must already be released by
    // endInflate(), or its memory would leak.
    archive.zs = z_stream();
    if (inflateInit(&archive.zs) != Z_OK)
        eErrorf("%s: cannot start decompression.", ARCHIVE_NAME);
    archive.inflating = true;
}

// Puts the current entry back at its start.
void rewindEntry() {
    RawFS::seek(archive.handle, archive.current->offset);
    archive.packedTaken = 0;
    archive.unpackedTaken = 0;
    endInflate();
    if (archive.current->packedSize != 0)
        startInflate();
}

// Searches the table in order, so the first of several equal names wins. The wanted path is made
// canonical but the table's names are compared as stored: a name written with '/' between folders
// would not match.
const Entry* find(const char* path) {
    eString wanted = normalizePath(path, PATH_KEEP);
    for (const Entry& entry : archive.entries)
        if (strEqualNoCase(entry.name.c_str(), wanted.c_str()))
            return &entry;
    return nullptr;
}

// Produces exactly n bytes at out or ends in an error. Input left over from one call stays in zs
// for the next. The caller advances unpackedTaken, and must have checked n against what the entry
// has left.
void inflateInto(std::uint8_t* out, int n) {
    const Entry& entry = *archive.current;
    archive.zs.next_out = out;
    archive.zs.avail_out = unsigned(n);
    while (archive.zs.avail_out > 0) {
        if (archive.zs.avail_in == 0) {
            std::uint32_t left = entry.packedSize - archive.packedTaken;
            if (left == 0)
                eErrorf("%s: entry '%s' is damaged (its packed data end early).", ARCHIVE_NAME,
                        entry.name.c_str());
            // A refill stops at the entry's end, so bytes of the next entry never reach zlib. With
            // 300000 packed bytes the refills are 262144 and then 37856.
            int chunk = int(std::min<std::uint32_t>(left, INPUT_BUFFER_SIZE));
            // Made at the first packed read: an archive of stored entries never needs it.
            if (archive.input.empty())
                archive.input.resize(INPUT_BUFFER_SIZE);
            RawFS::read(archive.handle, archive.input.data(), chunk);
            archive.packedTaken += std::uint32_t(chunk);
            archive.zs.next_in = archive.input.data();
            archive.zs.avail_in = unsigned(chunk);
        }
        // The stream's end is fine when it also fills the output, but with room left the entry is
        // shorter than its table record says. Z_BUF_ERROR with no input left only means that zlib
        // needs more, and the next round refills the buffer.
        int result = inflate(&archive.zs, Z_SYNC_FLUSH);
        if (result == Z_STREAM_END && archive.zs.avail_out > 0)
            eErrorf("%s: entry '%s' is damaged (its packed data end early).", ARCHIVE_NAME,
                    entry.name.c_str());
        if (result != Z_OK && result != Z_STREAM_END && !(result == Z_BUF_ERROR && archive.zs.avail_in == 0))
            eErrorf("%s: entry '%s' is damaged (zlib error %i: %s).", ARCHIVE_NAME, entry.name.c_str(),
                    result, archive.zs.msg ? archive.zs.msg : "");
    }
}

// The entries of the open archive as the back end of a group.
class PackedEntries final : public FileBackEnd {
public:
    // Returns the archive's own handle for every entry, which is why the other methods ignore
    // their handle argument and work on the current entry.
    eFileHandle open(const char* path) override {
        const Entry* entry = find(path);
        if (!entry)
            eErrorf("File '%s' not found in '%s'.", path, ARCHIVE_NAME);
        archive.current = entry;
        archive.zs.avail_in = 0;
        rewindEntry();
        if (eFS::FileOpenCallback* callback = eFS::getFileOpenCallback())
            callback->fileOpened();
        return archive.handle;
    }

    int read(eFileHandle, void* buffer, int n) override {
        if (!archive.current)
            eErrorf("%s: read with no entry open.", ARCHIVE_NAME);
        const Entry& entry = *archive.current;
        // The sign is tested first because a negative n would turn into a huge unsigned number.
        // With a size of 100 and 60 bytes taken, a read of 40 passes and one of 41 is an error.
        if (n < 0 || std::uint32_t(n) > entry.size - archive.unpackedTaken)
            eErrorf("%s: read of %i bytes beyond the end of '%s' (%u left).", ARCHIVE_NAME, n,
                    entry.name.c_str(), entry.size - archive.unpackedTaken);
        if (entry.packedSize == 0)
            RawFS::read(archive.handle, buffer, n);
        else
            inflateInto(static_cast<std::uint8_t*>(buffer), n);
        archive.unpackedTaken += std::uint32_t(n);
        return n;
    }

    void close(eFileHandle) override {
        endInflate();
        archive.current = nullptr;
    }

    int size(eFileHandle) override { return archive.current ? int(archive.current->size) : 0; }

    // An offset equal to the size is accepted and leaves nothing to read. Stored entries just move
    // the file position; packed ones cost as much as inflating everything before the offset, even
    // for a small step forward.
    void seek(eFileHandle, int offset) override {
        if (!archive.current)
            eErrorf("%s: seek with no entry open.", ARCHIVE_NAME);
        const Entry& entry = *archive.current;
        if (offset < 0 || std::uint32_t(offset) > entry.size)
            eErrorf("seekFile() outside file size (fileSize=%i, offset=%i).", int(entry.size), offset);
        if (entry.packedSize == 0) {
            RawFS::seek(archive.handle, std::int64_t(entry.offset) + offset);
            archive.unpackedTaken = std::uint32_t(offset);
            return;
        }
        // A packed entry is inflated again from its start up to the offset.
        rewindEntry();
        archive.zs.avail_in = 0;
        std::uint8_t scratch[16384];
        // Inflates into a scratch buffer that is thrown away. An offset of 40000 takes steps of
        // 16384, 16384 and 7232; an offset of 0 takes none.
        while (archive.unpackedTaken < std::uint32_t(offset)) {
            int n =
                int(std::min<std::uint32_t>(sizeof scratch, std::uint32_t(offset) - archive.unpackedTaken));
            inflateInto(scratch, n);
            archive.unpackedTaken += std::uint32_t(n);
        }
    }

    bool exists(const char* path) override { return find(path) != nullptr; }
    bool isServing() const override { return PackedArchive::isOpen(); }
};

PackedEntries packedEntries;

} // namespace

namespace PackedArchive {

FileBackEnd& backEnd() {
    return packedEntries;
}

bool isOpen() {
    return archive.handle != NO_FILE;
}

// Works on local variables until every check has passed, so a failure leaves the archive closed.
// Until then nothing else owns the handle, and each failed check closes it before reporting.
void open() {
    close();
    eFileHandle handle = RawFS::open(ARCHIVE_NAME, false);
    long long fileSize = RawFS::size(handle);
    if (fileSize < ERPK_TRAILER_SIZE) {
        RawFS::close(handle);
        eErrorf("%s: file truncated (%lli bytes, no trailer).", ARCHIVE_NAME, fileSize);
    }
    std::uint8_t trailer[ERPK_TRAILER_SIZE];
    RawFS::seek(handle, fileSize - ERPK_TRAILER_SIZE);
    RawFS::read(handle, trailer, ERPK_TRAILER_SIZE);
    if (std::memcmp(trailer + ERPK_MAGIC_OFFSET, "erpk", 4) != 0) {
        RawFS::close(handle);
        eErrorf("%s: bad file magic 0x%08X.", ARCHIVE_NAME, readUint32(trailer + ERPK_MAGIC_OFFSET));
    }
    long long count = readUint32(trailer + ERPK_COUNT_OFFSET);
    // The table ends where the trailer begins. For 1000 bytes and 2 entries it starts at 1000 -
    // 128 - 304 = 568; a count of 7 would give -192 and is refused. The 64-bit count keeps the
    // product from wrapping for any 32-bit value.
    long long tableStart = fileSize - ERPK_TRAILER_SIZE - count * ERPK_ENTRY_SIZE;
    if (tableStart < 0) {
        RawFS::close(handle);
        eErrorf("%s: bad entry count %lli (the file has %lli bytes).", ARCHIVE_NAME, count, fileSize);
    }
    // Tested before the table's buffer is allocated, so the count alone cannot demand an unbounded
    // amount of memory.
    if (count * ERPK_ENTRY_SIZE > MAX_LOAD_SIZE) {
        RawFS::close(handle);
        eErrorf("%s: table too large (%lli entries; at most %lli).", ARCHIVE_NAME, count,
                static_cast<long long>(MAX_LOAD_SIZE / ERPK_ENTRY_SIZE));
    }
    std::vector<std::uint8_t> table(std::size_t(count * ERPK_ENTRY_SIZE));
    RawFS::seek(handle, tableStart);
    if (!table.empty())
        RawFS::read(handle, table.data(), int(table.size()));

    std::vector<Entry> entries;
    entries.reserve(std::size_t(count));
    for (long long i = 0; i < count; ++i) {
        const std::uint8_t* record = table.data() + i * ERPK_ENTRY_SIZE;
        const char* name = reinterpret_cast<const char*>(record);
        // The length is bounded by the field, so a name that fills all 140 bytes without a zero
        // does not run on into the numbers behind it.
        Entry entry{std::string(name, strnlen(name, ERPK_NAME_SIZE)), readUint32(record + ERPK_NAME_SIZE),
                    readUint32(record + ERPK_NAME_SIZE + 4), readUint32(record + ERPK_NAME_SIZE + 8)};
        // The 64-bit type also makes the sum with the offset below 64-bit, so a large offset
        // cannot wrap round and seem to lie before the table.
        long long stored = entry.packedSize != 0 ? entry.packedSize : entry.size;
        if (entry.offset + stored > tableStart) {
            RawFS::close(handle);
            eErrorf("%s: entry '%s' lies outside the file (offset %u, %lli bytes; data end at %lli).",
                    ARCHIVE_NAME, entry.name.c_str(), entry.offset, stored, tableStart);
        }
        // Checked here, so that no reader allocates what an entry merely claims.
        if (entry.size > MAX_FILE_SIZE ||
            (entry.packedSize != 0 && entry.size > entry.packedSize * DEFLATE_MAX_RATIO)) {
            RawFS::close(handle);
            eErrorf("%s: entry '%s' is too large (%u bytes from %u packed bytes; at most %lld, and %lld "
                    "per packed byte).",
                    ARCHIVE_NAME, entry.name.c_str(), entry.size, entry.packedSize,
                    static_cast<long long>(MAX_FILE_SIZE), static_cast<long long>(DEFLATE_MAX_RATIO));
        }
        entries.push_back(std::move(entry));
    }
    archive.handle = handle;
    archive.entries = std::move(entries);
}

// Does nothing harmful when no archive is open, and open() relies on that. The zlib state has to
// go first, because the assignment overwrites the stream that refers to it.
void close() {
    endInflate();
    if (archive.handle != NO_FILE)
        RawFS::close(archive.handle);
    archive = PackState();
}

} // namespace PackedArchive
