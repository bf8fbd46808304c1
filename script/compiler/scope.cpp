#include "script/compiler/scope.h"

eTypeInfo Scope::typeInfo("Scope", Scope::CLASS_ID, &eRefCounter::typeInfo, eCreate<Scope>, noMsgHandler,
                          eTypeInfo::CONCRETE);
std::uint32_t Scope::classId = 0;

Scope::~Scope() {
    for (ScopeEntry* entry : _entries)
        delete entry;
}

ScopeEntry* Scope::add(FeatureKind kind, ScriptType* type, const eString& name, std::int32_t value) {
    auto* entry = new ScopeEntry{name, type, kind, value, 0, 1};
    _entries.push(entry);
    return entry;
}

ScopeEntry* Scope::find(std::string_view name) const noexcept {
    for (ScopeEntry* entry : _entries)
        if (std::string_view(entry->name.c_str(), static_cast<std::size_t>(entry->name.length())) == name)
            return entry;
    return nullptr;
}

ScopeEntry* Scope::find(std::string_view name, FeatureKind kind) const noexcept {
    for (ScopeEntry* entry : _entries)
        if (entry->kind == kind &&
            std::string_view(entry->name.c_str(), static_cast<std::size_t>(entry->name.length())) == name)
            return entry;
    return nullptr;
}
