/*
 * Reads and writes graphs of objects and strings as a binary archive: a magic, a version and an
 * entry count, then the fields in order. A reference starts with a tag: 0 for a new entry that
 * follows, 1 for null, and from 2 on the entry numbered tag - 2, so shared objects come back
 * shared. Reading runs openRead, beginRead, the fields and endRead; writing runs beginWrite, the
 * fields, endWrite and saveToFile. When the current window of bytes is used up, refill fetches the
 * next from a buffered file, a stream or the read-ahead.
 */
#include "lang/archive.h"

#include "lang/archive_creation_log.h"
#include "lang/archive_file_access.h"
#include "lang/internal/archive_read_ahead.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/type_info.h"
#include "platform/fatal_error.h"
#include "platform/log.h"
#include "platform/stop_watchdog.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <typeinfo>
#include <vector>

namespace {

constexpr char MAGIC[4] = {'v', 'e', 'l', 'k'};
constexpr char UNTITLED[] = "<untitled>";
constexpr char MEMORY_BLOCK[] = "<memory>";
// The smallest archive form of a table entry: a tag and a class id, or a tag and a length.
constexpr int MIN_ENTRY_SIZE = 8;

using Kind = ArchiveEntryKind;

// Not owned: the layer must outlive the archives that have a file open, because closeFile calls
// it.
ArchiveFileAccess* fileAccess = nullptr;

// A kind is recognised by the address of its constant, not by a value stored there.
const char* kindName(const void* kind) {
    if (kind == &Kind::OBJECT)
        return "an object";
    if (kind == &Kind::STRING)
        return "a string";
    if (kind == &Kind::WIDE_STRING)
        return "a 16-bit string";
    return "a record";
}

ArchiveFileAccess* requireFileAccess(const char* path) {
    // Callers use the result without a test, so they count on eErrorf not returning.
    if (!fileAccess)
        eErrorf("%s: no file layer is installed to reach archive files.", path);
    return fileAccess;
}

std::uint32_t readUint32(const void* p) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
           std::uint32_t(b[3]) << 24;
}

} // namespace

void setArchiveFileAccess(ArchiveFileAccess* access) {
    fileAccess = access;
}
ArchiveFileAccess* getArchiveFileAccess() {
    return fileAccess;
}

Archive::Archive() = default;

Archive::~Archive() {
    closeFile();
    freeBuffer();
}

// Only a buffer from new is deleted. A caller's memory block, a stream's data and a read-ahead
// piece belong to others, and for those _ownBuffer is false.
void Archive::freeBuffer() {
    stopReadAhead();
    if (_ownBuffer)
        delete[] _buffer;
    _buffer = nullptr;
    _ownBuffer = false;
    _capacity = 0;
}

// The window points into memory of the read-ahead, so it is dropped together with it. _taken
// stays, because refill needs it to go on from the same place.
void Archive::stopReadAhead() {
    if (!_readAhead)
        return;
    _readAhead.reset();
    _buffer = nullptr;
    _size = 0;
    _position = 0;
}

// The lower bound of 1 gives an empty file a valid buffer too; a file of 500 bytes gets 500.
void Archive::allocateReadBuffer() {
    // No bigger than the file: most archives are small, and a full-size buffer for each one
    // cost more than reading it.
    _capacity = std::clamp(_fileSize, 1, READ_BUFFER_SIZE);
    _buffer = new std::uint8_t[std::size_t(_capacity)];
    _ownBuffer = true;
}

void Archive::closeFile() {
    // The read-ahead works on the descriptor of this file, so it has to stop before the file is
    // closed.
    stopReadAhead();
    if (_file != -1 && fileAccess)
        fileAccess->closeFile(_file);
    // -1 marks that no file is open, which lets endRead and the destructor both call this.
    _file = -1;
}

