// A cutscene header and its data stream ("#file" between them) played through the music driver's
// stream into the frame ring, with the clock run to the end and every object evaluated at each
// step: corrupt subpackets end in a fatal report naming the stream, never in a read past the data.
#include "gadgets/actor/rtc_header.h"
#include "gadgets/actor/rtc_playback.h"
#include "io/file_system.h"
#include "lang/exception.h"
#include "sound/music_driver.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFileFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::string> pieces = splitFuzzInput(data, size);
    if (pieces.size() < 2 || pieces[0].size() > 65536)
        return 0;
    std::vector<std::uint8_t> headerBytes(pieces[0].begin(), pieces[0].end());
    fuzzFolder().put("fuzzed.esrtcd", pieces[1]);
    eMusicDriver driver;
    try {
        eRtcHeader header(headerBytes.data(), int(headerBytes.size()), "fuzzed.esrtch");
        if (header.frameCount() > 1024)
            return 0;
        eRtcPlayback playback;
        playback.setHeader(&header, "fuzzed.esrtcd");
        if (header.objectCount() >= 2)
            playback.setCameraRig(&header.object(0), &header.object(1));
        std::vector<std::uint8_t> ring(std::size_t(header.frameRecordSize()) * eRtcPlayback::RING_FRAMES + 1);
        playback.start(ring.data());
        driver.playWithConsumer("fuzzed.esrtcd", &playback);
        for (int frame = 0; frame < 4 * header.frameCount() + 8 && driver.isPlaying(); ++frame) {
            driver.frameStep(1.0f / 30.0f);
            playback.advance(1.0f);
            for (int o = 0; o < header.objectCount(); ++o) {
                playback.evalObjectSRP(&header.object(o));
                playback.evalObjectValue(&header.object(o));
            }
        }
    } catch (const eException&) {
    }
    driver.stop();
    return 0;
}
