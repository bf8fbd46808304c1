#include "script/compiler/symbol_table.h"

#include <cstdio>
#include <cstring>
#include <ostream>

SymbolTable::~SymbolTable() {
    clear();
}

SymbolEntry** SymbolTable::indexSlot(std::string_view name, std::uint32_t hash) const noexcept {
    std::uint32_t mask = _indexCapacity - 1;
    for (std::uint32_t i = hash & mask;; i = (i + 1) & mask) {
        SymbolEntry* entry = _index[i];
        if (!entry || (entry->hash == hash && entry->text() == name))
            return &_index[i];
    }
}

void SymbolTable::growIndex() {
    SymbolEntry** old = _index;
    std::uint32_t oldCapacity = _indexCapacity;
    _indexCapacity = oldCapacity ? oldCapacity * 2 : 512;
    _index = new SymbolEntry*[_indexCapacity]();
    for (std::uint32_t i = 0; i < oldCapacity; ++i)
        if (old[i])
            *indexSlot(old[i]->text(), old[i]->hash) = old[i];
    delete[] old;
}

SymbolEntry* SymbolTable::lookup(std::string_view name) const noexcept {
    if (!_index)
        return nullptr;
    return *indexSlot(name, symbolHash(name));
}

SymbolEntry* SymbolTable::insert(std::string_view name, int token, int value) {
    char* copy = new char[name.size() + 1];
    if (!name.empty())
        std::memcpy(copy, name.data(), name.size());
    copy[name.size()] = '\0';
    std::uint32_t hash = symbolHash(name);
    SymbolEntry*& head = _buckets[hash & 0xFF];
    head = new SymbolEntry{copy, token, value, head, hash, static_cast<std::uint32_t>(name.size())};
    ++_count;
    if (2 * (_indexUsed + 1) > _indexCapacity)
        growIndex();
    SymbolEntry** slot = indexSlot(head->text(), hash);
    if (!*slot)
        ++_indexUsed;
    *slot = head; // the newest entry of a name is the one lookups find
    return head;
}

void SymbolTable::dump(std::ostream& out) const {
    char line[64];
    std::snprintf(line, sizeof line, "dumping SymbolTable: %i symbols\n", count());
    out << line;
    for (int b = 0; b < BUCKET_COUNT; ++b) {
        std::snprintf(line, sizeof line, "  bucket#%03i:\n", b);
        out << line;
        int i = 0;
        for (SymbolEntry* e = _buckets[b]; e; e = e->next, ++i) {
            std::snprintf(line, sizeof line, "      symbol#%03i - tk=%3i - '", i, e->token);
            out << line << e->name << "'\n";
        }
    }
}

void SymbolTable::clear() noexcept {
    for (SymbolEntry*& bucket : _buckets) {
        while (bucket) {
            SymbolEntry* next = bucket->next;
            delete[] bucket->name;
            delete bucket;
            bucket = next;
        }
    }
    _count = 0;
    delete[] _index;
    _index = nullptr;
    _indexCapacity = 0;
    _indexUsed = 0;
}