bool Archive::openRead(const char* path) {
    ArchiveFileAccess* access = requireFileAccess(path);
    _name = path;
    freeBuffer();
    _streamed = access->isStreamOpen();
    _file = access->openFile(path);
    _fileSize = access->getFileSize(_file);
    if (!_streamed) {
        // Only a file of at least READ_AHEAD_SIZE is worth a read-ahead; a negative descriptor
        // means that the ordinary buffer is used.
        int descriptor = _fileSize >= READ_AHEAD_SIZE ? access->directDescriptor(_file) : -1;
        if (descriptor >= 0) {
            try {
                _readAhead = std::make_unique<ArchiveReadAhead>(descriptor, _fileSize, READ_BUFFER_SIZE);
            } catch (const std::system_error&) {
                // No thread to be had: the file is read in turn instead.
            }
        }
        if (!_readAhead)
            allocateReadBuffer();
    }
    // _taken counts the file bytes fetched so far. The window starts empty, so the first read has
    // to go through refill.
    _taken = 0;
    _size = 0;
    _position = 0;
    return true;
}

// The block is not copied and must stay valid while the archive reads from it. Without a file,
// refill reports an early end as soon as the block is used up. A negative size counts as 0.
void Archive::openRead(const void* data, int size, const char* name) {
    freeBuffer();
    _name = name ? name : MEMORY_BLOCK;
    _buffer = static_cast<std::uint8_t*>(const_cast<void*>(data));
    _size = size < 0 ? 0 : size;
    _position = 0;
    _streamed = false;
    _file = -1;
    _fileSize = 0;
    _taken = 0;
}

void Archive::beginRead(int minimum, int current, bool stateOnly) {
    _mode = READING;
    _stateOnly = stateOnly;
    _position = 0;
    _depth = 0;

    char magic[4];
    std::int32_t version = 0;
    serializeBytes(magic, 4);
    if (std::memcmp(magic, MAGIC, 4) != 0)
        eErrorf("%s: invalid archive magic [0x%08X].", name(), readUint32(magic));
    serializeBytes(&version, 4);
    _version = version;
    std::int32_t count = DEFAULT_ENTRY_LIMIT;
    // Up to version 10 the header has no count and the default limit applies. The exception is
    // version 6 with exactly 150 bytes in the window, where the count is read as well.
    if (version > 10 || (version == 6 && _size == 150))
        serializeBytes(&count, 4);
    if (version < minimum)
        eErrorf("%s: invalid archive version %i (versions: current: %i, minimum: %i).", name(), version,
                current, minimum);
    if (version > current)
        eErrorf("%s: invalid archive version %i (versions: required: %i, current: %i, minimum: %i).", name(),
                version, version, current, minimum);
    if (count < 0)
        eErrorf("%s: bad entry count %i in the archive header.", name(), count);
    // The header's count is a limit; only what the data can hold is reserved up front.
    long long hint = std::min<long long>(count, bytesLeft() / MIN_ENTRY_SIZE + 16);
    // With 800 bytes left the hint is at most 800 / 8 + 16 = 116, however large a count the header
    // claims.
    _table.initReading(count, int(hint));
}

void Archive::endRead() {
    _table.release();
    _keptObjects.clear();
    _keptStrings.clear();
    _keptWideStrings.clear();
    _mode = CLOSED;
    closeFile();
}

void Archive::beginWrite(int version, bool stateOnly) {
    _table.initWriting();
    _mode = WRITING;
    _stateOnly = stateOnly;
    closeFile();
    freeBuffer();
    _name = UNTITLED;
    _version = version;
    _size = 0;
    _position = 0;
    _depth = 0;
    std::int32_t v = version;
    // The number of entries is not known yet; endWrite puts it over this value at offset 8.
    std::int32_t count = -1;
    serializeBytes(const_cast<char*>(MAGIC), 4);
    serializeBytes(&v, 4);
    serializeBytes(&count, 4);
}

void Archive::endWrite() {
    std::int32_t count = _table.count();
    // The header takes 4 + 4 + 4 = 12 bytes, so below that there is no complete count field to
    // fill in.
    if (_buffer && _position >= 12)
        std::memcpy(_buffer + 8, &count, 4);
    _table.release();
    _keptStrings.clear();
    _keptWideStrings.clear();
    _mode = CLOSED;
    // While writing, only _position moves. From here on _size is the length of the archive, which
    // saveToFile uses, so saving has to come after this call.
    _size = _position;
}

bool Archive::saveToFile(const char* path) {
    return requireFileAccess(path)->writeFile(path, _buffer, std::uint32_t(_size));
}

