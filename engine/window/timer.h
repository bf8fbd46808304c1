// The program's clock: a 64-bit counter on the monotonic clock at 10 MHz (the performance
// counter), seconds since a counter value, microseconds, sleeps, and two printing helpers.
// Tests may put a scripted counter and sleep in place of the real ones. Main thread only.
#pragma once

#include <cstdint>

// Ticks per second of the real counter.
constexpr std::int64_t COUNTER_FREQUENCY = 10000000;

// Stores the counter frequency (read once by the display set-up).
void queryCounterFrequency();
std::int64_t getCounterFrequency();
std::int64_t readCounter();
std::int64_t getTimeStamp();
// (now - ticks) as a signed 64-bit count divided by the frequency, rounded to float.
float getSecondsSince(std::int64_t ticks);

// counter x 1,000,000 / frequency, in extended precision, truncated.
std::int64_t getMicroseconds();
void sleepMilliseconds(unsigned milliseconds);
// Sleeps microseconds / 1000 milliseconds (so less than 1000 does not sleep).
void sleepMicroseconds(unsigned microseconds);
// "TIMEINFO: %30s: %7.3f s\n"
void printTimeInfo(const char* label, float seconds);
void printToStdout(const char* text);

// Test hooks: a counter of the given frequency, and a sleep; null restores the real ones.
void setCounterSource(std::int64_t (*read)(), std::int64_t frequency);
void setSleepFunction(void (*sleep)(unsigned milliseconds));
