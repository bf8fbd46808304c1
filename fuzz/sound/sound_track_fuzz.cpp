// A sound track advanced over fuzzed intervals. The input is eight pairs of floats (the play
// record's previous and current clip time, for a clip of 0 .. 30), then an archive whose root is
// the track (versions 80 to 177). Each interval goes through an emitter's track memory and the
// walk; within one walk a key may play at most once per cycle, and the walk must end.
#include "engine/scene/loading/scene_classes.h"
#include "lang/archive.h"
#include "lang/exception.h"
#include "lang/registration.h"
#include "sound/sound_classes.h"
#include "sound/sound_ctrl.h"
#include "testing/fuzz_setup.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define TRACK_FUZZ_LSAN 1
#endif
#endif

namespace {

constexpr std::size_t INTERVALS = 8;
constexpr std::size_t HEADER = INTERVALS * 2 * sizeof(float);

void walkOnce(const eSoundCtrl& track, float from, float to) {
    std::set<std::pair<const eSoundKey*, long long>> played;
    track.walk(from, to, [&](const eSoundKey& key, long long cycle) {
        if (!played.insert({&key, cycle}).second)
            __builtin_trap();
    });
    if (played.size() > std::size_t(track.keys.count()) * (eSoundCtrl::MAX_WALK_CYCLES + 2))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    startFuzzing(argc, argv);
    bindSceneArchiveClasses();
    bindSoundClasses();
    ClassTable::registerAll();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < HEADER)
        return 0;
    float times[INTERVALS * 2];
    std::memcpy(times, data, HEADER);
#if defined(TRACK_FUZZ_LSAN)
    [[maybe_unused]] __lsan::ScopedDisabler leaksIgnored;
#endif
    try {
        eObject* root = loadObjectFromArchive(data + HEADER, int(size - HEADER), 80, 177);
        auto* track = dynamic_cast<eSoundCtrl*>(root);
        eRef<eRefCounter> held(dynamic_cast<eRefCounter*>(root));
        if (!track)
            return 0;
        eTrackMemory memory;
        for (std::size_t i = 0; i < INTERVALS; ++i) {
            walkOnce(*track, times[2 * i], times[2 * i + 1]);
            advanceSoundTrack(&memory, {0, times[2 * i], times[2 * i + 1], 0.0f, 30.0f},
                              [&](float from, float to) { walkOnce(*track, from, to); });
        }
    } catch (const eException&) {
    }
    return 0;
}