void Archive::serializeBytesSlow(void* p, int n) {
    if (n < 0)
        eErrorf("%s: negative byte count %i.", name(), n);
    if (n == 0)
        return;
    if (_mode == WRITING) {
        if (_position + n > _capacity)
            growWriteBuffer(_position + n);
        std::memcpy(_buffer + _position, p, std::size_t(n));
        _position += n;
        return;
    }
    if (_mode != READING)
        eErrorf("%s: the archive is not open.", name());
    auto* out = static_cast<std::uint8_t*>(p);
    // A value may span several windows: with 3 bytes left, a read of 8 takes those 3, refills and
    // takes the other 5.
    while (n > 0) {
        int k = std::min(_size - _position, n);
        if (k > 0) {
            std::memcpy(out, _buffer + _position, std::size_t(k));
            _position += k;
            out += k;
            n -= k;
        }
        // Asked only when bytes are still wanted, so a read that ends exactly at the end of the
        // archive is no error.
        if (n > 0)
            refill(n);
    }
}

// Replaces the window with the next part of the file. The old one must be used up, since nothing
// of it is kept.
void Archive::refill(int wanted) {
    int left = _file == -1 ? 0 : _fileSize - _taken;
    if (left <= 0)
        eErrorf("%s: the archive ends early (%i more bytes wanted).", name(), wanted);
    if (_readAhead) {
        ArchiveReadAhead::Piece piece = _readAhead->next();
        if (!piece.failed && piece.count > 0) {
            // Reading data is progress, as it is through the file layer.
            stopWatchdogBeat();
            _buffer = const_cast<std::uint8_t*>(piece.data);
            _size = piece.count;
            _taken += _size;
            _position = 0;
            return;
        }
        // Read again the ordinary way, which reports the fault if it persists.
        stopReadAhead();
        // _taken leaves out the failed piece, so reading resumes at its first byte.
        fileAccess->seekFile(_file, _taken);
        allocateReadBuffer();
    }
    if (_streamed) {
        const std::uint8_t* data = nullptr;
        // Goes in as the bytes still left in the file and comes back as the number the stream
        // hands over.
        int count = left;
        fileAccess->grabData(_file, &data, &count);
        if (count <= 0)
            eErrorf("archive %s failed to read.", name());
        _buffer = const_cast<std::uint8_t*>(data);
        _size = count;
    } else {
        int count = std::min(left, _capacity);
        // The count never exceeds what is left of the file, so a shorter read is a failure and not
        // the end.
        if (fileAccess->readFile(_file, _buffer, count) != count)
            eErrorf("archive %s failed to read.", name());
        _size = count;
    }
    _taken += _size;
    _position = 0;
}

void Archive::growWriteBuffer(int needed) {
    // Doubling keeps the number of copies low: the first 4 bytes get 65,544, and a need of
    // 1,000,000 gets 2,065,536. The limit is the largest int, since positions are ints.
    long long capacity = (long long)needed * 2 + 65536;
    if (capacity > 0x7FFFFFFF)
        capacity = 0x7FFFFFFF;
    if (capacity < needed)
        eErrorf("%s: archive larger than 2 GB.", name());
    auto* grown = new std::uint8_t[std::size_t(capacity)];
    if (_position > 0)
        std::memcpy(grown, _buffer, std::size_t(_position));
    // Comes after the copy because it deletes the old buffer, and before the new values because it
    // resets the same fields.
    freeBuffer();
    _buffer = grown;
    _ownBuffer = true;
    _capacity = int(capacity);
}

void Archive::badTag(std::int32_t tag) {
    eErrorf("%s: bad reference tag %i.", name(), tag);
}

void Archive::badCount(std::int32_t count) {
    eErrorf("%s: bad element count %i (%lli bytes left).", name(), count, bytesLeft());
}

void Archive::missingEntry(std::int32_t tag) {
    eErrorf("%s: reference tag %i names entry %i, but only %i entries were read.", name(), tag, tag - 2,
            _table.count());
}

void Archive::wrongEntryKind(std::int32_t tag, const void* kind, const char* what) {
    eErrorf("%s: reference tag %i names %s where %s is expected.", name(), tag, kindName(kind), what);
}

void Archive::tooManyEntries() {
    eErrorf("%s: more entries than the archive header's count (%i).", name(), _table.limit());
}

void Archive::tooDeep() {
    eErrorf("%s: objects nested deeper than %i levels.", name(), MAX_DEPTH);
}

