/*
 * Writes scenes to archive bytes, reads them back and compares the text dump, single fields and
 * the bytes themselves, at the newest version and at older ones. Some tests alter chosen bytes
 * before reading, to reach the reports for retired or impossible contents. Others check what
 * surrounds loading: which scene is current, how visibility masks map to nodes, and how collision
 * boxes take and return ids. The current scene is shared state, set by creating or reading a
 * scene, so tests that depend on it set it again after such steps.
 */
#include "engine/scene/core/group.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/core/traversal.h"
#include "engine/world/al_box.h"
#include "io/file_system.h"
#include "testing/media_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

namespace {

class SceneArchiveTest : public SceneTest {};

std::string dumpOf(eNode* root) {
    std::ostringstream out;
    dumpScene(root, out);
    return out.str();
}

// Gives null for an empty root or one of another type. The result owns nothing, so the caller must
// keep the root for as long as it uses the scene.
eScene* sceneOf(const eRef<eRefCounter>& root) {
    return root && root->isKindOf(&eScene::typeInfo) ? static_cast<eScene*>(root.get()) : nullptr;
}

// A scene with a little of everything its archive form holds.
eRef<eScene> makeScene() {
    eRef<eScene> scene(new eScene());
    scene->setSourceFileName(eString("stable.max"));
    scene->appendBuildNotes(eString("cells built\n"));
    scene->clearColor[0] = 0.25f;
    scene->ambientColor = ePoint4(0.1f, 0.2f, 0.3f, 1.0f);
    eGroup* group = new eGroup(eString("yard"), scene);
    eTransform* transform = new eTransform(eString("fence"), group);
    eSRP srp = eSRP::identity();
    srp.position = ePoint3(1.0f, 2.0f, 3.0f);
    srp.scale = 2.0f;
    transform->setSRP(srp);
    (new eNode(eString("post"), transform))->setBoundSphere(ePoint3(0, 1, 0), 0.5f);
    ePivot* pivot = new ePivot(eString("gate"), scene);
    pivot->setDrawPassFlags(eNode::DRAW_PASS_2);
    eNode* hidden = new eNode(eString("hidden"), pivot);
    hidden->setVisible(false);
    hidden->setLayerMask(6);
    scene->addVisGroup(group);
    scene->addVisGroup(pivot);
    scene->setVisMode(1);
    eVisPortal portal;
    portal.cellA = 0;
    portal.cellB = 1;
    portal.name = eString("door");
    scene->visPortals.push(portal);
    // Two cells, because the portal joins cells 0 and 1.
    scene->visCells.push(eVisCell());
    scene->visCells.push(eVisCell());
    scene->antEdgePoints.push(ePoint3(1, 2, 3));
    scene->nonConvexSphere = eSphere(ePoint3(0, 0, 0), 50.0f);
    eArray<ePoint3> outline;
    outline.push(ePoint3(4, 5, 6));
    scene->badPortalOutlines.push(outline);
    eVisDebugSegment segment;
    segment.to = ePoint3(7, 8, 9);
    scene->debugSegments.push(segment);
    return scene;
}

TEST_F(SceneArchiveTest, RoundTripsAtTheNewestVersion) {
    eRef<eScene> scene = makeScene();
    // Taken before writing, so the later comparison would also show a change made by the writing
    // itself.
    std::string before = dumpOf(scene);
    std::vector<std::uint8_t> bytes = archiveBytes(scene, eScene::NEWEST_VERSION);
    eRef<eRefCounter> root = readArchive(bytes);
    eScene* loaded = sceneOf(root);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(eScene::current(), loaded) << "a scene read from an archive becomes current";
    EXPECT_EQ(dumpOf(loaded), before);
    EXPECT_STREQ(loaded->getSourceFileName().c_str(), "stable.max");
    EXPECT_STREQ(loaded->getBuildNotes().c_str(), "cells built\n");
    EXPECT_EQ(loaded->clearColor[0], 0.25f);
    EXPECT_EQ(loaded->ambientColor.z, 0.3f);
    EXPECT_EQ(loaded->visGroupCount(), 2);
    EXPECT_EQ(loaded->visMode(), 1);
    ASSERT_EQ(loaded->visPortals.count(), 1);
    EXPECT_STREQ(loaded->visPortals[0].name.c_str(), "door");
    EXPECT_EQ(loaded->debugSegments.count(), 1);
    EXPECT_EQ(archiveBytes(loaded, eScene::NEWEST_VERSION), bytes) << "written again, byte for byte";

    int moved = 0;
    struct Moved : eTraverseAction {
        int* count;
        // The count goes up for each visited node that lacks WORLD_MOVED, so zero is the good
        // result. The comma drops the sum and returns 0 for every node.
        int visit(eNode* node) override { return *count += node->hasFlags(eNode::WORLD_MOVED) ? 0 : 1, 0; }
    } check;
    check.count = &moved;
    loaded->traverse(check);
    EXPECT_EQ(moved, 0) << "every loaded node reports a moved world transform until its update";
}

TEST_F(SceneArchiveTest, OlderVersionsHoldLess) {
    // The counts expected when makeScene's two groups, one portal, one outline and one segment are
    // written at each version. The groups come in at 140, the portal is there at 150 but not at
    // 148, the outline comes at 152 and the segment at 153.
    struct Case {
        int version;
        int visGroups;
        int portals;
        int outlines;
        int segments;
    } cases[] = {
        {139, 0, 0, 0, 0}, {140, 2, 0, 0, 0}, {141, 2, 0, 0, 0}, {145, 2, 0, 0, 0}, {148, 2, 0, 0, 0},
        {150, 2, 1, 0, 0}, {151, 2, 1, 0, 0}, {152, 2, 1, 1, 0}, {153, 2, 1, 1, 1}, {177, 2, 1, 1, 1},
    };
    for (const Case& c : cases) {
        eRef<eScene> scene = makeScene();
        std::string before = dumpOf(scene);
        eRef<eRefCounter> root = readArchive(archiveBytes(scene, c.version));
        eScene* loaded = sceneOf(root);
        ASSERT_NE(loaded, nullptr) << c.version;
        EXPECT_EQ(loaded->visGroupCount(), c.visGroups) << c.version;
        EXPECT_EQ(loaded->visPortals.count(), c.portals) << c.version;
        EXPECT_EQ(loaded->badPortalOutlines.count(), c.outlines) << c.version;
        EXPECT_EQ(loaded->debugSegments.count(), c.segments) << c.version;
        // The two children, the name and the ambient colour are expected at every version in the
        // table, even where the lists come back empty.
        EXPECT_EQ(loaded->childCount(), 2) << c.version;
        EXPECT_STREQ(loaded->getName().c_str(), "$") << c.version;
        EXPECT_EQ(loaded->ambientColor.x, 0.1f) << c.version;
    }
}

// The offset of the first copy of a float's bytes.
std::size_t offsetOf(const std::vector<std::uint8_t>& bytes, float value) {
    // Compares raw bytes in the machine's own order. Only the first match counts, so callers need
    // a value that occurs nowhere earlier. With no match the check fails and the result is the
    // size of the array.
    std::uint8_t pattern[4];
    std::memcpy(pattern, &value, 4);
    auto at = std::search(bytes.begin(), bytes.end(), pattern, pattern + 4);
    EXPECT_NE(at, bytes.end());
    return std::size_t(at - bytes.begin());
}

TEST_F(SceneArchiveTest, RetiredFormsAreRefusedWithTheirTexts) {
    // A refused read is left by an exception part way through, so what it had built by then is not
    // held against the test.
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    eRef<eScene> scene(new eScene());
    scene->setSourceFileName(eString("old.max"));
    std::vector<std::uint8_t> bytes = archiveBytes(scene, 150);
    // The archive is written as 150 and its version byte is then set to 149, the number the
    // message must name.
    bytes[4] = 149;
    std::string message = fatalMessage([&] { readArchive(bytes, 139, 177); });
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // game file's name that follows is left out, and the text after it is checked separately.
    EXPECT_EQ(
        message.rfind("Pliki w wersji 149 nie nadają się do użytku.\nProszę przeekportować ten plik.\n\n"
                      "Plik gry: \"",
                      0),
        0u)
        << message;
    EXPECT_NE(message.find("\".\nPlik max: \"old.max\".\n"), std::string::npos) << message;

    // The two retired words follow the ambient colour, the visibility mode and the empty group list.
    scene = new eScene();
    // An unusual value in the last colour component marks the place from which the retired words
    // are counted.
    scene->ambientColor.w = 1234.5f;
    bytes = archiveBytes(scene, 150);
    // Skips the 4 bytes of the marker, 1 of the visibility mode and 4 of the empty list's count. A
    // marker at offset 100 would put the two words at 109 and 113.
    std::size_t retired = offsetOf(bytes, 1234.5f) + 4 + 1 + 4;
    for (std::size_t word : {retired, retired + 4}) {
        std::vector<std::uint8_t> changed = bytes;
        // One changed byte makes the word non-zero. Each word is changed in a fresh copy, so each
        // must be refused by itself.
        changed[word] = 1;
        EXPECT_EQ(fatalMessage([&] { readArchive(changed); }),
                  "eScene::serialize(): Vis2 NO longer supported.");
    }
    EXPECT_NE(sceneOf(readArchive(bytes)), nullptr) << "zeros are read without complaint";
}

TEST_F(SceneArchiveTest, AHundredThousandNodesLoadBackTheSame) {
    eRef<eScene> scene(new eScene());
    // Mixed depth: groups of ten under transforms under groups.
    int made = 1;
    // The count starts at 1 for the scene and a full pass adds 12. After 8333 passes it is 99997;
    // the next transform and group make 99999, and the inner condition stops after one more leaf,
    // at exactly 100000.
    for (int i = 0; made < 100000; ++i) {
        eTransform* transform = new eTransform(eString::format("t%i", i), scene);
        eSRP srp = eSRP::identity();
        srp.position = ePoint3(float(i), 0.0f, float(i % 7));
        transform->setSRP(srp);
        eGroup* group = new eGroup(eString::format("g%i", i), transform);
        made += 2;
        for (int k = 0; k < 10 && made < 100000; ++k, ++made)
            (new eNode(eString::format("n%i", k), group))->setBoundSphere(ePoint3(float(k), 0, 0), 1.0f);
    }
    EXPECT_EQ(countNodes(scene), 100000);
    std::string before = dumpOf(scene);
    eRef<eRefCounter> root = readArchive(archiveBytes(scene, eScene::NEWEST_VERSION));
    ASSERT_NE(sceneOf(root), nullptr);
    EXPECT_EQ(countNodes(sceneOf(root)), 100000);
    // A plain comparison, so that a failure does not print two dumps of a hundred thousand nodes.
    EXPECT_TRUE(dumpOf(sceneOf(root)) == before);
}

class SceneFileTest : public SceneArchiveTest {
protected:
    void SetUp() override {
        SceneArchiveTest::SetUp();
        installArchiveFileAccess();
    }
    // Archives are saved under this folder's path and then loaded by bare name.
    MediaFolder folder;
};

TEST_F(SceneFileTest, LoadXrefTakesThePivotAndKeepsTheCurrentScene) {
    eRef<eScene> current(new eScene());
    eRef<eNode> result;
    {
        eRef<eScene> level(new eScene());
        // This pivot comes first, so simply taking the first pivot in the file would fail the name
        // check below.
        new ePivot(eString("other"), level);
        ePivot* xref = new ePivot(eString("xref-pivot"), level);
        new eNode(eString("saddle"), xref);
        ASSERT_TRUE(saveObjectToArchive(folder.pathOf("xref.bin").c_str(), level, 177, false));
        level = nullptr;
        // Creating the level made it current and releasing it left no scene current, so the scene
        // to be kept must be set just before the load.
        eScene::setCurrent(current);
        result = eScene::loadXref("xref.bin");
    }
    ASSERT_TRUE(result);
    EXPECT_STREQ(result->getName().c_str(), "xref-pivot");
    EXPECT_EQ(result->getParent(), nullptr);
    // A parent still alive would hold a second reference; the only one left is the result's.
    EXPECT_EQ(result->refCount(), 1) << "the loaded root is gone";
    EXPECT_EQ(eScene::current(), current.get());

    eRef<eScene> plain(new eScene());
    // The file does hold a pivot, so being one is not enough to be taken.
    new ePivot(eString("not-an-actor"), plain);
    ASSERT_TRUE(saveObjectToArchive(folder.pathOf("plain.bin").c_str(), plain, 177, false));
    eScene::setCurrent(current);
    EXPECT_EQ(fatalMessage([&] { eScene::loadXref("plain.bin"); }),
              "eScene::loadXref(): Actor not found\nin file 'plain.bin'.");
    // The failed load must also leave the current scene as it was.
    EXPECT_EQ(eScene::current(), current.get());
}

TEST_F(SceneArchiveTest, VisibilityMasks) {
    eRef<eScene> scene(new eScene());
    eNode* nodes[9];
    // Nine nodes reach into the second mask byte. Different nodes are visible and enabled, so the
    // two modes cannot give the same mask.
    for (int i = 0; i < 9; ++i) {
        nodes[i] = new eNode(eString::format("v%i", i), scene);
        nodes[i]->setVisible(i == 0 || i == 8);
        nodes[i]->setEnabled(i == 3);
        scene->addVisGroup(nodes[i]);
    }
    std::uint8_t mask[eScene::VIS_MASK_BYTES];
    scene->setVisMode(1);
    scene->getVisMask(mask);
    // Node i is bit i % 8 of byte i / 8: node 0 sets bit 0 of the first byte and node 8 bit 0 of
    // the second.
    EXPECT_EQ(mask[0], 0x01);
    EXPECT_EQ(mask[1], 0x01);
    // The array was not initialised, so these zeros show that the whole mask is written.
    EXPECT_EQ(std::count(mask + 2, mask + eScene::VIS_MASK_BYTES, 0), eScene::VIS_MASK_BYTES - 2);
    scene->setVisMode(0);
    scene->getVisMask(mask);
    // Mode 0 reads the enabled state instead: only node 3 is enabled, which is 1 << 3.
    EXPECT_EQ(mask[0], 0x08);
    EXPECT_EQ(mask[1], 0x00);

    std::uint8_t zero[eScene::VIS_MASK_BYTES] = {};
    scene->applyVisMask(zero);
    EXPECT_TRUE(nodes[3]->isEnabled()) << "an all-zero mask changes nothing";

    // Both flags are set on every node first, so that a cleared one shows up below.
    for (eNode* n : nodes)
        n->setFlags(eNode::ENABLED | eNode::RESTART_ENABLED, true);
    // 0x05 has bits 0 and 2 set, so nodes 0 and 2 stay enabled and the rest lose both flags.
    std::uint8_t some[eScene::VIS_MASK_BYTES] = {0x05};
    scene->applyVisMask(some);
    for (int i = 0; i < 9; ++i) {
        bool kept = i == 0 || i == 2;
        EXPECT_EQ(nodes[i]->isEnabled(), kept) << i;
        EXPECT_EQ(nodes[i]->hasFlags(eNode::RESTART_ENABLED), kept) << i;
        EXPECT_TRUE(nodes[i]->isVisible() == (i == 0 || i == 8)) << "mode 0 leaves visibility " << i;
    }
    scene->setVisMode(1);
    std::uint8_t visible[eScene::VIS_MASK_BYTES] = {0x00, 0x01};
    scene->applyVisMask(visible);
    EXPECT_FALSE(nodes[0]->isVisible());
    EXPECT_TRUE(nodes[8]->isVisible());

    // Nine groups are there already; counting from 9 to 512 adds 504 more and makes 513, one over
    // the limit. The same node is added each time, so repeats count as well. The report comes from
    // getting the mask, not from adding.
    for (int i = 9; i <= eScene::MAX_VIS_GROUPS; ++i)
        scene->addVisGroup(nodes[0]);
    EXPECT_EQ(fatalMessage([&] { scene->getVisMask(mask); }),
              "Too many visibility nodes/groups - 513. (max 512).");
}

// A node with a unit box, not yet in any list.
eNode* boxedNode(const char* name) {
    eNode* node = new eNode(eString(name));
    const float bounds[6] = {-1, -1, -1, 1, 1, 1};
    node->setALBox(new eALBox(node, bounds));
    // Takes the box out of the lists, so that a later attachChild is what enters it.
    node->getALBox()->leave();
    return node;
}

TEST_F(SceneArchiveTest, BoxesBelowTheCurrentSceneTakeIdsAndGiveThemBack) {
    eRef<eScene> scene(new eScene());
    eGroup* group = new eGroup(eString("g"), scene);
    // These nodes have no parent yet, and the first must also outlive its detachment, so the test
    // holds references of its own.
    eRef<eNode> a(boxedNode("a"));
    eRef<eNode> b(boxedNode("b"));
    group->attachChild(a);
    group->attachChild(b);
    ASSERT_TRUE(a->getALBox()->isInLists());
    // Saved now because the box gives its id back when the node is detached, and the next box is
    // expected to take it.
    int idA = a->getALBox()->index();
    int idB = b->getALBox()->index();
    EXPECT_NE(idA, idB);
    EXPECT_EQ(scene->collisionMgr().boxAt(idB), b->getALBox());
    EXPECT_EQ(a->getALBox()->pairCell(b->getALBox()), eALBox::OVERLAP_ALL) << "the two boxes overlap";

    group->detachChild(a);
    EXPECT_FALSE(a->getALBox()->isInLists());
    eRef<eNode> c(boxedNode("c"));
    group->attachChild(c);
    EXPECT_EQ(c->getALBox()->index(), idA) << "a freed id is taken again";

    // Not current: attaching enters nothing.
    eScene::setCurrent(nullptr);
    eRef<eNode> d(boxedNode("d"));
    group->attachChild(d);
    EXPECT_FALSE(d->getALBox()->isInLists());
    // Detached before the scene becomes current again, so the archive below holds only b and c.
    group->detachChild(d);
    eScene::setCurrent(scene);

    eRef<eRefCounter> root = readArchive(archiveBytes(scene, eScene::NEWEST_VERSION));
    eScene* loaded = sceneOf(root);
    ASSERT_NE(loaded, nullptr);
    eGroup* loadedGroup = static_cast<eGroup*>(loaded->child(0));
    ASSERT_EQ(loadedGroup->childCount(), 2);
    for (int i = 0; i < 2; ++i) {
        eALBox* box = loadedGroup->child(i)->getALBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(loaded->collisionMgr().boxAt(box->index()), box) << i;
    }
    // Detaching the first node left b in front of c, and c took the freed id, so the children come
    // back with idB and then idA.
    EXPECT_EQ(loadedGroup->child(0)->getALBox()->index(), idB);
    EXPECT_EQ(loadedGroup->child(1)->getALBox()->index(), idA);
    EXPECT_EQ(loadedGroup->child(0)->getALBox()->pairCell(loadedGroup->child(1)->getALBox()),
              eALBox::OVERLAP_ALL)
        << "the pair cells come back";
    EXPECT_EQ(loaded->collisionMgr().tableSize(), loaded->collisionMgr().maxId() + 1)
        << "the id table takes its full size once the lists are whole";
}

TEST_F(SceneArchiveTest, AnIdBoundTheArchiveCannotHoldIsRefused) {
    [[maybe_unused]] LeaksIgnored leaksIgnored;
    eRef<eScene> scene(new eScene());
    // Twelve calls hand out ids 0 to 11, which leaves 12 as the next free one.
    for (int i = 0; i < 12; ++i)
        scene->collisionMgr().allocId(false);
    ASSERT_EQ(scene->collisionMgr().maxId(), 11);
    std::vector<std::uint8_t> bytes = archiveBytes(scene, eScene::NEWEST_VERSION);
    // The free stack [12], then the highest id.
    const std::int32_t words[3] = {1, 12, 11};
    auto at = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const std::uint8_t*>(words),
                          reinterpret_cast<const std::uint8_t*>(words) + sizeof words);
    ASSERT_NE(at, bytes.end());
    // Steps over the first two 4-byte words to reach the highest id.
    std::size_t maxIdAt = std::size_t(at - bytes.begin()) + 8;

