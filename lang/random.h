// The engine's one pseudo-random sequence and the small colour helpers. Every draw advances
// the process-wide `randomSeed` (seed = seed × 214013 + 2531011, modulo 2³²; the draw is
// randFloat() of lang/math/geometry.h); a module that wants a repeatable sequence stores a
// seed of its own first. randomInt15 is a separate 15-bit generator (0..32767) for the places
// that want a small integer instead. Main thread only.
#pragma once

#include "lang/math/point.h"

#include <cstdint>

// 18 at start.
extern std::uint32_t randomSeed;

// a + (b − a) × the next draw.
float randomRange(float a, float b);
// True when the next draw u satisfies u >= 1 − p: with probability p.
bool randomChance(float p);
// How many of n randomChance(p) draws succeed (0 when n <= 0).
int randomCountSuccesses(int n, float p);

constexpr int RANDOM_INT15_MAX = 32767;
// The 15-bit generator's own state (1 at start): state = state × 214013 + 2531011, and the
// result is bits 16 to 30 of the new state. A module that wants a repeatable run sets the state
// and puts the previous one back afterwards.
std::uint32_t randomInt15Seed();
void setRandomInt15Seed(std::uint32_t seed);
int randomInt15();

// Hue in degrees, saturation, value and the components in [0, 1].
void hsvToRgb(float hue, float saturation, float value, float& red, float& green, float& blue);
void rgbToHsv(float red, float green, float blue, float& hue, float& saturation, float& value);
// Interpolates two colours (x, y, z = red, green, blue) in HSV; the hue as a plain number,
// so from 350 to 10 degrees it runs down through 180 rather than across 0.
ePoint3 lerpColorHSV(const ePoint3& a, const ePoint3& b, float t);
