/*
 * Tests the life of an eWSGroup: createWSGroups moves suitable static meshes into groups, drawing
 * a group registers it, collectWSMeshes sorts the meshes of registered groups into one list per
 * pass, and the controllers draw those lists. The registrations and lists are shared by the whole
 * process and are cleared in TearDown. Further cases cover removal, sort keys, buffer limits,
 * archives and groups destroyed while still registered. The order create, draw, collect matters: a
 * collection finds only groups that were drawn since the last one.
 */
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/material_device.h"
#include "engine/scene/core/pivot.h"
#include "engine/scene/core/scene.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/core/transform.h"
#include "engine/scene/geometry/tests/geo_set_builders.h"
#include "engine/scene/loading/ws_group_build.h"
#include "engine/scene/nodes/environment.h"
#include "engine/scene/nodes/light.h"
#include "engine/scene/nodes/phy_tri_mesh.h"
#include "engine/scene/nodes/recording_draw.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "engine/scene/nodes/ws_group.h"
#include "platform/debug_keys.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Gives every uploaded bitmap a device texture of its own (a token), so upload numbers are handed
// out as on screen.
class TokenDevice : public eMaterialDevice {
public:
    void uploadBitmap(eBitmap& bitmap) override {
        // The handle is the address of the one member below and the same for each bitmap, so it
        // must not be used as a real texture. Upload numbers, not handles, tell the bitmaps apart.
        bitmap.attachTexture(reinterpret_cast<eGfxTexture*>(&token));
    }
    void releaseBitmap(eBitmap& bitmap) override { bitmap.attachTexture(nullptr); }

private:
    int token = 0;
};

eRef<eGeoSet> triangle() {
    eRef<eGeoSet> set(new eGeoSet());
    set->flags = eGeoSet::POSITIONS;
    set->numVertices = 3;
    set->points[0] = pointArray({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    set->indices = ushortArray({0, 1, 2});
    return set;
}

class WSGroupTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // Has to be in place before any material is made, because material() uploads its bitmap at
        // once.
        setMaterialDevice(&device);
        scene = new eScene();
        env = new eEnvironment();
        env->setName(eString("global_env"));
        scene->attachChild(env);
    }
    void TearDown() override {
        // The shared buffers are emptied while the meshes they refer to still exist. The device
        // goes last, after the scene has let go of its bitmaps.
        clearWSBuffers();
        env = nullptr;
        scene = nullptr;
        setMaterialDevice(nullptr);
        SceneTest::TearDown();
    }

    // A material of its own name on an uploaded bitmap; unlit unless told.
    eRef<eMaterial> material(const char* name, std::uint32_t flags = 0, bool lit = false) {
        eRef<eMaterial> made(new eMaterial());
        made->setName(eString(name));
        eRef<eBitmap> bitmap(new eBitmap(2, 2, eBitmap::RGBA8));
        // The upload gives the bitmap its number, which the sort key is built from.
        bitmap->upload();
        made->layers.push(eRef<eTexture>(new eTexture(bitmap)));
        made->flags = flags;
        made->materialState = new eMaterialState();
        // Grouping takes unlit meshes, so a mesh made with the defaults is a candidate and a case
        // has to ask for a lit one.
        made->materialState->setA3D(lit);
        return made;
    }
    eTriMesh* mesh(eGroup* parent, const char* name, eMaterial* withMaterial) {
        auto* made = new eTriMesh(eString(name), parent, withMaterial, -1, -1, -1, 1, 1, 1);
        made->geoSet = triangle();
        return made;
    }
    // The material is named after the mesh, so the recorded draw text "material opaque pass 0"
    // also tells which mesh was drawn.
    eTriMesh* mesh(eGroup* parent, const char* name) { return mesh(parent, name, material(name)); }

    static Names childNames(const eGroup* group) {
        Names names;
        for (int i = 0; i < group->childCount(); ++i)
            names.emplace_back(group->child(i)->getName().c_str());
        return names;
    }
    // List 0 holds the meshes of the first pass and list 1 those of the second.
    static Names listNames(int list) {
        Names names;
        for (int i = 0; i < wsMeshCount(list); ++i)
            names.emplace_back(wsMeshes(list)[i].mesh->getName().c_str());
        return names;
    }
    // An unchecked cast: the caller must know that the node is a group.
    static eGroup* group(eNode* node) { return static_cast<eGroup*>(node); }

    TokenDevice device;
    eRef<eScene> scene;
    eRef<eEnvironment> env;
};

