// SymbolTable: the compiler's hash table of names. 256 buckets, each a singly linked list
// with the newest entry first, so of two equal names the one inserted last is found. Each
// entry owns a copy of its name and carries the scanner's token code and a value (the type
// code for type names). A compile context owns two: the name table and the literal table.
#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

struct SymbolEntry {
    char* name; // zero-terminated, owned by the entry
    int token;
    int value;
    SymbolEntry* next;

    std::string_view text() const noexcept { return name; }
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
    ~SymbolTable() { clear(); }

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
    SymbolEntry* _buckets[BUCKET_COUNT] = {};
    int _count = 0;
};
