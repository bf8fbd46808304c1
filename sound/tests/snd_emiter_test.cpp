/*
 * Runs sound emitters through the ways they come into being or change: archive round trips,
 * cloning, the scene's ambient lookup, the proxy pass and xref loading. The fixture registers the
 * classes and offers a write and a read helper; most tests build an emitter, send it through one
 * of these ways and compare what arrives with what was put in. Faulty input is expected to end in
 * a fatal report, whose text is captured and searched. The current scene, the sound emitter link
 * and the class table are shared by the whole process, so tests that replace one of them put it
 * back or clear it.
 */
#include "engine/scene/core/scene.h"
#include "engine/scene/loading/scene_classes.h"
#include "engine/scene/loading/scene_passes.h"
#include "engine/scene/loading/xref.h"
#include "engine/scene/nodes/sound_emitter_link.h"
#include "io/file_system.h"
#include "io/resource_cache.h"
#include "lang/archive.h"
#include "lang/cloner.h"
#include "lang/registration.h"
#include "platform/memory_tracker.h"
#include "sound/scene_sound.h"
#include "sound/snd_emiter.h"
#include "sound/sound_classes.h"
#include "testing/fatal_capture.h"
#include "testing/leaks_ignored.h"
#include "testing/media_folder.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

class SndEmiterTest : public ::testing::Test, private QuietFatalReports {
protected:
    // Registration happens once per process while SetUp runs before each test, so the check keeps
    // a later test from binding the classes again. Both bind calls come before registerAll, which
    // completes the table.
    void SetUp() override {
        if (!ClassTable::isRegistered()) {
            bindSceneArchiveClasses();
            bindSoundClasses();
            ClassTable::registerAll();
        }
    }
    // The current scene is a global pointer to a scene held by the test's own references. Clearing
    // it here also covers a test that stopped early at a failed ASSERT.
    void TearDown() override { eScene::setCurrent(nullptr); }

    // Writes the object as the root of an archive at version 177. The bytes are copied out because
    // the archive and its buffer end with this function.
    static std::vector<std::uint8_t> archiveBytes(eObject* object) {
        Archive archive;
        archive.beginWrite(177, false);
        archive.serializeObject(object);
        archive.endWrite();
        return std::vector<std::uint8_t>(archive.data(), archive.data() + archive.size());
    }
    // Counterpart of archiveBytes: its upper bound equals the version written there. The cast is
    // unchecked, so the root must derive from eRefCounter. A null root becomes an empty reference,
    // which callers test before use.
    static eRef<eRefCounter> readArchive(const std::vector<std::uint8_t>& bytes) {
        eObject* root = loadObjectFromArchive(bytes.data(), int(bytes.size()), 139, 177);
        return eRef<eRefCounter>(static_cast<eRefCounter*>(root));
    }
};

// An emitter with three empty track slots, placed at (1, 2, 3), with every field that is not
// archived moved off its default.
void fillCommonFields(eSndEmiter& emitter) {
    emitter.setName(eString("hooves"));
    emitter.setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(1, 2, 3)));
    emitter.tracks().addCopies(eRef<eSoundCtrl>(), 3);
    emitter.setAttenuation(0.25f);
    emitter.setEmiterScale(3.0f);
    emitter.setFolder(eString("horse"));
    emitter.setMaterialType(0x4000);
    emitter.setOwnPosition(false);
}

// One row per concrete emitter class. The test compares the type name with name before it calls
// check, and only that makes the unchecked downcasts inside the check functions valid.
struct ClassCase {
    const char* name;
    std::function<eSndEmiter*()> make;
    std::function<void(eSndEmiter*)> check;
};

