/*
 * Draws ranges, chances and counts from the shared randFloat sequence, runs a separate 15-bit
 * generator on its own state, and converts colours between RGB and HSV. Drawing from randomInt15
 * leaves randomSeed alone. lerpColorHSV joins the two converters: both colours go to HSV, are
 * blended there and come back as RGB.
 */
#include "lang/random.h"

#include "lang/math/geometry.h"

#include <cmath>

std::uint32_t randomSeed = 18;

namespace {

std::uint32_t theInt15State = 1;

} // namespace

float randomRange(float a, float b) {
    return a + (b - a) * randFloat();
}

bool randomChance(float p) {
    return randFloat() >= 1.0f - p;
}

int randomCountSuccesses(int n, float p) {
    int successes = 0;
    for (int i = 0; i < n; ++i) {
        if (randomChance(p))
            ++successes;
    }
    return successes;
}

std::uint32_t randomInt15Seed() {
    return theInt15State;
}

void setRandomInt15Seed(std::uint32_t seed) {
    theInt15State = seed;
}

int randomInt15() {
    // Unsigned arithmetic wraps modulo 2³². From state 1 the new state is 2745024, and 2745024 >>
    // 16 = 41 is returned.
    theInt15State = theInt15State * 214013u + 2531011u;
    return static_cast<int>((theInt15State >> 16) & RANDOM_INT15_MAX);
}

void hsvToRgb(float hue, float saturation, float value, float& red, float& green, float& blue) {
    if (saturation == 0.0f) {
        red = green = blue = value;
        return;
    }
    // Hue 90 with saturation and value 1: h = 1.5, sector 1, f = 0.5, so p = 0, q = 0.5 and the
    // colour is (0.5, 1, 0).
    float h = hue / 60.0f;
    float sector = std::floor(h);
    float f = h - sector;
    float p = value * (1.0f - saturation);
    float q = value * (1.0f - saturation * f);
    float t = value * (1.0f - saturation * (1.0f - f));
    // Compared as floats: a hue outside [0, 360) falls into the last case.
    if (sector == 0.0f) {
        red = value, green = t, blue = p;
    } else if (sector == 1.0f) {
        red = q, green = value, blue = p;
    } else if (sector == 2.0f) {
        red = p, green = value, blue = t;
    } else if (sector == 3.0f) {
        red = p, green = q, blue = value;
    } else if (sector == 4.0f) {
        red = t, green = p, blue = value;
    } else {
        red = value, green = p, blue = q;
    }
}

void rgbToHsv(float red, float green, float blue, float& hue, float& saturation, float& value) {
    float largest = std::fmax(red, std::fmax(green, blue));
    float smallest = std::fmin(red, std::fmin(green, blue));
    float difference = largest - smallest;
    value = largest;
    saturation = largest != 0.0f ? difference / largest : 0.0f;
    // Black and greys have no hue: 0 stands in, and the division by difference below is avoided.
    if (saturation == 0.0f || difference == 0.0f) {
        hue = 0.0f;
        return;
    }
    if (red == largest)
        hue = (green - blue) / difference;
    else if (green == largest)
        hue = 2.0f + (blue - red) / difference;
    else
        hue = 4.0f + (red - green) / difference;
    hue *= 60.0f;
    // (1, 0, 0.5) gives -0.5, then -30 degrees, then 330.
    if (hue < 0.0f)
        hue += 360.0f;
}

ePoint3 lerpColorHSV(const ePoint3& a, const ePoint3& b, float t) {
    ePoint3 hsvA;
    ePoint3 hsvB;
    rgbToHsv(a.x, a.y, a.z, hsvA.x, hsvA.y, hsvA.z);
    rgbToHsv(b.x, b.y, b.z, hsvB.x, hsvB.y, hsvB.z);
    // A grey counts as hue 0: halfway from grey to blue (240) the hue is 120.
    ePoint3 hsv = lerp(hsvA, hsvB, t);
    ePoint3 rgb;
    hsvToRgb(hsv.x, hsv.y, hsv.z, rgb.x, rgb.y, rgb.z);
    return rgb;
}
