/*
 * Exercises skinning from the blend arithmetic up to whole scenes. A skin turns its bones into a
 * palette of offset times bone transform, expressed in the parent's space, and either hands it to
 * a draw link that takes palettes or blends the bind pose into the current arrays on the CPU. An
 * inner modifier, when there is one, writes its positions first. Model skins take the same route
 * with the pose of the current instance in place of bone nodes. The draw link, the software switch
 * and the current instance are global, so the fixture resets them after each test.
 */
#include "engine/scene/core/group.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/nodes/current_model_instance.h"
#include "engine/scene/nodes/mesh_draw_link.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/skin_model_mod.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "lang/cloner.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Points are row vectors multiplied from the left, so the translation sits in the last row and a
// product of matrices applies its left factor first.
eMatrix4 translation(float x, float y, float z) {
    eMatrix4 m = eMatrix4::identity();
    m[3][0] = x;
    m[3][1] = y;
    m[3][2] = z;
    return m;
}

// A quarter turn about z: x goes to y.
eMatrix4 quarterTurn() {
    eMatrix4 m = eMatrix4::identity();
    m[0][0] = 0.0f;
    m[0][1] = 1.0f;
    m[1][0] = -1.0f;
    m[1][1] = 0.0f;
    return m;
}

void expectPoint(const ePoint4& p, float x, float y, float z, float w, const char* what) {
    // Coordinates pass through sums of products and get a tolerance, while w is set outright to 1
    // or 0 and must match exactly.
    EXPECT_NEAR(p.x, x, 1e-5f) << what;
    EXPECT_NEAR(p.y, y, 1e-5f) << what;
    EXPECT_NEAR(p.z, z, 1e-5f) << what;
    EXPECT_EQ(p.w, w) << what;
}

// A skinned set of one vertex per link record, sorted by link count, with the bind pose in
// skinPoints/skinNormals and empty current arrays.
eRef<eGeoSet> skinnedSet(const std::vector<ePhyVertex>& links, const std::vector<ePoint4>& bind) {
    eRef<eGeoSet> set(new eGeoSet);
    const int n = int(links.size());
    set->numVertices = n;
    set->physique = new eGeoArray<ePhyVertex>(n);
    set->skinPoints = new e3fXArray(n);
    // The current arrays are filled with -99 below, a value no expected result has, so a vertex
    // that was never written stands out.
    set->skinNormals = new e3fXArray(n);
    set->points[0] = new e3fXArray(n);
    set->normals[0] = new e3fXArray(n);
    for (int i = 0; i < n; ++i) {
        (*set->physique)[i] = links[i];
        (*set->skinPoints)[i] = bind[i];
        (*set->skinNormals)[i] = ePoint4(1.0f, 0.0f, 0.0f, 0.0f);
        (*set->points[0])[i] = ePoint4(-99.0f, -99.0f, -99.0f, -99.0f);
        (*set->normals[0])[i] = ePoint4(-99.0f, -99.0f, -99.0f, -99.0f);
        // Slot k counts the vertices with k + 1 links. The blend works through the vertices by
        // these counts, so the caller must pass records in ascending link count and with at least
        // one link each.
        ++set->influenceCounts[links[i].links - 1];
    }
    return set;
}

// Shifts the current positions by one along z, as a morph writes them before the skin blends.
class eLift : public eModifier {
public:
    eLift() = default;
    eLift(const eLift& source, eCloner& cloner) : eModifier(source, cloner) {}
    eObject* clone(eCloner& cloner) override { return new eLift(*this, cloner); }
    // Reads the bind pose and writes the current copy, so applying it twice still lifts by one and
    // not by two.
    void apply(eGeoSet* set) override {
        ++applied;
        e3fXArray& points = *set->points[set->currentCopy];
        for (int i = 0; i < points.count; ++i)
            points[i] = ePoint4((*set->skinPoints)[i].x, (*set->skinPoints)[i].y,
                                (*set->skinPoints)[i].z + 1.0f, 1.0f);
        for (int i = 0; i < set->normals[set->currentCopy]->count; ++i)
            (*set->normals[set->currentCopy])[i] = (*set->skinNormals)[i];
    }
    int applied = 0;
};

// A draw link that takes bone palettes, as the renderer's does while a context is up.
class CardLink : public eMeshDrawLink {
public:
    bool takesBonePalette() const override { return true; }
    void setBonePalette(eRefCounter*, const eMatrix4* palette, int count) override {
        // The matrices are copied, so a test can look at them after the skin's apply has returned.
        received.assign(palette, palette + count);
    }
    std::vector<eMatrix4> received;
};

