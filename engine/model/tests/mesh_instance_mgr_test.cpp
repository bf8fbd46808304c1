#include "engine/material/material.h"
#include "engine/material/material_processor.h"
#include "engine/model/mesh_instance_mgr.h"
#include "engine/model/tests/model_test_support.h"
#include "engine/scene/core/node_search.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/geometry/geo_set.h"
#include "engine/scene/nodes/mesh_draw_link.h"
#include "engine/scene/nodes/recording_draw.h"
#include "io/resource_cache.h"
#include "lang/exception.h"
#include "testing/media_folder.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Moves the first position one unit along x each time it runs, as skinning rewrites the vertices.
class Nudge : public eModifier {
public:
    // The step adds to x instead of setting it, so the coordinate itself tells how many times the
    // modifier ran. It writes into the set's current copy, the one the companion's arrays are
    // expected to share.
    void apply(eGeoSet* set) override { (*set->points[set->currentCopy])[0].x += 1.0f; }
};

// Makes a stand-in buffer for every set it is asked to prepare; takes bone palettes when card is set.
class BufferLink : public eMeshDrawLink {
public:
    void prepareBuffers(eGeoSet* set, eRef<eRefCounter>&, eMeshModifierKind kind) override {
        ++prepared[set];
        kinds.push_back(kind);
        if (!set->staticBuffer)
            set->staticBuffer = reinterpret_cast<GeoSetBuffers*>(set);
    }
    // While card is false the link refuses bone palettes; a test that sets it can then check
    // through the palettes counter whether one was ever handed over.
    bool takesBonePalette() const override { return card; }
    void setBonePalette(eRefCounter*, const eMatrix4*, int) override { ++palettes; }
    bool card = false;
    int palettes = 0;
    std::map<eGeoSet*, int> prepared;
    std::vector<eMeshModifierKind> kinds;
};

// Kept outside the fixture so that the nested counter class can reach it without a pointer to the
// test. SetUp resets it, as it would otherwise carry over from one test to the next.
int freedBuffers = 0;

class MeshInstances : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        setMeshDrawLink(&link);
        freedBuffers = 0;
        // The accessor yields a reference, so its address is kept to reinstall the same link in
        // TearDown. It has to be read before the counting link takes its place.
        savedBuffers = &geoSetBuffersLink();
        setGeoSetBuffersLink(&countFrees);
    }
    void TearDown() override {
        // The game empties the resource cache before the manager when it frees a level.
        theFactory.clear();
        theMeshInstanceMgr.clear();
        setGeoSetBuffersLink(savedBuffers);
        setMeshDrawLink(nullptr);
        ModelTest::TearDown();
    }

    // "build/actors/<name>.ar": mesh "flag" on the root, mesh "cloth" two transforms down.
    void writePrototype(const char* name) {
        RigBuilder rig;
        withPoints(rig.mesh("flag"));
        withPoints(rig.mesh("cloth", rig.xform("arm", rig.xform("pole"))));
        folder.put(std::string("build/actors/") + name + ".ar", sceneArchiveBytes(rig.take()));
    }
    // Gives the mesh one triangle whose vertex i lies at x = i, so vertex 2 is at (2, 0, 0). Later
    // checks rely on these values. The normals are allocated but not filled, as only the sharing
    // of their array is tested.
    static void withPoints(eTriMesh* mesh) {
        eGeoSet* set = mesh->getGeoSet();
        set->numVertices = 3;
        set->flags = eGeoSet::POSITIONS | eGeoSet::NORMALS;
        set->points[0] = new e3fXArray(3);
        set->normals[0] = new e3fXArray(3);
        set->indices = new eGeoArray<ushort>(3);
        for (int i = 0; i < 3; ++i) {
            (*set->points[0])[i] = ePoint4(float(i), 0.0f, 0.0f, 1.0f);
            (*set->indices)[i] = ushort(i);
        }
    }
    // The names come in child order and are copied into strings, so the result does not depend on
    // the nodes living on.
    static std::vector<std::string> childNames(eGroup* group) {
        std::vector<std::string> names;
        for (int i = 0; i < group->childCount(); ++i)
            names.push_back(group->child(i)->getName().c_str());
        return names;
    }

    MediaFolder folder;
    BufferLink link;
    // Counts the sets' buffers given back.
    class CountFrees final : public eGeoSetBuffersLink {
    public:
        // The pointer is left alone: it is really the address of a geometry set, put there by
        // BufferLink.
        void freeBuffers(GeoSetBuffers*) override { ++freedBuffers; }
    };

    CountFrees countFrees;
    eGeoSetBuffersLink* savedBuffers = nullptr;
    eRecordingDraw context;
};

