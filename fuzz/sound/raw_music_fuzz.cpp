// Any bytes as a raw music track and then as a cutscene track (its extra bytes per block from the
// first two bytes, up to one past what a read buffer holds), each through the driver, its packet
// box and the mixer for 50 updates: music, silence or the report naming the track, never a read
// past a buffer.
#include "lang/exception.h"
#include "sound/music_driver.h"
#include "sound/sound_device.h"
#include "sound/stream_mixer.h"
#include "testing/fuzz_setup.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// Reads every byte it is given, so that a short buffer shows.
class SummingConsumer : public eIAnimSubpacketConsumer {
public:
    explicit SummingConsumer(int extra) : extra(extra) {}
    int getAnimSubpacketSize() override { return extra; }
    void consumeAnimSubpacket(const std::uint8_t* data) override {
        for (int i = 0; i < extra; ++i)
            sum += data[i];
    }
    int extra;
    unsigned sum = 0;
};

void run(eMusicDriver& driver, eStreamMixer& mixer) {
    for (int update = 0; update < 50; ++update) {
        driver.frameStep(1.0f / 30.0f);
        mixer.clearAccumulators();
        mixer.mix();
        mixer.postUpdate(1.0f / 30.0f);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    setNoSoundDevice(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const int extra = std::min(data[0] | data[1] << 8, eMusicDriver::MAX_EXTRA_SIZE + 1);
    fuzzFolder().put("music/wii/fuzzed.raw", data + 2, size - 2);
    eStreamMixer mixer;
    mixer.init(32000);
    eMusicDriver driver;
    driver.attachMixer(&mixer);
    driver.addTrack("fuzzed");
    driver.play(0);
    run(driver, mixer);
    SummingConsumer consumer(extra);
    try {
        driver.playWithConsumer("music/wii/fuzzed.raw", &consumer);
        run(driver, mixer);
    } catch (const eErrorfException&) {
    }
    driver.stop();
    driver.attachMixer(nullptr);
    return 0;
}
