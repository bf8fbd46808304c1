/*
 * Swaps a soft-ground step or landing sample for the one that suits the surface. The rows become a
 * list of items, each with a base name and one variant in the slot of its surface. translate scans
 * the list by sample name and loads the first variant it finds, or hands back the sample it was
 * given. The shared table is built on the first call of footstepTable.
 */
#include "sound/footstep_table.h"

#include "lang/registration.h"
#include "lang/text_utils.h"
#include "platform/fatal_error.h"
#include "sound/sample.h"
#include "sound/sample_cache.h"

E_TABLE_CLASS_RECORD(eTranslationTableItem, eObject, eCreate<eTranslationTableItem>, noMsgHandler);
E_TABLE_CLASS_RECORD(eTranslationTable, eObject, eCreate<eTranslationTable>, noMsgHandler);

namespace {

constexpr const char* FOLDER = "characters\\zub\\_sound\\zub\\";

struct Row {
    const char* base;
    std::uint16_t surface;
    const char* variant;
};

// clang-format off
constexpr Row ROWS[] = {
    {"stepSoft1.wav", 0x8000, "stepSnow1.wav"},
    {"stepSoft2.wav", 0x8000, "stepSnow2.wav"},
    {"stepSoft1.wav", 0x1000, "stepWood1.wav"},
    {"stepSoft2.wav", 0x1000, "stepWood2.wav"},
    {"stepSoft1.wav", 0x4000, "stepStone1.wav"},
    {"stepSoft2.wav", 0x4000, "stepStone2.wav"},
    {"stepSoft1.wav", 0x0001, "stepSand1.wav"},
    {"stepSoft2.wav", 0x0001, "stepSand2.wav"},
    {"stepSoft1.wav", 0x2000, "stepMetal1.wav"},
    {"stepSoft2.wav", 0x2000, "stepMetal2.wav"},
    {"landingSoft.wav", 0x1000, "landingWood.wav"},
    {"landingSoft.wav", 0x4000, "landingStone.wav"},
    {"landingSoft.wav", 0x8000, "landingSnow.wav"},
    {"landingSoft.wav", 0x0001, "landingSand.wav"},
    {"landingSoft.wav", 0x2000, "zub\\landingMetal.wav"},
};
// clang-format on

} // namespace

// Only exact codes match: two bits together, such as 0x3000, reach the fatal default.
int footstepSlot(std::uint16_t surface) {
    switch (surface) {
    case 0:
        return 0;
    case 0x1000:
        return 1;
    case 0x2000:
        return 2;
    case 0x4000:
        return 3;
    case 0x8000:
        return 4;
    case 0x0001:
        return 5;
    default:
        eErrorf("Unrecognized material type !!! %i ", int(surface));
    }
}

// The four slots left empty tell translate that this row has nothing for those surfaces. The
// surface must not be 0, or the variant would overwrite the base name in slot 0.
eTranslationTableItem::eTranslationTableItem(const char* base, std::uint16_t surface, const char* variant) {
    names[0] = eString(FOLDER) + base;
    names[footstepSlot(surface)] = eString(FOLDER) + variant;
}

// The stored name includes the folder, so a bare "stepSoft1.wav" does not match.
bool eTranslationTableItem::matches(const char* name) const {
    return strEqualNoCase(names[0].c_str(), name);
}

const eString& eTranslationTableItem::variant(std::uint16_t surface) const {
    return names[footstepSlot(surface)];
}

eTranslationTable::eTranslationTable() {
    for (const Row& row : ROWS)
        _items.push_back(std::make_unique<eTranslationTableItem>(row.base, row.surface, row.variant));
}

eTranslationTable::~eTranslationTable() = default;

eSample* eTranslationTable::translate(eSample* sample, std::uint16_t surface) const {
    // Surface 0 would find the base name itself in slot 0 and load it again.
    if (surface == 0 || !sample)
        return sample;
    for (const auto& item : _items) {
        if (!item->matches(sample->name().c_str()))
            continue;
        // A base name recurs in several items, so an empty slot means looking further:
        // stepSoft1.wav on 0x4000 passes its snow and wood items before the stone one gives
        // stepStone1.wav.
        const eString& name = item->variant(surface);
        if (!name.isEmpty())
            return loadSample(name.c_str());
    }
    return sample;
}

eSample* translateFootstep(eSample* sample, std::uint16_t surface) {
    return footstepTable().translate(sample, surface);
}

const eTranslationTable& footstepTable() {
    static const eTranslationTable table;
    return table;
}
