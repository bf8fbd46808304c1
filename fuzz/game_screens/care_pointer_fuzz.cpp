// Arbitrary bytes as a pointer path through the care screens' arithmetic: each group of four
// floats is a pointer sample (x, y), a frame step and a need. The samples go through the six-entry
// sample list and the stroke quality, the ray through the pointer (with a field of view and a
// velocity taken from the step and the need), the heart curve, the heart gauge and the catcher's
// pie. NaN and infinities included: nothing may crash, index out of range or hand back a ray that
// is not finite.
#include "game/screens/care_support.h"
#include "game/screens/horse_catcher.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    eArray<ePoint2> samples;
    eHeartCurve curve{{ePoint2(0, 0), ePoint2(50, 200), ePoint2(150, 50), ePoint2(200, 150)}};
    for (std::size_t at = 0; at + 16 <= size; at += 16) {
        float v[4];
        std::memcpy(v, data + at, sizeof v);
        addPointerSample(samples, ePoint2(v[0], v[1]));
        if (samples.count() > MAX_POINTER_SAMPLES)
            std::abort();
        (void)strokeQuality(samples, v[2]);
        eCareCamera camera;
        camera.fov = v[2];
        eCareRay ray;
        if (pointerRay(camera, 4.0f / 3.0f, ePoint2(v[0], v[1]), ePoint3(v[3], 0.0f, 0.0f), 400.0f, ray)) {
            if (!std::isfinite(ray.start.x) || !std::isfinite(ray.start.y) || !std::isfinite(ray.start.z))
                std::abort();
        }
        (void)heartCurvePoint(curve, 0.75f, v[3], v[2]);
        eHeartGauge gauge = heartGaugeFor(v[3]);
        if (!(gauge.crop >= 0.0f && gauge.crop <= 1.0f))
            std::abort();
        eArray<eCatcherPieStrip> strips = catcherPieStrips(ePoint2(v[0], v[1]), ePoint2(64.0f, 64.0f), v[3]);
        if (strips.count() > 7)
            std::abort();
    }
    return 0;
}
