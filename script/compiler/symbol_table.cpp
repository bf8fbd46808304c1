#include "script/compiler/symbol_table.h"

#include <cstdio>
#include <cstring>
#include <ostream>

SymbolTable::~SymbolTable() {
    clear();
}

bool SymbolTable::reserveSlot() {
    if (2 * (_indexUsed + 1) <= _indexCapacity)
        return false;
    Slot* old = _index;
    std::uint32_t oldCapacity = _indexCapacity;
    _indexCapacity = oldCapacity ? oldCapacity * 2 : 512;
    _index = new Slot[_indexCapacity]();
    for (std::uint32_t i = 0; i < oldCapacity; ++i)
        if (old[i].entry)
            *indexSlot(old[i].entry->text(), old[i].hash) = old[i];
    delete[] old;
    return true;
}

SymbolEntry* SymbolTable::newEntry(std::string_view name, std::uint32_t hash, int token, int value) {
    auto* entry = static_cast<SymbolEntry*>(_arena.allocate(sizeof(SymbolEntry) + name.size() + 1));
    char* text = reinterpret_cast<char*>(entry + 1);
    if (!name.empty())
        std::memcpy(text, name.data(), name.size());
    text[name.size()] = '\0';
    *entry = SymbolEntry{text, token, value, hash, static_cast<std::uint32_t>(name.size())};
    _entries.push_back(entry);
    return entry;
}

SymbolEntry* SymbolTable::insert(std::string_view name, int token, int value) {
    std::uint32_t hash = symbolHash(name);
    reserveSlot();
    Slot* slot = indexSlot(name, hash);
    if (!slot->entry)
        ++_indexUsed;
    // The newest entry of a name is the one lookups find.
    *slot = Slot{newEntry(name, hash, token, value), hash};
    return slot->entry;
}

SymbolEntry* SymbolTable::intern(std::string_view name, int token) {
    std::uint32_t hash = symbolHash(name);
    Slot* slot = nullptr;
    if (_index) {
        slot = indexSlot(name, hash);
        if (slot->entry)
            return slot->entry;
    }
    if (reserveSlot() || !slot)
        slot = indexSlot(name, hash);
    ++_indexUsed;
    *slot = Slot{newEntry(name, hash, token, 0), hash};
    return slot->entry;
}

void SymbolTable::dump(std::ostream& out) const {
    // Each bucket lists its entries newest first.
    std::vector<std::vector<const SymbolEntry*>> buckets(BUCKET_COUNT);
    for (auto it = _entries.rbegin(); it != _entries.rend(); ++it)
        buckets[(*it)->hash & 0xFF].push_back(*it);
    char line[64];
    std::snprintf(line, sizeof line, "dumping SymbolTable: %i symbols\n", count());
    out << line;
    for (int b = 0; b < BUCKET_COUNT; ++b) {
        std::snprintf(line, sizeof line, "  bucket#%03i:\n", b);
        out << line;
        int i = 0;
        for (const SymbolEntry* e : buckets[b]) {
            std::snprintf(line, sizeof line, "      symbol#%03i - tk=%3i - '", i++, e->token);
            out << line << e->name << "'\n";
        }
    }
}

void SymbolTable::clear() noexcept {
    _entries.clear();
    _arena.release();
    delete[] _index;
    _index = nullptr;
    _indexCapacity = 0;
    _indexUsed = 0;
}
