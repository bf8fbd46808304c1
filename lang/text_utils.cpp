/*
 * Compares, searches, trims and splits text with no use of the locale: the classification and
 * folding helpers at the top decide what is a space and which letters are equal. Functions on
 * character pointers walk zero-terminated text and do not accept null. Right trimming writes a new
 * terminator into the caller's buffer, while left trimming only moves the pointer, so a full trim
 * does the first and returns the result of the second.
 */
#include "lang/text_utils.h"

#include <cstring>

namespace {

// The range from '\t' to '\r' covers codes 9 to 13. Zero is not a space, which is what stops the
// skipping loops at the end of the text.
bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isWideSpace(char16_t c) {
    switch (c) {
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        return (c >= 0x0009 && c <= 0x000D) || (c >= 0x2000 && c <= 0x200A);
    }
}

// Bytes outside 'A' to 'Z' pass unchanged, so accented letters match only themselves.
char foldCase(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool equalNoCase(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (foldCase(a[i]) != foldCase(b[i]))
            return false;
    }
    return true;
}

} // namespace

bool strStartsWith(const char* text, const char* prefix) {
    // A text shorter than the prefix differs at its terminator, where strncmp stops; an empty
    // prefix matches everything.
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool strStartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        // When text ends first, its zero differs from the prefix character, so the loop returns
        // before reading past the end.
        if (foldCase(*text) != foldCase(*prefix))
            return false;
    }
    return true;
}

bool strEndsWith(const char* text, const char* suffix) {
    size_t textLength = std::strlen(text);
    size_t suffixLength = std::strlen(suffix);
    // The lengths are compared first, as a longer suffix would put the start of the comparison
    // before text.
    return suffixLength <= textLength &&
           std::memcmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

bool strEndsWithNoCase(const char* text, const char* suffix) {
    size_t textLength = std::strlen(text);
    size_t suffixLength = std::strlen(suffix);
    return suffixLength <= textLength && equalNoCase(text + textLength - suffixLength, suffix, suffixLength);
}

bool strEqualNoCase(const char* a, const char* b) {
    return strCompareNoCase(a, b) == 0;
}

int strCompareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // Going through unsigned char keeps bytes from 0x80 up above the ASCII ones even where
        // char is signed.
        int x = static_cast<unsigned char>(foldCase(*a));
        int y = static_cast<unsigned char>(foldCase(*b));
        // Equal zeros mean both texts ended and give 0; "ab" against "abc" gives 0 - 'c', which is
        // negative.
        if (x != y || x == 0)
            return x - y;
    }
}

std::string strFoldCase(std::string text) {
    for (char& c : text)
        c = foldCase(c);
    return text;
}

const char* strFindNoCase(const char* text, const char* sub) {
    if (*text == 0)
        return nullptr;
    for (const char* p = text; *p; ++p) {
        if (strStartsWithNoCase(p, sub))
            return p;
    }
    return nullptr;
}

char* strFindNoCase(char* text, const char* sub) {
    return const_cast<char*>(strFindNoCase(static_cast<const char*>(text), sub));
}

const char* skipSpaces(const char* text) {
    while (isSpace(*text))
        ++text;
    return text;
}

char* skipSpaces(char* text) {
    while (isSpace(*text))
        ++text;
    return text;
}

void trimRightSpaces(char* text) {
    char* end = text + std::strlen(text);
    // The bound keeps a text of nothing but spaces from being read before its start; it becomes
    // empty.
    while (end > text && isSpace(end[-1]))
        --end;
    *end = 0;
}

char* trimSpaces(char* text) {
    // The result may point past the start of the buffer, so an owner must keep the original
    // pointer to free it.
    trimRightSpaces(text);
    return skipSpaces(text);
}

const char16_t* wSkipSpaces(const char16_t* text) {
    while (isWideSpace(*text))
        ++text;
    return text;
}

char16_t* wSkipSpaces(char16_t* text) {
    while (isWideSpace(*text))
        ++text;
    return text;
}

void wTrimRightSpaces(char16_t* text) {
    char16_t* end = text;
    while (*end)
        ++end;
    while (end > text && isWideSpace(end[-1]))
        --end;
    *end = 0;
}

char16_t* wTrimSpaces(char16_t* text) {
    wTrimRightSpaces(text);
    return wSkipSpaces(text);
}

eString trimString(eString s, int n) {
    if (n > s.length())
        n = s.length();
    // For " ab " with n = 3, last is 2 and start moves to 1, so mid(1, 2) gives "ab". With n = 0,
    // or nothing but spaces, last ends at start - 1 and the length is 0.
    int last = n < 0 ? s.length() - 1 : n - 1;
    int start = 0;
    while (start <= last && isSpace(s[start]))
        ++start;
    while (last >= start && isSpace(s[last]))
        --last;
    return s.mid(start, last - start + 1);
}

eString replaceFirst(eString s, eString what, eString with) {
    int at = s.find(what);
    if (at < 0)
        return s;
    // The tail is what remains after the match: in "a-b" with "-" found at 1, it is 3 - 1 - 1 = 1
    // character.
    return s.left(at) + with + s.right(s.length() - what.length() - at);
}

eArray<eString> splitString(eString s, char separator) {
    eArray<eString> pieces;
    int start = 0;
    for (int at = s.find(separator, start); at >= 0; at = s.find(separator, start)) {
        pieces.push(s.mid(start, at - start));
        start = at + 1;
    }
    // The last piece has no separator after it and is added even when empty, so "a," gives "a" and
    // "".
    pieces.push(s.right(s.length() - start));
    return pieces;
}

eString joinStrings(const eArray<eString>& items, char separator) {
    eString joined;
    for (const eString& item : items) {
        // The test looks at the text so far, not at the item's position: "" and "a" join to "a",
        // while "a" and "" with ',' join to "a, ".
        if (!joined.isEmpty()) {
            joined += separator;
            joined += ' ';
        }
        joined += item;
    }
    return joined;
}

bool matchWildcard(const char* text, const char* pattern) {
    // Greedy, going back only to the latest star: trying every split at every star takes time
    // exponential in the stars. Runs of stars inside the pattern act as one; a run of two or
    // more at its end needs a character.
    const char* resumePattern = nullptr;
    const char* resumeText = nullptr;
    for (;;) {
        if (*pattern == '*') {
            int stars = 0;
            for (; *pattern == '*'; ++pattern)
                ++stars;
            if (*pattern == 0)
                return stars == 1 || *text != 0;
            if (*text == 0)
                return false;
            resumePattern = pattern;
            resumeText = text;
            continue;
        }
        // No retry is needed here: a star that took more characters would leave even less text for
        // the rest of the pattern.
        if (*text == 0)
            return *pattern == 0;
        if (*pattern == '?' || *pattern == *text) {
            ++pattern;
            ++text;
            continue;
        }
        if (!resumePattern)
            return false;
        // The latest star takes one more character and the rest is tried again. For "aab" and
        // "*ab" the first try fails at the second 'a'; the next starts there and matches.
        pattern = resumePattern;
        text = ++resumeText;
    }
}
