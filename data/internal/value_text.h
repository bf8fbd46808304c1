// The number forms of INI values: integers are an optional '-' (with at least one digit
// after it) and decimal digits; floats an optional '-', digits, and optionally '.' and
// digits. Exponents, signs '+', suffixes and spaces are refused. Integers beyond the int
// range saturate.
#pragma once

bool parseIniInt(const char* text, int& value);
bool parseIniFloat(const char* text, float& value);
