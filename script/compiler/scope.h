// Scope: one level of declared names (a state, a function body, a block, or the global names of
// the static pool), owned by the compile context's Scope stack. Entries keep declaration order;
// a Scope owns its entries. Types and owners are owned elsewhere.
#pragma once

#include "lang/array.h"
#include "lang/object.h"
#include "lang/string.h"
#include "script/compiler/feature_kind.h"

#include <cstdint>
#include <string_view>

struct ScriptType;

struct ScopeEntry {
    eString name;
    ScriptType* type;
    FeatureKind kind;
    std::int32_t value;        // meaning by kind: gadget, node or field index, pool index
    std::uint8_t overridden;   // a derived script has overridden this inherited node or actor
    std::uint8_t declaredHere; // 1 declared by the script being compiled, 0 inherited
};

class Scope : public eRefCounter {
    E_CLASS(Scope)

    static constexpr std::uint32_t CLASS_ID = 0x5090419;

    Scope() noexcept = default;
    explicit Scope(eObject* owner) noexcept : _owner(owner) {}
    ~Scope() override;

    // The State or Fnct the Scope belongs to, or null.
    eObject* owner() const noexcept { return _owner; }

    ScopeEntry* add(FeatureKind kind, ScriptType* type, const eString& name, std::int32_t value);
    int count() const noexcept { return _entries.count(); }
    ScopeEntry* entry(int index) const noexcept { return _entries[index]; }
    // The first entry of that name in declaration order, optionally of one kind; null when none.
    ScopeEntry* find(std::string_view name) const noexcept;
    ScopeEntry* find(std::string_view name, FeatureKind kind) const noexcept;

private:
    eObject* _owner = nullptr;
    eArray<ScopeEntry*> _entries;
};
