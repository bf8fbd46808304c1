/*
 * Matches command-line arguments against switch texts, reads the numbers behind them and words the
 * warning for a refused value. parseSwitchNumber picks the integer or real reader by type, each
 * reading into a wide local (long long or double), and then applies the caller's range. The
 * caller's number is written only after every check has passed, so a refusal keeps the old
 * setting. The eSwitchValue that comes back is what warnSwitchValue turns into a reason.
 */
#include "lang/switch_table.h"

#include "lang/text_utils.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

bool switchMatches(const char* argument, const char* text, eSwitchMatch match, eSwitchCase letterCase) {
    bool ignoreCase = letterCase == eSwitchCase::IGNORED;
    if (match == eSwitchMatch::EQUALS)
        return ignoreCase ? strEqualNoCase(argument, text) : std::strcmp(argument, text) == 0;
    return ignoreCase ? strStartsWithNoCase(argument, text) : strStartsWith(argument, text);
}

namespace {

eSwitchValue parseInteger(const char* value, long long& number, int base) {
    char* end = nullptr;
    // strtoll reports overflow only through errno and does not clear it on success, so an old
    // ERANGE would make a good number look out of range.
    errno = 0;
    long long read = std::strtoll(value, &end, base);
    // No character was used, as with "abc" or an empty value; "12abc" moves end past the 12 and is
    // read as 12.
    if (end == value)
        return eSwitchValue::NOT_A_NUMBER;
    if (errno == ERANGE) {
        errno = 0;
        return eSwitchValue::OUT_OF_RANGE;
    }
    number = read;
    return eSwitchValue::READ;
}

eSwitchValue parseReal(const char* value, double& number) {
    char* end = nullptr;
    errno = 0;
    double read = std::strtod(value, &end);
    if (end == value)
        return eSwitchValue::NOT_A_NUMBER;
    // ERANGE can also mean underflow, so only an infinite result counts: "1e999" is out of range,
    // while "1e-999" is accepted as zero or a tiny value. A typed "inf" sets no ERANGE and falls
    // to the finite test below.
    bool overflow = errno == ERANGE && std::isinf(read);
    errno = 0;
    if (overflow)
        return eSwitchValue::OUT_OF_RANGE;
    if (!std::isfinite(read))
        return eSwitchValue::NOT_FINITE;
    number = read;
    return eSwitchValue::READ;
}

template <class T>
std::string numberText(T number) {
    char text[64];
    if constexpr (std::is_integral_v<T>)
        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(number));
    else
        std::snprintf(text, sizeof text, "%g", static_cast<double>(number));
    return text;
}

} // namespace

template <class T>
eSwitchValue parseSwitchNumber(const char* value, T& number, T min, T max, int base) {
    if constexpr (std::is_integral_v<T>) {
        long long read = 0;
        eSwitchValue why = parseInteger(value, read, base);
        if (why != eSwitchValue::READ)
            return why;
        // Compared before narrowing: 3000000000 fits long long but not int, and the cast would
        // change its value.
        if (read < static_cast<long long>(min) || read > static_cast<long long>(max))
            return eSwitchValue::OUT_OF_RANGE;
        number = static_cast<T>(read);
    } else {
        double read = 0.0;
        eSwitchValue why = parseReal(value, read);
        if (why != eSwitchValue::READ)
            return why;
        // For float, 1e39 is finite as a double but above the largest float, so it is refused
        // here. The base plays no part for real numbers.
        if (read < static_cast<double>(min) || read > static_cast<double>(max))
            return eSwitchValue::OUT_OF_RANGE;
        number = static_cast<T>(read);
    }
    return eSwitchValue::READ;
}

template <class T>
void warnSwitchValue(const char* argument, const char* value, eSwitchValue why, T min, T max) {
    std::string reason;
    switch (why) {
    case eSwitchValue::READ:
        return;
    case eSwitchValue::NOT_A_NUMBER:
        reason = "is not a number";
        break;
    case eSwitchValue::NOT_FINITE:
        reason = "is not a finite number";
        break;
    case eSwitchValue::OUT_OF_RANGE:
        // A bound left at the type's limit is not printed: min 1 alone gives "at least 1", and 1
        // with 10 gives "1 to 10".
        if (min == std::numeric_limits<T>::lowest() && max == std::numeric_limits<T>::max())
            reason = "is out of range";
        else if (max == std::numeric_limits<T>::max())
            reason = "is out of range (at least " + numberText(min) + ")";
        else if (min == std::numeric_limits<T>::lowest())
            reason = "is out of range (at most " + numberText(max) + ")";
        else
            reason = "is out of range (" + numberText(min) + " to " + numberText(max) + ")";
        break;
    }
    std::printf("WARNING: option \"%s\": '%s' %s; the option is ignored.\n", argument, value, reason.c_str());
    std::fflush(stdout);
}

// The template bodies are in this file, so other files can link only against the types
// instantiated here.
template eSwitchValue parseSwitchNumber<int>(const char*, int&, int, int, int);
template eSwitchValue parseSwitchNumber<float>(const char*, float&, float, float, int);
template eSwitchValue parseSwitchNumber<double>(const char*, double&, double, double, int);
template void warnSwitchValue<int>(const char*, const char*, eSwitchValue, int, int);
template void warnSwitchValue<float>(const char*, const char*, eSwitchValue, float, float);
template void warnSwitchValue<double>(const char*, const char*, eSwitchValue, double, double);
