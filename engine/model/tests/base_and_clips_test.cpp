/*
 * Checks how actors are assembled from a base skin, animation clips and a motion description. Most
 * tests write small archives and description text into a media folder, run a loader, and inspect
 * the resulting tracks, controllers and captured messages; others call mergeClipIntoActor and
 * fillTrackGaps directly on actors built in memory. The poses are constants with distinct
 * coordinates, so a position tells which clip or rest pose a track came from. BaseAndClips holds
 * the shared setup and the horse sample, and MultiAsset adds skins that are joined into one actor.
 */
#include "engine/anim/leaf_ctrl.h"
#include "engine/anim/multi_ctrl.h"
#include "engine/anim/srp_combine_ctrl.h"
#include "engine/model/anim_clip.h"
#include "engine/model/base_and_clips.h"
#include "engine/model/tests/model_test_support.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/ik_limb.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/nodes/track_slots.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "script/runtime/actor/actor.h"
#include "script/runtime/actor/actor_loading.h"
#include "script/runtime/actor/runtime_link.h"
#include "script/runtime/actor/script.h"
#include "sound/snd_emiter.h"
#include "sound/sound_ctrl.h"
#include "testing/archive_bytes.h"
#include "testing/media_folder_test.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Position is the node's own rest position under parent. The node is returned so that children can
// be hung below it.
eTransform* bone(eGroup* parent, const char* name, const ePoint3& position) {
    auto* node = new eTransform;
    node->setName(eString(name));
    node->setSRP(eSRP(1.0f, eQuat::identity(), position));
    parent->attachChild(node);
    return node;
}

// Each part is a leaf made from one fixed value, which is why positionAt can evaluate at time 0
// whatever frames the clip covers.
eRef<eSRPCtrl> placeAt(const ePoint3& position) {
    return eRef<eSRPCtrl>(new eSRPCombineCtrl(
        new eFloatLeafCtrl(1.0f), new eRotationLeafCtrl(eQuat::identity()), new ePoint3LeafCtrl(position)));
}

eAnimClipEntry srpEntry(const char* node, const ePoint3& position) {
    eAnimClipEntry entry;
    entry.nodeName = eString(node);
    entry.srpCtrl = placeAt(position);
    return entry;
}

eRef<eAnimClip> clipOf(float start, float end, std::vector<eAnimClipEntry> entries) {
    eRef<eAnimClip> clip(new eAnimClip);
    clip->rangeStart = start;
    clip->rangeEnd = end;
    clip->entries = std::move(entries);
    return clip;
}

ePoint3 positionAt(eNode* node, int track) {
    // The casts are unchecked: the node must be a transform whose controller is an eSRPMultiCtrl.
    // Tests that expect a node without tracks compare getSRPCtrl with null instead.
    auto* multi = static_cast<eSRPMultiCtrl*>(static_cast<eTransform*>(node)->getSRPCtrl());
    return multi->child(track)->evaluate(0.0f).position;
}

// Scripts by name, as the compiler's cache would hand them out.
class Scripts final : public eRuntimeLink {
public:
    // Whatever name is asked for, the script names the mesh and description written by putHorse,
    // so that sample must be in place before an actor is created through this link.
    Script* obtainScript(const char* name) override {
        Script* script = new Script(eString(name));
        script->setPropertyText(eString("mesh"), eString("horse"));
        script->setPropertyText(eString("pva"), eString("anims\\horse"));
        // The caller takes the reference.
        script->addRef();
        return script;
    }
};

class BaseAndClips : public MediaFolderTest {
protected:
    void SetUp() override {
        registerModelTestClasses();
        installArchiveFileAccess();
        installBaseAndClipsLoader();
    }
    void TearDown() override {
        // These settings are global and would carry over into the next test. The two links must be
        // cleared in particular, because tests install objects that are local to their bodies and
        // already gone by now.
        theFactory.clear();
        setWiiBaseSkins(false);
        setGameActorLink(nullptr);
        setRuntimeLink(nullptr);
    }

    // A skin: the actor's children as given, saved as the skin archive of folder.
    void putSkin(const std::string& folder, eRef<Actor> skin, const char* file = "zero_pos.eskin") {
        put(folder + "/_build/" + file, archiveBytes(skin, 177));
    }
    void putClip(const std::string& path, eAnimClip* clip) { put(path, archiveBytes(clip, 159)); }

