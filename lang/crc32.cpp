/*
 * Computes a 32-bit checksum a word at a time, with a 256-entry table that holds the shift-left
 * remainders in byte-swapped form so that the running value can be shifted right.
 */
#include "lang/crc32.h"

#include "lang/string.h"

#include <array>

namespace {

constexpr std::uint32_t byteSwap(std::uint32_t c) {
    return (c >> 24) | ((c >> 8) & 0xFF00u) | ((c << 8) & 0xFF0000u) | (c << 24);
}

constexpr std::array<std::uint32_t, 256> makeTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        table[i] = byteSwap(c);
    }
    return table;
}

// Constant-initialised so that a checksum taken before start-up builds the table is still right.
constinit std::array<std::uint32_t, 256> crcTable = makeTable();

// Entry 1 starts as 0x01000000; seven shifts bring the bit to the top and the eighth yields
// 0x04C11DB7, which byteSwap turns into 0xB71DC104.
static_assert(makeTable()[0] == 0 && makeTable()[1] == 0xB71DC104u);

} // namespace

void crc32BuildTable() {
    crcTable = makeTable();
}

std::uint32_t crc32TableEntry(int index) {
    return crcTable[static_cast<std::size_t>(index) & 0xFF];
}

void crc32Reset(std::uint32_t& crc) {
    crc = 0;
}

// Starting from 0 the table steps give 0, because entry 0 is 0, so the first word becomes the
// checksum unchanged.
void crc32AddWord(std::uint32_t& crc, std::uint32_t word) {
    for (int step = 0; step < 4; ++step)
        crc = (crc >> 8) ^ crcTable[crc & 0xFF];
    crc ^= word;
}

void crc32AddString(std::uint32_t& crc, const eString& text) {
    for (int i = 0; i < text.length(); ++i)
        crc32AddWord(
            crc, static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(text[i]))));
}

void crc32Finish(std::uint32_t& crc) {
    crc = ~crc;
}
