// The debug-key press counters: one unsigned byte per key code below 256, all 0 at start.
// The application counts every key press; subsystems all over the program read the counters
// to switch debug displays (an odd count means toggled), and the "-k" switches preset them.
// Main thread only.
#pragma once

#include <cstdint>

bool isDebugKeyToggled(int key);
std::uint8_t getDebugKeyCount(int key);
// The counter keeps the low 8 bits.
void setDebugKeyCount(int key, int count);
void clearDebugKeyCount(int key);
// One more press; wraps from 255 to 0. Codes of 256 and more have no counter.
void countDebugKey(int key);
// All counters back to 0 (tests).
void clearDebugKeyCounts();
