// eLevelDesc: one level of the level list, built from its line of "levels.ini": its folder
// (disk) name, the other names it is found under, its free-form properties, its localised
// names, its item totals from "items.ini", and the progress a saved game keeps for it (the
// flags, the items collected and the persistent cell record of its actors). Shared by
// reference between the single-player and the multiplayer list. Main thread only.
#pragma once

#include "lang/object.h"
#include "lang/string.h"

#include <cstdint>
#include <utility>
#include <vector>

constexpr int E_MAX_ITEMS_TO_COLLECT = 5;
constexpr int E_MAX_PERSISTENT_CELLS = 256;

// The persistent script fields of a list of actors, in list order, with the layout CRC of
// that list when they were stored.
struct PersistentCells {
    // Every cell set, valid for any layout of the level.
    static constexpr std::uint16_t ALL_OPEN = 0xFFFF;

    std::uint16_t count = 0;
    std::uint32_t cells[E_MAX_PERSISTENT_CELLS] = {};
    std::uint32_t crc = 0;

    void clear();
    bool isUsed() const noexcept { return count != 0 || crc != 0; }
};

class eLevelDesc : public eRefCounter {
public:
    // The line without its "mp:" prefix. Tokens: the disk name, then plain words (aliases) and
    // bracket tokens "[name]", "[name=number]", "[name=\"text\"]".
    explicit eLevelDesc(const char* line);

    // The disk name or an alias, without regard to case.
    bool matchesName(const char* name) const;
    void makeAvailable() noexcept { available = 1; }
    // Clears the flags, the items collected and the cells.
    void reset();
    // Available, and every cell set to 1 for any layout.
    void openAllCells();
    void dump() const;

    // The first property of that name (with case); null when none.
    const float* findFloatProp(const char* name) const;
    const eString* findStringProp(const char* name) const;

    eWString displayName;
    eWString title;
    eString diskName;
    std::vector<eString> aliases;
    std::vector<std::pair<eString, float>> floatProps;
    std::vector<std::pair<eString, eString>> strProps;
    std::uint8_t available = 0;
    std::uint8_t finished = 0;
    std::int32_t itemTotals[E_MAX_ITEMS_TO_COLLECT] = {};
    std::int32_t itemsCollected[E_MAX_ITEMS_TO_COLLECT] = {};
    PersistentCells cells;
};
