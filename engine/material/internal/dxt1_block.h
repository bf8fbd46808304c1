// One texel of a DXT1 (BC1) block as the bitmap's pixel reader decodes it: 5:6:5 colours widened
// to 8 bits by repeating their top bits, the in-between colours by integer division, and in
// three-colour mode (first colour word not above the second) index 3 transparent black.
#pragma once

#include <cstdint>

namespace bitmap_internal {

// R in the low byte, then G, B, A.
inline std::uint32_t dxt1Texel(const std::uint8_t* block, int x, int y) {
    std::uint32_t words[2] = {std::uint32_t(block[0] | block[1] << 8),
                              std::uint32_t(block[2] | block[3] << 8)};
    int colours[4][4];
    for (int k = 0; k < 2; ++k) {
        int r = int(words[k] >> 11 & 0x1F), g = int(words[k] >> 5 & 0x3F), b = int(words[k] & 0x1F);
        colours[k][0] = r << 3 | r >> 2;
        colours[k][1] = g << 2 | g >> 4;
        colours[k][2] = b << 3 | b >> 2;
        colours[k][3] = 255;
    }
    bool fourColours = words[0] > words[1];
    for (int c = 0; c < 3; ++c) {
        if (fourColours) {
            colours[2][c] = (2 * colours[0][c] + colours[1][c]) / 3;
            colours[3][c] = (colours[0][c] + 2 * colours[1][c]) / 3;
        } else {
            colours[2][c] = (colours[0][c] + colours[1][c]) / 2;
            colours[3][c] = 0;
        }
    }
    colours[2][3] = 255;
    colours[3][3] = fourColours ? 255 : 0;
    int index = block[4 + (y & 3)] >> (2 * (x & 3)) & 3;
    const int* c = colours[index];
    return std::uint32_t(c[0]) | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]) << 16 |
           std::uint32_t(c[3]) << 24;
}

} // namespace bitmap_internal
