/*
 * Checks the mesh effects from their compiled containers up to a material's parameter values, on
 * the renderer that the fixture starts. The lower tests load each container and look up the
 * technique names; the middle ones feed selection codes to the renderer's effects and read back
 * the technique made current. The last test follows the shader list to its effects and sends a
 * material's value through the draw context. Technique selections and flags stay on the effects,
 * which belong to the renderer, so each check selects first and reads straight after.
 */
#include "engine/material/material.h"
#include "engine/material/shader_factory.h"
#include "engine/render/draw_context.h"
#include "engine/render/dx_renderer.h"
#include "engine/render/dx_shader_factory.h"
#include "engine/render/effects/fx_ffp_emulator.h"
#include "engine/render/effects/fx_skinned_mesh.h"
#include "engine/render/effects/fx_user_mesh.h"
#include "io/file_system.h"
#include "testing/fatal_capture.h"
#include "testing/render_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

class MeshEffects : public RenderFixture {
protected:
    // The name of the technique an effect made current.
    static std::string current(const eEffect& effect) {
        // Going from handle to name lets the tests state their expectations as text.
        return effect.getFx()->getTechniqueName(effect.getCurrentTechnique());
    }
};

using F = eFXStaticMesh;

// Every container of the media folder builds, and each but the post-process one (whose effect binds
// only its own parameters) holds the standard parameters the other effects bind.
TEST_F(MeshEffects, EveryContainerLinksAndHoldsTheStandardParameters) {
    // Counts the containers tried, so that a folder without any .fxobj file fails at the end
    // instead of passing with nothing checked.
    int containers = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QUILL_SOURCE_DIR "/media/shaders")) {
        if (entry.path().extension() != ".fxobj")
            continue;
        ++containers;
        std::string name = "shaders/" + entry.path().filename().string();
        int size = 0;
        std::uint8_t* data = loadFile(name.c_str(), &size, 1);
        std::string error;
        std::unique_ptr<eFxEffect> fx =
            eFxEffect::create(DXRDR->getDevice(), name.c_str(), data, size, DXRDR->getEffectPool(), &error);
        // The file buffer is freed before the result is tested, because a failing ASSERT_TRUE
        // returns from the test at once and would skip a later release.
        eFS::freeBuffer(data);
        ASSERT_TRUE(fx) << error;
        EXPECT_GT(fx->getTechniqueCount(), 0) << name;
        if (entry.path().filename() == "PostProcess.fxobj")
            continue;
        // An effect on it binds the standard parameters (a missing one is fatal).
        struct Probe : eEffect {
            // The probe adds nothing of its own, so there is nothing for it to release.
            void releaseDeviceObjects() override {}
        };
        eRef<Probe> probe = new Probe();
        // create takes the address of a plain pointer, which the unique_ptr does not offer, hence
        // this copy.
        eFxEffect* raw = fx.get();
        EXPECT_EQ(fatalMessage([&] {
                      probe->create(DXRDR->context, &raw);
                      // Reached only when the binding succeeded. It ends the lambda with a known
                      // fatal text, so success reads "bound" and a missing parameter shows up as
                      // its own message instead.
                      eErrorf("bound");
                  }),
                  "bound")
            << name;
    }
    EXPECT_GE(containers, 1);
}

// Every technique the mesh effects and the shader list name is there: binding them is fatal
// otherwise, and the renderer bound them all when it started.
TEST_F(MeshEffects, EveryNamedTechniqueExists) {
    // The names are all looked up in the container of the fixed-function effect, so the static,
    // skinned and water techniques have to be present in that one.
    eFxEffect* fx = DXRDR->getFFPEffect()->getFx();
    for (const char* prefix : {"", "Tree", "Grass", "Proxy"})
        for (int slot = 0; slot < F::SLOT_COUNT; ++slot) {
            // The multi-mesh technique is shared by the families and takes no prefix: with "Tree",
            // every slot but MULTI is looked up as "Tree" plus its slot name.
            std::string name = (slot == F::MULTI ? "" : prefix) + std::string(F::SLOT_NAMES[slot]);
            EXPECT_NE(fx->getTechniqueByName(name.c_str()), nullptr) << name;
        }
    for (const char* name : eFXSkinnedMesh::TECHNIQUE_NAMES)
        EXPECT_NE(fx->getTechniqueByName(name), nullptr) << name;
    for (const char* name : {"StaticMultiMesh", "StaticMeshInstanced", "tqWaterEffect"})
        EXPECT_NE(fx->getTechniqueByName(name), nullptr) << name;
    ASSERT_NE(DXRDR->getShaderFactory(), nullptr);
    EXPECT_EQ(DXRDR->getShaderFactory()->descriptions().count(), 5)
        << "default, rock, glow, SeparateOpacity1, Terrain3+s_RGB";
}

