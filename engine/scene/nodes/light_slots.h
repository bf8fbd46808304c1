// The draw layer's four light slots, shared by every environment being drawn: directional (and
// ambient) lights take slots from 0 upward, omni lights from 3 downward, so nested environments
// add their lights while slots are free. A lit material switches on the directional slots in
// force. Process-wide; main thread only.
#pragma once

#include <cstdint>

constexpr int E_MAX_LIGHT_SLOTS = 4;

extern std::int32_t nextDirectionalLightSlot;
extern std::int32_t nextOmniLightSlot;
// Each warning about surplus lights is printed once a run; these are cleared once it has been.
extern bool directionalLightWarning;
extern bool omniLightWarning;