    // horse: Bip01 > Head, and Tail; models a and b.
    void putHorse() {
        eRef<Actor> skin(new Actor);
        eTransform* root = bone(skin, "Bip01", ePoint3(0, 0, 1));
        bone(root, "Head", ePoint3(0, 1, 0));
        bone(skin, "Tail", ePoint3(0, -1, 0));
        putSkin("horse", skin);
        putClip("horse/_build/horse_idle.eclip", clipOf(0, 30, {srpEntry("Bip01", ePoint3(0, 0, 2))}));
        putClip("horse/_build/walk_a.eclip", clipOf(100, 130, {srpEntry("Head", ePoint3(0, 2, 0))}));
        putClip("horse/_build/walk_b.eclip", clipOf(200, 240, {srpEntry("Head", ePoint3(0, 3, 0))}));
        // Three clip lines make four tracks, since "walk" names its file with $(Model) and is
        // loaded once for each of the models a and b. "trot" reuses the file of "idle" with a
        // narrower frame range.
        put("anims/#pva/horse.pva", std::string("scale = 2\nmodels = a,b\nidle | horse_idle\n"
                                                "walk | walk_$(Model) 10\ntrot | horse_idle 5 20 zero\n"));
    }
};

TEST_F(BaseAndClips, TracksFollowTheDescriptionAndGapsHoldTheRestPose) {
    putHorse();
    eRef<Actor> actor = loadActorFromBaseAndClips("horse", "anims\\#pva\\horse.pva");
    ASSERT_TRUE(actor);
    eAnimate* animation = actor->animation();
    ASSERT_EQ(animation->trackCount(), 4);
    struct Expected {
        const char* name;
        float start, end;
        int alternate;
    };
    // Frame numbers count from the start of the clip's own range. "walk" begins at 10, which gives
    // 100 + 10 = 110 for model a and 200 + 10 = 210 for b, and with no end given the clips' ends
    // 130 and 240 stand. "trot" has 5 and 20 on a clip that starts at 0. The tracks made per model
    // carry alternate 1.
    const Expected expected[] = {
        {"idle", 0, 30, 0}, {"walk", 110, 130, 1}, {"walk", 210, 240, 1}, {"trot", 5, 20, 0}};
    for (int i = 0; i < 4; ++i) {
        const eTrack* track = animation->track(i);
        EXPECT_STREQ(track->name().c_str(), expected[i].name) << i;
        EXPECT_EQ(track->rangeStart(), expected[i].start) << i;
        EXPECT_EQ(track->rangeEnd(), expected[i].end) << i;
        EXPECT_EQ(track->alternate(), expected[i].alternate) << i;
        EXPECT_EQ(track->loopMode(), LOOP_SINGLE);
    }
    eNode* bip = findNode(actor, eString("Bip01"));
    eNode* head = findNode(actor, eString("Head"));
    // The clips' own poses, and the rest pose on every track a clip leaves alone.
    EXPECT_EQ(positionAt(bip, 0).z, 2.0f);
    // Bip01 rests at z = 1 and horse_idle moves it to z = 2. The walk clips leave it alone, so
    // track 1 shows 1, while "trot" on track 3 plays horse_idle again and shows 2.
    EXPECT_EQ(positionAt(bip, 1).z, 1.0f);
    EXPECT_EQ(positionAt(bip, 3).z, 2.0f);
    EXPECT_EQ(positionAt(head, 0).y, 1.0f);
    // Head rests at y = 1; walk_a puts it at 2 and walk_b at 3, which shows that each model's
    // track got its own file.
    EXPECT_EQ(positionAt(head, 1).y, 2.0f);
    EXPECT_EQ(positionAt(head, 2).y, 3.0f);
    EXPECT_EQ(positionAt(head, 3).y, 1.0f);
    // A node no clip moves keeps its own slot.
    EXPECT_EQ(static_cast<eTransform*>(findNode(actor, eString("Tail")))->getSRPCtrl(), nullptr);
    // The description's "scale = 2" has to reach both the current and the initial placement.
    EXPECT_EQ(actor->getLocalSRP().scale, 2.0f);
    EXPECT_EQ(actor->getInitialSRP().scale, 2.0f);
    ASSERT_EQ(actor->modelNames().count(), 2);
    EXPECT_STREQ(actor->modelNames()[1].c_str(), "b");
}

