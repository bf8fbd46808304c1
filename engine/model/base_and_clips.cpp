/*
 * Builds an actor from a string of base names and a motion description. A key is cut at its bar,
 * the base names at their commas. A plain single name loads one skin; several names, or one with
 * "@", go through a merge that moves the skins' children under a new actor. The clips follow, each
 * adding a track and placing its controllers, by node name, in the slot of the same number. The
 * skins must be complete first, because the name index is taken from the finished tree.
 */
#include "engine/model/base_and_clips.h"

#include "engine/anim/animate.h"
#include "engine/anim/multi_ctrl.h"
#include "engine/anim/track.h"
#include "engine/model/anim_clip.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/loaded_scene_preparation.h"
#include "engine/scene/nodes/track_slots.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "platform/fatal_error.h"
#include "platform/memory_tracker.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/actor_loading.h"
#include "sound/snd_emiter.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// Archive versions accepted for skins. The upper bound also serves the clips, whose lower bound is
// 1, so moving it changes both loaders.
constexpr int SKIN_OLDEST_VERSION = 139;
constexpr int SKIN_NEWEST_VERSION = 177;
constexpr const char* MODEL_MARK = "$(Model)";

eGameActorLink theNoGameActors;
eGameActorLink* theGameActors = nullptr;
bool wiiSkins = false;

struct TrackerScope {
    explicit TrackerScope(const char* name, MemoryTrackerTag** tag) { eMemoryTracker::push(name, tag); }
    ~TrackerScope() { eMemoryTracker::pop(); }
    TrackerScope(const TrackerScope&) = delete;
    TrackerScope& operator=(const TrackerScope&) = delete;
};

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty piece. A
// size of 1 therefore means that no separator was found.
std::vector<eString> split(const char* text, char separator) {
    std::vector<eString> pieces;
    const char* start = text;
    for (const char* p = text;; ++p) {
        if (*p == separator || *p == '\0') {
            pieces.push_back(eString(start, int(p - start)));
            if (*p == '\0')
                break;
            start = p + 1;
        }
    }
    return pieces;
}

// The root of a skin archive, which must be an Actor.
eRef<Actor> loadSkin(const eString& path) {
    // The root comes back without a reference of its own.
    eObject* root = loadObjectFromArchive(path.c_str(), SKIN_OLDEST_VERSION, SKIN_NEWEST_VERSION);
    // Keeps the root alive until the returned eRef has a reference of its own, since locals are
    // destroyed after the return value is made.
    eRef<eRefCounter> held(root && root->isKindOf(&eRefCounter::typeInfo) ? static_cast<eRefCounter*>(root)
                                                                          : nullptr);
    if (!root || !root->isKindOf(&Actor::typeInfo))
        eErrorf("%s: Not an '%s'.", path.c_str(), "Actor");
    return eRef<Actor>(static_cast<Actor*>(root));
}

// Leaves result as it was when the archive gives nothing or an object without a reference count.
// Whether the object is a clip is tested by loadClipsIntoActor.
void loadClipObject(eRef<eRefCounter>& result, const char* path) {
    eObject* root = loadObjectFromArchive(path, 1, SKIN_NEWEST_VERSION);
    if (root && root->isKindOf(&eRefCounter::typeInfo))
        result = static_cast<eRefCounter*>(root);
}

// Parents come before their children, so nodes[0] is the starting node; loadMultiAssetActor skips
// it by that index.
void collectNodes(eNode* node, std::vector<eNode*>& nodes) {
    nodes.push_back(node);
    if (!node->isKindOf(&eGroup::typeInfo))
        return;
    auto* group = static_cast<eGroup*>(node);
    for (int i = 0; i < group->childCount(); ++i)
        collectNodes(group->child(i), nodes);
}

void collectNamed(eNode* node, const eString& name, std::vector<eNode*>& found) {
    if (node->getName() == name)
        found.push_back(node);
    if (!node->isKindOf(&eGroup::typeInfo))
        return;
    auto* group = static_cast<eGroup*>(node);
    for (int i = 0; i < group->childCount(); ++i)
        collectNamed(group->child(i), name, found);
}

eGroup* findGroup(eNode* node, const eString& name) {
    if (!node->isKindOf(&eGroup::typeInfo))
        return nullptr;
    auto* group = static_cast<eGroup*>(node);
    if (group->getName() == name)
        return group;
    for (int i = 0; i < group->childCount(); ++i)
        if (eGroup* found = findGroup(group->child(i), name))
            return found;
    return nullptr;
}