// The ambient row has an empty check because only the common fields are compared for it. The other
// rows use different numbers for each value compared, so two fields read in swapped order would
// show.
const ClassCase CLASS_CASES[] = {
    {"eSndEmiterOmni",
     [] {
         auto* omni = new eSndEmiterOmni;
         omni->setRanges(512.0f, 2048.0f);
         return omni;
     },
     [](eSndEmiter* read) {
         auto* omni = static_cast<eSndEmiterOmni*>(read);
         EXPECT_EQ(omni->innerRange(), 512.0f);
         EXPECT_EQ(omni->outerRange(), 2048.0f);
     }},
    {"eSndEmiterAmb", [] { return new eSndEmiterAmb; }, [](eSndEmiter*) {}},
    {"eSndEmiterBox",
     [] {
         auto* box = new eSndEmiterBox;
         box->inner = ePoint3(4, 5, 6);
         box->outer = ePoint3(7, 8, 9);
         return box;
     },
     [](eSndEmiter* read) {
         auto* box = static_cast<eSndEmiterBox*>(read);
         EXPECT_EQ(box->inner.z, 6.0f);
         EXPECT_EQ(box->outer.x, 7.0f);
         EXPECT_EQ(box->outer.z, 9.0f);
     }},
    {"eSndEmiterDir", [] { return new eSndEmiterDir(10.0f, 0.5f, 20.0f, 0.75f); },
     [](eSndEmiter* read) {
         // The constructor takes its values interleaved: arguments one and three come back as the
         // ranges 10 and 20, arguments two and four as extra[0] = 0.5 and extra[1] = 0.75.
         auto* dir = static_cast<eSndEmiterDir*>(read);
         EXPECT_EQ(dir->innerRange(), 10.0f);
         EXPECT_EQ(dir->outerRange(), 20.0f);
         EXPECT_EQ(dir->extra[0], 0.5f);
         EXPECT_EQ(dir->extra[1], 0.75f);
     }},
};

TEST_F(SndEmiterTest, EachClassKeepsItsArchivedFieldsAndStartsTheRestAnew) {
    for (const ClassCase& c : CLASS_CASES) {
        // The reference takes over the raw pointer from make, so the emitter is released at the
        // end of each pass.
        eRef<eSndEmiter> emitter(c.make());
        fillCommonFields(*emitter);
        eRef<eRefCounter> back = readArchive(archiveBytes(emitter));
        ASSERT_TRUE(back) << c.name;
        // This has to be an ASSERT: with a wrong class the casts below and in check would be
        // undefined behaviour.
        ASSERT_STREQ(back->getTypeInfo()->name(), c.name);
        auto* read = static_cast<eSndEmiter*>(back.get());
        EXPECT_EQ(read->getName(), "hooves") << c.name;
        EXPECT_EQ(read->getLocalSRP().position.z, 3.0f) << c.name;
        // The slots were null when written, so this shows that empty slots are archived as entries
        // and not skipped.
        EXPECT_EQ(read->tracks().count(), 3) << c.name;
        // From here to ownPosition the expected values are the defaults, not those set by
        // fillCommonFields: attenuation went in as 0.25 and must come back as 1. A field that
        // begins to be archived fails here.
        EXPECT_EQ(read->attenuation(), 1.0f) << c.name;
        EXPECT_EQ(read->scale(), 1.0f) << c.name;
        EXPECT_EQ(read->folder(), "") << c.name;
        EXPECT_EQ(read->stepSurface(), 0) << c.name;
        EXPECT_TRUE(read->ownPosition()) << c.name;
        c.check(read);
    }
}

// The omni emitter's bytes from its track count on: three null tags, the layout word, two ranges.
std::uint8_t* trackCount(std::vector<std::uint8_t>& bytes) {
    // Five little-endian 32-bit words: the count 3, three tags of value 1 and a layout word of 0.
    // The tags therefore start at byte 4 and the layout word at byte 16, the offsets that the
    // damage cases write to.
    const std::uint8_t pattern[20] = {3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    auto at = std::search(bytes.begin(), bytes.end(), pattern, pattern + 20);
    // The result points into the vector, so it is valid only until the vector is resized.
    return at == bytes.end() ? nullptr : &*at;
}

TEST_F(SndEmiterTest, DamagedEmittersAreRefusedWithTheirFault) {
    // damage gets both the whole byte vector and the pointer to the track count, and uses
    // whichever it needs. fault is a part of the expected message, not all of it.
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&, std::uint8_t* tracks)> damage;
        const char* fault;
    };
    // The bad counts follow from the bytes: four 0xFF bytes read as -1, and 0x10 in the top byte
    // of the count 3 gives 0x10000003, which is 268435459. The last case removes six bytes from
    // the tail, which cuts into the two four-byte ranges. It resizes the vector and so ignores the
    // pointer.
    const Case cases[] = {
        {"an old layout word", [](auto&, std::uint8_t* tracks) { tracks[16] = 1; },
         "eSndEmiterOmni: ar.version() no longer supported. THIS SHOULD NEVER HAPPEN."},
        {"a negative track count", [](auto&, std::uint8_t* tracks) { std::memset(tracks, 0xFF, 4); },
         "bad element count -1"},
        {"more tracks than bytes", [](auto&, std::uint8_t* tracks) { tracks[3] = 0x10; },
         "bad element count 268435459"},
        {"a track tag naming no entry", [](auto&, std::uint8_t* tracks) { tracks[4] = 90; },
         "reference tag 90"},
        {"the ranges cut short", [](auto& bytes, std::uint8_t*) { bytes.resize(bytes.size() - 6); },
         "the archive ends early"},
    };
    // A read that ends in a fatal error never hands its partly built objects to an owner, so leaks
    // are tolerated while this object lives. Nothing refers to it by name, hence the attribute.
    [[maybe_unused]] LeaksIgnored leaks;
    for (const Case& c : cases) {
        // Emitter and bytes are built anew for each case, so one damage cannot add to the next.
        // The three slots are needed for the pattern in trackCount to match.
        eRef<eSndEmiterOmni> omni(new eSndEmiterOmni);
        omni->tracks().addCopies(eRef<eSoundCtrl>(), 3);
        std::vector<std::uint8_t> bytes = archiveBytes(omni);
        std::uint8_t* tracks = trackCount(bytes);
        // The damage functions write through this pointer without a check, so the test must stop
        // here if the pattern was not found.
        ASSERT_NE(tracks, nullptr);
        c.damage(bytes, tracks);
        std::string message = fatalMessage([&] { readArchive(bytes); });
        EXPECT_NE(message.find(c.fault), std::string::npos) << c.what << ": " << message;
    }
}

