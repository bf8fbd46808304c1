/*
 * Keeps named entries in declaration order and finds them by name, at first by scanning the list
 * and from the 16th entry on through a hash table with linear probing. The table holds the first
 * entry of each name, and later ones of that name are reached through nextOfName. add returns
 * pointers into the deque, good until reuse or the end of the Scope.
 */
#include "script/compiler/scope.h"

#include <algorithm>

eTypeInfo Scope::typeInfo("Scope", Scope::CLASS_ID, &eRefCounter::typeInfo, eCreate<Scope>, noMsgHandler,
                          eTypeInfo::CONCRETE);
std::uint32_t Scope::classId = 0;

namespace {

std::string_view nameOf(const ScopeEntry* entry) noexcept {
    return std::string_view(entry->name.c_str(), static_cast<std::size_t>(entry->name.length()));
}

// FNV-1a: names are short, and a probe compares the full hash before any text.
std::uint32_t nameHash(std::string_view name) noexcept {
    std::uint32_t h = 2166136261u;
    for (char c : name)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

} // namespace

// Entry pointers handed out earlier are dead after this. With _indexUsed at 0, lookups go back to
// the scan until enough entries are added again.
void Scope::reuse(eObject* owner) noexcept {
    _owner = owner;
    _entries.clear();
    _storage.clear();
    if (_indexUsed) {
        std::fill(_byName.begin(), _byName.end(), Slot{nullptr, 0});
        _indexUsed = 0;
    }
}

ScopeEntry* Scope::add(FeatureKind kind, ScriptType* type, const eString& name, std::int32_t value) {
    ScopeEntry* entry = &_storage.emplace_back(ScopeEntry{name, type, kind, value, 0, 1});
    _entries.push_back(entry);
    if (isIndexed()) {
        if (2 * (_indexUsed + 1) > _byName.size())
            rebuildIndex(_byName.size() * 2);
        index(entry);
    } else if (_entries.size() >= std::size_t(INDEXED_FROM)) {
        // Four slots per entry, rounded up to a power of two as the probe's mask needs: 16 entries
        // get 64 slots.
        std::size_t capacity = 64;
        while (capacity < 4 * _entries.size())
            capacity *= 2;
        rebuildIndex(capacity);
    }
    return entry;
}

void Scope::rebuildIndex(std::size_t capacity) {
    _byName.assign(capacity, Slot{nullptr, 0});
    _indexUsed = 0;
    // The old links must go first, since index appends to whatever chain it finds.
    for (ScopeEntry* e : _entries)
        e->nextOfName = nullptr;
    for (ScopeEntry* e : _entries)
        index(e);
}

const Scope::Slot& Scope::slotOf(std::string_view name, std::uint32_t hash) const noexcept {
    std::size_t mask = _byName.size() - 1;
    // Steps to the next slot, wrapping at the end. The table is never full, so an empty slot ends
    // the search for an unknown name.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = _byName[i];
        if (!slot.entry || (slot.hash == hash && nameOf(slot.entry) == name))
            return slot;
    }
}

// Entries of one name chain in declaration order behind the first.
void Scope::index(ScopeEntry* entry) {
    std::string_view name = nameOf(entry);
    std::uint32_t hash = nameHash(name);
    auto& slot = const_cast<Slot&>(slotOf(name, hash));
    if (!slot.entry) {
        slot = Slot{entry, hash};
        ++_indexUsed;
        return;
    }
    ScopeEntry* last = slot.entry;
    while (last->nextOfName)
        last = last->nextOfName;
    last->nextOfName = entry;
}

ScopeEntry* Scope::first(std::string_view name) const noexcept {
    if (isIndexed())
        return slotOf(name, nameHash(name)).entry;
    for (ScopeEntry* entry : _entries)
        if (nameOf(entry) == name)
            return entry;
    return nullptr;
}

ScopeEntry* Scope::find(std::string_view name) const noexcept {
    return first(name);
}

// An entry of the same name but another kind is passed over, and the search goes on behind it.
ScopeEntry* Scope::find(std::string_view name, FeatureKind kind) const noexcept {
    if (isIndexed()) {
        for (ScopeEntry* entry = first(name); entry; entry = entry->nextOfName)
            if (entry->kind == kind)
                return entry;
        return nullptr;
    }
    for (ScopeEntry* entry : _entries)
        if (entry->kind == kind && nameOf(entry) == name)
            return entry;
    return nullptr;
}
