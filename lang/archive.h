// Archive: the binary object serialiser (".ar" files). One routine per class reads and writes
// its fields (eObject::serialize); every object and every string text is stored once per
// archive and later mentions are back-references, so shared objects and cycles survive.
// Objects are created on reading by class id through the class registry. An Archive lives
// on the caller's stack for one load or one save; it never takes references on objects (the
// eRef and array forms do). Main thread only.
//
// File, little-endian:
//   0  "velk"
//   4  int32 version
//   8  int32 entry count (versions above 10, and version 6 when the archive is 150 bytes)
//   .. the root object reference
// Object reference: int32 tag 1 null, n >= 2 entry n - 2, 0 new: uint32 class id, then the
// object's fields. Strings use the same tags and table: tag 0 is followed by the int32
// length and the characters (1 byte each, or 2 for 16-bit text).
//
// A damaged archive (bad magic, version, counts, tags, classes, or data ending early) is a
// fatal error naming the archive; reading never indexes outside what was read.
#pragma once

#include "lang/archive_object_table.h"
#include "lang/array.h"
#include "lang/math/point.h"
#include "lang/math/quat.h"
#include "lang/object.h"
#include "lang/ref.h"
#include "lang/string.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

class ArchiveReadAhead;

// Kinds of table entries besides plain records (which use their type's identity): the
// addresses of these markers.
struct ArchiveEntryKind {
    static constexpr char OBJECT = 'o';
    static constexpr char STRING = 's';
    static constexpr char WIDE_STRING = 'w';
};

class Archive {
public:
    enum Mode { CLOSED = 0, READING = 1, WRITING = 2 };

    static constexpr int READ_BUFFER_SIZE = 0x40000;
    // Plain files from this size on are read a few pieces ahead on a second thread.
    static constexpr int READ_AHEAD_SIZE = 4 * READ_BUFFER_SIZE;
    // The entry limit of archives without a count word.
    static constexpr int DEFAULT_ENTRY_LIMIT = 100000;
    // Objects nested inside each other deeper than this are refused (the recursion would
    // exhaust the stack).
    static constexpr int MAX_DEPTH = 2000;

    Archive();
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // Opens a file through the file layer; a missing file throws its not-found exception.
    bool openRead(const char* path);
    // Reads the caller's memory block, which must outlive the reading; reports name the block, or
    // the file it was read from when given.
    void openRead(const void* data, int size, const char* name = nullptr);
    void beginRead(int minimum, int current, bool stateOnly);
    void endRead();

    void beginWrite(int version, bool stateOnly);
    void endWrite();
    // Writes the bytes of the finished archive; false when the file could not be written.
    bool saveToFile(const char* path);

    // Reads n bytes into, or writes n bytes from, the caller's memory.
    void serializeBytes(void* p, int n) {
        if (_mode == READING && n > 0 && _position + n <= _size) {
            std::memcpy(p, _buffer + _position, std::size_t(n));
            _position += n;
        } else {
            serializeBytesSlow(p, n);
        }
    }

    // Reading: the next n bytes when the buffer holds all of them, the cursor moved past them;
    // null otherwise (and while writing), and then the fields go through serializeBytes.
    const std::uint8_t* readInPlace(int n) {
        if (_mode != READING || n < 0 || _position + n > _size)
            return nullptr;
        const std::uint8_t* bytes = _buffer + _position;
        _position += n;
        return bytes;
    }

    // Plain values in their archive form: 4 bytes for 32-bit values and floats, 1 for bools
    // and bytes, 2 for 16-bit fields.
    template <class T>
    requires((std::is_arithmetic_v<T> ||
              std::is_enum_v<T>)&&!std::is_same_v<T, bool>) void serialize(T& value) {
        serializeBytes(&value, int(sizeof(T)));
    }
    // Any byte other than 0 reads as true.
    void serialize(bool& value) {
        std::uint8_t byte = value ? 1 : 0;
        serializeBytes(&byte, 1);
        value = byte != 0;
    }