// Returns true if the entry is new and the caller must write its content. Entry 0 is referred to
// by tag 2, entry 1 by tag 3.
bool Archive::writeTag(const void* pointer, const void* kind) {
    std::int32_t tag = 1;
    if (pointer) {
        int index = _table.find(pointer);
        if (index >= 0) {
            tag = index + 2;
        } else {
            // Entered before its content is written, so an object that leads back to itself finds
            // its own entry and the recursion ends.
            _table.add(const_cast<void*>(pointer), kind);
            tag = 0;
        }
    }
    serializeBytes(&tag, 4);
    return tag == 0;
}

void Archive::writeObject(eObject* object) {
    if (_mode != WRITING)
        eErrorf("%s: the archive is not open.", name());
    if (!writeTag(object, &Kind::OBJECT))
        return;
    std::uint32_t classId = object->getTypeInfo()->classId();
    serializeBytes(&classId, 4);
    enter();
    object->serialize(*this);
    leave();
}

// Searches the whole registry and remembers the result in the slot for this id. Ids that share a
// slot displace each other, which costs another search but does not change the answer.
const eTypeInfo* Archive::findClassSlow(std::uint32_t classId) {
    ClassSlot& slot = _classCache[classSlot(classId)];
    const eTypeInfo* found = nullptr;
    if (typeInfoRegistry)
        for (const eTypeInfo* record : *typeInfoRegistry)
            if (record->classId() == classId) {
                found = record;
                break;
            }
    if (!found)
        eErrorf("%s: unknown class id 0x%08X (TypeInfo for Index 0x%08X not found).", name(), classId,
                classId);
    slot = ClassSlot{classId, found};
    return found;
}

eObject* Archive::createObject(std::uint32_t classId, const eTypeInfo* expected) {
    const eTypeInfo* record = findClass(classId);
    // The last pair that passed is remembered, so a run of objects of one class is tested only
    // once.
    if (expected && (record != _lastDerived || expected != _lastExpected)) {
        if (!record->isDerivedFrom(expected))
            eErrorf("%s: object of class %s where %s is expected.", name(), record->name(), expected->name());
        _lastDerived = record;
        _lastExpected = expected;
    }
    eObject* object = record->create();
    if (!object)
        eErrorf("%s: abstract object deserialization [TypeInfo: 0x%08X - %s].", name(), classId,
                record->name());
    // Entered before the caller reads the fields, as in writeTag. This keeps the numbering equal
    // to the writer's and lets the fields refer back to their own object.
    addEntry(object, &Kind::OBJECT);
    return object;
}

// The object was checked only against the type expected where it was first read, so each later
// reference checks it again. A null expected type accepts any class.
eObject* Archive::backReference(std::int32_t tag, const eTypeInfo* expected) {
    auto* object = static_cast<eObject*>(entryAt(tag, &Kind::OBJECT, "an object"));
    if (expected && !object->isKindOf(expected))
        eErrorf("%s: object of class %s where %s is expected.", name(), object->getTypeInfo()->name(),
                expected->name());
    return object;
}

void Archive::serializeObject(eObject*& object) {
    // A closed archive takes this way too, and writeObject reports it.
    if (_mode != READING) {
        writeObject(object);
        return;
    }
    std::int32_t tag = readTag();
    if (tag == 0) {
        object = createObject(readClassId(), nullptr);
        readFields(object);
    } else {
        object = tag == 1 ? nullptr : backReference(tag, nullptr);
    }
}

void Archive::addObject(eObject* object) {
    if (!_table.add(object, &Kind::OBJECT) && _mode != WRITING)
        tooManyEntries();
}