// "xform of " and "group of " stay in front of the prefix.
void prefixNames(eNode* node, const eString& prefix) {
    const eString& name = node->getName();
    // Both openings are 9 characters long, which is where left and mid cut. With the prefix "b_",
    // "group of arm" becomes "group of b_arm" and "arm" becomes "b_arm".
    if (name.startsWith("xform of ") || name.startsWith("group of "))
        node->setName(name.left(9) + prefix + name.mid(9, name.length() - 9));
    else
        node->setName(prefix + name);
    if (!node->isKindOf(&eGroup::typeInfo))
        return;
    auto* group = static_cast<eGroup*>(node);
    for (int i = 0; i < group->childCount(); ++i)
        prefixNames(group->child(i), prefix);
}

void forEachEmitter(eNode* node, void (*visit)(eSndEmiter*, const char*, int), const char* text, int count) {
    if (node->isKindOf(&eSndEmiter::typeInfo))
        visit(static_cast<eSndEmiter*>(node), text, count);
    if (!node->isKindOf(&eGroup::typeInfo))
        return;
    auto* group = static_cast<eGroup*>(node);
    // An actor nested below the start keeps its emitters as they are; the start itself may be an
    // actor, as in loadClipsIntoActor.
    for (int i = 0; i < group->childCount(); ++i)
        if (!group->child(i)->isKindOf(&Actor::typeInfo))
            forEachEmitter(group->child(i), visit, text, count);
}

eRef<eRefCounter> actorForKey(const char* key) {
    return theFactory.getUnique(key, loadActorFromKey);
}

} // namespace

eGameActorLink::~eGameActorLink() = default;

void eGameActorLink::findGameActor(const char*, eString& assetPath, eString& prefix) {
    assetPath = eString();
    prefix = eString();
}

eGameActorLink& gameActorLink() {
    return theGameActors ? *theGameActors : theNoGameActors;
}

void setGameActorLink(eGameActorLink* link) {
    theGameActors = link;
}

void setWiiBaseSkins(bool on) noexcept {
    wiiSkins = on;
}

bool wiiBaseSkins() noexcept {
    return wiiSkins;
}

// A text of exactly n characters is cut too: with n = 20, 19 characters stay whole and 20 become
// the first 17 plus "...". n must be at least 3.
eString cutWithEllipsis(const eString& text, int n) {
    if (text.length() < n)
        return text;
    return text.left(n - 3) + "...";
}

void loadActorFromKey(eRef<eRefCounter>& result, const char* key) {
    // The first bar divides the key: "a,b|walk.pva" gives "a,b" and "walk.pva". Without a bar the
    // whole key is base names and the description path is empty.
    const char* bar = std::strchr(key, '|');
    eString baseNames = bar ? eString(key, int(bar - key)) : eString(key);
    result = loadActorFromBaseAndClips(baseNames.c_str(), bar ? bar + 1 : "").get();
}

eRef<Actor> loadActorFromSingleBase(const char* baseName) {
    static MemoryTrackerTag* tag = nullptr;
    TrackerScope scope("loadActorFromSingleBase", &tag);
    return loadSkin(eString(baseName) +
                    (wiiSkins ? "\\_build\\zero_pos_wii.eskin" : "\\_build\\zero_pos.eskin"));
}

// Works in two passes: the first loads the skins and compares names, the second moves their
// children into the new actor. Moving empties a skin, so it has to wait until later skins have
// been compared with it. The skins' own roots are not carried over.
eRef<Actor> loadMultiAssetActor(const char* baseNames, const eArray<eString>& pieces) {
    eRef<Actor> result(new Actor);
    struct Loaded {
        eRef<Actor> skin;
        eString prefix;
        eString piece;
        eString group;
    };
    std::vector<Loaded> loaded;
    for (const eString& piece : pieces) {
        eString group;
        eString asset = piece;
        // "hand:axe" means asset "axe" under the group "hand". A colon at position 0 is not taken
        // as a separator.
        int colon = piece.find(':');
        if (colon > 0) {
            group = piece.left(colon);
            asset = piece.mid(colon + 1, piece.length() - colon - 1);
        }
        eString prefix;
        if (asset.startsWith("@")) {
            eString name = asset.mid(1, asset.length() - 1);
            eString path;
            gameActorLink().findGameActor(name.c_str(), path, prefix);
            if (path.isEmpty()) {
                eContinuableErrorf("GameActor '@%s' not found in theCustomisationManager.", name.c_str());
                continue;
            }
            asset = path;
        }
        eRef<Actor> skin = loadSkin(asset + "\\_build\\zero_pos.eskin");
        // A prefixed skin skips the comparison because its names change before it is attached.
        if (prefix.isEmpty()) {
            std::vector<eNode*> nodes;
            collectNodes(skin, nodes);
            for (std::size_t i = 1; i < nodes.size(); ++i) {
                for (const Loaded& earlier : loaded) {
                    std::vector<eNode*> same;
                    collectNamed(earlier.skin, nodes[i]->getName(), same);
                    if (same.empty())
                        continue;
                    std::printf(
                        "WARNING: [multiasset: '%s']: Duplicate %s '%s' found in asset %s' (also found in "
                        "asset '%s')\n",
                        cutWithEllipsis(eString(baseNames), 20).c_str(), same[0]->getTypeInfo()->name(),
                        nodes[i]->getName().c_str(), earlier.piece.c_str(), asset.c_str());
                    break;
                }
            }
        }
        loaded.push_back({skin, prefix, piece, group});
    }
    for (const Loaded& each : loaded) {
        eGroup* target = result;
        if (!each.group.isEmpty()) {
            // The search sees only what earlier pieces have put into result, so a piece must come
            // after the one that holds its group. Prefixed pieces were renamed before the move: a
            // group "hand" brought in with the prefix "b_" is found as "b_hand".
            target = findGroup(result, each.group);
            if (!target)
                eErrorf("LinkTo group '%s' not found in '%s' (while loading '%s')", each.piece.c_str(),
                        baseNames, each.piece.c_str());
        }
        if (!each.prefix.isEmpty())
            prefixNames(each.skin, each.prefix);
        // Detaching shortens the list, so the next child is at index 0 again. The eRef holds the
        // child while it has no parent.
        while (each.skin->childCount() > 0) {
            eRef<eNode> child(each.skin->child(0));
            child->detach();
            target->attachChild(child);
        }
    }
    return result;
}