    // An object reference. The typed form also checks, when reading, that the object is of
    // the field's class.
    void serializeObject(eObject*& object);
    template <class T>
    requires std::is_base_of_v<eObject, T>
    void serializeObject(T*& object) {
        if (_mode != READING) {
            writeObject(object);
            return;
        }
        std::int32_t tag = readTag();
        if (tag == 0) {
            // The field holds the new object before its own fields are read.
            eObject* created = createObject(readClassId(), &T::typeInfo);
            object = static_cast<T*>(created);
            readFields(created);
        } else {
            object = static_cast<T*>(tag == 1 ? nullptr : backReference(tag, &T::typeInfo));
        }
    }

    // Reading releases the held object first and takes one reference on the object read.
    template <class T>
    void serializeRef(eRef<T>& ref) {
        if (_mode != READING) {
            writeObject(ref.get());
            return;
        }
        ref = nullptr;
        T* object = nullptr;
        serializeObject(object);
        ref = object;
    }

    // A pointer to a plain record (not created through the class registry): tags as for
    // objects, a new record without class id; reading constructs T itself. T has
    // serialize(Archive&).
    template <class T>
    void serializeTypedPointer(T*& record) {
        const void* kind = &typeid(T);
        if (_mode != READING) {
            if (writeTag(record, kind))
                record->serialize(*this);
            return;
        }
        std::int32_t tag = readTag();
        if (tag == 1) {
            record = nullptr;
        } else if (tag >= 2) {
            record = static_cast<T*>(entryAt(tag, kind, "record"));
        } else {
            record = new T();
            addEntry(record, kind);
            enter();
            record->serialize(*this);
            leave();
        }
    }

    // Strings: each text block once per archive, shared again on reading.
    void serializeString(eString& string) {
        // A back-reference to a text already read, the common case, is taken here.
        if (_mode == READING && _position + 4 <= _size) {
            std::int32_t tag;
            std::memcpy(&tag, _buffer + _position, 4);
            // Checked before the index is formed: a hostile tag may be near INT_MIN.
            if (tag >= 2 && tag - 2 < _table.count() &&
                _table.get(tag - 2).kind == &ArchiveEntryKind::STRING) {
                _position += 4;
                string = _keptStrings[int(reinterpret_cast<std::intptr_t>(_table.get(tag - 2).pointer))];
                return;
            }
        }
        serializeStringSlow(string);
    }
    void serializeString(eWString& string);

    // An element count that a reader can trust: at least minimumElementSize bytes of the
    // archive must remain for each element.
    void serializeCount(std::int32_t& count, int minimumElementSize) {
        serializeBytes(&count, 4);
        if (_mode == READING && (count < 0 || ((long long)count * minimumElementSize > _size - _position &&
                                               (long long)count * minimumElementSize > bytesLeft())))
            badCount(count);
    }

    // Arrays: the int32 count, then each element in its own form. Reading empties the
    // array (releasing what it held), reserves the count and appends each element empty
    // before reading it.
    template <class T, class ElementForm>
    void serializeArray(eArray<T>& array, int minimumElementSize, ElementForm&& element) {
        std::int32_t count = array.count();
        serializeCount(count, minimumElementSize);
        if (_mode == READING) {
            // An array without storage has nothing to release or reserve.
            if (array.capacity() != 0)
                array.clear();
            if (count > 0)
                array.reserve(count);
            for (int i = 0; i < count; ++i)
                element(array[array.addUninitialised(1)]);
        } else {
            for (int i = 0; i < count; ++i)
                element(array[i]);
        }
    }
    // Plain values move as one block: the same bytes as element by element.
    template <class T>
    requires(std::is_arithmetic_v<T>) void serializeArray(eArray<T>& array) {
        static_assert(!std::is_same_v<T, bool>, "bool arrays have no archive form");
        serializePlainArray(array);
    }
    void serializePoint3Array(eArray<ePoint3>& points) { serializePlainArray(points); }
    template <class T>
    void serializeArray(eArray<eRef<T>>& array) {
        serializeArray(array, 4, [this](eRef<T>& ref) { serializeRef(ref); });
    }
    void serializeArray(eArray<eString>& array) {
        serializeArray(array, 4, [this](eString& string) { serializeString(string); });
    }

