/*
 * Checks the whole text of an INI value before accepting it as a number; on refusal the caller's
 * variable is left unchanged. An empty text passes both checks and gives zero.
 */
#include "data/internal/value_text.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

bool parseIniInt(const char* text, int& value) {
    const char* p = text;
    bool negative = std::strlen(text) >= 2 && *p == '-';
    if (negative)
        ++p;
    long long magnitude = 0;
    for (; *p; ++p) {
        if (!isDigit(*p))
            return false;
        // Digits past this bound are dropped, which avoids overflow; the magnitude is by then far
        // beyond int, so the clamp below still saturates. "-3000000000" gives INT_MIN.
        if (magnitude <= LLONG_MAX / 100)
            magnitude = magnitude * 10 + (*p - '0');
    }
    long long signedValue = negative ? -magnitude : magnitude;
    value = signedValue > INT_MAX ? INT_MAX : signedValue < INT_MIN ? INT_MIN : int(signedValue);
    return true;
}

bool parseIniFloat(const char* text, float& value) {
    const char* p = text;
    if (*p == '-')
        ++p;
    while (isDigit(*p))
        ++p;
    if (*p == '.') {
        ++p;
        while (isDigit(*p))
            ++p;
    }
    if (*p != '\0')
        return false;
    value = std::strtof(text, nullptr);
    return true;
}