class SkinningTest : public SceneTest {
protected:
    // The draw link and the current instance point at objects on a test's stack, so they must be
    // cleared before another test could use them.
    void TearDown() override {
        setMeshDrawLink(nullptr);
        setSoftwareSkinning(false);
        setCurrentModelInstance(nullptr);
        SceneTest::TearDown();
    }

    // root / parent (at x 10) / { bone (world x 13), mesh } with one bone whose offset is the
    // inverse of a bind pose at x 10 (so the bone has moved 3 along x since the bind pose).
    void buildRig() {
        root = new eGroup(eString("root"));
        parent = new eTransform(eString("parent"), root);
        parent->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(10.0f, 0.0f, 0.0f)));
        bone = new eTransform(eString("bone"), parent);
        // Set in world space, so the bone is at x 3 relative to its parent. The palette entry
        // becomes -10 + 13 - 10 = -7 along x, and the vertex bound at x 10 lands at 3.
        bone->setWorldSRP(eSRP(1.0f, eQuat::identity(), ePoint3(13.0f, 0.0f, 0.0f)));
        mesh = new eTriMesh(eString("skin"), parent, nullptr, -1, -1, -1, 1, 1, 1);
        mesh->setGeoSet(skinnedSet({{{0, 0, 0}, 1, {1.0f, 0, 0}}}, {ePoint4(10.0f, 1.0f, 0.0f, 1.0f)}));
        skin = new ePhyTriMesh(mesh);
        skin->addBone(bone, translation(-10.0f, 0.0f, 0.0f));
        mesh->setModifier(skin);
    }

    eRef<eGroup> root;
    // These pointers hold no references: the nodes live as long as the root's tree, and the skin
    // as long as the mesh keeps it as its modifier.
    eTransform* parent = nullptr;
    eTransform* bone = nullptr;
    eTriMesh* mesh = nullptr;
    ePhyTriMesh* skin = nullptr;
};

TEST_F(SkinningTest, BlendWeighsEachLinkAsStored) {
    // The bind position (1, 2, 2) goes to (3, 2, 2), (-2, 1, 2) and (1, 2, 6) under the three
    // matrices. With weights 0.25, 0.25 and 0.5 that sums to (0.75, 1.75, 4). For the single link
    // at 0.5 it is (1.5, 1, 1), and w is still 1 although the weights add up to only a half.
    const eMatrix4 palette[3] = {translation(2.0f, 0.0f, 0.0f), quarterTurn(), translation(0.0f, 0.0f, 4.0f)};
    struct Case {
        const char* what;
        ePhyVertex link;
        ePoint4 position;
        ePoint4 normal;
    } cases[] = {
        // The weight is not assumed to be 1 for a single link.
        {"one link, weight 0.5", {{0, 0, 0}, 1, {0.5f, 0, 0}}, {1.5f, 1.0f, 1.0f, 1.0f}, {0.5f, 0, 0, 0}},
        {"two links", {{0, 1, 0}, 2, {0.5f, 0.5f, 0}}, {0.5f, 1.5f, 2.0f, 1.0f}, {0.5f, 0.5f, 0, 0}},
        {"three links",
         {{0, 1, 2}, 3, {0.25f, 0.25f, 0.5f}},
         {0.75f, 1.75f, 4.0f, 1.0f},
         {0.75f, 0.25f, 0, 0}},
    };
    // The cases are listed by rising link count, which is the order the set requires.
    std::vector<ePhyVertex> links;
    std::vector<ePoint4> bind;
    for (const Case& c : cases) {
        links.push_back(c.link);
        bind.push_back(ePoint4(1.0f, 2.0f, 2.0f, 1.0f));
    }
    eRef<eGeoSet> set = skinnedSet(links, bind);
    // Blending uses only the set and the palette it is given, so this skin needs neither a mesh
    // nor bones.
    ePhyTriMesh skinning;
    skinning.blend(set, palette);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const Case& c = cases[i];
        expectPoint((*set->points[0])[i], c.position.x, c.position.y, c.position.z, 1.0f, c.what);
        // Normals take no translation and are not renormalised.
        expectPoint((*set->normals[0])[i], c.normal.x, c.normal.y, c.normal.z, 0.0f, c.what);
    }
    EXPECT_EQ((*set->skinPoints)[0].x, 1.0f) << "the bind pose is left alone";
}