TEST_F(BaseAndClips, FrameRangeFaultsAreContinuable) {
    putHorse();
    // horse_idle covers frames 0 to 30, so a start of 40 lies beyond it, and 20 to 10 runs
    // backwards. Finding both messages after a single load shows that the first fault did not stop
    // it.
    put("anims/#pva/bad.pva", std::string("late | horse_idle 40\nback | horse_idle 20 10\n"));
    std::string errors = stderrOf([&] { loadActorFromBaseAndClips("horse", "anims\\#pva\\bad.pva"); });
    EXPECT_NE(errors.find(continuableError("startFrame (40) is outside range (30) in anim track "
                                           "'horse\\_build\\horse_idle.eclip'.(scriptAnimName = 'late').")),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find(continuableError("endFrame (10) is lower than startFrame (20) in anim track "
                                           "'horse\\_build\\horse_idle.eclip'.(scriptAnimName = 'back').")),
              std::string::npos)
        << errors;
}

TEST_F(BaseAndClips, WrongClassesAreFatal) {
    putHorse();
    // A readable archive with an object of another class inside, so it is the class test that
    // fails and not the reading. The group saved as a skin below does the same for the base.
    put("horse/_build/wrong.eclip", archiveBytes(eRef<eTrack>(new eTrack).get(), 159));
    put("anims/#pva/wrong.pva", std::string("x | wrong\n"));
    EXPECT_EQ(fatalMessage([&] { loadActorFromBaseAndClips("horse", "anims\\#pva\\wrong.pva"); }),
              "horse\\_build\\wrong.eclip: Not an 'eAnimClip'.");
    eRef<eGroup> group(new eGroup(eString("g")));
    put("cart/_build/zero_pos.eskin", archiveBytes(group, 177));
    EXPECT_EQ(fatalMessage([&] { loadActorFromSingleBase("cart"); }),
              "cart\\_build\\zero_pos.eskin: Not an 'Actor'.");
}

TEST_F(BaseAndClips, WiiTargetReadsItsOwnSkin) {
    eRef<Actor> skin(new Actor);
    bone(skin, "wii-only", ePoint3(0, 0, 0));
    // The skin is stored solely under the Wii file name, so the node can be found only if the
    // loader chose that name.
    putSkin("horse", skin, "zero_pos_wii.eskin");
    setWiiBaseSkins(true);
    eRef<Actor> actor = loadActorFromSingleBase("horse");
    EXPECT_TRUE(findNode(actor, eString("wii-only")));
}

class MultiAsset : public BaseAndClips {
protected:
    void putParts() {
        eRef<Actor> body(new Actor);
        eTransform* saddle = bone(body, "saddle", ePoint3(0, 0, 1));
        // "strap" occurs in the body and in the rider to provoke the duplicate warning, and "xform
        // of hand" is there for the prefix test.
        bone(saddle, "strap", ePoint3(0, 0, 0));
        putSkin("body_with_a_long_name", body);
        eRef<Actor> rider(new Actor);
        bone(rider, "rider", ePoint3(0, 0, 0));
        bone(rider, "strap", ePoint3(0, 0, 0));
        bone(rider, "xform of hand", ePoint3(0, 0, 0));
        putSkin("rider", rider);
    }
};

TEST_F(MultiAsset, LinksIntoGroupsAndWarnsOfDuplicates) {
    putParts();
    eArray<eString> pieces;
    pieces.push(eString("body_with_a_long_name"));
    // The part before the colon names the node to attach to, the part after it the skin to load.
    pieces.push(eString("saddle:rider"));
    eRef<Actor> actor;
    std::string out =
        stdoutOf([&] { actor = loadMultiAssetActor("body_with_a_long_name,saddle:rider", pieces); });
    // The asset list is cut to twenty characters in the warning: "body_with_a_long_" is 17, and
    // the three dots complete it.
    EXPECT_EQ(out,
              "WARNING: [multiasset: 'body_with_a_long_...']: Duplicate eTransform 'strap' found in asset "
              "body_with_a_long_name' (also found in asset 'rider')\n");
    eNode* rider = findNode(actor, eString("rider"));
    ASSERT_TRUE(rider);
    // The rider's node sits directly under "saddle", with no actor of its own skin in between, and
    // "saddle" stays the actor's one direct child.
    EXPECT_STREQ(rider->getParent()->getName().c_str(), "saddle");
    EXPECT_EQ(actor->childCount(), 1);

    // No skin here has a node "stirrup", and a missing place to attach to is fatal, unlike the
    // duplicate name above.
    pieces.push(eString("stirrup:rider"));
    EXPECT_EQ(fatalMessage([&] { loadMultiAssetActor("b", pieces); }),
              "LinkTo group 'stirrup:rider' not found in 'b' (while loading 'stirrup:rider')");
}

