// The footstep translation table: a character's step and landing sounds are authored for soft
// ground, and the table gives the variant for the surface it stands on (wood, metal, stone,
// snow, sand). One static table with fixed contents. Main thread only.
#pragma once

#include "lang/object.h"
#include "lang/string.h"

#include <cstdint>
#include <memory>
#include <vector>

class eSample;

class eTranslationTableItem : public eObject {
    E_CLASS(eTranslationTableItem)

    eTranslationTableItem() = default;
    eTranslationTableItem(const char* base, std::uint16_t surface, const char* variant);

    // The base name equals name, ignoring letter case.
    bool matches(const char* name) const;
    // The name for a step surface, or the empty text; an unknown surface is fatal.
    const eString& variant(std::uint16_t surface) const;

    eString names[6];
};

class eTranslationTable : public eObject {
    E_CLASS(eTranslationTable)

    eTranslationTable();
    ~eTranslationTable() override;

    eSample* translate(eSample* sample, std::uint16_t surface) const;
    int itemCount() const { return int(_items.size()); }
    const eTranslationTableItem& item(int i) const { return *_items[std::size_t(i)]; }

private:
    std::vector<std::unique_ptr<eTranslationTableItem>> _items;
};

// The slot of a step surface: 0 grass, 0x1000 wood, 0x2000 metal, 0x4000 stone, 0x8000 snow,
// 0x0001 sand; any other code is fatal.
int footstepSlot(std::uint16_t surface);
// The variant of a sample for a step surface through the one table (the sample itself for
// grass and for samples that are no footstep base).
eSample* translateFootstep(eSample* sample, std::uint16_t surface);
const eTranslationTable& footstepTable();
