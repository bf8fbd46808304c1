// Arbitrary bytes as an effect archive: read from memory as an emitter, restarted, advanced twenty
// times and drawn into the recording draw context each time. Each input ends in an effect that
// ran or in a fatal report naming the archive; no particle table may be read or written out of
// bounds whatever counts, rates, lives and angles the archive holds. Objects read before a fatal
// report are left to their fate, as the program ends after one; leaks are not looked for.
#include "engine/scene/nodes/recording_draw.h"
#include "lang/archive.h"
#include "lang/exception.h"
#include "particle/particle_emiter.h"
#include "particle/tests/particle_test_classes.h"
#include "testing/fuzz_setup.h"
#include "testing/leaks_ignored.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    registerParticleTestClasses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    try {
        eObject* root = loadObjectFromArchive(data, int(size), 1, 177);
        if (!root || !root->isKindOf(&eParticleEmiter::typeInfo))
            return 0;
        eRef<eParticleEmiter> emitter(static_cast<eParticleEmiter*>(root));
        emitter->restartThenPlay();
        eRecordingDraw draw;
        draw.drawPassMask = 0;
        for (int frame = 0; frame < 20; ++frame) {
            draw.clear();
            draw.frameNumber = frame;
            draw.time = float(frame);
            // One-shot effects move in the scene update, looping ones as they are drawn.
            if (!emitter->curves.looping)
                emitter->advance(float(frame), nullptr, 1.0f);
            emitter->draw(draw);
        }
    } catch (const eException&) {
    }
    return 0;
}
