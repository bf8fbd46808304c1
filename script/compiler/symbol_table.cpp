#include "script/compiler/symbol_table.h"

#include <cstdio>
#include <cstring>
#include <ostream>

SymbolEntry* SymbolTable::lookup(std::string_view name) const noexcept {
    for (SymbolEntry* e = _buckets[symbolHash(name) & 0xFF]; e; e = e->next)
        if (e->text() == name)
            return e;
    return nullptr;
}

SymbolEntry* SymbolTable::insert(std::string_view name, int token, int value) {
    char* copy = new char[name.size() + 1];
    std::memcpy(copy, name.data(), name.size());
    copy[name.size()] = '\0';
    SymbolEntry*& head = _buckets[symbolHash(name) & 0xFF];
    head = new SymbolEntry{copy, token, value, head};
    ++_count;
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
}