// Link counts beyond the arrays blend only what every array holds.
TEST_F(SkinningTest, BlendStopsAtTheShortestArray) {
    eRef<eGeoSet> set = skinnedSet({{{0, 0, 0}, 1, {1.0f, 0, 0}}, {{0, 0, 0}, 1, {1.0f, 0, 0}}},
                                   {ePoint4(1, 0, 0, 1), ePoint4(2, 0, 0, 1)});
    // The counts now claim 2000 vertices while the bind arrays hold two and the output only one.
    // The blend has to be limited by the arrays, or it would run past their ends.
    set->influenceCounts[0] = 1000;
    set->influenceCounts[2] = 1000;
    set->points[0]->resize(1);
    const eMatrix4 palette[1] = {translation(1.0f, 0.0f, 0.0f)};
    ePhyTriMesh().blend(set, palette);
    expectPoint((*set->points[0])[0], 2.0f, 0.0f, 0.0f, 1.0f, "the one vertex there is");
}

TEST_F(SkinningTest, PaletteMapsTheBindPoseIntoTheParentTransformsSpace) {
    buildRig();
    skin->apply(mesh->getGeoSet());
    // Bind x 10 -> bone-local 0 -> world 13 -> parent space 3.
    expectPoint((*mesh->getGeoSet()->points[0])[0], 3.0f, 1.0f, 0.0f, 1.0f, "under a parent transform");

    // Without a parent transform the mesh skins in the space of the identity.
    eRef<eTriMesh> alone(new eTriMesh(eString("alone"), nullptr, nullptr, -1, -1, -1, 1, 1, 1));
    alone->setGeoSet(skinnedSet({{{0, 0, 0}, 1, {1.0f, 0, 0}}}, {ePoint4(10.0f, 1.0f, 0.0f, 1.0f)}));
    ePhyTriMesh* loose = new ePhyTriMesh(alone);
    loose->addBone(bone, translation(-10.0f, 0.0f, 0.0f));
    alone->setModifier(loose);
    // The bone has moved 3 since the bind pose and no parent position is taken off, so x is 10 + 3
    // = 13.
    loose->apply(alone->getGeoSet());
    expectPoint((*alone->getGeoSet()->points[0])[0], 13.0f, 1.0f, 0.0f, 1.0f, "in world space");
}

// An inner morph runs first and the skin blends what it wrote, not the bind pose.
TEST_F(SkinningTest, InnerMorphIsSkinnedFromTheMorphedPositions) {
    buildRig();
    eRef<eLift> lift(new eLift);
    skin->setInner(lift);
    // The lift raises z from 0 to 1 and the palette then moves x from 10 to 3. Starting from the
    // bind pose instead would lose the raised z.
    skin->apply(mesh->getGeoSet());
    EXPECT_EQ(lift->applied, 1);
    expectPoint((*mesh->getGeoSet()->points[0])[0], 3.0f, 1.0f, 1.0f, 1.0f, "lifted, then skinned");
}

TEST_F(SkinningTest, TheCardTakesThePaletteUnlessSoftwareSkinningIsOn) {
    buildRig();
    CardLink card;
    setMeshDrawLink(&card);
    skin->apply(mesh->getGeoSet());
    ASSERT_EQ(card.received.size(), 1u);
    // The palette already includes the step into the parent's space: the offset -10, the bone at
    // 13 and the parent at 10 give -7.
    EXPECT_TRUE(card.received[0].equals(translation(-7.0f, 0.0f, 0.0f), 1e-5f, 1e-5f));
    EXPECT_EQ((*mesh->getGeoSet()->points[0])[0].x, -99.0f) << "nothing blended on the CPU";

    // Emptied so that anything found after the second apply must have been sent by it.
    card.received.clear();
    setSoftwareSkinning(true);
    skin->apply(mesh->getGeoSet());
    EXPECT_TRUE(card.received.empty());
    EXPECT_NEAR((*mesh->getGeoSet()->points[0])[0].x, 3.0f, 1e-5f);
}