    // Math forms: four bytes per float.
    void serializePoint3(ePoint3& point) { serializeFloats(&point.x, 3); }
    void serializeQuat(eQuat& quat) { serializeFloats(&quat.x, 4); }
    void serializeRange(float range[2]) { serializeFloats(range, 2); }

    // Enters an existing object in the table (state-only archives, hand-written readers).
    void addObject(eObject* object);
    // A reader that drops an object it read keeps it alive through here until the read ends, since
    // a later back-reference in the archive may still name it.
    void keepUntilEnd(eRefCounter* object) {
        if (object)
            _keptObjects.pushRef(object);
    }
    // Hand-written reference readers: the next reference tag (a negative one is fatal), and the
    // object a back-reference tag (2 or more) names, checked to be of expected's class or below.
    std::int32_t readReferenceTag() { return readTag(); }
    eObject* objectOfTag(std::int32_t tag, const eTypeInfo* expected) { return backReference(tag, expected); }

    bool isReading() const noexcept { return _mode == READING; }
    bool isWriting() const noexcept { return _mode == WRITING; }
    Mode mode() const noexcept { return _mode; }
    int version() const noexcept { return _version; }
    bool stateOnly() const noexcept { return _stateOnly; }
    // The file name, "<untitled>" while writing, "<memory>" for a memory block.
    const char* name() const noexcept { return _name.c_str(); }
    // After endWrite: the bytes of the archive.
    const std::uint8_t* data() const noexcept { return _buffer; }
    int size() const noexcept { return _size; }
    int entryCount() const noexcept { return _table.count(); }
    // Reading: bytes not yet read.
    long long bytesLeft() const noexcept {
        long long left = _size - _position;
        if (_file != -1)
            left += _fileSize - _taken;
        return left;
    }

private:
    // An array whose elements' archive form is their memory image: the count, then the elements.
    // When the whole run is in the buffer it takes one bounds check and one copy.
    template <class T>
    void serializePlainArray(eArray<T>& array) {
        static_assert(std::is_trivially_copyable_v<T>);
        std::int32_t count = array.count();
        if (_mode == READING && _position + 4 <= _size) {
            std::memcpy(&count, _buffer + _position, 4);
            if (count >= 0 && (long long)count * int(sizeof(T)) <= _size - _position - 4) {
                _position += 4;
                resetForReading(array, count);
                if (count > 0)
                    std::memcpy(static_cast<void*>(array.items()), _buffer + _position,
                                sizeof(T) * std::size_t(count));
                _position += count * int(sizeof(T));
                return;
            }
        }
        serializeCount(count, int(sizeof(T)));
        if (_mode == READING)
            resetForReading(array, count);
        serializeBytes(array.items(), count * int(sizeof(T)));
    }
    // Reading: the array emptied, then count elements reserved and added.
    template <class T>
    static void resetForReading(eArray<T>& array, std::int32_t count) {
        if (array.capacity() != 0)
            array.clear();
        if (count > 0) {
            array.reserve(count);
            array.addUninitialised(count);
        }
    }

    // n consecutive floats (the math types are plain float records).
    void serializeFloats(float* first, int n) { serializeBytes(first, 4 * n); }
    void serializeBytesSlow(void* p, int n);
    void refill(int wanted);
    void growWriteBuffer(int needed);
    void freeBuffer();
    void closeFile();
    void stopReadAhead();
    void allocateReadBuffer();

    // The reports of a damaged archive; each ends the reading.
    [[noreturn]] void badTag(std::int32_t tag);
    [[noreturn]] void badCount(std::int32_t count);
    [[noreturn]] void missingEntry(std::int32_t tag);
    [[noreturn]] void wrongEntryKind(std::int32_t tag, const void* kind, const char* what);
    [[noreturn]] void tooManyEntries();
    [[noreturn]] void tooDeep();

