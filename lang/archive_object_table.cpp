#include "lang/archive_object_table.h"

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
    _entries.reserve(std::size_t(capacityHint < 1 ? 1 : capacityHint));
}

void ArchiveObjectTable::release() {
    std::vector<Slot>().swap(_slots);
    std::vector<Entry>().swap(_entries);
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

bool ArchiveObjectTable::add(void* pointer, const void* kind) {
    if (_writing) {
        if (std::size_t(_count + 1) * 4 > _slots.size() * 3)
            grow();
        insertSlot(pointer, _count);
    } else {
        if (_count >= _limit)
            return false;
        _entries.push_back(Entry{pointer, kind});
    }
    ++_count;
    return true;
}