void Archive::serializeStringSlow(eString& string) {
    if (_mode != READING) {
        // Strings are told apart by the address of their block, not by their text, so equal texts
        // in different blocks are written separately.
        if (writeTag(string.block(), &Kind::STRING)) {
            std::int32_t length = string.length();
            serializeBytes(&length, 4);
            serializeBytes(const_cast<char*>(string.c_str()), length);
            // The table knows the string by its block's address until endWrite. If the block were
            // freed earlier, a later string at the same address would be taken for this one.
            _keptStrings.push(string);
        }
        return;
    }
    std::int32_t tag = readTag();
    if (tag == 1)
        eErrorf("%s: null reference tag where a string is expected.", name());
    if (tag >= 2) {
        string = _keptStrings[static_cast<int>(
            reinterpret_cast<std::intptr_t>(entryAt(tag, &Kind::STRING, "a string")))];
        return;
    }
    std::int32_t length;
    serializeBytes(&length, 4);
    // Checked before any memory is taken, so a damaged length cannot ask for more than the archive
    // still holds.
    if (length < 0 || length > bytesLeft())
        eErrorf("%s: bad string length %i (%lli bytes left).", name(), length, bytesLeft());
    eString read;
    // Text that lies wholly in the window is taken straight from it; only text that crosses into
    // the next window needs the temporary copy.
    if (_position + length <= _size) {
        read = eString(reinterpret_cast<const char*>(_buffer + _position), length);
        _position += length;
    } else {
        std::vector<char> text(std::size_t(length) + 1);
        serializeBytes(text.data(), length);
        read = eString(text.data(), length);
    }
    // The table entry of a string is its place among the kept strings.
    addEntry(reinterpret_cast<void*>(std::intptr_t(_keptStrings.count())), &Kind::STRING);
    _keptStrings.push(read);
    string = read;
}

void Archive::serializeString(eWString& string) {
    if (_mode != READING) {
        if (writeTag(string.block(), &Kind::WIDE_STRING)) {
            std::int32_t length = string.length();
            serializeBytes(&length, 4);
            serializeBytes(const_cast<char16_t*>(string.c_str()), length * 2);
            _keptWideStrings.push(string);
        }
        return;
    }
    std::int32_t tag = readTag();
    if (tag == 1)
        eErrorf("%s: null reference tag where a string is expected.", name());
    if (tag >= 2) {
        string = _keptWideStrings[static_cast<int>(
            reinterpret_cast<std::intptr_t>(entryAt(tag, &Kind::WIDE_STRING, "a 16-bit string")))];
        return;
    }
    std::int32_t length;
    serializeBytes(&length, 4);
    // Halving the bytes left avoids doubling the length, which would overflow an int from
    // 0x40000000 on.
    if (length < 0 || length > bytesLeft() / 2)
        eErrorf("%s: bad string length %i (%lli bytes left).", name(), length, bytesLeft());
    // Copied out first because the text may start at an odd offset in the buffer. The extra unit
    // keeps the vector from being empty for a length of 0.
    std::vector<char16_t> text(std::size_t(length) + 1);
    serializeBytes(text.data(), length * 2);
    eWString read(text.data(), length);
    addEntry(reinterpret_cast<void*>(std::intptr_t(_keptWideStrings.count())), &Kind::WIDE_STRING);
    _keptWideStrings.push(read);
    string = read;
}

eObject* loadObjectFromArchive(const char* path, int minimum, int current) {
    // Opened before the first object is created, and told the root only once the whole archive has
    // been read.
    ArchiveCreationScope created;
    Archive archive;
    archive.openRead(path);
    archive.beginRead(minimum, current, false);
    eObject* root = nullptr;
    archive.serializeObject(root);
    archive.endRead();
    created.loaded(root);
    return root;
}

eObject* loadObjectFromArchive(const char* path, int minimum, int current, int) {
    return loadObjectFromArchive(path, minimum, current);
}

// Nothing is read from the block after endRead, so the caller may release it on return.
eObject* loadObjectFromArchive(const void* data, int size, int minimum, int current) {
    ArchiveCreationScope created;
    Archive archive;
    archive.openRead(data, size);
    archive.beginRead(minimum, current, false);
    eObject* root = nullptr;
    archive.serializeObject(root);
    archive.endRead();
    created.loaded(root);
    return root;
}

bool saveObjectToArchive(const char* path, eObject* object, int version, bool stateOnly) {
    Archive archive;
    archive.beginWrite(version, stateOnly);
    archive.serializeObject(object);
    // Asked before endWrite, which releases the table that holds the count.
    int entries = archive.entryCount();
    archive.endWrite();
    bool saved = archive.saveToFile(path);
    eLogf("%s '%s' (%u bytes, %u refs)\n", saved ? "Archive saved" : "Can't save archive to file", path,
          unsigned(archive.size()), unsigned(entries));
    return saved;
}