TEST_F(MultiAsset, GameActorsComeWithTheirPrefix) {
    putParts();
    class GameActors final : public eGameActorLink {
    public:
        // The name arrives without its '@'. For an unknown name both strings are left as they
        // were, which is how "nobody" stays unresolved.
        void findGameActor(const char* name, eString& path, eString& prefix) override {
            if (std::string(name) == "rider") {
                path = eString("rider");
                prefix = eString("R_");
            }
        }
    } gameActors;
    eArray<eString> pieces;
    pieces.push(eString("@nobody"));
    pieces.push(eString("@rider"));
    std::string errors;
    eRef<Actor> actor;
    // No link is installed yet, so both pieces are reported. The errors are continuable and the
    // load still returns an actor, with nothing in it.
    errors = stderrOf([&] { actor = loadMultiAssetActor("@nobody,@rider", pieces); });
    EXPECT_EQ(errors, continuableError("GameActor '@nobody' not found in theCustomisationManager.") +
                          continuableError("GameActor '@rider' not found in theCustomisationManager."));
    EXPECT_EQ(actor->childCount(), 0);
    setGameActorLink(&gameActors);
    actor = loadMultiAssetActor("@nobody,@rider", pieces);
    // "rider" has become "R_rider", so the prefix is applied to the node names of the loaded skin.
    EXPECT_TRUE(findNode(actor, eString("R_rider")));
    // A prefixed skin is no duplicate of anything, and "xform of " stays in front.
    EXPECT_TRUE(findNode(actor, eString("xform of R_hand")));
}

TEST_F(BaseAndClips, AmbiguousNodesWarnAndTheFirstWins) {
    eRef<Actor> skin(new Actor);
    eTransform* left = bone(skin, "leg", ePoint3(1, 0, 0));
    // Both legs get a child "hoof", so the clip's entry matches two nodes. The clip's second
    // entry, "none", matches no node, and the load must get past it.
    bone(left, "hoof", ePoint3(0, 0, 0));
    eTransform* right = bone(skin, "leg2", ePoint3(-1, 0, 0));
    bone(right, "hoof", ePoint3(0, 0, 0));
    putSkin("horse", skin);
    putClip("horse/_build/kick.eclip",
            clipOf(0, 10, {srpEntry("hoof", ePoint3(0, 0, 9)), srpEntry("none", {})}));
    put("anims/#pva/kick.pva", std::string("kick | kick\n"));
    eRef<Actor> actor;
    std::string out = stdoutOf([&] { actor = loadActorFromBaseAndClips("horse", "anims\\#pva\\kick.pva"); });
    // Searched for rather than compared whole, because the output continues with the matching
    // nodes after this opening.
    EXPECT_NE(
        out.find("WARNING: [asset: 'horse', clip: 'horse\\_build\\kick.eclip']: Node 'hoof' is ambiguous.\n"
                 "       - [eTransform] "),
        std::string::npos)
        << out;
    // The hoofs share a name, so they are reached through their parents. "leg" was attached first
    // and its hoof takes the track; the other ends up with no controller at all.
    eNode* first = static_cast<eGroup*>(findNode(actor, eString("leg")))->child(0);
    EXPECT_EQ(positionAt(first, 0).z, 9.0f);
    eNode* second = static_cast<eGroup*>(findNode(actor, eString("leg2")))->child(0);
    EXPECT_EQ(static_cast<eTransform*>(second)->getSRPCtrl(), nullptr);
}

