// SymbolTable: the compiler's table of names. Of two equal names the one inserted last is found.
// Each entry carries the scanner's token code and a value (the type code for type names). A
// compile context owns two: the name table and the literal table.
// Entries and their texts live in the table's own arena and stay where they are until clear(),
// so entry pointers and texts may be kept for the table's lifetime. Entries are listed in the
// order of insertion; one open-addressing index finds the newest entry of a name in constant
// time. The dump shows the 256 buckets of the system's hash (symbolHash & 0xFF), newest first.
#pragma once

#include "script/compiler/internal/bump_arena.h"

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

struct SymbolEntry {
    const char* name; // zero-terminated; owned by the table
    int token;
    int value;
    std::uint32_t hash;   // symbolHash of name
    std::uint32_t length; // of name

    std::string_view text() const noexcept { return {name, length}; }
};

// The bucket hash: h = h*31 + (h >> 16) + c over the bytes taken as signed 8-bit values,
// in unsigned 32-bit arithmetic.
constexpr std::uint32_t symbolHash(std::string_view name) noexcept {
    std::uint32_t h = 0;
    for (char c : name)
        h = h * 31u + (h >> 16) +
            static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
    return h;
}

class SymbolTable {
public:
    static constexpr int BUCKET_COUNT = 256;

    SymbolTable() = default;
    SymbolTable(const SymbolTable&) = delete;
    SymbolTable& operator=(const SymbolTable&) = delete;
    ~SymbolTable();

    // The newest entry whose name equals name byte for byte, or null.
    SymbolEntry* lookup(std::string_view name) const noexcept {
        return _index ? indexSlot(name, symbolHash(name))->entry : nullptr;
    }
    // A new entry holding its own copy of name; an equal name already present is not looked for.
    SymbolEntry* insert(std::string_view name, int token, int value = 0);
    // lookup, and when that finds nothing, insert with token and value 0.
    SymbolEntry* intern(std::string_view name, int token);
    int count() const noexcept { return static_cast<int>(_entries.size()); }
    // "dumping SymbolTable: %i symbols", then every bucket and its entries.
    void dump(std::ostream& out) const;
    void clear() noexcept;

private:
    // The hash beside the entry lets a probe pass other names without reading their entries.
    struct Slot {
        SymbolEntry* entry;
        std::uint32_t hash;
    };

    // Slot of name in the index: its newest entry, or the empty slot where it would go.
    Slot* indexSlot(std::string_view name, std::uint32_t hash) const noexcept {
        std::uint32_t mask = _indexCapacity - 1;
        for (std::uint32_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = _index[i];
            if (!slot.entry || (slot.hash == hash && slot.entry->text() == name))
                return &slot;
        }
    }
    SymbolEntry* newEntry(std::string_view name, std::uint32_t hash, int token, int value);
    // Makes room for one more name; true when the index was rebuilt (its slots moved).
    bool reserveSlot();

    BumpArena _arena;                   // entries, each followed by its text
    std::vector<SymbolEntry*> _entries; // in the order of insertion
    Slot* _index = nullptr;             // capacity a power of two, at most half full
    std::uint32_t _indexCapacity = 0;
    std::uint32_t _indexUsed = 0;
};
