// eSurfaceMaterial: the collision description every material carries: the surface kind (low 24
// bits an index, 0xFFFFFF none; category and flag bits above), the step surface that footsteps
// sound on (0 grass, 0x1000 wood, 0x2000 metal, 0x4000 stone, 0x8000 snow, 1 sand) and a second
// word. A plain record; the collision code gives the kinds their meaning.
#pragma once

#include "lang/string.h"

#include <cstdint>

class Archive;

struct eSurfaceMaterial {
    static constexpr std::uint32_t NO_KIND = 0xFFFFFF;

    std::uint32_t kind = 0;
    std::uint16_t second = 0;
    std::uint16_t step = 0;

    bool operator==(const eSurfaceMaterial& other) const noexcept {
        return kind == other.kind && second == other.second && step == other.step;
    }

    // From version 108 the kind, the second word and the step word; before, one 32-bit word
    // (kept as the kind).
    void serialize(Archive& archive);
    // "<" kind ">" and the step surface's name, as material dumps show it.
    eString describe() const;
};
