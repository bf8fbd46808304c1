// eSurfaceMaterial: the collision description of a surface, carried by every material: its kind
// (the low 28 bits index the table of kinds, the top four are category flags), the step sound it
// makes and the collision kinds it does not take part in. Plain value.
#pragma once

#include "lang/string.h"

#include <cstdint>

class Archive;

struct eSurfaceMaterial {
    // Category flags of the kind.
    static constexpr std::uint32_t WATER = 0x10000000;
    static constexpr std::uint32_t HURTS = 0x20000000;
    static constexpr std::uint32_t SWAMP = 0x40000000;
    static constexpr std::uint32_t DESTROYABLE_FLAG = 0x80000000;

    // Step surfaces.
    static constexpr std::uint16_t GRASS = 0;
    static constexpr std::uint16_t SAND = 1;
    static constexpr std::uint16_t WOOD = 0x1000;
    static constexpr std::uint16_t METAL = 0x2000;
    static constexpr std::uint16_t STONE = 0x4000;
    static constexpr std::uint16_t SNOW = 0x8000;

    static constexpr int KIND_COUNT = 26;
    struct Kind {
        std::uint32_t value;
        const char* name;
    };
    // NORMAL, ICE, CLIMB, ... STAIRS, by index.
    static const Kind KINDS[KIND_COUNT];

    std::uint32_t kind = 0;
    std::uint16_t step = GRASS;
    std::uint16_t noCollide = 0;

    static std::uint32_t index(std::uint32_t kind) noexcept { return kind & 0x0FFFFFFF; }
    // "<" kind name ">" and the step surface's ("<NORMAL><STONE>"); an unknown step adds nothing.
    eString getName() const;
    std::uint16_t noCollideBits() const noexcept { return noCollide; }

    bool operator==(const eSurfaceMaterial& other) const noexcept {
        return kind == other.kind && step == other.step && noCollide == other.noCollide;
    }

    // From archive version 108 the kind, the collision bits and the step; before, one packed word:
    // bits 0-23 the kind's index, 24-27 a collision code, 28-31 the step. An index outside the table
    // is an error naming the archive.
    void serialize(Archive& archive);
};
