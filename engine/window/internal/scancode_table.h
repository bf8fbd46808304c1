// The one fixed table from SDL scancodes to DirectInput keyboard scan codes (0: none).
#pragma once

#include <cstdint>

namespace ScancodeTable {

constexpr int SDL_SCANCODE_COUNT = 512;

struct Entry {
    std::uint16_t sdl;
    std::uint8_t directInput;
};

extern const Entry ENTRIES[];
extern const int ENTRY_COUNT;

// 0 for an SDL scancode without a DirectInput key.
int toDirectInput(int sdlScancode);
// The SDL scancode of a DirectInput key, -1 when none.
int toSdl(int directInput);

} // namespace ScancodeTable