    eRef<eRefCounter> root = readArchive(bytes);
    eScene* loaded = sceneOf(root);
    ASSERT_NE(loaded, nullptr);
    // The unchanged archive must load: a highest id of 11 gives a table of 12.
    EXPECT_EQ(loaded->collisionMgr().tableSize(), 12) << "a bound the archive holds is kept";

    // The second bound is the archive's own size in bytes, a far more modest number than an id
    // limit need be, and it must be refused too.
    for (std::int32_t bound : {std::int32_t(eCollisionMgr::MAX_ID), std::int32_t(bytes.size())}) {
        std::vector<std::uint8_t> changed = bytes;
        std::memcpy(&changed[maxIdAt], &bound, 4);
        std::string message = fatalMessage([&] { readArchive(changed); });
        EXPECT_EQ(
            message.rfind("<memory>: the collision manager's highest box id " + std::to_string(bound), 0), 0u)
            << message;
    }
}

TEST_F(SceneArchiveTest, DestroyingTheCurrentSceneLeavesNone) {
    eRef<eScene> first(new eScene());
    eRef<eScene> second(new eScene());
    EXPECT_EQ(eScene::current(), second.get());
    // Drops the only reference and so destroys the current scene. The first scene is still alive
    // but does not become current by itself.
    second = nullptr;
    EXPECT_EQ(eScene::current(), nullptr);
    eScene::setCurrent(first);
    EXPECT_STREQ(first->getName().c_str(), "$");
}

TEST_F(SceneArchiveTest, TheDumpStandsBetweenTwoRules) {
    eRef<eScene> scene(new eScene());
    new eNode(eString("leaf"), scene);
    std::string dump = dumpOf(scene);
    EXPECT_EQ(dump.rfind(std::string(66, '-') + "\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("+ Node[eNode]: \"leaf\""), std::string::npos) << dump;
    // The last 67 characters are the 66 signs of the closing rule and its line break.
    EXPECT_EQ(dump.substr(dump.size() - 67), std::string(66, '=') + "\n") << dump;
}

} // namespace