namespace {

// The actor's nodes by name, each list in depth-first order (root included): one walk per load
// instead of one per clip entry. The keys are the nodes' own names, which nothing renames while
// the clips are merged.
using NodesByName = std::unordered_map<std::string_view, std::vector<eNode*>>;

NodesByName nodesByName(Actor* actor) {
    std::vector<eNode*> nodes;
    collectNodes(actor, nodes);
    NodesByName byName;
    byName.reserve(nodes.size());
    for (eNode* node : nodes)
        byName[std::string_view(node->getName().c_str(), std::size_t(node->getName().length()))].push_back(
            node);
    return byName;
}

// Entries are matched by node name alone. A name the actor lacks is passed over without a message;
// for a name shared by several nodes, the first in the walk takes the controllers.
void mergeClip(const NodesByName& byName, eAnimClip* clip, const char* clipName, int track, int trackCount,
               const char* baseNames) {
    static const std::vector<eNode*> NONE;
    for (const eAnimClipEntry& entry : clip->entries) {
        auto found =
            byName.find(std::string_view(entry.nodeName.c_str(), std::size_t(entry.nodeName.length())));
        const std::vector<eNode*>& candidates = found == byName.end() ? NONE : found->second;
        if (candidates.empty())
            continue;
        if (candidates.size() > 1) {
            std::printf("WARNING: [asset: '%s', clip: '%s']: Node '%s' is ambiguous.\n",
                        cutWithEllipsis(eString(baseNames), 20).c_str(),
                        cutWithEllipsis(eString(clipName), 60).c_str(), entry.nodeName.c_str());
            for (eNode* candidate : candidates)
                std::printf("       - [%s] %s\n", candidate->getTypeInfo()->name(),
                            candidate->getScenePath().c_str());
        }
        eNode* node = candidates[0];
        installNodeTrack(node, track, trackCount, entry.srpCtrl, entry.visCtrl);
        if (entry.soundCtrl && entry.soundCtrl->isKindOf(&eSoundCtrl::typeInfo) &&
            node->isKindOf(&eSndEmiter::typeInfo)) {
            eArray<eRef<eSoundCtrl>>& sounds = static_cast<eSndEmiter*>(node)->tracks();
            // Adds empty slots until index track exists: for track 3 on an emitter with one slot,
            // three are pushed.
            while (sounds.count() <= track)
                sounds.push(eRef<eSoundCtrl>());
            sounds[track] = static_cast<eSoundCtrl*>(entry.soundCtrl.get());
        }
    }
}

} // namespace

void mergeClipIntoActor(Actor* actor, eAnimClip* clip, const char* clipName, int track, int trackCount,
                        const char* baseNames) {
    mergeClip(nodesByName(actor), clip, clipName, track, trackCount, baseNames);
}

