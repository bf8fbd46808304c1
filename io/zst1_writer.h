// Writes compressed files ("zst1"): the 12-byte header (magic, the whole file's size, the
// unpacked size) followed by one zlib stream of the content.
// The game only reads these files: the packer and the readers' tests write them.
#pragma once

#include <cstdint>
#include <vector>

std::vector<std::uint8_t> makeZst1(const std::uint8_t* data, std::size_t size, int level = 9);
inline std::vector<std::uint8_t> makeZst1(const std::vector<std::uint8_t>& content, int level = 9) {
    return makeZst1(content.data(), content.size(), level);
}
