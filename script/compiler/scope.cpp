#include "script/compiler/scope.h"

eTypeInfo Scope::typeInfo("Scope", Scope::CLASS_ID, &eRefCounter::typeInfo, eCreate<Scope>, noMsgHandler,
                          eTypeInfo::CONCRETE);
std::uint32_t Scope::classId = 0;

namespace {

std::string_view nameOf(const ScopeEntry* entry) noexcept {
    return std::string_view(entry->name.c_str(), static_cast<std::size_t>(entry->name.length()));
}

} // namespace

void Scope::reuse(eObject* owner) noexcept {
    _owner = owner;
    _entries.clear();
    _storage.clear();
    _byName.reset();
}

ScopeEntry* Scope::add(FeatureKind kind, ScriptType* type, const eString& name, std::int32_t value) {
    ScopeEntry* entry = &_storage.emplace_back(ScopeEntry{name, type, kind, value, 0, 1});
    _entries.push_back(entry);
    if (_byName) {
        index(entry);
    } else if (_entries.size() >= std::size_t(INDEXED_FROM)) {
        _byName = std::make_unique<Index>();
        _byName->reserve(_entries.size() * 2);
        for (ScopeEntry* e : _entries)
            index(e);
    }
    return entry;
}

// Entries of one name chain in declaration order behind the first.
void Scope::index(ScopeEntry* entry) {
    auto [slot, added] = _byName->try_emplace(nameOf(entry), entry);
    if (added)
        return;
    ScopeEntry* last = slot->second;
    while (last->nextOfName)
        last = last->nextOfName;
    last->nextOfName = entry;
}

ScopeEntry* Scope::first(std::string_view name) const noexcept {
    if (_byName) {
        auto found = _byName->find(name);
        return found == _byName->end() ? nullptr : found->second;
    }
    for (ScopeEntry* entry : _entries)
        if (nameOf(entry) == name)
            return entry;
    return nullptr;
}

ScopeEntry* Scope::find(std::string_view name) const noexcept {
    return first(name);
}

ScopeEntry* Scope::find(std::string_view name, FeatureKind kind) const noexcept {
    if (_byName) {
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