void loadClipsIntoActor(Actor* actor, const char* baseNames, const eString& clipFolder,
                        const eMotionDescription& description) {
    // The total is needed before the first merge, because it is handed on with each clip. Two
    // plain clips and a marked one with three models make 1 + 1 + 3 = 5; a marked clip without
    // models adds nothing. The rule must match variants below.
    int trackCount = 0;
    for (const ePvaClip& clip : description.clips)
        trackCount += clip.clipName.find(eString(MODEL_MARK)) >= 0 ? description.models.count() : 1;
    // Slot of the clip being merged. It rises once per addTrack, from 0, so slots and tracks keep
    // the same order for an actor that arrives without tracks.
    int k = 0;
    const NodesByName byName = nodesByName(actor);
    for (const ePvaClip& motion : description.clips) {
        const int mark = motion.clipName.find(eString(MODEL_MARK));
        const int variants = mark >= 0 ? description.models.count() : 1;
        for (int v = 0; v < variants; ++v) {
            eString name = motion.clipName;
            // The first mark is replaced: "run_$(Model)_x" with the model "a" keeps 4 characters,
            // skips the 8 of the mark and takes the remaining 2, giving "run_a_x".
            if (mark >= 0)
                name = name.left(mark) + description.models[v] +
                       name.mid(mark + int(std::strlen(MODEL_MARK)),
                                name.length() - mark - int(std::strlen(MODEL_MARK)));
            eString file = clipFolder + name + ".eclip";
            eRef<eRefCounter> loaded = theFactory.getShared(file, loadClipObject);
            if (!loaded || !loaded->isKindOf(&eAnimClip::typeInfo))
                eErrorf("%s: Not an '%s'.", file.c_str(), "eAnimClip");
            auto* clip = static_cast<eAnimClip*>(loaded.get());
            int start = int(motion.startFrame);
            int end = int(motion.endFrame);
            const int length = int(clip->rangeEnd - clip->rangeStart);
            // Frames count from the clip's own start. With a range of 10 to 50, length is 40:
            // missing frames become 0 and 40, hence a track from 10 to 50, while 5 and 20 give 15
            // to 30. The defaults go in first so that the checks see real frame numbers.
            if (start == int(PVA_NOT_GIVEN))
                start = 0;
            if (end == int(PVA_NOT_GIVEN))
                end = length;
            // These reports do not stop the load: the track is made from the frames as given and
            // its slot filled, which keeps the numbering of later clips.
            if (start > length)
                eContinuableErrorf(
                    "startFrame (%i) is outside range (%i) in anim track '%s'.(scriptAnimName = '%s').",
                    start, length, file.c_str(), motion.motionName.c_str());
            if (end < start)
                eContinuableErrorf(
                    "endFrame (%i) is lower than startFrame (%i) in anim track '%s'.(scriptAnimName = '%s').",
                    end, start, file.c_str(), motion.motionName.c_str());
            eRef<eTrack> track(new eTrack(motion.motionName, float(int(clip->rangeStart + float(start))),
                                          float(int(clip->rangeStart + float(end))), LOOP_SINGLE));
            if (mark >= 0)
                track->setAlternate(1);
            actor->animation()->addTrack(track);
            mergeClip(byName, clip, file.c_str(), k, trackCount, baseNames);
            ++k;
        }
    }
    // visit is a plain function pointer, so the lambda cannot capture baseNames; the string
    // travels through the text argument instead.
    forEachEmitter(
        actor, [](eSndEmiter* emitter, const char* names, int) { emitter->setFolder(eString(names)); },
        baseNames, 0);
    // Has to follow the loop: which slots are gaps is settled only when the last clip is merged.
    fillTrackGaps(actor, actor->animation()->trackCount());
    prepareLoadedScene(actor);
}

eRef<Actor> loadActorFromBaseAndClips(const char* baseNames, const char* descriptionPath) {
    static MemoryTrackerTag* tag = nullptr;
    TrackerScope scope("loadActorFromBaseAndClips", &tag);
    eMotionDescription description;
    parsePvaFile(description, descriptionPath);
    std::vector<eString> pieces = split(baseNames, ',');
    eRef<Actor> actor;
    eString clipFolder;
    // A lone "@" name also takes the merging route, since the single loader does not ask the
    // game-actor link.
    if (pieces.size() == 1 && !pieces[0].startsWith("@")) {
        actor = loadActorFromSingleBase(baseNames);
        // Clips of a single base lie beside its skin: "hero" and "run" give hero\_build\run.eclip.
        // After a merge clipFolder stays empty and clip names serve as paths on their own.
        clipFolder = eString(baseNames) + "\\_build\\";
    } else {
        eArray<eString> list;
        for (const eString& piece : pieces)
            list.push(piece);
        actor = loadMultiAssetActor(baseNames, list);
    }
    loadClipsIntoActor(actor, baseNames, clipFolder, description);
    // The scale goes into the current and the initial transform alike; with the first alone, a
    // return to the initial state would lose it. Position and rotation are kept.
    eSRP local = actor->getLocalSRP();
    local.scale = description.scale;
    actor->setSRP(local);
    eSRP initial = actor->getInitialSRP();
    initial.scale = description.scale;
    actor->setInitialSRP(initial);
    actor->markBoundDirty();
    actor->modelNames().clear();
    for (const eString& model : description.models)
        actor->modelNames().push(model);
    return actor;
}

void installBaseAndClipsLoader() {
    setBaseAndClipsLoader(actorForKey);
}