// Eight meshes, four of which move: "a", "b", "alpha 0.999" and "c". The others stay for one
// reason each: a lit material, an '@' in the name, an alpha too far below 1, and a skinning
// modifier.
TEST_F(WSGroupTest, StaticUnlitMeshesOfPlainGroupsMoveIntoANewGroupInTheirOrder) {
    mesh(env, "a");
    mesh(env, "lit", material("lit", 0, true));
    mesh(env, "b");
    mesh(env, "name@anchor");
    // The two alphas lie on either side of the limit: 0.999 still counts as opaque for a mesh,
    // 0.99 doesn't.
    mesh(env, "alpha 0.999")->setAlpha(0.999f);
    mesh(env, "alpha 0.99")->setAlpha(0.99f);
    eTriMesh* skinned = mesh(env, "skinned");
    skinned->setModifier(new ePhyTriMesh());
    mesh(env, "c");

    std::string printed = stdoutOf([&] { createWSGroups(scene); });

    EXPECT_EQ(printed,
              "INFO: building eWSGroup(s)...\ncreateWSGroups: _numWSGroups: 1, _numMeshesReattched: 4\n");
    EXPECT_EQ(childNames(env), (Names{"lit", "name@anchor", "alpha 0.99", "skinned", "#ws"}));
    // Four of the eight meshes stayed, at 0 to 3, and the new group is appended behind them.
    eNode* made = env->child(4);
    ASSERT_TRUE(made->isKindOf(&eWSGroup::typeInfo));
    EXPECT_EQ(childNames(group(made)), (Names{"a", "b", "alpha 0.999", "c"}));
    EXPECT_EQ(made->getFlags() & eNode::DRAW_PASSES, eNode::DRAW_PASS_1);
    EXPECT_EQ(eWSGroup::liveCount(), 1);

    // Once groups exist the level is not built again.
    mesh(env, "late");
    EXPECT_EQ(stdoutOf([&] { createWSGroups(scene); }), "");
    EXPECT_EQ(env->findChild(eString("late"))->getParent(), env.get());
}

// Which subtrees are left alone: each case's mesh stays where it is.
TEST_F(WSGroupTest, MeshesBelowTransformsFadedGroupsAndLocallyLitEnvironmentsStay) {
    struct Case {
        const char* name;
        eRef<eGroup> holder;
        eRef<eGroup> inner;
    };
    std::vector<Case> cases;
    // Hangs the holder below the environment and puts a groupable mesh into inner, which is the
    // holder itself in the last three cases. The references in the vector keep both groups alive
    // for the checks.
    auto add = [&](const char* name, eGroup* holder, eGroup* inner) {
        env->attachChild(holder);
        if (inner != holder)
            holder->attachChild(inner);
        mesh(inner, name);
        cases.push_back({name, holder, inner});
    };
    eRef<eGroup> deep(new eGroup());
    add("below a transform, in a plain group", new eTransform(), deep);
    eRef<eGroup> pivoted(new eGroup());
    add("below a pivot", new ePivot(), pivoted);
    eRef<eGroup> faded(new eGroup());
    // The same alpha that a mesh may have and still be grouped is enough to keep a group's meshes
    // where they are.
    faded->setAlpha(0.999f);
    add("in a faded group", faded, faded);
    eRef<eEnvironment> foggy(new eEnvironment());
    // The fog matters because this environment lies below another group; the next test shows that
    // one directly under the scene is grouped in spite of it.
    foggy->setFlags(eEnvironment::FOG_ON, true);
    add("in a fogged environment below a group", foggy, foggy);
    eRef<eEnvironment> pointLit(new eEnvironment());
    pointLit->addLight(eRef<eOmniLight>(new eOmniLight()));
    add("in an environment with a point light", pointLit, pointLit);

    stdoutOf([&] { createWSGroups(scene); });

    for (const Case& c : cases) {
        // Searching from inner, not from the root, tells whether the mesh is still in its own
        // group.
        eNode* found = c.inner->findChild(eString(c.name));
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(found->getParent(), c.inner.get()) << c.name;
    }
    EXPECT_EQ(eWSGroup::liveCount(), 0);
}

