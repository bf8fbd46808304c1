/*
 * Tests the two passes that adjust a loaded level's meshes: one gives water-surfaced meshes
 * blending, a draw pass and the renderer's water effect, the other empties the material of
 * collision-only meshes. The fixture puts a fake water link in place before a test and takes it
 * out afterwards, together with the material settings source, because both are global. Tests build
 * meshes under one root group, run a pass over that root and then look at the mesh and its
 * material.
 */
#include "engine/material/bitmap.h"
#include "engine/material/material.h"
#include "engine/material/material_settings.h"
#include "engine/material/texture.h"
#include "engine/scene/core/group.h"
#include "engine/scene/core/tests/scene_test_support.h"
#include "engine/scene/loading/level_mesh_fixups.h"
#include "engine/scene/nodes/tri_mesh.h"
#include "testing/output_capture.h"

#include <gtest/gtest.h>

namespace {

// One object lives for the whole program, so a test can tell by comparing pointers whether a mesh
// received this effect and not another.
eRefCounter* theWaterEffect() {
    static eRef<eRefCounter> effect(new eRefCounter());
    return effect;
}

eTexture* theWaterNormalMap() {
    static eRef<eTexture> map(new eTexture(new eBitmap(2, 2, eBitmap::RGBA8)));
    return map;
}

// The renderer's water, as the tests see it.
class TestWater final : public eWaterEffectLink {
public:
    eTexture* normalMap() override { return theWaterNormalMap(); }
    eRefCounter* effect() override { return theWaterEffect(); }
};

TestWater theTestWater;

eMaterialSettings target(bool ps2, bool xbox) {
    eMaterialSettings settings;
    settings.ps2 = ps2;
    settings.xbox = xbox;
    return settings;
}

class LevelMeshFixupsTest : public SceneTest {
protected:
    // The link is set after the base set-up and removed before the base tear-down, so no later
    // test sees the water of this one.
    void SetUp() override {
        SceneTest::SetUp();
        setWaterEffectLink(&theTestWater);
    }
    void TearDown() override {
        setWaterEffectLink(nullptr);
        setMaterialSettingsSource({});
        SceneTest::TearDown();
    }

    // Makes a material with the given number of small layers. Water is decided by a bit in the
    // surface kind, which is what the water pass goes by.
    eRef<eMaterial> material(int layers, bool water) {
        eRef<eMaterial> made(new eMaterial());
        for (int i = 0; i < layers; ++i)
            made->layers.push(eRef<eTexture>(new eTexture(new eBitmap(2, 2, eBitmap::RGBA8))));
        if (water)
            made->surface.kind |= eSurfaceMaterial::WATER;
        made->flags |= 0x4;
        return made;
    }
    eTriMesh* mesh(const char* name, eMaterial* material) {
        return new eTriMesh(eString(name), root, material, 0, 0, 0, 1, 1, 1);
    }

    // Googletest builds a new fixture for each test, so each starts with an empty level.
    eRef<eGroup> root = new eGroup(eString("level"));
};

// Blending and pass two are expected for all three targets, while the effect and normal map are
// missing for ps2 without xbox. With both set, the effect is there again.
TEST_F(LevelMeshFixupsTest, WaterMeshesBlendInPassTwoWithTheWaterEffectWhereTheTargetDrawsIt) {
    struct Case {
        bool ps2;
        bool xbox;
        bool effect;
    };
    const Case cases[] = {{false, false, true}, {true, false, false}, {true, true, true}};
    for (const Case& c : cases) {
        // Static variables can be read by a lambda that captures nothing, and they still exist if
        // the settings source is called after this iteration has ended.
        static bool ps2;
        static bool xbox;
        ps2 = c.ps2;
        xbox = c.xbox;
        setMaterialSettingsSource({[] { return target(ps2, xbox); }, nullptr});
        eRef<eMaterial> water = material(2, true);
        eTriMesh* lake = mesh("lake", water);
        attachWaterModifiers(root);
        EXPECT_EQ(water->getTranspMode(), eMaterial::TM_BLEND);
        EXPECT_EQ(lake->getFlags() & eNode::DRAW_PASSES, eNode::DRAW_PASS_2);
        EXPECT_EQ(lake->getEffect() == theWaterEffect(), c.effect) << "ps2 " << c.ps2 << " xbox " << c.xbox;
        EXPECT_EQ(water->normalMap.get() == theWaterNormalMap(), c.effect);
        EXPECT_EQ(bool(water->flags & eMaterial::HAS_NORMAL_MAP), c.effect);
        // The root is shared by the cases, so the mesh has to go before the next one is added, or
        // the next pass would meet it again.
        lake->detach();
    }
}

TEST_F(LevelMeshFixupsTest, WaterWithOneLayerWarnsAndIsConvertedAllTheSame) {
    eRef<eMaterial> water = material(1, true);
    eTriMesh* pond = mesh("pond", water);
    std::string said = stderrOf([&] { attachWaterModifiers(root); });
    // The warning states the number of layers found, here 1, and names the mesh by its full name.
    // It does not stop the conversion.
    EXPECT_TRUE(contains(said, "teraz ma 1.")) << said;
    EXPECT_TRUE(contains(said, "Mesh '" + std::string(pond->getFullName().c_str()) + "'.")) << said;
    EXPECT_EQ(pond->getEffect(), theWaterEffect());
}

TEST_F(LevelMeshFixupsTest, OnlyWaterAndCollisionOnlyMeshesChange) {
    eRef<eMaterial> stone = material(2, false);
    // The mesh has water in its name but a plain surface, which shows that the name does not make
    // a mesh water.
    eTriMesh* wall = mesh("water wall", stone);
    eRef<eMaterial> invisible = material(1, false);
    eTriMesh* blocker = mesh("blocker", invisible);
    blocker->setFlags(eTriMesh::HIDDEN_BY_MATERIAL, true);
    const std::uint32_t wallFlags = wall->getFlags();

    attachWaterModifiers(root);
    applyGrayMaterialToCollisionOnlyMeshes(root);

    EXPECT_EQ(wall->getFlags(), wallFlags);
    EXPECT_EQ(stone->layers.count(), 2);
    EXPECT_EQ(wall->getEffect(), nullptr);
    // The layers are removed from the material itself, so another mesh sharing that material would
    // lose them too.
    EXPECT_EQ(invisible->layers.count(), 0);
    EXPECT_EQ(blocker->getFlags() & eNode::DRAW_PASSES, 0u);
    EXPECT_TRUE(blocker->getFlags() & eNode::MATERIAL_LOCKED);
    // With the lock flag set, a later setMaterial leaves the old material in place.
    eRef<eMaterial> other = material(1, false);
    blocker->setMaterial(other);
    EXPECT_EQ(blocker->getMaterial(), invisible.get()) << "the material stays locked";
}

} // namespace