TEST_F(BaseAndClips, IKLimbsKeepTheirSolverAndTakeTracksInside) {
    eRef<Actor> actor(new Actor);
    eTransform* thigh = bone(actor, "thigh", ePoint3(0, 0, 0));
    eRef<eIKLimbSlaveCtrl> slave(new eIKLimbSlaveCtrl);
    // The solver's pose has z = 7 while the bone itself rests at z = 0, so the gap tracks reveal
    // which of the two they were filled from.
    slave->setPose(eSRP(1.0f, eQuat::identity(), ePoint3(0, 0, 7)));
    thigh->setSRPCtrl(slave);
    eRef<eIKLimbChainProxy> chain(new eIKLimbChainProxy);
    thigh->setVisCtrl(chain);
    eAnimClipEntry entry = srpEntry("thigh", ePoint3(0, 0, 5));
    // On this node the visibility slot holds the limb's chain proxy, so the clip's float must go
    // inside the proxy and not replace it.
    entry.visCtrl = new eFloatLeafCtrl(0.5f);
    eRef<eAnimClip> clip = clipOf(0, 10, {entry});
    // Track 1 of 3, which leaves a gap on either side for fillTrackGaps.
    mergeClipIntoActor(actor, clip, "step", 1, 3, "horse");
    fillTrackGaps(actor, 3);
    ASSERT_EQ(thigh->getSRPCtrl(), slave.get());
    auto* inner = static_cast<eSRPMultiCtrl*>(slave->inner());
    ASSERT_TRUE(inner && inner->isKindOf(&eSRPMultiCtrl::typeInfo));
    EXPECT_EQ(inner->child(1)->evaluate(0.0f).position.z, 5.0f);
    EXPECT_EQ(inner->child(0)->evaluate(0.0f).position.z, 7.0f);
    // The gaps before and after the clip's track share one controller object.
    EXPECT_EQ(inner->child(0), inner->child(2));
    ASSERT_EQ(thigh->getVisCtrl(), chain.get());
    auto* twist = static_cast<eFloatMultiCtrl*>(chain->inner());
    EXPECT_EQ(twist->child(1)->evaluate(0.0f), 0.5f);
    // Unlike the placement, a gap in the proxy's float tracks reads 0.
    EXPECT_EQ(twist->child(2)->evaluate(0.0f), 0.0f);
}

// A clip whose entry plays `sound` on the node `node`.
eRef<eAnimClip> soundClip(const char* node, eSoundCtrl* sound) {
    // No srpCtrl is set, so an entry made here brings sound and no movement.
    eAnimClipEntry entry;
    entry.nodeName = eString(node);
    entry.soundCtrl = sound;
    return clipOf(0, 10, {entry});
}

TEST_F(BaseAndClips, SoundTracksOfClipsGoToTheirTrackAndGapsShareOneSilentController) {
    eRef<Actor> skin(new Actor);
    auto* emitter = new eSndEmiterOmni;
    emitter->setName(eString("Voice"));
    skin->attachChild(emitter);
    putSkin("horse", skin);
    eRef<eSoundCtrl> neigh(new eSoundCtrl);
    // One key is enough to tell this controller from the silent one, which has none. It is read
    // back from an archive, so its pointer could not be compared.
    neigh->keys.push(eSoundKey{});
    putClip("horse/_build/stand.eclip", clipOf(0, 10, {srpEntry("Voice", ePoint3(0, 0, 1))}));
    putClip("horse/_build/neigh.eclip", soundClip("Voice", neigh));
    // Tracks 0 and 2 play "stand", which moves the node but has no sound, so the single sounding
    // track lies between two gaps.
    put("anims/#pva/voice.pva", std::string("stand | stand\nneigh | neigh\nrest | stand\n"));
    eRef<Actor> actor = loadActorFromBaseAndClips("horse", "anims\\#pva\\voice.pva");
    auto* voice = static_cast<eSndEmiter*>(findNode(actor, eString("Voice")));
    ASSERT_TRUE(voice && voice->isKindOf(&eSndEmiter::typeInfo));
    eArray<eRef<eSoundCtrl>>& tracks = voice->tracks();
    ASSERT_EQ(tracks.count(), 3);
    // The clip's own controller, read back from its archive.
    ASSERT_TRUE(tracks[1]);
    EXPECT_EQ(tracks[1]->keys.count(), 1);
    ASSERT_TRUE(tracks[0]);
    EXPECT_EQ(tracks[0]->keys.count(), 0);
    // Same object, not merely equal content: the gaps share one silent controller.
    EXPECT_EQ(tracks[0].get(), tracks[2].get());
    EXPECT_STREQ(voice->folder().c_str(), "horse");
}

