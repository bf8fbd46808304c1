// The sample tables of the post-process passes: per pass up to 16 four-float texture-coordinate
// offsets and weights, worked out from the size of the pass's source texture (w x h, level 0).
// Pure functions over the caller's tables; entries a table does not use are left as they are.
#pragma once

namespace postprocess {

constexpr int MAX_SAMPLES = 16;
using SampleTable = float[MAX_SAMPLES][4];

// exp(-(x² + y²) / (2ρ²)) / sqrt(2πρ²)
float gaussian(float x, float y, float rho);

// Four entries around the texel's 2 x 2 block.
void fill2x2Offsets(int w, int h, SampleTable offsets);
// Entry 3i + j = ((i - 1) / w, (j - 1) / h).
void fill3x3Offsets(int w, int h, SampleTable offsets);
// Entry 4i + j = ((i - 1.5) / w, (j - 1.5) / h).
void fill4x4Offsets(int w, int h, SampleTable offsets);
// The 13 samples of a 5 x 5 diamond (|x| + |y| <= 2) at scale s, their Gaussian weights (rho 1)
// scaled to add up to the multiplier.
void fillGaussian5x5(int w, int h, float multiplier, float scale, SampleTable offsets, SampleTable weights);
// 15 samples along the angle: the centre, then 1 to 7 texels one way and (entries 8 to 14) the
// same the other way, weighted by the Gaussian of the deviation times the multiplier (alpha 1).
void fillBloom(int w, int h, float angle, float deviation, float multiplier, SampleTable offsets,
               SampleTable weights);

} // namespace postprocess