TEST_F(SkinningTest, BoneLimitsAreFatal) {
    buildRig();
    // Counts from 1 because the rig already has one bone; the total is 61, one more than a palette
    // handed to the card may have.
    for (int i = 1; i < 61; ++i)
        skin->addBone(bone, eMatrix4::identity());
    CardLink card;
    setMeshDrawLink(&card);
    EXPECT_EQ(fatalMessage([&] { skin->apply(mesh->getGeoSet()); }),
              "skin: 61 bones are more than the 60 of the skinned-mesh palette");
    // The limit is checked before the palette is handed over, so the card never gets a partial
    // one.
    EXPECT_TRUE(card.received.empty());
    setSoftwareSkinning(true);
    // The limit of 60 belongs to the card alone; the same 61 bones blend on the CPU without
    // complaint.
    skin->apply(mesh->getGeoSet());

    for (int i = 61; i < ePhyTriMesh::MAX_BONES; ++i)
        skin->addBone(bone, eMatrix4::identity());
    // The skin is now full at 128, and the message counts the bone that was refused.
    EXPECT_EQ(fatalMessage([&] { skin->addBone(bone, eMatrix4::identity()); }),
              "skin: too many matrices 129 [max 128]");
}

// Writes bones past the limit, as a damaged or foreign archive holds them.
class OverfullSkin : public ePhyTriMesh {
public:
    using ePhyTriMesh::ePhyTriMesh;
    // Pushes straight into the bone array, past the check in addBone; a skin with more than 128
    // bones could not be built otherwise.
    void stuff(eTransform* node, int count) {
        for (int i = 0; i < count; ++i)
            _bones.push(ePhyBone{node, eMatrix4::identity()});
    }
};

TEST_F(SkinningTest, ArchiveKeepsBonesOwnerAndInner) {
    buildRig();
    // Not an ancestor of the mesh: that would hold the mesh through its own skin.
    eTransform* second = new eTransform(eString("second"), root);
    skin->addBone(second, quarterTurn());
    // The inner modifier is itself a skin, so the archive has to restore a modifier nested in
    // another of the same type.
    skin->setInner(new ePhyTriMesh);
    eRef<eRefCounter> read = readArchive(archiveBytes(root, 177));
    auto* loaded = static_cast<eGroup*>(read.get());
    auto* loadedMesh = static_cast<eTriMesh*>(loaded->findNode(eString("skin")));
    ASSERT_TRUE(loadedMesh && loadedMesh->isSkinned());
    auto* loadedSkin = static_cast<ePhyTriMesh*>(loadedMesh->getModifier());
    EXPECT_EQ(loadedSkin->getOwner(), loadedMesh);
    ASSERT_EQ(loadedSkin->getBones().count(), 2);
    // Bone order has to survive the archive, because vertex links refer to bones by index.
    EXPECT_EQ(loadedSkin->findBoneIndexByName("bone"), 0);
    // The lookup uses the node read from the archive, which shows that the bone refers to the
    // loaded tree rather than to a separate copy.
    EXPECT_EQ(loadedSkin->findBone(loaded->findNode(eString("second"))), 1);
    EXPECT_EQ(loadedSkin->findBoneByName("Bone"), nullptr) << "names match with case";
    EXPECT_TRUE(loadedSkin->getBones()[1].offset == quarterTurn());
    ASSERT_TRUE(loadedSkin->getInner());
    EXPECT_TRUE(loadedSkin->getInner()->isKindOf(&ePhyTriMesh::typeInfo));
}

TEST_F(SkinningTest, ArchiveBeforeVersion123HasNoInnerModifier) {
    eRef<ePhyTriMesh> alone(new ePhyTriMesh);
    alone->setInner(new ePhyTriMesh);
    // The same object is written in both formats: at 122 the inner modifier is left out and reads
    // back as null, and at 123 it is kept.
    eRef<eRefCounter> read = readArchive(archiveBytes(alone, 122), 100);
    EXPECT_FALSE(static_cast<ePhyTriMesh*>(read.get())->getInner());
    read = readArchive(archiveBytes(alone, 123), 100);
    EXPECT_TRUE(static_cast<ePhyTriMesh*>(read.get())->getInner());
}

TEST_F(SkinningTest, ReadingMoreThan128BonesIsFatal) {
    buildRig();
    eRef<OverfullSkin> overfull(new OverfullSkin(mesh));
    overfull->stuff(bone, 129);
    // This replaces the rig's own skin, so the fixture's skin pointer must not be used from here
    // on.
    mesh->setModifier(overfull);
    std::vector<std::uint8_t> bytes = archiveBytes(root, 177);
    // The read is cut off part way, so objects already created may never be released.
    [[maybe_unused]] LeaksIgnored leaks;
    EXPECT_EQ(fatalMessage([&] { readArchive(bytes); }), "skin: too many matrices 129 [max 128]");
}

