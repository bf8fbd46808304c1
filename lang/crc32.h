// The engine's 32-bit checksum over 32-bit words and strings (generator 0x04C11DB7), built
// one word at a time: four table steps, then the word is folded in. It compares game state
// between peers and frames; two checksums agree only when the same words were added in the
// same order. Make one with crc32Reset, any crc32AddWord / crc32AddString, then crc32Finish.
#pragma once

#include <cstdint>

class eString;

// Fills the table; it is already filled before any code runs, so calling this is harmless.
void crc32BuildTable();
std::uint32_t crc32TableEntry(int index);

void crc32Reset(std::uint32_t& crc);
void crc32AddWord(std::uint32_t& crc, std::uint32_t word);
// Adds each character as a word, sign-extended (0xE9 becomes 0xFFFFFFE9).
void crc32AddString(std::uint32_t& crc, const eString& text);
void crc32Finish(std::uint32_t& crc);