// A code packs a lighting mode, a layer count and a variant; the selection turns the three into
// one technique name.
TEST_F(MeshEffects, SelectionCodesChooseTechniques) {
    struct Case {
        eFXStaticMesh* effect;
        int code;
        const char* expected;
    };
    eFXStaticMesh* plain = DXRDR->getStaticEffect();
    eFXStaticMesh* tree = DXRDR->getTreeEffect();
    // Layer counts above the largest technique are clamped, so 5 layers give COMP3. The single
    // variant ignores the count and the per-pixel mode but keeps mode 2, unlit. LUMI needs two
    // layers: one gives the plain technique, two LUMI, three or more LUMI2. SOP uses up a layer of
    // the count, so three layers give SOP_COMP2.
    const Case cases[] = {
        {tree, F::code(0, 1, 0), "TreeStaticMesh"},
        {tree, F::code(0, 5, 0), "TreeStaticMesh_COMP3"},
        {plain, F::code(2, 3, 0), "StaticMesh_NoLighting_COMP3"},
        {plain, F::code(2, 4, F::VARIANT_SINGLE), "StaticMesh_NoLighting"},
        {plain, F::code(1, 4, F::VARIANT_SINGLE), "StaticMesh"},
        {plain, F::code(0, 2, F::VARIANT_SINGLE), "StaticMesh"},
        {plain, F::code(1, 2, 0), "StaticPerPixelMesh_COMP2"},
        {plain, F::code(1, 3, F::VARIANT_LUMI), "StaticPerPixelMesh_LUMI2"},
        {plain, F::code(1, 2, F::VARIANT_LUMI), "StaticPerPixelMesh_LUMI"},
        {plain, F::code(0, 1, F::VARIANT_LUMI), "StaticMesh"},
        {plain, F::code(0, 2, F::VARIANT_LUMI), "StaticMesh_LUMI"},
        {plain, F::code(3, 4, F::VARIANT_LUMI), "StaticMesh_LUMI2"},
        {plain, F::code(0, 2, F::VARIANT_SOP), "StaticMesh_SOP"},
        {plain, F::code(0, 3, F::VARIANT_SOP), "StaticMesh_SOP_COMP2"},
        {plain, F::code(1, 2, F::VARIANT_SOP), "StaticPerPixelMesh_SOP"},
        {plain, F::code(1, 6, F::VARIANT_SOP), "StaticPerPixelMesh_SOP_COMP2"},
        // Outside the contract: the plain technique of the nearest layer count.
        {plain, F::code(0, 0, 0), "StaticMesh"},
        {tree, F::code(0, 2, F::VARIANT_SOP), "TreeStaticMesh_COMP2"},
        {plain, F::code(2, 2, F::VARIANT_SOP), "StaticMesh_NoLighting_COMP2"},
    };
    for (const Case& c : cases) {
        c.effect->selectTechnique(c.code);
        EXPECT_EQ(current(*c.effect), c.expected) << "code 0x" << std::hex << c.code;
    }
    // The need flags: world always cleared but for the single technique; the inverse world for
    // vertex lighting.
    plain->needWorld = plain->needInvWorld = 1;
    // Both flags were set to 1 just above, so a 0 read further down can only come from a
    // selection. The steps build on each other, as nothing here sets a flag back to 1.
    plain->selectTechnique(F::code(1, 1, F::VARIANT_SINGLE));
    EXPECT_EQ(plain->needWorld, 1);
    plain->selectTechnique(F::code(1, 1, 0));
    EXPECT_EQ(plain->needWorld, 0);
    EXPECT_EQ(plain->needInvWorld, 1);
    plain->selectTechnique(F::code(0, 1, 0));
    EXPECT_EQ(plain->needInvWorld, 0);
    plain->selectMultiTechnique();
    EXPECT_EQ(current(*plain), "StaticMultiMesh");

    eFXSkinnedMesh* skinned = DXRDR->getSkinnedEffect();
    struct SkinnedCase {
        int code;
        const char* expected;
    };
    // The skinned effect has no unlit family: mode 2 with 4 layers lands on the same
    // SkinnedMesh_COMP3 as vertex lighting would. Counts are clamped here too, 0 up to one layer
    // and 9 down to three.
    for (const SkinnedCase& c :
         {SkinnedCase{F::code(0, 0, 0), "SkinnedMesh"}, SkinnedCase{F::code(0, 2, 0), "SkinnedMesh_COMP2"},
          SkinnedCase{F::code(2, 4, 0), "SkinnedMesh_COMP3"},
          SkinnedCase{F::code(1, 1, 0), "SkinnedPerPixelMesh"},
          SkinnedCase{F::code(1, 9, 0), "SkinnedPerPixelMesh_COMP3"}}) {
        skinned->selectTechnique(c.code);
        EXPECT_EQ(current(*skinned), c.expected) << c.code;
    }
}