TEST_F(SkinningTest, CloneTakesTheClonedBonesAndOwner) {
    buildRig();
    skin->setInner(new eLift);
    eCloner cloner;
    // Cloning from the root takes bones and mesh through one cloner, which lets the copied skin
    // point at the copied bone instead of the original.
    eRef<eGroup> copy(static_cast<eGroup*>(cloner.clone(root.get())));
    auto* copyMesh = static_cast<eTriMesh*>(copy->findNode(eString("skin")));
    auto* copySkin = static_cast<ePhyTriMesh*>(copyMesh->getModifier());
    ASSERT_NE(copySkin, skin);
    EXPECT_EQ(copySkin->getOwner(), copyMesh);
    EXPECT_EQ(copySkin->getBones()[0].node.get(), copy->findNode(eString("bone")));
    EXPECT_TRUE(copySkin->getBones()[0].offset == skin->getBones()[0].offset);
    // The inner modifier is cloned as well and not shared, so the lift's own clone method has to
    // work.
    EXPECT_TRUE(copySkin->getInner() && copySkin->getInner() != skin->getInner());
    EXPECT_EQ(copyMesh->getGeoSet(), mesh->getGeoSet()) << "skinning shares the set";
}

TEST_F(SkinningTest, UnrefPhysiqueBonesClearsEveryMeshsBones) {
    buildRig();
    // The bone is also held by its parent, so the test looks for a drop of one, the skin's
    // reference, and not for zero.
    const int before = bone->refCount();
    ePhyTriMesh::unrefPhysiqueBones(root);
    EXPECT_EQ(skin->getBones().count(), 0);
    EXPECT_EQ(bone->refCount(), before - 1);
}

// A mesh hanging below its own bone: the pivot's end lets the bones go, so nothing is kept alive.
TEST_F(SkinningTest, APivotFreesAMeshSkinnedToABoneAboveIt) {
    // Compared against a starting count, so meshes that are alive elsewhere do not matter.
    const std::int32_t meshes = eTriMesh::liveCount();
    {
        eRef<ePivot> pivot(new ePivot(eString("actor")));
        eTransform* bone = new eTransform(eString("bone"), pivot);
        eTriMesh* hanging = new eTriMesh(eString("hanging"), bone, nullptr, -1, -1, -1, 1, 1, 1);
        ePhyTriMesh* hangingSkin = new ePhyTriMesh(hanging);
        // Closes a ring of references: the bone holds the mesh as its child, the mesh holds the
        // skin, and the skin holds the bone. Reference counts alone would never free it.
        hangingSkin->addBone(bone, eMatrix4::identity());
        hanging->setModifier(hangingSkin);
        EXPECT_EQ(eTriMesh::liveCount(), meshes + 1);
    }
    EXPECT_EQ(eTriMesh::liveCount(), meshes);
}

TEST_F(SkinningTest, SortLinksOrdersBonesWithTheirWeights) {
    // Only the links in use are put in ascending bone order, and each weight moves with its bone.
    // In the second case two links are used, so 9 and 3 change places while the 1 in the third
    // slot stays there, although it is the smallest.
    struct Case {
        ePhyVertex in;
        ePhyVertex out;
    } cases[] = {
        {{{7, 2, 5}, 3, {0.1f, 0.2f, 0.7f}}, {{2, 5, 7}, 3, {0.2f, 0.7f, 0.1f}}},
        {{{9, 3, 1}, 2, {0.6f, 0.4f, 0.0f}}, {{3, 9, 1}, 2, {0.4f, 0.6f, 0.0f}}},
        {{{4, 0, 0}, 1, {1.0f, 0.0f, 0.0f}}, {{4, 0, 0}, 1, {1.0f, 0.0f, 0.0f}}},
    };
    for (Case& c : cases) {
        ePhyTriMesh::sortLinks(c.in);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(c.in.bone[k], c.out.bone[k]);
            EXPECT_EQ(c.in.weight[k], c.out.weight[k]);
        }
    }
}