// Writing a plain eSndEmiter succeeds; it is the reading side that refuses to create one. Only the
// read is therefore wrapped in fatalMessage.
TEST_F(SndEmiterTest, TheBaseClassIsNeverMadeFromAnArchive) {
    eRef<eSndEmiter> base(new eSndEmiter(eString("base")));
    std::vector<std::uint8_t> bytes = archiveBytes(base);
    [[maybe_unused]] LeaksIgnored leaks;
    std::string message = fatalMessage([&] { readArchive(bytes); });
    EXPECT_NE(message.find("abstract object deserialization [TypeInfo: 0x12345567 - eSndEmiter]"),
              std::string::npos)
        << message;
}

TEST_F(SndEmiterTest, AClonesSharesTracksWithoutFolderAndARestartResetsTheLevels) {
    eRef<eSndEmiterOmni> omni(new eSndEmiterOmni);
    fillCommonFields(*omni);
    omni->setRanges(500.0f, 2000.0f);
    eRef<eSoundCtrl> track(new eSoundCtrl);
    // Only the middle slot is filled, so the clone has to keep the position of the track as well
    // as the count.
    omni->tracks()[1] = track;
    // Enabled before cloning, so that there is a memory for the comparison below; otherwise two
    // null pointers could compare equal.
    omni->enableTrackMemory();
    eCloner cloner;
    eRef<eSndEmiterOmni> copy(static_cast<eSndEmiterOmni*>(cloner.clone(omni.get())));
    EXPECT_EQ(copy->tracks()[1].get(), track.get());
    EXPECT_EQ(copy->trackMemory(), omni->trackMemory()) << "the track memory is shared";
    // The folder was set to "horse" and is dropped, as in an archive. Unlike an archive, a clone
    // keeps the attenuation, the scale and the step surface.
    EXPECT_EQ(copy->folder(), "");
    EXPECT_EQ(copy->attenuation(), 0.25f);
    EXPECT_EQ(copy->scale(), 3.0f);
    EXPECT_EQ(copy->stepSurface(), 0x4000);
    EXPECT_EQ(copy->outerRange(), 2000.0f);

    // The levels were just seen to be 0.25 and 3 on the copy, so the values of 1 that follow come
    // from this call.
    copy->restoreInitialState(nullptr);
    EXPECT_EQ(copy->attenuation(), 1.0f);
    EXPECT_EQ(copy->scale(), 1.0f);
    EXPECT_EQ(copy->tracks().count(), 3) << "a restart keeps the tracks";
    copy->removeSoundKeys();
    EXPECT_EQ(copy->tracks().count(), 0);
    // Three references existed: the local one, the source's slot and the copy's slot. Emptying the
    // copy releases one, which leaves two and shows that the source's own array was not touched.
    EXPECT_EQ(track->refCount(), 2) << "the source still holds its track";
}

