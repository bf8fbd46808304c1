// A texture level as OpenGL holds it, read straight from the driver. Kept out of the tests that
// draw: libepoxy's header turns gl* names into the driver's own, which would hide the renderer's
// immediate-mode layer of the same names. The renderer's context must be current.
#pragma once

#include <cstdint>
#include <vector>

// Level `level` (width x height texels) of the texture named `name`, as blue, green, red, alpha.
std::vector<std::uint8_t> glTexels(std::uint32_t name, int level, int width, int height);