// A table has two halves of five entries, classic and then normal mapped, indexed by layer count
// within the half. A positive texture count appends a number clamped between 1 and that count:
// with count 2, entry 8 is layer 3 of the second half and becomes "RockBump2". Counts of 0 and -1
// append no number, and an empty normal-mapped name repeats the classic half.
TEST_F(MeshEffects, TechniqueTablesFollowTheTextureCount) {
    struct Case {
        const char* name;
        const char* normalMapped;
        int count;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"StaticMesh",
         "",
         -1,
         {"StaticMesh", "StaticMesh", "StaticMesh", "StaticMesh", "StaticMesh", "StaticMesh", "StaticMesh",
          "StaticMesh", "StaticMesh", "StaticMesh"}},
        {"StaticMesh",
         "StaticPerPixelMesh",
         0,
         {"StaticMesh", "StaticMesh", "StaticMesh", "StaticMesh", "StaticMesh", "StaticPerPixelMesh",
          "StaticPerPixelMesh", "StaticPerPixelMesh", "StaticPerPixelMesh", "StaticPerPixelMesh"}},
        {"Rock",
         "RockBump",
         1,
         {"Rock1", "Rock1", "Rock1", "Rock1", "Rock1", "RockBump1", "RockBump1", "RockBump1", "RockBump1",
          "RockBump1"}},
        {"Rock",
         "RockBump",
         2,
         {"Rock1", "Rock1", "Rock2", "Rock2", "Rock2", "RockBump1", "RockBump1", "RockBump2", "RockBump2",
          "RockBump2"}},
        {"Rock",
         "",
         3,
         {"Rock1", "Rock1", "Rock2", "Rock3", "Rock3", "Rock1", "Rock1", "Rock2", "Rock3", "Rock3"}},
    };
    eRef<eFXUserStaticMesh> user = new eFXUserStaticMesh();
    DXRDR->registerUserStaticEffect(user);
    for (const Case& c : cases) {
        // Each case overwrites the same table, so the last one, "Rock" with three textures and no
        // normal-mapped name, is what the selections after the loop work on.
        user->setTechniqueTable(user->userTable(), c.name, c.normalMapped, c.count);
        for (int i = 0; i < eEffect::TECHNIQUE_TABLE_SIZE; ++i)
            EXPECT_EQ(user->getFx()->getTechniqueName(user->userTable()[i]), c.expected[std::size_t(i)])
                << c.name << " " << c.count << " entry " << i;
    }
    // Selection: per pixel from the second half, by layer count.
    user->selectTechnique(F::code(1, 2, 0));
    // Per pixel with two layers reads entry 5 + 2 = 7, which is "Rock2" and not a bump technique
    // because both halves hold the classic names.
    EXPECT_EQ(current(*user), "Rock2");
    user->selectTechnique(F::code(0, 7, 0));
    EXPECT_EQ(current(*user), "Rock3");

    // Four textures need a "Rock4"; a technique that is not there is fatal.
    setErrorfQuiet(true);
    EXPECT_EQ(fatalMessage([&] { user->setTechniqueTable(user->userTable(), "Rock", "RockBump", 4); }),
              "Technique 'Rock4' not found in file 'shaders\\Common.fx'.");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Without a classic name this only warns, and the normal-mapped technique fills the first half
    // as well, as entry 0 shows below.
    user->setTechniqueTable(user->userTable(), "", "Glow", 0);
    // Both streams are joined so that the check does not depend on which one the warning goes to;
    // reading them also ends the two captures.
    std::string said = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Normalmapped shader 'Glow' used without classic shader."), std::string::npos);
    EXPECT_EQ(user->getFx()->getTechniqueName(user->userTable()[0]), std::string("Glow"));
}

