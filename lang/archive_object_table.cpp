#include "lang/archive_object_table.h"

#include <algorithm>
#include <cstdint>

namespace {

std::uint32_t homeSlot(const void* pointer, std::size_t slots) {
    return std::uint32_t((std::uintptr_t(pointer) >> 3) % slots);
}

} // namespace

void ArchiveObjectTable::initWriting() {
    release();
    _writing = true;
    _slots.assign(WRITE_SLOTS, Slot{nullptr, 0});
}

void ArchiveObjectTable::initReading(int limit, int capacityHint) {
    release();
    _writing = false;
    _limit = limit;
    _entryCapacity = capacityHint < 1 ? 1 : capacityHint;
    _entries.reset(new Entry[std::size_t(_entryCapacity)]);
}

void ArchiveObjectTable::release() {
    std::vector<Slot>().swap(_slots);
    _entries.reset();
    _entryCapacity = 0;
    _count = 0;
    _limit = 0;
}

int ArchiveObjectTable::find(const void* pointer) const {
    std::size_t n = _slots.size();
    for (std::size_t i = homeSlot(pointer, n);; i = i + 1 == n ? 0 : i + 1) {
        const Slot& slot = _slots[i];
        if (!slot.pointer)
            return -1;
        if (slot.pointer == pointer)
            return slot.index;
    }
}

void ArchiveObjectTable::insertSlot(const void* pointer, std::int32_t index) {
    std::size_t n = _slots.size();
    std::size_t i = homeSlot(pointer, n);
    while (_slots[i].pointer)
        i = i + 1 == n ? 0 : i + 1;
    _slots[i] = Slot{pointer, index};
}

// The table is rebuilt twice as large (plus one, keeping the size odd) before probing gets long.
void ArchiveObjectTable::grow() {
    std::vector<Slot> old;
    old.swap(_slots);
    _slots.assign(old.size() * 2 + 1, Slot{nullptr, 0});
    for (const Slot& slot : old)
        if (slot.pointer)
            insertSlot(slot.pointer, slot.index);
}

void ArchiveObjectTable::growEntries() {
    int capacity = _entryCapacity > _limit / 2 ? _limit : _entryCapacity * 2;
    std::unique_ptr<Entry[]> grown(new Entry[std::size_t(capacity)]);
    std::copy(_entries.get(), _entries.get() + _count, grown.get());
    _entries = std::move(grown);
    _entryCapacity = capacity;
}

void ArchiveObjectTable::addWriting(const void* pointer) {
    if (std::size_t(_count + 1) * 4 > _slots.size() * 3)
        grow();
    insertSlot(pointer, _count);
    ++_count;
}