TEST_F(WSGroupTest, AFoggedEnvironmentDirectlyUnderTheSceneIsGrouped) {
    env->setFlags(eEnvironment::FOG_ON, true);
    mesh(env, "a");
    stdoutOf([&] { createWSGroups(scene); });
    EXPECT_EQ(childNames(env), (Names{"#ws"}));
}

TEST_F(WSGroupTest, RemovingPutsPlainGroupsInTheirPlaceWithTheSameMeshes) {
    mesh(env, "lit", material("lit", 0, true));
    mesh(env, "a");
    mesh(env, "b");
    stdoutOf([&] { createWSGroups(scene); });
    // Added behind the group, so that a replacement appended at the end instead of put in the
    // group's place would change the order.
    mesh(env, "after");
    ASSERT_EQ(childNames(env), (Names{"lit", "#ws", "after"}));

    removeWSGroups(scene);

    EXPECT_EQ(childNames(env), (Names{"lit", "#removed ws", "after"}));
    EXPECT_FALSE(env->child(1)->isKindOf(&eWSGroup::typeInfo));
    EXPECT_EQ(childNames(group(env->child(1))), (Names{"a", "b"}));
    EXPECT_EQ(eWSGroup::liveCount(), 0);
}

TEST_F(WSGroupTest, ControllersGoFirstAndBeforeTheShadowManager) {
    eRef<eNode> shadows(new eNode(eString("$ShadowManager"), env));
    mesh(env, "lit", material("lit", 0, true));
    // insertWSGroupCtrls takes no scene and works on the current one.
    eScene::setCurrent(scene);
    // With no group in existence this call adds nothing, as the unchanged names show.
    insertWSGroupCtrls();
    EXPECT_EQ(childNames(env), (Names{"$ShadowManager", "lit"}));

    mesh(env, "a");
    stdoutOf([&] { createWSGroups(scene); });
    insertWSGroupCtrls();

    // Two controllers, the shadow manager, the lit mesh and the new group.
    ASSERT_EQ(env->childCount(), 5);
    EXPECT_TRUE(env->child(0)->isKindOf(&eWSGroupCtrl::typeInfo));
    // UPDATE is part of the mask but not of the expected value, so the check also proves that the
    // controller takes no updates. The pass-2 controller comes before the pass-1 one.
    EXPECT_EQ(env->child(0)->getFlags() & (eNode::DRAW_PASSES | eNode::DRAW_PASS_ANY | eNode::UPDATE),
              eNode::DRAW_PASS_2 | eNode::DRAW_PASS_ANY);
    EXPECT_TRUE(env->child(1)->isKindOf(&eWSGroupCtrl::typeInfo));
    EXPECT_EQ(env->child(1)->getFlags() & (eNode::DRAW_PASSES | eNode::DRAW_PASS_ANY | eNode::UPDATE),
              eNode::DRAW_PASS_1 | eNode::DRAW_PASS_ANY);
    EXPECT_EQ(env->child(2)->getName(), "$ShadowManager");
}

