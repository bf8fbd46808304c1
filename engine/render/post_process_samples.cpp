/*
 * Fills caller-owned tables with sampling kernels. Offsets are counted in texels and divided by w
 * and h, so both sizes must be nonzero. The two fills that also write weights share one Gaussian:
 * the diamond divides by the sum of its weights, while the bloom line uses the values as they
 * come.
 */
#include "engine/render/post_process_samples.h"

#include <cmath>
#include <numbers>

namespace postprocess {

namespace {

void set(float* entry, float x, float y, float z, float w) {
    entry[0] = x;
    entry[1] = y;
    entry[2] = z;
    entry[3] = w;
}

} // namespace

// The leading factor is that of a one-dimensional Gaussian even when y is used; a fill that
// divides by its own sum cancels it. rho must not be 0.
float gaussian(float x, float y, float rho) {
    float g = 1.0f / std::sqrt(2.0f * std::numbers::pi_v<float> * rho * rho);
    return g * std::exp(-(x * x + y * y) / (2.0f * rho * rho));
}

// Samples lie two texels apart on each axis: with w = 4, u is -0.375 or 0.125.
void fill2x2Offsets(int w, int h, SampleTable offsets) {
    float tu = 1.0f / float(w);
    float tv = 1.0f / float(h);
    set(offsets[0], -1.5f * tu, -1.5f * tv, 0.0f, 0.0f);
    set(offsets[1], -1.5f * tu, 0.5f * tv, 0.0f, 0.0f);
    set(offsets[2], 0.5f * tu, -1.5f * tv, 0.0f, 0.0f);
    set(offsets[3], 0.5f * tu, 0.5f * tv, 0.0f, 0.0f);
}

void fill3x3Offsets(int w, int h, SampleTable offsets) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            set(offsets[3 * i + j], float(i - 1) / float(w), float(j - 1) / float(h), 0.0f, 0.0f);
}

void fill4x4Offsets(int w, int h, SampleTable offsets) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            set(offsets[4 * i + j], (float(i) - 1.5f) / float(w), (float(j) - 1.5f) / float(h), 0.0f, 0.0f);
}

void fillGaussian5x5(int w, int h, float multiplier, float scale, SampleTable offsets, SampleTable weights) {
    float total = 0.0f;
    int index = 0;
    for (int x = -2; x <= 2; ++x)
        for (int y = -2; y <= 2; ++y) {
            if (std::abs(x) + std::abs(y) > 2)
                continue;
            // Taken from the unscaled grid position, so scale spreads the samples without changing
            // their weights.
            float g = gaussian(float(x), float(y), 1.0f);
            set(offsets[index], float(x) * scale / float(w), float(y) * scale / float(h), 0.0f, 0.0f);
            set(weights[index], g, g, g, g);
            total += g;
            ++index;
        }
    // The sum is known only now. It is about 5.44, so the centre, entry 6, ends at about 0.184
    // times the multiplier.
    for (int i = 0; i < index; ++i)
        for (float& component : weights[i])
            component *= multiplier / total;
}

void fillBloom(int w, int h, float angle, float deviation, float multiplier, SampleTable offsets,
               SampleTable weights) {
    float g = multiplier * gaussian(0.0f, 0.0f, deviation);
    set(offsets[0], 0.0f, 0.0f, 0.0f, 0.0f);
    set(weights[0], g, g, g, 1.0f);
    float du = std::cos(angle) / float(w);
    float dv = std::sin(angle) / float(h);
    for (int i = 1; i < 8; ++i) {
        g = multiplier * gaussian(float(i), 0.0f, deviation);
        set(offsets[i], float(i) * du, float(i) * dv, 0.0f, 0.0f);
        set(weights[i], g, g, g, 1.0f);
    }
    // Mirrors entries 1 to 7, which must already be filled: entry 8 is the opposite of 1, entry 14
    // of 7.
    for (int i = 8; i < 15; ++i) {
        for (int k = 0; k < 4; ++k) {
            weights[i][k] = weights[i - 7][k];
            offsets[i][k] = -offsets[i - 7][k];
        }
    }
}

} // namespace postprocess