TEST_F(MeshInstances, OneNameUnderThreeGroupsLoadsOnceAndGathersItsMeshesUnderTheRoot) {
    writePrototype("flagpole");
    eRef<eGroup> groups[3] = {new eGroup, new eGroup, new eGroup};
    theMeshInstanceMgr.attach(groups[0], eString("flagpole"));
    // Loaded once: the other groups no longer need the file.
    std::filesystem::remove(folder.pathOf("build/actors/flagpole.ar"));
    theMeshInstanceMgr.attach(groups[1], eString("flagpole"));
    theMeshInstanceMgr.attach(groups[2], eString("flagpole"));

    ASSERT_EQ(theMeshInstanceMgr.prototypeCount(), 1);
    eMeshPrototype* prototype = theMeshInstanceMgr.prototype(0);
    ASSERT_EQ(prototype->meshes.count(), 2);
    for (eTriMesh* mesh : prototype->meshes)
        EXPECT_EQ(mesh->getParent(), prototype->root.get()) << mesh->getName().c_str();

    for (eRef<eGroup>& group : groups) {
        // The expected order is also that of the prototype's mesh list, which lets the loop below
        // pair child i with mesh i and companion i.
        ASSERT_EQ(childNames(group), (std::vector<std::string>{"flag", "cloth"}));
        for (int i = 0; i < 2; ++i) {
            auto* copy = static_cast<eTriMesh*>(group->child(i));
            eTriMesh* source = prototype->meshes[i];
            // All three groups are compared with the same companion, so this also proves that the
            // copies share one set and do not get one each.
            EXPECT_EQ(copy->getGeoSet(), prototype->geoSets[i].get());
            EXPECT_EQ(copy->getMaterial(), source->getMaterial());
            EXPECT_EQ(copy->getModifier(), nullptr);
            EXPECT_FALSE(copy->isCollidable());
        }
    }
    // The companion shares the prototype's arrays and has no skinning of its own.
    eGeoSet* source = prototype->meshes[1]->getGeoSet();
    eGeoSet* companion = prototype->geoSets[1];
    EXPECT_NE(companion, source);
    // Pointers are compared, not contents: equal but separate arrays would miss the vertices a
    // modifier rewrites.
    EXPECT_EQ(companion->points[0].get(), source->points[source->currentCopy].get());
    EXPECT_EQ(companion->normals[0].get(), source->normals[source->currentCopy].get());
    EXPECT_EQ(companion->indices.get(), source->indices.get());
    EXPECT_EQ(companion->numVertices, 3);
    EXPECT_EQ(companion->physique.get(), nullptr);
}

TEST_F(MeshInstances, EachFrameTheModifierRunsOnceAndEveryCompanionGetsAndLosesItsBuffers) {
    writePrototype("flagpole");
    eRef<eGroup> first(new eGroup), second(new eGroup);
    theMeshInstanceMgr.attach(first, eString("flagpole"));
    theMeshInstanceMgr.attach(second, eString("flagpole"));
    eMeshPrototype* prototype = theMeshInstanceMgr.prototype(0);
    // Only mesh 0 gets a modifier, so mesh 1 covers the plain case in the same run.
    prototype->meshes[0]->setModifier(new Nudge);

    for (int frame = 1; frame <= 2; ++frame) {
        theMeshInstanceMgr.update(context, false);
        for (eGroup* group : {first.get(), second.get()}) {
            eGeoSet* drawn = static_cast<eTriMesh*>(group->child(0))->getGeoSet();
            // Vertex 0 starts at x = 0 and gains 1 per run, so it reads 1 after the first frame
            // and 2 after the second. Had the modifier run once for each of the two groups, the
            // first frame would already give 2.
            EXPECT_FLOAT_EQ((*drawn->points[0])[0].x, float(frame)) << "frame " << frame;
        }
        // The mesh without a modifier is prepared too, as a plain set.
        EXPECT_EQ(link.prepared[prototype->geoSets[0]], frame);
        EXPECT_EQ(link.prepared[prototype->geoSets[1]], frame);
        theMeshInstanceMgr.releaseFrameBuffers(context);
        // Two companions are released per frame, whatever the number of groups: 2 after the first
        // frame, 4 after the second.
        EXPECT_EQ(freedBuffers, 2 * frame);
        // The pointer must be null again, or BufferLink would see a buffer in place and make no
        // new one in the next frame.
        EXPECT_EQ(prototype->geoSets[0]->staticBuffer, nullptr);
    }
    for (eMeshModifierKind kind : link.kinds)
        EXPECT_EQ(kind, eMeshModifierKind::NONE);
}

