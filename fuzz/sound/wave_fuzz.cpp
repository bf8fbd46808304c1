// Arbitrary bytes through the WAVE reader (the first byte's low bit chooses the rate limit),
// then made into a sample without a device, with its envelope: a sample or a fatal report naming
// the file, nothing else.
#include "lang/exception.h"
#include "lang/ref.h"
#include "sound/sample.h"
#include "sound/sound_device.h"
#include "sound/waves.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    setNoSoundDevice(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    try {
        eWave wave;
        readWaveImage(wave, "fuzz.wav", data + 1, size - 1, (data[0] & 1) != 0);
        eRef<eSample> sample(new eSample(wave, true, false));
    } catch (const eErrorfException&) {
    }
    return 0;
}
