/*
 * Appends instruction operands to a byte array in the forms the inline readers decode, so each
 * writer must change together with its reader.
 */
#include "script/runtime/code/bytecode.h"

#include <cassert>

namespace Bytecode {

void writeIndex(eArray<std::uint8_t>& code, int value) {
    assert(value >= 0 && value <= MAX_INDEX);
    if (value < 0x80) {
        code.push(std::uint8_t(value));
        return;
    }
    // The high byte goes first, its top bit marking the two-byte form: 300 (0x12C) becomes 0x81
    // 0x2C.
    code.push(std::uint8_t(0x80 | (value >> 8)));
    code.push(std::uint8_t(value & 0xFF));
}

void writeByte(eArray<std::uint8_t>& code, int value) {
    code.push(std::uint8_t(value));
}

void writeWord(eArray<std::uint8_t>& code, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        code.push(std::uint8_t(value >> (8 * i)));
}

void writeFloat(eArray<std::uint8_t>& code, float value) {
    writeWord(code, std::bit_cast<std::uint32_t>(value));
}

void writeShiftNumber(eArray<std::uint8_t>& code, int value) {
    assert(value >= -32768 && value <= 32767);
    if (value >= -127 && value <= 127) {
        code.push(std::uint8_t(std::int8_t(value)));
        return;
    }
    // 0x80 marks the long form, so -128, whose single byte would be 0x80, is written long too; 300
    // becomes 0x80 0x2C 0x01.
    code.push(0x80);
    auto bits = std::uint16_t(std::int16_t(value));
    code.push(std::uint8_t(bits & 0xFF));
    code.push(std::uint8_t(bits >> 8));
}

} // namespace Bytecode
