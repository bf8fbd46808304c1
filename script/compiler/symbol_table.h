// SymbolTable: the compiler's hash table of names. 256 buckets, each a singly linked list
// with the newest entry first, so of two equal names the one inserted last is found. Each
// entry owns a copy of its name and carries the scanner's token code and a value (the type
// code for type names). A compile context owns two: the name table and the literal table.
// Beside the buckets, an index keyed by the whole hash finds the newest entry of a name in
// constant time, so tables of many thousands of names stay fast; it never changes which entry
// a lookup finds.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

struct SymbolEntry {
    char* name; // zero-terminated, owned by the entry
    int token;
    int value;
    SymbolEntry* next;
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
    SymbolEntry* lookup(std::string_view name) const noexcept;
    // A new entry at the head of the name's bucket, holding its own copy of name; an equal
    // name already present is not looked for.
    SymbolEntry* insert(std::string_view name, int token, int value = 0);
    int count() const noexcept { return _count; }
    // "dumping SymbolTable: %i symbols", then every bucket and its entries.
    void dump(std::ostream& out) const;
    void clear() noexcept;

private:
    // Slot of name in the index: its newest entry, or the empty slot where it would go.
    SymbolEntry** indexSlot(std::string_view name, std::uint32_t hash) const noexcept;
    void growIndex();

    SymbolEntry* _buckets[BUCKET_COUNT] = {};
    int _count = 0;
    SymbolEntry** _index = nullptr; // open addressing, capacity a power of two, at most half full
    std::uint32_t _indexCapacity = 0;
    std::uint32_t _indexUsed = 0;
};