// A level is made current first, so that a manager which switched to a scene of its own and left
// it there would be noticed. Both update and beginScenes are held to this.
TEST_F(MeshInstances, UpdatePutsTheCurrentSceneBack) {
    writePrototype("flagpole");
    eRef<eGroup> group(new eGroup);
    theMeshInstanceMgr.attach(group, eString("flagpole"));
    eRef<eScene> level(new eScene);
    eScene::setCurrent(level);
    theMeshInstanceMgr.update(context, false);
    EXPECT_EQ(eScene::current(), level.get());
    theMeshInstanceMgr.beginScenes();
    EXPECT_EQ(eScene::current(), level.get());
}

TEST_F(MeshInstances, AfterClearCopiesStayDrawableAndTheNameLoadsAgain) {
    writePrototype("flagpole");
    eRef<eGroup> group(new eGroup);
    theMeshInstanceMgr.attach(group, eString("flagpole"));
    // This reference keeps the old root alive past the clear. Its address therefore can't be
    // reused for the new root, which makes the comparison below meaningful.
    eRef<eGroup> oldRoot = theMeshInstanceMgr.prototype(0)->root;
    theFactory.clear();
    theMeshInstanceMgr.clear();
    EXPECT_EQ(theMeshInstanceMgr.prototypeCount(), 0);
    // The copy in the group still refers to its companion after the prototype is gone, and vertex
    // 2 still has the x = 2 it was written with.
    eGeoSet* kept = static_cast<eTriMesh*>(group->child(1))->getGeoSet();
    ASSERT_NE(kept, nullptr);
    EXPECT_FLOAT_EQ((*kept->points[0])[2].x, 2.0f);

    theMeshInstanceMgr.attach(group, eString("flagpole"));
    ASSERT_EQ(theMeshInstanceMgr.prototypeCount(), 1);
    EXPECT_NE(theMeshInstanceMgr.prototype(0)->root.get(), oldRoot.get());
    // Attaching adds to the group without replacing: two copies from before the clear and two from
    // the new prototype.
    EXPECT_EQ(group->childCount(), 4);
}

TEST_F(MeshInstances, NamesAreExactAndANullTargetLoadsNothing) {
    writePrototype("flagpole");
    writePrototype("FlagPole");
    // No archive of this name was written, so an attempt to load it would throw and fail the test.
    theMeshInstanceMgr.attach(nullptr, eString("absent"));
    EXPECT_EQ(theMeshInstanceMgr.prototypeCount(), 0);
    eRef<eGroup> group(new eGroup);
    theMeshInstanceMgr.attach(group, eString("flagpole"));
    theMeshInstanceMgr.attach(group, eString("FlagPole"));
    EXPECT_EQ(theMeshInstanceMgr.prototypeCount(), 2);
}

