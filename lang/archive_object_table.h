// The entry table of one object archive: objects and string blocks (and plain records) in one
// index space, numbered from 0 in the order they were first met. Writing looks pointers up
// in an open-addressing hash table (home slot (pointer >> 3) mod the slot count, linear
// probing); reading only appends and indexes. Each entry remembers its kind, so that a
// back-reference of the wrong kind in a damaged archive is caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class ArchiveObjectTable {
public:
    // The slots a writing table starts with; it grows when three quarters are in use.
    static constexpr std::uint32_t WRITE_SLOTS = 711573;

    struct Entry {
        void* pointer;
        // What the entry is: the address of a marker that stands for its kind.
        const void* kind;
    };

    ArchiveObjectTable() = default;
    ArchiveObjectTable(const ArchiveObjectTable&) = delete;
    ArchiveObjectTable& operator=(const ArchiveObjectTable&) = delete;
    ~ArchiveObjectTable() { release(); }

    void initWriting();
    // Reading: entries may be added up to limit; capacity is reserved as a hint.
    void initReading(int limit, int capacityHint);
    void release();

    // Writing: the index of pointer, or -1.
    int find(const void* pointer) const;
    // Adds an entry with index count; reading fails (returns false) past the limit.
    bool add(void* pointer, const void* kind) {
        if (_writing) {
            addWriting(pointer);
            return true;
        }
        return addReading(pointer, kind);
    }
    // add, for a table known to be reading.
    bool addReading(void* pointer, const void* kind) {
        if (_count >= _limit)
            return false;
        if (_count == _entryCapacity)
            growEntries();
        _entries[_count++] = Entry{pointer, kind};
        return true;
    }
    const Entry& get(int index) const { return _entries[index]; }

    int count() const noexcept { return _count; }
    int limit() const noexcept { return _limit; }

private:
    struct Slot {
        const void* pointer;
        std::int32_t index;
    };

    void addWriting(const void* pointer);
    void growEntries();
    void insertSlot(const void* pointer, std::int32_t index);
    void grow();
    void freeSlots();

    // Fresh anonymous pages: the kernel hands them over zeroed when first touched, so a small
    // archive does not pay for clearing the whole table.
    Slot* _slots = nullptr;
    std::size_t _slotCount = 0;
    std::unique_ptr<Entry[]> _entries;
    int _entryCapacity = 0;
    int _count = 0;
    int _limit = 0;
    bool _writing = false;
};