// Two instances of one model drawn in turn: each draw blends its own pose.
TEST_F(SkinningTest, ModelSkinTakesThePoseOfTheInstanceBeingDrawn) {
    eRef<eGeoSet> set = skinnedSet({{{0, 0, 0}, 1, {1.0f, 0, 0}}, {{1, 0, 0}, 1, {1.0f, 0, 0}}},
                                   {ePoint4(1, 0, 0, 1), ePoint4(0, 1, 0, 1)});
    eRef<eSkinModelMod> model(new eSkinModelMod);
    // A model bone names an entry of the instance's pose instead of a node, so bone 0 follows
    // xform 2 and bone 1 follows xform 0.
    model->addModelBone(2, translation(-1.0f, 0.0f, 0.0f));
    model->addModelBone(0, eMatrix4::identity());

    model->apply(set);
    EXPECT_EQ((*set->points[0])[0].x, -99.0f) << "outside an instance draw nothing is blended";

    const eMatrix4 firstPose[3] = {translation(0, 0, 5), eMatrix4::identity(), translation(7, 0, 0)};
    const eMatrix4 secondPose[3] = {quarterTurn(), eMatrix4::identity(), translation(0, 9, 0)};
    // The pose is a pointer and a count over the array above, which has to stay alive while the
    // instance is current.
    const eModelInstancePose first{firstPose, 3};
    const eModelInstancePose second{secondPose, 3};
    setCurrentModelInstance(&first);
    model->apply(set);
    // Vertex 0 is at x 1; the offset takes it to 0 and xform 2 then moves it to 7.
    expectPoint((*set->points[0])[0], 7.0f, 0.0f, 0.0f, 1.0f, "first instance, bone on xform 2");
    expectPoint((*set->points[0])[1], 0.0f, 1.0f, 5.0f, 1.0f, "first instance, bone on xform 0");
    setCurrentModelInstance(&second);
    model->apply(set);
    expectPoint((*set->points[0])[0], 0.0f, 9.0f, 0.0f, 1.0f, "second instance, bone on xform 2");
    // Vertex 1 is at y 1, and the quarter turn sends y to -x, hence (-1, 0, 0).
    expectPoint((*set->points[0])[1], -1.0f, 0.0f, 0.0f, 1.0f, "second instance, bone on xform 0");

    // A card that takes palettes gets the instance's palette and the vertices stay as they were,
    // unless skinning is in software.
    CardLink card;
    setMeshDrawLink(&card);
    setCurrentModelInstance(&first);
    model->apply(set);
    ASSERT_EQ(card.received.size(), 2u);
    // The offset of -1 followed by the xform's 7 gives 6, with no parent space involved.
    EXPECT_EQ(card.received[0][3][0], 6.0f) << "bone offset, then the instance's xform 2";
    EXPECT_EQ(card.received[1][3][2], 5.0f);
    expectPoint((*set->points[0])[0], 0.0f, 9.0f, 0.0f, 1.0f, "left by the second instance's blend");
    card.received.clear();
    setSoftwareSkinning(true);
    model->apply(set);
    EXPECT_TRUE(card.received.empty());
    expectPoint((*set->points[0])[0], 7.0f, 0.0f, 0.0f, 1.0f, "blended in software");

    // An instance with two xforms has entries 0 and 1 only, so bone 0, which names 2, must stop
    // the apply instead of reading past the pose.
    const eModelInstancePose small{firstPose, 2};
    setCurrentModelInstance(&small);
    EXPECT_EQ(fatalMessage([&] { model->apply(set); }),
              "eSkinModelMod: bone 0 names xform 2 of an instance with 2");
}

TEST_F(SkinningTest, ModelSkinRunsTheSourcesInnerModifierFirst) {
    buildRig();
    eRef<eLift> lift(new eLift);
    skin->setInner(lift);
    // Built from an existing skin, it takes over the inner modifier but neither the owner nor the
    // bones, so those have to be added by xform index.
    eRef<eSkinModelMod> model(new eSkinModelMod(*skin));
    EXPECT_EQ(model->getInner(), lift.get());
    EXPECT_FALSE(model->getOwner());
    EXPECT_EQ(model->getBones().count(), 0);
    model->addModelBone(0, eMatrix4::identity());
    const eMatrix4 pose[1] = {translation(1, 0, 0)};
    const eModelInstancePose instance{pose, 1};
    setCurrentModelInstance(&instance);
    model->apply(mesh->getGeoSet());
    EXPECT_EQ(lift->applied, 1);
    // The vertex goes from x 10 to 11 by the pose alone; the rig's parent at x 10 plays no part.
    expectPoint((*mesh->getGeoSet()->points[0])[0], 11.0f, 1.0f, 1.0f, 1.0f, "lifted, then posed");
}

} // namespace
