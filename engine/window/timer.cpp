/*
 * Routes each clock read and sleep through a replaceable function pointer, so tests can swap in
 * scripted versions without the callers noticing. The source frequency belongs to the current
 * counter; the stored one is the copy that callers read and that elapsed seconds are divided by.
 * Pointers and frequencies are plain globals without locking.
 */
#include "engine/window/timer.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

std::int64_t readMonotonicCounter() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100);
}

void sleepForReal(unsigned milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::int64_t (*theCounter)() = readMonotonicCounter;
std::int64_t theSourceFrequency = COUNTER_FREQUENCY;
std::int64_t theStoredFrequency = COUNTER_FREQUENCY;
void (*theSleep)(unsigned) = sleepForReal;

} // namespace

void queryCounterFrequency() {
    theStoredFrequency = theSourceFrequency;
}

std::int64_t getCounterFrequency() {
    return theStoredFrequency;
}

std::int64_t readCounter() {
    return theCounter();
}

std::int64_t getTimeStamp() {
    return theCounter();
}

float getSecondsSince(std::int64_t ticks) {
    std::int64_t elapsed = readCounter() - ticks;
    return float(double(elapsed) / double(theStoredFrequency));
}

std::int64_t getMicroseconds() {
    long double counter = static_cast<long double>(readCounter());
    // Floating point keeps the product from overflowing: in 64-bit integers, a 10 MHz counter
    // times 1,000,000 would pass the limit after about 922,000 seconds, under eleven days.
    return std::int64_t(counter * 1000000.0L / static_cast<long double>(theSourceFrequency));
}

void sleepMilliseconds(unsigned milliseconds) {
    theSleep(milliseconds);
}

void sleepMicroseconds(unsigned microseconds) {
    theSleep(microseconds / 1000u);
}

void printTimeInfo(const char* label, float seconds) {
    std::printf("TIMEINFO: %30s: %7.3f s\n", label, double(seconds));
}

void printToStdout(const char* text) {
    std::fputs(text, stdout);
}

void setCounterSource(std::int64_t (*read)(), std::int64_t frequency) {
    theCounter = read ? read : readMonotonicCounter;
    theSourceFrequency = read ? frequency : COUNTER_FREQUENCY;
    // Both frequencies change together, so getSecondsSince fits the new counter at once, without a
    // call to queryCounterFrequency.
    theStoredFrequency = theSourceFrequency;
}

void setSleepFunction(void (*sleep)(unsigned)) {
    theSleep = sleep ? sleep : sleepForReal;
}
