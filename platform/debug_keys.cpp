/*
 * Every access by key code goes through hasCounter, so a code outside the table reads as 0 and a
 * write to it is dropped.
 */
#include "platform/debug_keys.h"

#include <cstring>

namespace {

std::uint8_t thePressCounts[256];

// Negative codes are refused too, as they would index before the array.
bool hasCounter(int key) {
    return key >= 0 && key < 256;
}

} // namespace

bool isDebugKeyToggled(int key) {
    return (getDebugKeyCount(key) & 1u) != 0;
}

std::uint8_t getDebugKeyCount(int key) {
    return hasCounter(key) ? thePressCounts[key] : 0;
}

void setDebugKeyCount(int key, int count) {
    if (hasCounter(key))
        thePressCounts[key] = std::uint8_t(count);
}

void clearDebugKeyCount(int key) {
    setDebugKeyCount(key, 0);
}

void countDebugKey(int key) {
    if (hasCounter(key))
        ++thePressCounts[key];
}

void clearDebugKeyCounts() {
    std::memset(thePressCounts, 0, sizeof thePressCounts);
}