TEST_F(SndEmiterTest, TheScenesAmbientEmitterIsFoundOrMadeAsItsFirstChild) {
    eRef<eScene> scene(new eScene());
    // The scene gets a child beforehand, so that being placed first differs from being appended.
    new eNode(eString("post"), scene);
    // Carries the name that the lookup uses but is a plain eNode. A search by name alone would
    // return it as an emitter.
    auto* stray = new eNode(eString("&SceneAmbSndEmtr"));
    eRef<eGroup> elsewhere(new eGroup(eString("elsewhere")));
    elsewhere->attachChild(stray);
    eScene::setCurrent(scene);
    // The group passed in holds no emitter, so one is made. It goes into the current scene, not
    // into that group, which is why the current scene must be set first.
    eSndEmiter* made = getSceneAmbientSoundEmitter(elsewhere);
    ASSERT_NE(made, nullptr) << "a node of another class under the name is no emitter";
    EXPECT_STREQ(made->getTypeInfo()->name(), "eSndEmiterAmb");
    EXPECT_EQ(scene->child(0), made);
    EXPECT_EQ(made->getName(), "&SceneAmbSndEmtr");
    // The second call must find the existing emitter. The count of two below, the post and the
    // emitter, confirms that no other was added.
    EXPECT_EQ(getSceneAmbientSoundEmitter(scene), made);
    EXPECT_EQ(scene->childCount(), 2);
    eScene::setCurrent(nullptr);
    EXPECT_EQ(getSceneAmbientSoundEmitter(elsewhere), nullptr) << "no scene to attach one to";
}

// One emitter sits directly under the root and the other one level deeper below a transform, so a
// pass that looked only at direct children would fail.
TEST_F(SndEmiterTest, RemovingSoundKeysEmptiesEveryEmitterOfTheSubtree) {
    eRef<eGroup> root(new eGroup(eString("root")));
    auto* arm = new eTransform(eString("arm"), root);
    eSndEmiter* emitters[] = {new eSndEmiterAmb, new eSndEmiterOmni};
    root->attachChild(emitters[0]);
    arm->attachChild(emitters[1]);
    for (eSndEmiter* emitter : emitters)
        emitter->tracks().addCopies(eRef<eSoundCtrl>(new eSoundCtrl), 2);
    // This is the free function that walks a subtree, not the member of the same name that empties
    // a single emitter. The pointers in the array stay valid because the nodes remain attached.
    removeSoundKeys(root);
    for (eSndEmiter* emitter : emitters)
        EXPECT_EQ(emitter->tracks().count(), 0);
}

TEST_F(SndEmiterTest, TheProxyPassUploadsEveryEmitterInItsOwnScope) {
    // Stands in for the installed link and notes the nodes in the order of the calls instead of
    // uploading samples.
    struct Recorder final : eSoundEmitterLink {
        void uploadSamples(eNode* node) override { uploaded.push_back(node); }
        std::vector<eNode*> uploaded;
    } recorder;
    // Kept so that it can be put back after the pass. The typeid comparison below looks at the
    // dynamic type behind the reference, so it fails if only the plain base link is in place.
    eSoundEmitterLink& installed = soundEmitterLink();
    ASSERT_NE(typeid(installed), typeid(eSoundEmitterLink))
        << "binding the sound classes installs the upload";
    setSoundEmitterLink(&recorder);
    eRef<eGroup> root(new eGroup(eString("root")));
    auto* ambient = new eSndEmiterAmb;
    root->attachChild(ambient);
    auto* arm = new eTransform(eString("arm"), root);
    auto* omni = new eSndEmiterOmni;
    arm->attachChild(omni);
    loadProxyObjects(root, 0xFFFFFFFFu, 0);
    // The recorder is a local object, so the global link must stop pointing to it before the test
    // ends.
    setSoundEmitterLink(&installed);
    // The ambient emitter is the root's first child and the omni one hangs below the second, so
    // the order is checked along with the set of nodes.
    EXPECT_EQ(recorder.uploaded, (std::vector<eNode*>{ambient, omni}));
    bool scoped = false;
    // The scope is recognised by the name of its tag in the memory tracker; one match among the
    // tags is enough.
    for (int i = 0; i < MemoryTracker::tagCount(); ++i)
        scoped |= std::strcmp(MemoryTracker::tag(i)->name, "eSndEmiter::uploadSamples") == 0;
    EXPECT_TRUE(scoped);
}

