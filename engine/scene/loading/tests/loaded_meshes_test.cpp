/*
 * Tests how the meshes of a just loaded scene are found: from a log kept while the archive is
 * read, or by walking the tree when the log cannot answer. A scene is written to bytes in memory
 * and read back, and the names from the log are compared with those from the walk, order included.
 * A group class with a read-time hook changes the tree in the middle of a load, steered by static
 * fields that must be set before reading starts. Further tests free roots and meshes, load twice
 * and cut archives short, to check that the log is dropped or corrected in time.
 */
#include "engine/scene/core/group.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/loading/loaded_meshes.h"
#include "engine/scene/loading/loaded_scene_preparation.h"
#include "engine/scene/loading/xref.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/registration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A group that does while it is read what a read-time hook may: it makes a mesh of its own, moves
// in one that existed before the load, or loads another archive and keeps it aside.
class HookGroup : public eGroup {
    E_CLASS(HookGroup)

public:
    enum Mode { NOTHING, MAKE, MOVE_IN, LOAD_ANOTHER };
    // The archive reader creates the group itself, so a test has no object to configure beforehand
    // and passes its wishes through static fields.
    static Mode mode;
    static eTriMesh* outsider;
    static const std::vector<std::uint8_t>* another;
    static eRef<eRefCounter> keptAside;

    void serialize(Archive& archive) override {
        // The base class goes first so that the stored children are already attached. A mesh then
        // put at index 0 ends up before "mid" in the walk.
        eGroup::serialize(archive);
        // The same method also runs when the scene is written, where the hook must not change the
        // tree.
        if (!archive.isReading())
            return;
        if (mode == MAKE) {
            eRef<eTriMesh> made(new eTriMesh);
            made->setName(eString("made"));
            attachChild(made, 0);
        } else if (mode == MOVE_IN) {
            attachChild(outsider, 0);
        } else if (mode == LOAD_ANOTHER) {
            // Holding the result keeps the inner archive's mesh alive while the outer load goes
            // on, so leaving it out of the answer cannot be put down to its having been freed.
            keptAside = readArchive(*another);
        }
    }
};

HookGroup::Mode HookGroup::mode = HookGroup::NOTHING;
eTriMesh* HookGroup::outsider = nullptr;
const std::vector<std::uint8_t>* HookGroup::another = nullptr;
eRef<eRefCounter> HookGroup::keptAside;

} // namespace

// The entry ties the name to the parent type and to a creating function, which lets the reader
// make a HookGroup when it meets one in an archive.
eTypeInfo HookGroup::typeInfo{"HookGroup",        0x7E57F0A1,   &eGroup::typeInfo,
                              eCreate<HookGroup>, noMsgHandler, 0};
std::uint32_t HookGroup::classId = 0;

