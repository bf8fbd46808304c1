// Building actors from a base skin and clips: 20 actors of one description (a skin of 40 bones in
// four chains of 10, and 40 clips that each key every bone), cold (theFactory emptied, so the
// skin and every clip are read again; the first actor is built, the other 19 are clones of it),
// against reading the same skin and clip bytes with loadObjectFromArchive from memory. The
// figure is the time ratio (building / reading); goal at most 1.3x. The actors' files lie in a
// temporary folder read through the file layer, as a run reads them.
// QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/engine_model/model_bench_classes.h"
#include "bench/support/paired_runs.h"

#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/model/anim_clip.h"
#include "engine/model/base_and_clips.h"
#include "engine/scene/core/transform.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "script/runtime/actor/actor.h"
#include "testing/archive_bytes.h"
#include "testing/media_folder.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int ACTORS = 20;
constexpr int CLIPS = 40;
constexpr int CHAINS = 4;
constexpr int CHAIN = 10;
constexpr int VERSION = 177;
constexpr const char* KEY = "figure|figure\\motions.pva";

std::string boneName(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "bone%02d", index);
    return name;
}

eRef<Actor> makeSkin() {
    eRef<Actor> skin(new Actor);
    int index = 0;
    for (int c = 0; c < CHAINS; ++c) {
        eGroup* at = skin;
        for (int i = 0; i < CHAIN; ++i) {
            auto* bone = new eTransform;
            bone->setName(eString(boneName(index++).c_str()));
            bone->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(0.0f, 0.0f, 10.0f)));
            at->attachChild(bone);
            at = bone;
        }
    }
    return skin;
}

// Clip k turns every bone about z through four keys over 30 frames.
eRef<eAnimClip> makeClip(int k) {
    eRef<eAnimClip> clip(new eAnimClip);
    clip->rangeStart = 0.0f;
    clip->rangeEnd = 30.0f;
    for (int b = 0; b < CHAINS * CHAIN; ++b) {
        eRef<eRotationLeafCtrl> rotation(new eRotationLeafCtrl(eQuat::identity()));
        for (int key = 0; key < 4; ++key) {
            float angle = 0.02f * float(k + b) * float(key + 1);
            ePackedQuat q = ePackedQuat::pack(eQuat(0.0f, 0.0f, std::sin(angle), std::cos(angle)));
            rotation->addKey(eRotationKey{10.0f * float(key), q, q, q});
        }
        eAnimClipEntry entry;
        entry.nodeName = eString(boneName(b).c_str());
        entry.srpCtrl = new eSRPCombineCtrl(new eFloatLeafCtrl(1.0f), rotation,
                                            new ePoint3LeafCtrl(ePoint3(0.0f, 0.0f, 10.0f)));
        clip->entries.push_back(entry);
    }
    return clip;
}

struct Media {
    MediaFolder folder;
    std::vector<std::vector<std::uint8_t>> bytes; // the skin's, then each clip's
};

Media& media() {
    static Media made;
    if (!made.bytes.empty())
        return made;
    registerModelBenchClasses();
    installArchiveFileAccess();
    made.bytes.push_back(archiveBytes(makeSkin().get(), VERSION));
    made.folder.put("figure/_build/zero_pos.eskin", made.bytes.back());
    std::string description;
    for (int k = 0; k < CLIPS; ++k) {
        made.bytes.push_back(archiveBytes(makeClip(k).get(), VERSION));
        made.folder.put("figure/_build/clip" + std::to_string(k) + ".eclip", made.bytes.back());
        description += "motion" + std::to_string(k) + " | clip" + std::to_string(k) + "\n";
    }
    made.folder.put("figure/motions.pva", description);
    return made;
}

// The two parts of each building sample: the first actor's load, the other 19 clones.
std::vector<double> firstBuilds;
std::vector<double> cloneRuns;

double buildingSeconds() {
    theFactory.clear();
    std::vector<eRef<eRefCounter>> actors;
    actors.reserve(ACTORS);
    const double first = bench::timed([&] { actors.push_back(theFactory.getUnique(KEY, loadActorFromKey)); });
    const double clones = bench::timed([&] {
        for (int i = 1; i < ACTORS; ++i)
            actors.push_back(theFactory.getUnique(KEY, loadActorFromKey));
    });
    firstBuilds.push_back(first);
    cloneRuns.push_back(clones);
    const double seconds = first + clones;
    if (!actors.back() || !actors.back()->isKindOf(&Actor::typeInfo))
        std::fprintf(stderr, "the figure was not built\n");
    actors.clear();
    theFactory.clear();
    return seconds;
}

double readingSeconds(const Media& files) {
    std::vector<eRef<eRefCounter>> objects;
    objects.reserve(files.bytes.size());
    double seconds = bench::timed([&] {
        for (const std::vector<std::uint8_t>& bytes : files.bytes)
            objects.push_back(static_cast<eRefCounter*>(
                loadObjectFromArchive(bytes.data(), int(bytes.size()), 1, VERSION)));
    });
    benchmark::DoNotOptimize(objects.back().get());
    return seconds;
}

bench::PairedFigure& figure() {
    static bench::PairedFigure made("Building 20 actors of one description with 40 clips, cold",
                                    "base and clips", "reading the bytes", bench::RatioKind::TIME, 1.3);
    return made;
}

void Building(benchmark::State& state) {
    Media& files = media();
    figure().clear();
    buildingSeconds();
    readingSeconds(files);
    firstBuilds.clear();
    cloneRuns.clear();
    for (auto _ : state)
        figure().runPair([] { return buildingSeconds(); }, [&] { return readingSeconds(files); });
    figure().setCounters(state);
}

} // namespace

int main(int argc, char** argv) {
    bench::registerSampled("Building", bench::isSmokeRun() ? 2 : 40, Building);
    int result = bench::runAndPrint(argc, argv, {&figure()});
    if (!firstBuilds.empty())
        std::printf("of which the first actor's load %.2f ms and each clone %.3f ms (medians)\n",
                    bench::spreadOf(firstBuilds).median * 1e3,
                    bench::spreadOf(cloneRuns).median * 1e3 / (ACTORS - 1));
    return result;
}
