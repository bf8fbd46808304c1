// Conversion by table between windows-1250, the code page of the XML object files and UI
// assets, and 16-bit text. The five bytes the code page leaves undefined map to the code
// points of the same value, so every byte survives a round trip; a 16-bit character without
// a windows-1250 form becomes '?'.
#pragma once

#include "lang/string.h"

char16_t windows1250ToUnicode(unsigned char byte) noexcept;
// False (byte untouched) when the character has no windows-1250 form.
bool unicodeToWindows1250(char16_t character, char& byte) noexcept;

eWString fromWindows1250(const eString& text);
eString toWindows1250(const eWString& text);
