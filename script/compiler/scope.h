// Scope: one level of declared names (a state, a function body, a block, or the global names of
// the static pool), owned by the compile context's Scope stack. Entries keep declaration order;
// a Scope owns its entries. Types and owners are owned elsewhere. A state's Scope holds every
// field of the script, so a Scope past a few entries finds names through a hashed index: an
// entry's name stays as it was added. A Scope may be emptied and used again (reuse): the checks
// open one for every block, and a kept Scope costs no allocation.
#pragma once

#include "lang/array.h"
#include "lang/object.h"
#include "lang/string.h"
#include "script/compiler/feature_kind.h"

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

struct ScriptType;

struct ScopeEntry {
    eString name;
    ScriptType* type;
    FeatureKind kind;
    std::int32_t value;               // meaning by kind: gadget, node or field index, pool index
    std::uint8_t overridden;          // a derived script has overridden this inherited node or actor
    std::uint8_t declaredHere;        // 1 declared by the script being compiled, 0 inherited
    ScopeEntry* nextOfName = nullptr; // the next entry of the same name in its Scope
};

class Scope : public eRefCounter {
    E_CLASS(Scope)

    static constexpr std::uint32_t CLASS_ID = 0x5090419;

    Scope() noexcept = default;
    explicit Scope(eObject* owner) noexcept : _owner(owner) {}
    ~Scope() override = default;

    // The State or Fnct the Scope belongs to, or null.
    eObject* owner() const noexcept { return _owner; }

    ScopeEntry* add(FeatureKind kind, ScriptType* type, const eString& name, std::int32_t value);
    int count() const noexcept { return static_cast<int>(_entries.size()); }
    ScopeEntry* entry(int index) const noexcept { return _entries[std::size_t(index)]; }
    // Drops every entry and takes owner, keeping the storage for the next entries.
    void reuse(eObject* owner) noexcept;
    // The first entry of that name in declaration order, optionally of one kind; null when none.
    ScopeEntry* find(std::string_view name) const noexcept;
    ScopeEntry* find(std::string_view name, FeatureKind kind) const noexcept;

private:
    // The first entry of a name; the hash beside it lets a probe pass other names unread.
    struct Slot {
        ScopeEntry* entry;
        std::uint32_t hash;
    };
    // Below this many entries a scan is quicker than hashing.
    static constexpr int INDEXED_FROM = 16;

    bool isIndexed() const noexcept { return _indexUsed != 0; }
    ScopeEntry* first(std::string_view name) const noexcept;
    // The slot holding name's first entry, or the empty slot where it would go.
    const Slot& slotOf(std::string_view name, std::uint32_t hash) const noexcept;
    void index(ScopeEntry* entry);
    void rebuildIndex(std::size_t capacity);

    eObject* _owner = nullptr;
    std::vector<ScopeEntry*> _entries;
    std::deque<ScopeEntry> _storage; // the entries themselves; a deque keeps them in place
    // Open addressing over a power-of-two capacity, at most half full; empty until INDEXED_FROM
    // entries, and kept (cleared) across reuse.
    std::vector<Slot> _byName;
    std::uint32_t _indexUsed = 0;
};
