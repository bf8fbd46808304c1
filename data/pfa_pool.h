// ePfaPool: names for the persistent floats of the game state, read from the definitions of
// "scripts\\persistent_floats.def" (a script-language file of #define lines) whose names
// begin with the pool's prefix and whose values are integer literals. A pool is an
// enumeration of those names (for the node-graph objects), optionally publishes them as
// run-time bool or float properties of its own class record (for an object editor), and
// after an edit writes the edited values back into the game state. Two pools live for the
// whole run: pfaPool ("PFA_", published) and aidPool ("AID_"). Main thread only.
#pragma once

#include "lang/dynamic_type_info.h"
#include "lang/object.h"
#include "lang/string.h"
#include "lang/type_property.h"

#include <cstdint>

struct PfaEntry {
    eString name; // without the prefix
    std::int32_t index = 0;
    float floatValue = 0.0f;
    bool boolValue = false;
};

class ePfaPool : public eRefCounter, public eINgEnumDesc {
public:
    static eTypeInfo typeInfo;
    [[maybe_unused]] static std::uint32_t classId;

    static constexpr int MAX_ENTRIES = 64;
    static constexpr const char* FILE_NAME = "scripts\\persistent_floats.def";

    // The prefix is not copied. The pool holds one reference on itself, so releases never free it.
    ePfaPool(const char* prefix, bool publish);
    ~ePfaPool() override;

    // The pool's own run-time class record (all zero before the first load).
    const eTypeInfo* getTypeInfo() const override { return &_typeRecord; }
    int handleMsg(eMsg* msg) override;
    // Writes every entry's value into the game state's persistent floats; answers false.
    bool postEdit() override;

    eString getName() const override { return eString("ePfaPool"); }
    std::int32_t getCount() const override { return _count; }
    eString getItemName(std::int32_t index) const override { return _entries[index].name; }
    std::int32_t getItemValue(std::int32_t index) const override { return _entries[index].index; }

    // Rebuilds the entries (and the published properties) from the definitions file.
    void load();
    // The name of the first entry with that persistent-float number, or "???".
    eString getNameOfIndex(int index) const;
    bool isBoolIndex(int index) const;

    const PfaEntry& entry(int i) const noexcept { return _entries[i]; }
    PfaEntry& entry(int i) noexcept { return _entries[i]; }
    const char* prefix() const noexcept { return _prefix; }

private:
    eDynamicTypeInfo _typeRecord;
    PfaEntry _entries[MAX_ENTRIES];
    std::int32_t _count = 0;
    const char* _prefix;
    bool _publish;
};

// Names of yes/no values: "can", "has" or "was" followed by anything but a lower-case letter,
// or "is" followed by the same (the end counts); case-sensitive.
bool isBoolName(const char* name);

extern ePfaPool pfaPool;
extern ePfaPool aidPool;
