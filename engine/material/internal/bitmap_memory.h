// Who frees a bitmap's memory: the bitmap, except for blocks inside the temporary arena.
#pragma once

#include "platform/memory.h"

#include <cstdint>

namespace bitmap_internal {

// Memory inside the temporary arena belongs to the arena.
inline void freeOwned(std::uint8_t* block) noexcept {
    if (block && !tempArea_isInArea(block))
        delete[] block;
}

} // namespace bitmap_internal
