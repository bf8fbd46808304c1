// Building actors from a base skin and clips: 20 actors of one description (a skin of 40 bones in
// four chains of 10, and 40 clips that each key every bone), cold (theFactory emptied, so the
// skin and every clip are read again; the first actor is built, the other 19 are clones of it),
// against the same work done by hand: the same skin and clip files read whole through the file
// layer and loaded with loadObjectFromArchive from memory, one track per clip, every clip
// controller put into its bone's per-track multi-controller, the empty children filled with the
// bone's rest pose, and 19 clones. The figure is the time ratio (building / by hand): what the
// loader adds to the work itself (the description, the lookups, the checks, the fix-ups); goal
// at most 1.3x. The files lie in a temporary folder read through the file layer, as a run reads
// them.
// QUILL_BENCH_SMOKE=1 takes two samples.
#include "bench/engine_model/model_bench_classes.h"
#include "bench/support/paired_runs.h"

#include "engine/anim/animate.h"
#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/multi_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/anim/track.h"
#include "engine/model/anim_clip.h"
#include "engine/model/base_and_clips.h"
#include "engine/scene/core/transform.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "script/runtime/actor/actor.h"
#include "testing/archive_bytes.h"
#include "testing/media_folder.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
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
    std::vector<std::string> paths;               // their files, as the loader names them
};

Media& media() {
    static Media made;
    if (!made.bytes.empty())
        return made;
    registerModelBenchClasses();
    installArchiveFileAccess();
    made.bytes.push_back(archiveBytes(makeSkin().get(), VERSION));
    made.folder.put("figure/_build/zero_pos.eskin", made.bytes.back());
    made.paths.push_back("figure\\_build\\zero_pos.eskin");
    std::string description;
    for (int k = 0; k < CLIPS; ++k) {
        made.bytes.push_back(archiveBytes(makeClip(k).get(), VERSION));
        made.folder.put("figure/_build/clip" + std::to_string(k) + ".eclip", made.bytes.back());
        made.paths.push_back("figure\\_build\\clip" + std::to_string(k) + ".eclip");
        description += "motion" + std::to_string(k) + " | clip" + std::to_string(k) + "\n";
    }
    made.folder.put("figure/motions.pva", description);
    return made;
}

// The two parts of each building sample: the first actor's load, the other 19 clones.
std::vector<double> firstBuilds;
std::vector<double> cloneRuns;
bool peerDiffers = false;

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

// The bones by name, each with its per-track multi-controller once it has one.
struct Bone {
    eTransform* node;
    eMultiCtrl<eSRPCtrl>* tracks = nullptr;
};

void collectBones(eGroup* group, std::unordered_map<std::string, Bone>& bones) {
    for (int i = 0; i < group->childCount(); ++i) {
        eNode* child = group->child(i);
        if (!child->isKindOf(&eTransform::typeInfo))
            continue;
        auto* bone = static_cast<eTransform*>(child);
        bones.emplace(bone->getName().c_str(), Bone{bone});
        collectBones(bone, bones);
    }
}

// The root object of a file read whole through the file layer.
eObject* readWhole(const std::string& path) {
    int size = 0;
    std::uint8_t* bytes = loadFile(path.c_str(), &size, 0);
    eObject* root = loadObjectFromArchive(bytes, size, 1, VERSION);
    eFS::freeBuffer(bytes);
    return root;
}

