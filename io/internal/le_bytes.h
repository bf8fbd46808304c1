// Little-endian stores into byte vectors, for the container writers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Stores a field at offset at in a vector that must already be long enough, as nothing here grows
// it; 0x12345678 becomes the bytes 78 56 34 12.
inline void putUint32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    out[at] = std::uint8_t(value);
    out[at + 1] = std::uint8_t(value >> 8);
    out[at + 2] = std::uint8_t(value >> 16);
    out[at + 3] = std::uint8_t(value >> 24);
}

// Copies the characters without a terminating zero.
inline void putText(std::vector<std::uint8_t>& out, std::size_t at, const std::string& text) {
    std::memcpy(out.data() + at, text.data(), text.size());
}
