// Reading and writing the operands of the instruction set (opcodes.h has their layout):
// index, byte, word and shift numbers. Readers advance a byte pointer; writers append to a
// byte array. Decoding trusts the code it reads: the compiler (or the assembler) wrote it.
#pragma once

#include "lang/array.h"

#include <bit>
#include <cstdint>

namespace Bytecode {

constexpr int MAX_INDEX = 0x7FFF;

inline int readIndex(const std::uint8_t*& ip) noexcept {
    int first = *ip++;
    if (first < 0x80)
        return first;
    return ((first & 0x7F) << 8) | *ip++;
}

inline int readByte(const std::uint8_t*& ip) noexcept {
    return *ip++;
}

inline std::uint32_t readWord(const std::uint8_t*& ip) noexcept {
    std::uint32_t word = std::uint32_t(ip[0]) | std::uint32_t(ip[1]) << 8 | std::uint32_t(ip[2]) << 16 |
                         std::uint32_t(ip[3]) << 24;
    ip += 4;
    return word;
}

inline float readFloat(const std::uint8_t*& ip) noexcept {
    return std::bit_cast<float>(readWord(ip));
}

// A shift number, converted to a float.
inline float readShiftNumber(const std::uint8_t*& ip) noexcept {
    auto first = std::int8_t(*ip++);
    if (std::uint8_t(first) != 0x80)
        return float(first);
    auto value = std::int16_t(std::uint16_t(ip[0] | ip[1] << 8));
    ip += 2;
    return float(value);
}

// Bytes an index of that value takes.
inline int indexSize(int value) noexcept {
    return value < 0x80 ? 1 : 2;
}

void writeIndex(eArray<std::uint8_t>& code, int value);
void writeByte(eArray<std::uint8_t>& code, int value);
void writeWord(eArray<std::uint8_t>& code, std::uint32_t value);
void writeFloat(eArray<std::uint8_t>& code, float value);
// -32768..32767; one byte from -127 to 127.
void writeShiftNumber(eArray<std::uint8_t>& code, int value);

} // namespace Bytecode