namespace {

// Appends a mesh to the parent. The returned plain pointer is good for as long as the parent, or
// someone else, holds the mesh.
eTriMesh* addMesh(eGroup* parent, const char* name) {
    eRef<eTriMesh> mesh(new eTriMesh);
    mesh->setName(eString(name));
    parent->attachChild(mesh, -1);
    return mesh;
}

std::vector<std::string> namesOf(const eMeshList& meshes) {
    std::vector<std::string> names;
    for (const eRef<eTriMesh>& mesh : meshes)
        names.emplace_back(mesh->getName().c_str());
    return names;
}

class LoadedMeshesTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // SetUp runs before each test but the registry lasts for the whole process, so the class
        // is registered when the lookup by name finds nothing.
        if (!TypeInfo::getTypeInfoByName("HookGroup"))
            Object::registerClass(eRegistrationOf<HookGroup>());
        HookGroup::mode = HookGroup::NOTHING;
    }

    // A scene whose meshes are made in another order than a walk meets them: the skinned mesh's
    // bone is read with the skin, and with it the mesh below the bone, before the group holding
    // "mid". The external reference's target holds a mesh that is read but lies outside the tree.
    static eRef<eScene> awkwardScene() {
        eRef<eScene> scene(new eScene);
        eTriMesh* skin = addMesh(scene, "skin");
        // The group holding "mid" is a HookGroup, so the same scene serves the tests with hooks.
        // With the mode at NOTHING it behaves like a plain group.
        eRef<eGroup> group(new HookGroup);
        group->setName(eString("group"));
        scene->attachChild(group, -1);
        addMesh(group, "mid");
        eRef<eTransform> bone(new eTransform(eString("bone")));
        scene->attachChild(bone, -1);
        addMesh(bone, "belowBone");
        eRef<ePhyTriMesh> skinning(new ePhyTriMesh(skin));
        skinning->addBone(bone, eMatrix4::identity());
        // From here on the skin refers to the bone through its modifier, which is what makes the
        // reader reach "belowBone" early, although the bone is a later child of the scene.
        skin->setModifier(skinning);
        eRef<eXRefManager> manager(new eXRefManager);
        eRef<eGroup> targetRoot(new eGroup(eString("elsewhere")));
        addMesh(targetRoot, "outsideTheTree");
        eRef<eXRefTarget> target(new eXRefTarget(0));
        target->setRoot(targetRoot);
        manager->addTarget(target);
        scene->attachChild(manager, -1);
        addMesh(scene, "last");
        return scene;
    }

    static eRef<eGroup> load(const std::vector<std::uint8_t>& bytes) {
        eRef<eRefCounter> root = readArchive(bytes);
        // ASSERT macros return without a value and so cannot be used in a function that returns
        // one. A failed check here is recorded and the test goes on.
        EXPECT_TRUE(root && root->isKindOf(&eGroup::typeInfo));
        return eRef<eGroup>(static_cast<eGroup*>(root.get()));
    }
};

// The meshes are made as skin, belowBone, mid and so on, but the answer must come in walk order
// and must leave out "outsideTheTree".
TEST_F(LoadedMeshesTest, TheLogAnswersAsTheWalkWhateverTheOrderOfMaking) {
    eRef<eGroup> root = load(archiveBytes(awkwardScene(), 177));
    eMeshList fromLog;
    ASSERT_TRUE(loadedMeshesFromLog(root, fromLog));
    const std::vector<std::string> walkOrder{"skin", "mid", "belowBone", "last"};
    EXPECT_EQ(namesOf(fromLog), walkOrder);
    EXPECT_EQ(namesOf(loadedMeshesByWalk(root)), walkOrder);
    EXPECT_FALSE(loadedMeshesFromLog(root, fromLog)) << "a log is used once";
}

// A mesh made by the hook is part of the load, so the log can still be used. One that existed
// before is unknown to the log, which then has to refuse and leave the work to the walk. A nested
// load must neither add "asideMesh" nor spoil the outer log.
TEST_F(LoadedMeshesTest, WhatReadTimeHooksDoIsFollowedOrLeftToTheWalk) {
    const std::vector<std::uint8_t> bytes = archiveBytes(awkwardScene(), 177);
    struct Case {
        HookGroup::Mode mode;
        bool logUsed;
        std::vector<std::string> meshes;
    };
    const Case cases[] = {
        {HookGroup::MAKE, true, {"skin", "made", "mid", "belowBone", "last"}},
        {HookGroup::MOVE_IN, false, {"skin", "outsider", "mid", "belowBone", "last"}},
        {HookGroup::LOAD_ANOTHER, true, {"skin", "mid", "belowBone", "last"}},
    };
    eRef<eGroup> aside(new eGroup(eString("aside")));
    addMesh(aside, "asideMesh");
    const std::vector<std::uint8_t> another = archiveBytes(aside, 177);
    HookGroup::another = &another;
    for (const Case& c : cases) {
        // The mesh is created before the load starts, which is what makes it an outsider to the
        // log.
        eRef<eTriMesh> outsider(new eTriMesh);
        outsider->setName(eString("outsider"));
        HookGroup::outsider = outsider;
        HookGroup::mode = c.mode;
        eRef<eGroup> root = load(bytes);
        HookGroup::mode = HookGroup::NOTHING;
        eMeshList fromLog;
        EXPECT_EQ(loadedMeshesFromLog(root, fromLog), c.logUsed) << c.mode;
        if (c.logUsed) {
            EXPECT_EQ(namesOf(fromLog), c.meshes);
        }
        EXPECT_EQ(namesOf(loadedMeshesByWalk(root)), c.meshes);
    }
    // A static reference would otherwise keep the inner archive's objects alive after this test.
    HookGroup::keptAside = nullptr;
}