// Both ways an xref scene arrives lose their emitters: through the manager's loader and inside an
// archived target.
TEST_F(SndEmiterTest, XRefScenesLoseTheirEmittersWithAWarning) {
    // The first half loads its xref by path, so file access has to be in place before
    // instantiateXRef runs.
    installArchiveFileAccess();
    MediaFolder folder;
    eRef<eScene> level(new eScene());
    {
        // The block releases this source scene once its bytes are in the folder, so the nodes
        // examined later can come only from the archive. One emitter is nested under the lamp and
        // one hangs directly in the scene, to cover both depths.
        eRef<eScene> scene(new eScene());
        new eNode(eString("post"), scene);
        auto* lamp = new eTransform(eString("lamp"), scene);
        lamp->attachChild(new eSndEmiterOmni);
        lamp->child(0)->setName(eString("buzz"));
        scene->attachChild(new eSndEmiterAmb);
        folder.put("xrefs/lamp.ar", archiveBytes(scene));
    }
    eScene::setCurrent(level);
    eRef<eXRefProxy> proxy;
    // The file was stored under a path with a forward slash and is requested with a backslash, so
    // the lookup has to treat both alike. The warning repeats the path as it was requested.
    std::string said = stdoutOf([&] { proxy = instantiateXRef("xrefs\\lamp.ar", 3); });
    ASSERT_TRUE(proxy->getTarget());
    eGroup* root = proxy->getTarget()->getRoot();
    // Of the three children written, the post and the lamp remain; the ambient emitter is gone.
    // The lamp is now child 1, and the next check finds it empty.
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(static_cast<eGroup*>(root->child(1))->childCount(), 0);
    EXPECT_NE(said.find("WARNING: eXRefManager::factory( xrefs\\lamp.ar ): sound emiter present,"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("buzz"), std::string::npos) << said;

    // Second way: the scene is the root of a target that is itself archived, so the emitter is
    // removed while the target is read, with a different warning and without the manager.
    eRef<eScene> held(new eScene());
    held->attachChild(new eSndEmiterOmni);
    held->child(0)->setName(eString("hum"));
    eRef<eXRefTarget> target(new eXRefTarget());
    target->setName(eString("held"));
    target->setRoot(held);
    std::vector<std::uint8_t> bytes = archiveBytes(target);
    eRef<eRefCounter> back;
    said = stdoutOf([&] { back = readArchive(bytes); });
    auto* read = dynamic_cast<eXRefTarget*>(back.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getRoot()->childCount(), 0);
    EXPECT_NE(said.find("WARNING: killing eSndEmiter: "), std::string::npos) << said;
    // theFactory is not local to this test, so it is emptied here while the level is still the
    // current scene.
    theFactory.clear();
    eScene::setCurrent(nullptr);
}

} // namespace

// The base and the ambient emitter start silent and clone into a new object of their own class;
// the ambient class adds nothing but itself.
TEST_F(SndEmiterTest, TheBaseAndTheAmbientEmitterCloneIntoTheirOwnClass) {
    struct Case {
        const char* name;
        std::function<eSndEmiter*()> make;
    };
    // The base class appears here although it cannot be read from an archive: cloning it is
    // allowed.
    const Case cases[] = {{"eSndEmiter", [] { return new eSndEmiter; }},
                          {"eSndEmiterAmb", [] { return new eSndEmiterAmb; }}};
    for (const Case& c : cases) {
        eRef<eSndEmiter> source(c.make());
        EXPECT_EQ(source->folder(), "") << c.name;
        EXPECT_EQ(source->tracks().count(), 0) << c.name;
        EXPECT_EQ(source->attenuation(), 1.0f) << c.name;
        EXPECT_EQ(source->scale(), 1.0f) << c.name;
        source->setName(eString("splash"));
        source->setAttenuation(0.5f);
        eCloner cloner;
        eRef<eSndEmiter> copy(static_cast<eSndEmiter*>(cloner.clone(source.get())));
        // Must be a different object, since a cloner that returned its source would pass the
        // comparisons that follow.
        ASSERT_NE(copy.get(), source.get()) << c.name;
        EXPECT_STREQ(copy->getTypeInfo()->name(), c.name);
        EXPECT_EQ(copy->getName(), "splash") << c.name;
        EXPECT_EQ(copy->attenuation(), 0.5f) << c.name;
        copy = nullptr;
        // With the copy gone but the cloner still alive, a count of one shows that neither left a
        // reference on the source.
        EXPECT_EQ(source->refCount(), 1) << c.name;
    }
}