// Layout of the key: bit 30 is set for anything but water, bits 17 to 29 hold tag A, bits 4 to 16
// tag B, bit 2 the alpha test, and bits 0 and 1 the blend mode. With tags 5 and 6 the two-layer
// case would give 0x40000000 + 0xA0000 + 0x60 + 4 + 2 = 0x400A0066.
TEST_F(WSGroupTest, SortKeys) {
    eRef<eMaterial> none(new eMaterial());
    eRef<eMaterial> one = material("one");
    // A tag is the low 13 bits of the upload number, which exactly fills its field in the key;
    // higher numbers wrap around.
    std::uint32_t tagOne = one->layers[0]->bitmap->getUploadNumber() & 0x1FFF;
    eRef<eMaterial> two = material("two", eMaterial::ALPHA_TEST | (eMaterial::TM_ADDITIVE << 1));
    eRef<eBitmap> second(new eBitmap(2, 2, eBitmap::RGBA8));
    second->upload();
    two->layers.push(eRef<eTexture>(new eTexture(second)));
    std::uint32_t tagA = two->layers[0]->bitmap->getUploadNumber() & 0x1FFF;
    std::uint32_t tagB = second->getUploadNumber() & 0x1FFF;
    eRef<eMaterial> water = material("water", eMaterial::TM_BLEND << 1);
    // Water leaves bit 30 clear, so its keys are smaller than all others and sort to the front.
    water->surface.kind |= eSurfaceMaterial::WATER;
    std::uint32_t tagWater = water->layers[0]->bitmap->getUploadNumber() & 0x1FFF;
    // Without an upload the number is 0, so the key holds no tag, just bit 30 and the blend mode
    // 3.
    eRef<eMaterial> notUploaded(new eMaterial(new eBitmap(2, 2, eBitmap::RGBA8)));
    notUploaded->flags = eMaterial::TM_MULTIPLY << 1;

    struct Case {
        const char* what;
        eMaterial* material;
        std::uint32_t key;
    };
    const Case cases[] = {
        {"no layers", none, 1u << 30},
        {"one layer: its tag in B", one, 1u << 30 | tagOne << 4},
        {"two layers, alpha test, additive", two, 1u << 30 | tagA << 17 | tagB << 4 | 0x4 | 2},
        {"water, blended", water, tagWater << 4 | 1},
        {"a bitmap never uploaded", notUploaded, 1u << 30 | 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wsSortKey(c.material), c.key) << c.what;
    // Were the tags equal, the two-layer case could not tell swapped fields apart.
    EXPECT_NE(tagA, tagB);
}

TEST_F(WSGroupTest, UploadNumbersFollowTheUploadOrderAndSurviveAReset) {
    eRef<eBitmap> first(new eBitmap(2, 2, eBitmap::RGBA8));
    eRef<eBitmap> second(new eBitmap(2, 2, eBitmap::RGBA8));
    EXPECT_EQ(first->getUploadNumber(), 0u);
    // Uploaded in the reverse of the order they were made in, so the numbers must follow the
    // uploads.
    second->upload();
    first->upload();
    std::uint32_t number = first->getUploadNumber();
    EXPECT_EQ(number, second->getUploadNumber() + 1);
    // A device reset takes the texture away but not the number, so sort keys stay the same after
    // the next upload.
    first->releaseTexture();
    first->upload();
    EXPECT_EQ(first->getUploadNumber(), number);
}

// Water first, then by textures and blend state; equal keys in the tree's order; pass-2 meshes
// (those without the pass-1 bit) in the second list, meshes with both pass bits in the first.
TEST_F(WSGroupTest, CollectedListsAreSortedByKeyAndSplitByPass) {
    // Made in this order, so their texture numbers rise in it.
    eRef<eMaterial> first = material("first made");
    eRef<eMaterial> shared = material("shared");
    eRef<eMaterial> blended = material("glass", eMaterial::TM_BLEND << 1);
    eRef<eMaterial> water = material("water", eMaterial::TM_BLEND << 1);
    water->surface.kind |= eSurfaceMaterial::WATER;
    mesh(env, "shared 1", shared);
    mesh(env, "glass", blended);
    mesh(env, "water", water);
    mesh(env, "first made", first);
    mesh(env, "shared 2", shared);
    // Adds the second bit to the first, and the pass-1 bit decides: the mesh goes into list 0.
    mesh(env, "both passes", shared)->setFlags(eNode::DRAW_PASS_2, true);
    // Replaces both pass bits instead of adding one, which leaves pass 2 alone.
    mesh(env, "second pass only", shared)->setDrawPassFlags(eNode::DRAW_PASS_2);
    mesh(env, "hidden", shared)->setFlags(eTriMesh::HIDDEN_BY_MATERIAL, true);
    mesh(env, "invisible", shared)->setVisible(false);
    mesh(env, "shared 3", shared);
    stdoutOf([&] { createWSGroups(scene); });
    auto* made = static_cast<eWSGroup*>(env->child(0));

    eRecordingDraw context;
    // A group wholly inside the view needs no test of its single meshes.
    context.cullState = eSceneDraw::INSIDE;
    // Drawing the group just registers it; its meshes reach the lists in collectWSMeshes, which
    // empties the registrations again.
    made->draw(context);
    ASSERT_EQ(registeredWSGroupCount(), 1);
    collectWSMeshes(context);

    EXPECT_EQ(registeredWSGroupCount(), 0);
    // "first made" has the lowest upload number and leads although it was added fourth. The other
    // four share one key and keep the tree's order. The hidden and the invisible mesh are in
    // neither list.
    EXPECT_EQ(listNames(0), (Names{"first made", "shared 1", "shared 2", "both passes", "shared 3"}));
    // Water leads because bit 30 is clear in its key. The opaque mesh uses the second texture made
    // and "glass" the third, so the smaller tag comes first.
    EXPECT_EQ(listNames(1), (Names{"water", "second pass only", "glass"}));
}

// Groups lying across the view test each mesh: the sphere first, then the box.
TEST_F(WSGroupTest, AGroupCrossingTheViewCollectsOnlyMeshesInView) {
    eTriMesh* near = mesh(env, "near");
    eTriMesh* far = mesh(env, "far");
    stdoutOf([&] { createWSGroups(scene); });
    // Set after grouping, so that these spheres are what the collection tests.
    near->setBoundSphere(ePoint3(0, 0, 5), 1.0f);
    far->setBoundSphere(ePoint3(0, 0, 500), 1.0f);
    auto* made = static_cast<eWSGroup*>(env->child(0));

    eRecordingDraw context;
    // A box from z 0 to 100 around the z axis, seen from the origin.
    const ePlane frustum[6] = {{{1, 0, 0}, 10},  {{-1, 0, 0}, 10}, {{0, 1, 0}, 10},
                               {{0, -1, 0}, 10}, {{0, 0, 1}, 0},   {{0, 0, -1}, 100}};
    // A point is inside a plane when normal · point + distance is not negative. For the far plane,
    // z = 5 gives 95, while z = 500 gives -400, far beyond the sphere's radius of 1.
    context.setViewPlanes(frustum, frustum);
    context.cullState = eSceneDraw::CROSSING;
    made->draw(context);
    collectWSMeshes(context);
    EXPECT_EQ(listNames(0), (Names{"near"}));
    // The collection must leave the context's cull state as it found it, or whatever is drawn next
    // would be culled wrongly.
    EXPECT_EQ(context.cullState, eSceneDraw::CROSSING);
}

TEST_F(WSGroupTest, ControllersDrawTheListsInTheirPasses) {
    mesh(env, "opaque");
    mesh(env, "glass", material("glass", eMaterial::TM_BLEND << 1));
    stdoutOf([&] { createWSGroups(scene); });
    eScene::setCurrent(scene);
    insertWSGroupCtrls();

    eRecordingDraw context;
    context.cullState = eSceneDraw::INSIDE;
    context.drawPassMask = eNode::DRAW_PASS_1;
    env->draw(context);
    std::string pass1 = context.text();
    EXPECT_NE(pass1.find("material opaque pass 0"), std::string::npos) << pass1;
    EXPECT_EQ(pass1.find("material glass"), std::string::npos) << pass1;
    // The first pass has already collected both lists: the glass mesh waits here for the second.
    EXPECT_EQ(wsMeshCount(1), 1);

    context.clear();
    context.drawPassMask = eNode::DRAW_PASS_2;
    env->draw(context);
    std::string pass2 = context.text();
    EXPECT_NE(pass2.find("material glass pass 0"), std::string::npos) << pass2;
    EXPECT_EQ(pass2.find("material opaque"), std::string::npos) << pass2;
    // Drawing the second list empties it, so nothing is left over for the next frame.
    EXPECT_EQ(wsMeshCount(1), 0);
}

// The wireframe view: the grouped meshes are drawn between a wireframe fill and the solid fill
// put back; a mesh drawn on its own puts the solid fill back after it. Without it no fill is set.
TEST_F(WSGroupTest, TheWireframeViewDrawsGroupedMeshesAsWireframes) {
    mesh(env, "opaque");
    stdoutOf([&] { createWSGroups(scene); });
    eScene::setCurrent(scene);
    insertWSGroupCtrls();
    // Belongs to no group or tree and stands for a mesh that is drawn on its own.
    eRef<eTriMesh> single(new eTriMesh());
    for (bool wireframe : {false, true}) {
        eRecordingDraw context;
        context.wireframe = wireframe;
        context.cullState = eSceneDraw::INSIDE;
        context.drawPassMask = eNode::DRAW_PASS_1;
        env->draw(context);
        std::vector<std::string> fills;
        // rfind with position 0 matches only at the start of the entry, so this is a prefix test;
        // entries of other kinds are dropped.
        for (const std::string& entry : context.entries())
            if (entry.rfind("fill", 0) == 0 || entry.rfind("material opaque", 0) == 0)
                fills.push_back(entry);
        std::vector<std::string> expected = {"material opaque pass 0"};
        if (wireframe)
            expected = {"fill wireframe", "material opaque pass 0", "fill solid"};
        EXPECT_EQ(fills, expected);
        // Emptied so that the text below comes from the single mesh alone.
        context.clear();
        single->draw(context);
        EXPECT_EQ(context.text(), wireframe ? "fill solid\n" : "");
    }
}

TEST_F(WSGroupTest, TheDrawSwitchHidesGroupsAndTheDebugKeyDrawsThemInPlace) {
    mesh(env, "a");
    stdoutOf([&] { createWSGroups(scene); });
    auto* made = static_cast<eWSGroup*>(env->child(0));
    eRecordingDraw context;
    context.cullState = eSceneDraw::INSIDE;
    context.drawPassMask = eNode::DRAW_PASS_1;

    // With the switch off the group neither registers nor draws its meshes.
    setDrawSwitch(DRAW_SWITCH_WS_GROUPS, false);
    made->draw(context);
    EXPECT_EQ(registeredWSGroupCount(), 0);
    EXPECT_EQ(context.callCount(), 0);

    // The switch has to be on again before the key is tried, or the group would stay hidden
    // whatever the key does.
    setDrawSwitch(DRAW_SWITCH_WS_GROUPS, true);
    countDebugKey('R');
    made->draw(context);
    // Drawn in place, the mesh appears in the recording at once, and the group must not be
    // registered as well, or its meshes would be drawn twice.
    EXPECT_EQ(registeredWSGroupCount(), 0);
    EXPECT_NE(context.text().find("material a pass 0"), std::string::npos);
}

TEST_F(WSGroupTest, BufferOverrunsAreFatal) {
    eTriMesh* opaque = mesh(env, "opaque");
    eTriMesh* glass = mesh(env, "glass", material("glass", eMaterial::TM_BLEND << 1));
    eRef<eWSGroup> made(new eWSGroup());
    struct Case {
        const char* message;
        std::function<void()> fill;
    };
    const Case cases[] = {
        {"WSGroup buffer overrun.",
         [&] {
             // The <= makes one call more than the buffer holds, so the last one is fatal. The
             // other two cases do the same for the mesh lists.
             for (int i = 0; i <= WS_GROUP_CAPACITY; ++i)
                 registerWSGroup(made);
         }},
        {"WS mesh buffer DP1 overrun.",
         [&] {
             for (int i = 0; i <= WS_MESH_CAPACITY; ++i)
                 addWSMesh(opaque);
         }},
        {"WS mesh buffer DP2 overrun.",
         [&] {
             for (int i = 0; i <= WS_MESH_CAPACITY; ++i)
                 addWSMesh(glass);
         }},
    };
    for (const Case& c : cases) {
        // Each case needs its buffer empty at the start, and the case before left one full.
        clearWSBuffers();
        EXPECT_EQ(fatalMessage(c.fill), c.message);
    }
}

// A level let go between a registration and the next collection leaves nothing behind to read.
TEST_F(WSGroupTest, ADestroyedGroupLeavesTheBuffers) {
    mesh(env, "glass", material("glass", eMaterial::TM_BLEND << 1));
    // Lies outside the environment, so it outlives the group and its entry has to survive.
    eTriMesh* kept = mesh(scene, "kept");
    stdoutOf([&] { createWSGroups(scene); });
    eRecordingDraw context;
    context.cullState = eSceneDraw::INSIDE;
    static_cast<eWSGroup*>(env->child(0))->draw(context);
    collectWSMeshes(context);
    addWSMesh(kept);
    // The first draw and collection put the glass mesh into list 1; this second draw registers the
    // group again. The group is now in both kinds of buffer when it is destroyed.
    static_cast<eWSGroup*>(env->child(0))->draw(context);
    ASSERT_EQ(wsMeshCount(1), 1);

    // The environment held the last reference, so the detached group is destroyed here and has to
    // take its registration and its meshes' entries with it.
    env->detachChild(env->child(0));

    EXPECT_EQ(registeredWSGroupCount(), 0);
    EXPECT_EQ(wsMeshCount(1), 0);
    EXPECT_EQ(listNames(0), (Names{"kept"}));
}

TEST_F(WSGroupTest, ArchiveKeepsTheGroupAndItsChildrenPassBits) {
    mesh(env, "glass", material("glass", eMaterial::TM_BLEND << 1));
    stdoutOf([&] { createWSGroups(scene); });
    // Keeps the group alive once it is detached, which is why two groups are counted at the end:
    // this one and the copy that was read.
    eRef<eNode> made = env->child(0);
    env->detachChild(made);

    eRef<eRefCounter> read = readArchive(archiveBytes(made, 177));

    ASSERT_TRUE(read->isKindOf(&eWSGroup::typeInfo));
    auto* copy = static_cast<eWSGroup*>(read.get());
    // The children's pass bits are kept apart from the group's own: the glass mesh belongs to pass
    // 2, while the group itself is drawn in pass 1.
    EXPECT_EQ(copy->getChildPassFlags(), eNode::DRAW_PASS_2);
    EXPECT_EQ(copy->getFlags() & eNode::DRAW_PASSES, eNode::DRAW_PASS_1);
    EXPECT_EQ(childNames(copy), (Names{"glass"}));
    EXPECT_EQ(eWSGroup::liveCount(), 2);
}

TEST_F(WSGroupTest, ColourClipFixMarksOnlyGroupedMeshes) {
    eTriMesh* grouped = mesh(env, "grouped");
    stdoutOf([&] { createWSGroups(scene); });
    eRef<eTransform> moving(new eTransform());
    env->attachChild(moving);
    // Made by hand after the grouping, since createWSGroups would not build a group below a
    // transform.
    eRef<eWSGroup> underTransform(new eWSGroup());
    moving->attachChild(underTransform);
    eTriMesh* below = mesh(underTransform, "below");

    setupColorClipBugFix(scene);

    // The fix marks the geometry set, not the mesh. The group below the transform is passed over,
    // so being in an eWSGroup is not enough to be marked.
    EXPECT_TRUE(grouped->getGeoSet()->flags & eGeoSet::AMBIENT_BAKED);
    EXPECT_FALSE(below->getGeoSet()->flags & eGeoSet::AMBIENT_BAKED);
}

} // namespace
