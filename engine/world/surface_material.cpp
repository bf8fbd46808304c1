/*
 * Reads and writes the surface record of a material and turns it into text for dumps.
 */
#include "engine/world/surface_material.h"

#include "lang/archive.h"

namespace {

constexpr int SPLIT_WORDS_VERSION = 108;

const char* stepName(std::uint16_t step) {
    switch (step) {
    case 0:
        return "GRASS";
    case 0x1000:
        return "WOOD";
    case 0x2000:
        return "METAL";
    case 0x4000:
        return "STONE";
    case 0x8000:
        return "SNOW";
    case 1:
        return "SAND";
    // Only exact values match; a combination such as 0x3000 gives "?".
    default:
        return "?";
    }
}

} // namespace

void eSurfaceMaterial::serialize(Archive& archive) {
    archive.serialize(kind);
    if (archive.version() >= SPLIT_WORDS_VERSION) {
        archive.serialize(second);
        archive.serialize(step);
    } else if (archive.isReading()) {
        // Older records end after the kind, so stale values are cleared and the step reads as
        // grass.
        second = 0;
        step = 0;
    }
}

eString eSurfaceMaterial::describe() const {
    // Drops the upper eight bits: kind 0x05000007 with step 1 gives "<7>SAND".
    std::uint32_t index = kind & NO_KIND;
    eString kindText = index == NO_KIND ? eString("NONE") : eString::format("%u", index);
    return "<" + kindText + ">" + stepName(step);
}