TEST_F(MeshInstances, MissingOrDamagedFilesAreFatalNamingTheFile) {
    RigBuilder rig;
    withPoints(rig.mesh("flag"));
    std::vector<std::uint8_t> whole = sceneArchiveBytes(rig.take());
    std::vector<std::uint8_t> badMagic = whole;
    // Flipping every bit guarantees a different byte, whatever the original was.
    badMagic[0] ^= 0xFF;
    struct Case {
        const char* what;
        bool written;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"missing", false, {}},
        {"empty", true, {}},
        {"truncated", true,
         std::vector<std::uint8_t>(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2))},
        {"bad magic", true, badMagic},
    };
    // Every case uses the same name, so a prototype left behind by one failure would hide the
    // next; the zero counts at the end of each round rule that out.
    for (const Case& c : cases) {
        if (c.written)
            folder.put("build/actors/broken.ar", c.bytes);
        [[maybe_unused]] LeaksIgnored leaks;
        eRef<eGroup> group(new eGroup);
        // A missing file is the file layer's own report, a damaged one the archive reader's.
        std::string message;
        try {
            theMeshInstanceMgr.attach(group, eString("broken"));
            // Reached only if attach returns normally. The message then stays empty, so the search
            // for the file name fails as well.
            ADD_FAILURE() << c.what << ": nothing was reported";
        } catch (const eException& e) {
            message = e.getMessage().c_str();
        }
        EXPECT_NE(message.find("broken.ar"), std::string::npos) << c.what << ": " << message;
        EXPECT_EQ(group->childCount(), 0) << c.what;
        EXPECT_EQ(theMeshInstanceMgr.prototypeCount(), 0) << c.what;
        // In the missing case there is nothing to delete; remove then just returns false.
        std::filesystem::remove(folder.pathOf("build/actors/broken.ar"));
    }
}

// Gives every material it is handed the one it holds.
class SwapMaterial : public eMaterialProcessor {
public:
    // The incoming material is ignored. The returned pointer stays owned by the replacement
    // reference, so this object must live through the remapping.
    eMaterial* process(eMaterial*) override { return replacement; }
    eRef<eMaterial> replacement{new eMaterial};
};

TEST_F(MeshInstances, RemappedMaterialsReachThePrototypeMeshes) {
    writePrototype("flagpole");
    eRef<eGroup> group(new eGroup);
    theMeshInstanceMgr.attach(group, eString("flagpole"));
    SwapMaterial swap;
    theMeshInstanceMgr.remapMaterials(swap);
    for (eTriMesh* mesh : theMeshInstanceMgr.prototype(0)->meshes)
        EXPECT_EQ(mesh->getMaterial(), swap.replacement.get());
}

} // namespace

#if defined(SAMPLE_MEDIA_FOLDER)
#include "engine/scene/nodes/phy_tri_mesh.h"

namespace {

TEST_F(MeshInstances, SampleBannerCopiesFollowItsSkinnedCloth) {
    ScopedCommonPaths media(SAMPLE_MEDIA_FOLDER, SAMPLE_MEDIA_FOLDER);
    // A card that could skin: the copies carry no skin, so the prototype still blends on the CPU.
    link.card = true;
    eRef<eGroup> group(new eGroup);
    theMeshInstanceMgr.attach(group, eString("banner"));
    EXPECT_EQ(childNames(group), (std::vector<std::string>{"pole", "cloth"}));
    eMeshPrototype* prototype = theMeshInstanceMgr.prototype(0);
    eTriMesh* cloth = prototype->meshes[1];
    ASSERT_NE(cloth->getModifier(), nullptr);
    EXPECT_EQ(cloth->getParent(), prototype->root.get());

    theMeshInstanceMgr.beginScenes();
    theMeshInstanceMgr.update(context, false);
    eGeoSet* drawn = static_cast<eTriMesh*>(group->child(1))->getGeoSet();
    const int last = drawn->numVertices - 1;
    // Taken by value, since the next update changes the vertices; a reference into the array could
    // show the new position in both places.
    const ePoint4 before = (*drawn->points[0])[last];
    auto* tip = static_cast<eTransform*>(findNode(prototype->root, eString("tip_bone")));
    ASSERT_NE(tip, nullptr);
    // Moves the bone in the prototype's own tree, not in the group, so any change seen in the copy
    // must have come through the shared companion.
    tip->setSRP(eSRP(1.0f, eQuat::identity(), ePoint3(20.0f, 0.0f, 30.0f)));
    theMeshInstanceMgr.update(context, false);
    const ePoint4 after = (*drawn->points[0])[last];
    EXPECT_GT(std::abs(after.z - before.z), 10.0f) << before.z << " -> " << after.z;
    // No palette was passed although the link offers to take them, so the movement measured above
    // came from vertices blended on the CPU.
    EXPECT_EQ(link.palettes, 0);
    EXPECT_FALSE(isSoftwareSkinning());
}

} // namespace
#endif
