// Small helpers of the localisation over 16-bit text: white space, the narrow form of a tag
// character and UTF-8 for messages.
#pragma once

#include "lang/string.h"

#include <cstddef>
#include <string>

// The Unicode white-space characters other than the line ends CR and LF.
bool isWideBlank(char16_t c) noexcept;
// Code units below 256 keep their low byte; the Polish letters become their windows-1250
// codes; false for anything else.
bool narrowTagCharacter(char16_t c, char& narrow) noexcept;
// The text as UTF-8 (unpaired surrogates become U+FFFD), for messages and the console.
std::string utf8Of(const char16_t* text, std::size_t length);
inline std::string utf8Of(const eWString& text) {
    return utf8Of(text.c_str(), std::size_t(text.length()));
}
