// Command-line switches matched through one table. An entry gives a switch's text, whether it
// must equal the argument or only begin it, and what taking it does. dispatchSwitch tries the
// entries in table order: the first entry that matches decides, unless it answers `pass`, which
// lets the later entries try; so a table's order is its dispatch order. The caller says whether
// letter case counts. Numbers behind a switch are read as the C library reads them (leading blanks, then
// the longest number; what follows is ignored), and a value the switch cannot use (no number,
// not finite, outside the switch's range) is refused with a warning naming the switch, leaving
// the setting as it was. Main thread only.
#pragma once

#include <cstddef>
#include <cstring>
#include <limits>

enum class eSwitchMatch { EQUALS, BEGINS };
enum class eSwitchCase { EXACT, IGNORED };

template <class Context, class Answer>
struct eSwitch {
    const char* text;
    eSwitchMatch match;
    // argument: the whole argument; value: what follows the switch's text in it.
    Answer (*take)(Context& context, const char* argument, const char* value);
};

bool switchMatches(const char* argument, const char* text, eSwitchMatch match, eSwitchCase letterCase);

// The answer of the entry that decides; pass when none does.
template <class Context, class Answer, std::size_t N>
Answer dispatchSwitch(const eSwitch<Context, Answer> (&table)[N], Context& context, const char* argument,
                      eSwitchCase letterCase, Answer pass) {
    for (const eSwitch<Context, Answer>& entry : table) {
        if (!switchMatches(argument, entry.text, entry.match, letterCase))
            continue;
        Answer answer = entry.take(context, argument, argument + std::strlen(entry.text));
        if (answer != pass)
            return answer;
    }
    return pass;
}

enum class eSwitchValue { READ, NOT_A_NUMBER, NOT_FINITE, OUT_OF_RANGE };

// Reads the number at the start of value into number when it lies in [min, max]; anything
// else leaves number as it was and says why. Integers take the base of strtol (10: decimal
// only; 0: also 0x... and 0...). Defined for int, float and double.
template <class T>
eSwitchValue parseSwitchNumber(const char* value, T& number, T min = std::numeric_limits<T>::lowest(),
                               T max = std::numeric_limits<T>::max(), int base = 10);

// Prints "WARNING: option "<argument>": ..." with the reason a value was refused.
template <class T>
void warnSwitchValue(const char* argument, const char* value, eSwitchValue why, T min, T max);

// parseSwitchNumber, with the warning when the value is refused; true when number was set.
template <class T>
bool readSwitchNumber(const char* argument, const char* value, T& number,
                      T min = std::numeric_limits<T>::lowest(), T max = std::numeric_limits<T>::max(),
                      int base = 10) {
    eSwitchValue why = parseSwitchNumber(value, number, min, max, base);
    if (why == eSwitchValue::READ)
        return true;
    warnSwitchValue(argument, value, why, min, max);
    return false;
}
