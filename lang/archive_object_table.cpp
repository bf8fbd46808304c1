/*
 * Numbers the pointers of one archive. Writing uses a hash from pointer to index, reading an array
 * from index to pointer and kind, and each init call first releases whatever the table held. find
 * needs a table set up for writing, and get one set up for reading. Insertion does not look for
 * duplicates, so find has to come before add.
 */
#include "lang/archive_object_table.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace {

// Dropping the low three bits puts neighbouring 8-byte-aligned addresses in neighbouring slots:
// 0x1000 gives 512 and 0x1008 gives 513.
std::uint32_t homeSlot(const void* pointer, std::size_t slots) {
    return std::uint32_t((std::uintptr_t(pointer) >> 3) % slots);
}

template <typename T>
T* zeroedPages(std::size_t count) {
    void* pages =
        mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        throw std::bad_alloc();
    return static_cast<T*>(pages);
}

} // namespace

void ArchiveObjectTable::initWriting() {
    release();
    _writing = true;
    _slots = zeroedPages<Slot>(WRITE_SLOTS);
    _slotCount = WRITE_SLOTS;
}

void ArchiveObjectTable::initReading(int limit, int capacityHint) {
    release();
    _writing = false;
    _limit = limit;
    // At least 1, because growEntries doubles the capacity and 0 would stay 0.
    _entryCapacity = capacityHint < 1 ? 1 : capacityHint;
    _entries.reset(new Entry[std::size_t(_entryCapacity)]);
}

void ArchiveObjectTable::release() {
    freeSlots();
    _entries.reset();
    _entryCapacity = 0;
    _count = 0;
    _limit = 0;
}

void ArchiveObjectTable::freeSlots() {
    if (_slots)
        munmap(_slots, _slotCount * sizeof(Slot));
    _slots = nullptr;
    _slotCount = 0;
}

// Only a free slot ends a failed search, so the table must never fill up.
int ArchiveObjectTable::find(const void* pointer) const {
    std::size_t n = _slotCount;
    for (std::size_t i = homeSlot(pointer, n);; i = i + 1 == n ? 0 : i + 1) {
        const Slot& slot = _slots[i];
        if (!slot.pointer)
            return -1;
        if (slot.pointer == pointer)
            return slot.index;
    }
}

void ArchiveObjectTable::insertSlot(const void* pointer, std::int32_t index) {
    std::size_t n = _slotCount;
    std::size_t i = homeSlot(pointer, n);
    while (_slots[i].pointer)
        i = i + 1 == n ? 0 : i + 1;
    _slots[i] = Slot{pointer, index};
}

// The table is rebuilt twice as large (plus one, keeping the size odd) before probing gets long.
void ArchiveObjectTable::grow() {
    Slot* old = _slots;
    std::size_t oldCount = _slotCount;
    _slotCount = oldCount * 2 + 1;
    _slots = zeroedPages<Slot>(_slotCount);
    // Indices are kept, but each home slot depends on the slot count and is worked out anew.
    for (std::size_t i = 0; i < oldCount; ++i)
        if (old[i].pointer)
            insertSlot(old[i].pointer, old[i].index);
    munmap(old, oldCount * sizeof(Slot));
}

void ArchiveObjectTable::growEntries() {
    // Comparing with half the limit keeps the doubling from passing it: with a limit of 100, 30
    // grows to 60 and 60 to 100.
    int capacity = _entryCapacity > _limit / 2 ? _limit : _entryCapacity * 2;
    std::unique_ptr<Entry[]> grown(new Entry[std::size_t(capacity)]);
    std::copy(_entries.get(), _entries.get() + _count, grown.get());
    _entries = std::move(grown);
    _entryCapacity = capacity;
}

void ArchiveObjectTable::addWriting(const void* pointer) {
    // Checked before inserting, so a free slot remains. With 711573 slots, the 533680th entry
    // triggers the growth.
    if (std::size_t(_count + 1) * 4 > _slotCount * 3)
        grow();
    insertSlot(pointer, _count);
    ++_count;
}