    void writeObject(eObject* object);
    // Writes the tag of a pointer; true when it is new (entered, tag 0 written).
    bool writeTag(const void* pointer, const void* kind);
    std::int32_t readTag() {
        std::int32_t tag;
        serializeBytes(&tag, 4);
        if (tag < 0)
            badTag(tag);
        return tag;
    }
    // The pointer of a back-reference tag, checked against what was read and its kind.
    void* entryAt(std::int32_t tag, const void* kind, const char* what) {
        int index = tag - 2;
        if (index >= _table.count())
            missingEntry(tag);
        const ArchiveObjectTable::Entry& entry = _table.get(index);
        if (entry.kind != kind)
            wrongEntryKind(tag, entry.kind, what);
        return entry.pointer;
    }
    // Reading only.
    void addEntry(void* pointer, const void* kind) {
        if (!_table.addReading(pointer, kind))
            tooManyEntries();
    }
    std::uint32_t readClassId() {
        std::uint32_t classId;
        serializeBytes(&classId, 4);
        return classId;
    }
    // After tag 0 and the class id: creates the object (of a class derived from expected, when
    // given) and enters it; its fields are left for readFields.
    eObject* createObject(std::uint32_t classId, const eTypeInfo* expected);
    // The object of a back-reference tag, checked to be of a class derived from expected.
    eObject* backReference(std::int32_t tag, const eTypeInfo* expected);
    void readFields(eObject* object) {
        enter();
        object->serialize(*this);
        leave();
    }
    const eTypeInfo* findClass(std::uint32_t classId) {
        const ClassSlot& slot = _classCache[classSlot(classId)];
        if (slot.record && slot.id == classId)
            return slot.record;
        return findClassSlow(classId);
    }
    const eTypeInfo* findClassSlow(std::uint32_t classId);
    static std::uint32_t classSlot(std::uint32_t classId) {
        return (classId * 0x9E3779B1u) >> (32 - CLASS_CACHE_BITS);
    }
    void serializeStringSlow(eString& string);
    void enter() {
        if (++_depth > MAX_DEPTH)
            tooDeep();
    }
    void leave() { --_depth; }

    Mode _mode = CLOSED;
    int _size = 0;
    int _position = 0;
    int _capacity = 0;
    std::uint8_t* _buffer = nullptr;
    bool _ownBuffer = false;
    int _version = 0;
    bool _stateOnly = false;
    ArchiveObjectTable _table;
    eArray<eString> _keptStrings;
    eArray<eWString> _keptWideStrings;
    eArray<eRef<eRefCounter>> _keptObjects;
    std::string _name;
    int _file = -1;
    bool _streamed = false;
    // While set, the buffer is the read-ahead's current piece.
    std::unique_ptr<ArchiveReadAhead> _readAhead;
    int _fileSize = 0;
    int _taken = 0;
    int _depth = 0;
    // Classes looked up by id, by a hash of the id: the registry is searched once per class.
    static constexpr int CLASS_CACHE_BITS = 6;
    struct ClassSlot {
        std::uint32_t id;
        const eTypeInfo* record;
    };
    ClassSlot _classCache[1 << CLASS_CACHE_BITS] = {};
    // The last class found to derive from the last expected class.
    const eTypeInfo* _lastDerived = nullptr;
    const eTypeInfo* _lastExpected = nullptr;
};

// Loads the root object of an archive file (or memory block). The caller takes the reference.
eObject* loadObjectFromArchive(const char* path, int minimum, int current);
eObject* loadObjectFromArchive(const char* path, int minimum, int current, int flags);
eObject* loadObjectFromArchive(const void* data, int size, int minimum, int current);
// Writes object and everything it reaches to a new archive file; logs the outcome.
bool saveObjectToArchive(const char* path, eObject* object, int version, bool stateOnly);