// The first actor by hand; the clips stay in clips, as the loader's cache keeps them.
eRef<Actor> buildByHand(const Media& files, std::vector<eRef<eAnimClip>>& clips) {
    eRef<Actor> actor(static_cast<Actor*>(readWhole(files.paths[0])));
    std::unordered_map<std::string, Bone> bones;
    collectBones(actor, bones);
    for (int k = 0; k < CLIPS; ++k) {
        clips.emplace_back(static_cast<eAnimClip*>(readWhole(files.paths[std::size_t(k) + 1])));
        eAnimClip* clip = clips.back();
        actor->animation()->addTrack(new eTrack(eString(("motion" + std::to_string(k)).c_str()),
                                                clip->rangeStart, clip->rangeEnd, LOOP_SINGLE));
        for (const eAnimClipEntry& entry : clip->entries) {
            auto found = bones.find(entry.nodeName.c_str());
            if (found == bones.end() || !entry.srpCtrl)
                continue;
            Bone& bone = found->second;
            if (!bone.tracks) {
                bone.tracks = new eMultiCtrl<eSRPCtrl>(CLIPS, nullptr);
                bone.node->setSRPCtrl(bone.tracks);
            }
            bone.tracks->setChild(k, entry.srpCtrl);
        }
    }
    for (auto& [name, bone] : bones) {
        if (!bone.tracks)
            continue;
        eRef<eSRPCtrl> rest;
        for (int k = 0; k < CLIPS; ++k) {
            if (bone.tracks->child(k))
                continue;
            if (!rest) {
                const eSRP& local = bone.node->getLocalSRP();
                rest = new eSRPCombineCtrl(new eFloatLeafCtrl(local.scale),
                                           new eRotationLeafCtrl(local.rotation),
                                           new ePoint3LeafCtrl(local.position));
            }
            bone.tracks->setChild(k, rest);
        }
    }
    return actor;
}

double byHandSeconds(const Media& files) {
    std::vector<eRef<eRefCounter>> actors;
    actors.reserve(ACTORS);
    std::vector<eRef<eAnimClip>> clips;
    clips.reserve(CLIPS);
    double seconds = bench::timed([&] {
        eRef<Actor> actor = buildByHand(files, clips);
        actors.push_back(actor.get());
        for (int i = 1; i < ACTORS; ++i) {
            eCloner cloner;
            actors.push_back(static_cast<eRefCounter*>(cloner.clone(actor)));
        }
    });
    benchmark::DoNotOptimize(actors.back().get());
    actors.clear();
    clips.clear();
    return seconds;
}

// What makes the two sides' actors alike: the tracks, and per node its name and, for a
// transform, which of its track children each controller class fills.
std::string shapeOf(eNode* node) {
    std::string shape = node->getName().c_str();
    if (node->isKindOf(&Actor::typeInfo))
        shape += " tracks " + std::to_string(static_cast<Actor*>(node)->animation()->trackCount());
    if (node->isKindOf(&eTransform::typeInfo)) {
        eCtrl<eSRP>* slot = static_cast<eTransform*>(node)->getSRPCtrl();
        if (slot && slot->isKindOf(&eMultiCtrl<eSRPCtrl>::typeInfo)) {
            auto* multi = static_cast<eMultiCtrl<eSRPCtrl>*>(slot);
            for (int k = 0; k < multi->childCount(); ++k)
                shape += std::string(" ") + (multi->child(k) ? multi->child(k)->getTypeInfo()->name() : "-");
        }
    }
    shape += "\n";
    if (node->isKindOf(&eGroup::typeInfo)) {
        auto* group = static_cast<eGroup*>(node);
        for (int i = 0; i < group->childCount(); ++i)
            shape += shapeOf(group->child(i));
    }
    return shape;
}

// Whether the peer builds what the loader builds (checked once, outside the timing).
bool peerBuildsTheSame(const Media& files) {
    theFactory.clear();
    eRef<eRefCounter> loaded = theFactory.getUnique(KEY, loadActorFromKey);
    std::vector<eRef<eAnimClip>> clips;
    eRef<Actor> byHand = buildByHand(files, clips);
    const bool same = loaded && loaded->isKindOf(&Actor::typeInfo) &&
                      shapeOf(static_cast<Actor*>(loaded.get())) == shapeOf(byHand);
    loaded = nullptr;
    theFactory.clear();
    return same;
}

bench::PairedFigure& figure() {
    static bench::PairedFigure made("Building 20 actors of one description with 40 clips, cold",
                                    "base and clips", "the same by hand", bench::RatioKind::TIME, 1.3);
    return made;
}

void Building(benchmark::State& state) {
    Media& files = media();
    if (!peerBuildsTheSame(files)) {
        std::fprintf(stderr, "the peer does not build the actor the loader builds\n");
        peerDiffers = true;
    }
    figure().clear();
    buildingSeconds();
    byHandSeconds(files);
    firstBuilds.clear();
    cloneRuns.clear();
    for (auto _ : state)
        figure().runPair([] { return buildingSeconds(); }, [&] { return byHandSeconds(files); });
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
    return peerDiffers ? 1 : result;
}