TEST_F(BaseAndClips, FillingSoundGapsExtendsTheEmitterToTheTrackCount) {
    struct Case {
        const char* name;
        int mergedTrack; // -1: no clip plays a sound on the emitter
        int count;
        int expectedCount;
    };
    // The merged track is the last one, the first one, or absent. In the last two cases filling
    // has to lengthen the emitter's list up to the track count and not just plug holes.
    const Case cases[] = {
        {"second of two", 1, 2, 2},
        {"first of four", 0, 4, 4},
        {"none of three", -1, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eRef<Actor> actor(new Actor);
        auto* emitter = new eSndEmiter;
        emitter->setName(eString("Voice"));
        actor->attachChild(emitter);
        eRef<eSoundCtrl> sound(new eSoundCtrl);
        if (c.mergedTrack >= 0)
            mergeClipIntoActor(actor, soundClip("Voice", sound), "neigh", c.mergedTrack, c.count, "horse");
        fillTrackGaps(actor, c.count);
        eArray<eRef<eSoundCtrl>>& tracks = emitter->tracks();
        ASSERT_EQ(tracks.count(), c.expectedCount);
        eSoundCtrl* gap = nullptr;
        for (int i = 0; i < tracks.count(); ++i) {
            ASSERT_TRUE(tracks[i]) << i;
            if (i == c.mergedTrack) {
                // Pointers can be compared here because the clip is merged from memory without
                // passing through an archive.
                EXPECT_EQ(tracks[i].get(), sound.get());
                continue;
            }
            // The first gap met becomes the reference for the others.
            if (!gap)
                gap = tracks[i];
            EXPECT_EQ(tracks[i].get(), gap) << i;
            EXPECT_EQ(tracks[i]->keys.count(), 0);
        }
    }
}

TEST_F(BaseAndClips, SoundTracksOnlyReachEmittersAndNotActorsBelow) {
    eRef<Actor> actor(new Actor);
    // The node has the name the clip asks for but is a plain transform, so the sound finds no
    // emitter to go to.
    bone(actor, "Voice", ePoint3(0, 0, 0));
    eRef<Actor> rider(new Actor);
    auto* riderVoice = new eSndEmiter;
    // An emitter inside a second actor: filling the outer actor's gaps must stop at that actor.
    riderVoice->setName(eString("RiderVoice"));
    rider->attachChild(riderVoice);
    actor->attachChild(rider);
    eRef<eSoundCtrl> sound(new eSoundCtrl);
    mergeClipIntoActor(actor, soundClip("Voice", sound), "neigh", 0, 2, "horse");
    fillTrackGaps(actor, 2);
    // A transform takes no sound, and the actor below keeps its own tracks.
    EXPECT_EQ(static_cast<eTransform*>(findNode(actor, eString("Voice")))->getSRPCtrl(), nullptr);
    EXPECT_EQ(riderVoice->tracks().count(), 0);
}

TEST(CutWithEllipsis, CutsAtTheLimit) {
    // A text has to be shorter than the limit to stay whole: 19 characters pass at 20, while
    // exactly 20 are cut to 17 plus three dots, which is 20 again.
    EXPECT_STREQ(cutWithEllipsis(eString("1234567890123456789"), 20).c_str(), "1234567890123456789");
    EXPECT_STREQ(cutWithEllipsis(eString("12345678901234567890"), 20).c_str(), "12345678901234567...");
}

TEST_F(BaseAndClips, CreateActorBuildsTheKeyOnceAndClonesItForTheNextUser) {
    putHorse();
    Scripts scripts;
    setRuntimeLink(&scripts);
    eRef<eNode> first;
    createActor(first, "Horse.def");
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->isKindOf(&Actor::typeInfo));
    auto* horse = static_cast<Actor*>(first.get());
    // The four tracks of the horse description show that the mesh and pva properties of the script
    // led to putHorse's files.
    EXPECT_EQ(horse->animation()->trackCount(), 4);
    EXPECT_STREQ(horse->defName().c_str(), "Horse.def");
    eRef<eNode> second;
    createActor(second, "Horse.def");
    ASSERT_TRUE(second);
    EXPECT_NE(first.get(), second.get());
    // One model behind both: the clone shares the clip's controllers.
    auto* head1 = static_cast<eTransform*>(findNode(first, eString("Head")));
    auto* head2 = static_cast<eTransform*>(findNode(second, eString("Head")));
    ASSERT_TRUE(head1 && head2) << static_cast<eGroup*>(first.get())->childCount() << " "
                                << static_cast<eGroup*>(second.get())->childCount() << (head1 != nullptr);
    ASSERT_TRUE(head1->getSRPCtrl() && head2->getSRPCtrl());
    // The nodes are separate, but the controller of track 1 is the same object in both actors, so
    // changing it through one would show in the other.
    EXPECT_EQ(static_cast<eSRPMultiCtrl*>(head1->getSRPCtrl())->child(1),
              static_cast<eSRPMultiCtrl*>(head2->getSRPCtrl())->child(1));
    EXPECT_EQ(theFactory.entries().count(), 4);
}

} // namespace
