// Small text helpers shared by the readers and the resource layer: prefix and suffix tests
// with and without ASCII case, equality and ordering without ASCII case, white-space skipping
// and trimming (8-bit and 16-bit), case-insensitive search, trimming, replacing, splitting and
// joining of eStrings, and the glob match of name patterns. Case-insensitive matching folds
// only 'A'-'Z', whatever the locale; the program matches names and switches through these.
// Only the functions that return an eString or an array allocate.
#pragma once

#include "lang/array.h"
#include "lang/string.h"

#include <string>

bool strStartsWith(const char* text, const char* prefix);
bool strStartsWithNoCase(const char* text, const char* prefix);
bool strEndsWith(const char* text, const char* suffix);
bool strEndsWithNoCase(const char* text, const char* suffix);
bool strEqualNoCase(const char* a, const char* b);
// Below, equal to or above 0 as a orders before, with or after b when 'A'-'Z' are taken as
// 'a'-'z'; other bytes compare as unsigned values.
int strCompareNoCase(const char* a, const char* b);
// text with 'A'-'Z' taken as 'a'-'z': the key of a lookup without regard to case.
std::string strFoldCase(std::string text);

// First position in text where sub starts, ignoring ASCII case; null when none or when text
// is empty. An empty sub matches at the start of a non-empty text.
const char* strFindNoCase(const char* text, const char* sub);
char* strFindNoCase(char* text, const char* sub);

// White space is what the classic locale calls space: ' ', '\t', '\n', '\v', '\f', '\r'.
const char* skipSpaces(const char* text);
char* skipSpaces(char* text);
void trimRightSpaces(char* text);
// Trims the right end in place, then returns the first character that is not white space.
char* trimSpaces(char* text);

// The same for 16-bit text; white space there is the Unicode white-space set.
const char16_t* wSkipSpaces(const char16_t* text);
char16_t* wSkipSpaces(char16_t* text);
void wTrimRightSpaces(char16_t* text);
char16_t* wTrimSpaces(char16_t* text);

// s (n < 0) or its first n characters (n <= s.length()) without leading and trailing white space.
eString trimString(eString s, int n = -1);
// s with its first occurrence of what replaced; s itself when what does not occur.
eString replaceFirst(eString s, eString what, eString with);
// The pieces between separators, empty pieces included; "" gives one empty piece.
eArray<eString> splitString(eString s, char separator);
// The items in order; before each item, once the text is not empty, the separator and a space.
eString joinStrings(const eArray<eString>& items, char separator);

// Case-sensitive glob match: '*' matches any run of characters, '?' exactly one. A star
// followed by more pattern needs at least one character of text.
bool matchWildcard(const char* text, const char* pattern);