// The log names no freed object and answers only for the root of the last load.
TEST_F(LoadedMeshesTest, TheLogNeverOutlivesWhatItNames) {
    const std::vector<std::uint8_t> bytes = archiveBytes(awkwardScene(), 177);
    eMeshList fromLog;
    {
        eRef<eGroup> root = load(bytes);
        eNode* mid = root->findNode(eString("mid"));
        ASSERT_TRUE(mid);
        // The tree held the last reference, so this frees the mesh and the pointer must not be
        // used again. The log stays usable and just no longer names it.
        mid->detach();
        ASSERT_TRUE(loadedMeshesFromLog(root, fromLog));
        EXPECT_EQ(namesOf(fromLog), (std::vector<std::string>{"skin", "belowBone", "last"}))
            << "a mesh freed after the load is no longer named";
    }
    {
        eRef<eGroup> first = load(bytes);
        eRef<eGroup> second = load(bytes);
        EXPECT_FALSE(loadedMeshesFromLog(first, fromLog)) << "a later load replaces the log";
        // The first root has lost its log to the second load, so the combined lookup has to give
        // what the walk gives.
        EXPECT_EQ(namesOf(findLoadedMeshes(first)), namesOf(loadedMeshesByWalk(first)));
    }
    // A root freed unprepared takes its log with it, even if a new group takes its address.
    for (int i = 0; i < 8; ++i) {
        // The result is not kept, so the loaded scene is freed at the end of this statement.
        // Making another eScene right away gives the allocator a chance to hand out the same
        // address, and eight rounds make that likelier. A log matched by address alone would then
        // list "skin" and the rest instead of "own".
        load(bytes);
        eRef<eGroup> handMade(new eScene);
        addMesh(handMade, "own");
        EXPECT_EQ(namesOf(findLoadedMeshes(handMade)), std::vector<std::string>{"own"});
    }
}

TEST_F(LoadedMeshesTest, AnArchiveCutShortLeavesNoLog) {
    const std::vector<std::uint8_t> bytes = archiveBytes(awkwardScene(), 177);
    // Cuts at 12, 19, 26 bytes and so on, always shorter than the whole, so reading breaks off at
    // many different places in the scene.
    for (std::size_t size = 12; size < bytes.size(); size += 7) {
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + std::ptrdiff_t(size));
        {
            [[maybe_unused]] LeaksIgnored leaks;
            EXPECT_ANY_THROW(readArchive(cut)) << size;
        }
        // A group built by hand after the failed read must not be answered from what was logged
        // before the exception.
        eRef<eGroup> handMade(new eGroup(eString("handMade")));
        addMesh(handMade, "own");
        eMeshList fromLog;
        EXPECT_FALSE(loadedMeshesFromLog(handMade, fromLog)) << size;
        EXPECT_EQ(namesOf(findLoadedMeshes(handMade)), std::vector<std::string>{"own"});
    }
    // After all those failures a complete load still has to give the full list.
    eRef<eGroup> root = load(bytes);
    EXPECT_EQ(namesOf(findLoadedMeshes(root)),
              (std::vector<std::string>{"skin", "mid", "belowBone", "last"}));
}

} // namespace
