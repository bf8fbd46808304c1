#include "engine/world/surface_material.h"

#include "lang/archive.h"
#include "platform/fatal_error.h"

const eSurfaceMaterial::Kind eSurfaceMaterial::KINDS[KIND_COUNT] = {
    {0x0, "NORMAL"},
    {0x1, "ICE"},
    {0x2, "CLIMB"},
    {0x3, "EARWALK"},
    {0x40000004, "SWAMP_FLOOR"},
    {0x40000005, "SWAMP_WALL"},
    {0x20000006, "HURT_GROUND"},
    {0x20000007, "HURT_OBJECT"},
    {0x40000008, "SWAMP_RAMP"},
    {0x30000009, "KILL_WATER"},
    {0x1000000A, "GIRAFFE_WATER"},
    {0xB, "ICE_JUMP"},
    {0x4000000C, "SWAMP_SLOW"},
    {0x2000000D, "HURT_LAVA"},
    {0x2000000E, "KILL_OBJECT"},
    {0x80000000, "DESTROYABLE"},
    {0x20000010, "HURT_NO_RESPONSE"},
    {0x40000011, "SWAMP_SPEED"},
    {0x12, "PRECIPICE"},
    {0x20000013, "KILL_LAVA"},
    {0x14, "MARQUISE"},
    {0x15, "NMESH_FAT"},
    {0x16, "NMESH_SLIM"},
    {0x17, "NMESH_B"},
    {0x18, "NMESH_C"},
    {0x19, "STAIRS"},
};

namespace {

const char* stepName(std::uint16_t step) {
    switch (step) {
    case eSurfaceMaterial::GRASS:
        return "<GRASS>";
    case eSurfaceMaterial::SAND:
        return "<SAND>";
    case eSurfaceMaterial::WOOD:
        return "<WOOD>";
    case eSurfaceMaterial::METAL:
        return "<METAL>";
    case eSurfaceMaterial::STONE:
        return "<STONE>";
    case eSurfaceMaterial::SNOW:
        return "<SNOW>";
    default:
        return "";
    }
}

} // namespace

eString eSurfaceMaterial::getName() const {
    std::uint32_t i = index(kind);
    eString name = eString("<") + (i < std::uint32_t(KIND_COUNT) ? KINDS[i].name : "?") + ">";
    return name + stepName(step);
}

void eSurfaceMaterial::serialize(Archive& archive) {
    if (archive.version() >= 108) {
        archive.serialize(kind);
        archive.serialize(noCollide);
        archive.serialize(step);
        return;
    }
    std::uint32_t word = 0;
    if (!archive.isReading())
        word = (index(kind) & 0xFFFFFF) | (std::uint32_t(step & 0xF000) << 16) |
               (noCollide == 64   ? 1u << 24
                : noCollide == 16 ? 2u << 24
                                  : 0u);
    archive.serialize(word);
    if (!archive.isReading())
        return;
    std::uint32_t i = word & 0xFFFFFF;
    if (i >= std::uint32_t(KIND_COUNT))
        eErrorf("%s: surface kind %u is not in the table of %i kinds.", archive.name(), i, KIND_COUNT);
    kind = KINDS[i].value;
    switch ((word >> 24) & 0xF) {
    case 1:
        noCollide = 64;
        break;
    case 2:
        noCollide = 16;
        break;
    default:
        break;
    }
    step = std::uint16_t((word >> 16) & 0xF000);
}