// The shipped list: the engine shader first (the default), the user shaders with their effects
// and parameters, "1,2"-style vectors filled with zeros.
TEST_F(MeshEffects, TheShippedShaderListMakesItsEffects) {
    eShaderFactory* factory = eShaderFactory::instance;
    ASSERT_EQ(factory, DXRDR->getShaderFactory());
    eShaderDesc* rock = factory->find("ROCK");
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(factory->getDefault(), factory->find("default"));
    EXPECT_EQ(rock->user, 1);
    ASSERT_NE(rock->staticEffect, nullptr);
    EXPECT_EQ(rock->skinnedEffect, nullptr);
    // The cast is unchecked and relies on a user shader's static effect being of this type.
    auto* rockEffect = static_cast<eFXUserStaticMesh*>(rock->staticEffect);
    rockEffect->selectTechnique(F::code(1, 3, 0));
    EXPECT_EQ(current(*rockEffect), "RockBump3");

    eShaderDesc* glow = factory->find("glow");
    ASSERT_NE(glow, nullptr);
    const eShaderParam* colour = glow->findParam("g_v4GlowColor", eShaderDesc::PARAM_FLOAT4);
    ASSERT_NE(colour, nullptr);
    // The offset counts bytes while defaults is indexed in four-byte items, hence the division: an
    // offset of 16 would mean item 4. The four items from there are read as floats.
    const float* v = reinterpret_cast<const float*>(glow->defaults.items() + colour->offset / 4);
    EXPECT_EQ(std::vector<float>(v, v + 4), (std::vector<float>{0.25f, 0.5f, 0.0f, 0.0f}));
    ASSERT_NE(glow->skinnedEffect, nullptr);

    // A material's shader data reaches its effect's parameters when the material is made current.
    eRef<eMaterial> material = new eMaterial(new eBitmap(2, 2, eBitmap::RGBA8));
    // The shader data is created for rock's description and filled before setMaterial, since that
    // call is what passes the values on to the effect.
    material->shaderData = new eShaderData(rock);
    float gloss = 0.75f;
    // Copies the bits of the float unconverted into item 4. The fixed index ties the test to the
    // layout of rock's parameters: g_fGloss must stay at that item.
    std::memcpy(&material->shaderData->values[4], &gloss, 4);
    context->setMaterial(material, 0);
    float sent = 0.0f;
    rockEffect->getFx()->getFloats(rockEffect->getFx()->getParameterByName(nullptr, "g_fGloss"), &sent, 1);
    // An exact comparison works because 0.75 has an exact binary form and is passed through
    // unchanged.
    EXPECT_EQ(sent, 0.75f);
    // Takes the material off the context while the local reference still keeps it alive.
    context->setMaterial(nullptr, 0);
}

} // namespace
